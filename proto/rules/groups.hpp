// Rules of group records beyond their fields: roles, rights, paging of members, creation and
// editing, restrictions, moderation and pins.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "proto/records.hpp"
#include "proto/rules/common.hpp"

namespace wemb_proto::rules::groups {

// A role word as a value; a word other than the three is kept apart as Other.
enum class GroupRole { Owner, Admin, Member, Other };
GroupRole group_role(std::string_view word);
// The owner and the administrators; Other counts as neither.
bool is_staff(GroupRole role);

constexpr std::int32_t kAllRights = 255;

// The rights a reader of `role` holds: 255 for the owner, `admin_rights` for an administrator and the
// group's `member_rights` for a member; nothing for an unknown role.
std::optional<std::int32_t> rights_for_role(GroupRole role, std::int32_t admin_rights,
                                            std::int32_t member_rights);

// ---- member list ----

// The first page of a member list, optionally filtered by `query` (an empty query lists everyone).
v1::GroupMembersRequest first_members_page(std::int64_t conversation_id, std::optional<std::string> query);
// The request of the page after `page`, or nothing when `page` was the last one (no or empty cursor).
std::optional<v1::GroupMembersRequest> next_members_page(const v1::GroupMembersRequest &asked,
                                                         const v1::GroupMembersResult &page);
v1::GroupMembersRequest member_lookup(std::int64_t conversation_id, std::int64_t user_id);
// The member whose id is `user_id` in a lookup answer; nothing when the person is not a member.
const v1::Member *find_member(const v1::GroupMembersResult &page, std::int64_t user_id);

// ---- creation and editing ----

// A title is acceptable when something other than white space remains.
bool title_acceptable(std::string_view title);
// The slow-mode values a group accepts: 0, 10, 30, 60, 300, 900 and 3600 seconds.
bool slow_mode_allowed(std::uint32_t seconds);

// A creation request; `client_request_id` is the form's key (a version-4 UUID) or empty.
std::expected<v1::GroupCreateRequest, RuleError> group_create(std::string_view title,
                                                              std::span<const std::int64_t> user_ids,
                                                              std::string_view client_request_id);
// The chat of the new group; an answer without one is a failed creation.
std::expected<v1::Conversation, RuleError> created_conversation(const v1::GroupCreateResult &result);

// The serving side's first step of a creation: a blank title is refused (a repeat too); then a known
// key of `sender` names the group made the first time (its conversation id), and nothing means that
// a new group is to be made and remembered under the key.
std::expected<std::optional<std::int64_t>, RuleError>
creation_repeat(const v1::GroupCreateRequest &request, std::int64_t sender, const CreationKeys &keys);
// The answer to a repeat: the remembered group's chat as it is now, or nothing when that group is
// gone; `refused` stays empty either way.
v1::GroupCreateResult repeat_answer(const v1::Conversation *current);

// The checks a client applies before it sends an edit: a present title must not be blank, a present
// slow mode must be one of the seven values, and at most one of a new photo and `remove_photo` true.
std::expected<void, RuleError> check_group_edit(const v1::GroupEditRequest &edit);
v1::GroupEditRequest set_group_photo(std::int64_t conversation_id, std::string_view upload_id);
v1::GroupEditRequest remove_group_photo(std::int64_t conversation_id);

// A role change; administrator rights travel with "admin" only.
std::expected<v1::GroupRoleRequest, RuleError> group_role_request(std::int64_t conversation_id,
                                                                  std::int64_t user_id, GroupRole role,
                                                                  std::optional<std::int32_t> admin_rights);
// A removal; `ban_until` is only read with a ban (nothing: for good).
v1::GroupRemoveRequest group_remove_request(std::int64_t conversation_id, std::int64_t user_id, bool ban,
                                            std::optional<std::uint32_t> ban_until);

// ---- restrictions and moderation ----

// The end of a measure whose request carries `until`: absent and 0 both mean for good (nothing).
std::optional<std::uint32_t> measure_end(std::optional<std::uint32_t> until);
// The rights a restriction keeps: `rights` less every bit the group does not grant its members.
std::int32_t kept_rights(std::int32_t rights, std::int32_t member_rights);
// A restriction that keeps every member right lifts the member's restriction.
bool restriction_lifts(std::int32_t rights, std::int32_t member_rights);

enum class Measure { None, Ban, Restrict };

// What one moderation request does, step by step.
struct ModerationPlan {
    bool delete_all = false;                // every ordinary message of the member
    std::optional<std::int64_t> message_id; // else this one, when the member sent it
    Measure measure = Measure::None;
    std::int32_t kept_rights = 0;       // Restrict only
    std::optional<std::uint32_t> until; // Ban and Restrict: nothing is for good
    bool report = false;
};
ModerationPlan moderation_plan(const v1::ModerateMemberRequest &request, std::int32_t member_rights);
// The result of a moderation that deleted `deleted` messages.
v1::ModerateMemberResult moderation_result(std::uint64_t deleted, const ModerationPlan &plan);

// ---- pins ----

enum class PinKind { Pin, Unpin, UnpinAll, Nothing };
struct PinAction {
    PinKind kind = PinKind::Nothing;
    std::int64_t message_id = 0;
    bool silent = false;
    bool only_me = false; // counts only in a personal dialog
};
// What a pin request asks; a pin without a message is refused.
std::expected<PinAction, RuleError> pin_action(const v1::PinMessageRequest &request, bool personal_dialog);
v1::PinMessageRequest pin_request(std::int64_t conversation_id, std::int64_t message_id, bool silent,
                                  bool only_me);
v1::PinMessageRequest unpin_request(std::int64_t conversation_id, std::int64_t message_id);
v1::PinMessageRequest unpin_all_request(std::int64_t conversation_id);

} // namespace wemb_proto::rules::groups
