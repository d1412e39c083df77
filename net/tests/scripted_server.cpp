/*
 * Plays the chat server in memory, with no sockets. connect() makes two queues per link, returns
 * the client's ends as a Link and passes the server's ends, wrapped in a ServerConn, through a
 * third queue to accept(). A test then drives each ServerConn by hand, or lets LinkLoop::serve()
 * answer requests with a callback. Frames cross the queues encoded, so the codec takes part in
 * each exchange.
 */
#include "net/tests/scripted_server.hpp"

namespace wemb_net::testing {

asio::awaitable<std::optional<wemb_proto::v1::ClientFrame>>
ServerConn::read(std::chrono::milliseconds limit) {
    // The outer optional is empty on a timeout, the inner one once the client's end is gone. Both
    // become nullopt here, as does a frame that does not decode; use read_bytes() where the
    // difference matters.
    auto got = co_await wemb_runtime::with_timeout(from_client_.recv(), limit);
    if (!got || !*got)
        co_return std::nullopt;
    auto frame = wemb_proto::decode<wemb_proto::v1::ClientFrame>(std::string_view(**got));
    if (!frame)
        co_return std::nullopt;
    co_return std::move(*frame);
}

asio::awaitable<std::optional<std::optional<transport::Bytes>>>
ServerConn::read_bytes(std::chrono::milliseconds limit) {
    auto got = co_await wemb_runtime::with_timeout(from_client_.recv(), limit);
    if (!got)
        co_return std::nullopt;
    co_return std::move(*got);
}

asio::awaitable<bool> ServerConn::closed_by_client(std::chrono::milliseconds limit) {
    // Frames still queued are discarded until the close shows up. The limit starts again for each
    // one, so a client that keeps sending can hold this longer than `limit`.
    for (;;) {
        auto got = co_await wemb_runtime::with_timeout(from_client_.recv(), limit);
        if (!got)
            co_return false;
        if (!*got)
            co_return true;
    }
}

bool ServerConn::send(const wemb_proto::v1::ServerFrame &frame) const {
    return to_client_.send(transport::Incoming{transport::Incoming::Frame{wemb_proto::encode(frame)}});
}

bool ServerConn::close(std::string reason, std::optional<std::uint16_t> code) const {
    return to_client_.send(transport::Incoming{transport::Incoming::Closed{std::move(reason), code}});
}

ScriptedServer::ScriptedServer() {
    // Both ends come from one call, so the members are optionals filled in the body.
    auto [tx, rx] = wemb_runtime::unbounded<ServerConn>();
    accepted_tx_.emplace(std::move(tx));
    accepted_rx_.emplace(std::move(rx));
}

asio::awaitable<std::expected<transport::Link, error::NetError>>
ScriptedServer::connect(boost::urls::url url) {
    auto [out_tx, out_rx] = wemb_runtime::unbounded<transport::Bytes>();
    auto [in_tx, in_rx] = wemb_runtime::unbounded<transport::Incoming>();
    accepted_tx_->send(ServerConn(std::move(out_rx), std::move(in_tx), std::string(url.buffer())));
    co_return transport::Link(std::move(out_tx), std::move(in_rx));
}

asio::awaitable<std::expected<transport::Endpoint, transport::TicketError>> ScriptedServer::ticket() {
    std::optional<transport::TicketError> refusal;
    int n;
    {
        std::lock_guard lock(mutex_);
        // Refused requests count too: after one refusal the next success yields "ticket-2". Each
        // refusal is used up by one request.
        n = ++tickets_;
        if (!refusals_.empty()) {
            refusal = std::move(refusals_.front());
            refusals_.pop_front();
        }
    }
    if (refusal)
        co_return std::unexpected(std::move(*refusal));
    co_return transport::Endpoint{boost::urls::url("wss://chat.test/socket"), "ticket-" + std::to_string(n)};
}

asio::awaitable<std::optional<ServerConn>> ScriptedServer::accept(std::chrono::milliseconds limit) {
    auto got = co_await wemb_runtime::with_timeout(accepted_rx_->recv(), limit);
    if (!got || !*got)
        co_return std::nullopt;
    co_return std::move(**got);
}

// The shared_ptr is taken by value, so the coroutine keeps the loop alive while it is suspended.
asio::awaitable<void> LinkLoop::serve(std::shared_ptr<LinkLoop> loop) {
    while (!loop->stopped_) {
        // The short waits let stop() be noticed soon, even with no client about.
        auto conn = co_await loop->server_->accept(20ms);
        if (!conn)
            continue;
        ++loop->opened_;
        // This wait has read()'s own default limit and does not look at stopped_. The link is
        // already counted in opened_, even if no identify comes.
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
            // The request's id replaces any id the callback set, so the client can match the
            // answer to its request.
            answer->set_id(frame->id());
            wemb_proto::v1::ServerFrame out;
            *out.mutable_response() = std::move(*answer);
            conn->send(out);
        }
    }
}

} // namespace wemb_net::testing
