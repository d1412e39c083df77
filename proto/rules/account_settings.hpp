// Account and device settings: profile colours, reports, privacy words and the typing signal.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "proto/records.hpp"
#include "proto/rules/common.hpp"

namespace wemb_proto::rules::account {

// The seven person colours in their order, by the labels the profile editor shows.
inline constexpr std::array<std::string_view, 7> kColorLabels = {
    "Красный", "Оранжевый", "Фиолетовый", "Зелёный", "Бирюзовый", "Голубой", "Розовый"};

// The colour counted from an id: the remainder by 7, raised by 7 when negative.
int color_from_id(std::int64_t id);

// A chosen colour: absent for none, else 0 to 6.
std::expected<v1::ProfileColorRequest, RuleError> profile_color(std::optional<std::int32_t> color);

// The colours other people chose, as far as the client knows them, and the ids still to ask about.
class Colors {
public:
    static constexpr std::size_t kBatch = 200;

    // An id whose colour is drawn; ids of 0 and below are not asked about, each id is noted once.
    void note(std::int64_t id);
    // The next request: the oldest noted ids not asked about yet, at most 200; nothing when none wait or a
    // request is under way.
    std::optional<v1::ProfileColorsRequest> next_request();
    // The answer: each asked id takes the colour of its entry when it is 0 to 6 and loses any other.
    void answered(const v1::ProfileColorsResult &result);
    // A failed request: its ids wait again, in front.
    void failed();
    // The colour to draw for `id`: the chosen one when known, else the one counted from the id.
    int color(std::int64_t id) const;

private:
    std::deque<std::int64_t> waiting_;
    std::unordered_set<std::int64_t> noted_;
    std::vector<std::int64_t> in_flight_;
    bool busy_ = false;
    std::unordered_map<std::int64_t, int> chosen_;
};

// A complaint about one message, or about a chat as a whole when no message is given; reasons "spam",
// "abuse", "illegal" and "other".
std::expected<v1::ReportRequest, RuleError> report(std::optional<std::int64_t> message_id,
                                                   std::optional<std::int64_t> conversation_id,
                                                   std::string_view reason);
// Only a result that says `reported` is a taken complaint.
std::expected<void, RuleError> report_outcome(const v1::ReportResult &result);

// "everyone" or "friends".
bool privacy_word(std::string_view value);
// The value the settings page keeps after an answer: the result's, or the shown one when it is empty.
std::string_view privacy_after(std::string_view shown, std::string_view result);

// When the composer's typing signal goes out for one chat. Times come from the caller's steady clock.
class Typing {
public:
    using Clock = std::chrono::steady_clock;
    // The composer's text changed: true at most once every 4 seconds while it holds more than white
    // space; false when it becomes blank after a true.
    std::optional<v1::TypingRequest> text_changed(std::int64_t conversation_id, std::string_view text,
                                                  Clock::time_point now);
    // The message was sent or scheduled, or the chat was left: false when the last true went out less
    // than 6 seconds ago.
    std::optional<v1::TypingRequest> stopped(std::int64_t conversation_id, Clock::time_point now);

private:
    std::unordered_map<std::int64_t, Clock::time_point> last_true_;
};

} // namespace wemb_proto::rules::account
