#include "proto/rules/space_invitations.hpp"

namespace wemb_proto::rules::space_invitations {

std::expected<v1::SpaceInviteRequest, RuleError> invite_request(std::int64_t space_id,
                                                                const std::set<std::int64_t> &picked) {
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

std::expected<void, RuleError> check_invite_request(const v1::SpaceInviteRequest &request) {
    if (static_cast<std::size_t>(request.user_ids_size()) > kMostPeople) {
        return std::unexpected(RuleError{"Не больше 50 человек за раз."});
    }
    return {};
}

std::string_view invite_note(const v1::SpaceInviteResult &result) {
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

} // namespace wemb_proto::rules::space_invitations
