// Calls and community voice channels: starting, joining (with the route step of the room address),
// leaving, ending and declining, the moderation of a voice channel, and the voice state of the open
// community.
#include "model/store_ops_detail.hpp"

#include "net/route.hpp"
#include "proto/rules/common.hpp"
#include "runtime/background.hpp"

namespace wemb::store {

// Delegates to the protocol's parser, so a call identity and a call's conversation id are read by
// the same rule. A text that does not parse gives none: call_kick and call_move then refuse, and
// voice_news ignores the call.
std::optional<std::int64_t> decimal_id(std::string_view text) {
    return wemb_proto::rules::parse_decimal_id(text);
}

// Returns a function that starts a coroutine in the background and does not wait for it. The
// answer comes through `done`: the address after the route step, and true when the way is anything
// but Direct.
Router default_routed() {
    return [](std::string url, bridge::Done<std::optional<std::pair<std::string, bool>>> done) {
        // The url and `done` are parameters, not captures: a coroutine's frame keeps its own
        // parameters, while captures stay in the lambda object, which is gone once the outer
        // function returns, though the coroutine may still be waiting.
        auto step = [](std::string url, bridge::Done<std::optional<std::pair<std::string, bool>>> done)
            -> boost::asio::awaitable<void> {
            auto &route = wemb_net::route::shared();
            auto moved = co_await route.moved(std::move(url));
            done(std::pair{std::move(moved), route.way() != wemb_net::route::Way::Direct});
        };
        (void)wemb_runtime::background(step(std::move(url), std::move(done)));
    };
}

namespace {

// The name chooses the request: "join" and "leave" are matched exactly, and any other text makes a
// request to end the call. A misspelt name would therefore ask to end it.
v1::ClientFrame call_request(std::string_view field, const std::string &call) {
    v1::ClientFrame op;
    v1::CallRequest r;
    r.set_call_id(call);
    if (field == "join")
        *op.mutable_call_join() = std::move(r);
    else if (field == "leave")
        *op.mutable_call_leave() = std::move(r);
    else
        *op.mutable_call_end() = std::move(r);
    return op;
}

} // namespace

// Completes with the call's id and state. The request carries a fresh client id; when none can be
// made, the operation fails at once and nothing is sent.
Answer<Result<std::pair<std::string, std::string>>> Store::call_start(std::int64_t chat, bool video) {
    using Started = Result<std::pair<std::string, std::string>>;
    auto id = client_id();
    if (!id)
        return at_once<Started>(std::unexpected(text::tr("Не удалось позвонить")));
    v1::ClientFrame op;
    op.mutable_call_start()->set_conversation_id(chat);
    op.mutable_call_start()->set_video(video);
    op.mutable_call_start()->set_client_request_id(*id);
    return act_as<std::pair<std::string, std::string>>(
        std::move(op), text::tr("Не удалось позвонить"), [](const v1::Response &r) -> Started {
            if (!r.has_call_start() || !r.call_start().has_call())
                return std::unexpected(text::tr("Не удалось позвонить"));
            const auto &call = r.call_start().call();
            return std::pair{call.id(), call.state()};
        });
}

// Starts the channel's call like call_start, without video, but also hands it to voice_news before
// completing, so whoever awaits the result already finds the open community's section up to date.
Answer<Result<VoiceCall>> Store::voice_start(std::int64_t chat) {
    const QString fallback = text::tr("Не удалось войти в голосовой канал");
    auto id = client_id();
    if (!id)
        return at_once<Result<VoiceCall>>(std::unexpected(fallback));
    v1::ClientFrame op;
    op.mutable_call_start()->set_conversation_id(chat);
    op.mutable_call_start()->set_video(false);
    op.mutable_call_start()->set_client_request_id(*id);
    Answer<Result<VoiceCall>> out;
    act(std::move(op), fallback).then(this, [this, out, fallback](ActResult r) {
        if (!r) {
            out.complete(std::unexpected(std::move(r.error())));
            return;
        }
        if (!r->has_call_start() || !r->call_start().has_call()) {
            out.complete(std::unexpected(fallback));
            return;
        }
        const auto &call = r->call_start().call();
        voice_news(call, "updated");
        if (auto voice = VoiceCall::from_info(call))
            out.complete(std::move(*voice));
        else
            out.complete(std::unexpected(text::tr("Голосовой канал недоступен")));
    });
    return out;
}

// Completes after two steps: the server's answer, then the route step on its address. An error in
// the first ends the operation before a route is asked for.
Answer<Result<v1::CallJoinResult>> Store::call_join(const std::string &call) {
    const QString fallback = text::tr("Не удалось соединиться");
    // Read where the answer arrives with its relays capped: an answer listing a million relays costs the
    // UI thread the few a room is reached through.
    std::vector<wemb_proto::Cap> caps = {
        wemb_proto::cap_of<v1::CallJoinResult>(v1::CallJoinResult::kIceServersFieldNumber, kRelaysKept),
        wemb_proto::cap_of<v1::IceServer>(v1::IceServer::kUrlsFieldNumber, kRelaysKept)};
    Answer<Result<v1::CallJoinResult>> out;
    capped_as<v1::CallJoinResult>(call_request("join", call), fallback, std::move(caps),
                                  [fallback](v1::Response &r) -> Result<v1::CallJoinResult> {
                                      if (!r.has_call_join())
                                          return std::unexpected(fallback);
                                      return std::move(*r.mutable_call_join());
                                  })
        .then(this, [this, out](Result<v1::CallJoinResult> r) {
            if (!r) {
                out.complete(std::move(r));
                return;
            }
            auto joined = std::make_shared<v1::CallJoinResult>(std::move(*r));
            const std::string url = joined->url();
            routed_(url, here<std::optional<std::pair<std::string, bool>>>(
                             [out, joined](std::optional<std::pair<std::string, bool>> way) {
                                 // A way of {address, true} replaces the url and keeps the relays;
                                 // {address, false} or none leaves the server's url as it came and
                                 // drops them.
                                 if (way && way->second) {
                                     joined->set_url(way->first);
                                 } else {
                                     // On the direct way the room is reached without relays.
                                     joined->clear_ice_servers();
                                 }
                                 out.complete(std::move(*joined));
                             }));
        });
    return out;
}

// Once the server agrees, the user is taken out of the call's section here, without waiting for
// news of the call. A refusal changes nothing and is not reported.
void Store::call_leave(const std::string &call) {
    act(call_request("leave", call), text::tr("Не удалось выйти")).then(this, [this, call](ActResult r) {
        if (!r)
            return;
        // People in a voice call carry their id as text, so the user's number is written as
        // decimal text to compare. Without a known user nobody is erased, yet the count still goes
        // down.
        const auto me = lists.connection.user_id ? std::optional(QString::number(*lists.connection.user_id))
                                                 : std::nullopt;
        if (community)
            for (auto &s : community->sections) {
                if (!s.call || s.call->id != qtext(call))
                    continue;
                if (me)
                    std::erase_if(s.call->people, [&](const VoicePerson &p) { return p.id == *me; });
                // The count is kept apart from the list of people, which may hold fewer than are
                // in the call. The check keeps it from going below zero: 3 becomes 2, 0 stays 0.
                if (s.call->count > 0)
                    --s.call->count;
            }
        notify();
    });
}

void Store::call_finish(const std::string &call, bool decline) {
    v1::ClientFrame op;
    if (decline) {
        op.mutable_call_decline()->set_call_id(call);
        op.mutable_call_decline()->set_busy(false);
    } else {
        op = call_request("end", call);
    }
    act(std::move(op), text::tr("Не удалось завершить звонок")).then(this, [this](ActResult r) {
        if (!r)
            Q_EMIT failure(r.error());
    });
}

void Store::call_busy(const std::string &call) {
    v1::ClientFrame op;
    op.mutable_call_decline()->set_call_id(call);
    op.mutable_call_decline()->set_busy(true);
    act(std::move(op), text::tr("Не удалось ответить на звонок")).then(this, [this](ActResult r) {
        if (!r)
            Q_EMIT failure(r.error());
    });
}

Answer<Ack> Store::call_mute(const std::string &call, const std::string &identity, bool allow) {
    v1::ClientFrame op;
    auto &r = *op.mutable_call_mute();
    r.set_call_id(call);
    r.set_identity(identity);
    r.set_allow(allow);
    r.set_deafen(false);
    return act_done(std::move(op), text::tr("Не удалось выключить микрофон"));
}

// Uses the mute request with deafen set, which is what sets it apart from call_mute. With allow
// true it gives the sound back, and the failure text follows that.
Answer<Ack> Store::call_deafen(const std::string &call, const std::string &identity, bool allow) {
    v1::ClientFrame op;
    auto &r = *op.mutable_call_mute();
    r.set_call_id(call);
    r.set_identity(identity);
    r.set_allow(allow);
    r.set_deafen(true);
    return act_done(std::move(op),
                    allow ? text::tr("Не удалось вернуть звук") : text::tr("Не удалось отключить звук"));
}

// The identity comes as text but the request takes a number, so one that is not a decimal id is
// refused before anything is sent.
Answer<Ack> Store::call_kick(const std::string &call, const std::string &identity) {
    auto user = decimal_id(identity);
    if (!user)
        return failed(text::tr("Участник недоступен"));
    v1::ClientFrame op;
    op.mutable_call_kick()->set_call_id(call);
    op.mutable_call_kick()->set_user_id(*user);
    return act_done(std::move(op), text::tr("Не удалось отключить участника"));
}

Answer<Ack> Store::call_move(const std::string &call, const std::string &identity, std::int64_t chat) {
    auto user = decimal_id(identity);
    if (!user)
        return failed(text::tr("Участник недоступен"));
    v1::ClientFrame op;
    auto &r = *op.mutable_call_move();
    r.set_call_id(call);
    r.set_user_id(*user);
    r.set_conversation_id(chat);
    return act_done(std::move(op), text::tr("Не удалось перенести участника"));
}

// Brings the open community's section in line with a call. Without an open community, or when no
// section has the call's conversation id, nothing changes and no notice goes out.
void Store::voice_news(const v1::CallInfo &call, const std::string &event) {
    auto section = decimal_id(call.conversation_id());
    if (!section || !community)
        return;
    for (auto &s : community->sections)
        if (s.id == *section) {
            // An ended call leaves the section without one; so does a call that from_info cannot
            // make into a voice call.
            s.call = event == "ended" ? std::nullopt : VoiceCall::from_info(call);
            notify();
            return;
        }
}

} // namespace wemb::store
