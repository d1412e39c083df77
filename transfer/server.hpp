// The client of the media service of one account: the chat session ticket and its cache, the service's
// own pictures, signed storage links and their cache, downloads of sealed objects (checked against the
// hosts the chat server named), and the uploads of queued attachments, chat photos and stickers.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "chat-core/core.hpp"
#include "http/client.hpp"
#include "net/transport.hpp"
#include "proto/records.hpp"
#include "runtime/async_mutex.hpp"
#include "session/accounts.hpp"
#include "store/media_cache.hpp"
#include "sync/send_config.hpp"
#include "transfer/spool.hpp"

namespace wemb::media {

namespace asio = boost::asio;
namespace v1 = wemb_proto::v1;

// A result or the text to show (or log) for its failure.
template <class T> using Outcome = std::expected<T, std::string>;

// What the record asks of the account's chat core: one encoded client frame in, the encoded answering
// ServerFrame out, or the core's failure text.
class CoreLink {
public:
    virtual ~CoreLink() = default;
    virtual asio::awaitable<Outcome<std::string>> request(std::string frame) = 0;
};

// The link over a real chat core.
std::shared_ptr<CoreLink> core_link(wemb_core::chat::ChatCore core);

// Receives a download as it arrives; a text ends it.
using ChunkSink = std::function<std::expected<void, std::string>(std::span<const std::uint8_t>)>;

// The HTTP base of the media service for a chat session endpoint: "wss" gives "https" for any host,
// "ws" gives "http" only for localhost, 127.0.0.1 and [::1]; the port only when the URL names one.
std::optional<std::string> media_base(const wemb_net::transport::Endpoint &endpoint);

// The application/x-www-form-urlencoded serialisation of a value ("+" for a space).
std::string form_encoded(std::string_view text);

// The stored length of a sealed object of n content bytes; nothing beyond the container's segment count.
std::optional<std::uint64_t> stored_size(std::uint64_t n);

// The most bytes of one object held in memory, by its kind: the declared size of a download is checked
// against it before anything is fetched, and a buffer grows only as data arrives.
std::uint64_t memory_limit(wemb::cache::Kind kind);

// The most bytes of a picture or preview that the service itself serves.
inline constexpr std::uint64_t picture_limit = 64ull * 1024 * 1024;

// The way the record reaches the network and the disk. Copies share their clients.
struct Parts {
    wemb_session::Accounts accounts;
    // Sends requests that carry the ticket; passes through the process's route.
    wemb_http::ClientHttp account_http;
    // For storage links only: no credentials, no route, no redirects.
    wemb_http::ClientHttp storage_http;
    // The account's media cache, when it has one.
    std::shared_ptr<wemb::cache::MediaCache> cache;
};

class Server : public std::enable_shared_from_this<Server> {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    static std::shared_ptr<Server> create(Parts parts);
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Set once, when the account's chat core is open; later calls change nothing.
    void set_core(std::shared_ptr<CoreLink> core);
    void set_core(wemb_core::chat::ChatCore core) { set_core(core_link(std::move(core))); }
    // The chat server's media hosts; replaced only when they differ.
    void set_hosts(std::vector<std::string> hosts);
    std::vector<std::string> hosts() const;
    // On when the chat server offers "encrypted_media" and names media hosts.
    void set_encrypted(bool on) { encrypted_.store(on); }
    bool encrypted() const { return encrypted_.load(); }

    const wemb_session::Accounts &accounts() const { return parts_.accounts; }
    const std::shared_ptr<wemb::cache::MediaCache> &cache() const { return parts_.cache; }
    // Tests move time on.
    void set_clock(WallClock now) { now_ = std::move(now); }

    // The chat session endpoint, reused for 45 seconds; concurrent callers share one fetch.
    asio::awaitable<Outcome<wemb_net::transport::Endpoint>> ticket();
    // Empties the ticket cache, so that the next request fetches a new ticket.
    asio::awaitable<void> forget_ticket();

    // A picture the service serves under "/chat/<path>/<id>", authorised by the ticket.
    asio::awaitable<Outcome<std::string>> bytes(std::string path, std::string id, std::string failure,
                                                std::uint64_t limit = picture_limit);
    // A signed storage link of an object, cached until a minute before it expires.
    asio::awaitable<std::optional<std::string>> link(std::string object, bool story);
    // Fetches the stored object from its link into the sink: at most two attempts (a 403 forgets the
    // link), only from the named hosts, exactly `expected` bytes.
    asio::awaitable<bool> download(std::string object, bool story, std::uint64_t expected, ChunkSink sink);
    // Downloads, checks and opens a registered sealed object; the failure text is the caller's.
    asio::awaitable<Outcome<std::string>> sealed(std::string object, std::string failure, bool story,
                                                 wemb::cache::Kind kind = wemb::cache::Kind::Photo);
    // Downloads a sealed object straight into the media cache's writer and finishes it.
    asio::awaitable<bool> sealed_into(std::string object, std::uint64_t stored, wemb::cache::Writer writer);
    // A sticker picture from "/stickers/file/<id>.png".
    asio::awaitable<Outcome<std::string>> sticker_file(std::string file_id);

    // The photo of a chat, put with one PUT under "/chat/photos/".
    asio::awaitable<Outcome<void>> put_photo(std::string photo_id, std::int64_t conversation,
                                             std::string picture);
    // A made sticker's picture; gives the stored file's id.
    asio::awaitable<Outcome<std::string>> put_sticker(std::string path, std::string picture);

    // The send queue's upload of one attachment: sealed when the switch is on, else plain.
    asio::awaitable<wemb_sync::send::UploadResult> upload(wemb_sync::send::UploadJob job);
    asio::awaitable<std::expected<void, wemb_sync::send::UploadError>> put(wemb_sync::send::UploadJob job);
    asio::awaitable<std::expected<v1::MediaFile, wemb_sync::send::UploadError>>
    put_sealed(wemb_sync::send::UploadJob job);
    // One request over the chat connection; the answer's result or the upload's error.
    asio::awaitable<std::expected<v1::Response, wemb_sync::send::UploadError>> ask(std::string op);
    // One PUT of a body to a storage link.
    asio::awaitable<std::expected<void, wemb_sync::send::UploadError>> put_part(v1::MediaLink link,
                                                                                wemb_http::BodySource body);

    // Seals one content into a spool file and runs the storage protocol for it: a descriptor with
    // only object, key, sha256 and size set.
    asio::awaitable<std::expected<v1::MediaFile, wemb_sync::send::UploadError>>
    seal_and_put(Content content, std::int64_t conversation);

private:
    explicit Server(Parts parts) : parts_(std::move(parts)) {}

    asio::awaitable<std::expected<void, wemb_sync::send::UploadError>>
    put_parts(const v1::MediaUploadResult &begun, std::shared_ptr<const Spool> stored);

    Parts parts_;
    WallClock now_ = [] { return std::chrono::system_clock::now(); };

    wemb_runtime::AsyncMutex ticket_mutex_;
    std::optional<std::pair<std::chrono::system_clock::time_point, wemb_net::transport::Endpoint>> ticket_;

    mutable std::mutex core_mutex_;
    std::shared_ptr<CoreLink> core_;

    mutable std::mutex hosts_mutex_;
    std::vector<std::string> hosts_;
    std::atomic<bool> encrypted_{false};

    std::mutex links_mutex_;
    std::map<std::string, std::pair<std::string, std::chrono::system_clock::time_point>> links_;
};

// The send queue's uploader: every attachment goes through the account's media record.
class Upload final : public wemb_sync::send::Uploader {
public:
    explicit Upload(std::shared_ptr<Server> server) : server_(std::move(server)) {}
    asio::awaitable<wemb_sync::send::UploadResult> upload(wemb_sync::send::UploadJob job) override;

private:
    std::shared_ptr<Server> server_;
};

// The transient error of an answer the upload cannot use.
wemb_sync::send::UploadError bad_answer();

} // namespace wemb::media
