#pragma once

// A member of a loopback room that speaks the room's wire itself, with none of the client's checks: what
// a hostile member of a call can send. It joins with a token, publishes tracks of any number, sends
// sealed media and text of any shape, and keeps the room's text messages (the first 10,000).

#include "room/outbox.hpp"
#include "room/sealing.hpp"
#include "room/wire.hpp"

#include "runtime/tests/support.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace wemb_room::testing {

class RawMember {
public:
    // hello: what it says first in place of the join, when not empty.
    RawMember(const std::string &url, const std::string &token, std::string hello = {}) {
        asio::co_spawn(io_, run(*wire::parse_address(url), token, std::move(hello)), asio::detached);
        thread_ = std::thread([this] { io_.run(); });
        wemb_runtime::testing::wait_until([&] { return joined_.load() || closed_.load(); });
    }
    ~RawMember() {
        asio::post(io_, [this] {
            out_.close();
            boost::beast::get_lowest_layer(ws_).close();
        });
        wemb_runtime::testing::wait_until([&] { return closed_.load(); }, std::chrono::seconds(5));
        io_.stop();
        thread_.join();
    }

    bool joined() const { return joined_.load(); }
    // The room has ended this member's connection.
    bool closed() const { return closed_.load(); }

    void text(std::string message) {
        asio::post(io_,
                   [this, message = std::move(message)]() mutable { out_.send(false, std::move(message)); });
    }
    // A binary message as it is, media or not.
    void binary(std::string bytes) {
        asio::post(io_, [this, bytes = std::move(bytes)]() mutable { out_.send(true, std::move(bytes)); });
    }
    // The room's text messages so far, in order.
    std::vector<wire::Json> said() const {
        std::lock_guard lock(mutex_);
        return said_;
    }
    // Whether the room has said a message with this "t" (and "req", when given), now or within a wait.
    bool has_said(const std::string &t, std::optional<int> req = std::nullopt) const {
        std::lock_guard lock(mutex_);
        return std::ranges::any_of(said_, [&](const wire::Json &j) {
            return j.value("t", "") == t && (!req || j.value("req", -1) == *req);
        });
    }
    bool heard(const std::string &t, std::optional<int> req = std::nullopt) const {
        return wemb_runtime::testing::wait_until([&] { return has_said(t, req); });
    }
    // A request of the test's own with the next request number; that number.
    int request(wire::Json message) {
        const int req = next_request_++;
        message["req"] = req;
        text(message.dump());
        return req;
    }

    // A new track; its sid once the room has answered, none when it refused or did not answer.
    std::optional<std::string> publish(TrackSource source, TrackKind kind) {
        const int req = next_request_++;
        text(wire::Json{{"t", "publish"}, {"source", int(source)}, {"kind", int(kind)}, {"req", req}}.dump());
        std::optional<std::string> sid;
        wemb_runtime::testing::wait_until([&] {
            std::lock_guard lock(mutex_);
            auto it = published_.find(req);
            if (it != published_.end())
                sid = it->second;
            return sid.has_value() || closed_.load();
        });
        return sid && !sid->empty() ? sid : std::nullopt;
    }
    // A media frame of the track, sealed under the key at index 0 as a member's own client seals it; the
    // message sent, which `binary` sends again as a room would replay it.
    std::vector<std::uint8_t> media(const std::string &sid, std::span<const std::uint8_t> frame,
                                    std::span<const std::uint8_t> key) {
        auto sealed = sealers_[sid].seal(frame, key, 0, sid);
        if (!sealed)
            return {};
        auto message = wire::media(sid, *sealed);
        binary(message);
        return message;
    }
    void binary(std::span<const std::uint8_t> message) {
        asio::post(io_, [this, bytes = std::string(message.begin(), message.end())]() mutable {
            out_.send(true, std::move(bytes));
        });
    }

private:
    asio::awaitable<void> run(wire::Address at, std::string token, std::string hello) {
        constexpr auto use = asio::as_tuple(asio::use_awaitable);
        auto &socket = boost::beast::get_lowest_layer(ws_);
        const asio::ip::tcp::endpoint server(asio::ip::make_address(at.host),
                                             std::uint16_t(std::stoi(at.port)));
        auto [cec] = co_await socket.async_connect(server, use);
        if (cec) {
            closed_ = true;
            co_return;
        }
        auto [hec] = co_await ws_.async_handshake(at.host, "/" + at.room, use);
        if (hec) {
            closed_ = true;
            co_return;
        }
        ws_.text(true);
        if (hello.empty())
            hello = wire::Json{{"t", "join"}, {"room", at.room}, {"token", token}}.dump();
        out_.send(false, std::move(hello));
        asio::co_spawn(io_, out_.drain(ws_), asio::detached);
        for (;;) {
            boost::beast::flat_buffer buffer;
            auto [ec, n] = co_await ws_.async_read(buffer, use);
            if (ec)
                break;
            if (ws_.got_binary())
                continue;
            auto j = wire::Json::parse(boost::beast::buffers_to_string(buffer.data()), nullptr, false);
            if (!j.is_object())
                continue;
            if (j.value("t", "") == "joined")
                joined_ = true;
            std::lock_guard lock(mutex_);
            if (j.value("t", "") == "published" || j.value("t", "") == "refused")
                published_[j.value("req", 0)] = j.value("sid", "");
            if (said_.size() < 10'000)
                said_.push_back(std::move(j));
        }
        closed_ = true;
    }

    asio::io_context io_{1};
    WebSocket ws_{io_};
    Outbox out_{io_.get_executor()};
    std::atomic<bool> joined_{false}, closed_{false};
    std::atomic<int> next_request_{1};
    mutable std::mutex mutex_;
    std::map<int, std::string> published_; // the sid of each answer, empty when refused
    std::vector<wire::Json> said_;
    std::map<std::string, FrameSealer> sealers_; // on the caller's thread
    std::thread thread_;
};

} // namespace wemb_room::testing
