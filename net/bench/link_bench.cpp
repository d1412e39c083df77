// Request/response round trips over the loopback TLS WebSocket: the chat link (queues, writer and
// reader tasks) against a bare Beast client doing write-then-read on the same server.

#include "../tests/peers/chat_server.hpp"
#include "http/tests/certs.hpp"
#include "http/tls.hpp"
#include "net/ws.hpp"
#include "runtime/runtime.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using wemb_net::testing::ChatServer;
constexpr auto token = asio::as_tuple(asio::use_awaitable);
// Round trips per spawned coroutine; spreads the cost of the spawn and of waking the waiting
// thread over 200 of them.
constexpr int kBatch = 200;

// The order of the members matters: cert is signed by ca, and the constructor body writes ca to
// disk once both exist.
struct Setup {
    wemb_http::testing::KeyPair ca = wemb_http::testing::make_ca("bench CA");
    wemb_http::testing::KeyPair cert = wemb_http::testing::make_server_cert(ca, {"localhost"}, {"127.0.0.1"});
    // setenv copies the path, so the temporary it comes from may go at the end of the statement.
    Setup() { setenv("SSL_CERT_FILE", wemb_http::testing::write_temp("ca.pem", ca.cert_pem).c_str(), 1); }
};

Setup &setup() {
    static Setup s;
    return s;
}

ChatServer &server() {
    // Taking the certificate from setup() means that SSL_CERT_FILE is set before the server
    // exists, and so before a client that asks for its port can connect.
    static ChatServer s(
        {setup().cert, "brask.chat.v1+proto", false, [](ChatServer::WS &ws) -> asio::awaitable<void> {
             // Echoes each message until a read or a write reports an error.
             for (;;) {
                 auto got = co_await ws.read();
                 if (got.ec || co_await ws.write(got.data))
                     co_return;
             }
         }});
    return s;
}

const std::string kPayload(64, 'r'); // about the size of a small request

void BM_ChatLink(benchmark::State &state) {
    wemb_runtime::Runtime rt("core", 2);
    std::string url = "wss://localhost:" + std::to_string(server().port()) + "/chat";
    std::optional<wemb_net::transport::Link> link;
    std::string failed;
    // get() blocks until the coroutine has finished, so its references to these locals stay valid;
    // it also rethrows what the coroutine throws.
    asio::co_spawn(
        rt.make_strand(),
        [&]() -> asio::awaitable<void> {
            auto address = *wemb_net::chat_url(url, false);
            auto opened = co_await wemb_net::ws::open(std::move(address));
            if (opened)
                link.emplace(std::move(*opened));
            else
                failed = opened.error().text;
        },
        asio::use_future)
        .get();
    if (!link) {
        state.SkipWithError(failed.c_str());
        return;
    }
    for (auto _ : state) {
        asio::co_spawn(
            rt.make_strand(),
            [&]() -> asio::awaitable<void> {
                for (int i = 0; i < kBatch; ++i) {
                    // The next send waits for the echo of this one, so a single message is under
                    // way at a time and the figure is latency, not pipelined throughput.
                    link->sender.send(kPayload);
                    auto got = co_await link->incoming.recv();
                    benchmark::DoNotOptimize(got);
                }
            },
            asio::use_future)
            .get();
    }
    // Counts round trips: 50 iterations are reported as 10000 items.
    state.SetItemsProcessed(state.iterations() * kBatch);
    // Let the link end by itself before the runtime goes: the writer closes, the reader sees the end.
    asio::co_spawn(
        rt.make_strand(),
        [&]() -> asio::awaitable<void> {
            { auto sender = std::move(link->sender); }
            // Reads on until the queue reports its end with an empty item.
            for (;;) {
                auto item = co_await link->incoming.recv();
                if (!item)
                    break;
            }
        },
        asio::use_future)
        .get();
    link.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void BM_BareBeastClient(benchmark::State &state) {
    server(); // the test CA is in place before the TLS configuration is built
    wemb_runtime::Runtime rt("core", 2);
    auto config = *wemb_http::tls::client_config();
    using WS = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
    // A Beast stream is not thread safe, so its executor and the three coroutines below share this
    // one strand.
    auto strand = rt.make_strand();
    auto ws = std::make_unique<WS>(asio::any_io_executor(strand), *config);
    asio::co_spawn(
        strand,
        [&]() -> asio::awaitable<void> {
            auto &tcp = beast::get_lowest_layer(*ws);
            const asio::ip::tcp::endpoint to(asio::ip::make_address("127.0.0.1"), server().port());
            co_await tcp.async_connect(to, asio::use_awaitable);
            // Turns off Nagle's algorithm, which can hold back a small write until earlier data is
            // acknowledged and would put that delay into the timing.
            tcp.socket().set_option(asio::ip::tcp::no_delay(true));
            (void)wemb_http::tls::expect_peer(ws->next_layer().native_handle(), "localhost");
            co_await ws->next_layer().async_handshake(asio::ssl::stream_base::client, asio::use_awaitable);
            // The decorator edits the upgrade request, so it has to be set before async_handshake
            // sends it.
            ws->set_option(websocket::stream_base::decorator([](websocket::request_type &req) {
                req.set(beast::http::field::sec_websocket_protocol, "brask.chat.v1+proto");
            }));
            co_await ws->async_handshake("localhost", "/chat", asio::use_awaitable);
            // Beast sends text messages unless told otherwise.
            ws->binary(true);
        },
        asio::use_future)
        .get();
    for (auto _ : state) {
        asio::co_spawn(
            strand,
            [&]() -> asio::awaitable<void> {
                beast::flat_buffer b;
                for (int i = 0; i < kBatch; ++i) {
                    co_await ws->async_write(asio::buffer(kPayload), asio::use_awaitable);
                    co_await ws->async_read(b, asio::use_awaitable);
                    std::string got = beast::buffers_to_string(b.data());
                    benchmark::DoNotOptimize(got);
                    // async_read appends to the buffer. Without this the second pass would copy
                    // 128 bytes instead of 64, and the buffer would grow through the batch.
                    b.consume(b.size());
                }
            },
            asio::use_future)
            .get();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    asio::co_spawn(
        strand,
        [&]() -> asio::awaitable<void> {
            const websocket::close_reason normal(websocket::close_code::normal);
            // With this token an error comes back in the tuple instead of being thrown, so a
            // failed close does not reach get() and spoil a finished run.
            co_await ws->async_close(normal, token);
        },
        asio::use_future)
        .get();
    ws.reset();
}

// The round trips run on the runtime while the benchmark thread sleeps in get(), so that thread's
// CPU time would show next to nothing; wall time is the measure.
BENCHMARK(BM_BareBeastClient)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ChatLink)->UseRealTime()->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
