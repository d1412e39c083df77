// Figures of the records a hostile peer or server sends, on the UI thread of the main window: for each
// record, the thread's processor time and wall time from the change batch that brings it (the model's
// rows) through the bubble's plan and layout to the first frame that shows it, the longest of those
// turns, and the growth of the peak resident memory; then the reader opened on a 1 MB text and scrolled
// through, a peer's huge photo copied and made a sticker (over the real chat core and the demo server),
// and what a scripted hostile server sends: an album's photos, pages of members and of the audit log,
// batches of many rows, a hundred thousand chats, pictures that would take gigabytes to decode, and the
// lists of the views beside a chat (voters, search hits, readers, a thread, threads, members).
// Arguments name the parts to run (records, reader, photo, album, members, batches, chats, audit,
// pictures, lists, types: every record the client decodes, see hostile_types.cpp); none runs all.
#include "chat-core/history.hpp"
#include "runtime/bench/figure.hpp"
#include "shell/bench/frames.hpp"
#include "shell/bench/hostile_types.hpp"
#include "shell/communities/audit.hpp"
#include "shell/groups/groups.hpp"
#include "shell/messages/clipboard_picture.hpp"
#include "shell/polls/results.hpp"
#include "shell/threads/threads.hpp"
#include "shell/timeline/tests/hostile_window.hpp"
#include "ui/heap.hpp"
#include "ui/testing/hostile_pictures.hpp"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QQuickItem>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace wemb::shell;
using namespace wemb::shell::testing::hostile;
// The shell's test support, not the test framework's namespace of the same name.
namespace testing = wemb::shell::testing;
using Clock = std::chrono::steady_clock;
using bench::next_frame;
using testing::Json;
using wemb::testing::repeated;
using wemb_bench::figure;
namespace records = wemb::testing::hostile;
namespace store = wemb::store;

constexpr std::int64_t kMe = 7;
constexpr std::int64_t kPeer = 106;
constexpr double kTurnAim = 50;
// The bound of the peak memory's growth while one record is shown, in MiB: the records cost their rows
// about a megabyte at most, where a 1 MB text once took 1.7 GB.
constexpr double kRecordMemory = 16;
constexpr int kRounds = 3;
// Home's row of online people is 820 pixels at most, 76 per tile, and a list makes a little beyond it.
constexpr double kTiles = 24;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double cpu_ms() {
    return wemb_bench::thread_cpu_seconds() * 1000.0;
}

// The peak resident memory starts again from the resident memory now.
void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double status_mib(const std::string &key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::strtod(line.c_str() + key.size() + 1, nullptr) / 1024.0;
    return 0;
}

struct Case {
    const char *what;
    std::function<void(v1::Message &)> make;
    // A record of several messages (an album): made from the first message's id; `make` is then unused.
    std::function<std::vector<v1::Message>(std::int64_t)> many = {};
    // The item that shows it: its bubble, or for a service message its row; of the message this many
    // after the first (the last bubble of a long album, where the timeline opens).
    const char *item = "message-%1";
    std::int64_t shown = 0;
};

// Asks for a frame and runs the events until it is rendered; the software renderer renders without
// showing a new frame when nothing changed, and a window with nothing to render ends the wait after
// 100 ms idle.
void frame(QQuickWindow &window) {
    bool rendered = false, waited = false;
    auto c = QObject::connect(
        &window, &QQuickWindow::afterRendering, &window, [&] { rendered = true; }, Qt::DirectConnection);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&] { waited = true; });
    limit.start(100);
    window.requestUpdate();
    while (!rendered && !waited)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(c);
    QCoreApplication::processEvents();
}

// One round of a record: the UI thread's processor time for its rows and in all to the first frame
// that shows its bubble, the wall time of those turns, the longest turn, and the peak memory's growth.
struct Round {
    double rows = 0, cpu = 0, wall = 0, longest = 0, memory = 0;
};

// The case's record as the core writes it into a history batch of chat `chat`.
Json history_of(const Case &c, std::int64_t chat, std::int64_t id) {
    std::vector<v1::Message> messages;
    if (c.many) {
        messages = c.many(id);
    } else {
        v1::Message m;
        c.make(m);
        m.set_id(id);
        messages.push_back(std::move(m));
    }
    const Json batch = history_batch(chat, messages);
    if (batch["history"]["messages"][0]["reset"].size() != messages.size()) {
        std::fprintf(stderr, "%s: the record does not encode\n", c.what);
        std::exit(1);
    }
    return batch;
}

struct Chats {
    testing::Window window{QSize(1280, 800)};
    ShellContext context;
    std::optional<testing::Offline> offline;
    wemb::ui::testing::Harness &h = window.harness;

    explicit Chats(int chats) {
        context.window = window.window();
        offline.emplace(context);
        Json batch = testing::connected(kMe, Json::array());
        Json rows = Json::array();
        for (int i = 1; i <= chats; ++i)
            rows.push_back(
                testing::chat_row(1000 + i, "Собеседник " + std::to_string(i), 0, {{"kind", "group"}}));
        batch["conversations"] = Json::array({{{"reset", rows}}});
        offline->feed(batch);
        window.show(*offline->shell);
        next_frame(*window.window());
    }
    ~Chats() { testing::let_go(*offline->shell); }
};

// Opens chat `chat` empty, then feeds the record and draws frames until its bubble shows.
Round receive(Chats &w, const Json &batch, std::int64_t chat, std::int64_t id,
              const char *item = "message-%1") {
    auto &h = w.h;
    w.offline->shell->open_chat(chat);
    QCoreApplication::processEvents();
    frame(*w.window.window());
    frame(*w.window.window());
    const QString name = QString::fromLatin1(item).arg(id);
    reset_peak();
    const double before = status_mib("VmRSS");
    Round r;
    const auto wall = Clock::now();
    const double cpu = cpu_ms();
    w.offline->feed(batch);
    r.rows = cpu_ms() - cpu;
    r.longest = r.rows;
    for (int frames = 0; !testing::shown(h, name); ++frames) {
        if (frames > 50) {
            std::fprintf(stderr, "message %lld is not shown after 50 frames\n", (long long)id);
            std::exit(1);
        }
        const double turn = cpu_ms();
        frame(*w.window.window());
        r.longest = std::max(r.longest, cpu_ms() - turn);
    }
    r.cpu = cpu_ms() - cpu;
    r.wall = ms(Clock::now() - wall);
    r.memory = status_mib("VmHWM") - before;
    return r;
}

// The batch read and converted on another thread, as the store does where the core hands a batch over.
wemb::store::Batch read_elsewhere(const Json &json) {
    std::optional<wemb::store::Batch> ready;
    std::thread([&] { ready.emplace(wemb::store::Batch::prepared(json)); }).join();
    return std::move(*ready);
}

// Applies a batch read elsewhere to the store.
void apply_read(store::Store &store, wemb::store::Batch &batch) {
    store.apply_batch(batch.json, store.generation, &batch.history, &batch.chats);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void received(const std::vector<Case> &cases) {
    Chats w(int(cases.size()) * kRounds + 1);
    // A chat of its own for each round, so that every round draws its record afresh.
    std::int64_t chat = 1000, id = 5000;
    for (const Case &c : cases) {
        std::vector<double> rows, cpu, wall, longest;
        double memory = 0;
        for (int round = 0; round < kRounds; ++round) {
            ++chat;
            id += 10'000;
            const Json batch = history_of(c, chat, id);
            const Round r = receive(w, batch, chat, id + c.shown, c.item);
            rows.push_back(r.rows);
            cpu.push_back(r.cpu);
            wall.push_back(r.wall);
            longest.push_back(r.longest);
            memory = std::max(memory, r.memory);
        }
        char note[160];
        std::snprintf(note, sizeof note, "median of %d; rows %.1f ms, longest turn %.1f ms", kRounds,
                      median(rows), median(longest));
        figure(std::string(c.what) + ": UI thread's processor time, batch to first frame", median(cpu), "ms",
               kTurnAim, wemb_bench::Aim::AtMost, note);
        figure(std::string(c.what) + ": wall time of those turns", median(wall), "ms", kTurnAim,
               wemb_bench::Aim::AtMost, "median");
        figure(std::string(c.what) + ": peak memory growth", memory, "MiB", kRecordMemory,
               wemb_bench::Aim::AtMost, "worst round");
    }
}

// Brings the pointer over the item's centre and draws what its hover changed, as a user's hand comes to
// a link before it clicks: the click that follows pays for the click alone.
QPoint point_at(wemb::ui::testing::Harness &h, QQuickItem *item) {
    const QPoint middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseMove(&h.window(), middle);
    frame(h.window());
    return middle;
}

// The bubble's "show more" opens the reader on the whole 1 MB text; then the reader scrolls to its end
// page by page, and jumps back to the start.
void reader() {
    Chats w(1);
    const Case text{"a 1 MB text", [](v1::Message &m) { m.set_text(repeated("слово ", kMegabyte)); }};
    const std::int64_t id = 9000;
    receive(w, history_of(text, 1001, id), 1001, id);
    auto &h = w.h;
    const QString more = QStringLiteral("more-%1").arg(id);
    if (!testing::reveal(h, "timeline", more)) {
        std::fprintf(stderr, "no \"show more\" under the cut text\n");
        std::exit(1);
    }
    std::vector<double> opens, open_walls, turns;
    for (int round = 0; round < kRounds; ++round) {
        const QPoint link = point_at(h, h.find(more));
        reset_peak();
        const double before = status_mib("VmRSS");
        const auto wall = Clock::now();
        const double cpu = cpu_ms();
        QTest::mouseClick(&h.window(), Qt::LeftButton, {}, link);
        double longest = cpu_ms() - cpu;
        // Its pages are made on the pool: to the frame that shows the first of them.
        for (int frames = 0; !testing::shown(h, "page-0"); ++frames) {
            if (frames > 50) {
                std::fprintf(stderr, "the reader does not show its first page\n");
                std::exit(1);
            }
            const double turn = cpu_ms();
            frame(*w.window.window());
            longest = std::max(longest, cpu_ms() - turn);
        }
        const double turn = cpu_ms();
        frame(*w.window.window());
        longest = std::max(longest, cpu_ms() - turn);
        opens.push_back(cpu_ms() - cpu);
        turns.push_back(longest);
        open_walls.push_back(ms(Clock::now() - wall));
        if (round == 0)
            figure("reader on a 1 MB text: peak memory growth as it opens", status_mib("VmHWM") - before,
                   "MiB", kRecordMemory, wemb_bench::Aim::AtMost);
        if (round + 1 < kRounds) {
            h.click("whole-close");
            h.wait_until([&] { return h.find("whole-text") == nullptr; });
            frame(*w.window.window());
        }
    }
    char turn_note[96];
    std::snprintf(turn_note, sizeof turn_note, "median of %d; longest turn %.1f ms", kRounds, median(turns));
    figure("reader on a 1 MB text: UI thread's processor time, click to its first page drawn", median(opens),
           "ms", kTurnAim, wemb_bench::Aim::AtMost, turn_note);
    figure("reader on a 1 MB text: wall time, click to its first page drawn", median(open_walls), "ms",
           kTurnAim, wemb_bench::Aim::AtMost, "median of 3");

    QQuickItem *list = h.find("whole-reader");
    std::vector<double> frames;
    reset_peak();
    const double before = status_mib("VmRSS");
    const qreal step = list->height() * 0.9;
    for (int i = 0; i < 2000; ++i) {
        const qreal end = list->property("contentHeight").toReal() - list->height();
        const qreal y = list->property("contentY").toReal();
        if (y >= end - 1)
            break;
        const double cpu = cpu_ms();
        // Each step is an event, as a user's wheel or key is: the pages a step sets out of sight are
        // deleted once it returns, where a step taken outside any event keeps them until an event loop
        // runs, which a benchmark never starts.
        QMetaObject::invokeMethod(
            list, [list, to = std::min(end, y + step)] { list->setProperty("contentY", to); },
            Qt::QueuedConnection);
        next_frame(*w.window.window());
        frames.push_back(cpu_ms() - cpu);
    }
    const double cpu = cpu_ms();
    QMetaObject::invokeMethod(list, "positionViewAtBeginning", Qt::QueuedConnection);
    next_frame(*w.window.window());
    const double back = cpu_ms() - cpu;
    std::sort(frames.begin(), frames.end());
    char note[96];
    std::snprintf(note, sizeof note, "%zu frames of %.0f px, median %.2f ms", frames.size(), step,
                  frames.empty() ? 0.0 : frames[frames.size() / 2]);
    figure("reader on a 1 MB text: worst frame scrolling to its end", frames.empty() ? 0.0 : frames.back(),
           "ms", kTurnAim, wemb_bench::Aim::AtMost, note);
    figure("reader on a 1 MB text: jump back to its start", back, "ms", kTurnAim);
    figure("reader on a 1 MB text: peak memory growth while scrolling", status_mib("VmHWM") - before, "MiB",
           kRecordMemory);
    h.click("whole-close");
    h.wait_until([&] { return h.find("whole-text") == nullptr; });
}

// A peer's 8000 × 8000 photo copied to the clipboard and made a sticker, over the real core: the
// longest turn of the UI thread until the clipboard has it, and until the sticker maker shows it.
void photo() {
    constexpr std::uint32_t kSide = 8000;
    const std::string png = huge_png(int(kSide));
    testing::DemoWindow shown;
    if (!shown.shell) {
        std::fprintf(stderr, "the demo did not come up\n");
        std::exit(1);
    }
    auto &h = shown.h;
    const std::int64_t id = huge_photo(shown.store(), png, kSide);
    shown.shell->open_chat(kOskar);
    if (id == 0 || !testing::until([&] { return arrived(shown.store(), kOskar, {id}); }) ||
        bubble(shown.store(), h, id) == nullptr ||
        !testing::until([&] { return photo_ready(shown.store()); })) {
        std::fprintf(stderr, "the photo's message is not shown\n");
        std::exit(1);
    }
    const QString message = QStringLiteral("message-%1").arg(id);
    const auto entry = [&](const QString &name) {
        if (!testing::right_click(h, message) || !h.wait_until([&] { return testing::shown(h, name); })) {
            std::fprintf(stderr, "no menu entry %s\n", qPrintable(name));
            std::exit(1);
        }
        testing::settle();
    };
    entry("entry-copy-picture");
    QGuiApplication::clipboard()->setText(QStringLiteral("-"));
    reset_peak();
    double before = status_mib("VmRSS");
    h.click("entry-copy-picture");
    const double copy = longest_turn_until(
        [] {
            const QMimeData *data = QGuiApplication::clipboard()->mimeData();
            return data && data->hasFormat(messages::kBitmapFormat);
        },
        std::chrono::seconds(60));
    figure("a peer's 8000x8000 photo to the clipboard: longest turn of the UI thread", copy, "ms", kTurnAim);
    // The clipboard keeps the bitmap fitted into the bound, and the file as it came.
    figure("a peer's 8000x8000 photo to the clipboard: peak memory growth", status_mib("VmHWM") - before,
           "MiB", 64);
    entry("entry-sticker");
    reset_peak();
    before = status_mib("VmRSS");
    h.click("entry-sticker");
    const double sticker =
        longest_turn_until([&] { return testing::shown(h, "sticker-canvas"); }, std::chrono::seconds(60));
    figure("a peer's 8000x8000 photo to the sticker maker: longest turn of the UI thread", sticker, "ms",
           kTurnAim);
    figure("a peer's 8000x8000 photo to the sticker maker: peak memory growth", status_mib("VmHWM") - before,
           "MiB", 32);
}

// The UI thread's processor time of the turn that `act` does and of the event loop's turns after it
// until `done` and a frame that shows it, the longest of those turns (a turn takes the events that wait),
// the wall time, and the peak memory's growth over it all. The loop sleeps until an event comes, so that
// waiting for the pool or the server costs the thread nothing.
struct Turns {
    double cpu = 0, longest = 0, wall = 0, memory = 0;
};
Turns turns_until(QQuickWindow &window, const std::function<void()> &act, const std::function<bool()> &done,
                  std::chrono::seconds limit = std::chrono::seconds(60)) {
    reset_peak();
    const double before = status_mib("VmRSS");
    Turns t;
    const auto wall = Clock::now();
    const double cpu = cpu_ms();
    act();
    t.longest = cpu_ms() - cpu;
    const auto end = Clock::now() + limit;
    // Wakes the loop now and then to look at `done`, whose state may change on another thread.
    QTimer look;
    look.start(50);
    while (!done() && Clock::now() < end) {
        const double turn = cpu_ms();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        t.longest = std::max(t.longest, cpu_ms() - turn);
    }
    look.stop();
    if (!done()) {
        std::fprintf(stderr, "a scenario did not come to its end\n");
        std::exit(1);
    }
    const double turn = cpu_ms();
    frame(window);
    t.longest = std::max(t.longest, cpu_ms() - turn);
    t.cpu = cpu_ms() - cpu;
    t.wall = ms(Clock::now() - wall);
    t.memory = status_mib("VmHWM") - before;
    return t;
}

// The figures of a scenario that brings `records` records (a batch, a page, each photo that arrives).
void turn_figures(const std::string &what, const Turns &t, double memory_aim, int records = 1,
                  const char *note = "") {
    char longest[160];
    std::snprintf(longest, sizeof longest, "%d record%s, %.0f ms in all; longest turn %.1f ms%s%s", records,
                  records == 1 ? "" : "s", t.cpu, t.longest, *note ? "; " : "", note);
    figure(what + ": UI thread's processor time per record", t.cpu / records, "ms", kTurnAim,
           wemb_bench::Aim::AtMost, longest);
    figure(what + ": longest turn of the UI thread", t.longest, "ms", kTurnAim);
    figure(what + ": peak memory growth", t.memory, "MiB", memory_aim);
}

bool ready(const store::Store &store, const std::string &id) {
    const auto it = store.photos.find(id);
    return it != store.photos.end() && it->second.state == store::PhotoState::State::Ready;
}

bool settled(const store::Store &store, const std::string &id) {
    const auto it = store.photos.find(id);
    return it != store.photos.end() && it->second.state != store::PhotoState::State::Loading;
}

// The group `chat` and an ordinary chat beside it.
Json group_of(std::int64_t chat, const std::string &name) {
    Json batch = testing::connected(kMe, Json::array({"albums"}));
    batch["conversations"] =
        Json::array({{{"reset", Json::array({testing::chat_row(chat, name, 0, {{"kind", "group"}}),
                                             testing::chat_row(299, "Обычный", 0, {{"kind", "group"}})})}}});
    return batch;
}

// The ordinary chat opened with a message and a photo drawn, so that what is timed next is the record's
// work and not the window's first use of its views.
void warm(Scripted &s) {
    s.core().media["warm"] = huge_png(64);
    v1::Message text, photo;
    text.set_id(1);
    text.set_text("привет");
    photo.set_id(2);
    photo.set_photo_id("warm");
    s.shown.shell.open_chat(299);
    s.feed(history_batch(299, {text, photo}));
    testing::until([&] { return ready(s.store(), "warm") && testing::shown(s.h(), "message-2"); });
    for (int i = 0; i < 3; ++i)
        frame(*s.shown.window.window());
}

// An album of a thousand photos, each served: the bubble and its photos, to the frame that shows the
// first ten of them decoded.
void album_served() {
    Scripted s;
    s.feed(group_of(300, "Альбомы"));
    warm(s);
    const std::string png = huge_png(256);
    for (int i = 1; i <= 1000; ++i)
        s.core().media["p" + std::to_string(i)] = png;
    s.shown.shell.open_chat(300);
    frame(*s.shown.window.window());
    const Json batch = history_batch(300, records::album(5000, 1000, 77));
    // The album is drawn ten photos a bubble, and the chat opens at its end: the last ten are in view.
    const Turns t = turns_until(
        *s.shown.window.window(), [&] { s.feed(batch); },
        [&] {
            for (int i = 991; i <= 1000; ++i)
                if (!ready(s.store(), "p" + std::to_string(i)))
                    return false;
            return testing::shown(s.h(), "tile-p1000");
        });
    const auto asked = std::count_if(s.store().photos.begin(), s.store().photos.end(), [](const auto &p) {
        return p.first.size() > 1 && p.first[0] == 'p' &&
               std::isdigit(static_cast<unsigned char>(p.first[1]));
    });
    const auto arrived = std::count_if(s.store().photos.begin(), s.store().photos.end(), [](const auto &p) {
        return p.first.starts_with('p') && p.second.state == store::PhotoState::State::Ready;
    });
    char note[64];
    std::snprintf(note, sizeof note, "%lld photos asked for, wall %.0f ms", (long long)asked, t.wall);
    // The album's batch and each photo that arrived.
    turn_figures("an album of 1,000 photos served, to the ten in view drawn", t, kRecordMemory,
                 1 + int(arrived), note);
    // Ten a bubble, for the bubbles in sight and the list's cache beside them.
    figure("an album of 1,000 photos served: photos asked for", double(asked), "", 40);
}

// A page of ten thousand members in the open group's column, and the next page of ten thousand.
void members_pages() {
    Scripted s;
    s.feed(group_of(300, "Поток"));
    s.shown.shell.open_chat(300);
    auto &h = s.h();
    const auto is_page = [](const v1::ClientFrame &f) { return f.has_group_members(); };
    const auto asked = [&](bool next) {
        return std::any_of(s.core().requests.begin(), s.core().requests.end(), [&](const auto &r) {
            return is_page(r.frame) && r.frame.group_members().has_cursor() == next;
        });
    };
    if (!testing::until([&] { return asked(false); })) {
        std::fprintf(stderr, "the members column asks for no page\n");
        std::exit(1);
    }
    // A first page of three, so that the column and its rows are made before what is timed; then a
    // search that the server answers with ten thousand.
    s.answer(is_page, members_page(10, 3));
    testing::until([&] { return testing::shown(h, "member-11"); });
    frame(*s.shown.window.window());
    s.store().ask_members(300, QStringLiteral("Участник"), false);
    if (!testing::until([&] { return asked(false); })) {
        std::fprintf(stderr, "the members column does not search\n");
        std::exit(1);
    }
    // Encoded before the clock starts: the server's work is not the window's.
    std::string first = Scripted::framed(members_page(1000)), second = Scripted::framed(members_page(1100));
    const Turns t = turns_until(
        *s.shown.window.window(), [&] { s.answer(is_page, std::move(first)); },
        [&] { return testing::shown(h, "member-1001"); });
    char note[64];
    std::snprintf(note, sizeof note, "%zu rows made", std::size_t(h.find_all("member-").size()));
    turn_figures("a members page of 10,000", t, kRecordMemory, 1, note);
    group::Groups::of(s.shown.shell).members_more();
    if (!testing::until([&] { return asked(true); })) {
        std::fprintf(stderr, "the members column asks for no next page\n");
        std::exit(1);
    }
    const std::size_t before = s.store().members->list.size();
    const Turns next = turns_until(
        *s.shown.window.window(), [&] { s.answer(is_page, std::move(second)); },
        [&] { return s.store().members->list.size() > before; });
    turn_figures("the next members page of 10,000", next, kRecordMemory);
}

// One change batch of many inserts: into the chat list, and into the open chat's timeline.
void batches() {
    for (const int n : {10'000, 100'000}) {
        Chats w(1);
        Json ops = Json::array();
        for (int i = 0; i < n; ++i)
            ops.push_back({{"insert",
                            {{"index", i},
                             {"row", testing::chat_row(100'000 + i, "Чат " + std::to_string(i), 0,
                                                       {{"kind", "group"}})}}}});
        wemb::store::Batch batch = read_elsewhere({{"conversations", ops}});
        const Turns t = turns_until(
            *w.window.window(), [&] { apply_read(*w.offline->store, batch); },
            [&] { return w.offline->store->lists.chats.size() == std::size_t(n) + 1; });
        char what[96];
        std::snprintf(what, sizeof what, "a batch of %d chats inserted", n);
        // The list holds every chat it is sent: a hundred thousand rows are their own megabytes.
        turn_figures(what, t, n > 10'000 ? 256 : 32);
    }
    Chats w(1);
    w.offline->shell->open_chat(1001);
    v1::Message first;
    first.set_id(1);
    first.set_text("первое");
    w.offline->feed(history_batch(1001, {first}));
    frame(*w.window.window());
    Json ops = Json::array();
    for (int i = 0; i < 10'000; ++i) {
        v1::Message m;
        m.set_id(2 + i);
        m.set_conversation_id(1001);
        m.set_sender_id(106);
        m.set_created_at(1'700'000'000);
        m.set_text("строка " + std::to_string(i));
        ops.push_back({{"insert", {{"index", 1 + i}, {"row", *wemb_core::chat::message_json(m)}}}});
    }
    // Read and converted on another thread, as the store does where the core hands a batch over.
    std::optional<wemb::store::Batch> ready;
    std::thread([&] {
        ready.emplace(wemb::store::Batch::prepared(
            Json{{"history", {{"conversation_id", "1001"}, {"messages", ops}}}}));
    }).join();
    const Turns t = turns_until(
        *w.window.window(),
        [&] { w.offline->store->apply_batch(ready->json, w.offline->store->generation, &ready->history); },
        [&] { return w.offline->store->lists.messages.size() == 10'001; });
    turn_figures("a batch of 10,000 messages inserted in the open chat", t, kRecordMemory);
}

// A hundred thousand direct chats, then one later batch: with a chat open (home hidden) and home shown.
void many_chats() {
    testing::Window window(QSize(1280, 800));
    ShellContext context;
    context.window = window.window();
    testing::Offline offline(context);
    const auto reset = [](bool online) {
        Json rows = Json::array();
        for (int i = 1; i <= 100'000; ++i)
            rows.push_back(
                testing::chat_row(1000 + i, "Собеседник " + std::to_string(i), 0,
                                  {{"peer_id", std::to_string(500'000 + i)}, {"peer_online", online}}));
        return Json::array({{{"reset", rows}}});
    };
    Json batch = testing::connected(kMe, Json::array());
    batch["conversations"] = reset(false);
    window.show(*offline.shell);
    wemb::store::Batch read = read_elsewhere(batch);
    const Turns arrival = turns_until(
        *window.window(), [&] { apply_read(*offline.store, read); },
        [&] { return offline.store->lists.chats.size() == 100'000; });
    // The list holds every chat it is sent: a hundred thousand rows are their own megabytes.
    turn_figures("100,000 chats arriving in one reset", arrival, 256);
    for (const bool home : {false, true}) {
        if (home)
            offline.shell->go_home();
        else
            offline.shell->open_chat(1001);
        frame(*window.window());
        frame(*window.window());
        std::vector<double> cpu;
        Turns worst;
        for (int round = 0; round < kRounds; ++round) {
            const Json later{
                {"conversations",
                 Json::array(
                     {{{"update",
                        {{"index", 5},
                         {"row", testing::chat_row(1006, "Собеседник 6", round + 1,
                                                   {{"peer_id", "500006"}, {"last_text", "ещё"}})}}}}})}};
            const Turns t = turns_until(
                *window.window(), [&] { offline.feed(later); },
                [&] { return offline.store->lists.chats[5].unread == round + 1; });
            cpu.push_back(t.cpu);
            worst.longest = std::max(worst.longest, t.longest);
            worst.memory = std::max(worst.memory, t.memory);
        }
        worst.cpu = median(cpu);
        turn_figures(home ? "a later batch among 100,000 chats, home shown"
                          : "a later batch among 100,000 chats, home hidden",
                     worst, kRecordMemory, 1, "median of 3");
    }
    // A server that says every one of them is online: Home shows a tile for each, but makes only those
    // its row shows.
    wemb::store::Batch online = read_elsewhere(Json{{"conversations", reset(true)}});
    const Turns here = turns_until(
        *window.window(), [&] { apply_read(*offline.store, online); },
        [&] {
            return offline.store->lists.chats.size() == 100'000 &&
                   offline.store->lists.chats.back().peer_online;
        });
    turn_figures("100,000 chats online arriving in one reset, home shown", here, 256);
    figure("100,000 chats online: online tiles made", double(window.harness.find_all("here-").size()),
           "tiles", kTiles);
    testing::let_go(*offline.shell);
}

// A community's audit page of ten thousand entries with names of a megabyte.
void audit_log() {
    Scripted s;
    s.feed(testing::connected(kMe, Json::array()));
    store::Community club;
    club.id = 402;
    club.title = QStringLiteral("Клуб");
    s.store().community = club;
    order::show_audit(s.shown.shell);
    const auto is_audit = [](const v1::ClientFrame &f) { return f.has_space_audit(); };
    if (!testing::until([&] {
            return std::any_of(s.core().requests.begin(), s.core().requests.end(),
                               [&](const auto &r) { return is_audit(r.frame); });
        })) {
        std::fprintf(stderr, "the audit log asks for no page\n");
        std::exit(1);
    }
    // Names of a kilobyte, the newest two of a megabyte.
    const std::string name = repeated("Имя ", 1024), long_name = repeated("Имя ", kMegabyte);
    std::string framed = Scripted::framed(testing::hostile::audit_page(name, long_name));
    // Answered from another thread, as the core answers.
    std::thread core;
    const Turns t = turns_until(
        *s.shown.window.window(),
        [&] {
            auto &requests = s.core().requests;
            const auto it = std::find_if(requests.begin(), requests.end(),
                                         [&](const auto &r) { return is_audit(r.frame); });
            core = std::thread([done = std::move(it->done), frame = std::move(framed)]() mutable {
                done(std::move(frame));
            });
            requests.erase(it);
        },
        [&] { return testing::shown(s.h(), "audit-10000"); });
    core.join();
    turn_figures("an audit page of 10,000 entries", t, kRecordMemory);
    testing::let_go(s.shown.shell);
}

// Whether `n` requests that `is` picks wait.
bool asked_for(Scripted &s, const std::function<bool(const v1::ClientFrame &)> &is, std::size_t n = 1) {
    return testing::until([&] {
        return std::size_t(std::count_if(s.core().requests.begin(), s.core().requests.end(),
                                         [&](const auto &r) { return is(r.frame); })) >= n;
    });
}

// Gives `frames` to the requests that `is` picks, oldest first, from a thread of its own as the core
// does; the caller joins it.
std::thread deliver(Scripted &s, const std::function<bool(const v1::ClientFrame &)> &is,
                    std::vector<std::string> frames) {
    std::vector<decltype(s.core().requests.front().done)> dones;
    auto &requests = s.core().requests;
    for (auto it = requests.begin(); it != requests.end() && dones.size() < frames.size();)
        if (is(it->frame)) {
            dones.push_back(std::move(it->done));
            it = requests.erase(it);
        } else {
            ++it;
        }
    return std::thread([dones = std::move(dones), frames = std::move(frames)]() mutable {
        for (std::size_t i = 0; i < dones.size(); ++i)
            dones[i](std::move(frames[i]));
    });
}

// One scenario of the lists: the frames (encoded before the clock starts) answer what `is` picks, and
// the window's turns run until `done`.
void list_figures(const std::string &what, Scripted &s,
                  const std::function<bool(const v1::ClientFrame &)> &is, std::vector<std::string> frames,
                  const std::function<bool()> &done, const char *note = "") {
    if (!asked_for(s, is, frames.size())) {
        std::fprintf(stderr, "%s: nothing asked for\n", what.c_str());
        std::exit(1);
    }
    const int records = int(frames.size());
    std::thread core;
    const Turns t = turns_until(
        *s.shown.window.window(), [&] { core = deliver(s, is, std::move(frames)); }, done);
    core.join();
    turn_figures(what, t, kRecordMemory, records, note);
}

// The lists a hostile server sends to the views beside a chat, each answered from the core's thread:
// the voters of a poll of ten options, a search page, the readers of a message, a thread's replies, a
// chat's threads and a members page; the names of each first entry are a megabyte.
void lists() {
    const std::string long_name = repeated("Имя ", kMegabyte);
    for (const int n : {10'000, 100'000}) {
        Scripted s;
        s.feed(group_of(300, "Опросы"));
        warm(s);
        store::Poll poll;
        poll.question = QStringLiteral("Когда?");
        for (int i = 0; i < 10; ++i)
            poll.options.push_back({n, QStringLiteral("Вариант %1").arg(i + 1), false, false});
        auto *results = polls::open_results(s.shown.shell, 900, poll);
        std::vector<std::string> frames;
        for (int i = 0; i < 10; ++i)
            frames.push_back(Scripted::framed(records::voters_page(n, long_name, 1000 + 1'000'000 * i)));
        list_figures(
            "a poll's voters, 10 options x " + std::to_string(n), s,
            [](const v1::ClientFrame &f) { return f.has_poll_voters(); }, std::move(frames),
            [&] {
                return std::all_of(results->pages().begin(), results->pages().end(),
                                   [](const auto &p) { return !p.people.empty(); }) &&
                       testing::shown(s.h(), "voter-0-1000");
            });
        testing::let_go(s.shown.shell);
    }
    for (const int n : {10'000, 100'000}) {
        Scripted s;
        s.feed(group_of(300, "Поиск"));
        warm(s);
        s.shown.shell.open_chat(300);
        s.shown.shell.find_in_chat();
        s.shown.shell.chat_search_input()->set_text(QStringLiteral("слово"));
        s.store().search(false, 300, QStringLiteral("слово"), false);
        list_figures(
            "a chat search page of " + std::to_string(n) + " hits", s,
            [](const v1::ClientFrame &f) { return f.has_search_messages(); },
            {Scripted::framed(records::found_page(300, 1, n, long_name))},
            [&] { return testing::shown(s.h(), "hit-1"); });
        testing::let_go(s.shown.shell);
    }
    for (const int n : {10'000, 100'000}) {
        Scripted s;
        s.feed(group_of(300, "Прочитали"));
        warm(s);
        threads::Threads::of(s.shown.shell).show_readers(900);
        list_figures(
            "the readers of a message: " + std::to_string(n), s,
            [](const v1::ClientFrame &f) { return f.has_readers(); },
            {Scripted::framed(records::readers(n, long_name))},
            [&] { return testing::shown(s.h(), "readers-shown"); });
        testing::let_go(s.shown.shell);
    }
    // A club's channel, where threads live.
    auto channel = [](Scripted &s) {
        s.shown.shell.open_community(402);
        store::Community club;
        club.id = 402;
        club.title = QStringLiteral("Клуб");
        store::Section text;
        text.id = 411;
        text.name = QStringLiteral("общий");
        club.sections.push_back(text);
        s.store().community = club;
        s.shown.shell.open_section(411);
    };
    for (const int n : {1'000, 10'000}) {
        Scripted s;
        s.feed(group_of(300, "Ветки"));
        warm(s);
        channel(s);
        threads::Threads::of(s.shown.shell).open_thread(411, 5000);
        list_figures(
            "a thread of " + std::to_string(n) + " replies", s,
            [](const v1::ClientFrame &f) { return f.has_messages() && f.messages().has_thread_id(); },
            {Scripted::framed(records::thread_page(411, 5000, n))},
            [&] {
                return s.store().thread && s.store().thread->state == wemb::threads::Load::Ready &&
                       testing::shown(s.h(), "row-5199");
            });
        testing::let_go(s.shown.shell);
    }
    {
        Scripted s;
        s.feed(group_of(300, "Ветки"));
        warm(s);
        channel(s);
        threads::Threads::of(s.shown.shell).threads_button(411, false);
        list_figures(
            "a list of 10,000 threads", s, [](const v1::ClientFrame &f) { return f.has_threads(); },
            {Scripted::framed(records::threads_list(411, 100, 10'000, long_name))},
            [&] { return testing::shown(s.h(), "thread-entry-100"); });
        testing::let_go(s.shown.shell);
    }
    {
        Scripted s;
        s.feed(group_of(300, "Поток"));
        s.shown.shell.open_chat(300);
        const auto is_page = [](const v1::ClientFrame &f) { return f.has_group_members(); };
        // A first page of three, so that the column and its rows are made before what is timed.
        if (!asked_for(s, is_page)) {
            std::fprintf(stderr, "the members column asks for no page\n");
            std::exit(1);
        }
        s.answer(is_page, members_page(10, 3));
        testing::until([&] { return testing::shown(s.h(), "member-11"); });
        frame(*s.shown.window.window());
        s.store().ask_members(300, QStringLiteral("Участник"), false);
        list_figures("a members page of 1,000,000", s, is_page,
                     {Scripted::framed(members_page(1000, 1'000'000))},
                     [&] { return testing::shown(s.h(), "member-1001"); });
        testing::let_go(s.shown.shell);
    }
}

// Pictures a peer serves that take gigabytes once decoded, each its own photo message: the window's turns
// until every one has settled, the wall time of their decoding, and the peak memory all of them take;
// then four large pictures that may be decoded, which the one budget of peers' decodes holds to it.
void pictures_decoded() {
    using namespace wemb::testing::pictures;
    const std::vector<std::pair<std::string, std::string>> hostile = {
        {"webp", animated_webp(11000, 10'000)},
        {"jpeg", claiming(progressive_jpeg(64, 100), 11500, 11500)},
        {"scans", claiming(progressive_jpeg(64, 10'000), 4000, 4000)},
        {"gif", pixel_gif(65535, 65535)},
    };
    const std::string large = huge_png(8000);
    for (const bool allowed : {false, true}) {
        Scripted s;
        s.feed(group_of(300, "Картинки"));
        warm(s);
        std::vector<v1::Message> messages;
        std::vector<std::string> ids;
        for (int i = 0; i < 4; ++i) {
            const std::string id = allowed ? "large" + std::to_string(i) : hostile[std::size_t(i)].first;
            s.core().media[id] = allowed ? large : hostile[std::size_t(i)].second;
            // One album, whose bubble shows the four at once: four bubbles of their own do not fit in
            // the window, and the one above is asked for only when it comes near.
            v1::Message m;
            m.set_id(6000 + i);
            m.set_album_id(6000);
            m.set_photo_id(id);
            m.mutable_photo()->set_width(800);
            m.mutable_photo()->set_height(600);
            messages.push_back(std::move(m));
            ids.push_back(id);
        }
        s.shown.shell.open_chat(300);
        frame(*s.shown.window.window());
        const Json batch = history_batch(300, messages);
        const Turns t = turns_until(
            *s.shown.window.window(), [&] { s.feed(batch); },
            [&] {
                return std::all_of(ids.begin(), ids.end(),
                                   [&](const auto &id) { return settled(s.store(), id); });
            },
            std::chrono::seconds(300));
        char note[96];
        std::snprintf(note, sizeof note, "all four settled in %.0f ms of wall time", t.wall);
        if (allowed) {
            turn_figures("four 8000x8000 photos decoding at once", t,
                         double(wemb::pictures::kMemoryLimit >> 20) + 96, 4, note);
        } else {
            turn_figures(
                "four pictures that take gigabytes (WebP canvas, JPEG coefficients and scans, GIF screen)", t,
                kRecordMemory, 4, note);
            figure("those four pictures: wall time until each is refused", t.wall, "ms", kTurnAim);
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    // The program's own heap, as its main sets it, so that what a record leaves is what the program keeps.
    wemb::heap::limit_arenas();
    bench::offscreen_software();
    QApplication app(argc, argv);
    if (app.arguments().size() > 1 && app.arguments()[1] == QLatin1String("types-one"))
        return wemb::shell::hostile::record_types_one(app.arguments().mid(2));
    std::printf("software renderer, offscreen, window 1280x800; each record in a chat of its own\n");
    const std::string words = repeated("слово ", kMegabyte);
    const std::string word(kMegabyte, 'x');
    const std::string name = repeated("Имя ", kMegabyte);
    const std::vector<Case> cases = {
        {"a 40 KB text", [](v1::Message &m) { m.set_text(repeated("слово ", 40 * 1024)); }},
        {"a 1 MB text", [&](v1::Message &m) { m.set_text(words); }},
        {"a 1 MB word", [&](v1::Message &m) { m.set_text(word); }},
        {"100,000 line breaks", [](v1::Message &m) { m.set_text(repeated("a\n", 200'000)); }},
        {"10,000 reactions", [](v1::Message &m) { records::reactions(m, 10'000); }},
        {"a poll of 10,000 options",
         [](v1::Message &m) { records::poll(m, "Вопрос?", "вариант 0", 10'000); }},
        {"a poll with a 1 MB option", [&](v1::Message &m) { records::poll(m, "Вопрос?", word, 2); }},
        {"a quiz with a 100 KB explanation",
         [](v1::Message &m) {
             records::poll(m, "Вопрос?", "вариант 0", 2, repeated("объяснение ", 100'000));
             // The explanation shows with the results.
             m.mutable_poll()->set_closed(true);
             m.mutable_poll()->set_results_visible(true);
             m.mutable_poll()->mutable_options(0)->set_correct(true);
         }},
        {"a voice message of 1,000,000 levels", [](v1::Message &m) { records::voice(m, 1'000'000, 7); }},
        {"an album of 1,000 photos",
         {},
         [](std::int64_t id) { return records::album(id, 1000, id); },
         "message-%1",
         990},
        {"10,000 emoji in a text", [](v1::Message &m) { records::emoji(m, 10'000); }},
        {"1,000 nested runs", [](v1::Message &m) { records::nested_runs(m, 1000); }},
        {"names and titles of 1 MB", [&](v1::Message &m) { records::named(m, name); }},
        {"a voice message of 1e300 s",
         [](v1::Message &m) {
             records::voice(m, 64, 7);
             m.mutable_media()->mutable_metadata()->set_duration(1e300);
         }},
        {"a name that closes its isolation",
         [](v1::Message &m) {
             m.mutable_service()->set_type("add");
             m.mutable_service()->add_users(9);
             (*m.mutable_service()->mutable_names())[9] = "Ира\u2069\u202Eзлой";
         },
         {},
         "row-%1"},
    };
    // The parts named on the command line, or all of them.
    const std::vector<std::pair<const char *, std::function<void()>>> parts = {
        {"records", [&] { received(cases); }},
        {"reader", reader},
        {"photo", photo},
        {"album", album_served},
        {"members", members_pages},
        {"batches", batches},
        {"chats", many_chats},
        {"audit", audit_log},
        {"pictures", pictures_decoded},
        {"lists", lists},
        {"types", [&] { wemb::shell::hostile::record_types(app.applicationFilePath()); }},
    };
    const QStringList named = app.arguments().mid(1);
    for (const auto &[part, run] : parts)
        if (named.isEmpty() || named.contains(QLatin1String(part)))
            run();
    return wemb_bench::exit_status();
}
