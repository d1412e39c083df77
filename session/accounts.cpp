#include "session/accounts.hpp"

#include "net/ws.hpp"
#include "runtime/async_mutex.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/url/parse.hpp>

#include <mutex>

namespace wemb_session {

namespace {

constexpr const char *kNoReply = "Нет ответа от сервера. Проверьте соединение и повторите попытку.";
constexpr const char *kNotJson = "Сервер временно недоступен.";
constexpr const char *kBadReply = "Некорректный ответ сервера.";
constexpr const char *kFailed = "Не удалось выполнить запрос.";
constexpr const char *kIncomplete = "Сервер вернул неполную сессию. Войдите снова.";
constexpr const char *kCancelled = "Вход отменён.";
constexpr const char *kBadLogin = "Не удалось войти. Проверьте данные.";
constexpr const char *kBadProfile = "Некорректный профиль.";
constexpr const char *kChanged = "Сессия изменилась.";
constexpr const char *kSignIn = "Войдите в аккаунт.";

using Outcome = std::expected<void, ApiError>;

// One refresh that any number of callers await; each gets its own copy of the outcome.
class Pending {
public:
    asio::awaitable<Outcome> share() {
        std::optional<wemb_runtime::OneshotReceiver<Outcome>> rx;
        {
            std::lock_guard lock(mutex_);
            if (outcome_)
                co_return *outcome_;
            auto [tx, r] = wemb_runtime::oneshot<Outcome>();
            waiters_.push_back(std::move(tx));
            rx.emplace(std::move(r));
        }
        auto got = co_await rx->recv();
        if (!got)
            co_return std::unexpected(ApiError::make(0, kNoReply));
        co_return std::move(*got);
    }

    void finish(Outcome outcome) {
        std::vector<wemb_runtime::OneshotSender<Outcome>> waiters;
        {
            std::lock_guard lock(mutex_);
            outcome_ = outcome;
            waiters.swap(waiters_);
        }
        for (auto &tx : waiters)
            tx.send(outcome);
    }

    std::size_t waiting() {
        std::lock_guard lock(mutex_);
        return waiters_.size();
    }

private:
    std::mutex mutex_;
    std::optional<Outcome> outcome_;
    std::vector<wemb_runtime::OneshotSender<Outcome>> waiters_;
};

std::string dump(const Json &j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

struct Inner {
    std::string base;
    Device device;
    std::shared_ptr<http::Http> http;
    std::shared_ptr<SecureStore> store;
    bool local = false;

    mutable std::mutex tokens_mutex;
    Tokens tokens;

    std::mutex slot_mutex; // held only to look at, fill or empty the slot
    std::shared_ptr<Pending> slot;

    wemb_runtime::AsyncMutex store_lock;

    std::uint64_t generation() const {
        std::lock_guard lock(tokens_mutex);
        return tokens.generation;
    }
};

// The coroutines take the handle by value, so that the state lives as long as any of them runs.
struct Impl {
    template <class T> using Task = Accounts::Task<T>;

    static Task<Json> request(Accounts self, http::Method method, std::string path, std::optional<Json> body,
                              std::optional<std::string> bearer) {
        auto &in = *self.inner_;
        http::HttpRequest req;
        req.url = in.base + path;
        if (body)
            req.body = dump(*body);
        req.bearer = std::move(bearer);
        req.method = method;
        auto reply = co_await in.http->send(std::move(req));
        if (!reply)
            co_return std::unexpected(ApiError::make(0, kNoReply));
        auto json = Json::parse(reply->body, nullptr, false);
        if (json.is_discarded())
            co_return std::unexpected(ApiError::make(reply->status, kNotJson));
        if (!json.is_object())
            co_return std::unexpected(ApiError::make(502, kBadReply));
        if (reply->status >= 200 && reply->status <= 299)
            co_return json;
        co_return std::unexpected(ApiError::make(reply->status, text(json, "message").value_or(kFailed)));
    }

    static Task<Json> authenticated(Accounts self, http::Method method, std::string path,
                                    std::optional<Json> body) {
        auto &in = *self.inner_;
        auto g = in.generation();
        auto r = co_await request(self, method, path, body, self.access());
        if (!r && r.error().status == 401 && in.generation() == g) {
            auto refreshed = co_await refresh(self);
            if (!refreshed)
                co_return std::unexpected(refreshed.error());
            r = co_await request(self, method, path, body, self.access());
        }
        if (r && in.generation() != g)
            co_return std::unexpected(ApiError::make(409, kChanged));
        co_return r;
    }

    static Task<User> me(Accounts self) {
        auto r = co_await authenticated(self, http::Method::Get, "/me", std::nullopt);
        if (!r)
            co_return std::unexpected(r.error());
        auto it = r->find("user");
        if (it != r->end() && it->is_object()) {
            auto id = text(*it, "id");
            auto name = text(*it, "full_name");
            if (id && name)
                co_return User{*id, *name};
        }
        co_return std::unexpected(ApiError::make(502, kBadProfile));
    }

    static Task<wemb_net::transport::Endpoint> chat_ticket(Accounts self) {
        auto r = co_await authenticated(self, http::Method::Post, "/chat/session", Json::object());
        if (!r)
            co_return std::unexpected(r.error());
        std::optional<boost::urls::url> url;
        if (auto u = text(*r, "url"))
            url = wemb_net::chat_url(*u, self.inner_->local);
        auto ticket = text(*r, "ticket");
        if (!url || !ticket)
            co_return std::unexpected(ApiError::make(502, kBadReply));
        co_return wemb_net::transport::Endpoint{std::move(*url), std::move(*ticket)};
    }

    static Task<User> sign_in(Accounts self, std::string path, Json fields) {
        auto &in = *self.inner_;
        std::uint64_t g;
        {
            std::lock_guard lock(in.tokens_mutex);
            g = ++in.tokens.generation;
        }
        auto r = co_await request(self, http::Method::Post, path, self.sign_in_body(std::move(fields)),
                                  std::nullopt);
        if (!r)
            co_return std::unexpected(r.error());
        if (in.generation() != g)
            co_return std::unexpected(ApiError::make(409, kCancelled));
        auto success = r->find("success");
        if (success == r->end() || !success->is_boolean() || !success->get<bool>())
            co_return std::unexpected(ApiError::make(401, kBadLogin));
        auto accepted = co_await accept(self, std::move(*r), g);
        if (!accepted)
            co_return std::unexpected(accepted.error());
        co_return co_await me(self);
    }

    static Task<void> accept(Accounts self, Json reply, std::uint64_t g) {
        auto &in = *self.inner_;
        auto access = text(reply, "access_token");
        auto refresh = text(reply, "refresh_token");
        if (!access || !refresh)
            co_return std::unexpected(ApiError::make(502, kIncomplete));
        auto guard = co_await in.store_lock.lock();
        if (in.generation() != g)
            co_return std::unexpected(ApiError::make(409, kCancelled));
        if (auto stored = in.store->set(*refresh); !stored)
            co_return std::unexpected(ApiError::make(0, stored.error()));
        std::optional<std::string> current;
        {
            std::lock_guard lock(in.tokens_mutex);
            if (in.tokens.generation == g) {
                in.tokens.access = std::move(access);
                in.tokens.refresh = std::move(refresh);
                co_return Outcome{};
            }
            current = in.tokens.refresh;
        }
        // Overtaken while storing: the superseded token must not stay stored. Put back what is held
        // now; a newer writer waits for the store lock and writes after us.
        if (current)
            (void)in.store->set(*current);
        else
            (void)in.store->clear();
        co_return std::unexpected(ApiError::make(409, kCancelled));
    }

    static Task<void> refresh(Accounts self) {
        auto &in = *self.inner_;
        std::shared_ptr<Pending> pending;
        bool start = false;
        {
            std::lock_guard lock(in.slot_mutex);
            if (!in.slot) {
                in.slot = std::make_shared<Pending>();
                start = true;
            }
            pending = in.slot;
        }
        if (start)
            asio::co_spawn(co_await asio::this_coro::executor, run_rotation(self, pending), asio::detached);
        auto outcome = co_await pending->share();
        {
            std::lock_guard lock(in.slot_mutex);
            if (in.slot == pending)
                in.slot.reset();
        }
        co_return outcome;
    }

    static asio::awaitable<void> run_rotation(Accounts self, std::shared_ptr<Pending> pending) {
        Outcome outcome = std::unexpected(ApiError::make(0, kNoReply));
        try {
            outcome = co_await rotate(self);
        } catch (...) {
        }
        {
            // A caller that comes after this point starts a new refresh.
            std::lock_guard lock(self.inner_->slot_mutex);
            if (self.inner_->slot == pending)
                self.inner_->slot.reset();
        }
        pending->finish(std::move(outcome));
    }

    static Task<void> rotate(Accounts self) {
        auto &in = *self.inner_;
        std::uint64_t g;
        std::optional<std::string> token;
        {
            std::lock_guard lock(in.tokens_mutex);
            g = in.tokens.generation;
            token = in.tokens.refresh;
        }
        if (!token)
            co_return std::unexpected(ApiError::make(401, kSignIn));
        Json body = Json::object();
        body["refresh_token"] = *token;
        auto r = co_await request(self, http::Method::Post, "/auth/refresh", std::move(body), std::nullopt);
        if (!r) {
            if (r.error().status != 401)
                co_return std::unexpected(r.error());
            {
                std::lock_guard lock(in.tokens_mutex);
                if (in.tokens.generation != g)
                    co_return std::unexpected(r.error());
                in.tokens.access.reset();
                in.tokens.refresh.reset();
            }
            auto cleared = co_await clear(self);
            if (!cleared)
                co_return std::unexpected(cleared.error());
            co_return std::unexpected(r.error());
        }
        co_return co_await accept(self, std::move(*r), g);
    }

    static Task<std::optional<User>> restore(Accounts self) {
        auto &in = *self.inner_;
        auto g = in.generation();
        auto stored = in.store->get();
        if (!stored)
            co_return std::unexpected(ApiError::make(0, stored.error()));
        if (!*stored)
            co_return std::nullopt;
        {
            std::lock_guard lock(in.tokens_mutex);
            if (in.tokens.generation != g)
                co_return std::nullopt;
            in.tokens.refresh = std::move(**stored);
        }
        auto refreshed = co_await refresh(self);
        if (!refreshed) {
            if (refreshed.error().status == 401)
                co_return std::nullopt;
            co_return std::unexpected(refreshed.error());
        }
        auto user = co_await me(self);
        if (!user)
            co_return std::unexpected(user.error());
        co_return std::move(*user);
    }

    static Task<void> sign_out(Accounts self) {
        auto &in = *self.inner_;
        std::shared_ptr<Pending> pending;
        {
            std::lock_guard lock(in.slot_mutex);
            pending = in.slot;
        }
        if (pending)
            (void)co_await pending->share();
        std::optional<std::string> token;
        {
            std::lock_guard lock(in.tokens_mutex);
            token = in.tokens.refresh;
        }
        if (token) {
            Json body = Json::object();
            body["refresh_token"] = *token;
            auto r =
                co_await request(self, http::Method::Post, "/auth/logout", std::move(body), std::nullopt);
            if (!r)
                co_return std::unexpected(r.error());
        }
        co_return co_await forget(self);
    }

    static Task<void> forget(Accounts self) {
        {
            std::lock_guard lock(self.inner_->tokens_mutex);
            ++self.inner_->tokens.generation;
            self.inner_->tokens.access.reset();
            self.inner_->tokens.refresh.reset();
        }
        co_return co_await clear(self);
    }

    static Task<void> clear(Accounts self) {
        auto guard = co_await self.inner_->store_lock.lock();
        if (auto r = self.inner_->store->clear(); !r)
            co_return std::unexpected(ApiError::make(0, r.error()));
        co_return Outcome{};
    }

    static asio::awaitable<std::expected<wemb_net::transport::Endpoint, wemb_net::transport::TicketError>>
    ticket(Accounts self) {
        auto r = co_await chat_ticket(self);
        if (!r)
            co_return std::unexpected(wemb_net::transport::TicketError{r.error().status, r.error().message});
        co_return std::move(*r);
    }
};

std::optional<std::string> api_base(std::string_view address, bool http_allowed) {
    auto parsed = boost::urls::parse_absolute_uri(address);
    if (!parsed)
        return std::nullopt;
    boost::urls::url u(*parsed);
    u.normalize();
    if (u.scheme() != "https" && !(http_allowed && u.scheme() == "http"))
        return std::nullopt;
    if (!u.has_authority() || u.host().empty() || u.has_userinfo() || u.has_query() || u.has_fragment())
        return std::nullopt;
    // The default port is left out, as a standard URL writer does.
    if (u.has_port() && (u.port().empty() || (u.scheme() == "https" && u.port_number() == 443) ||
                         (u.scheme() == "http" && u.port_number() == 80)))
        u.remove_port();
    std::string out(u.buffer());
    while (!out.empty() && out.back() == '/')
        out.pop_back();
    return out;
}

std::optional<std::string> text(const Json &object, std::string_view key) {
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

Accounts::Accounts(std::string base, std::shared_ptr<http::Http> http, std::shared_ptr<SecureStore> store,
                   Device device, bool local)
    : inner_(std::make_shared<Inner>()) {
    inner_->base = std::move(base);
    inner_->device = std::move(device);
    inner_->http = std::move(http);
    inner_->store = std::move(store);
    inner_->local = local;
}

Json Accounts::fields(const std::vector<std::pair<std::string, std::string>> &pairs) {
    Json j = Json::object();
    for (const auto &[k, v] : pairs)
        j[k] = v;
    return j;
}

std::optional<std::string> Accounts::access() const {
    std::lock_guard lock(inner_->tokens_mutex);
    return inner_->tokens.access;
}

std::uint64_t Accounts::generation() const {
    return inner_->generation();
}

std::size_t Accounts::refresh_waiters() const {
    std::lock_guard lock(inner_->slot_mutex);
    return inner_->slot ? inner_->slot->waiting() : 0;
}

Json Accounts::sign_in_body(Json fields) const {
    const Device &d = inner_->device;
    if (d.platform.empty() && d.app_version.empty() && d.name.empty())
        return fields;
    Json device = Json::object();
    device["platform"] = d.platform;
    device["app_version"] = d.app_version;
    device["name"] = d.name;
    fields["device"] = std::move(device);
    return fields;
}

Accounts::Task<Json> Accounts::request(http::Method method, std::string path, std::optional<Json> body,
                                       std::optional<std::string> bearer) const {
    return Impl::request(*this, method, std::move(path), std::move(body), std::move(bearer));
}
Accounts::Task<Json> Accounts::authenticated(http::Method method, std::string path,
                                             std::optional<Json> body) const {
    return Impl::authenticated(*this, method, std::move(path), std::move(body));
}
Accounts::Task<Json> Accounts::post(std::string path, Json body) const {
    return Impl::authenticated(*this, http::Method::Post, std::move(path), std::move(body));
}
Accounts::Task<User> Accounts::me() const {
    return Impl::me(*this);
}
Accounts::Task<wemb_net::transport::Endpoint> Accounts::chat_ticket() const {
    return Impl::chat_ticket(*this);
}
Accounts::Task<User> Accounts::sign_in(std::string path, Json fields) const {
    return Impl::sign_in(*this, std::move(path), std::move(fields));
}
Accounts::Task<void> Accounts::accept(Json reply, std::uint64_t generation) const {
    return Impl::accept(*this, std::move(reply), generation);
}
Accounts::Task<void> Accounts::refresh() const {
    return Impl::refresh(*this);
}
Accounts::Task<std::optional<User>> Accounts::restore() const {
    return Impl::restore(*this);
}
Accounts::Task<void> Accounts::sign_out() const {
    return Impl::sign_out(*this);
}
Accounts::Task<void> Accounts::forget() const {
    return Impl::forget(*this);
}
Accounts::Task<void> Accounts::clear() const {
    return Impl::clear(*this);
}

asio::awaitable<std::expected<wemb_net::transport::Endpoint, wemb_net::transport::TicketError>>
Accounts::ticket() const {
    return Impl::ticket(*this);
}

} // namespace wemb_session
