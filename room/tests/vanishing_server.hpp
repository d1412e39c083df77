#pragma once

// A room server for tests that admits one member and goes away at its first request, which stays
// unanswered: what a member sees of a server that ends.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <string>
#include <thread>

namespace wemb_room::testing {

class VanishingServer {
public:
    VanishingServer() {
        thread_ = std::thread([this] { serve(); });
    }
    ~VanishingServer() { thread_.join(); } // the test connects, so the accept returns
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/lab"; }

private:
    void serve() {
        namespace websocket = boost::beast::websocket;
        boost::asio::ip::tcp::socket socket(io_);
        boost::system::error_code ec;
        acceptor_.accept(socket, ec);
        if (ec)
            return;
        websocket::stream<boost::asio::ip::tcp::socket> ws(std::move(socket));
        ws.accept(ec);
        boost::beast::flat_buffer buffer;
        if (!ec)
            ws.read(buffer, ec); // the join
        ws.text(true);
        const std::string joined = R"({"t":"joined","identity":"ann","participants":[]})";
        if (!ec)
            ws.write(boost::asio::buffer(joined), ec);
        while (!ec) {
            buffer.clear();
            ws.read(buffer, ec);
            if (boost::beast::buffers_to_string(buffer.data()).find("\"req\"") != std::string::npos)
                return; // the socket closes with the stream, without a close frame
        }
    }

    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_{io_, {boost::asio::ip::make_address("127.0.0.1"), 0}};
    std::uint16_t port_ = acceptor_.local_endpoint().port();
    std::thread thread_;
};

} // namespace wemb_room::testing
