#include "proto/rules/calls.hpp"

#include <limits>

#include <boost/url/parse.hpp>
#include <boost/url/scheme.hpp>

namespace wemb_proto::rules::calls {

CallKind call_kind(const v1::CallInfo &call) {
    if (call.kind() == "direct") {
        return CallKind::Direct;
    }
    if (call.kind() == "group") {
        return CallKind::Group;
    }
    if (call.kind() == "voice") {
        return CallKind::Voice;
    }
    return CallKind::Other;
}

CallState call_state(const v1::CallInfo &call) {
    if (call.state() == "active") {
        return CallState::Active;
    }
    if (call.state() == "ended") {
        return CallState::Ended;
    }
    return CallState::Other;
}

std::optional<std::int64_t> call_chat(const v1::CallInfo &call) {
    return parse_decimal_id(call.conversation_id());
}

bool rings(const v1::CallFrame &frame) {
    return frame.event() == "incoming" && frame.has_call() && call_kind(frame.call()) == CallKind::Direct;
}

std::uint32_t people_count(const v1::CallInfo &call) {
    if (call.has_participants()) {
        return call.participants();
    }
    return static_cast<std::uint32_t>(call.people_size());
}

std::optional<VoiceCall> voice_call(const v1::CallInfo &call, std::string_view event) {
    if (call_state(call) == CallState::Ended || event == "ended") {
        return std::nullopt;
    }
    VoiceCall model;
    model.id = call.id();
    for (const auto &person : call.people()) {
        model.people.push_back(VoicePerson{
            person.id(), person.name(),
            person.has_mobile_account_id() ? std::optional(person.mobile_account_id()) : std::nullopt});
    }
    model.count = people_count(call);
    return model;
}

EndOutcome end_outcome(const v1::CallInfo &call) {
    if (!call.has_end_reason()) {
        return EndOutcome::Plain;
    }
    const std::string_view reason = call.end_reason();
    if (reason == "busy") {
        return EndOutcome::Busy;
    }
    if (reason == "missed") {
        return EndOutcome::Missed;
    }
    if (reason == "failed") {
        return EndOutcome::Failed;
    }
    if (reason == "declined") {
        return EndOutcome::Declined;
    }
    return EndOutcome::Plain;
}

PersonalStep personal_step(const v1::CallInfo &call, std::string_view event) {
    if (call_state(call) == CallState::Ended || event == "ended") {
        return PersonalStep::End;
    }
    if (event == "accepted" || call_state(call) == CallState::Active) {
        return PersonalStep::Connect;
    }
    return PersonalStep::Nothing;
}

v1::CallStartRequest call_start(std::int64_t conversation_id, bool video) {
    v1::CallStartRequest request;
    request.set_conversation_id(conversation_id);
    request.set_video(video);
    request.set_client_request_id(new_uuid_v4());
    return request;
}

v1::CallMuteRequest call_mute(std::string_view call_id, std::string_view identity, bool allow, bool deafen) {
    v1::CallMuteRequest request;
    request.set_call_id(std::string(call_id));
    request.set_identity(std::string(identity));
    request.set_allow(allow);
    request.set_deafen(deafen);
    return request;
}

std::expected<v1::CallKickRequest, RuleError> call_kick(std::string_view call_id, std::string_view identity) {
    const auto user = parse_decimal_id(identity);
    if (!user) {
        return std::unexpected(RuleError{"Участник недоступен"});
    }
    v1::CallKickRequest request;
    request.set_call_id(std::string(call_id));
    request.set_user_id(*user);
    return request;
}

std::expected<v1::CallMoveRequest, RuleError> call_move(std::string_view call_id, std::string_view identity,
                                                        std::int64_t to_section) {
    const auto user = parse_decimal_id(identity);
    if (!user) {
        return std::unexpected(RuleError{"Участник недоступен"});
    }
    v1::CallMoveRequest request;
    request.set_call_id(std::string(call_id));
    request.set_user_id(*user);
    request.set_conversation_id(to_section);
    return request;
}

bool who_can_call_allowed(std::string_view word) {
    return word == "everyone" || word == "friends" || word == "nobody";
}

std::expected<v1::CallInfo, RuleError> call_of(const v1::CallResult &result) {
    if (!result.has_call()) {
        return std::unexpected(RuleError{"the answer carries no call"});
    }
    return result.call();
}

bool room_url_acceptable(std::string_view url) {
    const auto parsed = boost::urls::parse_absolute_uri(url);
    if (!parsed) {
        return false;
    }
    const auto scheme = parsed->scheme_id();
    return (scheme == boost::urls::scheme::wss || scheme == boost::urls::scheme::https) &&
           !parsed->encoded_host().empty();
}

std::expected<JoinCredentials, RuleError> join_credentials(const v1::CallJoinResult &result,
                                                           std::optional<std::string> rewritten) {
    JoinCredentials credentials;
    const bool relay_route = rewritten.has_value();
    credentials.url = relay_route ? std::move(*rewritten) : result.url();
    if (!room_url_acceptable(credentials.url)) {
        // The address itself may carry a token: it stays out of the error.
        return std::unexpected(RuleError{"the room address is not a wss or https address"});
    }
    credentials.token = result.token();
    credentials.identity = result.identity();
    if (relay_route) {
        for (const auto &server : result.ice_servers()) {
            credentials.relays.push_back(IceRelay{
                {server.urls().begin(), server.urls().end()}, server.username(), server.credential()});
        }
    }
    return credentials;
}

HistoryKind history_kind(const v1::CallHistoryItem &item) {
    const bool has_reason = item.has_call() && item.call().has_reason();
    const std::string_view reason = has_reason ? std::string_view(item.call().reason()) : "";
    const bool took_place = !has_reason || reason == "hangup";
    if (item.outgoing()) {
        return took_place ? HistoryKind::Outgoing : HistoryKind::Cancelled;
    }
    if (took_place) {
        return HistoryKind::Incoming;
    }
    return reason == "declined" ? HistoryKind::Declined : HistoryKind::Missed;
}

std::optional<v1::CallHistoryRequest> next_history_page(const v1::CallHistoryRequest &asked,
                                                        const v1::CallHistoryResult &page) {
    if (!page.has_next_cursor()) {
        return std::nullopt;
    }
    v1::CallHistoryRequest next;
    next.set_cursor(page.next_cursor());
    next.set_missed(asked.missed());
    return next;
}

std::int64_t history_bound(const v1::CallHistoryRequest &request) {
    if (request.has_cursor()) {
        if (const auto bound = parse_decimal_id(request.cursor())) {
            return *bound;
        }
    }
    return std::numeric_limits<std::int64_t>::max();
}

} // namespace wemb_proto::rules::calls
