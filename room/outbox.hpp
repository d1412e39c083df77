#pragma once

// The write side of one loopback WebSocket, for the server and the client alike: messages queue on the
// connection's thread and one writer task sends them in order; video may be dropped when a reader falls
// behind, so that sound and the room's state never wait for pictures.

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <memory>
#include <string>

namespace wemb_room {

namespace asio = boost::asio;
using WebSocket = boost::beast::websocket::stream<boost::beast::tcp_stream>;

class Outbox {
public:
    // Frames that may wait for a slow reader before droppable ones are refused.
    static constexpr std::size_t kLimit = 64;

    explicit Outbox(const asio::any_io_executor &ex) : wake_(ex) {}

    void send(bool binary, std::string bytes, bool droppable = false) {
        send(binary, std::make_shared<const std::string>(std::move(bytes)), droppable);
    }
    // One message for many readers, shared rather than copied for each.
    void send(bool binary, std::shared_ptr<const std::string> bytes, bool droppable = false) {
        if (closing_ || (droppable && queue_.size() >= kLimit))
            return;
        queue_.push_back({binary, std::move(bytes)});
        wake_.cancel();
    }
    // Sends what is queued, then closes the connection.
    void close() {
        closing_ = true;
        wake_.cancel();
    }
    bool closing() const { return closing_; }

    asio::awaitable<void> drain(WebSocket &ws) {
        // A message goes as one frame: cut into frames of a few KiB, a picture of a megabyte costs the
        // writer and its reader a system call and a timer reset per frame, hundreds of them.
        ws.auto_fragment(false);
        for (;;) {
            while (!queue_.empty()) {
                auto out = std::move(queue_.front());
                queue_.pop_front();
                ws.binary(out.binary);
                auto [ec, n] =
                    co_await ws.async_write(asio::buffer(*out.bytes), asio::as_tuple(asio::use_awaitable));
                if (ec)
                    co_return;
            }
            if (closing_) {
                co_await ws.async_close(boost::beast::websocket::close_code::normal,
                                        asio::as_tuple(asio::use_awaitable));
                co_return;
            }
            wake_.expires_at(asio::steady_timer::time_point::max());
            co_await wake_.async_wait(asio::as_tuple(asio::use_awaitable));
        }
    }

private:
    struct Out {
        bool binary;
        std::shared_ptr<const std::string> bytes;
    };
    asio::steady_timer wake_;
    std::deque<Out> queue_;
    bool closing_ = false;
};

} // namespace wemb_room
