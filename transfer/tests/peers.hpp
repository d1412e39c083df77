// Peers of the media tests: one HTTPS server on loopback that plays the account service, the media
// service and the storage behind signed links (whose answers a handler decides, with declared lengths,
// slow bodies and redirects at will), and a chat core scripted to answer the link and upload frames.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "http/client.hpp"
#include "media/container.hpp"
#include "proto/records.hpp"
#include "runtime/background.hpp"
#include "session/accounts.hpp"
#include "transfer/server.hpp"

namespace wemb::media::testing {

namespace asio = boost::asio;
namespace v1 = wemb_proto::v1;

// One request as the server read it. Bodies above the kept size are only counted and hashed.
struct Seen {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::uint64_t body_size = 0;
    wemb_media::Digest body_sha256{};

    // The value of a header (names compared without case); empty when it is absent.
    std::string header(std::string_view name) const;
};

struct Answer {
    using Headers = std::vector<std::pair<std::string, std::string>>;
    // Every field after the status may be left out.
    Answer(unsigned status = 200, std::string body = {}, std::optional<std::uint64_t> declared = std::nullopt,
           bool chunked = false, Headers headers = {},
           std::chrono::milliseconds pause = std::chrono::milliseconds(0))
        : status(status), body(std::move(body)), declared(declared), chunked(chunked),
          headers(std::move(headers)), pause(pause) {}

    unsigned status = 200;
    std::string body;
    // The Content-Length to announce; the body's own length when unset. Ignored when chunked.
    std::optional<std::uint64_t> declared;
    bool chunked = false;
    Headers headers;
    // A pause after the first half of the body.
    std::chrono::milliseconds pause{0};
};

class Peer {
public:
    using Handler = std::function<Answer(const Seen &)>;
    explicit Peer(Handler handler);
    ~Peer();

    std::uint16_t port() const { return port_; }
    // "https://127.0.0.1:<port>".
    std::string base() const;
    std::vector<Seen> seen() const;
    std::size_t count(std::string_view method, std::string_view target_prefix) const;
    // Request bodies up to this size are kept whole.
    void keep_bodies_up_to(std::size_t bytes) { keep_ = bytes; }
    // Called on the server's thread for every piece of a request body as it arrives.
    void on_body_piece(std::function<void()> hook);
    // The SHA-256 and length of the bodies of every PUT since the last call, one after another.
    std::pair<wemb_media::Digest, std::uint64_t> put_digest();

private:
    struct Impl;
    friend struct Impl;
    std::unique_ptr<Impl> impl_;
    std::uint16_t port_ = 0;
    Handler handler_;
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
    std::atomic<std::size_t> keep_{64 * 1024 * 1024};
    std::function<void()> piece_hook_;
    std::optional<wemb_media::Sha256> put_sha_;
    std::uint64_t put_bytes_ = 0;
};

// A chat core that answers each frame with what the script gives for it.
class ScriptedCore final : public CoreLink {
public:
    using Script = std::function<v1::Response(const v1::ClientFrame &)>;
    explicit ScriptedCore(Script script) : script_(std::move(script)) {}
    asio::awaitable<Outcome<std::string>> request(std::string frame) override;

    std::vector<v1::ClientFrame> frames() const;
    // The next requests fail with this text.
    void fail_with(std::optional<std::string> text);
    // The next answers are these bytes, whatever was asked.
    void answer_raw(std::optional<std::string> bytes);

private:
    Script script_;
    mutable std::mutex mutex_;
    std::vector<v1::ClientFrame> frames_;
    std::optional<std::string> failure_;
    std::optional<std::string> raw_;
};

// The account client's side of a signed-in account on the peer, whose chat session lies at the peer.
struct Account {
    wemb_session::Accounts accounts;
    wemb_http::ClientHttp http;
    wemb_http::ClientHttp storage;
};
Account signed_in(Peer &peer);

// The account service part of a handler: sign-in, "/chat/session" (counted by the peer) and "/me".
std::optional<Answer> account_answer(const Seen &seen, const std::string &chat_url,
                                     const std::string &ticket);

// Runs an awaitable on the background runtime and waits for its result.
template <class T> T run(asio::awaitable<T> task) {
    std::promise<T> promise;
    auto result = promise.get_future();
    auto body = [](asio::awaitable<T> task, std::promise<T> &promise) -> asio::awaitable<void> {
        promise.set_value(co_await std::move(task));
    }(std::move(task), promise);
    asio::co_spawn(wemb_runtime::background_runtime().executor(), std::move(body),
                   [&promise](std::exception_ptr e) {
                       if (e) {
                           promise.set_exception(e);
                       }
                   });
    return result.get();
}

// The content of n bytes used throughout: not a repeating pattern within a segment.
std::string content_of(std::size_t n, unsigned seed = 1);

// Opens a stored object with the segment format rebuilt from its description, beside the container's
// own code: HKDF-SHA-256 of the key and salt with the label, then AES-256-GCM per segment with the nonce
// prefix, the big-endian segment number and the last flag. Nothing when any check fails.
std::optional<std::string> open_independently(std::string_view stored, std::span<const std::uint8_t> key,
                                              std::uint64_t size);

} // namespace wemb::media::testing
