#include "net/machine.hpp"

#include "base/logged.hpp"
#include "base/overloaded.hpp"
#include "net/log.hpp"
#include "proto/envelope.hpp"

#include <algorithm>
#include <utility>

namespace wemb_net::client {

std::atomic<std::uint64_t> SOCKETS{0};

namespace {

constexpr const char *kConnecting = "Подключаемся…";
const std::string kConnected(wemb_proto::envelope::kReadyStatusText);
const std::string kNoLink(wemb_proto::envelope::kConnectionLostText);
constexpr const char *kNoChat = "Чат недоступен.";

wire::Op ping_op() {
    wire::Op op;
    op.mutable_ping();
    return op;
}

std::optional<Instant> next_ping(const Config &config, Instant now) {
    if (!config.ping_interval)
        return std::nullopt;
    return now + *config.ping_interval;
}

wire::Op app_state_op(bool active) {
    wire::Op op;
    op.mutable_app_state()->set_active(active);
    return op;
}

} // namespace

Machine::Machine(Config config) : config_(std::move(config)), backoff_(config_.seed) {}

PhaseKind Machine::phase() const {
    return static_cast<PhaseKind>(phase_.index());
}

bool Machine::linked() const {
    return std::holds_alternative<Identifying>(phase_) || std::holds_alternative<Ready>(phase_);
}

std::optional<Instant> Machine::next_wake() const {
    std::optional<Instant> wake = std::visit(
        wemb_base::Overloaded{[](const Waiting &w) -> std::optional<Instant> { return w.deadline; },
                              [](const Opening &o) -> std::optional<Instant> { return o.deadline; },
                              [](const Identifying &i) -> std::optional<Instant> { return i.deadline; },
                              [](const Ready &r) -> std::optional<Instant> { return r.next_ping; },
                              [](const auto &) -> std::optional<Instant> { return std::nullopt; }},
        phase_);
    for (const auto &[id, p] : pending_)
        if (!wake || p.deadline < *wake)
            wake = p.deadline;
    return wake;
}

std::vector<Effect> Machine::step(Input in, Instant now) {
    out_.clear();
    std::visit(wemb_base::Overloaded{
                   [&](input::Start v) { command(v, now); },
                   [&](input::Stop v) { command(v, now); },
                   [&](input::NetworkChanged v) { command(v, now); },
                   [&](input::SetAppActive v) { command(v, now); },
                   [&](input::RouteChanged v) { command(v, now); },
                   [&](input::Request &v) { command(std::move(v), now); },
                   [&](input::Ticketed &v) { ticketed(std::move(v), now); },
                   [&](input::Opened &v) { opened(std::move(v), now); },
                   [&](input::Item &v) { incoming(std::move(v.item), now); },
                   [&](input::LinkEnded) {
                       if (linked())
                           lost(kNoLink, false, now);
                   },
                   [&](input::WriteFailed) {
                       if (linked())
                           lost(kNoLink, false, now);
                   },
                   [&](input::Tick) { tick(now); },
                   [&](input::Ended) { teardown(); },
               },
               in);
    return std::exchange(out_, {});
}

void Machine::command(input::Start, Instant now) {
    active_ = false;
    delay_.reset();
    released_ = false;
    moving_.reset();
    teardown();
    publish(State::Stopped, "", std::nullopt);
    active_ = true;
    attempt_ = 0;
    connect(now);
}

void Machine::command(input::Stop, Instant) {
    active_ = false;
    delay_.reset();
    released_ = false;
    moving_.reset();
    teardown();
    publish(State::Stopped, "", std::nullopt);
}

void Machine::command(input::NetworkChanged, Instant now) {
    if (!active_)
        return;
    if (std::holds_alternative<Ready>(phase_)) {
        send(ping_op(), Kind::Ping, 0, config_.probe_timeout, now);
    } else if (std::holds_alternative<Waiting>(phase_)) {
        attempt_ = 0;
        connect(now);
    }
}

void Machine::command(input::SetAppActive in, Instant now) {
    app_active_ = in.active;
    if (std::holds_alternative<Ready>(phase_) && status_.session && status_.session->supports("app_state"))
        send(app_state_op(in.active), Kind::Silent, 0, config_.app_state_timeout, now);
}

void Machine::command(input::RouteChanged, Instant now) {
    if (!active_ || std::holds_alternative<Idle>(phase_) || std::holds_alternative<Ticketing>(phase_))
        return;
    teardown();
    attempt_ = 0;
    connect(now);
}

void Machine::command(input::Request in, Instant now) {
    if (std::holds_alternative<Ready>(phase_) && in.op) {
        send(std::move(*in.op), Kind::Reply, in.token, in.timeout, now, std::move(in.caps));
        return;
    }
    out_.push_back(effect::Reply{in.token, std::unexpected(error::RequestError::NotConnected{})});
}

void Machine::connect(Instant now) {
    if (!active_)
        return;
    publish(State::Connecting, kConnecting, std::nullopt);
    if (!resume_) {
        resuming_ = false;
        phase_ = Ticketing{};
        out_.push_back(effect::FetchTicket{});
        return;
    }
    resuming_ = true;
    open(resume_->url, wire::encode(wemb_proto::envelope::identify_with_resume(resume_->key, capabilities())),
         now);
}

void Machine::ticketed(input::Ticketed in, Instant now) {
    if (!std::holds_alternative<Ticketing>(phase_))
        return;
    if (in.result) {
        auto hello =
            wire::encode(wemb_proto::envelope::identify_with_ticket(in.result->ticket, capabilities()));
        open(std::move(in.result->url), std::move(hello), now);
        return;
    }
    const auto &e = in.result.error();
    client_log().warn("no chat ticket status={}", e.status);
    bool final = e.status == 401 || e.status == 403 || e.status == 404;
    lost(e.message.empty() ? std::string(kNoChat) : e.message, final, now);
}

std::vector<std::string_view> Machine::capabilities() const {
    return {config_.capabilities.begin(), config_.capabilities.end()};
}

void Machine::open(boost::urls::url url, transport::Bytes hello, Instant now) {
    auto deadline = now + config_.open_timeout;
    out_.push_back(effect::Open{url});
    phase_ = Opening{std::move(url), std::move(hello), deadline};
}

void Machine::opened(input::Opened in, Instant now) {
    auto *opening = std::get_if<Opening>(&phase_);
    if (!opening) {
        // The driver still holds what the connector gave; it must go.
        if (in.result)
            out_.push_back(effect::Drop{});
        return;
    }
    if (!in.result) {
        client_log().info("the chat socket did not open error={}", wemb_base::logged(in.result.error().text));
        lost(kNoLink, false, now);
        return;
    }
    Opening o = std::move(*opening);
    socket_ = SOCKETS.fetch_add(1) + 1;
    out_.push_back(effect::Write{std::move(o.hello)});
    phase_ = Identifying{std::move(o.url), o.deadline};
}

void Machine::ready(const wemb_proto::v1::Ready &frame, Instant now) {
    auto *identifying = std::get_if<Identifying>(&phase_);
    if (!identifying)
        return;
    if (frame.has_resume())
        resume_ = Resume{frame.resume(), identifying->url};
    else
        resume_.reset();
    resuming_ = false;
    moving_.reset();
    attempt_ = 0;
    released_ = false;
    Session session = Session::from(frame);
    phase_ = Ready{next_ping(config_, now)};
    publish(State::Connected, kConnected, session);
    if (!app_active_ && session.supports("app_state"))
        send(app_state_op(false), Kind::Silent, 0, config_.app_state_timeout, now);
    emit(event::Ready{std::move(session)});
}

void Machine::send(wire::Op op, Kind kind, Token token, Duration timeout, Instant now,
                   std::vector<wemb_proto::Cap> caps) {
    const std::uint32_t id = ids_.next();
    // Every request and answer is logged at debug level: at info they would fill the log with traffic.
    if (client_log().should_log(spdlog::level::debug))
        client_log().debug("sent id={} op={}", id, wire::op_name(op));
    op.set_id(id);
    out_.push_back(effect::Write{wire::encode(op)});
    if (auto old = pending_.find(id); old != pending_.end() && old->second.kind == Kind::Reply)
        out_.push_back(effect::Abandon{old->second.token});
    pending_.insert_or_assign(id, Pending{kind, token, now + timeout, std::move(caps)});
}

void Machine::answered(wemb_proto::v1::Response response, std::vector<std::size_t> held, Instant now) {
    auto it = pending_.find(response.id());
    if (it == pending_.end())
        return;
    Pending p = it->second;
    pending_.erase(it);

    bool refused = response.has_error();
    auto outcome = [&]() -> Outcome {
        if (refused) {
            wemb_proto::v1::Error e = response.error();
            e.set_message(wemb_proto::envelope::failure_message(e));
            return Outcome(std::unexpect, error::RequestError::Server{std::move(e)});
        }
        if (response.result_case() == wemb_proto::v1::Response::RESULT_NOT_SET)
            return Outcome(std::in_place, std::nullopt);
        return Outcome(std::in_place, std::move(response));
    }();

    switch (p.kind) {
    case Kind::Reply:
        out_.push_back(effect::Reply{p.token, std::move(outcome), std::move(held)});
        break;
    case Kind::Ping:
        if (refused)
            lost(kNoLink, false, now);
        break;
    case Kind::Silent:
        break;
    }
}

void Machine::incoming(transport::Incoming item, Instant now) {
    if (!linked())
        return;
    if (auto *closed = std::get_if<transport::Incoming::Closed>(&item.value)) {
        if (closed->code)
            client_log().info("the chat socket closed code={} reason={}", *closed->code,
                              wemb_base::logged(closed->reason));
        else
            client_log().info("the chat socket closed code=none reason={}",
                              wemb_base::logged(closed->reason));
        lost(kNoLink, false, now);
        return;
    }
    frame(std::get<transport::Incoming::Frame>(item.value).bytes, now);
}

void Machine::frame(const transport::Bytes &bytes, Instant now) {
    // The answer to a request that caps its lists is decoded under them: a server's list of a million
    // costs its bytes and what is kept, never a million records first.
    const std::vector<wemb_proto::Cap> *caps = nullptr;
    if (std::any_of(pending_.begin(), pending_.end(), [](const auto &p) { return !p.second.caps.empty(); }))
        if (const auto id = wire::response_id(bytes))
            if (const auto it = pending_.find(*id); it != pending_.end() && !it->second.caps.empty())
                caps = &it->second.caps;
    std::vector<std::size_t> held;
    auto decoded = caps ? wire::decode_server(bytes, *caps, held) : wire::decode_server(bytes);
    if (!decoded) {
        client_log().warn("an unreadable server frame error={}", decoded.error());
        return;
    }
    wemb_proto::v1::ServerFrame &f = *decoded;
    using F = wemb_proto::v1::ServerFrame;
    bool ready_now = std::holds_alternative<Ready>(phase_);
    switch (f.frame_case()) {
    case F::kResponse:
        client_log().debug("answered id={}", f.response().id());
        answered(std::move(*f.mutable_response()), std::move(held), now);
        break;
    case F::kReady:
        ready(f.ready(), now);
        break;
    case F::kChanged:
        if (ready_now)
            emit(event::Changed{Boxed(std::move(*f.mutable_changed()))});
        break;
    case F::kTyping:
        if (ready_now)
            emit(event::Typing{std::move(*f.mutable_typing())});
        break;
    case F::kPresence:
        if (ready_now)
            emit(event::Presence{std::move(*f.mutable_presence())});
        break;
    case F::kCall:
        if (ready_now)
            emit(event::Call{Boxed(std::move(*f.mutable_call()))});
        break;
    case F::kStories:
        if (ready_now)
            emit(event::Stories{Boxed(std::move(*f.mutable_stories()))});
        break;
    case F::kAppPresent:
        if (ready_now)
            emit(event::AppPresent{std::move(*f.mutable_app_present())});
        break;
    case F::kReconnect: {
        delay_ = std::chrono::milliseconds(f.reconnect().after_ms());
        delay_from_server_ = true;
        if (!moving_)
            moving_ = now;
        Status again = status_;
        publish(again.state, std::move(again.message), std::move(again.session));
        break;
    }
    case F::kClosed: {
        const auto &c = f.closed();
        client_log().warn("the server closed the chat closed=(code={} message={}) connected={}",
                          c.has_code() ? std::to_string(c.code()) : std::string("none"),
                          wemb_base::logged(c.message()), ready_now);
        namespace envelope = wemb_proto::envelope;
        const auto reaction = envelope::closed_reaction(c, resuming_ && !ready_now);
        lost(std::string(envelope::closed_reaction_text(reaction)),
             reaction == envelope::ClosedReaction::StopForGood, now);
        break;
    }
    default:
        break;
    }
}

void Machine::tick(Instant now) {
    bool ping_missed = false;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second.deadline > now) {
            ++it;
            continue;
        }
        switch (it->second.kind) {
        case Kind::Reply:
            out_.push_back(effect::Reply{it->second.token, std::unexpected(error::RequestError::NoAck{})});
            break;
        case Kind::Ping:
            ping_missed = true;
            break;
        case Kind::Silent:
            break;
        }
        it = pending_.erase(it);
    }
    if (ping_missed) {
        lost(kNoLink, false, now);
        return;
    }
    if (auto *w = std::get_if<Waiting>(&phase_)) {
        if (w->deadline <= now)
            connect(now);
    } else if (auto *o = std::get_if<Opening>(&phase_)) {
        if (o->deadline <= now)
            lost(kNoLink, false, now);
    } else if (auto *i = std::get_if<Identifying>(&phase_)) {
        if (i->deadline <= now)
            lost(kNoLink, false, now);
    } else if (auto *r = std::get_if<Ready>(&phase_)) {
        if (r->next_ping && *r->next_ping <= now) {
            r->next_ping = next_ping(config_, now);
            send(ping_op(), Kind::Ping, 0, config_.request_timeout, now);
        }
    }
}

void Machine::lost(const std::string &reason, bool final, Instant now) {
    if (!active_)
        return;
    bool was_ready = std::holds_alternative<Ready>(phase_);
    teardown();
    if (final) {
        client_log().warn("the chat stopped for good: {}", reason);
        active_ = false;
        resume_.reset();
        moving_.reset();
        delay_.reset();
        released_ = false;
        publish(State::Stopped, reason, std::nullopt);
        return;
    }
    if (resuming_ && !was_ready) {
        // The resumption was refused: the next attempt fetches a fresh ticket at once.
        resume_.reset();
        resuming_ = false;
        delay_ = Duration::zero();
        delay_from_server_ = false;
    }

    Duration wait;
    if (delay_) {
        wait = *delay_;
        delay_.reset();
        if (delay_from_server_) {
            // A server's delay is honoured up to the longest back-off; a release that reached no
            // ready before the next one counts as a failed attempt, so that repeated releases
            // neither spin nor stall.
            wait = std::min(wait, config_.max_wait);
            if (released_)
                wait = std::max(wait, backoff_.wait(attempt_++, config_));
            released_ = true;
        }
    } else {
        wait = backoff_.wait(attempt_++, config_);
    }
    phase_ = Waiting{now + wait};
    publish(State::Offline, reason, std::nullopt);
}

void Machine::teardown() {
    if (!std::holds_alternative<Idle>(phase_) && !std::holds_alternative<Waiting>(phase_))
        out_.push_back(effect::Drop{});
    phase_ = Idle{};
    for (auto &[id, p] : pending_)
        if (p.kind == Kind::Reply)
            out_.push_back(effect::Reply{p.token, std::unexpected(error::RequestError::Interrupted{})});
    pending_.clear();
}

void Machine::publish(State state, std::string message, std::optional<Session> session) {
    status_ = Status{state, std::move(message), socket_, moving_, std::move(session)};
    out_.push_back(effect::Publish{status_});
}

void Machine::emit(Event event) {
    out_.push_back(effect::Emit{std::move(event)});
}

} // namespace wemb_net::client
