// Figures of the UI runtime: process start to the first frame of a window root, resident memory then,
// and on a 10,000-row list the time to insert 1,000 rows in one batch and the frame time while scrolling;
// a peer's longest texts (1 MB of words, a 1 MB word, 100,000 line breaks) set on a styled text item and
// on the reader, to the next frame, and the resident memory's growth.
// Runs on the platform of the environment (offscreen with the software renderer when there is no display).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include "runtime/bench/figure.hpp"
#include "ui/bench/frames.hpp"
#include "ui/engine.hpp"
#include "ui/rows.hpp"

// The spawned child gets this environment, so the QT_ variables that main sets reach it and both
// processes draw on the same platform.
extern char **environ;

namespace {

using wemb::ui::bench::next_frame;

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Scans this process's own status for the VmRSS line; strtol skips the padding after the six
// characters of the label and stops at the unit. Gives -1 when the file or the line is missing.
long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

const QByteArray kRoot = R"(
import QtQuick
import Wemb.Ui
WindowRoot {
    Rectangle {
        anchors.fill: parent
        color: "#111419"
        Text { anchors.centerIn: parent; text: "Wemb"; color: "#EEF1F6"; font.pixelSize: 32 }
    }
}
)";

void load(QQuickView &view, QQmlEngine &engine, const QByteArray &qml, const QVariantMap &properties = {}) {
    QQmlComponent component(&engine);
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/bench/view.qml"));
    // No file has to exist at this URL: it names the text in error messages and is the base for
    // relative paths.
    component.setData(qml, url);
    // The properties go in at creation because a `required` one, such as the list's `rows`, makes
    // creation fail when it is still unset by then.
    auto *item = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties));
    if (item == nullptr) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        std::exit(1);
    }
    view.setContent(url, &component, item);
}

// The child: a window root up to its first frame; writes the resident memory to fd 3 and exits.
int first_frame(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    wemb::ui::install(engine);
    QQuickView view(&engine, nullptr);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1280, 800);
    load(view, engine, kRoot);
    QObject::connect(&view, &QQuickWindow::frameSwapped, &app, [&] {
        const std::string line = std::to_string(resident_kib()) + "\n";
        // This line is what the parent's read waits for, so it is written before the exit; the
        // parent's clock does not count how the process ends.
        [[maybe_unused]] auto n = ::write(3, line.data(), line.size());
        ::_exit(0);
    });
    view.show();
    return app.exec();
}

struct Start {
    double ms;
    long kib;
};

// Measures from just before the spawn to the arrival of the child's line, so loading the program,
// Qt and the QML all count. The memory figure is -1 when the child ends without writing, for
// example because its QML failed to load.
Start spawn_first_frame(const char *self) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The reading end goes first: it may be fd 3 itself.
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    // The child writes to fd 3 whatever number the pipe got here. With a pipe of 3 (reading) and 4
    // (writing), the child closes 3 and then copies 4 onto it.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 3);
    char *child_argv[] = {const_cast<char *>(self), const_cast<char *>("--first-frame"), nullptr};
    const auto begin = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, self, &actions, nullptr, child_argv, environ) != 0)
        std::exit(1);
    ::close(pipe_fds[1]);
    // Zeroed, and read to one byte less than its size, so that strtol finds a terminator.
    char buffer[64] = {};
    // A read ends without data only when no writing end is open. The parent has just closed its
    // own, so a child that dies early ends the wait too.
    const auto n = ::read(pipe_fds[0], buffer, sizeof buffer - 1);
    const auto end = Clock::now();
    ::close(pipe_fds[0]);
    // Reaps the child before the next one starts, so that runs do not overlap and none stays
    // behind as a zombie.
    int status = 0;
    ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return {ms(end - begin), n > 0 ? std::strtol(buffer, nullptr, 10) : -1};
}

struct Row {
    int id;
    QString title;
};

// Works on a copy, so the caller's order stays as it was. The list must not be empty; an odd count
// has a true middle, such as index 4 of 9 runs.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The time from setting each long text on a 300 px styled text item and a reader beside it to the frame
// that shows them (the reader's pages made on the pool), against the aim of 50 ms.
void long_texts(QQuickView &view, QQmlEngine &engine) {
    load(view, engine, R"(
import QtQuick
import Wemb.Ui
Rectangle {
    color: "#F9FAFC"
    StyledText { objectName: "text"; width: 300; font.pixelSize: 15; color: "#151A22" }
    TextReader { objectName: "reader"; x: 320; width: 300; height: 600; font.pixelSize: 15; color: "#151A22" }
}
)");
    next_frame(view);
    // The figures printed so far leave the buffer before the heavy texts start, so an abnormal end
    // does not lose them.
    std::fflush(stdout);
    auto *text = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("text"));
    auto *reader = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("reader"));
    // Appends whole parts until there are at least `units` UTF-16 units. "слово " has 6 units but
    // 11 bytes in UTF-8, so 1 << 19 units take 87,382 repeats, or 961,202 bytes: about 1 MB.
    auto repeated = [](const QString &part, qsizetype units) {
        QString out;
        while (out.size() < units)
            out += part;
        return out;
    };
    const std::pair<const char *, QString> cases[] = {
        {"1 MB of words", repeated(QStringLiteral("слово "), 1 << 19)},
        {"a 1 MB word", QString(1 << 20, QLatin1Char('x'))},
        {"100,000 line breaks", repeated(QStringLiteral("a\n"), 200'000)},
    };
    // Read after the texts above are built, so their own storage does not count as growth.
    const long before = resident_kib();
    for (const auto &[what, shown] : cases) {
        // The item alone, the reader alone, then both.
        for (const auto &[where, items] :
             {std::pair{"the styled text item", std::vector{text}},
              std::pair{"the reader", std::vector{reader}}, std::pair{"both", std::vector{text, reader}}}) {
            std::vector<double> runs;
            for (int round = 0; round < 5; ++round) {
                // A short text between the rounds, a different one each time, so that each round draws.
                for (auto *item : {text, reader})
                    item->setProperty("text", QString::number(round));
                // Draws the short text before the clock starts. Both items hold it by then, so the
                // one not being measured no longer carries a long text into the figure.
                next_frame(view);
                const auto begin = Clock::now();
                for (auto *item : items)
                    item->setProperty("text", shown);
                next_frame(view);
                // The reader's pages of a long text come from the pool: to the frame that shows them.
                while (std::find(items.begin(), items.end(), reader) != items.end() &&
                       reader->property("count").toInt() == 0)
                    next_frame(view);
                runs.push_back(ms(Clock::now() - begin));
            }
            std::printf("long text, %s, on %s: set to the next frame: median %.1f ms (aim 50 ms, 5 runs)\n",
                        what, where, median(runs));
            wemb_bench::figure(std::string("long text, ") + what + ", on " + where + ", to the next frame",
                               median(runs), "ms", 50, wemb_bench::Aim::AtMost, "median of 5");
        }
    }
    std::printf("long texts: resident memory grew by %.1f MB\n", double(resident_kib() - before) / 1024);
}

int list(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    wemb::ui::install(engine);
    using Model = wemb::ui::RowModel<Row>;
    // The role names must match the delegate's required properties, `key` and `title`, which is
    // how each row reaches its delegate.
    Model model({{"key", [](const Row &r) { return QVariant(r.id); }},
                 {"title", [](const Row &r) { return QVariant(r.title); }}});
    std::vector<Row> rows;
    for (int i = 0; i < 10000; ++i)
        rows.push_back({i, QStringLiteral("Строка номер %1 с текстом сообщения").arg(i)});
    model.apply({wemb_store::diff::Reset<Row>{rows}});

    QQuickView view(&engine, nullptr);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(960, 600);
    // At 48 px a row, the 600 px view shows 12.5 rows, so ListView makes delegates for little more
    // than a screenful and not for all 10,000.
    load(view, engine, R"(
import QtQuick
Rectangle {
    required property var rows
    color: "#F9FAFC"
    ListView {
        objectName: "list"
        anchors.fill: parent
        model: rows
        delegate: Rectangle {
            required property int key
            required property string title
            width: ListView.view.width; height: 48
            color: key % 2 ? "#EDF0F5" : "#F9FAFC"
            Rectangle { x: 12; y: 8; width: 32; height: 32; radius: 16; color: "#665FFF" }
            Text { x: 56; anchors.verticalCenter: parent.verticalCenter; text: title; font.pixelSize: 14 }
        }
    }
}
)",
         {{QStringLiteral("rows"), QVariant::fromValue<QObject *>(&model)}});
    view.show();
    // Two frames pass untimed, which keeps the window's first showing out of the first insert.
    next_frame(view);
    next_frame(view);
    auto *list_view = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("list"));

    std::vector<double> inserts;
    for (int round = 0; round < 7; ++round) {
        wemb_store::diff::Batch<Row> batch;
        // The new rows take places 5000 to 5999, far below the visible part, so the figure is the
        // cost of updating the model and the view rather than of drawing new rows. Their ids start
        // at 100000, clear of the existing 0 to 9999.
        for (int i = 0; i < 1000; ++i)
            batch.push_back(wemb_store::diff::Insert<Row>{std::size_t(5000 + i),
                                                          Row{100000 + i, QStringLiteral("Новая")}});
        const auto begin = Clock::now();
        model.apply(batch);
        next_frame(view);
        inserts.push_back(ms(Clock::now() - begin));
        wemb_store::diff::Batch<Row> removal;
        // Goes from 5999 down to 5000, so that no removal shifts a row still to be removed. This
        // is untimed and brings the list back to 10,000 rows for the next round.
        for (int i = 999; i >= 0; --i)
            removal.push_back(wemb_store::diff::Remove{std::size_t(5000 + i)});
        model.apply(removal);
        next_frame(view);
    }

    std::vector<double> frames;
    double y = 0;
    // The 600 steps cover 22,200 px, about 462 rows of the 10,000, so the end is never reached. A
    // step is shorter than a row, so some frames bring in a new row and others only move the old
    // ones.
    for (int i = 0; i < 600; ++i) {
        y += 37;
        const auto begin = Clock::now();
        list_view->setProperty("contentY", y);
        next_frame(view);
        frames.push_back(ms(Clock::now() - begin));
    }
    const double mean = std::accumulate(frames.begin(), frames.end(), 0.0) / double(frames.size());
    // Once sorted, the percentiles are plain indexes: 300 for the median, 600 * 95 / 100 = 570 for
    // the 95th, and the last entry for the maximum.
    std::sort(frames.begin(), frames.end());
    std::printf(
        "list of 10000 rows: insert 1000 rows in one batch to the next frame: median %.2f ms (7 runs)\n",
        median(inserts));
    std::printf("scrolling 37 px a frame: frame time mean %.2f ms, median %.2f ms, 95th %.2f ms, max %.2f ms "
                "(600 frames)\n",
                mean, frames[frames.size() / 2], frames[frames.size() * 95 / 100], frames.back());
    // Comes last because it replaces the list with a scene of its own in the same view.
    long_texts(view, engine);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        // The final 0 keeps a value that is already set. This has to happen before any
        // QGuiApplication is made, since the platform is chosen there.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("QT_QUICK_BACKEND", "software", 0);
    }
    // Must stand before the loop below; otherwise each child would go on to spawn children of its
    // own.
    if (argc > 1 && std::strcmp(argv[1], "--first-frame") == 0)
        return first_frame(argc, argv);

    std::vector<double> starts;
    std::vector<double> kib;
    for (int i = 0; i < 9; ++i) {
        // The link leads to the running binary itself, whatever path or working directory it was
        // started from.
        const Start s = spawn_first_frame("/proc/self/exe");
        starts.push_back(s.ms);
        kib.push_back(double(s.kib));
    }
    std::printf("platform %s%s\n",
                std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "(default)",
                std::getenv("QT_QUICK_BACKEND") ? " with the software renderer" : "");
    std::printf("process start to the first frame of a window root: median %.1f ms, best %.1f ms (9 runs)\n",
                median(starts), *std::min_element(starts.begin(), starts.end()));
    std::printf("resident memory at the first frame: median %.1f MB\n", median(kib) / 1024);
    // The parent makes its own QGuiApplication only in here, after the last child has been timed.
    return wemb_bench::exit_status(list(argc, argv));
}
