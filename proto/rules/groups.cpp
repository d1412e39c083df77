/*
 * Turns group actions into request records and reads requests and answers back into plain values,
 * for both the asking and the serving side. Creation runs from group_create through
 * creation_repeat to either a new group or repeat_answer, and created_conversation reads the
 * result. Moderation goes from a request to a ModerationPlan and then to a result, while
 * pin_action interprets what the three pin builders write. No function here keeps state; the
 * creation keys belong to the caller, who passes them in.
 */
#include "proto/rules/groups.hpp"

#include <algorithm>
#include <limits>

namespace wemb_proto::rules::groups {

// The match is exact and case-sensitive, so "Admin" is Other.
GroupRole group_role(std::string_view word) {
    if (word == "owner") {
        return GroupRole::Owner;
    }
    if (word == "admin") {
        return GroupRole::Admin;
    }
    if (word == "member") {
        return GroupRole::Member;
    }
    return GroupRole::Other;
}

bool is_staff(GroupRole role) {
    return role == GroupRole::Owner || role == GroupRole::Admin;
}

std::optional<std::int32_t> rights_for_role(GroupRole role, std::int32_t admin_rights,
                                            std::int32_t member_rights) {
    switch (role) {
    case GroupRole::Owner:
        return kAllRights;
    case GroupRole::Admin:
        return admin_rights;
    case GroupRole::Member:
        return member_rights;
    case GroupRole::Other:
        // Leaves the switch for the empty result below, so an unknown role is not mistaken for one
        // with rights 0.
        break;
    }
    return std::nullopt;
}

v1::GroupMembersRequest first_members_page(std::int64_t conversation_id, std::optional<std::string> query) {
    v1::GroupMembersRequest request;
    request.set_conversation_id(conversation_id);
    // An empty query is left unset, so next_members_page, which copies the query only when
    // present, carries none either.
    if (query && !query->empty()) {
        request.set_query(std::move(*query));
    }
    return request;
}

std::optional<v1::GroupMembersRequest> next_members_page(const v1::GroupMembersRequest &asked,
                                                         const v1::GroupMembersResult &page) {
    if (!page.has_next_cursor() || page.next_cursor().empty()) {
        return std::nullopt;
    }
    v1::GroupMembersRequest next;
    // The chat and the query are repeated beside the cursor, so the following page continues the
    // same filtered list.
    next.set_conversation_id(asked.conversation_id());
    if (asked.has_query()) {
        next.set_query(asked.query());
    }
    next.set_cursor(page.next_cursor());
    return next;
}

v1::GroupMembersRequest member_lookup(std::int64_t conversation_id, std::int64_t user_id) {
    v1::GroupMembersRequest request;
    request.set_conversation_id(conversation_id);
    request.set_user_id(user_id);
    return request;
}

const v1::Member *find_member(const v1::GroupMembersResult &page, std::int64_t user_id) {
    for (const auto &member : page.members()) {
        if (member.id() == user_id) {
            // Points into page, so it must not be used after page is gone or changed.
            return &member;
        }
    }
    return nullptr;
}

bool title_acceptable(std::string_view title) {
    return !is_blank(title);
}

bool slow_mode_allowed(std::uint32_t seconds) {
    constexpr std::uint32_t kValues[] = {0, 10, 30, 60, 300, 900, 3600};
    return std::find(std::begin(kValues), std::end(kValues), seconds) != std::end(kValues);
}

std::expected<v1::GroupCreateRequest, RuleError> group_create(std::string_view title,
                                                              std::span<const std::int64_t> user_ids,
                                                              std::string_view client_request_id) {
    if (!title_acceptable(title)) {
        return std::unexpected(RuleError{"the group title is empty"});
    }
    // The key is optional, but one that is given must have exactly the form that is_uuid_v4
    // accepts, lower case included.
    if (!client_request_id.empty() && !is_uuid_v4(client_request_id)) {
        return std::unexpected(RuleError{"the creation key is not a version-4 UUID"});
    }
    v1::GroupCreateRequest request;
    // The title goes out as typed; the blank check does not trim it.
    request.set_title(std::string(title));
    for (const auto id : user_ids) {
        request.add_user_ids(id);
    }
    request.set_client_request_id(std::string(client_request_id));
    return request;
}

std::expected<v1::Conversation, RuleError> created_conversation(const v1::GroupCreateResult &result) {
    // This is also how the answer that repeat_answer gives for a vanished group is read.
    if (!result.has_conversation()) {
        return std::unexpected(RuleError{"the group was not created"});
    }
    return result.conversation();
}

std::expected<std::optional<std::int64_t>, RuleError>
creation_repeat(const v1::GroupCreateRequest &request, std::int64_t sender, const CreationKeys &keys) {
    if (!title_acceptable(request.title())) {
        return std::unexpected(RuleError{"the group title is empty"});
    }
    // An empty key is never found, so requests without one always count as new. The lookup records
    // nothing: after making the group, the caller has to call remember, or a later repeat would
    // make a second one.
    return keys.made(sender, request.client_request_id());
}

v1::GroupCreateResult repeat_answer(const v1::Conversation *current) {
    v1::GroupCreateResult result;
    // A null current leaves the conversation field unset, while a group that still exists is
    // copied in its present state.
    if (current != nullptr) {
        *result.mutable_conversation() = *current;
    }
    return result;
}

std::expected<void, RuleError> check_group_edit(const v1::GroupEditRequest &edit) {
    // Each check looks only at fields that are present, so an edit that changes just the slow mode
    // passes without a title.
    if (edit.has_title() && !title_acceptable(edit.title())) {
        return std::unexpected(RuleError{"the group title is empty"});
    }
    if (edit.has_slow_mode() && !slow_mode_allowed(edit.slow_mode())) {
        return std::unexpected(RuleError{"the slow mode is not one of the offered values"});
    }
    if (edit.has_remove_photo() && !edit.remove_photo()) {
        return std::unexpected(RuleError{"remove_photo is sent only as true"});
    }
    // The check above has already refused a false remove_photo, so its presence alone means a
    // removal here.
    if (edit.has_photo_upload_id() && edit.has_remove_photo()) {
        return std::unexpected(RuleError{"a new photo and its removal in one edit"});
    }
    return {};
}

v1::GroupEditRequest set_group_photo(std::int64_t conversation_id, std::string_view upload_id) {
    v1::GroupEditRequest edit;
    edit.set_conversation_id(conversation_id);
    edit.set_photo_upload_id(std::string(upload_id));
    return edit;
}

v1::GroupEditRequest remove_group_photo(std::int64_t conversation_id) {
    v1::GroupEditRequest edit;
    edit.set_conversation_id(conversation_id);
    edit.set_remove_photo(true);
    return edit;
}

std::expected<v1::GroupRoleRequest, RuleError> group_role_request(std::int64_t conversation_id,
                                                                  std::int64_t user_id, GroupRole role,
                                                                  std::optional<std::int32_t> admin_rights) {
    v1::GroupRoleRequest request;
    request.set_conversation_id(conversation_id);
    request.set_user_id(user_id);
    switch (role) {
    case GroupRole::Owner:
        request.set_role("owner");
        break;
    case GroupRole::Admin:
        request.set_role("admin");
        break;
    case GroupRole::Member:
        request.set_role("member");
        break;
    case GroupRole::Other:
        // Other has no word of its own to send, so it is refused rather than guessed.
        return std::unexpected(RuleError{"not a group role"});
    }
    if (admin_rights) {
        // Presence decides, not the value: even rights of 0 are refused with "member". An admin
        // request without rights leaves the field unset.
        if (role != GroupRole::Admin) {
            return std::unexpected(RuleError{"administrator rights go with the role admin only"});
        }
        request.set_admin_rights(*admin_rights);
    }
    return request;
}

v1::GroupRemoveRequest group_remove_request(std::int64_t conversation_id, std::int64_t user_id, bool ban,
                                            std::optional<std::uint32_t> ban_until) {
    v1::GroupRemoveRequest request;
    request.set_conversation_id(conversation_id);
    request.set_user_id(user_id);
    if (ban) {
        request.set_ban(true);
        // Without an end the field stays unset, which measure_end reads the same way as 0.
        if (ban_until) {
            request.set_until(*ban_until);
        }
    }
    return request;
}

std::optional<std::uint32_t> measure_end(std::optional<std::uint32_t> until) {
    if (!until || *until == 0) {
        return std::nullopt;
    }
    return until;
}

std::int32_t kept_rights(std::int32_t rights, std::int32_t member_rights) {
    // Bits are masked, not compared as numbers: rights 6 in a group whose members hold 5 keep 4.
    return rights & member_rights;
}

bool restriction_lifts(std::int32_t rights, std::int32_t member_rights) {
    // Extra bits do not matter: with member rights 5, rights 7 keep 5 and lift the restriction,
    // while rights 6 keep 4 and do not.
    return kept_rights(rights, member_rights) == member_rights;
}

ModerationPlan moderation_plan(const v1::ModerateMemberRequest &request, std::int32_t member_rights) {
    ModerationPlan plan;
    plan.delete_all = request.has_delete_all() && request.delete_all();
    // Deleting everything takes precedence, so the plan never carries both delete_all and a single
    // message.
    if (!plan.delete_all && request.has_message_id()) {
        plan.message_id = request.message_id();
    }
    // An absent or unknown action matches neither word below and leaves the measure None; deletion
    // and report still apply.
    const std::string_view action = request.has_action() ? std::string_view(request.action()) : "";
    if (action == "ban") {
        plan.measure = Measure::Ban;
    } else if (action == "restrict") {
        plan.measure = Measure::Restrict;
        // Missing rights count as 0, so the member keeps nothing. A restriction that would lift
        // still comes out as Restrict; restriction_lifts tells the two apart.
        plan.kept_rights = kept_rights(request.has_rights() ? request.rights() : 0, member_rights);
    }
    // An until sent without a ban or restriction is ignored.
    if (plan.measure != Measure::None) {
        plan.until = measure_end(request.has_until() ? std::optional(request.until()) : std::nullopt);
    }
    plan.report = request.has_report() && request.report();
    return plan;
}

v1::ModerateMemberResult moderation_result(std::uint64_t deleted, const ModerationPlan &plan) {
    v1::ModerateMemberResult result;
    constexpr std::uint64_t kMost = std::numeric_limits<std::int32_t>::max();
    // Capped before the cast because the field is 32-bit signed: 3000000000 deleted messages are
    // reported as 2147483647.
    result.set_deleted(static_cast<std::int32_t>(std::min(deleted, kMost)));
    result.set_reported(plan.report);
    return result;
}

std::expected<PinAction, RuleError> pin_action(const v1::PinMessageRequest &request, bool personal_dialog) {
    PinAction action;
    if (request.pinned()) {
        if (!request.has_message_id()) {
            return std::unexpected(RuleError{"a pin names no message"});
        }
        action.kind = PinKind::Pin;
        action.message_id = request.message_id();
        action.silent = request.has_silent() && request.silent();
        // Outside a personal dialog the flag is dropped without an error, and the message is
        // pinned for everyone.
        action.only_me = personal_dialog && request.has_only_me() && request.only_me();
        return action;
    }
    // Checked before the message id, so a request with both all and a message unpins everything.
    if (request.has_all() && request.all()) {
        action.kind = PinKind::UnpinAll;
        return action;
    }
    if (request.has_message_id()) {
        action.kind = PinKind::Unpin;
        action.message_id = request.message_id();
    }
    // With neither all nor a message, kind is still Nothing: an empty unpin is accepted and does
    // nothing, whereas a pin without a message is an error.
    return action;
}

v1::PinMessageRequest pin_request(std::int64_t conversation_id, std::int64_t message_id, bool silent,
                                  bool only_me) {
    v1::PinMessageRequest request;
    request.set_conversation_id(conversation_id);
    request.set_message_id(message_id);
    request.set_pinned(true);
    // The flags are written only when true; pin_action reads an absent flag as false.
    if (silent) {
        request.set_silent(true);
    }
    if (only_me) {
        request.set_only_me(true);
    }
    return request;
}

v1::PinMessageRequest unpin_request(std::int64_t conversation_id, std::int64_t message_id) {
    // pinned stays unset and reads as false, which sends pin_action down its unpin path.
    v1::PinMessageRequest request;
    request.set_conversation_id(conversation_id);
    request.set_message_id(message_id);
    return request;
}

v1::PinMessageRequest unpin_all_request(std::int64_t conversation_id) {
    v1::PinMessageRequest request;
    request.set_conversation_id(conversation_id);
    // all must be set explicitly, since without it and without a message id the request would mean
    // Nothing.
    request.set_all(true);
    return request;
}

} // namespace wemb_proto::rules::groups
