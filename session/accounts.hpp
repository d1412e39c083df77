#pragma once

// The client of the account service: the raw exchange, authenticated requests with one shared token
// refresh on 401, sign-in, restore, sign-out, and the chat ticket.

#include "http/client.hpp"
#include "net/transport.hpp"
#include "session/error.hpp"
#include "session/secure_store.hpp"

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wemb_session {

namespace asio = boost::asio;
namespace http = wemb_http;
using Json = nlohmann::ordered_json;

struct Device {
    std::string platform;
    std::string app_version;
    std::string name;
};

struct User {
    std::string id;
    std::string full_name;
    bool operator==(const User &) const = default;
};

struct Tokens {
    std::optional<std::string> access;
    std::optional<std::string> refresh;
    std::uint64_t generation = 0;
};

// The normalised base address (no trailing "/"), or nullopt when it is not acceptable.
std::optional<std::string> api_base(std::string_view address, bool http_allowed);

// The member of key when it is a JSON string.
std::optional<std::string> text(const Json &object, std::string_view key);

struct Inner;

// A cheap, copyable, thread-safe handle; every copy sees the same tokens.
class Accounts {
public:
    Accounts(std::string base, std::shared_ptr<http::Http> http, std::shared_ptr<SecureStore> store,
             Device device, bool local);

    static Json fields(const std::vector<std::pair<std::string, std::string>> &pairs);

    std::optional<std::string> access() const;
    std::uint64_t generation() const;
    // How many callers wait for the refresh in progress; 0 with none. Lets tests order a race.
    std::size_t refresh_waiters() const;
    Json sign_in_body(Json fields) const;

    template <class T> using Task = asio::awaitable<std::expected<T, ApiError>>;

    Task<Json> request(http::Method method, std::string path, std::optional<Json> body,
                       std::optional<std::string> bearer) const;
    Task<Json> authenticated(http::Method method, std::string path, std::optional<Json> body) const;
    Task<Json> post(std::string path, Json body) const;
    Task<User> me() const;
    Task<wemb_net::transport::Endpoint> chat_ticket() const;
    Task<User> sign_in(std::string path, Json fields) const;
    Task<void> accept(Json reply, std::uint64_t generation) const;
    Task<void> refresh() const;
    Task<std::optional<User>> restore() const;
    Task<void> sign_out() const;
    Task<void> forget() const;
    Task<void> clear() const;

    // The connection's ticket source: chat_ticket on a copy of the handle, the error as status and text.
    asio::awaitable<std::expected<wemb_net::transport::Endpoint, wemb_net::transport::TicketError>>
    ticket() const;

private:
    friend struct Impl;
    std::shared_ptr<Inner> inner_;
};

} // namespace wemb_session
