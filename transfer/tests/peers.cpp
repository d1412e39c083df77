/*
 * Plays the far side of media transfers for the tests. One thread runs the HTTPS server: an accept
 * loop starts a coroutine per connection, which reads requests in turn, hashes their bodies piece
 * by piece, asks the handler for an answer, records the request and writes the answer. Tests read
 * the records and the running PUT digest from their own thread, so a mutex guards that state. The
 * scripted core records frames and answers in memory, with no network. signed_in needs a peer
 * whose handler already answers the sign-in, and open_independently decrypts what a peer received.
 */
#include "transfer/tests/peers.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include "base/text.hpp"
#include "http/tests/server.hpp"
#include "http/tls.hpp"
#include "proto/codec.hpp"
#include "session/tests/account_service.hpp"

namespace wemb::media::testing {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
// Awaits with this token return the error code as a value instead of throwing, so an ordinary
// disconnect ends a coroutine quietly.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// The first match wins when a name is repeated. A header sent with an empty value reads the same
// as one that was not sent.
std::string Seen::header(std::string_view name) const {
    for (const auto &[key, value] : headers) {
        if (wemb_base::equal_ascii_nocase(key, name)) {
            return value;
        }
    }
    return {};
}

struct Peer::Impl {
    // The socket is already listening when construction ends, so a client may connect before the
    // server's thread runs. The reuse option needs an open socket and must be set before the bind
    // to have effect.
    explicit Impl(Peer &owner) : owner(owner), tls(asio::ssl::context::tls_server) {
        const auto &pki = wemb_http::testing::pki();
        tls.use_certificate_chain(asio::buffer(pki.server_cert_pem));
        tls.use_private_key(asio::buffer(pki.server_key_pem), asio::ssl::context::pem);
        acceptor.open(tcp::v4());
        acceptor.set_option(tcp::acceptor::reuse_address(true));
        // Port 0 lets the system pick a free port, which the Peer constructor reads back.
        acceptor.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        acceptor.listen();
    }

    asio::awaitable<void> accept_loop() {
        for (;;) {
            auto [ec, socket] = co_await acceptor.async_accept(use_tuple);
            if (ec) {
                co_return;
            }
            // A coroutine of its own for each connection keeps a paused answer on one from holding
            // up the others.
            asio::co_spawn(context, serve(std::move(socket)), asio::detached);
        }
    }

    // The bytes are not copied, so the caller keeps them alive until the write ends. The result of
    // the write is dropped.
    asio::awaitable<void> write_raw(beast::ssl_stream<beast::tcp_stream> &stream, std::string_view bytes) {
        co_await asio::async_write(stream, asio::buffer(bytes.data(), bytes.size()), use_tuple);
    }

    asio::awaitable<void> serve(tcp::socket socket) {
        beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), tls);
        auto [hec] = co_await stream.async_handshake(asio::ssl::stream_base::server, use_tuple);
        if (hec) {
            co_return;
        }
        // Kept across requests, because a read may already have taken in the start of the next
        // request on the same connection.
        beast::flat_buffer buffer;
        std::vector<char> piece(64 * 1024);
        for (;;) {
            // A parser handles one message, so each request gets a new one.
            bhttp::request_parser<bhttp::buffer_body> parser;
            // The library's default limit for request bodies is 1 MB, which larger uploads would
            // exceed.
            parser.body_limit(boost::none);
            auto [rec, rn] = co_await bhttp::async_read_header(stream, buffer, parser, use_tuple);
            (void)rn;
            // A client that closes the connection between requests also ends up here.
            if (rec) {
                co_return;
            }
            Seen seen;
            seen.method = std::string(parser.get().method_string());
            seen.target = std::string(parser.get().target());
            for (const auto &field : parser.get()) {
                seen.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
            }
            auto sha = *wemb_media::Sha256::create();
            // Read once, so a limit changed midway does not apply to half a body.
            const std::size_t keep = owner.keep_.load();
            while (!parser.is_done()) {
                // The parser moves this pointer and size forward as it fills the piece, so both
                // are set again before every read.
                parser.get().body().data = piece.data();
                parser.get().body().size = piece.size();
                auto [bec, bn] = co_await bhttp::async_read(stream, buffer, parser, use_tuple);
                (void)bn;
                // The piece is full and the body goes on, which is the normal course for a long
                // body.
                if (bec == bhttp::error::need_buffer) {
                    bec = {};
                }
                if (bec) {
                    co_return;
                }
                // The size field now holds the room left over: with 60,536 of 65,536 bytes unused,
                // 5,000 arrived.
                const std::size_t got = piece.size() - parser.get().body().size;
                sha.update(std::span(reinterpret_cast<const std::uint8_t *>(piece.data()), got));
                seen.body_size += got;
                // A piece that does not fit is skipped, yet a smaller one after it may fit. With a
                // limit of 100, pieces of 80, 30 and 10 leave 90 bytes with a gap, which is why
                // the sizes are compared after the loop.
                if (seen.body.size() + got <= keep) {
                    seen.body.append(piece.data(), got);
                }
                // Copied under the lock and called after its release, so the hook may itself call
                // the peer's locking methods.
                std::function<void()> hook;
                {
                    const std::lock_guard lock(owner.mutex_);
                    hook = owner.piece_hook_;
                    if (seen.method == "PUT") {
                        // The hash starts with the first PUT piece after put_digest. Pieces are
                        // added in order of arrival over all connections, so the digest matches a
                        // whole object just when its parts come one after another in order.
                        if (!owner.put_sha_) {
                            owner.put_sha_.emplace(*wemb_media::Sha256::create());
                        }
                        owner.put_sha_->update(
                            std::span(reinterpret_cast<const std::uint8_t *>(piece.data()), got));
                        owner.put_bytes_ += got;
                    }
                }
                if (hook) {
                    hook();
                }
            }
            seen.body_sha256 = *sha.finish();
            if (seen.body.size() != seen.body_size) {
                seen.body.clear();
            }
            // Runs without the lock, so a handler may call seen() or count(); the current request
            // is not among them yet. It is recorded before the answer is written, so a client that
            // has its answer finds its request there.
            Answer answer = owner.handler_(seen);
            {
                const std::lock_guard lock(owner.mutex_);
                owner.seen_.push_back(std::move(seen));
            }
            // Written as plain text, so a declared length goes out as given even when the body has
            // another size.
            std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\n";
            for (const auto &[name, value] : answer.headers) {
                head += name + ": " + value + "\r\n";
            }
            if (answer.chunked) {
                head += "Transfer-Encoding: chunked\r\n";
            } else {
                head += "Content-Length: " + std::to_string(answer.declared.value_or(answer.body.size())) +
                        "\r\n";
            }
            head += "\r\n";
            co_await write_raw(stream, head);
            auto send = [&](std::string_view part) -> asio::awaitable<void> {
                // A chunk of size zero marks the end of a chunked body, so an empty part would end
                // it early. A one-byte body with a pause has such a part, as its first half is 0
                // bytes.
                if (part.empty()) {
                    co_return;
                }
                if (answer.chunked) {
                    char size[32];
                    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
                    co_await write_raw(stream, size);
                    co_await write_raw(stream, part);
                    co_await write_raw(stream, "\r\n");
                } else {
                    co_await write_raw(stream, part);
                }
            };
            const std::string_view body(answer.body);
            // With a pause, 5 bytes go out as 2 and then 3; without one the first send carries
            // everything.
            const std::size_t half = answer.pause.count() > 0 ? body.size() / 2 : body.size();
            co_await send(body.substr(0, half));
            if (answer.pause.count() > 0) {
                asio::steady_timer timer(context, answer.pause);
                co_await timer.async_wait(use_tuple);
                co_await send(body.substr(half));
            }
            if (answer.chunked) {
                co_await write_raw(stream, "0\r\n\r\n");
            }
            // With 10 bytes declared and 4 sent, the client still waits for 6, and closing ends
            // that wait. A chunked answer never announced the declared value, so it is left out
            // here.
            if (!answer.chunked && answer.declared && *answer.declared != answer.body.size()) {
                // The announced length was not kept: the connection cannot go on.
                beast::get_lowest_layer(stream).close();
                co_return;
            }
        }
    }

    Peer &owner;
    // Declared before the acceptor, which is built from it.
    asio::io_context context;
    asio::ssl::context tls;
    tcp::acceptor acceptor{context};
    std::thread thread;
};

// The thread starts last: the port is then known, and the accept loop is already queued. Without
// queued work, run() would return at once.
Peer::Peer(Handler handler) : handler_(std::move(handler)) {
    impl_ = std::make_unique<Impl>(*this);
    port_ = impl_->acceptor.local_endpoint().port();
    asio::co_spawn(impl_->context, impl_->accept_loop(), asio::detached);
    impl_->thread = std::thread([this] { impl_->context.run(); });
}

Peer::~Peer() {
    // The accept loop keeps run() busy, so joining without stopping first would wait forever. The
    // join comes before any member that the coroutines use is destroyed.
    impl_->context.stop();
    impl_->thread.join();
}

std::string Peer::base() const {
    return "https://127.0.0.1:" + std::to_string(port_);
}

std::vector<Seen> Peer::seen() const {
    const std::lock_guard lock(mutex_);
    return seen_;
}

// An empty prefix matches every target, while the method must match exactly, case included.
std::size_t Peer::count(std::string_view method, std::string_view target_prefix) const {
    const std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(seen_.begin(), seen_.end(), [&](const Seen &s) {
        return s.method == method && std::string_view(s.target).starts_with(target_prefix);
    }));
}

// Finishing uses up the hash, so it is dropped and the next PUT begins a new one. With no PUT
// since the last call, the result is the digest of empty input and length 0.
std::pair<wemb_media::Digest, std::uint64_t> Peer::put_digest() {
    const std::lock_guard lock(mutex_);
    std::pair<wemb_media::Digest, std::uint64_t> out{*wemb_media::Sha256::of({}), put_bytes_};
    if (put_sha_) {
        out.first = *put_sha_->finish();
    }
    put_sha_.reset();
    put_bytes_ = 0;
    return out;
}

// An empty function turns the hook off. A piece in progress may still call the copy it took
// earlier.
void Peer::on_body_piece(std::function<void()> hook) {
    const std::lock_guard lock(mutex_);
    piece_hook_ = std::move(hook);
}

// A set failure goes before raw bytes, and raw bytes before the script. Frames that decode are
// recorded in all three cases; one that does not is left out, and the script then gets an empty
// frame. The script runs after the lock is released, so it may call frames().
asio::awaitable<Outcome<std::string>> ScriptedCore::request(std::string frame) {
    auto decoded = wemb_proto::decode<v1::ClientFrame>(frame);
    std::optional<std::string> failure;
    std::optional<std::string> raw;
    {
        const std::lock_guard lock(mutex_);
        if (decoded) {
            frames_.push_back(*decoded);
        }
        failure = failure_;
        raw = raw_;
    }
    if (failure) {
        co_return std::unexpected(*failure);
    }
    if (raw) {
        co_return *raw;
    }
    v1::ServerFrame answer;
    *answer.mutable_response() = script_(decoded ? *decoded : v1::ClientFrame());
    co_return wemb_proto::encode(answer);
}

std::vector<v1::ClientFrame> ScriptedCore::frames() const {
    const std::lock_guard lock(mutex_);
    return frames_;
}

// Stays in force for every later request until it is called with nullopt.
void ScriptedCore::fail_with(std::optional<std::string> text) {
    const std::lock_guard lock(mutex_);
    failure_ = std::move(text);
}

void ScriptedCore::answer_raw(std::optional<std::string> bytes) {
    const std::lock_guard lock(mutex_);
    raw_ = std::move(bytes);
}

// Targets are compared whole and the method is not looked at. Nothing is returned for other
// targets, which leaves them to the caller's own handler.
std::optional<Answer> account_answer(const Seen &seen, const std::string &chat_url,
                                     const std::string &ticket) {
    if (seen.target == "/auth/password") {
        return Answer{200, R"({"success":true,"access_token":"a1","refresh_token":"r1"})"};
    }
    if (seen.target == "/me") {
        return Answer{200, R"({"user":{"id":"u1","full_name":"Анна"}})"};
    }
    if (seen.target == "/chat/session") {
        nlohmann::json body = {{"url", chat_url}, {"ticket", ticket}};
        return Answer{200, body.dump()};
    }
    return std::nullopt;
}

Account signed_in(Peer &peer) {
    const auto &tls = wemb_http::tls::build_config(wemb_http::testing::pki().ca_file);
    auto http = wemb_http::ClientHttp::create(tls, nullptr, nullptr);
    auto storage = wemb_http::ClientHttp::create(tls, nullptr, nullptr);
    auto store = std::make_shared<wemb_session::testing::MemoryStore>();
    wemb_session::Accounts accounts(peer.base(), std::make_shared<wemb_http::ClientHttp>(*http), store,
                                    wemb_session::Device{"Linux", "0.1", "test"}, true);
    auto signed_in =
        run(accounts.sign_in("/auth/password", wemb_session::Accounts::fields(
                                                   {{"email", "anna@example.org"}, {"password", "pw"}})));
    // Throws because a gtest assertion that returns cannot be used in a function with a result.
    if (!signed_in) {
        throw std::runtime_error("the test account does not sign in: " + signed_in.error().message);
    }
    return Account{accounts, *http, *storage};
}

std::string content_of(std::size_t n, unsigned seed) {
    std::string bytes(n, '\0');
    // The same n and seed always give the same bytes. A state of zero would stay zero, and small
    // seeds cannot cancel the start value.
    std::uint32_t x = 2463534242u ^ seed;
    for (std::size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = static_cast<char>(x);
    }
    return bytes;
}

std::optional<std::string> open_independently(std::string_view stored, std::span<const std::uint8_t> key,
                                              std::uint64_t size) {
    constexpr std::size_t segment = 65'536;
    // The first byte gives the header's length, 40: itself, 32 bytes of salt and 7 of nonce
    // prefix. The least object is that header and one 16-byte tag, 56 bytes.
    if (stored.size() < 56 || static_cast<unsigned char>(stored[0]) != 40 || key.size() != 32) {
        return std::nullopt;
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(stored.data());
    unsigned char aes[32];
    // Passed in as the room available, which is also how many key bytes the derivation produces.
    std::size_t aes_length = sizeof aes;
    EVP_PKEY_CTX *kdf = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
    const bool derived =
        kdf != nullptr && EVP_PKEY_derive_init(kdf) == 1 &&
        EVP_PKEY_CTX_set_hkdf_md(kdf, EVP_sha256()) == 1 &&
        EVP_PKEY_CTX_set1_hkdf_salt(kdf, bytes + 1, 32) == 1 &&
        EVP_PKEY_CTX_set1_hkdf_key(kdf, key.data(), 32) == 1 &&
        EVP_PKEY_CTX_add1_hkdf_info(kdf, reinterpret_cast<const unsigned char *>("wemb-media-v1"), 13) == 1 &&
        EVP_PKEY_derive(kdf, aes, &aes_length) == 1;
    EVP_PKEY_CTX_free(kdf);
    if (!derived) {
        return std::nullopt;
    }
    // Rounded up: 70,000 stored bytes make two segments, the second 4,464 bytes long.
    const std::size_t segments = (stored.size() + segment - 1) / segment;
    std::string plain;
    for (std::size_t i = 0; i < segments; ++i) {
        // The header counts towards the first segment, so that one holds 65,536 - 40 - 16 = 65,480
        // bytes of content and a later full one 65,520.
        const std::size_t start = i == 0 ? 40 : segment * i;
        const std::size_t end = std::min(stored.size(), segment * (i + 1));
        if (end - start < 16) {
            return std::nullopt;
        }
        unsigned char nonce[12];
        std::memcpy(nonce, bytes + 33, 7);
        nonce[7] = static_cast<unsigned char>(i >> 24);
        nonce[8] = static_cast<unsigned char>(i >> 16);
        nonce[9] = static_cast<unsigned char>(i >> 8);
        nonce[10] = static_cast<unsigned char>(i);
        // An object cut at a segment border fails here, because its new last segment was sealed
        // with 0 in this place.
        nonce[11] = i + 1 == segments ? 1 : 0;
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        std::string out(end - start - 16, '\0');
        int n = 0;
        int last = 0;
        // The tag is set before the final call, which is the step that checks it; decrypted bytes
        // count for nothing until that call succeeds.
        const bool opened =
            ctx != nullptr && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, aes, nonce) == 1 &&
            EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n, bytes + start,
                              static_cast<int>(out.size())) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16,
                                const_cast<unsigned char *>(bytes + end - 16)) == 1 &&
            EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + n, &last) == 1;
        EVP_CIPHER_CTX_free(ctx);
        if (!opened) {
            return std::nullopt;
        }
        plain += out;
    }
    if (plain.size() < size) {
        return std::nullopt;
    }
    // The segments may hold more than the content, so whatever follows the given size is cut off.
    plain.resize(size);
    return plain;
}

} // namespace wemb::media::testing
