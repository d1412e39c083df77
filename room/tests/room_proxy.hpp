#pragma once

// A room between its members and a loopback room server, for tests and benchmarks: it passes on what
// each side says as it came, and says to the members what the test has it say besides (a hostile room
// of the test's own whose media still flows); it may answer a join in its own words as well.

#include "room/outbox.hpp"
#include "room/wire.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace wemb_room::testing {

class RoomProxy {
public:
    // server: the address of the room server's room, "ws://127.0.0.1:<port>/<room>".
    explicit RoomProxy(const std::string &server) : server_(*wire::parse_address(server)) {
        asio::co_spawn(io_, accept(), asio::detached);
        thread_ = std::thread([this] { io_.run(); });
    }
    ~RoomProxy() {
        asio::post(io_, [this] {
            acceptor_.close();
            for (auto &weak : links_)
                if (auto link = weak.lock())
                    link->close();
        });
        work_.reset();
        io_.stop();
        thread_.join();
    }
    RoomProxy(const RoomProxy &) = delete;
    RoomProxy &operator=(const RoomProxy &) = delete;

    // The same room through the proxy.
    std::string url() const {
        return "ws://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/" + server_.room;
    }
    // Members connected to the room through the proxy now.
    std::size_t members() const { return members_.load(); }
    // What the room answers the next joins becomes what `answer` makes of it.
    void answer_joins(std::function<std::string(std::string)> answer) {
        std::promise<void> set;
        asio::post(io_, [&] {
            answer_ = std::move(answer);
            set.set_value();
        });
        set.get_future().wait();
    }
    // Says each text to every member connected now, after what the room said before; returns once
    // they are queued.
    void say(std::vector<std::string> texts) {
        std::promise<void> queued;
        asio::post(io_, [&] {
            for (auto &weak : links_)
                if (auto link = weak.lock())
                    for (const auto &text : texts)
                        link->down.send(false, text);
            queued.set_value();
        });
        queued.get_future().wait();
    }
    void say(std::string text) { say(std::vector{std::move(text)}); }

private:
    using tcp = asio::ip::tcp;
    struct Link {
        explicit Link(tcp::socket socket)
            : member(std::move(socket)), room(member.get_executor()), down(member.get_executor()),
              up(member.get_executor()) {}
        WebSocket member, room;
        Outbox down, up; // to the member, to the room
        void close() {
            boost::beast::error_code ignored;
            boost::beast::get_lowest_layer(member).socket().close(ignored);
            boost::beast::get_lowest_layer(room).socket().close(ignored);
        }
    };

    asio::awaitable<void> accept() {
        for (;;) {
            auto [ec, socket] = co_await acceptor_.async_accept(asio::as_tuple(asio::use_awaitable));
            if (ec)
                co_return;
            auto link = std::make_shared<Link>(std::move(socket));
            std::erase_if(links_, [](const auto &weak) { return weak.expired(); });
            links_.push_back(link);
            asio::co_spawn(io_, serve(link), asio::detached);
        }
    }

    // The writer holds its link, whose outbox it waits on.
    static asio::awaitable<void> drain([[maybe_unused]] std::shared_ptr<Link> link, Outbox &out,
                                       WebSocket &to) {
        co_await out.drain(to);
    }

    // Passes what `from` says on to `to` until either side ends; the room's first text is its answer
    // to the join.
    asio::awaitable<void> pass(std::shared_ptr<Link> link, WebSocket &from, Outbox &to) {
        bool answered = &from != &link->room;
        for (;;) {
            boost::beast::flat_buffer buffer;
            auto [ec, n] = co_await from.async_read(buffer, asio::as_tuple(asio::use_awaitable));
            if (ec)
                break;
            auto bytes = boost::beast::buffers_to_string(buffer.data());
            if (!from.got_binary() && !std::exchange(answered, true) && answer_)
                bytes = answer_(std::move(bytes));
            to.send(from.got_binary(), std::move(bytes));
        }
        link->close();
    }

    asio::awaitable<void> serve(std::shared_ptr<Link> link) {
        constexpr auto use = asio::as_tuple(asio::use_awaitable);
        link->member.read_message_max(64 << 20);
        link->room.read_message_max(64 << 20);
        auto [aec] = co_await link->member.async_accept(use);
        if (aec)
            co_return;
        const tcp::endpoint at(asio::ip::make_address(server_.host), std::uint16_t(std::stoi(server_.port)));
        auto [cec] = co_await boost::beast::get_lowest_layer(link->room).async_connect(at, use);
        if (cec)
            co_return link->close();
        auto [hec] = co_await link->room.async_handshake(server_.host, "/" + server_.room, use);
        if (hec)
            co_return link->close();
        ++members_;
        asio::co_spawn(io_, drain(link, link->down, link->member), asio::detached);
        asio::co_spawn(io_, drain(link, link->up, link->room), asio::detached);
        asio::co_spawn(io_, pass(link, link->room, link->down), asio::detached);
        co_await pass(link, link->member, link->up);
        --members_;
    }

    const wire::Address server_;
    asio::io_context io_{1};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_{io_.get_executor()};
    tcp::acceptor acceptor_{io_, {asio::ip::make_address("127.0.0.1"), 0}};
    std::vector<std::weak_ptr<Link>> links_;
    std::function<std::string(std::string)> answer_;
    std::atomic<std::size_t> members_{0};
    std::thread thread_;
};

} // namespace wemb_room::testing
