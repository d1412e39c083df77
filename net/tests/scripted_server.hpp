#pragma once

// An in-memory chat server for the tests: a connector and a ticket source whose links are pairs of
// queues. The test plays the server side: it accepts each link, reads the client's frames and writes
// the server's.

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
    asio::awaitable<std::optional<wemb_proto::v1::ClientFrame>> read(std::chrono::milliseconds limit = 5s) {
        auto got = co_await wemb_runtime::with_timeout(from_client_.recv(), limit);
        if (!got || !*got)
            co_return std::nullopt;
        auto frame = wemb_proto::decode<wemb_proto::v1::ClientFrame>(std::string_view(**got));
        if (!frame)
            co_return std::nullopt;
        co_return std::move(*frame);
    }

    // The client's next frame as bytes: none after `limit`, an empty inner value once the client closed.
    asio::awaitable<std::optional<std::optional<transport::Bytes>>>
    read_bytes(std::chrono::milliseconds limit = 5s) {
        auto got = co_await wemb_runtime::with_timeout(from_client_.recv(), limit);
        if (!got)
            co_return std::nullopt;
        co_return std::move(*got);
    }

    // True once the client released its end of the link.
    asio::awaitable<bool> closed_by_client(std::chrono::milliseconds limit = 5s) {
        for (;;) {
            auto got = co_await wemb_runtime::with_timeout(from_client_.recv(), limit);
            if (!got)
                co_return false;
            if (!*got)
                co_return true;
        }
    }

    bool send(const wemb_proto::v1::ServerFrame &frame) const {
        return to_client_.send(transport::Incoming{transport::Incoming::Frame{wemb_proto::encode(frame)}});
    }
    bool close(std::string reason, std::optional<std::uint16_t> code) const {
        return to_client_.send(transport::Incoming{transport::Incoming::Closed{std::move(reason), code}});
    }

private:
    wemb_runtime::Receiver<transport::Bytes> from_client_;
    wemb_runtime::Sender<transport::Incoming> to_client_;

public:
    const std::string url;
};

class ScriptedServer : public transport::Connector, public transport::TicketSource {
public:
    ScriptedServer() {
        auto [tx, rx] = wemb_runtime::unbounded<ServerConn>();
        accepted_tx_.emplace(std::move(tx));
        accepted_rx_.emplace(std::move(rx));
    }

    asio::awaitable<std::expected<transport::Link, error::NetError>> connect(boost::urls::url url) override {
        auto [out_tx, out_rx] = wemb_runtime::unbounded<transport::Bytes>();
        auto [in_tx, in_rx] = wemb_runtime::unbounded<transport::Incoming>();
        accepted_tx_->send(ServerConn(std::move(out_rx), std::move(in_tx), std::string(url.buffer())));
        co_return transport::Link(std::move(out_tx), std::move(in_rx));
    }

    asio::awaitable<std::expected<transport::Endpoint, transport::TicketError>> ticket() override {
        std::optional<transport::TicketError> refusal;
        int n;
        {
            std::lock_guard lock(mutex_);
            n = ++tickets_;
            if (!refusals_.empty()) {
                refusal = std::move(refusals_.front());
                refusals_.pop_front();
            }
        }
        if (refusal)
            co_return std::unexpected(std::move(*refusal));
        co_return transport::Endpoint{boost::urls::url("wss://chat.test/socket"),
                                      "ticket-" + std::to_string(n)};
    }

    // The next links the client opens, in order.
    asio::awaitable<std::optional<ServerConn>> accept(std::chrono::milliseconds limit = 5s) {
        auto got = co_await wemb_runtime::with_timeout(accepted_rx_->recv(), limit);
        if (!got || !*got)
            co_return std::nullopt;
        co_return std::move(**got);
    }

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
    static asio::awaitable<void> serve(std::shared_ptr<LinkLoop> loop) {
        while (!loop->stopped_) {
            auto conn = co_await loop->server_->accept(20ms);
            if (!conn)
                continue;
            ++loop->opened_;
            auto identify = co_await conn->read();
            if (!identify || !identify->has_identify())
                continue;
            conn->send(loop->ready_);
            while (!loop->stopped_) {
                auto bytes = co_await conn->read_bytes(20ms);
                if (!bytes)
                    continue;
                if (!*bytes)
                    break;
                auto frame = wemb_proto::decode<wemb_proto::v1::ClientFrame>(std::string_view(**bytes));
                if (!frame) {
                    ++loop->refused_;
                    conn->close("unreadable frame", 1002);
                    break;
                }
                auto answer = loop->answer_(*frame);
                if (!answer) {
                    ++loop->refused_;
                    conn->close("refused", 1008);
                    break;
                }
                answer->set_id(frame->id());
                wemb_proto::v1::ServerFrame out;
                *out.mutable_response() = std::move(*answer);
                conn->send(out);
            }
        }
    }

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
