// Mini-app activity, live cards and who is in the apps of a chat.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "proto/records.hpp"
#include "proto/rules/common.hpp"

namespace wemb_proto::rules::apps {

constexpr std::size_t kMaxCardChars = 60;

// The app open on this device; nothing open when `app_id` is absent.
v1::ActivitySetRequest activity(std::optional<std::string> app_id);

// A live card for an app message. A present text is trimmed and must then be 1 to 60 characters on one
// line with no control character (below 32, or 127 to 159); with no text, no `turn` and not
// `turn_others` the request removes the card.
std::expected<v1::AppCardRequest, RuleError> app_card(std::int64_t message_id,
                                                      std::optional<std::string_view> text,
                                                      std::span<const std::string> turn, bool turn_others);
bool removes_card(const v1::AppCardRequest &request);

// Who is in the apps of the chats, kept from `app_present` answers and pushes.
class Presence {
public:
    // One app's people now; an empty list says nobody is in it any more.
    void update(const v1::AppPresent &present);
    // A whole answer for one chat: apps it does not list have nobody in them.
    void replace(std::int64_t conversation_id, const v1::AppPresentList &list);
    std::vector<std::int64_t> people(std::int64_t conversation_id, std::int64_t message_id) const;

private:
    std::map<std::pair<std::int64_t, std::int64_t>, std::vector<std::int64_t>> apps_;
};

} // namespace wemb_proto::rules::apps
