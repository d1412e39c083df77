#include "session/tls.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace wemb_session::tls {

namespace {
std::string openssl_text(const char *what) {
    std::string text = what;
    if (unsigned long e = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        text += ": ";
        text += buf;
    }
    ERR_clear_error();
    return text;
}
} // namespace

std::expected<std::shared_ptr<asio::ssl::context>, std::string>
make_client_context(const std::optional<std::filesystem::path> &ca_file) {
    try {
        auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
        SSL_CTX *raw = ctx->native_handle();
        if (SSL_CTX_set_min_proto_version(raw, TLS1_2_VERSION) != 1)
            return std::unexpected(openssl_text("cannot require TLS 1.2"));
        ctx->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_compression);
        if (ca_file) {
            if (SSL_CTX_load_verify_locations(raw, ca_file->c_str(), nullptr) != 1)
                return std::unexpected(openssl_text("cannot load the trusted certificates"));
        } else if (SSL_CTX_set_default_verify_paths(raw) != 1) {
            return std::unexpected(openssl_text("cannot load the system trust store"));
        }
        ctx->set_verify_mode(asio::ssl::verify_peer);
        return ctx;
    } catch (const std::exception &e) {
        return std::unexpected(std::string("cannot make the TLS configuration: ") + e.what());
    }
}

const std::expected<std::shared_ptr<asio::ssl::context>, std::string> &client_config() {
    static const auto config = make_client_context();
    return config;
}

} // namespace wemb_session::tls
