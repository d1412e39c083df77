#pragma once

// The handle through which the rest of the client uses one account's chat connection. It holds no
// connection state: commands go to the connection's actor through an unbounded queue, the status is
// read from a latest-value cell and pushes arrive through a broadcast channel.

#include "net/config.hpp"
#include "net/error.hpp"
#include "net/link.hpp"
#include "net/machine.hpp"
#include "net/status.hpp"
#include "net/wire.hpp"
#include "runtime/broadcast.hpp"
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/watch.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <memory>
#include <variant>

namespace wemb_net::client {

namespace command {
struct Request {
    std::unique_ptr<wire::Op> op;
    Duration timeout{};
    wemb_runtime::OneshotSender<CappedOutcome> reply;
    std::vector<wemb_proto::Cap> caps = {};
};
struct Start {};
struct Stop {};
struct NetworkChanged {};
struct SetAppActive {
    bool active = true;
};
// Made by the actor itself when the route's way changes; never sent by the handle.
struct RouteChanged {};
} // namespace command

using Command = std::variant<command::Request, command::Start, command::Stop, command::NetworkChanged,
                             command::SetAppActive, command::RouteChanged>;

// How many events a subscriber may fall behind before it loses the oldest.
inline constexpr std::size_t kEventCapacity = 1024;

// Cloneable; every clone addresses the same actor, which ends when the last clone is gone.
class ChatClient {
public:
    // Starts the actor on `executor` (the chat core's runtime). It does not connect until start().
    static ChatClient spawn(boost::asio::any_io_executor executor, Config config,
                            std::shared_ptr<transport::Connector> connector,
                            std::shared_ptr<transport::TicketSource> tickets);

    // None of these waits; once the actor has ended they are dropped silently.
    void start() const;
    void stop() const;
    void network_changed() const;
    void set_app_active(bool active) const;

    // A subscription to the pushes sent from now on. One that falls more than kEventCapacity behind
    // loses the oldest and is told how many on its next read.
    wemb_runtime::Subscriber<Event> events() const;

    // A request with the default deadline, counted from the moment the frame is written. Fails at
    // once with NotConnected unless the link is ready; nothing is queued for later.
    boost::asio::awaitable<Outcome> request(wire::Op op) const;
    boost::asio::awaitable<Outcome> request_within(wire::Op op, Duration timeout) const;
    // As request, the answer's lists that `caps` names cut as its frame is decoded, with their counts.
    boost::asio::awaitable<CappedOutcome> request_capped(wire::Op op,
                                                         std::vector<wemb_proto::Cap> caps) const;

    // Completes once the actor has ended.
    boost::asio::awaitable<void> ended() const;

    // A reader of the current status; copy it to observe the connection.
    wemb_runtime::WatchReader<Status> status;

private:
    ChatClient(wemb_runtime::Sender<Command> commands, wemb_runtime::WatchReader<Status> status,
               wemb_runtime::Broadcast<Event> broadcast, Duration request_timeout);

    wemb_runtime::Sender<Command> commands_;
    wemb_runtime::Broadcast<Event> broadcast_;
    Duration request_timeout_;
};

} // namespace wemb_net::client
