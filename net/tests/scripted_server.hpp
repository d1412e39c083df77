#pragma once

// An in-memory chat server for the tests: a connector and a ticket source whose links are pairs of
// queues. The test plays the server side: it accepts each link, reads the client's frames and writes
// the server's. Compiled once in the net test library.

#include "net/link.hpp"
#include "proto/codec.hpp"
#include "proto/records.hpp"
#include "runtime/channel.hpp"
#include "runtime/timeout.hpp"

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace wemb_net::testing {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// The server's end of one link.
class ServerConn {
public:
    ServerConn(wemb_runtime::Receiver<transport::Bytes> from_client,
               wemb_runtime::Sender<transport::Incoming> to_client, std::string url)
        : from_client_(std::move(from_client)), to_client_(std::move(to_client)), url(std::move(url)) {}

    // The client's next frame; nullopt once the client closed the link (or after `limit`).
    asio::awaitable<std::optional<wemb_proto::v1::ClientFrame>> read(std::chrono::milliseconds limit = 5s);

    // The client's next frame as bytes: none after `limit`, an empty inner value once the client closed.
    asio::awaitable<std::optional<std::optional<transport::Bytes>>>
    read_bytes(std::chrono::milliseconds limit = 5s);

    // True once the client released its end of the link.
    asio::awaitable<bool> closed_by_client(std::chrono::milliseconds limit = 5s);

    bool send(const wemb_proto::v1::ServerFrame &frame) const;
    bool close(std::string reason, std::optional<std::uint16_t> code) const;

private:
    wemb_runtime::Receiver<transport::Bytes> from_client_;
    wemb_runtime::Sender<transport::Incoming> to_client_;

public:
    const std::string url;
};

class ScriptedServer : public transport::Connector, public transport::TicketSource {
public:
    ScriptedServer();

    asio::awaitable<std::expected<transport::Link, error::NetError>> connect(boost::urls::url url) override;

    asio::awaitable<std::expected<transport::Endpoint, transport::TicketError>> ticket() override;

    // The next links the client opens, in order.
    asio::awaitable<std::optional<ServerConn>> accept(std::chrono::milliseconds limit = 5s);

    // The next ticket requests fail with these, in order.
    void refuse_tickets(std::uint16_t status, std::string message) {
        std::lock_guard lock(mutex_);
        refusals_.push_back({status, std::move(message)});
    }

    int tickets() const {
        std::lock_guard lock(mutex_);
        return tickets_;
    }

private:
    mutable std::mutex mutex_;
    int tickets_ = 0;
    std::deque<transport::TicketError> refusals_;
    std::optional<wemb_runtime::Sender<ServerConn>> accepted_tx_;
    std::optional<wemb_runtime::Receiver<ServerConn>> accepted_rx_;
};

// A server that takes every link the client opens, for tests of what happens across links.
class LinkLoop {
public:
    // The answer to one request; none closes the link instead, the way a server ends a link on a
    // frame it refuses.
    using Answer =
        std::function<std::optional<wemb_proto::v1::Response>(const wemb_proto::v1::ClientFrame &)>;

    LinkLoop(std::shared_ptr<ScriptedServer> server, wemb_proto::v1::ServerFrame ready, Answer answer)
        : server_(std::move(server)), ready_(std::move(ready)), answer_(std::move(answer)) {}

    // Accepts links until stop(): each identify gets the ready frame, each request its answer; a frame
    // that does not decode ends the link, as a strict server ends it.
    static asio::awaitable<void> serve(std::shared_ptr<LinkLoop> loop);

    void stop() { stopped_ = true; }
    // Links taken so far, and links closed in answer to a request.
    int opened() const { return opened_; }
    int refused() const { return refused_; }

private:
    std::shared_ptr<ScriptedServer> server_;
    wemb_proto::v1::ServerFrame ready_;
    Answer answer_;
    std::atomic<bool> stopped_{false};
    std::atomic<int> opened_{0};
    std::atomic<int> refused_{0};
};

} // namespace wemb_net::testing
