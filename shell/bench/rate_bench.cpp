// Figures of a server that sends fast: each live event type at a thousand and at ten thousand a second,
// alone and all together, into the main window over a scripted core that keeps its changes as the real
// change feed keeps them (a wake-up per change, everything pending encoded into the one batch a pull
// takes, read off the UI thread; typing and presence through the real frame channel). For each: the UI
// thread's longest turn, the longest delay of a click posted during the flood, how soon after the end
// the window is idle, and the memory at the end beside the start; the frames a window at rest draws.
// Arguments name the cases to run (typing-1k, …, all-10k); none runs all. WEMB_RATE_SECONDS shortens
// every case to that many seconds.
#include "chat-core/batch.hpp"
#include "chat-core/history.hpp"
#include "chat-core/kept.hpp"
#include "chat-core/rows.hpp"
#include "runtime/bench/figure.hpp"
#include "runtime/bench/process.hpp"
#include "shell/bench/frames.hpp"
#include "shell/tests/support.hpp"
#include "ui/heap.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace v1 = wemb_proto::v1;
namespace chat = wemb_core::chat;
namespace diff = wemb_store::diff;
namespace bridge = wemb::bridge;
namespace store = wemb::store;
namespace testing = wemb::shell::testing;
using wemb_store::chats::ChatRow;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
using wemb_bench::figure;
using namespace std::chrono_literals;

constexpr std::int64_t kMe = 7;
// The open group of every person, and a direct chat with each of the first 200 of them.
constexpr std::int64_t kGroup = 1000;
constexpr int kPeople = 1000;
constexpr int kDirect = 200;
// The core's window of the focused chat.
constexpr std::size_t kWindow = chat::kWindow;
constexpr double kTurnAim = 50, kClickAim = 100, kMemoryAim = 16, kIdleAim = 1000, kPeakAim = 64;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double resident_mib() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

enum class Kind { Typing, Presence, Message, Across, Read, Reaction, Edit, Rename };

// A core whose world the sender changes from its own thread: chat rows and the focused chat's window
// change under its lock, and each change is kept for the next pull as the change feed keeps it, with the
// shapes its live queries' differences take.
class FeedCore final : public bridge::Core {
public:
    FeedCore(std::shared_ptr<bridge::Wake> wake, std::shared_ptr<bridge::Frames> frames)
        : wake_(std::move(wake)), frames_(std::move(frames)), puller_([this] { pull_loop(); }) {
        for (int i = 0; i <= kDirect; ++i) {
            ChatRow row;
            auto &c = row.conversation;
            c.set_id(kGroup + i);
            if (i == 0) {
                c.set_kind("group");
                c.set_name("Поток");
                c.set_member_count(kPeople);
                c.set_role("member");
                c.set_rights(1);
            } else {
                c.set_peer_id(std::to_string(i));
                c.set_name("Собеседник " + std::to_string(i));
                c.set_peer_online(false);
            }
            c.set_last_text("привет");
            c.set_last_at(1'700'000'000 + std::uint32_t(i));
            c.set_last_id(i + 1);
            c.set_last_sender_id(i == 0 ? 1 : i);
            chats_.push_back(std::move(row));
        }
        for (std::size_t i = 0; i < kWindow; ++i)
            window_.push_back(message(1 + int(i % kPeople)));
        pending_.conversations.reset(chats_);
        wake_->offer();
    }
    ~FeedCore() override {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        wake_up_.notify_all();
        puller_.join();
    }

    void start() override {}
    void stop() override {}
    void set_active(bool) override {}
    void app_active(bool) override {}
    void chat_active(bool) override {}
    void can_mark_read(bool) override {}
    void network_changed() override {}
    void seen(std::int64_t, std::int64_t) override {}
    void focus(std::optional<std::int64_t> chat) override {
        {
            std::lock_guard lock(mutex_);
            focus_ = chat;
            // The window of a newly focused chat comes whole; the bench's other chats show none.
            std::vector<v1::Message> rows;
            if (chat == kGroup)
                rows.assign(window_.begin(), window_.end());
            pending_.history = chat::HistoryChanges{chat, {diff::Reset<v1::Message>{std::move(rows)}}};
        }
        wake_->offer();
    }
    void changes(bridge::Done<bridge::ChatResult<std::string>> done) override {
        {
            std::lock_guard lock(mutex_);
            pulls_.push_back(std::move(done));
        }
        wake_up_.notify_all();
    }
    // The store's own requests (friends, stories, colours) wait unanswered, as on a slow server.
    void request(std::string, bridge::Done<bridge::ChatResult<std::string>> done) override {
        std::lock_guard lock(mutex_);
        unanswered_.push_back(std::move(done));
    }
    void refresh(bridge::Done<bridge::ChatResult<void>> done) override { done({}); }
    void older(std::int64_t, bridge::Done<bridge::ChatResult<bool>> done) override { done(false); }
    void reveal(std::int64_t, std::int64_t, bridge::Done<bridge::ChatResult<bool>> done) override {
        done(false);
    }
    void enqueue(std::string, std::string, std::vector<wemb_core::chat::CoreAttachment>,
                 bridge::Done<bridge::ChatResult<std::string>> done) override {
        done(std::unexpected(bridge::ChatError("not here")));
    }
    void retry(std::string, bridge::Done<bridge::ChatResult<void>> done) override { done({}); }
    void remove(std::string, bridge::Done<bridge::ChatResult<void>> done) override { done({}); }
    void draft(std::int64_t, std::string, bridge::Done<bridge::ChatResult<void>> done) override { done({}); }
    void stopped(bridge::Done<std::optional<std::string>>) override {}
    void demo_media(std::string, bridge::Done<bridge::ChatResult<std::optional<std::string>>> done) override {
        done(std::optional<std::string>());
    }

    // One event of the sender's, numbered n of its kind.
    void send(Kind kind, std::uint64_t n) {
        const int person = 1 + int((n * 7919) % kPeople);
        switch (kind) {
        case Kind::Typing: {
            v1::ServerFrame f;
            auto &t = *f.mutable_typing();
            // Each person in turn in the group and, for the first 200, in their direct chat; three
            // rounds of typing, then one of stopping.
            const std::uint64_t round = n / kPeople;
            t.set_conversation_id(person <= kDirect && round % 2 ? kGroup + person : kGroup);
            t.set_user_id(person);
            t.set_typing(round % 4 != 3);
            offer(std::move(f));
            return;
        }
        case Kind::Presence: {
            v1::ServerFrame f;
            auto &p = *f.mutable_presence();
            p.set_user_id(person);
            p.set_online((n / kPeople) % 2 == 0);
            // Half of the offline ones with a time, which the window shows online a while longer.
            if (!p.online() && (n / kPeople / 2) % 2 == 0)
                p.set_seen_at(1'700'000'000 + std::uint32_t(n % 100'000));
            offer(std::move(f));
            return;
        }
        default:
            break;
        }
        {
            std::lock_guard lock(mutex_);
            change(kind, n, person);
        }
        wake_->offer();
    }

    // Whether everything sent has been pulled and no pull is under way.
    bool drained() {
        std::lock_guard lock(mutex_);
        return pulls_.empty() && !encoding_ && pending_.conversations.changes().empty() &&
               (!pending_.history || pending_.history->messages.changes().empty());
    }
    std::uint64_t batches() const { return batches_.load(); }
    std::uint64_t dropped() const { return dropped_.load(); }
    // How many times a list's pending changes outgrew the bound and were replaced by the list.
    std::uint64_t resets() const { return resets_.load(); }
    // The most changes one batch carried since the last call.
    std::size_t largest() { return largest_.exchange(0); }
    void let_go() {
        std::lock_guard lock(mutex_);
        unanswered_.clear();
    }

private:
    void offer(v1::ServerFrame frame) {
        if (!frames_->offer(std::move(frame)))
            dropped_.fetch_add(1);
    }

    v1::Message message(int sender) {
        v1::Message m;
        m.set_id(++next_id_);
        m.set_conversation_id(kGroup);
        m.set_sender_id(sender);
        m.set_sender_name("Участник " + std::to_string(sender));
        m.set_created_at(1'700'000'000 + std::uint32_t(next_id_ % 1'000'000));
        m.set_text("сообщение " + std::to_string(next_id_));
        return m;
    }

    // Past the feed's bound, what is pending is dropped and the list read anew, as the feed reads it.
    void keep_chats(diff::Batch<ChatRow> changes) {
        pending_.conversations.keep(std::move(changes));
        if (chat::over_cap(pending_.conversations, chats_.size())) {
            pending_.conversations.reset(chats_);
            resets_.fetch_add(1);
        }
    }
    void keep_window(diff::Batch<v1::Message> changes) {
        if (chat::keep_history(pending_.history, focus_, kGroup, std::move(changes)) &&
            chat::over_cap(pending_.history->messages, window_.size())) {
            pending_.history->messages.reset({window_.begin(), window_.end()});
            resets_.fetch_add(1);
        }
    }

    // The chat at place i moves to the top with a new last message, as the list's order has it.
    void to_top(std::size_t i, const v1::Message &m) {
        ChatRow row = chats_[i];
        auto &c = row.conversation;
        c.set_last_text(m.text());
        c.set_last_at(m.created_at());
        c.set_last_id(m.id());
        c.set_last_sender_id(m.sender_id());
        if (c.kind() == "group")
            c.set_last_sender_name(m.sender_name());
        if (i != 0)
            c.set_unread(c.unread() + 1);
        chats_.erase(chats_.begin() + std::ptrdiff_t(i));
        chats_.insert(chats_.begin(), row);
        if (i == 0)
            keep_chats({diff::Update<ChatRow>{0, std::move(row)}});
        else
            keep_chats({diff::Remove{i}, diff::Insert<ChatRow>{0, std::move(row)}});
    }

    std::size_t place_of(std::int64_t id) const {
        for (std::size_t i = 0; i < chats_.size(); ++i)
            if (chats_[i].conversation.id() == id)
                return i;
        return 0;
    }

    void change(Kind kind, std::uint64_t n, int person) {
        switch (kind) {
        case Kind::Message: {
            // The group's window slides: its oldest row goes, the new one comes last.
            v1::Message m = message(person);
            window_.push_back(m);
            diff::Batch<v1::Message> slide;
            if (window_.size() > kWindow) {
                window_.pop_front();
                slide.push_back(diff::Remove{0});
            }
            slide.push_back(diff::Insert<v1::Message>{window_.size() - 1, m});
            keep_window(std::move(slide));
            to_top(place_of(kGroup), m);
            return;
        }
        case Kind::Across: {
            const std::int64_t id = kGroup + 1 + std::int64_t(n % kDirect);
            v1::Message m = message(int(id - kGroup));
            m.set_conversation_id(id);
            to_top(place_of(id), m);
            return;
        }
        case Kind::Read: {
            const std::size_t i = n % chats_.size();
            auto &c = chats_[i].conversation;
            c.set_unread(c.unread() > 0 ? 0 : int(n % 50) + 1);
            keep_chats({diff::Update<ChatRow>{i, chats_[i]}});
            return;
        }
        case Kind::Reaction: {
            const std::size_t j = window_.size() - 1 - n % std::min<std::size_t>(window_.size(), 20);
            v1::Message &m = window_[j];
            if (m.reactions_size() == 0) {
                auto &r = *m.add_reactions();
                r.set_emoji("👍");
                r.set_count(1);
            } else {
                m.clear_reactions();
            }
            keep_window({diff::Update<v1::Message>{j, m}});
            return;
        }
        case Kind::Edit: {
            const std::size_t j = window_.size() - 1 - n % std::min<std::size_t>(window_.size(), 20);
            v1::Message &m = window_[j];
            m.set_text("исправлено " + std::to_string(n));
            m.set_edited_at(1'700'000'000 + std::uint32_t(n % 1'000'000));
            keep_window({diff::Update<v1::Message>{j, m}});
            return;
        }
        case Kind::Rename: {
            const std::size_t i = n % chats_.size();
            auto &c = chats_[i].conversation;
            c.set_name((c.kind() == "group" ? "Поток " : "Собеседник ") + std::to_string(n));
            keep_chats({diff::Update<ChatRow>{i, chats_[i]}});
            return;
        }
        default:
            return;
        }
    }

    // Answers each pull on this thread, as the core answers on its own: everything pending goes into one
    // batch.
    void pull_loop() {
        const Json connection = testing::connected(
            kMe,
            Json::array({"typing", "formatting", "albums", "threads", "stickers", "polls"}))["connection"];
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_up_.wait(lock, [&] { return ending_ || !pulls_.empty(); });
            if (ending_)
                return;
            auto done = std::move(pulls_.front());
            pulls_.pop_front();
            chat::Pending taken;
            std::swap(taken, pending_);
            encoding_ = true;
            lock.unlock();
            largest_.store(std::max(largest_.load(),
                                    taken.conversations.changes().size() +
                                        (taken.history ? taken.history->messages.changes().size() : 0)));
            auto sections = chat::encode_sections(std::move(taken), {}, chat::schema());
            std::string text = chat::write_batch(std::move(*sections), std::nullopt, connection,
                                                 Json::object(), {}, std::nullopt);
            batches_.fetch_add(1);
            done(std::move(text));
            lock.lock();
            encoding_ = false;
        }
    }

    std::shared_ptr<bridge::Wake> wake_;
    std::shared_ptr<bridge::Frames> frames_;
    std::mutex mutex_;
    std::condition_variable wake_up_;
    bool ending_ = false, encoding_ = false;
    std::vector<ChatRow> chats_;
    std::deque<v1::Message> window_;
    std::optional<std::int64_t> focus_;
    chat::Pending pending_;
    std::deque<bridge::Done<bridge::ChatResult<std::string>>> pulls_;
    std::vector<bridge::Done<bridge::ChatResult<std::string>>> unanswered_;
    std::int64_t next_id_ = 0;
    std::atomic<std::uint64_t> batches_{0}, dropped_{0}, resets_{0};
    std::atomic<std::size_t> largest_{0};
    std::thread puller_;
};

// The window over the store over the scripted core, shown with the group open, as the program makes it:
// the system clock, and the heap trimmed whenever the window comes to rest. Every error and warning of
// the window's views is counted: figures of a view that did not load, or broke while it ran, measure
// nothing.
struct Rig {
    QTemporaryDir dir;
    std::shared_ptr<FeedCore> core;
    std::unique_ptr<wemb::session::Session> session;
    std::shared_ptr<store::Store> store;
    testing::Window window{QSize(1280, 800), true};
    std::unique_ptr<wemb::shell::Shell> shell;
    int qml_errors = 0;
    bool opened = false;

    Rig() {
        QObject::connect(&window.harness.engine(), &QQmlEngine::warnings, &window.harness.engine(),
                         [this](const QList<QQmlError> &errors) { qml_errors += int(errors.size()); });
        session = testing::quiet_session(dir.path().toStdString());
        store::StoreContext stores;
        stores.watch_network = false;
        stores.opener = [this](const bridge::Source &, bridge::Done<bridge::Opened> done) {
            auto wake = std::make_shared<bridge::Wake>();
            auto frames = std::make_shared<bridge::Frames>();
            core = std::make_shared<FeedCore>(wake, frames);
            done(bridge::Bridge{core, nullptr, wake, frames, std::nullopt});
        };
        store = std::make_shared<store::Store>(bridge::DemoSource{dir.path().toStdString(), 1, std::nullopt},
                                               QStringLiteral("Демьян"), stores);
        wemb::shell::ShellContext context;
        context.window = window.window();
        shell = std::make_unique<wemb::shell::Shell>(*session, store, std::nullopt, QStringList{},
                                                     std::move(context));
        wemb::shell::assemble(*shell);
        wemb::heap::trim_at_rest(window.harness.window());
        window.show(*shell);
        opened = testing::until([&] { return store->lists.chats.size() == kDirect + 1; });
        shell->open_chat(kGroup);
        opened = testing::until([&] {
                     return store->lists.history_chat == kGroup && store->lists.messages.size() == kWindow;
                 }) &&
                 opened;
    }
    ~Rig() {
        core->let_go();
        testing::let_go(*shell);
        shell.reset();
        store.reset();
        session.reset();
        QCoreApplication::processEvents();
    }
};

// Posts a click every 200 ms from its own thread, as the window system queues input whatever the UI
// thread does, and keeps the delay until each click's release is delivered.
class Clicker : public QObject {
public:
    Clicker(QQuickWindow &window, QPointF at) : window_(window), at_(at) { window.installEventFilter(this); }
    ~Clicker() override { stop(); }

    void start() {
        stop();
        delays_.clear();
        running_ = true;
        thread_ = std::thread([this] {
            for (auto next = Clock::now() + 200ms;; next += 200ms) {
                {
                    std::unique_lock lock(mutex_);
                    if (stopping_.wait_until(lock, next, [&] { return !running_; }))
                        return;
                }
                const ulong n = ++serial_;
                {
                    std::lock_guard lock(mutex_);
                    posted_[n] = Clock::now();
                }
                auto press = new QMouseEvent(QEvent::MouseButtonPress, at_, at_, at_, Qt::LeftButton,
                                             Qt::LeftButton, Qt::NoModifier);
                press->setTimestamp(kMark + n);
                auto release = new QMouseEvent(QEvent::MouseButtonRelease, at_, at_, at_, Qt::LeftButton,
                                               Qt::NoButton, Qt::NoModifier);
                release->setTimestamp(kMark + n);
                QCoreApplication::postEvent(&window_, press);
                QCoreApplication::postEvent(&window_, release);
            }
        });
    }
    void stop() {
        {
            std::lock_guard lock(mutex_);
            running_ = false;
        }
        stopping_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    const std::vector<double> &delays() const { return delays_; }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        const ulong stamp = static_cast<QMouseEvent *>(event)->timestamp();
        if (stamp <= kMark)
            return false;
        std::lock_guard lock(mutex_);
        if (auto it = posted_.find(stamp - kMark); it != posted_.end()) {
            delays_.push_back(ms(Clock::now() - it->second));
            posted_.erase(it);
        }
        return false;
    }

private:
    static constexpr ulong kMark = 1ul << 40;
    QQuickWindow &window_;
    QPointF at_;
    std::thread thread_;
    bool running_ = false;
    std::condition_variable stopping_;
    std::atomic<ulong> serial_{0};
    std::mutex mutex_;
    std::map<ulong, Clock::time_point> posted_;
    std::vector<double> delays_;
};

struct Case {
    std::string name, what;
    std::vector<std::pair<Kind, double>> rates;
    int seconds;
};

// The event loop's turns, each timed in the UI thread's processor time, until `done` or the limit.
struct Loop {
    double longest = 0;
    std::size_t turns = 0;
    void run_until(const std::function<bool()> &done, Clock::time_point limit) {
        QTimer look;
        look.start(20);
        while (!done() && Clock::now() < limit) {
            const double cpu = wemb_bench::thread_cpu_seconds();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            longest = std::max(longest, (wemb_bench::thread_cpu_seconds() - cpu) * 1000.0);
            ++turns;
        }
    }
};

void run(Rig &rig, Clicker &clicker, const Case &c, int seconds) {
    auto &window = rig.window.harness.window();
    const int errors = rig.qml_errors;
    int frames = 0;
    Clock::time_point last_frame = Clock::now();
    auto swapped = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        ++frames;
        last_frame = Clock::now();
    });
    Clock::time_point last_change = Clock::now();
    auto changed = QObject::connect(rig.store.get(), &store::Store::changed, &window,
                                    [&] { last_change = Clock::now(); });
    // The start: settled, with the heap trimmed.
    Loop settle;
    settle.run_until([] { return false; }, Clock::now() + 500ms);
    ::malloc_trim(0);
    const double start = resident_mib();
    const std::uint64_t batches = rig.core->batches(), dropped = rig.core->dropped(),
                        resets = rig.core->resets();
    rig.core->largest();

    std::atomic<bool> sending{true};
    std::atomic<double> peak{start};
    std::thread sampler([&] {
        while (sending.load()) {
            peak.store(std::max(peak.load(), resident_mib()));
            std::this_thread::sleep_for(100ms);
        }
    });
    std::thread sender([&] {
        std::vector<std::uint64_t> sent(c.rates.size(), 0);
        const auto begin = Clock::now();
        for (auto tick = begin; tick < begin + std::chrono::seconds(seconds);) {
            tick += 1ms;
            std::this_thread::sleep_until(tick);
            const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
            for (std::size_t k = 0; k < c.rates.size(); ++k)
                for (const auto due = std::uint64_t(c.rates[k].second * elapsed); sent[k] < due; ++sent[k])
                    rig.core->send(c.rates[k].first, sent[k]);
        }
        sending = false;
    });
    clicker.start();
    frames = 0;
    Loop flood;
    flood.run_until([&] { return !sending.load(); }, Clock::now() + std::chrono::seconds(seconds + 120));
    const auto ended = Clock::now();
    clicker.stop();
    sender.join();
    sampler.join();
    const int flood_frames = frames;

    // Idle: everything sent pulled, and the store changed no more for 300 ms.
    Loop after;
    after.run_until([&] { return rig.core->drained() && Clock::now() - last_change > 300ms; }, ended + 30s);
    const double idle = std::max(0.0, ms(last_change - ended));
    const double longest = std::max(flood.longest, after.longest);
    // The end: once the window has rested long enough for the program's own trim (the typing marks run
    // out six seconds after the last).
    Loop rest;
    rest.run_until([&] { return Clock::now() - last_frame > 2500ms; }, Clock::now() + 10s);
    const double end = resident_mib();
    QObject::disconnect(swapped);
    QObject::disconnect(changed);

    const auto &delays = clicker.delays();
    const double click = delays.empty() ? 1e9 : *std::max_element(delays.begin(), delays.end());
    char note[300];
    std::snprintf(note, sizeof note,
                  "processor time; %zu turns, %llu batches (largest %zu changes, %llu lists read anew), "
                  "%d frames in %d s; %llu frames dropped at the channel",
                  flood.turns, (unsigned long long)(rig.core->batches() - batches), rig.core->largest(),
                  (unsigned long long)(rig.core->resets() - resets), flood_frames, seconds,
                  (unsigned long long)(rig.core->dropped() - dropped));
    figure(c.what + ": longest turn of the UI thread", longest, "ms", kTurnAim, wemb_bench::Aim::AtMost,
           note);
    std::snprintf(note, sizeof note, "%zu clicks, one each 200 ms", delays.size());
    figure(c.what + ": longest delay of a click", click, "ms", kClickAim, wemb_bench::Aim::AtMost, note);
    figure(c.what + ": idle after the end", idle, "ms", kIdleAim);
    std::snprintf(note, sizeof note, "start %.0f MiB (trimmed), end %.0f MiB, peak %.0f MiB", start, end,
                  peak.load());
    figure(c.what + ": memory at the end beside the start", end - start, "MiB", kMemoryAim,
           wemb_bench::Aim::AtMost, note);
    if (seconds >= 30)
        figure(c.what + ": peak memory beside the start", peak.load() - start, "MiB", kPeakAim);
    if (rig.qml_errors > errors)
        figure(c.what + ": errors of the views while it ran", rig.qml_errors - errors, "", 0,
               wemb_bench::Aim::AtMost, "the figures above are of views that broke");
}

// The frames a second the window draws with nothing sent, once what was sent before has run out (the
// typing marks after six seconds).
void at_rest(Rig &rig, const char *what, std::chrono::seconds after) {
    auto &window = rig.window.harness.window();
    Loop settle;
    settle.run_until([] { return false; }, Clock::now() + after);
    int frames = 0;
    auto swapped = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; });
    Loop quiet;
    quiet.run_until([] { return false; }, Clock::now() + 3s);
    QObject::disconnect(swapped);
    figure(std::string(what) + ": frames drawn a second", frames / 3.0, "frames", 0);
}

} // namespace

int main(int argc, char **argv) {
    wemb::heap::limit_arenas();
    wemb::shell::bench::offscreen_software();
    QApplication app(argc, argv);
    std::printf("software renderer, offscreen, window 1280x800; %d chats, %d people, the group open\n",
                kDirect + 1, kPeople);
    const std::vector<std::pair<Kind, const char *>> kinds = {
        {Kind::Typing, "typing"},
        {Kind::Presence, "presence"},
        {Kind::Message, "messages in the open chat"},
        {Kind::Across, "messages across chats"},
        {Kind::Read, "read marks"},
        {Kind::Reaction, "reactions"},
        {Kind::Edit, "edits"},
        {Kind::Rename, "renames"},
    };
    const char *names[] = {"typing", "presence",  "messages", "across",
                           "read",   "reactions", "edits",    "renames"};
    std::vector<Case> cases;
    for (std::size_t k = 0; k < kinds.size(); ++k)
        for (const double rate : {1e3, 1e4})
            cases.push_back({std::string(names[k]) + (rate > 1e3 ? "-10k" : "-1k"),
                             std::string(kinds[k].second) + (rate > 1e3 ? " at 10,000/s" : " at 1,000/s"),
                             {{kinds[k].first, rate}},
                             6});
    cases.push_back({"typing-presence",
                     "typing and presence at 10,000 + 10,000/s",
                     {{Kind::Typing, 1e4}, {Kind::Presence, 1e4}},
                     30});
    for (const double rate : {1e3, 1e4}) {
        Case all{rate > 1e3 ? "all-10k" : "all-1k",
                 rate > 1e3 ? "every type at once, 10,000/s each" : "every type at once, 1,000/s each",
                 {},
                 rate > 1e3 ? 60 : 6};
        for (const auto &[kind, what] : kinds)
            all.rates.emplace_back(kind, rate);
        cases.push_back(std::move(all));
    }
    const QStringList named = app.arguments().mid(1);
    const int shorter = qEnvironmentVariableIntValue("WEMB_RATE_SECONDS");

    Rig rig;
    // The clicks go where they change nothing: beside the bubbles of the timeline.
    testing::until([&] { return rig.window.harness.find(QStringLiteral("timeline")) != nullptr; }, 20s);
    QQuickItem *timeline = rig.window.harness.find(QStringLiteral("timeline"));
    // Without its views, or with the chat not open, the window the floods would measure is not the
    // program's: no figure of it is printed.
    if (timeline == nullptr || !rig.opened || rig.qml_errors > 0) {
        std::fprintf(stderr, "the window did not come up: %s, %s, %d errors of its views\n",
                     timeline ? "a timeline" : "no timeline",
                     rig.opened ? "the group open" : "the group not open", rig.qml_errors);
        figure("the window's views loaded, errors", std::max(1, rig.qml_errors), "", 0);
        return wemb_bench::exit_status(1);
    }
    const QPointF at = timeline->mapToScene(QPointF(timeline->width() * 0.85, timeline->height() / 2));
    Clicker clicker(rig.window.harness.window(), at);
    // The caret of the composer the chat opened with rests ten seconds after.
    if (named.isEmpty() || named.contains(QLatin1String("rest")))
        at_rest(rig, "nothing sent", 11s);
    bool ran = false;
    for (const Case &c : cases)
        if (named.isEmpty() || named.contains(QString::fromStdString(c.name))) {
            run(rig, clicker, c, shorter > 0 ? std::min(shorter, c.seconds) : c.seconds);
            ran = true;
        }
    if (ran)
        at_rest(rig, "nothing sent after the floods", 7s);
    return wemb_bench::exit_status(rig.qml_errors > 0 ? 1 : 0);
}
