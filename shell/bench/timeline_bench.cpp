// Figures of the chat timeline on the software renderer: a click on the demo's 40-message dialog in the
// chat list to the first frame that shows its messages (over the real chat core); opening a chat of
// 10,000 messages in the main window (the history batch read on another thread while the window opens
// the chat, as the core hands it over, then applied, to the first frame that shows its newest rows);
// and the frame time while scrolling it upwards from the newest message.
#include "runtime/bench/figure.hpp"
#include "shell/bench/frames.hpp"
#include "shell/tests/support.hpp"

#include <QApplication>
#include <QQuickItem>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace wemb::shell;
using Clock = std::chrono::steady_clock;
using bench::next_frame;
using testing::Json;

constexpr std::int64_t kMe = 7;
constexpr std::int64_t kChat = 100;

// The UI thread's processor time, which other loads of a shared machine disturb less than wall time.
double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A group chat's history as the core writes it: runs of senders, a day change every ~900 messages,
// texts of one to three lines, now and then a reply.
Json history(int count) {
    const std::uint32_t start = 1'700'000'000;
    Json messages = Json::array();
    for (int i = 1; i <= count; ++i) {
        const std::int64_t sender = i % 7 < 3 ? kMe : 10 + (i / 4) % 5;
        std::string text = "Сообщение номер " + std::to_string(i);
        if (i % 5 == 0)
            text += ": завтра пара переносится в аудиторию 301, возьмите конспекты и тетради по матанализу";
        if (i % 11 == 0)
            text += "\nи ещё строка, чтобы сообщение было выше";
        Json m = {{"id", std::to_string(i)},
                  {"sender_id", std::to_string(sender)},
                  {"sender_name", "Студент " + std::to_string(sender % 5)},
                  {"created_at", start + std::uint32_t(i) * 97},
                  {"text", text}};
        if (i % 13 == 0 && i > 1)
            m["reply_preview"] = {
                {"id", std::to_string(i - 1)}, {"sender_name", "Студент"}, {"text", "ответ"}};
        messages.push_back(std::move(m));
    }
    return Json{
        {"history",
         {{"conversation_id", std::to_string(kChat)}, {"messages", Json::array({{{"reset", messages}}})}}}};
}

struct Stats {
    double mean, median, p95, max;
};

Stats stats(std::vector<double> v) {
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    std::sort(v.begin(), v.end());
    return {mean, v[v.size() / 2], v[v.size() * 95 / 100], v.back()};
}

struct Opened {
    double apply_ms;
    double frame_ms;
    double frame_cpu_ms;
    // The UI thread's processor time per scroll frame, which the machine's other loads disturb less.
    double scroll_cpu_ms = 0;
};

// One window with an offline shell; opens the chat, feeds its history and waits for the frame that
// shows the newest row; then scrolls when asked.
Opened open_chat(std::vector<double> *frames) {
    testing::Window window({1280, 800});
    ShellContext context;
    context.window = window.window();
    testing::Offline offline(context);
    Json batch = testing::connected(kMe, Json::array());
    batch["conversations"] =
        Json::array({{{"reset", Json::array({testing::chat_row(kChat, "Поток", 0, {{"kind", "group"}})})}}});
    offline.feed(batch);
    window.show(*offline.shell);
    next_frame(*window.window());
    // A user clicks a chat once the window is up, not in the turn after its first frame: what the window
    // does after that frame is done before the click.
    testing::until([] { return false; }, std::chrono::milliseconds(300));
    const Json messages = history(10000);
    auto &h = window.harness;

    const auto begin = Clock::now();
    const double cpu_begin = cpu_ms();
    // The history is read where the core hands it over while the window opens the chat, as in the
    // program: its records are converted there.
    std::optional<wemb::store::Batch> read;
    std::thread reading([&] { read = wemb::store::Batch::prepared(messages); });
    offline.shell->open_chat(kChat);
    QCoreApplication::processEvents();
    if (std::getenv("BENCH_TRACE"))
        std::fprintf(stderr, "opened at %.1f ms\n", ms(Clock::now() - begin));
    reading.join();
    if (std::getenv("BENCH_TRACE"))
        std::fprintf(stderr, "read at %.1f ms\n", ms(Clock::now() - begin));
    offline.store->apply_batch(read->json, offline.store->generation, &read->history);
    const auto applied = Clock::now();
    if (std::getenv("BENCH_TRACE"))
        std::fprintf(stderr, "applied at %.1f ms\n", ms(applied - begin));
    // The first frame that shows the newest message.
    int n = 0;
    do {
        next_frame(*window.window());
        if (std::getenv("BENCH_TRACE"))
            std::fprintf(stderr, "frame %d at %.1f ms, %lld rows\n", n, ms(Clock::now() - begin),
                         (long long)h.find_all("row-").size());
        ++n;
    } while (h.find("row-10000") == nullptr);
    const auto drawn = Clock::now();
    const double cpu_drawn = cpu_ms();
    if (h.find("timeline")->property("count").toInt() != 10000) {
        std::fprintf(stderr, "the timeline does not hold 10000 rows\n");
        std::exit(1);
    }

    double scroll_cpu = 0;
    if (frames != nullptr) {
        auto *list = h.find("timeline");
        scroll_cpu = cpu_ms();
        for (int i = 0; i < 1200; ++i) {
            const qreal y = list->property("contentY").toReal() - 37;
            const auto start = Clock::now();
            list->setProperty("contentY", y);
            next_frame(*window.window());
            frames->push_back(ms(Clock::now() - start));
            if (std::getenv("BENCH_TRACE") && frames->back() > 8)
                std::fprintf(stderr, "scroll frame %d took %.1f ms\n", i, frames->back());
        }
        scroll_cpu = (cpu_ms() - scroll_cpu) / double(frames->size());
    }
    h.root()->setProperty("shell", QVariant());
    testing::settle();
    return {ms(applied - begin), ms(drawn - begin), cpu_drawn - cpu_begin, scroll_cpu};
}

struct Clicked {
    double first_ms;
    // Frames drawn between the click and that frame that showed the dialog without its messages.
    int bare_frames;
    // Where the time went, after the click: the store opened the dialog; the timeline's reset to the
    // dialog's rows began (its history handed over by the core and taken in) and ended (its rows made).
    double opened_ms = 0, reset_begin_ms = 0, reset_end_ms = 0;
};

// Whether the window shows a row of the demo's dialog 202 (messages 700 to 742).
bool shows_dialog(wemb::ui::testing::Harness &h) {
    for (QQuickItem *row : h.find_all("row-")) {
        bool number = false;
        const int id = row->objectName().mid(4).toInt(&number);
        if (number && id >= 700 && id <= 742 && row->isVisible() && row->height() > 0)
            return true;
    }
    return false;
}

// Clicks the dialog in the chat list and looks at each frame the window shows from then on (the click's
// own events may draw some) until one shows its messages; the chat opened before it is another one, so
// each click opens the dialog afresh.
Clicked click_dialog(testing::DemoWindow &shown) {
    auto &h = shown.h;
    auto *row = h.find("chat-202");
    if (row == nullptr) {
        std::fprintf(stderr, "the chat list has no row chat-202\n");
        std::exit(1);
    }
    const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
    Clicked out{0, 0};
    bool done = false;
    const auto begin = Clock::now();
    wemb::store::Store &store = shown.store();
    auto opened = QObject::connect(&store, &wemb::store::Store::changed, [&] {
        if (out.opened_ms == 0 && store.open_chat == 202)
            out.opened_ms = ms(Clock::now() - begin);
    });
    QAbstractItemModel *rows = store.timeline_model();
    Clock::time_point reset_begin;
    auto resetting =
        QObject::connect(rows, &QAbstractItemModel::modelAboutToBeReset, [&] { reset_begin = Clock::now(); });
    auto reset = QObject::connect(rows, &QAbstractItemModel::modelReset, [&] {
        if (out.reset_end_ms == 0 && store.lists.history_chat == 202 && rows->rowCount() > 0) {
            out.reset_begin_ms = ms(reset_begin - begin);
            out.reset_end_ms = ms(Clock::now() - begin);
        }
    });
    auto watch = QObject::connect(shown.window.window(), &QQuickWindow::frameSwapped, [&] {
        if (done)
            return;
        const bool messages = shows_dialog(h);
        if (std::getenv("BENCH_TRACE"))
            std::fprintf(stderr, "frame at %.1f ms, the dialog's messages %s\n", ms(Clock::now() - begin),
                         messages ? "shown" : "not shown");
        if (messages) {
            done = true;
            out.first_ms = ms(Clock::now() - begin);
            return;
        }
        const QQuickItem *header = h.find("chat-header");
        if (header != nullptr && header->isVisible() && header->property("chat").toLongLong() == 202)
            ++out.bare_frames;
    });
    h.click_at(centre);
    while (!done) {
        next_frame(*shown.window.window());
        if (ms(Clock::now() - begin) > 5000) {
            std::fprintf(stderr, "the dialog showed no messages within 5 s\n");
            std::exit(1);
        }
    }
    for (const auto &c : {watch, opened, resetting, reset})
        QObject::disconnect(c);
    if (std::getenv("BENCH_TRACE"))
        std::fprintf(stderr,
                     "dialog opened at %.1f ms, its rows reset from %.1f to %.1f ms, drawn at %.1f ms\n",
                     out.opened_ms, out.reset_begin_ms, out.reset_end_ms, out.first_ms);
    return out;
}

std::vector<Clicked> open_demo_dialog(int runs) {
    testing::DemoWindow shown;
    if (!shown.shell) {
        std::fprintf(stderr, "the demo did not come up\n");
        std::exit(1);
    }
    auto &h = shown.h;
    std::vector<Clicked> out;
    // Once to warm the caches the program keeps across chats (its fonts, the dialog's first sync).
    for (int run = 0; run <= runs; ++run) {
        shown.shell->open_chat(203);
        if (!testing::until([&] { return h.find("row-801") != nullptr && !shows_dialog(h); })) {
            std::fprintf(stderr, "the other chat did not open\n");
            std::exit(1);
        }
        testing::settle();
        next_frame(*shown.window.window());
        const Clicked c = click_dialog(shown);
        if (run > 0)
            out.push_back(c);
    }
    return out;
}

// The same history applied to a store whose shell has no window: the store's own share.
double apply_alone() {
    testing::Offline offline;
    Json batch = testing::connected(kMe, Json::array());
    batch["conversations"] =
        Json::array({{{"reset", Json::array({testing::chat_row(kChat, "Поток", 0, {{"kind", "group"}})})}}});
    offline.feed(batch);
    const Json messages = history(10000);
    const auto begin = Clock::now();
    offline.shell->open_chat(kChat);
    offline.feed(messages);
    const double spent = ms(Clock::now() - begin);
    if (offline.store->lists.messages.size() != 10000) {
        std::fprintf(stderr, "the store does not hold 10000 messages\n");
        std::exit(1);
    }
    return spent;
}

} // namespace

int main(int argc, char **argv) {
    bench::offscreen_software();
    QApplication app(argc, argv);

    std::vector<double> applies, firsts, cpus, frames;
    double scroll_cpu = 0;

    for (int run = 0; run < 5; ++run) {
        const Opened o = open_chat(run == 0 ? &frames : nullptr);
        applies.push_back(o.apply_ms);
        firsts.push_back(o.frame_ms);
        cpus.push_back(o.frame_cpu_ms);
        if (run == 0)
            scroll_cpu = o.scroll_cpu_ms;
    }
    const std::vector<Clicked> clicks = open_demo_dialog(5);
    std::vector<double> alone;
    for (int run = 0; run < 5; ++run)
        alone.push_back(apply_alone());
    const Stats a = stats(applies), f = stats(firsts), c = stats(cpus), s = stats(frames), w = stats(alone);
    std::printf("software renderer, offscreen, window 1280x800, no update timer between frames\n");
    std::vector<double> click_ms, opened_ms, handed_ms, rows_ms, drawn_ms;
    int bare = 0;
    for (const auto &c : clicks) {
        click_ms.push_back(c.first_ms);
        opened_ms.push_back(c.opened_ms);
        handed_ms.push_back(c.reset_begin_ms - c.opened_ms);
        rows_ms.push_back(c.reset_end_ms - c.reset_begin_ms);
        drawn_ms.push_back(c.first_ms - c.reset_end_ms);
        bare += c.bare_frames;
    }
    std::printf("click on the demo's 40-message dialog to the first frame that shows its messages: median "
                "%.1f ms (aim: within 60 ms), best %.1f ms (5 runs); frames before it that showed the dialog "
                "without its messages: %d (aim: 0)\n",
                stats(click_ms).median, *std::min_element(click_ms.begin(), click_ms.end()), bare);
    std::printf("  of it (medians): the click and the store's opening of the dialog, with what the window "
                "does on it, %.1f ms; from there to the timeline's reset to its history %.1f ms; the reset "
                "making its rows %.1f ms; the rest of that turn and the frame %.1f ms\n",
                stats(opened_ms).median, stats(handed_ms).median, stats(rows_ms).median,
                stats(drawn_ms).median);
    std::printf(
        "open a chat of 10000 messages to its first drawn frame: median %.1f ms (aim: within 100 ms), "
        "best %.1f ms (5 runs; of which opening it and applying the history to the store: median %.1f "
        "ms)\n",
        f.median, *std::min_element(firsts.begin(), firsts.end()), a.median);
    std::printf("  the UI thread's processor time to that frame: median %.1f ms\n", c.median);
    std::printf("the same history applied to a store with no window: median %.1f ms (5 runs)\n", w.median);
    std::printf("scrolling 37 px a frame upwards from the newest: frame time mean %.2f ms, median %.2f ms, "
                "95th %.2f ms (aim: within 8 ms), max %.2f ms (aim: within 16 ms) (%zu frames)\n",
                s.mean, s.median, s.p95, s.max, frames.size());
    std::printf("  the UI thread's processor time while scrolling: %.2f ms a frame\n", scroll_cpu);
    using wemb_bench::figure;
    figure("click on a 40-message dialog to its messages drawn, median", stats(click_ms).median, "ms", 60);
    figure("frames that showed the dialog without its messages", bare, "", 0);
    figure("open a chat of 10000 messages to its first frame, median", f.median, "ms", 100);
    figure("scrolling a chat, frame time 95th percentile", s.p95, "ms", 8);
    figure("scrolling a chat, worst frame", s.max, "ms", 16);
    return wemb_bench::exit_status();
}
