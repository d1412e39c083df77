// What the community forms send: the settings editor, the members column, the section editor with the
// section being watched, and the role editor.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proto/records.hpp"
#include "proto/rules/common.hpp"
#include "proto/rules/spaces.hpp"

namespace wemb_proto::rules::spaces {

// ---- settings ----

// The values of the settings editor; no public name is a private community.
struct SettingsForm {
    std::string title;
    std::string about;
    std::optional<std::string> public_name;
};
SettingsForm settings_form(const v1::Space &space);
// Only what differs from the values the editor opened with: texts trimmed, the public name lowered to
// ASCII lower case, each within the creation limits; switching to private sends the empty name.
std::expected<v1::SpaceEditRequest, RuleError>
settings_edit(std::int64_t space_id, const SettingsForm &opened, const SettingsForm &edited);

// ---- members column ----

inline constexpr std::string_view kMembersFailed = "Не удалось загрузить участников";

// The paging of one members column. Each request has a ticket; only the reply to the newest one is
// taken, so a slow answer to an earlier search never overwrites a later one.
class MembersColumn {
public:
    struct Ask {
        std::uint64_t ticket = 0;
        v1::SpaceMembersRequest request;
    };
    // Opening the column or a new search: a first page.
    Ask open(std::int64_t space_id, std::string_view typed);
    // More members: only after a page with a next cursor, and while nothing of the column waits.
    std::optional<Ask> more();
    // A page; false when it answers an older request and is dropped.
    bool take(std::uint64_t ticket, const v1::SpaceMembersResult &page);
    // A failed request: the text to show, or nothing when it was an older one.
    std::optional<std::string_view> failed(std::uint64_t ticket);
    const std::vector<v1::SpaceMember> &members() const { return members_; }
    bool waiting() const { return waiting_; }

private:
    std::uint64_t newest_ = 0;
    bool waiting_ = false;
    bool first_page_ = true;
    v1::SpaceMembersRequest asked_;
    std::optional<std::string> next_cursor_;
    std::vector<v1::SpaceMember> members_;
};

// ---- sections ----

// The values of the section editor. `category_id` is read on creation only, `synced` on change only.
struct SectionForm {
    std::string name;
    std::string topic;
    std::optional<std::int64_t> category_id;
    bool synced = false;
    std::uint32_t slow_mode = 0;
    std::uint32_t user_limit = 0;
};
// The word the server knows `kind` by.
std::string_view kind_word(SectionKind kind);
// A new category or section of `kind`, with the fields that kind carries.
std::expected<v1::SectionSaveRequest, RuleError>
section_create_request(std::int64_t space_id, SectionKind kind, const SectionForm &form);
// A change of `section`, by its id and with the fields its kind carries.
std::expected<v1::SectionSaveRequest, RuleError>
section_change_request(std::int64_t space_id, const v1::SpaceSection &section, const SectionForm &form);
// The client's text for a save that failed without the server's refusal.
std::string_view section_save_failure(const v1::SectionSaveRequest &request);
// The serving side refuses a blank name with "Введите название канала.".
std::expected<void, RuleError> check_section_save(const v1::SectionSaveRequest &request);

// Which section this connection has announced as shown. Every call returns the watch requests to
// send, in order; without a connection nothing is sent and nothing is kept for later, except which
// section is shown, announced again once the connection is back.
class SectionWatch {
public:
    std::vector<v1::SectionWatchRequest> open_section(std::int64_t conversation_id);
    // A community page, the home view or an ordinary chat.
    std::vector<v1::SectionWatchRequest> leave_sections();
    std::vector<v1::SectionWatchRequest> connection(bool connected);
    std::optional<std::int64_t> remembered() const { return shown_; }

private:
    std::optional<std::int64_t> shown_;
    bool connected_ = false;
};

// ---- roles ----

// The values of the role editor; no colour is a role without one.
struct RoleForm {
    std::string name;
    std::optional<std::int32_t> color;
    std::int32_t permissions = 0;
    bool hoist = false;
    bool mentionable = false;
};
// A new role (no `role_id`) or a change. For «@все» (`role_id` equal to `space_id`) only the
// permissions travel. A name that is blank once trimmed is left out, so that the server names a new
// role and a change keeps the old name.
std::expected<v1::RoleSaveRequest, RuleError>
role_save_request(std::int64_t space_id, std::optional<std::int64_t> role_id, const RoleForm &form);
std::string_view role_save_failure(const v1::RoleSaveRequest &request);

} // namespace wemb_proto::rules::spaces
