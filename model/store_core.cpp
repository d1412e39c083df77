/*
 * Opens a chat core, for a demo or for an account, and carries its calls and events between the UI
 * side and the core's runtime. A call that gives a result becomes a coroutine on the runtime's
 * executor, which hands the outcome to a done callback there. Events come the other way: the core
 * calls Signal, which sets Wake for a plain change and puts selected frames into Frames, and the
 * listeners of these two are told to read. The openers create Wake, Frames and Signal before the
 * core, so what arrives during opening is kept until someone listens. The finished Bridge carries
 * the same Wake and Frames that Signal writes to.
 */
#include "model/store_core.hpp"

#include "base/files.hpp"
#include "chat-core/runtime.hpp"
#include "http/client.hpp"
#include "http/tls.hpp"
#include "media/cache_key.hpp"
#include "model/store_media.hpp"
#include "net/proxy.hpp"
#include "session/ticket_source.hpp"
#include "store/media_cache.hpp"
#include "text/i18n.hpp"
#include "transfer/server.hpp"
#include "ui-tools/text.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace wemb::bridge {

namespace asio = boost::asio;
using wemb_core::chat::ChatCore;

namespace {

// Runs the operation on the core runtime and hands its outcome to done; a task that fails on the way
// gives the core's "internal error" text.
template <class T, class F> void run(F operation, Done<ChatResult<T>> done) {
    // The lambda captures nothing and takes its state as parameters, which a coroutine copies into
    // its own frame; captures would be gone once the temporary lambda is destroyed. The operation
    // also stays in that frame while its task is awaited, so the strings it captured outlive the
    // task.
    auto body = [](F operation, Done<ChatResult<T>> done) -> asio::awaitable<void> {
        auto outcome = co_await wemb_core::runtime::spawn(operation());
        // There are two layers of failure: this one means the task itself did not finish, while an
        // error the chat core returned sits inside *outcome and goes to done unchanged.
        if (!outcome)
            done(std::unexpected(wemb_core::chat::from_core(outcome.error())));
        else
            done(std::move(*outcome));
    };
    asio::co_spawn(wemb_core::runtime::runtime().executor(), body(std::move(operation), std::move(done)),
                   asio::detached);
}

// Each asynchronous method captures a copy of core_ and not this, so an operation already under
// way still has its core after this object is destroyed.
class RealCore final : public Core {
public:
    explicit RealCore(ChatCore core) : core_(std::move(core)) {}

    // These plain forwards run on the caller's thread and report nothing back; the methods with a
    // done callback go through the runtime instead.
    void start() override { core_.start(); }
    void stop() override { core_.stop(); }
    void set_active(bool active) override { core_.set_active(active); }
    void app_active(bool active) override { core_.app_active(active); }
    void chat_active(bool active) override { core_.chat_active(active); }
    void can_mark_read(bool value) override { core_.can_mark_read(value); }
    void network_changed() override { core_.network_changed(); }
    void seen(std::int64_t chat, std::int64_t message) override { core_.seen(chat, message); }
    void focus(std::optional<std::int64_t> chat) override { core_.focus(chat); }
    void show_more_chats() override { core_.show_more_chats(); }

    void changes(Done<ChatResult<std::string>> done) override {
        run<std::string>([core = core_] { return core.changes(); }, std::move(done));
    }
    void request(std::string frame, Done<ChatResult<std::string>> done) override {
        run<std::string>([core = core_, frame = std::move(frame)] { return core.request(frame); },
                         std::move(done));
    }
    void refresh(Done<ChatResult<void>> done) override {
        run<void>([core = core_] { return core.refresh(); }, std::move(done));
    }
    void older(std::int64_t chat, Done<ChatResult<bool>> done) override {
        run<bool>([core = core_, chat] { return core.older(chat); }, std::move(done));
    }
    void reveal(std::int64_t chat, std::int64_t message, Done<ChatResult<bool>> done) override {
        run<bool>([core = core_, chat, message] { return core.reveal(chat, message); }, std::move(done));
    }
    void enqueue(std::string frame, std::string manifest,
                 std::vector<wemb_core::chat::CoreAttachment> attachments,
                 Done<ChatResult<std::string>> done) override {
        run<std::string>(
            [core = core_, frame = std::move(frame), manifest = std::move(manifest),
             attachments = std::move(attachments)] { return core.enqueue(frame, manifest, attachments); },
            std::move(done));
    }
    void retry(std::string key, Done<ChatResult<void>> done) override {
        run<void>([core = core_, key = std::move(key)] { return core.retry(key); }, std::move(done));
    }
    void remove(std::string key, Done<ChatResult<void>> done) override {
        run<void>([core = core_, key = std::move(key)] { return core.remove(key); }, std::move(done));
    }
    void draft(std::int64_t chat, std::string text, Done<ChatResult<void>> done) override {
        run<void>([core = core_, chat, text = std::move(text)] { return core.draft(chat, text); },
                  std::move(done));
    }
    // Calls done once: with the failure text when there is one, or with nullopt when the watch
    // ends without a text.
    void stopped(Done<std::optional<std::string>> done) override {
        auto watch = [](wemb_runtime::WatchReader<std::optional<std::string>> reader,
                        Done<std::optional<std::string>> done) -> asio::awaitable<void> {
            for (;;) {
                // The current value is read before waiting, so a failure set before this call is
                // reported at once and not missed.
                if (auto text = reader.get()) {
                    done(std::move(text));
                    co_return;
                }
                if (!co_await reader.changed()) {
                    done(std::nullopt);
                    co_return;
                }
            }
        };
        asio::co_spawn(wemb_core::runtime::runtime().executor(), watch(core_.failed(), std::move(done)),
                       asio::detached);
    }
    // Has three outcomes: an error, an empty optional when the core has nothing for the id, and
    // the bytes. The middle one is a success, so callers must check both layers.
    void demo_media(std::string id, Done<ChatResult<std::optional<std::string>>> done) override {
        auto fetch = [](ChatCore core,
                        std::string id) -> asio::awaitable<ChatResult<std::optional<std::string>>> {
            auto upload = co_await core.demo_media(std::move(id));
            if (!upload)
                co_return std::unexpected(upload.error());
            if (!*upload)
                co_return std::optional<std::string>();
            co_return std::optional<std::string>((*upload)->bytes);
        };
        // fetch captures nothing and receives the core and the id by value, so its coroutine frame
        // owns both for as long as it runs.
        run<std::optional<std::string>>([core = core_, id = std::move(id), fetch] { return fetch(core, id); },
                                        std::move(done));
    }

    void demo_put_photo(std::string id, std::string bytes, Done<ChatResult<void>> done) override {
        run<void>([core = core_, id = std::move(id),
                   bytes = std::move(bytes)] { return core.demo_put_photo(id, bytes); },
                  std::move(done));
    }

    void demo_put_sticker(std::string path, std::string png, Done<ChatResult<std::string>> done) override {
        run<std::string>([core = core_, path = std::move(path),
                          png = std::move(png)] { return core.demo_put_sticker(path, png); },
                         std::move(done));
    }

    std::optional<ChatCore> real() const override { return core_; }

private:
    ChatCore core_;
};

std::atomic<std::uint64_t> demo_counter{0};

} // namespace

// RealCore is local to this file, so other code gets one through here and sees it only as a Core.
CoreHandle adopt(ChatCore core) {
    return std::make_shared<RealCore>(std::move(core));
}

// Merges repeated changes: while full_ is set, further offers return early, so three in a row
// cause one call of told_. The flag is set before the mutex is taken, so if no listener exists
// yet, listen() finds it set and makes the call then.
void Wake::offer() {
    if (closed_.load() || full_.exchange(true))
        return;
    std::lock_guard lock(mutex_);
    if (told_)
        told_();
}

// Sets closed_ before telling the listener, so a listener woken by this call already sees the
// closed state. Later offers do nothing.
void Wake::close() {
    closed_.store(true);
    std::lock_guard lock(mutex_);
    if (told_)
        told_();
}

void Wake::listen(std::function<void()> told) {
    std::lock_guard lock(mutex_);
    told_ = std::move(told);
    // Makes up for a wake or a close that came before the listener did. An offer running at the
    // same moment may tell it a second time, so the listener must tolerate a call with nothing
    // new.
    if (full_.load() || closed_.load())
        told_();
}

// Gives a key to the frames of which only the latest matters. Typing is told apart by chat and
// user, presence by user alone; the first number keeps the two kinds from clashing. Other frames
// have no key and each keeps its own place.
std::optional<Frames::Key> Frames::key_of(const v1::ServerFrame &frame) {
    switch (frame.frame_case()) {
    case v1::ServerFrame::kTyping:
        return Key{0, frame.typing().conversation_id(), frame.typing().user_id()};
    case v1::ServerFrame::kPresence:
        return Key{1, 0, frame.presence().user_id()};
    default:
        return std::nullopt;
    }
}

// Returns false when the queue is closed or full, and the frame is then dropped. A frame that
// replaces a waiting one is accepted even at capacity, because the queue does not grow.
bool Frames::offer(v1::ServerFrame frame) {
    std::lock_guard lock(mutex_);
    if (closed_)
        return false;
    const auto key = key_of(frame);
    if (key)
        if (const auto it = waiting_.find(*key); it != waiting_.end()) {
            // waiting_ holds running numbers, not indexes, so that taking a frame does not force
            // every entry to be rewritten; front_ is the number of the first queued frame. With
            // front_ at 5 and an entry of 7, the frame is at index 2; after one take front_ is 6
            // and the index is 1. The new frame inherits the old one's place in the order.
            queue_[std::size_t(it->second - front_)] = std::move(frame);
            return true;
        }
    if (queue_.size() >= capacity)
        return false;
    // Must come before push_back: the size at this point is the index the new frame is about to
    // get.
    if (key)
        waiting_.emplace(*key, front_ + queue_.size());
    queue_.push_back(std::move(frame));
    // The listener is told only when the queue stops being empty, so a reader has to take until it
    // gets nullopt; frames added behind the first cause no further call. told_ runs with mutex_
    // held, and take() locks the same mutex, so the listener should pass the reading on rather
    // than do it inside the call.
    if (queue_.size() == 1 && told_)
        told_();
    return true;
}

// Gives the oldest frame, or nullopt when none waits. Closing does not clear the queue, so frames
// accepted before it can still be taken; closed() tells an empty queue from an ended one.
std::optional<v1::ServerFrame> Frames::take() {
    std::lock_guard lock(mutex_);
    if (queue_.empty())
        return std::nullopt;
    auto f = std::move(queue_.front());
    queue_.pop_front();
    // The entry must go together with its frame. If it stayed, the next frame with this key would
    // compute an index from a number below front_ and write outside the queue.
    if (const auto key = key_of(f))
        if (const auto it = waiting_.find(*key); it != waiting_.end() && it->second == front_)
            waiting_.erase(it);
    ++front_;
    return f;
}

void Frames::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    if (told_)
        told_();
}

bool Frames::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void Frames::listen(std::function<void()> told) {
    std::lock_guard lock(mutex_);
    told_ = std::move(told);
    // Frames queued before the listener was set caused no call, and later ones would not either
    // while the queue is not empty, so the listener is told here.
    if (!queue_.empty() || closed_)
        told_();
}

// Lets through the kinds of frame the window is given directly. A change needs a conversation id
// to pass; typing, presence and call frames pass as they are, and the rest stop here.
bool Signal::passes(const v1::ServerFrame &frame) {
    switch (frame.frame_case()) {
    case v1::ServerFrame::kChanged:
        return frame.changed().has_conversation_id();
    case v1::ServerFrame::kTyping:
    case v1::ServerFrame::kPresence:
    case v1::ServerFrame::kCall:
        return true;
    default:
        return false;
    }
}

// Carries no data: it only says that something changed, and the reader fetches what changed by
// itself, for instance through Core::changes().
void Signal::changed() {
    wake_->offer();
}

void Signal::frame(v1::ServerFrame frame) {
    if (!passes(frame))
        return;
    // The window reads a change's chat, message id and event; the message itself reaches it through the
    // store, so a server's large one neither waits in the queue nor goes on the UI thread.
    if (frame.has_changed())
        frame.mutable_changed()->clear_message();
    // The result is not looked at: a frame that a full or closed queue refuses is simply not
    // delivered this way.
    frames_->offer(std::move(frame));
}

// Without the helper the list has twelve names; with it, fourteen, so calls and voice channels are
// announced only when a media helper was found.
std::vector<std::string> capabilities(bool helper) {
    std::vector<std::string> out = {"apps",       "groups", "resume", "call_records",    "channels",
                                    "formatting", "polls",  "albums", "encrypted_media", "stickers",
                                    "threads",    "stories"};
    if (helper) {
        out.emplace_back("calls");
        out.emplace_back("voice_channels");
    }
    return out;
}

std::optional<std::filesystem::path> call_helper() {
    // A non-empty WEMB_MEDIA wins and is returned as it stands, with no check that the file
    // exists; an empty value counts as unset.
    if (const char *set = std::getenv("WEMB_MEDIA"); set && *set)
        return std::filesystem::path(set);
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    // Looks in the folder of the running program: for /opt/app/bin/client this is
    // /opt/app/bin/wemb-media. The error_code overloads turn a failed look-up into "no helper"
    // instead of an exception.
    auto beside = self.parent_path() / "wemb-media";
    if (std::filesystem::exists(beside, error))
        return beside;
    return std::nullopt;
}

wemb_core::chat::ChatConfig config(std::filesystem::path folder, std::string account, wemb_store::Key key,
                                   std::uint8_t) {
    // The helper is looked for on each call, so the capabilities of a core are those found when
    // its configuration was built; a helper that appears later does not change an open core.
    wemb_core::chat::ChatConfig c{std::move(folder), std::move(account),
                                  capabilities(call_helper().has_value()), std::nullopt, std::move(key)};
    return c;
}

std::uint64_t next_demo_number() {
    // fetch_add returns the value before the addition, so the numbers run 0, 1, 2 and no two
    // callers in this process get the same one, whatever their threads.
    return demo_counter.fetch_add(1);
}

namespace {

// Opens a demo core over a server that `make` makes on the core's runtime: building the demo world
// takes its time, which the UI thread does not give.
void open_demo_made(std::filesystem::path folder, wemb_store::Key key, wemb_net::demo::Maker make,
                    wemb_net::demo::Options options, std::uint8_t flag, Done<Opened> done) {
    // Wake and Frames each have two holders: Signal, which the core writes through, and the
    // Bridge, from which they are read.
    auto wake = std::make_shared<Wake>();
    auto frames = std::make_shared<Frames>();
    auto signal = std::make_shared<Signal>(wake, frames);
    auto cfg = config(std::move(folder), "demo", std::move(key), flag);
    auto body = [](wemb_core::chat::ChatConfig cfg, wemb_net::demo::Maker make,
                   wemb_net::demo::Options options, std::shared_ptr<Signal> signal,
                   std::shared_ptr<Wake> wake, std::shared_ptr<Frames> frames,
                   Done<Opened> done) -> asio::awaitable<void> {
        auto opened =
            co_await ChatCore::open_with_demo(std::move(cfg), make(options), signal, nullptr, nullptr);
        if (!opened) {
            done(std::unexpected(QString::fromStdString(opened.error().message)));
            co_return;
        }
        auto core = adopt(*opened);
        // The last member is empty for a demo; an account puts its Closing there.
        Bridge bridge{core, store::demo_media(core), std::move(wake), std::move(frames), std::nullopt};
        done(std::move(bridge));
    };
    asio::co_spawn(wemb_core::runtime::runtime().executor(),
                   body(std::move(cfg), std::move(make), std::move(options), std::move(signal),
                        std::move(wake), std::move(frames), std::move(done)),
                   asio::detached);
}

// The early failures call done directly on the caller's thread, before this function returns;
// later outcomes arrive from the runtime. A done callback must be ready for both.
void open_demo(const DemoSource &source, Done<Opened> done) {
    if (!source.make) {
        done(std::unexpected(store::text::tr("Демонстрация недоступна.")));
        return;
    }
    // Each demo opened in this process gets its own subfolder, "0" for the first and "1" for the
    // next, so two open demos do not share one store.
    const auto folder = source.folder / std::to_string(next_demo_number());
    if (auto made = wemb_base::files::make_private_folder(folder); !made) {
        done(std::unexpected(QString::fromStdString(made.error().message())));
        return;
    }
    // A new key is made for every opening, so it fits only the store created by this one.
    auto key = wemb_store::Key::generate();
    if (!key) {
        done(std::unexpected(QString::fromStdString(key.error().message())));
        return;
    }
    auto options = source.options.value_or(wemb_net::demo::Options{});
    // The texts the demo server makes for the user come in the interface's language at that moment.
    if (!options.words)
        options.words = [](std::string_view russian) { return std::string(i18n::tr(russian)); };
    open_demo_made(folder, std::move(*key), source.make, std::move(options), source.flag, std::move(done));
}

// The media service's way to the chat, through the store's handle of the core. The core's send queue
// holds the service (its uploader), so the service holds the core only weakly: a strong hold would be a
// cycle that keeps the core and its database open after sign-out.
class HandleLink final : public wemb::media::CoreLink {
public:
    explicit HandleLink(std::weak_ptr<Core> core) : core_(std::move(core)) {}
    asio::awaitable<wemb::media::Outcome<std::string>> request(std::string frame) override {
        std::optional<ChatCore> real;
        // The strong hold ends with this if, before the request is awaited; only the copied
        // ChatCore lasts through it. A slow request therefore does not keep the store's handle
        // alive.
        if (auto held = core_.lock())
            real = held->real();
        if (!real)
            co_return std::unexpected(std::string("the chat core is closed"));
        auto answer = co_await real->request(std::move(frame));
        if (!answer)
            co_return std::unexpected(std::move(answer.error().message));
        co_return std::move(*answer);
    }

private:
    std::weak_ptr<Core> core_;
};

// The account's media cache, over the folder its rule names and a key derived from the database key;
// none when the key cannot be derived.
std::shared_ptr<wemb::cache::MediaCache> media_cache(const AccountSource &source) {
    auto key = wemb_media::derive_cache_key(source.key.bytes());
    // A missing cache does not stop the account from opening: the null pointer goes into the media
    // server's parts and only the warning marks it.
    if (!key) {
        spdlog::warn("the account gets no media cache: {}", key.error().display());
        return nullptr;
    }
    return wemb::cache::MediaCache::create(wemb::cache::folder(source.data_folder, source.account),
                                           key->bytes());
}

// The account's media service: one client for the service's own requests, one for the storage links
// (whose bodies may take long, so only each read is timed), both through the user's proxy.
std::expected<std::shared_ptr<wemb::media::Server>, QString> media_server(const AccountSource &source) {
    auto tls = wemb_http::tls::client_config();
    if (!tls)
        return std::unexpected(QString::fromStdString(tls.error()));
    wemb_http::Builder service;
    service.tls = *tls;
    // Limits a whole request, answer included, to 90 seconds; the storage client below has no such
    // limit.
    service.total_timeout = std::chrono::seconds(90);
    auto account_http = wemb_http::ClientHttp::create(wemb_http::proxied(service, wemb_net::proxy::for_url));
    if (!account_http)
        return std::unexpected(QString::fromStdString(account_http.error()));
    wemb_http::Builder storage;
    storage.tls = *tls;
    storage.connect_timeout = std::chrono::seconds(30);
    // A transfer of ten minutes is allowed as long as no single read waits more than 60 seconds; a
    // total limit would cut off large files on slow links.
    storage.total_timeout = std::nullopt;
    storage.read_timeout = std::chrono::seconds(60);
    auto storage_http = wemb_http::ClientHttp::create(wemb_http::proxied(storage, wemb_net::proxy::for_url));
    if (!storage_http)
        return std::unexpected(QString::fromStdString(storage_http.error()));
    return wemb::media::Server::create(wemb::media::Parts{source.accounts, std::move(*account_http),
                                                          std::move(*storage_http), media_cache(source)});
}

// Builds the parts in the order their dependencies demand: the media server first, because the
// core is opened with an uploader over it, then the core, and last the link from the server back
// to the core. A failure at either of the first two steps goes to done and ends the opening.
void open_account(const AccountSource &source, Done<Opened> done) {
    auto wake = std::make_shared<Wake>();
    auto frames = std::make_shared<Frames>();
    auto signal = std::make_shared<Signal>(wake, frames);
    // Copied because the configuration consumes its key, while source.key is needed again for the
    // media cache and for Closing.
    auto key = source.key;
    auto cfg = config(source.data_folder, source.account, std::move(key), source.flag);
    auto tickets = std::make_shared<wemb_session::AccountTickets>(source.accounts);
    auto body = [](wemb_core::chat::ChatConfig cfg, std::shared_ptr<wemb_session::AccountTickets> tickets,
                   std::shared_ptr<Signal> signal, std::shared_ptr<Wake> wake, std::shared_ptr<Frames> frames,
                   AccountSource source, Done<Opened> done) -> asio::awaitable<void> {
        // Off the UI thread: the first TLS configuration reads the system's trust store.
        auto server = media_server(source);
        if (!server) {
            done(std::unexpected(std::move(server.error())));
            co_return;
        }
        auto uploader = std::make_shared<wemb::media::Upload>(*server);
        auto opened = co_await ChatCore::open(std::move(cfg), signal, tickets, std::move(uploader));
        if (!opened) {
            done(std::unexpected(QString::fromStdString(opened.error().message)));
            co_return;
        }
        // The server gets its link to the core right after this, before it is moved into the
        // bridge's media below; once moved, the server pointer can no longer be used here.
        auto core = adopt(*opened);
        (*server)->set_core(std::make_shared<HandleLink>(core));
        Closing closing{core, source.data_folder, source.key, source.flag};
        Bridge bridge{core, store::live_media(std::move(*server)), std::move(wake), std::move(frames),
                      std::move(closing)};
        done(std::move(bridge));
    };
    // source is passed by value: the caller's reference need only last until this function
    // returns, while the coroutine goes on reading its copy.
    asio::co_spawn(wemb_core::runtime::runtime().executor(),
                   body(std::move(cfg), std::move(tickets), std::move(signal), std::move(wake),
                        std::move(frames), source, std::move(done)),
                   asio::detached);
}

} // namespace

// Opens a demo over a server the caller already has: the maker ignores its options and hands that
// server back. The folder is used as given, with no numbered subfolder and no step that creates
// it, and the key is the caller's too.
void open_demo_in(std::filesystem::path folder, wemb_store::Key key,
                  std::shared_ptr<wemb_net::demo::Link> server, std::uint8_t flag, Done<Opened> done) {
    open_demo_made(
        std::move(folder), std::move(key), [server](const wemb_net::demo::Options &) { return server; }, {},
        flag, std::move(done));
}

// Chooses by the kind of source held in the variant: a DemoSource opens a demo, and otherwise an
// AccountSource is expected. The returned function keeps no state, so it can be called repeatedly.
Opener default_opener() {
    return [](const Source &source, Done<Opened> done) {
        if (const auto *demo = std::get_if<DemoSource>(&source))
            open_demo(*demo, std::move(done));
        else
            open_account(std::get<AccountSource>(source), std::move(done));
    };
}

} // namespace wemb::bridge
