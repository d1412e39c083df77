// Rules of community invitations: the request the invite dialog sends and how its answers read.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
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

} // namespace wemb_proto::rules::space_invitations
