// Rules of community invitations: the request the invite dialog sends and how its answers read.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "proto/records.hpp"
#include "proto/rules/common.hpp"

namespace wemb_proto::rules::space_invitations {

inline constexpr std::size_t kMostPeople = 50;

// The picked people, each once and in ascending order of id; at most 50.
std::expected<v1::SpaceInviteRequest, RuleError> invite_request(std::int64_t space_id,
                                                                const std::set<std::int64_t> &picked);
// The serving side refuses more than 50 ids: "Не больше 50 человек за раз.".
std::expected<void, RuleError> check_invite_request(const v1::SpaceInviteRequest &request);
// The one note the dialog shows for an answer.
std::string_view invite_note(const v1::SpaceInviteResult &result);

enum class CardAnswer { Waiting, Joined, Requested, Declined };
// An invitation without an answer waits; any word other than "joined" and "requested" is a decline.
CardAnswer card_answer(const v1::SpaceInviteInfo &invite);
// The community to open after an answer: only for "joined" with its id present.
std::optional<std::int64_t> community_to_open(const v1::SpaceInviteAnswerResult &result);

inline constexpr std::string_view kAnswerFailed = "Не удалось ответить на приглашение";

// The answers of the invitation cards: one answer per message under way at a time.
class InviteAnswers {
public:
    // A press of «Вступить» (`join` true) or «Закрыть»: the request to send, or nothing while an answer
    // for the message is under way, whose remembered choice the press then replaces.
    std::optional<v1::SpaceInviteAnswerRequest> press(std::int64_t message_id, bool join);
    // The reply: the message is no longer under way and the answer it carries is kept for the card.
    // Gives the community to open.
    std::optional<std::int64_t> replied(std::int64_t message_id, const v1::SpaceInviteAnswerResult &result);
    // A failed answer: the message is no longer under way. Gives the text to show: the server's
    // message when it refused, else the client's own.
    std::string failed(std::int64_t message_id, std::optional<std::string_view> server_message);
    // The choice under way for the message.
    std::optional<bool> under_way(std::int64_t message_id) const;
    // What the card shows: a kept answer before the message's own.
    CardAnswer shown(std::int64_t message_id, const v1::SpaceInviteInfo &own) const;

private:
    std::map<std::int64_t, bool> under_way_;
    std::map<std::int64_t, std::string> kept_;
};

// What the serving side knows of each invited person, asked in this order.
struct InviteeFacts {
    std::function<bool(std::int64_t)> member;
    // An invitation from this inviter to this community that still waits for an answer.
    std::function<bool(std::int64_t)> pending;
    // The personal chat with the inviter, when the person takes messages from them.
    std::function<std::optional<std::int64_t>(std::int64_t)> reachable;
    // Posts a new invitation to the person in that chat; gives the message's id.
    std::function<std::int64_t(std::int64_t user_id, std::int64_t conversation_id)> post;
};
// The serving side of `space_invite`: more than 50 ids are refused before anything is sent; then each
// person, once and in the request's order, lands in exactly one list.
std::expected<v1::SpaceInviteResult, RuleError> sort_invitees(const v1::SpaceInviteRequest &request,
                                                              const InviteeFacts &facts);

} // namespace wemb_proto::rules::space_invitations
