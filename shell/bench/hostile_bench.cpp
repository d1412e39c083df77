// Figures of the records a hostile peer sends, on the UI thread of the main window: for each record, the
// thread's processor time and wall time from the change batch that brings it (the model's rows) through
// the bubble's plan and layout to the first frame that shows it, the longest of those turns, and the
// growth of the peak resident memory; then the reader opened on a 1 MB text and scrolled through, and a
// peer's huge photo copied and made a sticker (over the real chat core and the demo server).
#include "chat-core/history.hpp"
#include "runtime/bench/figure.hpp"
#include "shell/bench/frames.hpp"
#include "shell/messages/clipboard_picture.hpp"
#include "shell/timeline/tests/hostile_window.hpp"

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
#include <vector>

namespace {

using namespace wemb::shell;
using namespace wemb::shell::testing::hostile;
using Clock = std::chrono::steady_clock;
using bench::next_frame;
using testing::Json;
using wemb::testing::repeated;
using wemb_bench::figure;
namespace records = wemb::testing::hostile;

constexpr std::int64_t kMe = 7;
constexpr std::int64_t kPeer = 106;
constexpr double kTurnAim = 50;
// The bound of the peak memory's growth while one record is shown, in MiB: the records cost their rows
// about a megabyte at most, where a 1 MB text once took 1.7 GB.
constexpr double kRecordMemory = 16;
constexpr int kRounds = 3;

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
    v1::Message m;
    c.make(m);
    m.set_id(id);
    m.set_conversation_id(chat);
    m.set_sender_id(kPeer);
    m.set_created_at(1'700'000'000);
    auto json = wemb_core::chat::message_json(m);
    if (!json) {
        std::fprintf(stderr, "%s: the record does not encode\n", c.what);
        std::exit(1);
    }
    return Json{{"history",
                 {{"conversation_id", std::to_string(chat)},
                  {"messages", Json::array({{{"reset", Json::array({*json})}}})}}}};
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
Round receive(Chats &w, const Json &batch, std::int64_t chat, std::int64_t id) {
    auto &h = w.h;
    w.offline->shell->open_chat(chat);
    QCoreApplication::processEvents();
    frame(*w.window.window());
    frame(*w.window.window());
    const QString name = QStringLiteral("message-%1").arg(id);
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
            ++chat, ++id;
            const Json batch = history_of(c, chat, id);
            const Round r = receive(w, batch, chat, id);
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

// Clicks the item's centre.
void click(wemb::ui::testing::Harness &h, QQuickItem *item) {
    const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&h.window(), Qt::LeftButton, {}, middle.toPoint());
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
        reset_peak();
        const double before = status_mib("VmRSS");
        const auto wall = Clock::now();
        const double cpu = cpu_ms();
        click(h, h.find(more));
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
        list->setProperty("contentY", std::min(end, y + step));
        next_frame(*w.window.window());
        frames.push_back(cpu_ms() - cpu);
    }
    const double cpu = cpu_ms();
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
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

} // namespace

int main(int argc, char **argv) {
    bench::offscreen_software();
    QApplication app(argc, argv);
    std::printf("software renderer, offscreen, window 1280x800; each record in a chat of its own\n");
    const std::string words = repeated("слово ", kMegabyte);
    const std::string word(kMegabyte, 'x');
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
    };
    received(cases);
    reader();
    photo();
    return 0;
}
