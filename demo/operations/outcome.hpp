#pragma once

// What a handled request gives back, and the small constructors every handler uses.

#include "demo/state.hpp"
#include "proto/records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace wemb_demo::operations {

namespace v1 = wemb_proto::v1;
using state::Id;
using state::State;

// A later event of the world, run by the server after a delay.
struct Effect {
    // The other person has read up to message_id.
    struct Read {
        Id chat_id = 0;
        Id message_id = 0;
        bool operator==(const Read &) const = default;
    };
    // The chat's scripted answer.
    struct Reply {
        Id chat_id = 0;
        Id message_id = 0;
        bool operator==(const Reply &) const = default;
    };
    // A community's one-time answer in one of its sections, in the thread the user wrote in (0: none).
    struct SpaceReply {
        Id space_id = 0;
        Id section_id = 0;
        Id thread_id = 0;
        bool operator==(const SpaceReply &) const = default;
    };
    std::variant<Read, Reply, SpaceReply> value;
    bool operator==(const Effect &) const = default;
};

struct Outcome {
    // The result member of a Response (its id is left unset); none: no response frame is sent.
    std::optional<v1::Response> response;
    std::vector<v1::Changed> changes;
    std::vector<v1::Typing> typing;
    std::vector<v1::CallFrame> calls;
    std::vector<Effect> effects;

    // An outcome answering with `result`, a Response whose result member is set.
    static Outcome of(v1::Response result);
    // Appends one change push and gives the outcome back, for chaining.
    Outcome changed(v1::Changed change) &&;
    Outcome &changed(v1::Changed change) &;
};

// A refusal: the `error` result with a code and a ready Russian sentence.
Outcome error(std::int32_t code, std::string message);
// A refusal with 404.
Outcome missing(std::string message);
// An empty result of the given result member (ResultCase of Response, e.g. kPing).
Outcome empty(v1::Response::ResultCase kind);

// The response frame of a request, or nothing for an outcome without a result.
std::optional<v1::ServerFrame> response(std::uint32_t id, const std::optional<v1::Response> &result);

// The account's privacy settings as the handlers answer them.
struct PrivacyView {
    std::string message_privacy;
    std::string call_privacy;
    bool name_hidden = false;
    bool presence_visible = true;
};
PrivacyView privacy(const State &state);

// Hands one operation of a client frame (its `op` set) to the handler of its family.
Outcome handle(State &state, v1::ClientFrame operation);

// The refusal of an operation the demo does not offer.
inline constexpr std::string_view kNotOffered = "В демонстрации это пока недоступно.";
// Shared refusal texts.
inline constexpr std::string_view kNoMessage = "Сообщение недоступно.";
inline constexpr std::string_view kNoChat = "Чат не найден.";
inline constexpr std::string_view kNoDialog = "Диалог недоступен.";
inline constexpr std::string_view kNoGroup = "Группа недоступна.";
inline constexpr std::string_view kNoSpace = "Сообщество недоступно.";
inline constexpr std::string_view kNoRight = "Недостаточно прав.";
inline constexpr std::string_view kEmptyMessage = "Пустое сообщение.";

} // namespace wemb_demo::operations
