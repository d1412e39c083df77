#include "apps-sandbox/live.hpp"

#include "apps-sandbox/apart.hpp"
#include "apps-sandbox/json.hpp"
#include "base/hex.hpp"
#include "base/logged.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "media/container.hpp"
#include "text/i18n.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace wemb::apps::live {

namespace {

using wemb::apps::kAnswerLevels;
using wemb::apps::member;
using wemb::apps::read_json;
using wemb::apps::signed_integer;
using wemb::i18n::tr;
using namespace std::chrono_literals;

constexpr double kReuseMargin = 60;
constexpr std::size_t kLongestLine = 65'536;
constexpr std::size_t kMostPresent = 100;
constexpr std::size_t kLongestPresentId = 64;
// The permissions an open answer may ask consent for, and the longest name of one.
constexpr std::size_t kMostConsents = 32;
constexpr std::size_t kLongestPermission = 64;
// The part of a refusing answer's body that is read for its code and text.
constexpr std::size_t kRefusalBody = 65'536;
// The most bytes of an answer the client reads whole: the service's largest (a snapshot of a context's
// storages) is far smaller.
constexpr std::uint64_t kAnswerBytes = 8 * 1024 * 1024;
// What an entry of the file cache costs besides its bytes.
constexpr std::uint64_t kCacheEntry = 256;

Refusal refusal(std::string_view code, std::string_view text) {
    return Refusal{std::string(text), std::string(code)};
}

Refusal offline() {
    return refusal("offline", tr("Нет связи со службой приложений."));
}
Refusal unclear() {
    return refusal("internal", tr("Служба приложений ответила непонятно."));
}
Refusal too_large() {
    return refusal("too_large", tr("Приложение слишком большое."));
}
Refusal damaged() {
    return refusal("internal", tr("Файл приложения повреждён при загрузке."));
}

// A hash text that can name a file at all: 64 hexadecimal digits.
bool is_digest(std::string_view hash) {
    return hash.size() == 64 &&
           std::all_of(hash.begin(), hash.end(), [](char c) { return wemb_base::hex::value_of(c) >= 0; });
}

// Whether `hash` names the digest.
bool names(std::string_view hash, const wemb_media::Digest &digest) {
    const std::string hex = wemb_base::hex::encode(
        std::string_view(reinterpret_cast<const char *>(digest.data()), digest.size()));
    return is_digest(hash) && wemb_base::ascii_lower(hash) == hex;
}

bool is_piece(std::string_view piece) {
    return !piece.empty() && piece.size() <= 128 && std::all_of(piece.begin(), piece.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
}

std::optional<std::string> text(const Json &object, std::string_view key) {
    const auto &value = member(object, key);
    return value.is_string() ? std::optional<std::string>(value.get<std::string>()) : std::nullopt;
}

void drop_success(Json &value) {
    if (value.is_object())
        value.erase("success");
}

double seconds_now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The refusal of an answer with an error status.
Refusal refused_answer(std::uint16_t status, std::string_view body) {
    const Json parsed = read_json(body, kAnswerLevels).value_or(Json());
    const Json &e = member(parsed, "error").is_object() ? member(parsed, "error") : parsed;
    Refusal out;
    out.message = text(e, "message").value_or(std::string(tr("Служба приложений недоступна.")));
    static constexpr std::string_view kKnown[] = {
        "conflict", "forbidden", "too_large", "not_found", "unsupported", "rate_limited", "consent_required"};
    const auto code = text(e, "code");
    if (code && std::find(std::begin(kKnown), std::end(kKnown), *code) != std::end(kKnown))
        out.code = *code;
    else
        out.code = status == 429 ? "rate_limited" : status == 404 ? "not_found" : "internal";
    return out;
}

// Built outside the coroutines: g++ 12 cannot keep a braced list of texts in a coroutine frame.
Request for_context(Method method, std::string context, const char *leaf, std::optional<std::string> token,
                    std::optional<Json> body) {
    Request request;
    request.method = method;
    request.path = {"contexts", std::move(context), leaf};
    request.context_token = std::move(token);
    request.body = std::move(body);
    return request;
}

Request fetching(const std::string &hash) {
    Request request;
    request.path = {"files", hash};
    return request;
}

Request for_app(std::string app, const char *leaf, Json body) {
    Request request;
    request.method = Method::Post;
    request.path = {std::move(app), leaf};
    request.body = std::move(body);
    return request;
}

Request opening(std::optional<std::string> context_token, std::optional<std::string> app,
                std::optional<std::string> start) {
    Request request;
    request.method = Method::Post;
    request.path = {"open"};
    Json body = Json::object();
    if (context_token)
        body["context_token"] = std::move(*context_token);
    if (app)
        body["app"] = std::move(*app);
    if (start)
        body["start"] = std::move(*start);
    request.body = std::move(body);
    return request;
}

Request granting(std::string app, const std::vector<std::string> &permissions) {
    Json body = Json::object();
    body["permissions"] = permissions;
    return for_app(std::move(app), "grants", std::move(body));
}

Request reporting(std::string app, std::string reason) {
    Json body = Json::object();
    body["reason"] = std::move(reason);
    return for_app(std::move(app), "report", std::move(body));
}

Request asking_people(std::string context, std::optional<std::string> token,
                      const std::vector<std::string> &accounts) {
    Json body = Json::object();
    body["accounts"] = accounts;
    return for_context(Method::Post, std::move(context), "people", std::move(token), std::move(body));
}

std::optional<Present> present_of(const Json &ids) {
    if (!ids.is_array() || ids.size() > kMostPresent)
        return std::nullopt;
    Present out;
    for (const auto &id : ids) {
        if (!id.is_string())
            return std::nullopt;
        auto text = id.get<std::string>();
        if (text.empty() || text.size() > kLongestPresentId)
            return std::nullopt;
        if (std::find(out.ids.begin(), out.ids.end(), text) == out.ids.end())
            out.ids.push_back(std::move(text));
    }
    return out;
}

wemb_http::Method http_method(Method m) {
    switch (m) {
    case Method::Post:
        return wemb_http::Method::Post;
    case Method::Delete:
        return wemb_http::Method::Delete;
    case Method::Get:
        break;
    }
    return wemb_http::Method::Get;
}

} // namespace

std::shared_ptr<LiveApps> LiveApps::create(std::string_view api_base, Network network,
                                           wemb_session::Accounts account_service, DownloadLimits limits) {
    if (!network.tls)
        return nullptr;
    std::string base(api_base);
    while (base.ends_with('/'))
        base.pop_back();
    base += "/apps";
    const auto build = [&](bool long_poll) {
        wemb_http::Builder builder;
        builder.tls = *network.tls;
        builder.route = network.route;
        builder.connect_timeout = 15s;
        if (long_poll) {
            builder.total_timeout = std::nullopt;
            builder.read_timeout = 45s;
        } else {
            builder.total_timeout = 30s;
        }
        return wemb_http::ClientHttp::create(wemb_http::proxied(std::move(builder), network.proxy_for));
    };
    auto client = build(false);
    auto long_poll = build(true);
    if (!client || !long_poll)
        return nullptr;
    return std::make_shared<LiveApps>(std::move(base), std::move(account_service), std::move(*client),
                                      std::move(*long_poll), std::move(network.route), limits);
}

LiveApps::LiveApps(std::string base, wemb_session::Accounts account_service, wemb_http::ClientHttp client,
                   wemb_http::ClientHttp long_poll, std::shared_ptr<wemb_http::RouteHooks> route,
                   DownloadLimits limits)
    : base_(std::move(base)), account_service_(std::move(account_service)), client_(std::move(client)),
      long_poll_(std::move(long_poll)), route_(std::move(route)), limits_(limits) {}

asio::awaitable<std::expected<std::string, Refusal>> LiveApps::token() {
    auto guard = co_await session_lock_.lock();
    if (session_ && session_->second - seconds_now() > kReuseMargin)
        co_return session_->first;
    auto answer =
        co_await account_service_.authenticated(wemb_http::Method::Post, "/apps/session", Json::object());
    if (!answer)
        co_return std::unexpected(refusal("internal", answer.error().message));
    const auto token = text(*answer, "token");
    const auto &expires = member(*answer, "expires_at");
    if (!token || token->empty() || !expires.is_number() || expires.get<double>() <= 0)
        co_return std::unexpected(unclear());
    session_ = std::pair{*token, expires.get<double>()};
    co_return *token;
}

Task<Response> LiveApps::send(Request request) {
    auto self = shared_from_this();
    if (!std::all_of(request.path.begin(), request.path.end(),
                     [](const std::string &p) { return is_piece(p); }))
        co_return std::unexpected(refusal("unsupported", tr("Неверный адрес приложения.")));
    std::string url = base_;
    for (const auto &piece : request.path)
        url += "/" + piece;
    if (request.query)
        url += "?" + request.query->first + "=" + request.query->second;
    if (route_)
        url = co_await route_->moved(std::move(url));
    const std::string body = request.body ? request.body->dump() : std::string();
    auto &http = request.long_poll ? long_poll_ : client_;
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto token = co_await self->token();
        if (!token)
            co_return std::unexpected(token.error());
        wemb_http::StreamRequest out;
        out.url = url;
        out.method = http_method(request.method);
        out.headers.emplace_back("Authorization", "Bearer " + *token);
        out.headers.emplace_back("Accept-Language",
                                 wemb::i18n::NOW.load() == wemb::i18n::Lang::English ? "en" : "ru");
        if (request.context_token && !request.context_token->empty())
            out.headers.emplace_back("X-Wemb-Context", *request.context_token);
        if (request.body) {
            out.headers.emplace_back("Content-Type", "application/json");
            out.body = wemb_http::BodySource{
                body.size(),
                [&body](std::uint64_t offset, std::span<std::uint8_t> buffer)
                    -> asio::awaitable<std::expected<std::size_t, std::string>> {
                    const auto n = std::min<std::uint64_t>(
                        buffer.size(), body.size() - std::min<std::uint64_t>(offset, body.size()));
                    std::copy_n(body.data() + offset, n, buffer.data());
                    co_return static_cast<std::size_t>(n);
                }};
        }
        Response response;
        bool stopped = false;
        bool over = false;
        const auto success = [&response] { return response.status >= 200 && response.status <= 299; };
        wemb_http::ReplySink sink{
            [&](std::uint16_t status,
                std::optional<std::uint64_t> length) -> std::expected<void, std::string> {
                response.status = status;
                // A body declared longer than allowed is refused before any of it is read.
                if (success() && request.limit && length && *length > *request.limit) {
                    over = true;
                    return std::unexpected(std::string("longer than allowed"));
                }
                return {};
            },
            [&](std::span<const std::uint8_t> bytes) -> std::expected<void, std::string> {
                const std::string_view chunk(reinterpret_cast<const char *>(bytes.data()), bytes.size());
                if (!success()) {
                    response.body.append(
                        chunk.substr(0, kRefusalBody - std::min(kRefusalBody, response.body.size())));
                    return {};
                }
                if (!request.stream) {
                    if (request.limit && response.body.size() + chunk.size() > *request.limit) {
                        over = true;
                        return std::unexpected(std::string("longer than allowed"));
                    }
                    response.body.append(chunk);
                    return {};
                }
                if (request.stream(chunk))
                    return {};
                stopped = true;
                return std::unexpected(std::string("no one listens"));
            },
            request.ready};
        auto status = co_await http.exchange(std::move(out), std::move(sink));
        // A file over its bound is too large; an answer over it is none the client takes.
        if (!status && over)
            co_return std::unexpected(request.stream ? too_large() : unclear());
        if (!status && stopped)
            co_return response;
        if (!status) {
            spdlog::warn("apps service: {} unreachable: {}",
                         wemb_base::logged(wemb_base::without_secrets(url, {*token})),
                         wemb_base::logged(wemb_base::without_secrets(status.error().text, {*token})));
            co_return std::unexpected(offline());
        }
        response.status = *status;
        if (response.status >= 200 && response.status <= 299)
            co_return response;
        if (response.status == 401 && attempt == 0) {
            auto guard = co_await session_lock_.lock();
            session_.reset();
            continue;
        }
        co_return std::unexpected(refused_answer(response.status, response.body));
    }
    co_return std::unexpected(offline()); // not reached: the second attempt always returns
}

Task<std::string> LiveApps::perform(Request request) {
    request.long_poll = false;
    if (!request.limit)
        request.limit = kAnswerBytes;
    auto response = co_await send(std::move(request));
    if (!response)
        co_return std::unexpected(response.error());
    co_return std::move(response->body);
}

Task<Json> LiveApps::json(Request request) {
    auto bytes = co_await perform(std::move(request));
    if (!bytes)
        co_return std::unexpected(bytes.error());
    auto value = co_await wemb::apps::read_json_apart(std::move(*bytes), kAnswerLevels);
    if (!value)
        co_return std::unexpected(unclear());
    drop_success(*value);
    co_return std::move(*value);
}

Task<Json> LiveApps::write(std::string context, std::optional<std::string> token, Json body) {
    auto request = for_context(Method::Post, std::move(context), "write", std::move(token), std::move(body));
    co_return co_await json(std::move(request));
}

Task<Page> LiveApps::changes(std::string context, std::optional<std::string> token, std::int64_t after) {
    auto request = for_context(Method::Get, std::move(context), "changes", std::move(token), std::nullopt);
    request.query =
        std::pair<std::string, std::string>("after", std::to_string(std::max<std::int64_t>(after, 0)));
    auto answer = co_await json(std::move(request));
    if (!answer)
        co_return std::unexpected(answer.error());
    Page page;
    // Moved, not copied: the answer may be megabytes.
    if (const auto found = answer->find("changes"); found != answer->end() && found->is_array())
        page.changes = std::move(found->get_ref<Json::array_t &>());
    const auto &too_long = member(*answer, "too_long");
    page.too_long = (too_long.is_boolean() && too_long.get<bool>()) ||
                    std::any_of(page.changes.begin(), page.changes.end(), [](const Json &c) {
                        return text(c, "op") == std::optional<std::string>("reset");
                    });
    const auto &more = member(*answer, "more");
    page.more = more.is_boolean() && more.get<bool>();
    co_return page;
}

Task<Json> LiveApps::match_get(std::string context, std::optional<std::string> token) {
    auto request = for_context(Method::Get, std::move(context), "match", std::move(token), std::nullopt);
    auto answer = co_await json(std::move(request));
    if (!answer)
        co_return std::unexpected(answer.error());
    co_return member(*answer, "match");
}

Task<Json> LiveApps::match_act(std::string context, std::optional<std::string> token, Json operation) {
    auto request =
        for_context(Method::Post, std::move(context), "match", std::move(token), std::move(operation));
    auto answer = co_await json(std::move(request));
    if (!answer)
        co_return std::unexpected(answer.error());
    co_return member(*answer, "match");
}

Task<Json> LiveApps::open(std::string context_token) {
    co_return co_await json(opening(std::move(context_token), std::nullopt, std::nullopt));
}

Task<Json> LiveApps::open_personal(std::string app, std::optional<std::string> start) {
    co_return co_await json(opening(std::nullopt, std::move(app), std::move(start)));
}

Task<void> LiveApps::grant(std::string app, std::vector<std::string> permissions) {
    auto answer = co_await perform(granting(std::move(app), permissions));
    if (!answer)
        co_return std::unexpected(answer.error());
    co_return std::expected<void, Refusal>{};
}

Task<std::map<std::string, std::string>>
LiveApps::people(std::string context, std::optional<std::string> token, std::vector<std::string> accounts) {
    auto answer = co_await json(asking_people(std::move(context), std::move(token), accounts));
    if (!answer)
        co_return std::unexpected(answer.error());
    const auto &people = member(*answer, "people");
    if (!people.is_object())
        co_return std::unexpected(unclear());
    std::map<std::string, std::string> out;
    for (const auto &item : people.items()) {
        if (!item.value().is_string())
            co_return std::unexpected(unclear());
        out.emplace(item.key(), item.value().get<std::string>());
    }
    co_return out;
}

Task<Json> LiveApps::snapshot(std::string context, std::optional<std::string> token) {
    co_return co_await json(
        for_context(Method::Get, std::move(context), "snapshot", std::move(token), std::nullopt));
}

Task<bool> LiveApps::live(std::string context, std::optional<std::string> token,
                          std::function<bool(Hint)> heard, std::function<asio::awaitable<void>()> ready) {
    auto request = for_context(Method::Get, std::move(context), "live", std::move(token), std::nullopt);
    request.long_poll = true;
    request.ready = std::move(ready);
    bool any = false;
    Lines lines;
    request.stream = [&](std::string_view chunk) {
        return lines.feed(chunk, [&](std::string_view line) {
            auto hint = hint_of(line);
            if (!hint)
                return true;
            any = true;
            return heard(std::move(*hint));
        });
    };
    auto response = co_await send(std::move(request));
    if (!response)
        co_return std::unexpected(response.error());
    co_return any;
}

Task<Json> LiveApps::report(std::string app, std::string reason) {
    co_return co_await json(reporting(std::move(app), std::move(reason)));
}

Task<std::string> LiveApps::erase(std::string context, std::optional<std::string> token) {
    co_return co_await perform(
        for_context(Method::Delete, std::move(context), "mine", std::move(token), std::nullopt));
}

std::optional<Hint> hint_of(std::string_view line) {
    if (!wemb_base::utf8::valid(line) || !line.starts_with("data:"))
        return std::nullopt;
    const Json value = read_json(wemb_base::trim(line.substr(5)), kAnswerLevels).value_or(Json());
    if (!value.is_object())
        return std::nullopt;
    if (const auto seq = signed_integer(member(value, "seq")))
        return Seq{*seq};
    if (const auto match = signed_integer(member(value, "match")))
        return Match{*match};
    if (auto present = present_of(member(value, "present")))
        return std::move(*present);
    return std::nullopt;
}

bool Lines::feed(std::string_view chunk, const std::function<bool(std::string_view)> &line) {
    for (const char c : chunk) {
        if (c != '\n') {
            if (buffer_.size() < kLongestLine)
                buffer_.push_back(c);
            continue;
        }
        const bool more = line(buffer_);
        buffer_.clear();
        if (!more)
            return false;
    }
    return true;
}

Task<std::string> LiveApps::fetch(const std::string &hash, std::uint64_t limit) {
    auto digest = wemb_media::Sha256::create();
    if (!digest)
        co_return std::unexpected(damaged());
    Request request = fetching(hash);
    request.limit = limit;
    std::string body;
    bool over = false;
    // Counted and hashed as they arrive, so that no second pass over the bytes is needed.
    request.stream = [&](std::string_view chunk) {
        if (body.size() + chunk.size() > limit) {
            over = true;
            return false;
        }
        digest->update(std::span(reinterpret_cast<const std::uint8_t *>(chunk.data()), chunk.size()));
        body.append(chunk);
        return true;
    };
    auto response = co_await send(std::move(request));
    if (!response)
        co_return std::unexpected(response.error());
    if (over)
        co_return std::unexpected(too_large());
    const auto sum = digest->finish();
    if (!sum || !names(hash, *sum))
        co_return std::unexpected(damaged());
    co_return body;
}

Task<std::map<std::string, std::shared_ptr<const std::string>>>
LiveApps::download(std::vector<std::pair<std::string, std::string>> files) {
    if (files.size() > limits_.files)
        co_return std::unexpected(too_large());
    std::map<std::string, std::shared_ptr<const std::string>> out;
    // Each file once by its digest, however the service spells its hash: fetched, cached and counted.
    std::map<std::string, std::shared_ptr<const std::string>> by_digest;
    std::uint64_t package = 0;
    for (auto &[path, hash] : files) {
        // A text that is no digest can never match: nothing is fetched for it.
        if (!is_digest(hash))
            co_return std::unexpected(damaged());
        const std::string digest = wemb_base::ascii_lower(hash);
        auto &bytes = by_digest[digest];
        if (!bytes) {
            bytes = cached(digest);
            if (!bytes) {
                const auto left = limits_.package - std::min(limits_.package, package);
                auto body = co_await fetch(hash, std::min(limits_.file, left));
                if (!body)
                    co_return std::unexpected(body.error());
                bytes = std::make_shared<const std::string>(std::move(*body));
                cache(digest, bytes);
            }
            package += bytes->size();
            if (bytes->size() > limits_.file || package > limits_.package)
                co_return std::unexpected(too_large());
        }
        out[path] = bytes;
    }
    co_return out;
}

bool matches(std::string_view bytes, std::string_view hash) {
    const auto digest =
        wemb_media::Sha256::of(std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
    return digest && names(hash, *digest);
}

std::shared_ptr<const std::string> LiveApps::cached(const std::string &digest) {
    std::lock_guard lock(cache_mutex_);
    const auto it = file_cache_.find(digest);
    if (it == file_cache_.end())
        return nullptr;
    cache_order_.splice(cache_order_.begin(), cache_order_, it->second.used);
    return it->second.bytes;
}

void LiveApps::cache(const std::string &digest, std::shared_ptr<const std::string> bytes) {
    std::lock_guard lock(cache_mutex_);
    const auto cost = [](const Cached &c) { return c.bytes->size() + kCacheEntry; };
    if (const auto it = file_cache_.find(digest); it != file_cache_.end()) {
        cache_bytes_ -= cost(it->second);
        cache_order_.erase(it->second.used);
        file_cache_.erase(it);
    }
    cache_order_.push_front(digest);
    const auto &entry = file_cache_[digest] = Cached{std::move(bytes), cache_order_.begin()};
    cache_bytes_ += cost(entry);
    // The newest entry stays even alone above the bound: a window is about to use it.
    while (cache_bytes_ > limits_.cache && cache_order_.size() > 1) {
        const auto oldest = file_cache_.find(cache_order_.back());
        cache_bytes_ -= cost(oldest->second);
        file_cache_.erase(oldest);
        cache_order_.pop_back();
    }
}

std::optional<LiveOpened> parse_opened(const Json &answer) {
    const auto &app = member(answer, "app");
    const auto &version = member(app, "version");
    const auto &files = member(version, "files");
    if (!files.is_array())
        return std::nullopt;
    LiveOpened out;
    for (const auto &file : files) {
        auto path = text(file, "path");
        auto hash = text(file, "hash");
        if (!path || !hash)
            return std::nullopt;
        out.files.emplace_back(std::move(*path), std::move(*hash));
    }
    if (const auto &snapshot = member(answer, "snapshot"); snapshot.is_object()) {
        out.snapshot = snapshot;
        drop_success(*out.snapshot);
    }
    const auto &context = member(answer, "context");
    auto context_id = text(context, "id");
    if (!context_id)
        return std::nullopt;
    out.context = std::move(*context_id);
    out.kind = text(context, "kind").value_or("chat");
    auto app_id = text(app, "id");
    auto name = text(app, "name");
    if (!app_id || !name)
        return std::nullopt;
    out.app = std::move(*app_id);
    out.name = std::move(*name);
    const auto number = signed_integer(member(version, "number"));
    if (!number)
        return std::nullopt;
    out.number = *number;
    const auto &official = member(app, "official");
    out.official = official.is_boolean() && official.get<bool>();
    out.manifest = member(version, "manifest");
    out.app_user = text(answer, "app_user");
    out.launch_token = text(answer, "launch_token");
    if (auto link = text(app, "link"); link && link->size() >= 8 && link->starts_with("https://"))
        out.link = std::move(*link);
    // Each permission is a line of the consent dialog: an answer asking for more, or a longer one, is
    // none the client understands.
    if (const auto &consent = member(answer, "needs_consent"); consent.is_array()) {
        if (consent.size() > kMostConsents)
            return std::nullopt;
        for (const auto &item : consent) {
            if (!item.is_string())
                continue;
            if (item.get_ref<const std::string &>().size() > kLongestPermission)
                return std::nullopt;
            out.needs_consent.push_back(item.get<std::string>());
        }
    }
    return out;
}

} // namespace wemb::apps::live
