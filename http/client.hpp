#pragma once

// The client side of HTTP(S): HTTP/1.1 over TCP or TLS, an optional CONNECT proxy, a pool of kept
// connections per (scheme, host, port, proxy), no redirects, and the reachability prober.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ssl/context.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wemb_http {

namespace asio = boost::asio;

enum class Method { Get, Post, Put, Delete };

struct HttpRequest {
    std::string url;                   // absolute
    std::optional<std::string> body;   // JSON text unless content_type says otherwise
    std::optional<std::string> bearer; // the access token; never logged
    Method method = Method::Get;
    std::string content_type = "application/json";
};

// Every status arrives as a reply, redirects and errors included.
struct HttpResponse {
    std::uint16_t status = 0;
    std::string body;
};

// No reply; the cause is in the log.
struct SendFailed {};

// Takes the pieces of a streamed body in order as they arrive; an error text stops the transfer and
// becomes its result.
using BodySink = std::function<std::expected<void, std::string>(std::string_view piece)>;

using Headers = std::vector<std::pair<std::string, std::string>>;

// A request body sent piece by piece, never held whole: its exact length, and a reader of the bytes at
// an offset (at most the buffer's size; 0 only past the end). Reading from the start again must give
// the same bytes, so that a request may be repeated on a fresh connection.
struct BodySource {
    std::uint64_t length = 0;
    std::function<asio::awaitable<std::expected<std::size_t, std::string>>(std::uint64_t offset,
                                                                           std::span<std::uint8_t> buffer)>
        read;
};

// Takes a reply as it arrives: the status and the declared body length once, then the body piece by
// piece. A text from either ends the exchange at once and becomes its failure.
struct ReplySink {
    std::function<std::expected<void, std::string>(std::uint16_t status, std::optional<std::uint64_t> length)>
        head;
    std::function<std::expected<void, std::string>(std::span<const std::uint8_t> bytes)> chunk;
    // When set, awaited after each piece before the next is read: a taker that is behind holds the
    // reading up, and so the sender, rather than letting what arrives pile up. The read time-out counts
    // from the end of the wait.
    std::function<asio::awaitable<void>()> ready;
};

// A request whose headers are exactly the given ones (and Host, Content-Length): no content type, no
// credentials of the transport's own.
struct StreamRequest {
    std::string url; // absolute
    Method method = Method::Get;
    Headers headers;
    std::optional<BodySource> body;
};

// Why a streamed exchange has no whole reply.
struct StreamFailed {
    std::string text;
};

class Http {
public:
    virtual ~Http() = default;
    virtual asio::awaitable<std::expected<HttpResponse, SendFailed>> send(HttpRequest request) = 0;
};

// What the transport asks of the connection's route: the URL to use for a request, and the report of a
// request that could not connect or timed out. The default serves no host.
class RouteHooks {
public:
    virtual ~RouteHooks() = default;
    // Defined in client.cpp: g++ compiles an inline coroutine, and all it instantiates, in every unit that
    // includes its header.
    virtual asio::awaitable<std::string> moved(std::string url);
    virtual void report(std::string /*url*/) {}
};

// A proxy to reach a URL through.
struct Proxy {
    std::string scheme; // "http", "socks5", ...
    std::string host;
    std::uint16_t port = 0;
    bool operator==(const Proxy &) const = default;
};

// Reads a proxy address: no scheme means "http://"; a SOCKS address without a port gets 1080.
std::optional<Proxy> parse_proxy(std::string_view address);

// How to build a client.
struct Builder {
    std::shared_ptr<asio::ssl::context> tls;
    // The proxy for a URL, or nullopt for a direct connection.
    std::function<std::optional<Proxy>(std::string_view url)> proxy;
    std::shared_ptr<RouteHooks> route;
    std::chrono::steady_clock::duration connect_timeout = std::chrono::seconds(5);
    std::optional<std::chrono::steady_clock::duration> total_timeout = std::chrono::seconds(65);
    // Streamed requests: the longest wait for any one write or read once connected, re-armed for each.
    std::optional<std::chrono::steady_clock::duration> read_timeout;
    bool keep_idle = true;
};

// Installs the proxy selector: for_url gives the proxy address text for a URL, or nullopt.
Builder proxied(Builder builder, std::function<std::optional<std::string>(std::string_view url)> for_url);

class Client;

// The transport of the account client and the media uploads; copies share one client and its pool.
class ClientHttp : public Http {
public:
    // Fails with the TLS configuration's text when there is none. route may be null.
    static std::expected<ClientHttp, std::string>
    create(const std::expected<std::shared_ptr<asio::ssl::context>, std::string> &tls,
           std::function<std::optional<std::string>(std::string_view url)> proxy_for,
           std::shared_ptr<RouteHooks> route);
    static std::expected<ClientHttp, std::string> create(Builder builder);

    asio::awaitable<std::expected<HttpResponse, SendFailed>> send(HttpRequest request) override;

    // Sends request on a connection of its own and hands the body of a 2xx reply to sink as it arrives,
    // however long it is; the body of any other status is left unread. Gives the status, or the error
    // text (the transport's or the sink's). Asks no route; adds no header but Host and, with a body, its
    // type.
    asio::awaitable<std::expected<std::uint16_t, std::string>> stream(HttpRequest request, BodySink sink);

    // The same way to the server (route, proxy, kept connections, no redirects) with the body streamed
    // both ways; gives the status once the sink has taken the whole body. Each step of the exchange has
    // the whole time limit, so that a large body is not cut off by it. A header name that is not a
    // token, or a value with a control byte other than tab, fails before anything is sent.
    asio::awaitable<std::expected<std::uint16_t, StreamFailed>> exchange(StreamRequest request,
                                                                         ReplySink sink);

    // Kept connections, for tests of reuse.
    std::size_t idle_connections() const;

private:
    explicit ClientHttp(std::shared_ptr<Client> client) : client_(std::move(client)) {}
    std::shared_ptr<Client> client_;
};

// A client made at its first request, on the thread that sends it: a program that never sends (a demo
// launch) never reads the system's trust store. When make fails, every request fails and the reason is
// logged once.
std::shared_ptr<Http> made_on_first_use(std::function<std::expected<ClientHttp, std::string>()> make);

// GET of a URL within a time limit: true exactly for a 2xx reply whose body arrived in time.
using Prober =
    std::function<asio::awaitable<bool>(std::string url, std::chrono::steady_clock::duration limit)>;

// A prober with a client of its own that keeps no connection and asks no route.
std::expected<Prober, std::string>
probe(const std::expected<std::shared_ptr<asio::ssl::context>, std::string> &tls,
      std::function<std::optional<std::string>(std::string_view url)> proxy_for);

} // namespace wemb_http
