// Rules of invite links and joining by link.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proto/records.hpp"
#include "proto/rules/common.hpp"

namespace wemb_proto::rules::invites {

enum class InviteAction { Primary, Reset, Revoke, Delete, DeleteRevoked };
// Exactly one of the five words, letter case included.
std::optional<InviteAction> invite_action(std::string_view word);
std::string_view invite_action_word(InviteAction action);
// An action request; "revoke" and "delete" need the link.
std::expected<v1::InviteActionRequest, RuleError>
invite_action_request(std::int64_t conversation_id, InviteAction action,
                      std::optional<std::int64_t> invite_id);
// The same check on a received request.
std::expected<InviteAction, RuleError> check_invite_action(const v1::InviteActionRequest &request);

enum class LinkState { Active, Expired, Full, Revoked };
// The state of `link` at the moment `now`, decided in the order revoked, expired, full.
LinkState link_state(const v1::InviteLink &link, std::uint32_t now);

// The fields of a new link taken from a creation request: title, time limit (0 is none), limit on
// joins (0 or less is none) and approval.
void apply_new_link(v1::InviteLink &link, const v1::InviteSaveRequest &request);
// A change of an existing link: every set field replaces its value, every absent one keeps it.
void apply_link_change(v1::InviteLink &link, const v1::InviteSaveRequest &request);
// `client_request_id` travels only with a creation.
std::expected<void, RuleError> check_invite_save(const v1::InviteSaveRequest &request);

// ---- the serving side's list of a group's links ----

// What the serving side supplies when a link is made or gets a new code.
struct LinkSource {
    std::function<std::int64_t()> next_id;
    std::function<std::string()> next_code; // 20 to 32 ASCII letters and digits
    std::string site;                       // the short-link site's address, without a trailing "/"
    std::int64_t sender = 0;
    std::optional<std::string> sender_name;
    std::uint32_t now = 0;
};

// `site` + "/join/" + `code`.
std::string link_url(std::string_view site, std::string_view code);
// The group's main link that is not revoked; a revoked link no longer counts as the main one.
v1::InviteLink *main_link(std::vector<v1::InviteLink> &links);

// `invite_save` on a group's links (in the order they were made). A creation appends a new link; a
// repeat of a creation key that `keys` remembers for the sender answers with the link made the first
// time (without `link` when that link is gone). A change needs a link of the group.
std::expected<v1::InviteLinkResult, RuleError> save_link(std::vector<v1::InviteLink> &links,
                                                         const v1::InviteSaveRequest &request,
                                                         const LinkSource &source, CreationKeys &keys);
// `invite_action` on a group's links. Among the links that are not revoked at most one keeps the main
// mark afterwards.
std::expected<v1::InviteLinkResult, RuleError> apply_invite_action(std::vector<v1::InviteLink> &links,
                                                                   const v1::InviteActionRequest &request,
                                                                   const LinkSource &source);

// The code a link text names: white space at both ends and every trailing "/" removed, then what
// follows the last "/".
std::string invite_code(std::string_view text);
// The form of codes the client recognises: 20 to 32 ASCII letters and digits.
bool is_invite_code(std::string_view code);

// What joining by a previewed link would answer.
enum class JoinOutcome { Member, Requested, WouldRequest, Joined };
JoinOutcome join_outcome(const v1::InvitePreview &preview);
// Only "requested" means the person is not in the conversation.
bool joined_state_is_member(std::string_view state);

// A decision over the waiting requests, in their order. `admissible` tells whether a person can be
// admitted (not banned, room left); it is asked only when approving.
struct Decision {
    v1::JoinRequestDecideResult result;
    std::vector<v1::JoinRequest> still_waiting;
};
Decision decide_join_requests(const std::vector<v1::JoinRequest> &waiting,
                              const v1::JoinRequestDecideRequest &request,
                              const std::function<bool(std::int64_t)> &admissible);

} // namespace wemb_proto::rules::invites
