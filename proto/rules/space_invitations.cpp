/*
 * Builds the invite request, keeps the answers pressed on invitation cards, and sorts invited
 * people on the serving side. In `InviteAnswers` a press opens an entry for its message, and
 * `replied` or `failed` has to close it before another request for that message is given. An
 * answer kept from a reply then overrides the message's own in `shown`.
 */
#include "proto/rules/space_invitations.hpp"

namespace wemb_proto::rules::space_invitations {

std::expected<v1::SpaceInviteRequest, RuleError> invite_request(std::int64_t space_id,
                                                                const std::set<std::int64_t> &picked) {
    // Exactly 50 pass. An empty set passes too and gives a request without ids.
    if (picked.size() > kMostPeople) {
        return std::unexpected(RuleError{"Не больше 50 человек за раз."});
    }
    v1::SpaceInviteRequest request;
    request.set_space_id(space_id);
    for (const auto id : picked) { // a set is ascending and holds each id once
        request.add_user_ids(id);
    }
    return request;
}

// Counts the ids as sent, so repeats count towards the limit although `sort_invitees` skips them.
std::expected<void, RuleError> check_invite_request(const v1::SpaceInviteRequest &request) {
    if (static_cast<std::size_t>(request.user_ids_size()) > kMostPeople) {
        return std::unexpected(RuleError{"Не больше 50 человек за раз."});
    }
    return {};
}

std::string_view invite_note(const v1::SpaceInviteResult &result) {
    // One refusal outranks any number sent. The last text covers members and pending people, and
    // an empty result too.
    if (result.refused_size() > 0) {
        return "Не всем: некоторые не принимают сообщения от вас";
    }
    if (result.sent_size() > 0) {
        return "Приглашения отправлены";
    }
    return "Они уже в сообществе или уже приглашены";
}

CardAnswer card_answer(const v1::SpaceInviteInfo &invite) {
    if (!invite.has_answer()) {
        return CardAnswer::Waiting;
    }
    if (invite.answer() == "joined") {
        return CardAnswer::Joined;
    }
    if (invite.answer() == "requested") {
        return CardAnswer::Requested;
    }
    return CardAnswer::Declined;
}

std::optional<std::int64_t> community_to_open(const v1::SpaceInviteAnswerResult &result) {
    if (!result.has_invite() || !result.invite().has_answer() || result.invite().answer() != "joined" ||
        !result.has_conversation_id()) {
        return std::nullopt;
    }
    return result.conversation_id();
}

std::optional<v1::SpaceInviteAnswerRequest> InviteAnswers::press(std::int64_t message_id, bool join) {
    // `second` is true only for a new key, so this one call stores the choice and tells whether a
    // request is already out.
    if (!under_way_.insert_or_assign(message_id, join).second) {
        return std::nullopt;
    }
    v1::SpaceInviteAnswerRequest request;
    request.set_message_id(message_id);
    request.set_join(join);
    return request;
}

std::optional<std::int64_t> InviteAnswers::replied(std::int64_t message_id,
                                                   const v1::SpaceInviteAnswerResult &result) {
    under_way_.erase(message_id);
    // A reply without an answer leaves an earlier kept one in place.
    if (result.has_invite() && result.invite().has_answer()) {
        kept_[message_id] = result.invite().answer();
    }
    return community_to_open(result);
}

std::string InviteAnswers::failed(std::int64_t message_id, std::optional<std::string_view> server_message) {
    under_way_.erase(message_id);
    return std::string(server_message.value_or(kAnswerFailed));
}

std::optional<bool> InviteAnswers::under_way(std::int64_t message_id) const {
    const auto found = under_way_.find(message_id);
    if (found == under_way_.end()) {
        return std::nullopt;
    }
    return found->second;
}

CardAnswer InviteAnswers::shown(std::int64_t message_id, const v1::SpaceInviteInfo &own) const {
    const auto found = kept_.find(message_id);
    if (found == kept_.end()) {
        return card_answer(own);
    }
    // The kept word goes through `card_answer` in a copy, so both sources are read by the same
    // rule.
    v1::SpaceInviteInfo kept = own;
    kept.set_answer(found->second);
    return card_answer(kept);
}

std::expected<v1::SpaceInviteResult, RuleError> sort_invitees(const v1::SpaceInviteRequest &request,
                                                              const InviteeFacts &facts) {
    if (auto checked = check_invite_request(request); !checked) {
        return std::unexpected(checked.error());
    }
    v1::SpaceInviteResult result;
    std::set<std::int64_t> decided;
    for (const auto id : request.user_ids()) {
        if (!decided.insert(id).second) {
            continue; // a repeated id would otherwise be invited and then counted as waiting
        }
        // The order decides: `post` has an effect and is reached only when the person is neither
        // member nor pending and has a chat. The functions must be set, since calling an empty one
        // throws.
        if (facts.member(id)) {
            result.add_members(id);
        } else if (facts.pending(id)) {
            result.add_pending(id);
        } else if (const auto chat = facts.reachable(id)) {
            auto *sent = result.add_sent();
            sent->set_user_id(id);
            sent->set_conversation_id(*chat);
            sent->set_message_id(facts.post(id, *chat));
        } else {
            result.add_refused(id);
        }
    }
    return result;
}

} // namespace wemb_proto::rules::space_invitations
