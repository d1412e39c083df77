#include "proto/rules/app_presence.hpp"

#include "base/text.hpp"
#include "base/utf8.hpp"

#include <limits>

#include <unicode/utf8.h>

namespace wemb_proto::rules::apps {

namespace {

bool has_control(std::string_view text) {
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t at = 0; at < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        if (c < 0 || c < 32 || (c >= 127 && c <= 159)) {
            return true;
        }
    }
    return false;
}

} // namespace

v1::ActivitySetRequest activity(std::optional<std::string> app_id) {
    v1::ActivitySetRequest request;
    if (app_id) {
        request.set_app_id(std::move(*app_id));
    }
    return request;
}

std::expected<v1::AppCardRequest, RuleError> app_card(std::int64_t message_id,
                                                      std::optional<std::string_view> text,
                                                      std::span<const std::string> turn, bool turn_others) {
    v1::AppCardRequest request;
    request.set_message_id(message_id);
    if (text) {
        std::string line(wemb_base::trim(*text));
        const std::size_t chars = wemb_base::utf8::length(line);
        if (chars == 0 || chars > kMaxCardChars || has_control(line)) {
            return std::unexpected(RuleError{"a card's line takes 1 to 60 characters on one line"});
        }
        request.set_text(std::move(line));
    }
    for (const auto &id : turn) {
        request.add_turn(id);
    }
    request.set_turn_others(turn_others);
    return request;
}

bool removes_card(const v1::AppCardRequest &request) {
    return !request.has_text() && request.turn().empty() && !request.turn_others();
}

void Presence::update(const v1::AppPresent &present) {
    const std::pair key{present.conversation_id(), present.message_id()};
    if (present.users().empty()) {
        apps_.erase(key);
        return;
    }
    apps_[key].assign(present.users().begin(), present.users().end());
}

void Presence::replace(std::int64_t conversation_id, const v1::AppPresentList &list) {
    auto it = apps_.lower_bound({conversation_id, std::numeric_limits<std::int64_t>::min()});
    while (it != apps_.end() && it->first.first == conversation_id) {
        it = apps_.erase(it);
    }
    for (const auto &present : list.apps()) {
        if (present.conversation_id() == conversation_id) {
            update(present);
        }
    }
}

std::vector<std::int64_t> Presence::people(std::int64_t conversation_id, std::int64_t message_id) const {
    const auto it = apps_.find({conversation_id, message_id});
    return it == apps_.end() ? std::vector<std::int64_t>{} : it->second;
}

} // namespace wemb_proto::rules::apps
