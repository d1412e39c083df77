#pragma once

// The client of the apps service: one per process, shared by every live app window. Every request
// carries the apps-session token (renewed once on 401), the language and the instance's context token;
// every failure becomes a refusal with a bridge error code and a user text.

#include "apps-sandbox/demo.hpp"
#include "http/client.hpp"
#include "runtime/async_mutex.hpp"
#include "session/accounts.hpp"

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace wemb::apps::live {

namespace asio = boost::asio;
using Json = nlohmann::ordered_json;
using demo::Refusal;

template <class T> using Task = asio::awaitable<std::expected<T, Refusal>>;

enum class Method { Get, Post, Delete };

struct Request {
    bool long_poll = false; // the live stream's client, without a whole-request time-out
    Method method = Method::Get;
    std::vector<std::string> path;
    std::optional<std::pair<std::string, std::string>> query;
    std::optional<std::string> context_token;
    std::optional<Json> body;
    // When set, a successful answer's body goes here as it arrives instead of into the response;
    // false stops the reading (the answer then counts as complete).
    std::function<bool(std::string_view)> stream;
    // When set, awaited after each piece before the next is read: the reading waits for its taker.
    std::function<asio::awaitable<void>()> ready;
    // The most bytes a successful answer's body may have: a longer declared length, or a longer body
    // read into the response, refuses the request: "too_large" for a streamed one (a file), as an answer
    // not understood ("internal") for one read whole, whose bound `perform` sets when it is not given.
    std::optional<std::uint64_t> limit;
};

struct Response {
    std::uint16_t status = 0;
    std::string body;
};

struct Page {
    std::vector<Json> changes;
    bool too_long = false;
    bool more = false;
};

struct LiveOpened {
    std::string context;
    std::string kind;
    std::string app;
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> needs_consent;
    std::optional<std::string> app_user;
    std::optional<std::string> launch_token;
    std::optional<std::string> link;
    Json manifest;
    std::optional<Json> snapshot;
    std::int64_t number = 0;
    bool official = false;
};

// The hints of a context's live stream: its storage reached `seq`, its match moved, who is present.
struct Seq {
    std::int64_t seq = 0;
    bool operator==(const Seq &) const = default;
};
struct Match {
    std::int64_t seq = 0;
    bool operator==(const Match &) const = default;
};
struct Present {
    std::vector<std::string> ids;
    bool operator==(const Present &) const = default;
};
using Hint = std::variant<Seq, Match, Present>;

// The hint of one line of the live stream ("data:" and a JSON object); none for every other line.
std::optional<Hint> hint_of(std::string_view line);

// Cuts the stream's chunks into lines at LF; a line keeps its first 65,536 bytes, and a last line
// without LF is never given.
class Lines {
public:
    // Gives each completed line to `line`; false from it stops, and so does `feed`'s result.
    bool feed(std::string_view chunk, const std::function<bool(std::string_view)> &line);

private:
    std::string buffer_;
};

// Bounds of the app files a version names, and of the files kept for later openings.
struct DownloadLimits {
    std::uint64_t file = 8 * 1024 * 1024;
    std::uint64_t package = 32 * 1024 * 1024;
    std::size_t files = 1'000;
    std::uint64_t cache = 64 * 1024 * 1024;
};

// What the client is built from besides the API base and the account session.
struct Network {
    std::expected<std::shared_ptr<asio::ssl::context>, std::string> tls;
    std::function<std::optional<std::string>(std::string_view url)> proxy_for;
    std::shared_ptr<wemb_http::RouteHooks> route;
};

class LiveApps : public std::enable_shared_from_this<LiveApps> {
public:
    // None when the TLS configuration is missing or a client cannot be built.
    static std::shared_ptr<LiveApps> create(std::string_view api_base, Network network,
                                            wemb_session::Accounts account_service,
                                            DownloadLimits limits = {});

    const std::string &base() const { return base_; }

    Task<Response> send(Request request);
    Task<std::string> perform(Request request);
    Task<Json> json(Request request);
    Task<Json> write(std::string context, std::optional<std::string> token, Json body);
    Task<Page> changes(std::string context, std::optional<std::string> token, std::int64_t after);
    Task<Json> match_get(std::string context, std::optional<std::string> token);
    Task<Json> match_act(std::string context, std::optional<std::string> token, Json operation);
    // Opening an app: an instance from its context token, or one's own instance of an app with an
    // optional start parameter. The answer is read by `parse_opened`.
    Task<Json> open(std::string context_token);
    Task<Json> open_personal(std::string app, std::optional<std::string> start);
    // Records the user's consent to the app's permissions.
    Task<void> grant(std::string app, std::vector<std::string> permissions);
    // The person ids the service gives these accounts inside the context (it may leave some out).
    Task<std::map<std::string, std::string>> people(std::string context, std::optional<std::string> token,
                                                    std::vector<std::string> accounts);
    Task<Json> snapshot(std::string context, std::optional<std::string> token);
    // Reads the context's live stream, giving each hint to `heard` until the stream ends or `heard`
    // answers false, and reading on only once `ready` (when given) is done; whether any hint was read.
    Task<bool> live(std::string context, std::optional<std::string> token, std::function<bool(Hint)> heard,
                    std::function<asio::awaitable<void>()> ready = {});
    // Reports an app for a reason key.
    Task<Json> report(std::string app, std::string reason);
    // Erases the user's own data in the context.
    Task<std::string> erase(std::string context, std::optional<std::string> token);

    // An app version's files (path and hash pairs) by path. Each is fetched by its hash unless it is
    // cached; a file whose bytes do not match their hash fails the whole download and is not cached,
    // and so does a file or a package over its limit. A hash in either letter case names one file.
    Task<std::map<std::string, std::shared_ptr<const std::string>>>
    download(std::vector<std::pair<std::string, std::string>> files);

    // Downloaded app files by their digest (64 lower-case hexadecimal digits), shared between
    // instances; the least recently used go first once the cache is over its bound.
    std::shared_ptr<const std::string> cached(const std::string &digest);
    void cache(const std::string &digest, std::shared_ptr<const std::string> bytes);

    LiveApps(std::string base, wemb_session::Accounts account_service, wemb_http::ClientHttp client,
             wemb_http::ClientHttp long_poll, std::shared_ptr<wemb_http::RouteHooks> route,
             DownloadLimits limits = {});

private:
    asio::awaitable<std::expected<std::string, Refusal>> token();
    // One file's bytes, at most `limit` of them, checked against its hash as they arrive.
    Task<std::string> fetch(const std::string &hash, std::uint64_t limit);

    std::string base_;
    wemb_session::Accounts account_service_;
    wemb_http::ClientHttp client_;
    wemb_http::ClientHttp long_poll_;
    std::shared_ptr<wemb_http::RouteHooks> route_;
    wemb_runtime::AsyncMutex session_lock_;
    std::optional<std::pair<std::string, double>> session_; // token, expiry in seconds since 1970
    DownloadLimits limits_;
    struct Cached {
        std::shared_ptr<const std::string> bytes;
        std::list<std::string>::iterator used; // its place in cache_order_
    };
    std::mutex cache_mutex_;
    std::map<std::string, Cached> file_cache_;
    std::list<std::string> cache_order_; // most recently used first
    std::uint64_t cache_bytes_ = 0;
};

// None for an answer the client does not understand, one asking consent for more than 32 permissions or
// for one of more than 64 bytes among them.
std::optional<LiveOpened> parse_opened(const Json &answer);

// Whether `hash` names these bytes: their SHA-256 in hexadecimal, in either case.
bool matches(std::string_view bytes, std::string_view hash);

} // namespace wemb::apps::live
