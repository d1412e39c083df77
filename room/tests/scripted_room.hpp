#pragma once

// A room server for tests that admits one member and then misbehaves as the test asks: goes away at the
// member's first request, which stays unanswered (what a member sees of a server that ends); says one
// message of the test's own and then nothing; falls silent, answering nothing at all, not even a ping,
// while its connection stays open; or answers every request with a message of the test's own.

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <nlohmann/json.hpp>

#include <string>
#include <thread>

namespace wemb_room::testing {

class ScriptedRoom {
public:
    enum class Then { VanishAtFirstRequest, Say, FallSilent, Answer };

    // said: the message of Say, sent as text right after the room's answer to the join, or the answer of
    // Answer, sent with the request's number. present: the participants the answer to the join names.
    explicit ScriptedRoom(Then then, std::string said = {}, std::string present = "[]")
        : then_(then), said_(std::move(said)), present_(std::move(present)) {
        boost::asio::co_spawn(io_, serve(), boost::asio::detached);
        thread_ = std::thread([this] { io_.run(); });
    }
    ~ScriptedRoom() {
        io_.stop();
        thread_.join();
    }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/lab"; }

private:
    boost::asio::awaitable<void> serve() {
        namespace asio = boost::asio;
        namespace websocket = boost::beast::websocket;
        constexpr auto token = asio::as_tuple(asio::use_awaitable);
        auto [aec, socket] = co_await acceptor_.async_accept(token);
        if (aec)
            co_return;
        websocket::stream<asio::ip::tcp::socket> ws(std::move(socket));
        boost::beast::flat_buffer buffer;
        auto [hec] = co_await ws.async_accept(token);
        if (hec)
            co_return;
        if (auto [jec, n] = co_await ws.async_read(buffer, token); jec) // the join
            co_return;
        ws.text(true);
        const std::string joined = R"({"t":"joined","identity":"ann","participants":)" + present_ + "}";
        if (auto [wec, n] = co_await ws.async_write(asio::buffer(joined), token); wec)
            co_return;
        if (then_ == Then::VanishAtFirstRequest) {
            for (;;) {
                buffer.clear();
                if (auto [ec, n] = co_await ws.async_read(buffer, token); ec)
                    co_return;
                if (boost::beast::buffers_to_string(buffer.data()).find("\"req\"") != std::string::npos)
                    co_return; // the socket closes with the stream, without a close frame
            }
        }
        if (then_ == Then::Say)
            if (auto [ec, n] = co_await ws.async_write(asio::buffer(said_), token); ec)
                co_return;
        while (then_ == Then::Answer) {
            buffer.clear();
            if (auto [ec, n] = co_await ws.async_read(buffer, token); ec)
                co_return;
            auto asked =
                nlohmann::json::parse(boost::beast::buffers_to_string(buffer.data()), nullptr, false);
            if (!asked.is_object() || !asked.contains("req"))
                continue;
            auto answer = nlohmann::json::parse(said_);
            answer["req"] = asked["req"];
            const auto text = answer.dump();
            if (auto [ec, n] = co_await ws.async_write(asio::buffer(text), token); ec)
                co_return;
        }
        // Holds the connection open and reads nothing, so that no ping is answered either.
        asio::steady_timer never(io_, asio::steady_timer::time_point::max());
        co_await never.async_wait(token);
    }

    const Then then_;
    const std::string said_, present_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_{io_, {boost::asio::ip::make_address("127.0.0.1"), 0}};
    std::uint16_t port_ = acceptor_.local_endpoint().port();
    std::thread thread_;
};

} // namespace wemb_room::testing
