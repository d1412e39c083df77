#pragma once

// The one TLS client configuration of the process: the system trust store (SSL_CERT_FILE and
// SSL_CERT_DIR are honoured), TLS 1.2 and 1.3, peer verification on, no client certificate. Built on
// first use and shared by every TLS connection of the program; the server name (SNI) and the check of
// the certificate against it are set per connection.

#include <boost/asio/ssl/context.hpp>

#include <openssl/ssl.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace wemb_http::tls {

// Never changed once built (asio streams want a non-const context).
using Config = std::shared_ptr<boost::asio::ssl::context>;

// The shared configuration, or the text of the error that stopped its build. The build happens
// once per process; a failed one is never retried.
std::expected<Config, std::string> client_config();

// A fresh configuration, what client_config() builds once; `ca_file`, when given, is trusted in place
// of the system store.
std::expected<Config, std::string>
build_config(const std::optional<std::filesystem::path> &ca_file = std::nullopt);

// Per connection: server name indication (names only) and the check of the certificate against
// `host` (a name or an IP address, without brackets). OpenSSL checks no name unless told.
std::expected<void, std::string> expect_peer(SSL *ssl, std::string_view host);

// After a failed handshake: why the server's certificate was refused (not issued for `host`, from an
// authority this computer does not trust, expired or not valid yet), or none when the handshake failed
// for another reason.
std::optional<std::string> refused_certificate(const SSL *ssl, std::string_view host);

// A once-filled cell holding a configuration or the text of its failed build.
class ConfigCell {
public:
    explicit ConfigCell(std::function<std::expected<Config, std::string>()> build)
        : build_(std::move(build)) {}
    std::expected<Config, std::string> get() {
        std::call_once(once_, [this] { value_ = build_(); });
        return value_;
    }

private:
    std::function<std::expected<Config, std::string>()> build_;
    std::once_flag once_;
    std::expected<Config, std::string> value_ = std::unexpected(std::string());
};

} // namespace wemb_http::tls
