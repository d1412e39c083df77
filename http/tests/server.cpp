#include "http/tests/server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace wemb_http::testing {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

void check(bool ok, const char *what) {
    if (!ok)
        throw std::runtime_error(what);
}

std::string pem_of(auto write) {
    BIO *bio = BIO_new(BIO_s_mem());
    check(write(bio) == 1, "PEM write");
    char *data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<std::size_t>(n));
    BIO_free(bio);
    return out;
}

void add_ext(X509 *cert, X509 *issuer, int nid, const char *value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

X509 *make_cert(const char *cn, EVP_PKEY *key, X509 *issuer, EVP_PKEY *issuer_key, bool ca) {
    static long serial = 1;
    X509 *cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(cn), -1, -1,
                               0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509_set_pubkey(cert, key);
    X509 *signer = issuer ? issuer : cert;
    if (ca) {
        add_ext(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        add_ext(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_ext(cert, signer, NID_basic_constraints, "CA:FALSE");
        add_ext(cert, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    add_ext(cert, signer, NID_subject_key_identifier, "hash");
    check(X509_sign(cert, issuer_key ? issuer_key : key, EVP_sha256()) > 0, "sign");
    return cert;
}

TestPki make_pki() {
    TestPki p;
    EVP_PKEY *ca_key = EVP_EC_gen("P-256");
    EVP_PKEY *key = EVP_EC_gen("P-256");
    EVP_PKEY *rogue_ca_key = EVP_EC_gen("P-256");
    X509 *ca = make_cert("wemb test CA", ca_key, nullptr, nullptr, true);
    X509 *cert = make_cert("127.0.0.1", key, ca, ca_key, false);
    X509 *rogue_ca = make_cert("wemb test CA", rogue_ca_key, nullptr, nullptr, true);
    X509 *rogue = make_cert("127.0.0.1", key, rogue_ca, rogue_ca_key, false);
    p.ca_pem = pem_of([&](BIO *b) { return PEM_write_bio_X509(b, ca); });
    p.server_cert_pem = pem_of([&](BIO *b) { return PEM_write_bio_X509(b, cert); });
    p.server_key_pem = pem_of(
        [&](BIO *b) { return PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr); });
    p.rogue_cert_pem = pem_of([&](BIO *b) { return PEM_write_bio_X509(b, rogue); });
    p.rogue_key_pem = p.server_key_pem;
    X509_free(ca);
    X509_free(cert);
    X509_free(rogue_ca);
    X509_free(rogue);
    EVP_PKEY_free(ca_key);
    EVP_PKEY_free(key);
    EVP_PKEY_free(rogue_ca_key);
    p.ca_file =
        std::filesystem::temp_directory_path() / ("wemb-test-ca-" + std::to_string(::getpid()) + ".pem");
    std::ofstream(p.ca_file) << p.ca_pem;
    ::setenv("SSL_CERT_FILE", p.ca_file.c_str(), 1);
    std::atexit([] { std::filesystem::remove(pki().ca_file); });
    return p;
}

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

} // namespace

const TestPki &pki() {
    static const TestPki p = make_pki();
    return p;
}

struct TestServer::Impl {
    explicit Impl(TestServer &owner)
        : owner(owner), ssl(asio::ssl::context::tls_server),
          acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        const auto &p = pki();
        bool rogue = owner.kind_ == Kind::RogueHttps;
        const auto &cert = rogue ? p.rogue_cert_pem : p.server_cert_pem;
        const auto &key = rogue ? p.rogue_key_pem : p.server_key_pem;
        ssl.use_certificate_chain(asio::buffer(cert));
        ssl.use_private_key(asio::buffer(key), asio::ssl::context::pem);
    }

    template <class Stream> asio::awaitable<void> serve(Stream &stream) {
        beast::flat_buffer buffer;
        for (;;) {
            bhttp::request<bhttp::string_body> req;
            auto [ec, n] = co_await bhttp::async_read(stream, buffer, req, use_tuple);
            if (ec)
                co_return;
            Seen seen{std::string(req.method_string()),
                      std::string(req.target()),
                      std::string(req[bhttp::field::content_type]),
                      std::string(req[bhttp::field::authorization]),
                      std::string(req[bhttp::field::cache_control]),
                      req.body()};
            {
                std::lock_guard lock(owner.mutex_);
                owner.seen_.push_back(seen);
            }
            Reply reply = owner.handler_(seen);
            if (reply.mode == Reply::Mode::Vanish)
                co_return;
            asio::steady_timer timer(io);
            if (reply.delay.count() > 0) {
                timer.expires_after(reply.delay);
                co_await timer.async_wait(use_tuple);
            }
            if (reply.mode == Reply::Mode::BreakOff || reply.mode == Reply::Mode::Stall) {
                std::string head =
                    "HTTP/1.1 " + std::to_string(reply.status) + " OK\r\nContent-Length: " +
                    std::to_string(reply.body.size() + (reply.mode == Reply::Mode::BreakOff ? 50 : 0)) +
                    "\r\nContent-Type: application/json\r\n\r\n";
                std::string first = head + reply.body.substr(0, reply.body.size() / 2);
                co_await asio::async_write(stream, asio::buffer(first), use_tuple);
                if (reply.mode == Reply::Mode::BreakOff)
                    co_return;
                timer.expires_after(reply.stall);
                co_await timer.async_wait(use_tuple);
                std::string rest = reply.body.substr(reply.body.size() / 2);
                co_await asio::async_write(stream, asio::buffer(rest), use_tuple);
                continue;
            }
            bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(reply.status), 11};
            res.set(bhttp::field::content_type, "application/json");
            for (auto &[k, v] : reply.headers)
                res.set(k, v);
            res.body() = reply.body;
            res.keep_alive(req.keep_alive());
            res.prepare_payload();
            auto [wec, wn] = co_await bhttp::async_write(stream, res, use_tuple);
            if (wec || !req.keep_alive() || reply.mode == Reply::Mode::Close)
                co_return;
        }
    }

    asio::awaitable<void> session(tcp::socket socket) {
        ++owner.connections_;
        boost::system::error_code ignored;
        if (owner.kind_ == Kind::Http) {
            co_await serve(socket);
            socket.close(ignored);
            ++owner.closed_;
            co_return;
        }
        asio::ssl::stream<tcp::socket> stream(std::move(socket), ssl);
        auto [ec] = co_await stream.async_handshake(asio::ssl::stream_base::server, use_tuple);
        if (!ec)
            co_await serve(stream);
        stream.next_layer().close(ignored);
        ++owner.closed_;
    }

    asio::awaitable<void> accept_loop() {
        for (;;) {
            auto [ec, socket] = co_await acceptor.async_accept(use_tuple);
            if (ec)
                co_return;
            asio::co_spawn(io, session(std::move(socket)), asio::detached);
        }
    }

    TestServer &owner;
    asio::io_context io;
    asio::ssl::context ssl;
    tcp::acceptor acceptor;
    std::thread thread;
};

TestServer::TestServer(Handler handler, Kind kind) : kind_(kind), handler_(std::move(handler)) {
    impl_ = std::make_unique<Impl>(*this);
    port_ = impl_->acceptor.local_endpoint().port();
    asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
    impl_->thread = std::thread([this] { impl_->io.run(); });
}

TestServer::~TestServer() {
    impl_->io.stop();
    impl_->thread.join();
}

std::string TestServer::url(const std::string &path) const {
    return std::string(kind_ == Kind::Http ? "http" : "https") + "://127.0.0.1:" + std::to_string(port_) +
           path;
}

std::vector<Seen> TestServer::seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

std::size_t TestServer::count(const std::string &target) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (auto &s : seen_)
        n += s.target == target;
    return n;
}

} // namespace wemb_http::testing
