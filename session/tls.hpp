#pragma once

// The TLS client configuration of the account client: the system trust store (SSL_CERT_FILE and
// SSL_CERT_DIR are honoured), TLS 1.2 or later, peer verification on. The host-name check and SNI are
// set per connection by the transport. To be replaced by the connection's shared configuration.

#include <boost/asio/ssl/context.hpp>

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace wemb_session::tls {

namespace asio = boost::asio;

// A new client context; ca_file, when given, is trusted in place of the system store.
std::expected<std::shared_ptr<asio::ssl::context>, std::string>
make_client_context(const std::optional<std::filesystem::path> &ca_file = std::nullopt);

// The process-wide configuration, made once on first use; every call sees the same result.
const std::expected<std::shared_ptr<asio::ssl::context>, std::string> &client_config();

} // namespace wemb_session::tls
