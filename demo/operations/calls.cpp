#include "demo/operations/families.hpp"
#include "demo/operations/message_family.hpp"
#include "demo/operations/message_send.hpp"
#include "proto/rules/space_rights.hpp"

#include <algorithm>
#include <limits>

namespace wemb_demo::operations::calls {

namespace {

constexpr std::string_view kNoCall = "Звонок недоступен.";
// The room the demo hands out leads nowhere: a reserved host and a token that grants nothing.
constexpr std::string_view kRoomAddress = "wss://calls.demo.invalid/calls/";
constexpr std::string_view kTokenPrefix = "demo-token-";
static_assert(kTokenPrefix.size() == 11);
constexpr std::size_t kHistoryPage = 30;

std::string voice_id(Id section) {
    return "demo-voice-" + std::to_string(section);
}

// The first voice section with that id, walking the communities in ascending id.
struct VoiceSection {
    Id space = 0;
    const v1::SpaceSection *section = nullptr;
};
std::optional<VoiceSection> voice_section(const State &state, Id id) {
    for (const auto &[space, entry] : state.spaces)
        for (const auto &section : entry.space.sections())
            if (section.id() == id && section.kind() == "voice")
                return VoiceSection{space, &section};
    return std::nullopt;
}

v1::VoicePerson voice_person(const State &state, Id user) {
    v1::VoicePerson person;
    person.set_id(std::to_string(user));
    person.set_name(state.name_of(user));
    if (auto it = state.people.find(user); it != state.people.end() && it->second.has_mobile_account_id())
        person.set_mobile_account_id(it->second.mobile_account_id());
    return person;
}

// A room's stored section id; anything that does not read is 0.
Id section_of(const v1::CallInfo &call) {
    return messages::parse_cursor(call.conversation_id()).value_or(0);
}

std::uint32_t participants(const v1::CallInfo &call) {
    return static_cast<std::uint32_t>(call.people_size());
}

} // namespace

// Ends a call. A personal call that was still going leaves its record in its chat, sent by the caller:
// how it ended and, when it took place, how long it lasted; the message reaches the chat's readers.
void finish(State &state, Outcome &outcome, const std::string &call_id, std::string reason) {
    auto it = state.calls.find(call_id);
    if (it == state.calls.end())
        return;
    auto &call = it->second;
    const bool going = call.state() != "ended";
    call.set_state("ended");
    call.set_end_reason(reason);
    call.set_ended_at(state.now());
    state.silenced.erase(call_id);
    const auto chat = messages::parse_cursor(call.conversation_id());
    if (!going || call.kind() != "direct" || !chat || !state.find_conversation(*chat))
        return;
    v1::Message record = messages::new_message(state, *chat);
    record.set_sender_id(messages::parse_cursor(call.created_by()).value_or(state.me));
    auto *service = record.mutable_service();
    service->set_type("call");
    auto *info = service->mutable_call();
    info->set_id(call.id());
    info->set_video(call.video());
    info->set_reason(reason);
    if (reason == "hangup") {
        const std::uint32_t began = call.started_at();
        info->set_duration(call.ended_at() > began ? call.ended_at() - began : 0);
    }
    messages::publish(state, outcome, std::move(record));
}

void set_voice(State &state, Id section_id, const v1::CallInfo *call) {
    for (auto &[space, entry] : state.spaces) {
        auto &sections = *entry.space.mutable_sections();
        auto section = std::find_if(sections.begin(), sections.end(),
                                    [&](const v1::SpaceSection &s) { return s.id() == section_id; });
        if (section == sections.end())
            continue;
        if (call)
            *section->mutable_call() = *call;
        else
            section->clear_call();
    }
}

void voice_out(State &state, const std::string &call_id, Id user) {
    auto it = state.calls.find(call_id);
    if (it == state.calls.end() || it->second.kind() != "voice")
        return;
    auto &call = it->second;
    const auto id = std::to_string(user);
    auto &people = *call.mutable_people();
    people.erase(
        std::remove_if(people.begin(), people.end(), [&](const v1::VoicePerson &p) { return p.id() == id; }),
        people.end());
    call.set_participants(participants(call));
    set_voice(state, section_of(call), &call);
}

std::optional<v1::CallFrame> voice_frame(const std::map<std::string, v1::CallInfo> &calls,
                                         const std::string &call_id) {
    auto it = calls.find(call_id);
    if (it == calls.end())
        return std::nullopt;
    v1::CallFrame frame;
    frame.set_event("updated");
    *frame.mutable_call() = it->second;
    return frame;
}

namespace {

Outcome call_result(const v1::CallInfo &call, v1::CallResult *(v1::Response::*member)()) {
    v1::Response r;
    *(r.*member)()->mutable_call() = call;
    return Outcome::of(std::move(r));
}

// A voice section's room, going from now with these people, the first its maker.
v1::CallInfo open_room(State &state, Id space, Id section, const std::vector<Id> &people) {
    v1::CallInfo room;
    room.set_id(voice_id(section));
    room.set_conversation_id(std::to_string(section));
    room.set_kind("voice");
    room.set_video(false);
    room.set_state("active");
    room.set_created_by(std::to_string(people.empty() ? state.me : people.front()));
    room.set_started_at(state.now());
    room.set_space_id(std::to_string(space));
    for (const Id person : people)
        *room.add_people() = voice_person(state, person);
    room.set_participants(participants(room));
    state.calls[room.id()] = room;
    set_voice(state, section, &room);
    return room;
}

Outcome start(State &state, const v1::CallStartRequest &request) {
    const Id chat = request.conversation_id();
    if (auto voice = voice_section(state, chat)) {
        std::vector<Id> people{state.me};
        for (const Id member : state.spaces.at(voice->space).members) {
            if (people.size() == 3)
                break;
            if (member != state.me)
                people.push_back(member);
        }
        return call_result(open_room(state, voice->space, chat, people), &v1::Response::mutable_call_start);
    }

    const auto *conversation = state.find_conversation(chat);
    if (!conversation)
        return missing("Чат недоступен.");
    const bool group = state.groups.contains(chat);
    const bool named = !request.client_request_id().empty();
    const std::string id =
        "demo-call-" + (named ? request.client_request_id() : std::to_string(state.last_message_id + 1));
    if (auto it = state.calls.find(id); it != state.calls.end())
        return call_result(it->second, &v1::Response::mutable_call_start);

    // A counter-made id is always spent, so that a second unnamed group call is a new call.
    if (!group || !named)
        state.next_id();
    v1::CallInfo call;
    call.set_id(id);
    call.set_conversation_id(std::to_string(chat));
    call.set_kind(group ? "group" : "direct");
    call.set_video(request.video());
    call.set_state("active");
    call.set_created_by(std::to_string(state.me));
    call.set_participants(1);
    call.set_started_at(state.now());
    if (!group)
        call.set_callee(conversation->peer_id());
    state.calls[id] = call;
    return call_result(call, &v1::Response::mutable_call_start);
}

Outcome join(const State &state, const v1::CallRequest &request) {
    if (!state.calls.contains(request.call_id()))
        return missing(std::string(kNoCall));
    v1::Response r;
    auto *result = r.mutable_call_join();
    result->set_url(std::string(kRoomAddress) + request.call_id());
    result->set_token(std::string(kTokenPrefix) + request.call_id());
    result->set_identity(std::to_string(state.me));
    return Outcome::of(std::move(r));
}

Outcome get(const State &state, const v1::CallRequest &request) {
    auto it = state.calls.find(request.call_id());
    if (it == state.calls.end())
        return missing(std::string(kNoCall));
    return call_result(it->second, &v1::Response::mutable_call_get);
}

Outcome privacy_of(State &state, const v1::CallPrivacyRequest &request) {
    if (request.has_who_can_call()) {
        // The schema's middle value is "friends"; "contacts" is taken as well for older callers.
        const auto &value = request.who_can_call();
        if (value != "everyone" && value != "friends" && value != "contacts" && value != "nobody")
            return error(400, "Выберите, кто может вам звонить.");
        state.call_privacy = value;
    }
    v1::Response r;
    r.mutable_call_privacy()->set_who_can_call(privacy(state).call_privacy);
    return Outcome::of(std::move(r));
}

Outcome active(const State &state) {
    v1::Response r;
    auto *result = r.mutable_call_active();
    for (const auto &[id, call] : state.calls)
        if (call.state() == "active")
            *result->add_calls() = call;
    return Outcome::of(std::move(r));
}

Outcome history(const State &state, const v1::CallHistoryRequest &request) {
    const Id bound = request.has_cursor()
                         ? messages::parse_cursor(request.cursor()).value_or(std::numeric_limits<Id>::max())
                         : std::numeric_limits<Id>::max();
    std::vector<v1::CallHistoryItem> items;
    for (const auto &m : state.messages) {
        if (m.id() >= bound || !m.has_service() || m.service().type() != "call" || !m.service().has_call())
            continue;
        const auto *chat = state.find_conversation(m.conversation_id());
        if (!chat)
            continue;
        const bool outgoing = m.sender_id() == state.me;
        const auto &record = m.service().call();
        if (request.missed() && (outgoing || !record.has_reason() || record.reason() != "missed"))
            continue;
        v1::CallHistoryItem item;
        item.set_message_id(m.id());
        item.set_conversation_id(m.conversation_id());
        const Id peer = messages::parse_cursor(chat->peer_id()).value_or(0);
        item.set_peer_id(peer);
        item.set_peer_name(chat->name());
        if (auto it = state.people.find(peer); it != state.people.end() && it->second.has_mobile_account_id())
            item.set_peer_account_id(it->second.mobile_account_id());
        item.set_outgoing(outgoing);
        *item.mutable_call() = record;
        item.set_created_at(m.created_at());
        items.push_back(std::move(item));
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const v1::CallHistoryItem &a, const v1::CallHistoryItem &b) {
                         return a.message_id() > b.message_id();
                     });

    v1::Response r;
    auto *result = r.mutable_call_history();
    const std::size_t page = std::min(items.size(), kHistoryPage);
    for (std::size_t i = 0; i < page; ++i)
        *result->add_calls() = std::move(items[i]);
    if (items.size() > page)
        result->set_next_cursor(std::to_string(result->calls(static_cast<int>(page) - 1).message_id()));
    return Outcome::of(std::move(r));
}

Outcome app(State &state, const v1::CallAppRequest &request) {
    std::optional<v1::CallApp> opened;
    if (request.has_message_id()) {
        const auto *m = state.find_message(request.message_id());
        if (!m || !m->has_app())
            return missing("Приложение не открывается.");
        v1::CallApp app;
        app.set_message_id(std::to_string(m->id()));
        app.set_app_id(m->app().id());
        app.set_name(m->app().name());
        app.set_started_by(std::to_string(state.me));
        app.set_started_at(state.now());
        opened = std::move(app);
    }
    auto it = state.calls.find(request.call_id());
    if (it == state.calls.end())
        return missing(std::string(kNoCall));
    if (opened)
        *it->second.mutable_app() = std::move(*opened);
    else
        it->second.clear_app();
    return call_result(it->second, &v1::Response::mutable_call_app);
}

constexpr std::string_view kNotThere = "Участника нет в этом канале.";
constexpr std::string_view kNoModeration = "Нет права управлять участниками этого канала.";
constexpr std::int32_t kManageVoice = wemb_proto::rules::rights::kManageVoice;
constexpr std::int32_t kAdministrator = wemb_proto::rules::rights::kAdministrator;

bool lists(const v1::CallInfo &call, Id user) {
    const auto id = std::to_string(user);
    return std::any_of(call.people().begin(), call.people().end(),
                       [&](const v1::VoicePerson &p) { return p.id() == id; });
}

// A moderator's word about a person of a voice room: the room must list the person, and a mute needs
// the right to manage the channel's voice. A kick or move out of an unknown room is no refusal (the
// person is simply not there any more); a group's video chat keeps no list of people here.
std::optional<Outcome> refused(const State &state, const std::string &call_id, Id user, bool mute) {
    auto it = state.calls.find(call_id);
    if (it == state.calls.end())
        return mute ? std::optional(missing(std::string(kNoCall))) : std::nullopt;
    if (it->second.kind() != "voice")
        return std::nullopt;
    if (mute) {
        const auto voice = voice_section(state, section_of(it->second));
        if (!voice || (voice->section->rights() & (kManageVoice | kAdministrator)) == 0)
            return error(403, std::string(kNoModeration));
    }
    if (!lists(it->second, user))
        return error(409, std::string(kNotThere));
    return std::nullopt;
}

Outcome mute(State &state, const v1::CallMuteRequest &request) {
    // The identity is the one its owner joined the room under: the user id, then maybe ":" and more.
    const std::string_view identity = request.identity();
    const auto user = messages::parse_cursor(std::string(identity.substr(0, identity.find(':'))));
    if (auto refusal = refused(state, request.call_id(), user.value_or(0), true))
        return std::move(*refusal);
    if (user) {
        auto &silenced = state.silenced[request.call_id()];
        auto &held = request.deafen() ? silenced.sound : silenced.microphone;
        if (request.allow())
            held.erase(*user);
        else
            held.insert(*user);
    }
    return empty(v1::Response::kCallMute);
}

Outcome kick(State &state, const v1::CallKickRequest &request) {
    if (auto refusal = refused(state, request.call_id(), request.user_id(), false))
        return std::move(*refusal);
    voice_out(state, request.call_id(), request.user_id());
    auto outcome = empty(v1::Response::kCallKick);
    if (auto frame = voice_frame(state.calls, request.call_id()))
        outcome.calls.push_back(std::move(*frame));
    return outcome;
}

Outcome move_user(State &state, const v1::CallMoveRequest &request) {
    if (auto refusal = refused(state, request.call_id(), request.user_id(), false))
        return std::move(*refusal);
    voice_out(state, request.call_id(), request.user_id());
    const Id target = request.conversation_id();
    const std::string room_id = voice_id(target);
    if (auto voice = voice_section(state, target)) {
        auto [it, made] = state.calls.try_emplace(room_id);
        auto &room = it->second;
        if (made) {
            room.set_id(room_id);
            room.set_conversation_id(std::to_string(target));
            room.set_kind("voice");
            room.set_video(false);
            room.set_state("active");
            room.set_created_by(std::to_string(request.user_id()));
            room.set_started_at(state.now());
            room.set_space_id(std::to_string(voice->space));
        }
        const auto id = std::to_string(request.user_id());
        if (std::none_of(room.people().begin(), room.people().end(),
                         [&](const v1::VoicePerson &p) { return p.id() == id; }))
            *room.add_people() = voice_person(state, request.user_id());
        room.set_participants(participants(room));
        set_voice(state, target, &room);
    }
    auto outcome = empty(v1::Response::kCallMove);
    for (const auto &id : {request.call_id(), room_id})
        if (auto frame = voice_frame(state.calls, id))
            outcome.calls.push_back(std::move(*frame));
    return outcome;
}

} // namespace

void seat(State &state, Id section, const std::vector<Id> &people) {
    if (auto voice = voice_section(state, section))
        open_room(state, voice->space, section, people);
}

Outcome handle(State &state, v1::ClientFrame &operation) {
    using Op = v1::ClientFrame::OpCase;
    switch (operation.op_case()) {
    case Op::kCallStart:
        return start(state, operation.call_start());
    case Op::kCallJoin:
        return join(state, operation.call_join());
    case Op::kCallDecline: {
        auto outcome = empty(v1::Response::kCallDecline);
        finish(state, outcome, operation.call_decline().call_id(),
               operation.call_decline().busy() ? "busy" : "declined");
        return outcome;
    }
    case Op::kCallLeave:
        voice_out(state, operation.call_leave().call_id(), state.me);
        return empty(v1::Response::kCallLeave);
    case Op::kCallEnd: {
        auto outcome = empty(v1::Response::kCallEnd);
        finish(state, outcome, operation.call_end().call_id(), "hangup");
        return outcome;
    }
    case Op::kCallMute:
        return mute(state, operation.call_mute());
    case Op::kCallGet:
        return get(state, operation.call_get());
    case Op::kCallPrivacy:
        return privacy_of(state, operation.call_privacy());
    case Op::kCallActive:
        return active(state);
    case Op::kCallHistory:
        return history(state, operation.call_history());
    case Op::kCallApp:
        return app(state, operation.call_app());
    case Op::kCallKick:
        return kick(state, operation.call_kick());
    case Op::kCallMove:
        return move_user(state, operation.call_move());
    default:
        return error(400, std::string(kNotOffered));
    }
}

} // namespace wemb_demo::operations::calls
