// The store's side of the chat core: the handle the store steers and awaits (with an adapter over the
// real core), the observer that passes wake-ups and some frames over two bounded channels, the
// connection source and configuration, and the opening.
#pragma once

#include "chat-core/core.hpp"
#include "net/demo.hpp"
#include "proto/records.hpp"
#include "session/accounts.hpp"
#include "store/key.hpp"
#include "ui-tools/clock.hpp"

#include <QString>

#include <atomic>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace wemb::store {
class Media;
}

namespace wemb::bridge {

namespace v1 = wemb_proto::v1;
using wemb_core::chat::ChatError;
using wemb_core::chat::ChatResult;

// A completion called once, on any thread.
template <class T> using Done = std::function<void(T)>;

// What the store uses of one chat core. Steering calls return at once; the others complete their
// callback once, from the core's threads.
class Core {
public:
    virtual ~Core() = default;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void set_active(bool active) = 0;
    virtual void app_active(bool active) = 0;
    virtual void chat_active(bool active) = 0;
    virtual void can_mark_read(bool value) = 0;
    virtual void network_changed() = 0;
    virtual void seen(std::int64_t chat, std::int64_t message) = 0;
    virtual void focus(std::optional<std::int64_t> chat) = 0;
    // Each chat list's rows show more of its stored chats.
    virtual void show_more_chats() {}

    virtual void changes(Done<ChatResult<std::string>> done) = 0;
    virtual void request(std::string frame, Done<ChatResult<std::string>> done) = 0;
    virtual void refresh(Done<ChatResult<void>> done) = 0;
    virtual void older(std::int64_t chat, Done<ChatResult<bool>> done) = 0;
    virtual void reveal(std::int64_t chat, std::int64_t message, Done<ChatResult<bool>> done) = 0;
    virtual void enqueue(std::string frame, std::string manifest,
                         std::vector<wemb_core::chat::CoreAttachment> attachments,
                         Done<ChatResult<std::string>> done) = 0;
    virtual void retry(std::string key, Done<ChatResult<void>> done) = 0;
    virtual void remove(std::string key, Done<ChatResult<void>> done) = 0;
    virtual void draft(std::int64_t chat, std::string text, Done<ChatResult<void>> done) = 0;
    // The stop text once a part of the core ended by itself; none when the core goes without one.
    virtual void stopped(Done<std::optional<std::string>> done) = 0;
    // A demo core's media object by id: its bytes, or none.
    virtual void demo_media(std::string id, Done<ChatResult<std::optional<std::string>>> done) = 0;
    // Keeps an uploaded photo under its upload id in a demo core's server.
    virtual void demo_put_photo(std::string id, std::string bytes, Done<ChatResult<void>> done) {
        (void)id, (void)bytes;
        done(std::unexpected(ChatError("no demo server")));
    }
    // Keeps a made sticker's PNG at its upload path in a demo core's server: the file id, or why not.
    virtual void demo_put_sticker(std::string path, std::string png, Done<ChatResult<std::string>> done) {
        (void)path, (void)png;
        done(std::unexpected(ChatError("no demo server")));
    }

    // The real core behind this handle, when there is one.
    virtual std::optional<wemb_core::chat::ChatCore> real() const { return std::nullopt; }
};

using CoreHandle = std::shared_ptr<Core>;

// The handle over a real core; its awaited calls run on the core runtime.
CoreHandle adopt(wemb_core::chat::ChatCore core);

// The durable writes the store handed to its core (draft saves, queued sends) whose answer has not come
// back yet; the quit waits for them before it stops the core. Counted from any thread.
class Writes {
public:
    void begin() { count_.fetch_add(1); }
    void end() { count_.fetch_sub(1); }
    bool idle() const { return count_.load() == 0; }

private:
    std::atomic<int> count_{0};
};

// The wake-up channel: holds at most one wake-up. The receiver is told on its own thread.
class Wake {
public:
    // Offers a wake-up; one already waiting absorbs it, a closed channel drops it.
    void offer();
    // Takes the waiting wake-up.
    bool take() { return full_.exchange(false); }
    bool waiting() const { return full_.load(); }
    void close();
    bool closed() const { return closed_.load(); }
    // How the receiver hears of a new wake-up or of the closing.
    void listen(std::function<void()> told);

private:
    std::atomic<bool> full_{false};
    std::atomic<bool> closed_{false};
    std::mutex mutex_;
    std::function<void()> told_;
};

// The frame channel: at most 4096 frames wait; further ones are dropped. A typing frame takes the place
// of the one waiting for the same person and chat, a presence frame that of the same person's: what
// waits is the last state of each, however fast they come.
class Frames {
public:
    static constexpr std::size_t capacity = 4096;
    bool offer(v1::ServerFrame frame);
    std::optional<v1::ServerFrame> take();
    void close();
    bool closed() const;
    void listen(std::function<void()> told);

private:
    // What a frame is the state of: (kind, chat, person); none for a frame that is news of its own.
    using Key = std::tuple<int, std::int64_t, std::int64_t>;
    static std::optional<Key> key_of(const v1::ServerFrame &frame);

    mutable std::mutex mutex_;
    std::deque<v1::ServerFrame> queue_;
    // The frames are numbered as they come: the front one is `front_`, and `waiting_` gives the number of
    // the frame waiting for each key.
    std::uint64_t front_ = 0;
    std::map<Key, std::uint64_t> waiting_;
    bool closed_ = false;
    std::function<void()> told_;
};

// The store's observer of a core: only non-blocking sends into the two channels.
class Signal final : public wemb_core::chat::ChatObserver {
public:
    Signal(std::shared_ptr<Wake> wake, std::shared_ptr<Frames> frames)
        : wake_(std::move(wake)), frames_(std::move(frames)) {}
    void changed() override;
    void frame(v1::ServerFrame frame) override;
    // Whether a frame of this kind reaches the store.
    static bool passes(const v1::ServerFrame &frame);

private:
    std::shared_ptr<Wake> wake_;
    std::shared_ptr<Frames> frames_;
};

struct AccountSource {
    std::filesystem::path data_folder;
    std::string account;
    wemb_session::Accounts accounts;
    wemb_store::Key key;
    std::uint8_t flag = 0;
};

struct DemoSource {
    std::filesystem::path folder;
    std::uint8_t flag = 1;
    // The demo world's pacing; the program's defaults when absent.
    std::optional<wemb_net::demo::Options> options;
    // Makes the demo server; the program hands it in.
    wemb_net::demo::Maker make{};
};

using Source = std::variant<AccountSource, DemoSource>;

// What the session needs at sign-out: the core, the data folder and the key.
struct Closing {
    CoreHandle core;
    std::filesystem::path data_folder;
    wemb_store::Key key;
    std::uint8_t flag = 0;
};

// The capability list: the fixed twelve, then the two call capabilities when the call helper exists.
std::vector<std::string> capabilities(bool call_helper);
// The call helper program: WEMB_MEDIA when set, else "wemb-media" beside the running program.
std::optional<std::filesystem::path> call_helper();
wemb_core::chat::ChatConfig config(std::filesystem::path folder, std::string account, wemb_store::Key key,
                                   std::uint8_t flag);

// An opened core with what came with it.
struct Bridge {
    CoreHandle core;
    std::shared_ptr<store::Media> media;
    std::shared_ptr<Wake> wake;
    std::shared_ptr<Frames> frames;
    std::optional<Closing> closing;
};

using Opened = std::expected<Bridge, QString>;

// Opens a core for a source; done runs once, on any thread.
using Opener = std::function<void(const Source &source, Done<Opened> done)>;

// The opening of real cores: a demo core over the demo server, or an account's core.
Opener default_opener();

// Opens a demo core over `server` and the database in `folder` with `key` (the demo source takes a new
// numbered folder and a new key each time); done runs once, on any thread.
void open_demo_in(std::filesystem::path folder, wemb_store::Key key,
                  std::shared_ptr<wemb_net::demo::Link> server, std::uint8_t flag, Done<Opened> done);

// The next demo folder's number (0 for the process's first demo opening).
std::uint64_t next_demo_number();

} // namespace wemb::bridge
