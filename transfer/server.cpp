/*
 * Moves media between the chat client and its servers. Requests to the media service take an
 * endpoint and ticket from ticket() and derive the base address from it. Sealed objects go another
 * way: link asks the chat core for a storage address, download streams the body and checks its
 * length, and sealed or sealed_into takes the bytes, into memory or a cache writer. The ticket,
 * core, links and hosts are shared between calls, each under its own mutex. Only the ticket's
 * mutex, an awaitable one, is held across a co_await.
 */
#include "transfer/server.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <sys/mman.h>

#include <boost/asio/post.hpp>
#include <openssl/crypto.h>

#include <boost/url/parse.hpp>
#include <spdlog/spdlog.h>

#include "base/percent.hpp"
#include "base/text.hpp"
#include "media/sealed.hpp"
#include "proto/codec.hpp"
#include "proto/media_requests.hpp"
#include "proto/rules/sticker_ops.hpp"
#include "transfer/blocking.hpp"
#include "transfer/log.hpp"
#include "transfer/texts.hpp"

namespace wemb::media {

namespace http = wemb_http;
using std::chrono::system_clock;

namespace {

constexpr auto ticket_lifetime = std::chrono::seconds(45);

// Fits a ChatCore to the CoreLink interface; of an error only its message is kept.
class ChatCoreLink final : public CoreLink {
public:
    explicit ChatCoreLink(wemb_core::chat::ChatCore core) : core_(std::move(core)) {}
    asio::awaitable<Outcome<std::string>> request(std::string frame) override {
        auto answer = co_await core_.request(std::move(frame));
        if (!answer) {
            co_return std::unexpected(answer.error().message);
        }
        co_return std::move(*answer);
    }

private:
    wemb_core::chat::ChatCore core_;
};

// Collects a small reply body, refusing one above the limit as soon as it shows.
struct Collected {
    std::uint16_t status = 0;
    std::string body;
};

// The sink shares `into` with the caller, who reads the body after the exchange. A declared length
// above the limit is refused before any body arrives; the check on chunks catches answers that
// declare none.
http::ReplySink collecting(std::shared_ptr<Collected> into, std::uint64_t limit) {
    http::ReplySink sink;
    sink.head = [into, limit](std::uint16_t status,
                              std::optional<std::uint64_t> length) -> std::expected<void, std::string> {
        into->status = status;
        if (length && *length > limit) {
            return std::unexpected(std::string("the answer is too large"));
        }
        return {};
    };
    sink.chunk = [into, limit](std::span<const std::uint8_t> bytes) -> std::expected<void, std::string> {
        // The body never grows past the limit, so the subtraction cannot wrap. With a limit of 100
        // and 90 bytes held, a chunk of 10 fits and one of 11 is refused.
        if (bytes.size() > limit - into->body.size()) {
            return std::unexpected(std::string("the answer is too large"));
        }
        into->body.append(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        return {};
    };
    return sink;
}

std::string lowered(std::string_view text) {
    return wemb_base::ascii_lower(text);
}

} // namespace

// The predicate picks the bytes to escape. A space is let through for the last step, and a plus
// sign in the text is already escaped by then, so the two cannot be confused.
std::string form_encoded(std::string_view text) {
    std::string out;
    wemb_base::percent::append_encoded(out, text, [](unsigned char b) {
        return !((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '*' ||
                 b == '-' || b == '.' || b == '_' || b == ' ');
    });
    // A form writes a space as "+".
    std::replace(out.begin(), out.end(), ' ', '+');
    return out;
}

std::shared_ptr<CoreLink> core_link(wemb_core::chat::ChatCore core) {
    return std::make_shared<ChatCoreLink>(std::move(core));
}

// Keeps the host and port and drops the path: a wss endpoint on port 8443 gives an https base on
// port 8443. Plain ws is accepted only for the three loopback spellings, so the ticket does not
// cross a network unencrypted.
std::optional<std::string> media_base(const wemb_net::transport::Endpoint &endpoint) {
    const auto &url = endpoint.url;
    if (!url.has_authority() || url.encoded_host().empty()) {
        return std::nullopt;
    }
    const std::string host(url.encoded_host());
    std::string scheme;
    if (url.scheme_id() == boost::urls::scheme::wss) {
        scheme = "https";
    } else if (url.scheme_id() == boost::urls::scheme::ws &&
               (host == "localhost" || host == "127.0.0.1" || host == "[::1]")) {
        scheme = "http";
    } else {
        return std::nullopt;
    }
    std::string base = scheme + "://" + host;
    // Without a port the base names none, and the default of the new scheme applies.
    if (url.has_port() && !url.port().empty()) {
        base += ":" + std::string(url.port());
    }
    return base;
}

// The length of an object in its sealed form for n bytes of content; nothing when no layout exists
// for that size.
std::optional<std::uint64_t> stored_size(std::uint64_t n) {
    auto layout = wemb_media::Layout::for_size(n);
    if (!layout) {
        return std::nullopt;
    }
    return layout->stored;
}

// The most a sealed object may take in memory, compared in sealed() with its stored size, not its
// content size. With no default case, compilers can warn when a new kind is not handled.
std::uint64_t memory_limit(wemb::cache::Kind kind) {
    switch (kind) {
    case wemb::cache::Kind::Photo:
    case wemb::cache::Kind::Voice:
        return 64ull * 1024 * 1024;
    case wemb::cache::Kind::Video:
    case wemb::cache::Kind::Circle:
    case wemb::cache::Kind::File:
        break;
    }
    return 512ull * 1024 * 1024;
}

std::shared_ptr<Server> Server::create(Parts parts) {
    return std::shared_ptr<Server>(new Server(std::move(parts)));
}

// The first core stays for good; later calls change nothing.
void Server::set_core(std::shared_ptr<CoreLink> core) {
    const std::lock_guard lock(core_mutex_);
    if (!core_) {
        core_ = std::move(core);
    }
}

void Server::set_hosts(std::vector<std::string> hosts) {
    const std::lock_guard lock(hosts_mutex_);
    if (hosts != hosts_) {
        hosts_ = std::move(hosts);
    }
}

// Returns a copy, so the caller can go through the list without holding the lock.
std::vector<std::string> Server::hosts() const {
    const std::lock_guard lock(hosts_mutex_);
    return hosts_;
}

// The lock is held during the fetch as well, so callers arriving together wait and share one new
// ticket instead of fetching one each.
asio::awaitable<Outcome<wemb_net::transport::Endpoint>> Server::ticket() {
    auto held = co_await ticket_mutex_.lock();
    const auto now = now_();
    // A ticket 44 seconds old is reused, one 45 seconds old is replaced. If the system clock was
    // set back, the ticket seems to come from the future and is kept.
    if (ticket_ && (now - ticket_->first < ticket_lifetime || ticket_->first > now)) {
        co_return ticket_->second;
    }
    auto fetched = co_await parts_.accounts.chat_ticket();
    if (!fetched) {
        co_return std::unexpected(std::move(fetched.error().message));
    }
    // `now` was read before the fetch, so the time the fetch took counts towards the ticket's age.
    ticket_.emplace(now, *fetched);
    co_return std::move(*fetched);
}

// Called after a 401 so that the next request fetches a new ticket. It takes the same mutex as
// ticket(), so it must not be awaited while that is held.
asio::awaitable<void> Server::forget_ticket() {
    auto held = co_await ticket_mutex_.lock();
    ticket_.reset();
}

// The caller's `failure` text covers every failure except that of getting a ticket, which keeps
// its own. `path` and `id` go into the address unchanged, so they must already be fit for one. A
// 401 drops the ticket but does not repeat the request.
asio::awaitable<Outcome<std::string>> Server::bytes(std::string path, std::string id, std::string failure,
                                                    std::uint64_t limit) {
    auto endpoint = co_await ticket();
    if (!endpoint) {
        co_return std::unexpected(std::move(endpoint.error()));
    }
    auto base = media_base(*endpoint);
    if (!base) {
        co_return std::unexpected(std::move(failure));
    }
    http::StreamRequest request;
    request.url = *base + "/chat/" + path + "/" + id;
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + endpoint->ticket}};
    auto reply = std::make_shared<Collected>();
    auto sink = collecting(reply, limit);
    auto status = co_await parts_.account_http.exchange(std::move(request), std::move(sink));
    if (!status) {
        co_return std::unexpected(std::move(failure));
    }
    if (*status == 200) {
        co_return std::move(reply->body);
    }
    if (*status == 401) {
        co_await forget_ticket();
    }
    co_return std::unexpected(std::move(failure));
}

// Gives the storage address of an object, from the cache while it is fresh, else from the chat
// core. Ids are lowered for the cache, so spellings that differ in case share an entry, while the
// request carries the id as given.
asio::awaitable<std::optional<std::string>> Server::link(std::string object, bool story) {
    const std::string id = lowered(object);
    {
        const std::lock_guard lock(links_mutex_);
        auto it = links_.find(id);
        if (it != links_.end() && now_() < it->second.second) {
            co_return it->second.first;
        }
    }
    // The pointer is copied out because a std::mutex must not stay locked while the coroutine
    // waits for the answer.
    std::shared_ptr<CoreLink> core;
    {
        const std::lock_guard lock(core_mutex_);
        core = core_;
    }
    if (!core) {
        co_return std::nullopt;
    }
    auto encoded = wemb_proto::media_requests::object_link(object, story);
    auto answer = co_await core->request(std::move(encoded));
    if (!answer) {
        co_return std::nullopt;
    }
    auto decoded = wemb_proto::decode<v1::ServerFrame>(*answer);
    if (!decoded || !decoded->has_response()) {
        co_return std::nullopt;
    }
    const v1::Response &response = decoded->response();
    const v1::MediaUrlsResult *result = nullptr;
    if (response.has_media_urls()) {
        result = &response.media_urls();
    } else if (response.has_story_media_urls()) {
        result = &response.story_media_urls();
    } else {
        co_return std::nullopt;
    }
    // Links are dropped a minute early so that one is not handed out just before it ends: 300
    // seconds are kept for 240. For 30 the result is held at 0, so the link serves this call but
    // is not reused. The 64-bit type keeps the subtraction from wrapping.
    const auto expiry =
        now_() + std::chrono::seconds(std::max<std::int64_t>(0, std::int64_t{result->expires_in()} - 60));
    const std::lock_guard lock(links_mutex_);
    // Every link in the answer is stored, so other objects named in it need no request of their
    // own.
    for (const auto &entry : result->urls()) {
        links_[lowered(entry.object())] = {entry.url(), expiry};
    }
    auto it = links_.find(id);
    if (it == links_.end()) {
        co_return std::nullopt;
    }
    co_return it->second.first;
}

// True only for status 200 and exactly `expected` bytes. The sink may have received part of the
// object before a false result, so the caller must then discard what it holds.
asio::awaitable<bool> Server::download(std::string object, bool story, std::uint64_t expected,
                                       ChunkSink sink) {
    // The second round is only for a 403 on the first, which may mean that a cached link has
    // ended. Other failures end the download at once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto url = co_await link(object, story);
        if (!url) {
            co_return false;
        }
        // The link comes from an answer, so its host is checked against the named ones before each
        // request.
        const auto named = hosts();
        if (!wemb::sealed::allowed(*url, named)) {
            log().warn("a link of the storage to a host it did not name");
            co_return false;
        }
        http::StreamRequest request;
        request.url = *url;
        // The body goes to the caller's sink only once the status says it is the object.
        struct Received {
            std::uint16_t status = 0;
            std::uint64_t total = 0;
        };
        auto received = std::make_shared<Received>();
        http::ReplySink body;
        body.head = [received,
                     expected](std::uint16_t status,
                               std::optional<std::uint64_t> length) -> std::expected<void, std::string> {
            received->status = status;
            // Only a 200 is held to the expected length; an error page may have any.
            if (status == 200 && length && *length != expected) {
                return std::unexpected(std::string("the storage declared another length"));
            }
            return {};
        };
        // `sink` is held by reference: it lives in this coroutine's frame, which outlasts the
        // exchange. Since bodies of other statuses are dropped, it has seen no byte when a 403
        // leads to the second round.
        body.chunk = [received, expected,
                      &sink](std::span<const std::uint8_t> bytes) -> std::expected<void, std::string> {
            if (received->status != 200) {
                return {}; // an error page is read and dropped
            }
            // `total` never passes `expected`, so the subtraction cannot wrap.
            if (bytes.size() > expected - received->total) {
                return std::unexpected(std::string("the storage sent more than the object"));
            }
            received->total += bytes.size();
            return sink(bytes);
        };
        auto status = co_await parts_.storage_http.exchange(std::move(request), std::move(body));
        if (!status) {
            co_return false;
        }
        // The entry must go before the retry, or link would return the same address from the
        // cache.
        if (*status == 403 && attempt == 0) {
            const std::lock_guard lock(links_mutex_);
            links_.erase(lowered(object));
            continue;
        }
        // A body that ended early shows here as a total below `expected`.
        co_return *status == 200 && received->total == expected;
    }
    co_return false;
}

// Downloads a sealed object into one buffer, opens it there and returns the content. `object`
// itself yields the key, size and digest, so a text that does not parse fails before any request.
// Every failure gives the caller's text.
asio::awaitable<Outcome<std::string>> Server::sealed(std::string object, std::string failure, bool story,
                                                     wemb::cache::Kind kind) {
    auto secrets = wemb::sealed::sealed(object);
    if (!secrets) {
        co_return std::unexpected(std::move(failure));
    }
    auto expected = stored_size(secrets->size);
    // Checked before the buffer is allocated, so the size written in the object's text cannot ask
    // for unlimited memory.
    if (!expected || *expected > memory_limit(kind)) {
        co_return std::unexpected(std::move(failure));
    }
    auto opening =
        wemb_media::OpeningInPlace::create(secrets->key.bytes(), *expected, secrets->size, secrets->sha256);
    if (!opening) {
        co_return std::unexpected(std::move(failure));
    }
    // The object is opened on the pool while it arrives, a run of segments at a time, so that the digest
    // and the cipher keep pace with the network and only the last run is left once the body ends.
    struct Arriving {
        explicit Arriving(wemb_media::OpeningInPlace o) : opening(std::move(o)) {}
        std::string bytes; // the whole object's room; the content ends up at its front
        // How many bytes from the front of `bytes` are filled; only the sink writes it.
        std::atomic<std::uint64_t> arrived{0};
        // True while an opening job waits in the pool, so that chunks do not pile up jobs.
        std::atomic<bool> queued{false};
        std::uint64_t handed = 0; // arrived bytes last handed to the pool; the sink's own
        std::mutex lock;          // held while segments are opened
        wemb_media::OpeningInPlace opening;
        bool done = false;    // under `lock` and `room_lock`: finished or given up, `bytes` is no more ours
        std::mutex room_lock; // held while pages are made ahead of the bytes
        std::span<std::uint8_t> object() {
            return std::span(reinterpret_cast<std::uint8_t *>(bytes.data()), bytes.size());
        }
        // Makes the room's pages ahead of the bytes, so that their faults do not fall on the network
        // thread as the bytes land: a step at a time, until the bytes or the end overtake it.
        void make_room() {
#ifdef MADV_POPULATE_WRITE
            constexpr std::uintptr_t page = 4096;
            constexpr std::size_t step = 2u << 20;
            const auto base = reinterpret_cast<std::uintptr_t>(bytes.data());
            // Rounds the start up and the end down to whole pages, so neighbouring memory is not
            // touched; the partial pages at both ends are faulted in by the bytes themselves.
            const std::uintptr_t first = (base + page - 1) & ~(page - 1);
            const std::uintptr_t end = (base + bytes.size()) & ~(page - 1);
            for (std::uintptr_t at = first; at < end; at += step) {
                // Taken anew for each 2 MiB step, so the final opening waits for one step at most.
                // The count is only a hint for stopping, so a relaxed read is enough.
                const std::lock_guard hold(room_lock);
                if (done || base + arrived.load(std::memory_order_relaxed) >= at + step) {
                    return;
                }
                // Populating does not change what the pages hold, so it may overlap bytes that
                // have already landed.
                if (::madvise(reinterpret_cast<void *>(at), std::min<std::uintptr_t>(step, end - at),
                              MADV_POPULATE_WRITE) != 0) {
                    return; // the bytes fault them in as they land
                }
            }
#endif
        }
        // Can run after the final step has moved `bytes` away; `done`, read under the lock, makes
        // such a late job do nothing.
        void open_arrived() {
            const std::lock_guard hold(lock);
            if (!done) {
                (void)opening.advance(object(), arrived.load(std::memory_order_acquire));
            }
        }
    };
    // Shared by this coroutine, the sink and the jobs on the pool, because a job may still run
    // after this function has returned.
    auto state = std::make_shared<Arriving>(std::move(*opening));
    // Room for the whole object at once, its pages left untouched until the bytes land in them.
    state->bytes.resize_and_overwrite(static_cast<std::size_t>(*expected),
                                      [](char *, std::size_t n) { return n; });
#ifdef MADV_HUGEPAGE
    // On huge pages where the system offers them: a 64 MiB object is then faulted in 32 times, not 16,384.
    {
        // Only whole 2 MiB blocks inside the buffer qualify. A 3 MiB buffer that starts 1 MiB past
        // a boundary has one; a small buffer may have none, and then `to` is not above `from`.
        const auto base = reinterpret_cast<std::uintptr_t>(state->bytes.data());
        const std::uintptr_t huge = 2u << 20;
        const std::uintptr_t from = (base + huge - 1) & ~(huge - 1);
        const std::uintptr_t to = (base + state->bytes.size()) & ~(huge - 1);
        if (to > from) {
            ::madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
        }
    }
#endif
    constexpr std::uint64_t run = 16 * wemb_media::segment_size;
    auto workers = pool();
    // Runs beside the download and tries to stay ahead of it.
    asio::post(workers->executor(), [state] { state->make_room(); });
    ChunkSink sink = [state,
                      workers](std::span<const std::uint8_t> bytes) -> std::expected<void, std::string> {
        // The download never passes the expected size, which is the room's.
        const std::uint64_t at = state->arrived.load(std::memory_order_relaxed);
        std::memcpy(state->bytes.data() + at, bytes.data(), bytes.size());
        // Published after the copy with release order, paired with the acquire read in
        // open_arrived: a job that sees the new count also sees the bytes.
        state->arrived.store(at + bytes.size(), std::memory_order_release);
        // A job is queued once at least 16 segments have come in since the last one. If one is
        // still waiting, `handed` stays as it is and the next chunk asks again; the waiting job
        // reads the newest count when it starts.
        if (at + bytes.size() - state->handed >= run && !state->queued.exchange(true)) {
            state->handed = at + bytes.size();
            asio::post(workers->executor(), [state] {
                // Cleared before the opening, so that bytes landing meanwhile can queue the next
                // job.
                state->queued.store(false);
                state->open_arrived();
            });
        }
        return {};
    };
    const bool arrived = co_await download(object, story, *expected, std::move(sink));
    // The last step, run through `blocking` since it opens what is left. It also runs after a
    // failed download, to stop late jobs and wipe the buffer.
    auto open = [state, arrived, size = secrets->size]() -> std::optional<std::string> {
        // Waits for an opening in progress, then for a step of make_room. `done` is set under both
        // locks because each side reads it under its own. No other code takes both, so the order
        // cannot deadlock.
        const std::lock_guard hold(state->lock);
        {
            const std::lock_guard room(state->room_lock);
            state->done = true;
        }
        // finish is skipped when the download failed, as the buffer is then not completely filled.
        const bool opened = arrived && state->opening.finish(state->object());
        if (!opened) {
            // Opening happens in place, so the buffer may already hold plain content that failed
            // the final check. OPENSSL_cleanse is used because a compiler may drop an ordinary
            // clearing of memory about to be freed.
            OPENSSL_cleanse(state->bytes.data(), state->bytes.size());
            return std::nullopt;
        }
        // The content lies at the front and is shorter than the stored form, so the rest is cut
        // off.
        state->bytes.resize(static_cast<std::size_t>(size));
        return std::move(state->bytes);
    };
    auto content = co_await blocking(std::move(open));
    if (!content) {
        co_return std::unexpected(std::move(failure));
    }
    co_return std::move(*content);
}

// Streams an object's bytes into a cache writer as they arrive, without opening them here. True
// only when the whole body came and the writer finished.
asio::awaitable<bool> Server::sealed_into(std::string object, std::uint64_t expected,
                                          wemb::cache::Writer writer) {
    // The sink and the finishing job share the writer through the pointer, while the optional lets
    // it be destroyed at a chosen moment even if copies of the sink still exist.
    auto held = std::make_shared<std::optional<wemb::cache::Writer>>(std::move(writer));
    ChunkSink sink = [held](std::span<const std::uint8_t> bytes) -> std::expected<void, std::string> {
        auto written = (**held).write(bytes);
        if (!written) {
            return std::unexpected(written.error().message());
        }
        return {};
    };
    const bool arrived = co_await download(object, false, expected, std::move(sink));
    bool finished = false;
    if (arrived) {
        auto finish = [held]() -> std::optional<bool> {
            // Finishing uses the writer up, so it is moved out and the holder emptied first; the
            // reset below then finds nothing to abandon.
            wemb::cache::Writer done = std::move(**held);
            held->reset();
            return std::move(done).finish();
        };
        finished = (co_await blocking(std::move(finish))).value_or(false);
    }
    // An unfinished writer abandons its object; readers that joined it are released.
    held->reset();
    if (!finished) {
        log().warn("a file of the storage did not arrive whole");
    }
    co_return finished;
}

// The ticket serves only to find the base address here; the request itself carries no
// authorization, so a 401 is treated like any other refusal.
asio::awaitable<Outcome<std::string>> Server::sticker_file(std::string file_id) {
    auto endpoint = co_await ticket();
    if (!endpoint) {
        co_return std::unexpected(std::move(endpoint.error()));
    }
    auto base = media_base(*endpoint);
    if (!base) {
        co_return std::unexpected(tr("Стикер недоступен"));
    }
    http::StreamRequest request;
    request.url = *base + "/stickers/file/" + file_id + ".png";
    request.headers = {{"Content-Type", "application/json"}};
    auto reply = std::make_shared<Collected>();
    auto sink = collecting(reply, picture_limit);
    auto status = co_await parts_.account_http.exchange(std::move(request), std::move(sink));
    if (!status || *status != 200) {
        co_return std::unexpected(tr("Стикер недоступен"));
    }
    co_return std::move(reply->body);
}

// Any status from 200 to 299 is success, and the reply's body is not looked at. A 401 drops the
// ticket and still fails with the general text; the next call starts with a new one.
asio::awaitable<Outcome<void>> Server::put_photo(std::string photo_id, std::int64_t conversation,
                                                 std::string picture) {
    auto endpoint = co_await ticket();
    if (!endpoint) {
        co_return std::unexpected(std::move(endpoint.error()));
    }
    auto base = media_base(*endpoint);
    if (!base) {
        co_return std::unexpected(tr("Не удалось загрузить фото"));
    }
    const std::string address = *base + "/chat/photos/" + photo_id;
    // `photo_id` enters the path unescaped, so the address is parsed first; an id with a space in
    // it, for instance, is refused without a request.
    if (!boost::urls::parse_absolute_uri(address)) {
        co_return std::unexpected(tr("Не удалось загрузить фото"));
    }
    http::StreamRequest request;
    request.url = address + "?conversation_id=" + form_encoded(std::to_string(conversation));
    request.method = http::Method::Put;
    request.headers = {{"Content-Type", "image/jpeg"}, {"Authorization", "Bearer " + endpoint->ticket}};
    request.body = memory_body(std::make_shared<const std::string>(std::move(picture)));
    auto reply = std::make_shared<Collected>();
    auto sink = collecting(reply, picture_limit);
    auto status = co_await parts_.account_http.exchange(std::move(request), std::move(sink));
    if (!status) {
        co_return std::unexpected(tr("Не удалось загрузить фото"));
    }
    if (*status >= 200 && *status <= 299) {
        co_return Outcome<void>();
    }
    if (*status == 401) {
        co_await forget_ticket();
    }
    if (*status == 413) {
        co_return std::unexpected(tr("Фото слишком большое"));
    }
    co_return std::unexpected(tr("Не удалось загрузить фото"));
}

// `path` is appended directly to the base, so it must begin with a slash. The result is what
// upload_reply reads from the service's answer.
asio::awaitable<Outcome<std::string>> Server::put_sticker(std::string path, std::string picture) {
    auto endpoint = co_await ticket();
    if (!endpoint) {
        co_return std::unexpected(std::move(endpoint.error()));
    }
    auto base = media_base(*endpoint);
    if (!base) {
        co_return std::unexpected(tr("Не удалось загрузить стикер: сервис медиа недоступен"));
    }
    http::StreamRequest request;
    request.url = *base + path;
    request.method = http::Method::Put;
    // The sticker endpoint is authorised by the ticket as the photo endpoint is.
    request.headers = {{"Content-Type", "image/png"}, {"Authorization", "Bearer " + endpoint->ticket}};
    request.body = memory_body(std::make_shared<const std::string>(std::move(picture)));
    auto reply = std::make_shared<Collected>();
    auto sink = collecting(reply, picture_limit);
    auto status = co_await parts_.account_http.exchange(std::move(request), std::move(sink));
    if (!status) {
        co_return std::unexpected(tr("Не удалось загрузить стикер: сервис медиа недоступен"));
    }
    // Judges status and body together, so even a 200 can end as an error when the body is not what
    // it should be.
    auto named = wemb_proto::rules::stickers::upload_reply(*status, reply->body);
    if (named) {
        co_return std::move(*named);
    }
    // The service's own words say best why; without them, what its answer shows.
    if (named.error().text != wemb_proto::rules::stickers::kUploadFailed) {
        co_return std::unexpected(std::move(named.error().text));
    }
    // A 200 that gets this far had a body that could not be used and gave no reason of its own.
    if (*status == 200) {
        co_return std::unexpected(tr("Не удалось загрузить стикер: некорректный ответ сервера"));
    }
    // Unlike the photo upload, this tells the user to try again, which works because the next call
    // fetches a new ticket.
    if (*status == 401) {
        co_await forget_ticket();
        co_return std::unexpected(tr("Не удалось загрузить стикер: вход устарел, попробуйте ещё раз"));
    }
    if (*status == 413) {
        co_return std::unexpected(tr("Картинка слишком большая"));
    }
    // The number is put in after translation, so a translation may place {code} anywhere; one
    // without it is shown as it is. The 6 is the length of "{code}".
    std::string failed = tr("Не удалось загрузить стикер: сервис медиа ответил кодом {code}");
    if (const auto at = failed.find("{code}"); at != std::string::npos) {
        failed.replace(at, 6, std::to_string(*status));
    }
    co_return std::unexpected(std::move(failed));
}

} // namespace wemb::media
