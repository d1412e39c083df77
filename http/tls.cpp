/*
 * Builds the client's TLS context, ties each connection to the host it means to reach, and turns a
 * failed verification into readable text. The context carries what all connections share: protocol
 * versions, trusted roots and mandatory verification. A caller takes it from client_config(),
 * calls expect_peer() on the connection's SSL before the handshake, and asks refused_certificate()
 * after a failed one. Failures travel as strings in std::expected, with OpenSSL's own reason added
 * when it has one.
 */
#include "http/tls.hpp"

#include <boost/asio/ip/address.hpp>

#include <openssl/err.h>
#include <openssl/x509v3.h>

namespace wemb_http::tls {
namespace {

// Takes the oldest entry of this thread's OpenSSL error queue and discards the rest, so nothing is
// left to be blamed on a later call. With an empty queue the text is `what` alone.
std::string openssl_error(std::string_view what) {
    unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (e == 0)
        return std::string(what);
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    return std::string(what) + ": " + buf;
}

} // namespace

std::expected<Config, std::string> build_config(const std::optional<std::filesystem::path> &ca_file) {
    namespace ssl = boost::asio::ssl;
    // Errors left by earlier OpenSSL calls on this thread would otherwise be reported as the cause
    // of a failure here.
    ERR_clear_error();
    SSL_CTX *raw = SSL_CTX_new(TLS_client_method());
    if (!raw)
        return std::unexpected(openssl_error("the TLS configuration could not be made"));
    // The context owns raw from here on.
    auto ctx = std::make_shared<ssl::context>(raw);
    if (SSL_CTX_set_min_proto_version(raw, TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_max_proto_version(raw, TLS1_3_VERSION) != 1)
        return std::unexpected(openssl_error("the TLS versions could not be set"));
    if (ca_file) {
        if (SSL_CTX_load_verify_locations(raw, ca_file->c_str(), nullptr) != 1)
            return std::unexpected(openssl_error("the trusted certificates could not be loaded"));
    } else if (SSL_CTX_set_default_verify_paths(raw) != 1) {
        // The system's roots (SSL_CERT_FILE / SSL_CERT_DIR are honoured here); nothing built in.
        return std::unexpected(openssl_error("the system's certificates could not be loaded"));
    }
    // With no callback to overrule it, a certificate that fails verification aborts the handshake.
    SSL_CTX_set_verify(raw, SSL_VERIFY_PEER, nullptr);
    return Config(std::move(ctx));
}

std::expected<Config, std::string> client_config() {
    // The static cell is shared by all callers, and a failed build is kept as well: changing
    // SSL_CERT_FILE after the first call has no effect on it.
    static ConfigCell cell([] { return build_config(); });
    return cell.get();
}

std::expected<void, std::string> expect_peer(SSL *ssl, std::string_view host) {
    // The OpenSSL calls below need a terminated string, which a string_view does not promise.
    std::string h(host);
    boost::system::error_code ec;
    auto ip = boost::asio::ip::make_address(h, ec);
    if (!ec) {
        // An IP address is checked against the certificate's IP entries; SNI carries names only.
        if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), ip.to_string().c_str()) != 1)
            return std::unexpected(openssl_error("the server's address could not be checked"));
        return {};
    }
    if (SSL_set_tlsext_host_name(ssl, h.c_str()) != 1)
        return std::unexpected(openssl_error("the server name could not be set"));
    // Refuses wildcards that cover part of a label, such as "w*.example.com"; "*.example.com"
    // still matches one whole label.
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_set1_host(ssl, h.c_str()) != 1)
        return std::unexpected(openssl_error("the server name could not be checked"));
    return {};
}

std::optional<std::string> refused_certificate(const SSL *ssl, std::string_view host) {
    // The result is also X509_V_OK when the handshake failed before any certificate was checked,
    // hence no text in that case.
    const long result = SSL_get_verify_result(ssl);
    switch (result) {
    case X509_V_OK:
        return std::nullopt;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return "the server's certificate is not issued for " + std::string(host);
    // These codes share one message because each means that no chain to a trusted root could be
    // established, whether an issuer is absent or a certificate is self-signed.
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
        return std::string("the server's certificate comes from an authority this computer does not trust");
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return std::string("the server's certificate has expired");
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return std::string("the server's certificate is not valid yet");
    default:
        return std::string("the server's certificate was refused: ") + X509_verify_cert_error_string(result);
    }
}

} // namespace wemb_http::tls
