// The soak: the built program on the demo under a private X server with a window manager, a private
// session bus and a private PulseAudio, driven through its accessibility tree for some minutes, round
// after round: it opens chats and scrolls them, sends a message and reacts to it, records a voice
// message and plays it, opens the photo viewer, a call and a mini-app. Then it prints, as figure lines:
// crashes, QML warnings, the program's proportional memory and open files at the end against their
// values at the end of the first round past the first two minutes (both taken at the same point of a
// round, with every view closed), and its processor time at rest over 10 s after the driving stopped.
// The exit status is 1 when an aim is missed, 2 when the soak could not start.
//
//     wemb_soak --program <wemb-desktop> --minutes N [--out <folder>]
//
// --out keeps the program's output and log, and a picture of the screen at each step's first failure.
#include "app/tests/program/desktop.hpp"
#include "runtime/bench/figure.hpp"
#include "runtime/bench/process.hpp"
#include "runtime/testing/pulse.hpp"
#include "runtime/tests/support.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace wemb::app::testing;
using wemb_runtime::testing::wait_until;
using Clock = std::chrono::steady_clock;

// The demo world's chats the rounds visit.
const QString rowan = QStringLiteral("Rowan Tilbury");
const QString basil = QStringLiteral("Basil Whitcombe");
const QString oskar = QStringLiteral("Oskar Brennholt");
const QString group = QStringLiteral("Группа 01-25");
const QString grimsworth = QStringLiteral("Grimsworth");

// What the timeline shows between the header and the composer: the window is 1280x800.
bool in_view(const std::optional<QRect> &box) {
    return box && box->width() > 0 && box->height() > 0 && box->y() >= 56 && box->bottom() <= 740;
}

// A control anywhere in the window.
bool shown(const std::optional<QRect> &box) {
    return box && box->width() > 0 && box->height() > 0 && box->x() >= 0 && box->y() >= 0 &&
           box->right() < 1280 && box->bottom() < 800;
}

QPoint middle(const QRect &box) {
    return {box.x() + box.width() / 2, box.y() + box.height() / 2};
}

class Soak {
public:
    Soak(Desktop &desktop, std::string out) : d_(desktop), r_(desktop.reader()), out_(std::move(out)) {}

    struct Step {
        Step(const char *named, std::function<std::string()> does) : name(named), run(std::move(does)) {}
        const char *name;
        std::function<std::string()> run;
        int done = 0;
        int failed = 0;
        std::string first_failure;
    };

    // A step's outcome: empty when it did what it should, else what went wrong.
    std::string run(Step &step) {
        std::string why = step.run();
        if (why.empty() && d_.program().exited())
            why = "the program ended";
        if (why.empty()) {
            ++step.done;
            return {};
        }
        if (step.failed++ == 0) {
            step.first_failure = why;
            if (!out_.empty() && !d_.program().exited())
                grab(d_.display(), out_ + "/" + step.name + "-failed.png");
        }
        std::printf("soak: %s failed: %s\n", step.name, why.c_str());
        std::fflush(stdout);
        if (!d_.program().exited())
            settle();
        return why;
    }

    // Back to a chat with no popup, viewer, call or app window open.
    void settle() {
        close_app_windows();
        for (const char *leave : {"Завершить", "Отменить запись"})
            for (const auto &[at, box] : all([&](const QString &n) { return n == QString::fromUtf8(leave); }))
                if (shown(box))
                    r_.click(middle(box));
        for (int i = 0; i < 3; ++i) {
            r_.key_sym(0xff1b); // Escape
            QThread::msleep(300);
        }
        current_.clear();
    }

    // The home page, where nothing moves: the samples and the rest are taken there.
    std::string home() {
        settle();
        const auto friends = find_named(QStringLiteral("Друзья"));
        if (!friends)
            return "no way home";
        click(*friends);
        if (!wait_in_view([](const QString &n) { return n == QStringLiteral("Добавить друга"); }, 20s, false))
            return "the home page did not open";
        QThread::sleep(2);
        return {};
    }

    std::vector<Step> steps() {
        return {
            {"open a chat", [this] { return browse(); }},
            {"scroll a chat", [this] { return scroll(); }},
            {"send a message", [this] { return send(); }},
            {"react to it and take it back", [this] { return react(); }},
            {"record and play a voice message", [this] { return voice(); }},
            {"open the photo viewer", [this] { return photo(); }},
            {"call", [this] { return call(); }},
            {"open a mini-app", [this] { return mini_app(); }},
        };
    }

private:
    // --- the tree --------------------------------------------------------------------------------

    std::optional<Ref> find(const std::function<bool(const QString &)> &match) {
        return r_.find(d_.app(), match);
    }
    std::optional<Ref> find_named(const QString &name) {
        return find([&](const QString &n) { return n == name; });
    }
    // Every element whose name matches, with its place.
    std::vector<std::pair<Ref, QRect>> all(const std::function<bool(const QString &)> &match) {
        std::vector<std::pair<Ref, QRect>> out;
        r_.walk(d_.app(), [&](const Ref &at, const QString &n) {
            if (match(n))
                if (auto box = r_.extents(at))
                    out.emplace_back(at, *box);
            return true;
        });
        return out;
    }
    // The first element whose name matches in the timeline's view (or anywhere in the window), within
    // the limit.
    std::optional<QRect> wait_in_view(const std::function<bool(const QString &)> &match,
                                      std::chrono::milliseconds limit, bool timeline = true) {
        std::optional<QRect> found;
        wait_until(
            [&] {
                for (const auto &[at, box] : all(match))
                    if (timeline ? in_view(box) : shown(box)) {
                        found = box;
                        return true;
                    }
                return d_.program().exited();
            },
            limit, glance);
        return found;
    }
    // As wait_in_view, once the element stands still: a press on a list still moving from the wheel
    // stops the list and never reaches the control under it.
    std::optional<QRect> wait_still(const std::function<bool(const QString &)> &match,
                                    std::chrono::milliseconds limit) {
        std::optional<QRect> last = wait_in_view(match, limit);
        std::optional<QRect> now;
        wait_until(
            [&] {
                now = wait_in_view(match, glance);
                if (now && now == last)
                    return true;
                last = now;
                return d_.program().exited();
            },
            limit, glance);
        return now && now == last ? now : std::nullopt;
    }
    // Until no element in the window matches: hidden ones stay in the tree with no size.
    bool wait_gone(const std::function<bool(const QString &)> &match, std::chrono::milliseconds limit) {
        return wait_until(
            [&] {
                for (const auto &[at, box] : all(match))
                    if (shown(box))
                        return false;
                return true;
            },
            limit, glance);
    }
    void click(const Ref &at) {
        if (auto c = r_.centre(at))
            r_.click(*c);
    }
    // The names of what the timeline shows, to see that it changed: its labels and its buttons, as a
    // chat whose view holds only call records shows buttons alone.
    QStringList timeline() {
        QStringList out;
        r_.walk(d_.app(), [&](const Ref &at, const QString &n) {
            if (!n.isEmpty())
                if (auto box = r_.extents(at); in_view(box) && box->x() >= 344)
                    out << n;
            return true;
        });
        return out;
    }

    // --- the steps -------------------------------------------------------------------------------

    // Opens the chat unless it is the open one.
    std::string open(const QString &chat) {
        if (current_ == chat)
            return {};
        const QStringList before = timeline();
        const auto row = d_.wait_for([&](const QString &n) { return n.startsWith(chat); }, 30s);
        if (!row)
            return "no row of " + chat.toStdString();
        click(*row);
        const bool changed = wait_until(
            [&] {
                const QStringList now = timeline();
                return (!now.isEmpty() && now != before) || d_.program().exited();
            },
            30s, glance);
        if (!changed)
            return chat.toStdString() + " did not open";
        current_ = chat;
        // The timeline settles at its place before anything in it is pointed at.
        QStringList last;
        wait_until(
            [&] {
                const QStringList now = timeline();
                return std::exchange(last, now) == now;
            },
            10s, 500ms);
        return {};
    }

    std::string browse() {
        static const QString chats[] = {group, grimsworth, rowan, oskar, basil};
        return open(chats[round_++ % std::size(chats)]);
    }

    // Up and back down in a chat longer than its view.
    std::string scroll() {
        if (auto why = open(oskar); !why.empty())
            return why;
        const QPoint at(800, 400);
        for (int steps : {-6, 6}) {
            const QStringList before = timeline();
            r_.wheel(at, steps);
            if (!wait_until([&] { return timeline() != before || d_.program().exited(); }, 10s, glance))
                return std::string("the timeline did not scroll ") + (steps < 0 ? "up" : "down");
        }
        return {};
    }

    std::string send() {
        if (auto why = open(basil); !why.empty())
            return why;
        const auto composer = d_.composer();
        if (!composer)
            return "no composer";
        click(*composer);
        sent_ = QStringLiteral("Soak message %1").arg(++messages_);
        r_.type(sent_);
        if (!wait_until([&] { return r_.text(*composer) == sent_ || d_.program().exited(); }, 30s, glance))
            return "the composer holds \"" + r_.text(*composer).toStdString() + "\"";
        r_.key_sym(0xff0d); // Return
        const bool went = wait_until(
            [&] {
                const auto m = find([&](const QString &n) { return n.startsWith(sent_); });
                if (!m)
                    return d_.program().exited();
                const QString said = r_.name(*m);
                return said.endsWith(QStringLiteral("Отправлено")) ||
                       said.endsWith(QStringLiteral("Прочитано"));
            },
            60s, glance);
        return went ? std::string() : "the message was not delivered";
    }

    // The hover bar comes over the bubble's margin: over its words the text takes the pointer.
    std::string react() {
        if (sent_.isEmpty())
            return "nothing sent to react to";
        if (auto why = open(basil); !why.empty())
            return why;
        const auto words = wait_in_view([&](const QString &n) { return n.startsWith(sent_); }, 10s);
        if (!words)
            return "the sent message is not in view";
        const QString thumbs = QStringLiteral("Реакция 👍");
        const QPoint margin(words->x() - 6, words->y() + words->height() / 2);
        const auto bar = [&] {
            std::optional<QRect> found;
            for (int look = 0; look < 10 && !found; ++look) {
                r_.move(margin + QPoint(look % 2, 0));
                found = wait_in_view([&](const QString &n) { return n == thumbs; }, 1s);
            }
            return found;
        }();
        if (!bar)
            return "no hover bar over the sent message";
        r_.click(middle(*bar));
        const auto chip =
            wait_in_view([&](const QString &n) { return n.startsWith(thumbs + QStringLiteral(", ")); }, 20s);
        if (!chip)
            return "no reaction under the message";
        r_.click(middle(*chip));
        if (!wait_gone([&](const QString &n) { return n.startsWith(thumbs + QStringLiteral(", ")); }, 20s))
            return "the reaction was not taken back";
        return {};
    }

    std::string voice() {
        if (auto why = open(basil); !why.empty())
            return why;
        const auto is_listen = [](const QString &n) { return n == QStringLiteral("Слушать"); };
        const auto lowest = [&](const std::function<bool(const QString &)> &match) {
            std::optional<QRect> low;
            for (const auto &[at, box] : all(match))
                if (in_view(box) && (!low || box.y() > low->y()))
                    low = box;
            return low;
        };
        const auto before = lowest(is_listen);
        const auto record = wait_in_view(
            [](const QString &n) { return n == QStringLiteral("Записать голосовое сообщение"); }, 10s, false);
        if (!record)
            return "no record button";
        r_.click(middle(*record));
        const QString send_voice = QStringLiteral("Отправить голосовое сообщение");
        const auto is_send = [&](const QString &n) { return n == send_voice; };
        if (!wait_in_view(is_send, 10s, false))
            return "the recording did not start";
        QThread::sleep(3);
        // The bar may still have been settling at the first click: its button is clicked where it is now
        // until the bar goes.
        bool sent = false;
        for (int click = 0; click < 3 && !sent; ++click) {
            if (const auto send = wait_in_view(is_send, 2s, false))
                r_.click(middle(*send));
            sent = wait_gone(is_send, 3s);
        }
        if (!sent)
            return "the recording was not sent";
        std::optional<QRect> play;
        wait_until(
            [&] {
                play = lowest(is_listen);
                return (play && (!before || play->y() > before->y())) || d_.program().exited();
            },
            30s, glance);
        if (!play)
            return "no voice message to play";
        // A message just sent may still be moving into its place: its button is clicked where it is now.
        const auto is_pause = [](const QString &n) { return n == QStringLiteral("Пауза"); };
        bool playing = false;
        for (int click = 0; click < 3 && !playing; ++click) {
            if (click > 0)
                play = lowest(is_listen);
            if (play)
                r_.click(middle(*play));
            playing = wait_in_view(is_pause, 5s).has_value();
        }
        if (!playing)
            return "the voice message did not play";
        // It plays to its end.
        if (!wait_gone(is_pause, 60s))
            return "the voice message did not end";
        return {};
    }

    std::string photo() {
        if (auto why = open(rowan); !why.empty())
            return why;
        const auto is_photo = [](const QString &n) { return n == QStringLiteral("Открыть фото"); };
        std::optional<QRect> picture;
        for (int wheel = 0; wheel < 12 && !(picture = wait_in_view(is_photo, 2s)); ++wheel)
            r_.wheel(QPoint(800, 400), -3);
        if (!picture || !(picture = wait_still(is_photo, 5s)))
            return "no photo in view";
        r_.click(middle(*picture));
        // The viewer's close button, at the window's top.
        std::optional<QRect> close;
        wait_until(
            [&] {
                for (const auto &[at, box] :
                     all([](const QString &n) { return n == QStringLiteral("Закрыть"); }))
                    if (box.width() > 0 && box.y() < 56)
                        close = box;
                return close.has_value() || d_.program().exited();
            },
            15s, glance);
        if (!close)
            return "the viewer did not open";
        QThread::sleep(1);
        r_.click(middle(*close));
        const bool closed = wait_until(
            [&] {
                for (const auto &[at, box] :
                     all([](const QString &n) { return n == QStringLiteral("Закрыть"); }))
                    if (box.width() > 0 && box.y() < 56)
                        return false;
                return true;
            },
            15s, glance);
        return closed ? std::string() : "the viewer did not close";
    }

    std::string call() {
        if (auto why = open(rowan); !why.empty())
            return why;
        std::optional<Ref> start;
        wait_until([&] { return (start = find_named(QStringLiteral("Позвонить"))) || d_.program().exited(); },
                   10s, glance);
        if (!start)
            return "no call button";
        click(*start);
        const auto end =
            wait_in_view([](const QString &n) { return n == QStringLiteral("Завершить"); }, 20s, false);
        if (!end)
            return "the call screen did not come";
        // The call connects and runs a few seconds.
        QThread::sleep(5);
        r_.click(middle(*end));
        if (!wait_gone([](const QString &n) { return n == QStringLiteral("Завершить"); }, 20s))
            return "the call did not end";
        current_.clear(); // the call screen stood over the chat
        return {};
    }

    // The app windows: top-level elements of the program named after the built-in app.
    std::vector<QRect> app_windows() {
        std::vector<QRect> out;
        for (const auto &w : r_.children(d_.app()))
            if (r_.name(w) == QStringLiteral("Vuvurari"))
                if (auto box = r_.extents(w); box && box->width() > 0)
                    out.push_back(*box);
        return out;
    }

    // The window manager's close button, at the right of the title bar above the window.
    void close_app_windows() {
        for (const QRect &box : app_windows())
            r_.click(QPoint(box.right() - 10, box.y() - 11));
    }

    std::string mini_app() {
        if (auto why = open(oskar); !why.empty())
            return why;
        const auto is_card = [](const QString &n) { return n.startsWith(QStringLiteral("Ваш ход")); };
        std::optional<QRect> card;
        for (int wheel = 0; wheel < 12 && !(card = wait_in_view(is_card, 2s)); ++wheel)
            r_.wheel(QPoint(800, 400), 3);
        if (!card || !(card = wait_still(is_card, 5s)))
            return "no app card in view";
        r_.click(middle(*card));
        // The first opening loads the web engine.
        if (!wait_until([&] { return !app_windows().empty() || d_.program().exited(); }, 90s, glance))
            return "the app window did not open";
        QThread::sleep(3);
        close_app_windows();
        if (!wait_until([&] { return app_windows().empty() || d_.program().exited(); }, 20s, glance))
            return "the app window did not close";
        return {};
    }

    Desktop &d_;
    Reader &r_;
    std::string out_;
    QString current_;
    QString sent_;
    int messages_ = 0;
    unsigned round_ = 0;
};

// The account database's connections are counted apart from the other open files: the store keeps
// its writer and a pool of idle readers, which grows to its bound when readers were once busy at the
// same time, a high-water mark rather than files that views left open.
struct Sample {
    double pss_mib = 0;
    // The process's own memory, which no other process's use of the same libraries moves.
    double anonymous_mib = 0;
    int files = 0;
    int database = 0;
    // What the open files are, sockets and pipes without their numbers.
    std::map<std::string, int> kinds;
};

// Taken at rest: the program gives what it freed back to the system once its window has drawn nothing
// for two seconds.
Sample sample(pid_t pid) {
    QThread::sleep(3);
    Sample s{wemb_bench::rollup_mib(pid, "Pss"),
             wemb_bench::rollup_mib(pid, "Anonymous"),
             wemb_bench::open_files(pid),
             0,
             {}};
    std::error_code ec;
    for (const auto &fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
        if (const auto bracket = target.find(":[");
            bracket != std::string::npos && target.back() == ']' &&
            target.find_first_not_of("0123456789", bracket + 2) == target.size() - 1)
            target.resize(bracket);
        if (std::filesystem::path(target).filename().string().starts_with("core.db")) {
            ++s.database;
            --s.files;
        }
        ++s.kinds[target];
    }
    return s;
}

// The kinds of open files the end has more of than the baseline.
std::string gained(const Sample &from, const Sample &to) {
    std::string out;
    for (const auto &[kind, n] : to.kinds) {
        const auto was = from.kinds.find(kind);
        const int more = n - (was == from.kinds.end() ? 0 : was->second);
        if (more > 0)
            out += (out.empty() ? "" : ", ") + std::to_string(more) + " " + kind;
    }
    return out;
}

// The lines of the program's own log that speak of QML.
QStringList logged_qml(const std::string &home) {
    QStringList out;
    QFile log(QString::fromStdString(home + "/data/Wemb/logs/wemb.log"));
    if (log.open(QIODevice::ReadOnly))
        for (const QString &line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n')))
            if (line.contains(QLatin1String(".qml:")))
                out << line;
    return out;
}

int usage() {
    std::fprintf(stderr, "usage: wemb_soak --program <wemb-desktop> --minutes N [--out <folder>]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    if (const auto grabbed = grab_main(argc, argv))
        return *grabbed;
    std::string program, out;
    double minutes = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--program") == 0)
            program = argv[i + 1];
        else if (std::strcmp(argv[i], "--minutes") == 0)
            minutes = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--out") == 0)
            out = argv[i + 1];
        else
            return usage();
    }
    if (program.empty() || !(minutes > 0) || argc % 2 == 0)
        return usage();
    QCoreApplication qt(argc, argv);
    if (!out.empty())
        QDir().mkpath(QString::fromStdString(out));

    // The recorder and the players meet the private sound server: a silent output and a tone as input.
    if (const auto missing = wemb_runtime::testing::Pulse::missing(); !missing.empty()) {
        std::fprintf(stderr, "soak: %s\n", missing.c_str());
        return 2;
    }
    if (!wemb_runtime::testing::Pulse::shared().ready()) {
        std::fprintf(stderr, "soak: the private PulseAudio did not start\n");
        return 2;
    }
    Desktop desktop;
    const std::string why = desktop.start({.program = program,
                                           .screen = "1280x800x24",
                                           .args = {"--size=1280x800"},
                                           .window_manager = true,
                                           .apps = true});
    if (!why.empty()) {
        std::fprintf(stderr, "soak: %s\n", why.c_str());
        return 2;
    }
    const pid_t pid = desktop.program().pid();
    Soak soak(desktop, out);
    auto steps = soak.steps();

    // The baseline: the end of the first round past two minutes (or past half a shorter run).
    const auto started = Clock::now();
    const auto length =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(minutes * 60));
    const auto baseline_after = std::min<Clock::duration>(2min, length / 2);
    std::optional<Sample> baseline;
    int rounds = 0, baseline_round = 0;
    bool crashed = false;
    // Rounds go on to the end of the time, and at least one past the baseline.
    while ((Clock::now() - started < length || rounds <= baseline_round) && !crashed) {
        for (auto &step : steps) {
            soak.run(step);
            if ((crashed = desktop.program().exited()))
                break;
            QThread::sleep(2);
        }
        if (crashed)
            break;
        ++rounds;
        if (const auto why = soak.home(); !why.empty())
            std::printf("soak: %s\n", why.c_str());
        // The baseline, then every fifth round, so that a growth shows its course.
        const bool first = !baseline && Clock::now() - started >= baseline_after;
        if (first || (baseline && rounds % 5 == 0)) {
            const Sample now = sample(pid);
            if (first) {
                baseline = now;
                baseline_round = rounds;
            }
            std::printf("soak: after round %d: Pss %.1f MiB, anonymous %.1f MiB, %d open files\n", rounds,
                        now.pss_mib, now.anonymous_mib, now.files);
            std::fflush(stdout);
        }
    }

    bool met = true;
    std::string crash_note;
    if (crashed) {
        const int status = desktop.program().status();
        crash_note = WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                         : "ended with status " + std::to_string(WEXITSTATUS(status));
    }
    const double ran = std::chrono::duration<double>(Clock::now() - started).count() / 60;
    std::printf("soak: %d rounds in %.1f minutes\n", rounds, ran);
    for (const auto &step : steps)
        std::printf("soak: %-34s %3d done, %3d failed%s%s\n", step.name, step.done, step.failed,
                    step.failed ? "; first: " : "", step.first_failure.c_str());
    met &= wemb_bench::figure("crashes", crashed ? 1 : 0, "", 0, wemb_bench::Aim::AtMost, crash_note);
    // A step that failed drove less than the soak says.
    int failed = 0;
    for (const auto &step : steps)
        failed += step.failed;
    met &= wemb_bench::figure("failed steps", failed, "", 0);

    if (!crashed && baseline) {
        const Sample end = sample(pid);
        const double growth = baseline->pss_mib > 0 ? (end.pss_mib / baseline->pss_mib - 1) * 100 : 100;
        char note[240];
        std::snprintf(note, sizeof note,
                      "Pss %.1f MiB after round %d, %.1f MiB after round %d; anonymous %.1f and %.1f MiB",
                      baseline->pss_mib, baseline_round, end.pss_mib, rounds, baseline->anonymous_mib,
                      end.anonymous_mib);
        met &= wemb_bench::figure("memory growth, end against the baseline", growth, "%", 10,
                                  wemb_bench::Aim::AtMost, note);
        std::snprintf(note, sizeof note,
                      "%d after round %d, %d after round %d; besides them the account database's %d and %d",
                      baseline->files, baseline_round, end.files, rounds, baseline->database, end.database);
        met &= wemb_bench::figure("open files gained, end against the baseline", end.files - baseline->files,
                                  "", 0, wemb_bench::Aim::AtMost, note);
        if (const auto more = gained(*baseline, end); !more.empty())
            std::printf("soak: open files gained: %s\n", more.c_str());

        // At rest on the home page: nothing asks the tree, nothing moves.
        const double cpu_before = wemb_bench::cpu_seconds(pid);
        const auto rest_from = Clock::now();
        QThread::sleep(10);
        const double rest_s = std::chrono::duration<double>(Clock::now() - rest_from).count();
        met &= wemb_bench::figure("cpu at rest, 10 s after the soak",
                                  (wemb_bench::cpu_seconds(pid) - cpu_before) / rest_s * 100, "%", 0);
    } else if (!crashed) {
        std::printf("soak: the run ended before its baseline\n");
        met = false;
    }

    QStringList warnings = desktop.qml_warnings() + logged_qml(desktop.home());
    met &= wemb_bench::figure("QML warnings", warnings.size(), "", 0);
    for (int i = 0; i < std::min<qsizetype>(warnings.size(), 20); ++i)
        std::printf("  %s\n", warnings[i].toUtf8().constData());

    if (!out.empty()) {
        if (!crashed)
            grab(desktop.display(), out + "/end.png");
        desktop.end();
        for (const auto &[from, to] :
             {std::pair{desktop.log_path(), out + "/program.log"},
              std::pair{desktop.home() + "/data/Wemb/logs/wemb.log", out + "/wemb.log"}}) {
            QFile::remove(QString::fromStdString(to));
            QFile::copy(QString::fromStdString(from), QString::fromStdString(to));
        }
    }
    return met ? 0 : 1;
}
