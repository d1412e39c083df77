#include "proto/rules/account_settings.hpp"

#include <algorithm>

namespace wemb_proto::rules::account {

namespace {

v1::TypingRequest typing(std::int64_t conversation_id, bool on) {
    v1::TypingRequest request;
    request.set_conversation_id(conversation_id);
    request.set_typing(on);
    return request;
}

} // namespace

int color_from_id(std::int64_t id) {
    const auto remainder = static_cast<int>(id % 7);
    return remainder < 0 ? remainder + 7 : remainder;
}

std::expected<v1::ProfileColorRequest, RuleError> profile_color(std::optional<std::int32_t> color) {
    v1::ProfileColorRequest request;
    if (color) {
        if (*color < 0 || *color > 6) {
            return std::unexpected(RuleError{"a colour is 0 to 6"});
        }
        request.set_color(*color);
    }
    return request;
}

void Colors::note(std::int64_t id) {
    if (id > 0 && noted_.insert(id).second) {
        waiting_.push_back(id);
    }
}

std::optional<v1::ProfileColorsRequest> Colors::next_request() {
    if (busy_ || waiting_.empty()) {
        return std::nullopt;
    }
    v1::ProfileColorsRequest request;
    in_flight_.clear();
    while (!waiting_.empty() && in_flight_.size() < kBatch) {
        in_flight_.push_back(waiting_.front());
        request.add_user_ids(waiting_.front());
        waiting_.pop_front();
    }
    busy_ = true;
    return request;
}

void Colors::answered(const v1::ProfileColorsResult &result) {
    const std::unordered_set<std::int64_t> asked(in_flight_.begin(), in_flight_.end());
    for (const std::int64_t id : in_flight_) {
        chosen_.erase(id);
    }
    for (const auto &entry : result.colors()) {
        if (asked.contains(entry.user_id()) && entry.color() >= 0 && entry.color() <= 6) {
            chosen_[entry.user_id()] = entry.color();
        }
    }
    in_flight_.clear();
    busy_ = false;
}

void Colors::failed() {
    waiting_.insert(waiting_.begin(), in_flight_.begin(), in_flight_.end());
    in_flight_.clear();
    busy_ = false;
}

int Colors::color(std::int64_t id) const {
    const auto it = chosen_.find(id);
    return it == chosen_.end() ? color_from_id(id) : it->second;
}

std::expected<v1::ReportRequest, RuleError> report(std::optional<std::int64_t> message_id,
                                                   std::optional<std::int64_t> conversation_id,
                                                   std::string_view reason) {
    if (!(reason == "spam" || reason == "abuse" || reason == "illegal" || reason == "other")) {
        return std::unexpected(RuleError{"unknown report reason"});
    }
    v1::ReportRequest request;
    if (message_id) {
        request.set_message_id(*message_id);
    } else if (conversation_id) {
        request.set_conversation_id(*conversation_id);
    } else {
        return std::unexpected(RuleError{"a report names a message or a chat"});
    }
    request.set_reason(std::string(reason));
    return request;
}

std::expected<void, RuleError> report_outcome(const v1::ReportResult &result) {
    if (!result.reported()) {
        return std::unexpected(RuleError{"the server did not take the report"});
    }
    return {};
}

bool privacy_word(std::string_view value) {
    return value == "everyone" || value == "friends";
}

std::string_view privacy_after(std::string_view shown, std::string_view result) {
    return result.empty() ? shown : result;
}

std::optional<v1::TypingRequest> Typing::text_changed(std::int64_t conversation_id, std::string_view text,
                                                      Clock::time_point now) {
    const auto last = last_true_.find(conversation_id);
    if (is_blank(text)) {
        if (last == last_true_.end()) {
            return std::nullopt;
        }
        last_true_.erase(last);
        return typing(conversation_id, false);
    }
    if (last != last_true_.end() && now - last->second < std::chrono::seconds(4)) {
        return std::nullopt;
    }
    last_true_[conversation_id] = now;
    return typing(conversation_id, true);
}

std::optional<v1::TypingRequest> Typing::stopped(std::int64_t conversation_id, Clock::time_point now) {
    const auto last = last_true_.find(conversation_id);
    if (last == last_true_.end()) {
        return std::nullopt;
    }
    const bool recent = now - last->second < std::chrono::seconds(6);
    last_true_.erase(last);
    if (!recent) {
        return std::nullopt;
    }
    return typing(conversation_id, false);
}

} // namespace wemb_proto::rules::account
