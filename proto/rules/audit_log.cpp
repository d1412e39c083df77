#include "proto/rules/audit_log.hpp"

#include "base/text.hpp"

#include <algorithm>
#include <charconv>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "proto/capped.hpp"
#include "proto/codec.hpp"
#include "proto/rules/spaces.hpp"

namespace wemb_proto::rules::audit {

namespace {

const google::protobuf::Value *payload_value(const v1::SpaceAuditEntry &entry, std::string_view key) {
    if (!entry.has_payload()) {
        return nullptr;
    }
    const auto &fields = entry.payload().fields();
    const auto found = fields.find(std::string(key));
    if (found == fields.end() || found->second.kind_case() == google::protobuf::Value::kNullValue ||
        found->second.kind_case() == google::protobuf::Value::KIND_NOT_SET) {
        return nullptr;
    }
    return &found->second;
}

bool present(const v1::SpaceAuditEntry &entry, std::string_view key) {
    return payload_value(entry, key) != nullptr;
}

} // namespace

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        if (at == text.size() || text[at] == ',' || text[at] == '\n' || text[at] == '\r') {
            std::string word(wemb_base::trim(text.substr(start, at - start)));
            if (!word.empty()) {
                words.push_back(std::move(word));
            }
            start = at + 1;
        }
    }
    return words;
}

std::optional<std::int32_t> mention_limit(bool on, std::string_view typed) {
    if (!on) {
        return 0;
    }
    const std::string clean(wemb_base::trim(typed));
    std::string_view digits = clean;
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    if (error == std::errc::result_out_of_range) {
        return digits.starts_with('-') ? 1 : 50;
    }
    if (error != std::errc{}) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(std::clamp<long long>(value, 1, 50));
}

std::expected<void, RuleError> check_automod(const v1::SpaceAutomodRequest &request) {
    if (request.max_mentions() < 0 || request.max_mentions() > 50) {
        return std::unexpected(RuleError{"Упоминаний — от 1 до 50."});
    }
    return {};
}

std::vector<std::string> stored_words(const v1::SpaceAutomodRequest &request) {
    std::vector<std::string> words;
    for (const auto &word : request.words()) {
        std::string clean = unicode_lower(wemb_base::trim(word));
        if (!clean.empty()) {
            words.push_back(std::move(clean));
        }
    }
    return words;
}

AutomodForm automod_form(const v1::Space &space) {
    const auto automod = spaces::automod_of(space);
    AutomodForm form;
    for (const auto &word : automod.words()) {
        if (!form.words.empty()) {
            form.words += ", ";
        }
        form.words += word;
    }
    form.links = automod.links();
    form.invites = automod.invites();
    form.limit_on = automod.max_mentions() > 0;
    form.limit = std::to_string(form.limit_on ? automod.max_mentions() : 5);
    return form;
}

std::optional<v1::SpaceAutomodRequest> automod_request(std::int64_t space_id, const AutomodForm &form) {
    const auto limit = mention_limit(form.limit_on, form.limit);
    if (!limit) {
        return std::nullopt;
    }
    v1::SpaceAutomodRequest request;
    request.set_space_id(space_id);
    for (auto &word : split_words(form.words)) {
        request.add_words(std::move(word));
    }
    request.set_links(form.links);
    request.set_invites(form.invites);
    request.set_max_mentions(*limit);
    return request;
}

namespace {

// Composed, case-folded, with "ё" as "е"; invalid UTF-8 reads as replacement characters.
icu::UnicodeString comparable(std::string_view text) {
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_SUCCESS(status)) {
        icu::UnicodeString composed = nfc->normalize(unicode, status);
        if (U_SUCCESS(status)) {
            unicode = std::move(composed);
        }
    }
    unicode.foldCase();
    unicode.findAndReplace(icu::UnicodeString(static_cast<UChar32>(0x0451)),
                           icu::UnicodeString(static_cast<UChar32>(0x0435)));
    return unicode;
}

bool word_char(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_isdigit(c) ||
           (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0 || c == '_';
}

bool holds_word(const icu::UnicodeString &text, const icu::UnicodeString &word) {
    const bool open_start = word_char(word.char32At(0));
    const bool open_end = word_char(word.char32At(word.moveIndex32(word.length(), -1)));
    for (std::int32_t at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        const std::int32_t end = at + word.length();
        const bool start_free = !open_start || at == 0 || !word_char(text.char32At(text.moveIndex32(at, -1)));
        const bool end_free = !open_end || end >= text.length() || !word_char(text.char32At(end));
        if (start_free && end_free) {
            return true;
        }
    }
    return false;
}

} // namespace

bool has_forbidden_word(std::string_view text, const std::vector<std::string> &words) {
    const icu::UnicodeString haystack = comparable(text);
    for (const auto &word : words) {
        const icu::UnicodeString needle = comparable(wemb_base::trim(word));
        if (!needle.isEmpty() && holds_word(haystack, needle)) {
            return true;
        }
    }
    return false;
}

std::optional<v1::SpaceAuditRequest> next_audit_page(const v1::SpaceAuditRequest &asked,
                                                     const v1::SpaceAuditResult &page) {
    if (page.entries_size() < kPageSize) {
        return std::nullopt;
    }
    v1::SpaceAuditRequest next;
    next.set_space_id(asked.space_id());
    next.set_before_id(page.entries(page.entries_size() - 1).id());
    return next;
}

std::optional<std::vector<v1::SpaceAuditEntry>> page_entries(std::string_view frame, std::size_t keep) {
    const Cap caps[] = {cap_of<v1::SpaceAuditResult>(v1::SpaceAuditResult::kEntriesFieldNumber, keep)};
    auto decoded = decode_capped<v1::ServerFrame>(frame, caps);
    if (!decoded || !decoded->record.has_response() || !decoded->record.response().has_space_audit())
        return std::nullopt;
    auto &entries = *decoded->record.mutable_response()->mutable_space_audit()->mutable_entries();
    return std::vector<v1::SpaceAuditEntry>(std::make_move_iterator(entries.begin()),
                                            std::make_move_iterator(entries.end()));
}

std::optional<std::string> payload_text(const v1::SpaceAuditEntry &entry, std::string_view key) {
    const auto *value = payload_value(entry, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    switch (value->kind_case()) {
    case google::protobuf::Value::kStringValue:
        return value->string_value();
    case google::protobuf::Value::kBoolValue:
        return value->bool_value() ? "true" : "false";
    case google::protobuf::Value::kNumberValue:
        if (const auto number = payload_number(*value)) {
            return std::to_string(*number);
        }
        return std::nullopt;
    default:
        return std::string();
    }
}

std::optional<std::int64_t> payload_id(const v1::SpaceAuditEntry &entry, std::string_view key) {
    const auto *value = payload_value(entry, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return payload_number(*value);
}

AuditLine audit_line(const v1::SpaceAuditEntry &entry) {
    const std::string_view action = entry.action();
    // The first key present decides; `with_id` lines name a role or section by the key's value.
    auto first = [&](std::initializer_list<std::pair<std::string_view, LineKind>> keys, LineKind otherwise,
                     bool with_id) {
        for (const auto &[key, kind] : keys) {
            if (present(entry, key)) {
                return AuditLine{kind, with_id ? payload_id(entry, key) : std::nullopt};
            }
        }
        return AuditLine{otherwise, std::nullopt};
    };
    if (action == "info") {
        return first({{"owner", LineKind::InfoOwner}, {"rules", LineKind::InfoRules}}, LineKind::InfoDetails,
                     false);
    }
    if (action == "roles") {
        return first({{"added", LineKind::RoleAdded},
                      {"removed", LineKind::RoleRemoved},
                      {"changed", LineKind::RoleChanged}},
                     LineKind::RolesOrdered, true);
    }
    if (action == "rights") {
        return {LineKind::Timeout, std::nullopt};
    }
    if (action == "member") {
        return first({{"roles", LineKind::MemberRoles}, {"admin", LineKind::MemberAdmin}},
                     LineKind::MemberNickname, false);
    }
    if (action == "members") {
        return first({{"banned", LineKind::MemberBanned}, {"unbanned", LineKind::MemberUnbanned}},
                     LineKind::MemberRemoved, false);
    }
    if (action == "automod") {
        if (entry.has_actor_id()) {
            return {LineKind::AutomodChanged, std::nullopt};
        }
        const auto reason = payload_text(entry, "reason").value_or("");
        if (reason == "words") {
            return {LineKind::StoppedWords, std::nullopt};
        }
        if (reason == "links") {
            return {LineKind::StoppedLinks, std::nullopt};
        }
        if (reason == "invites") {
            return {LineKind::StoppedInvites, std::nullopt};
        }
        if (reason == "mentions") {
            return {LineKind::StoppedMentions, std::nullopt};
        }
        return {LineKind::StoppedRules, std::nullopt};
    }
    if (action == "structure") {
        return first({{"added", LineKind::SectionAdded},
                      {"removed", LineKind::SectionRemoved},
                      {"permissions", LineKind::SectionPermissions},
                      {"changed", LineKind::SectionChanged}},
                     LineKind::SectionsOrdered, true);
    }
    if (action == "thread_locked") {
        return {LineKind::ThreadLocked, std::nullopt};
    }
    if (action == "thread_unlocked") {
        return {LineKind::ThreadUnlocked, std::nullopt};
    }
    if (action == "message_deleted") {
        return {LineKind::MessageDeleted, payload_id(entry, "section")};
    }
    return {LineKind::Other, std::nullopt};
}

} // namespace wemb_proto::rules::audit
