// Rules of automoderation settings and of the audit log: the form's words and mention limit, the
// serving side's checks, paging, and reading an entry's payload into the kind of its line.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/struct.pb.h>

#include "proto/records.hpp"
#include "proto/rules/common.hpp"

namespace wemb_proto::rules::audit {

// The typed words text split at commas and line breaks, each piece trimmed, empty ones dropped;
// case and order kept.
std::vector<std::string> split_words(std::string_view text);
// The mention limit a form sends: 0 when off; when on, the typed whole number held to 1..50, and
// nothing when the field holds no whole number (then nothing is sent).
std::optional<std::int32_t> mention_limit(bool on, std::string_view typed);
// The serving side: a limit outside 0..50 is refused with "Упоминаний — от 1 до 50.".
std::expected<void, RuleError> check_automod(const v1::SpaceAutomodRequest &request);
// The words as the serving side stores them: trimmed, lower case, empty ones dropped.
std::vector<std::string> stored_words(const v1::SpaceAutomodRequest &request);

// The automoderation form as it opens and as it is saved; the mention limit is the typed text.
struct AutomodForm {
    std::string words;
    bool links = false;
    bool invites = false;
    bool limit_on = false;
    std::string limit;
};
// From the space: the words joined with ", ", the limit on when above 0, showing it or else 5.
AutomodForm automod_form(const v1::Space &space);
// What saving sends; nothing when the limit is on and its field holds no whole number.
std::optional<v1::SpaceAutomodRequest> automod_request(std::int64_t space_id, const AutomodForm &form);
// Whether `text` holds one of `words` as a whole word, regardless of letter case, with "ё" counted as
// "е". A word's edge that is a letter or digit must not touch another letter or digit of the text.
bool has_forbidden_word(std::string_view text, const std::vector<std::string> &words);

inline constexpr int kPageSize = 50;
// The request after a full page, or nothing after a page of fewer than 50 entries.
std::optional<v1::SpaceAuditRequest> next_audit_page(const v1::SpaceAuditRequest &asked,
                                                     const v1::SpaceAuditResult &page);

// The entries of the audit page that an encoded server frame answers with: the first `keep` decoded,
// the others passed over unread, so that a page of any length costs its bytes and what is kept.
// Nothing when the frame is not a response holding an audit page (a refusal included), or when it does
// not decode.
std::optional<std::vector<v1::SpaceAuditEntry>> page_entries(std::string_view frame,
                                                             std::size_t keep = kPageSize);

// A payload value as text: a number's whole decimal part, a boolean as "true" or "false", a nested
// object or list as the empty text; nothing for a missing key or a null.
std::optional<std::string> payload_text(const v1::SpaceAuditEntry &entry, std::string_view key);
// A payload id, given as a text or a number, read by the bounded payload-number rule.
std::optional<std::int64_t> payload_id(const v1::SpaceAuditEntry &entry, std::string_view key);

enum class LineKind {
    InfoOwner,
    InfoRules,
    InfoDetails,
    RoleAdded,
    RoleRemoved,
    RoleChanged,
    RolesOrdered,
    Timeout,
    MemberRoles,
    MemberAdmin,
    MemberNickname,
    MemberBanned,
    MemberUnbanned,
    MemberRemoved,
    AutomodChanged,
    StoppedWords,
    StoppedLinks,
    StoppedInvites,
    StoppedMentions,
    StoppedRules,
    SectionAdded,
    SectionRemoved,
    SectionPermissions,
    SectionChanged,
    SectionsOrdered,
    ThreadLocked,
    ThreadUnlocked,
    MessageDeleted,
    Other,
};
struct AuditLine {
    LineKind kind = LineKind::Other;
    std::optional<std::int64_t> id; // the role or section the line names, where it has one
    bool operator==(const AuditLine &) const = default;
};
AuditLine audit_line(const v1::SpaceAuditEntry &entry);

} // namespace wemb_proto::rules::audit
