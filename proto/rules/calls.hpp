// Rules of call records: how a client reads a call, the requests it builds, the join credentials
// and the call history.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proto/records.hpp"
#include "proto/rules/common.hpp"

namespace wemb_proto::rules::calls {

enum class CallKind { Direct, Group, Voice, Other };
CallKind call_kind(const v1::CallInfo &call);
enum class CallState { Active, Ended, Other };
CallState call_state(const v1::CallInfo &call);

// The chat a call belongs to (its decimal `conversation_id`), or nothing.
std::optional<std::int64_t> call_chat(const v1::CallInfo &call);

// A call push rings a personal call: event "incoming" with a call of kind "direct".
bool rings(const v1::CallFrame &frame);

// The count of people in a call: `participants` when set, else the listed people.
std::uint32_t people_count(const v1::CallInfo &call);

// A voice channel's call as the client models it.
struct VoicePerson {
    std::string id;
    std::string name;
    std::optional<std::string> mobile_account_id;
    bool operator==(const VoicePerson &) const = default;
};
struct VoiceCall {
    std::string id;
    std::vector<VoicePerson> people;
    std::uint32_t count = 0;
    bool operator==(const VoiceCall &) const = default;
};
// Nothing for an ended call or a push whose `event` is "ended".
std::optional<VoiceCall> voice_call(const v1::CallInfo &call, std::string_view event = {});

// How a personal call ends.
enum class EndOutcome { Plain, Busy, Missed, Failed, Declined };
EndOutcome end_outcome(const v1::CallInfo &call);

// What a later push does to the personal call going on.
enum class PersonalStep { Nothing, End, Connect };
PersonalStep personal_step(const v1::CallInfo &call, std::string_view event);

// ---- requests ----

v1::CallStartRequest call_start(std::int64_t conversation_id, bool video);
v1::CallMuteRequest call_mute(std::string_view call_id, std::string_view identity, bool allow, bool deafen);
// A kick or move names the person by their room identity, read as a decimal id; "Участник недоступен"
// when it is none.
std::expected<v1::CallKickRequest, RuleError> call_kick(std::string_view call_id, std::string_view identity);
std::expected<v1::CallMoveRequest, RuleError> call_move(std::string_view call_id, std::string_view identity,
                                                        std::int64_t to_section);
// "everyone", "friends" or "nobody".
bool who_can_call_allowed(std::string_view word);
// A call result without its call is a failed operation.
std::expected<v1::CallInfo, RuleError> call_of(const v1::CallResult &result);

// ---- join credentials ----

struct IceRelay {
    std::vector<std::string> urls;
    std::string username;
    std::string credential;
};
// What the media connection gets. Holds secrets: never log or print it.
struct JoinCredentials {
    std::string url;
    std::string token;
    std::string identity;
    std::vector<IceRelay> relays;
};
// `rewritten` is the address that the relay route gives for `url`, when the chat is reached through
// that route and it rewrites the address. Only then are the relays kept. The room address must use
// wss or https.
std::expected<JoinCredentials, RuleError> join_credentials(const v1::CallJoinResult &result,
                                                           std::optional<std::string> rewritten);
bool room_url_acceptable(std::string_view url);

// ---- history ----

enum class HistoryKind { Outgoing, Cancelled, Incoming, Declined, Missed };
HistoryKind history_kind(const v1::CallHistoryItem &item);
std::optional<v1::CallHistoryRequest> next_history_page(const v1::CallHistoryRequest &asked,
                                                        const v1::CallHistoryResult &page);
// The bound a serving side reads from a cursor: the decimal id, else (absent or no number) the top.
std::int64_t history_bound(const v1::CallHistoryRequest &request);

} // namespace wemb_proto::rules::calls
