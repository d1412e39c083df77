// The catch-up of one chat from its event log, and the search over all chats.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "proto/records.hpp"
#include "proto/rules/common.hpp"
#include "proto/rules/sending.hpp"

namespace wemb_proto::rules::catch_up {

inline constexpr std::string_view kBadAnswer = "Некорректный ответ сервера.";

struct StoreMessage {
    v1::Message message; // replaces a stored message with the same id
};
struct RemoveMessages {
    std::vector<std::int64_t> ids;
};
struct PurgeMessages {
    std::int64_t user = 0;  // every message of this sender
    std::int64_t up_to = 0; // with an id at most this
};
struct ReadMark {
    std::int64_t reader_id = 0;
    std::int64_t read_id = 0;
};
using Action = std::variant<StoreMessage, RemoveMessages, PurgeMessages, ReadMark>;

// An id inside a payload: a JSON number only when it is whole and within ±2^53 (where a double still
// holds every integer), or a text of an optional sign and decimal digits within the int64 range.
std::optional<std::int64_t> payload_id(const google::protobuf::Value &value);

struct EventReading {
    std::optional<Action> action; // nothing to do for this entry
    bool malformed = false;       // the entry could not be read: the chat is to be loaded again whole
};
EventReading read_event(const v1::DifferenceEvent &event);

// The first request for a chat, from its recorded number; nothing when there is no number (the chat is
// then loaded again whole) or the server does not list "events".
std::optional<v1::DifferenceRequest>
start(std::int64_t conversation_id, std::optional<std::int64_t> known_pts, const sending::Features &features);

// What one answer asks of the client. `actions` and `pts` are applied together or not at all.
struct Step {
    std::vector<Action> actions;
    std::optional<std::int64_t> pts;           // the chat's new number; nothing: forget the number
    bool reload = false;                       // mark the chat to be loaded again whole
    std::optional<v1::DifferenceRequest> next; // ask again at once
};

// A `too_long` answer applies nothing, forgets the number and reloads. An answer with `more` whose
// `pts` does not go beyond the asked one would loop for ever: it ends the catch-up as a bad answer
// and changes nothing.
std::expected<Step, RuleError> on_answer(const v1::DifferenceRequest &asked,
                                         const v1::DifferenceResult &answer);

// The first page of a search over all chats: the query trimmed and cut to 128 characters; an empty
// query is not sent.
std::expected<v1::SearchAllRequest, RuleError> search_all(std::string_view query);

// The page after `page`: while `next_cursor` is present (an empty one too), nothing after the last page.
std::optional<v1::SearchAllRequest> next_search_page(const v1::SearchAllRequest &asked,
                                                     const v1::SearchAllResult &page);

} // namespace wemb_proto::rules::catch_up
