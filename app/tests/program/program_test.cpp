// The whole program: the built wemb-desktop with --demo under a private X server and session bus, driven
// and read as a screen reader does, through its accessibility tree on the bus; pointer and keys reach
// it through the accessibility registry's event generator. It waits for the chat list, opens a chat,
// sends a message, sees it delivered and saves a picture of the screen.
//
// Run with --grab <display> <file> the program saves that X display's screen and ends.
#include "app/tests/program/desktop.hpp"

#include "runtime/tests/support.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>

namespace {

using namespace std::chrono_literals;
using namespace wemb::app::testing;

using wemb_runtime::testing::wait_until;

// The program on the demo on a private desktop, up to its first chat open with the composer focused.
class WholeProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why =
            desktop.start({.program = WEMB_DESKTOP, .args = {"--size=1280x800"}, .apps = apps, .tray = tray});
        ASSERT_TRUE(why.empty()) << why;
        reader = &desktop.reader();
        app = desktop.app();
        const std::string opened = desktop.open_chat(QStringLiteral("Rowan Tilbury"), &composer);
        ASSERT_TRUE(opened.empty()) << opened;
        if (const auto at = reader->centre(*composer))
            reader->click(*at);
    }

    // What the program said, on a failure.
    void TearDown() override {
        desktop.end();
        QFile f(QString::fromStdString(desktop.log_path()));
        if (HasFailure() && f.open(QIODevice::ReadOnly))
            std::fprintf(stderr, "--- the program's output ---\n%s\n", f.readAll().right(6000).constData());
    }

    Child &program() { return desktop.program(); }

    // Clicks the chat list's row of the chat whose name begins so.
    void open_chat(const QString &name) {
        const auto row = desktop.wait_for([&](const QString &n) { return n.startsWith(name); }, 30s);
        ASSERT_TRUE(row);
        reader->click(*reader->centre(*row));
    }

    // Types the words into the composer and waits until it holds every letter.
    void type(const QString &words) {
        // Under load the click that focuses the composer may be taken before the window takes input, and
        // keys typed then go nowhere; the chat's column may also be made again as it opens, and the
        // composer found before is gone. While no key has arrived, find the composer again, click it and
        // type again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0) {
                if (auto now = desktop.composer())
                    composer = now;
                if (const auto at = reader->centre(*composer))
                    reader->click(*at);
            }
            reader->type(words);
            if (wait_until([&] { return !reader->text(*composer).isEmpty(); }, 15s, glance))
                break;
        }
        ASSERT_TRUE(wait_until([&] { return reader->text(*composer) == words; }, 30s, glance))
            << "the composer holds \"" << reader->text(*composer).toStdString() << "\""
            << (reader->showing(*composer) ? "" : "; it is not shown")
            << (reader->focused(*composer) ? "" : "; it has no focus");
    }

    bool apps = false;
    bool tray = false;
    Desktop desktop;
    Reader *reader = nullptr;
    std::optional<Ref> app;
    std::optional<Ref> composer;
};

TEST_F(WholeProgram, TheDemoSendsAMessageAndSeesItDelivered) {
    const QString words =
        QStringLiteral("Hello from the whole program %1").arg(QCoreApplication::applicationPid());
    // Enter only once the composer holds every typed letter, or it would send part of them.
    type(words);
    reader->key_sym(0xff0d);

    // The message is in the chat, and its mark says it went out.
    std::optional<Ref> message;
    ASSERT_TRUE(wait_until(
        [&] {
            message = reader->find(*app, [&](const QString &n) { return n.startsWith(words); });
            if (!message)
                return false;
            const QString said = reader->name(*message);
            return said.endsWith(QStringLiteral("Отправлено")) || said.endsWith(QStringLiteral("Прочитано"));
        },
        60s, glance))
        << "not delivered; the window shows: " << reader->shown(*app);

    // A picture of the screen for a person to look at.
    const QString shot = QStringLiteral(WEMB_SCREENS_DIR "/program-demo-sent.png");
    EXPECT_TRUE(grab(desktop.display(), shot.toStdString()));
    EXPECT_TRUE(QImage(shot).width() > 0) << shot.toStdString();
    EXPECT_FALSE(program().exited()) << "the program ended by itself";
    // A demo launch checks no way to the real server, so it chose and kept none.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(desktop.home() + "/data/Wemb/server-route")));

    // The run printed no QML warning, and its log says nothing false about the desktop nor of a hook
    // the window was put together without.
    QStringList noise = desktop.qml_warnings();
    QFile records(QString::fromStdString(desktop.home() + "/data/Wemb/logs/wemb.log"));
    if (records.open(QIODevice::ReadOnly))
        for (const QString &line : QString::fromUtf8(records.readAll()).split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("cannot be told")) ||
                line.contains(QLatin1String("tray::windows")) ||
                line.contains(QLatin1String("put together without")))
                noise.append(line);
    EXPECT_TRUE(noise.isEmpty()) << noise.join(QLatin1Char('\n')).toStdString();
}

// Whether a process has the web engine's library mapped.
bool maps_engine(pid_t pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

class WholeProgramWithApps : public WholeProgram {
protected:
    WholeProgramWithApps() { apps = true; }
};

// The window and a chat come up without the web engine; the built-in app's card in another chat loads
// it and opens the app's own window, and the program lives on.
TEST_F(WholeProgramWithApps, TheWebEngineComesOnlyWithTheFirstApp) {
    EXPECT_FALSE(maps_engine(program().pid()));

    open_chat(QStringLiteral("Oskar"));
    std::optional<Ref> turn;
    ASSERT_TRUE(wait_until(
        [&] {
            turn =
                reader->find(*app, [](const QString &n) { return n.startsWith(QStringLiteral("Ваш ход")); });
            return turn.has_value();
        },
        30s, glance))
        << "no app card; the window shows: " << reader->shown(*app);
    EXPECT_FALSE(maps_engine(program().pid()));
    reader->click(*reader->centre(*turn));

    const auto app_window = [&] {
        for (const auto &w : reader->children(*app))
            if (reader->name(w) == QStringLiteral("Vuvurari"))
                return true;
        return false;
    };
    ASSERT_TRUE(wait_until([&] { return app_window() || program().exited(); }, 90s, glance));
    EXPECT_FALSE(program().exited()) << "the program ended as the app opened";
    EXPECT_TRUE(app_window());
    EXPECT_TRUE(maps_engine(program().pid()));
}

class WholeProgramWithTray : public WholeProgram {
protected:
    WholeProgramWithTray() { tray = true; }
};

// On a desktop with a tray host the program's icon comes once the window is up: dotted while chats are
// unread, its tooltip naming the total that the window's title shows.
TEST_F(WholeProgramWithTray, TheTrayIconShowsTheUnreadTotal) {
    TrayHost *host = desktop.tray();
    ASSERT_TRUE(host);
    const QRegularExpression counted(QStringLiteral("^\\((\\d+)\\) Wemb$"));
    std::optional<TrayHost::Shown> shown;
    QString title;
    const bool agree = wait_until(
        [&] {
            title.clear();
            for (const auto &w : reader->children(*app))
                if (const QString n = reader->name(w); counted.match(n).hasMatch())
                    title = n;
            const auto items = host->items();
            shown = items.empty() ? std::nullopt : host->shown(items.back());
            const auto m = counted.match(title);
            return shown && m.hasMatch() &&
                   shown->tooltip == QStringLiteral("Wemb — непрочитанных: ") + m.captured(1);
        },
        60s, glance);
    ASSERT_TRUE(agree) << "the title: \"" << title.toStdString() << "\"; the tray: "
                       << (shown ? "\"" + shown->tooltip.toStdString() + "\"" : std::string("no icon"));
    // The dot over the picture's top-right corner is the palette's red, where the plain picture is blue.
    ASSERT_EQ(shown->picture.size(), QSize(32, 32));
    const QColor dot = shown->picture.pixelColor(24, 6);
    EXPECT_TRUE(dot.alpha() == 255 && dot.red() > dot.green() + 60 && dot.red() > dot.blue() + 60)
        << "the corner is " << dot.name(QColor::HexArgb).toStdString();
}

// A start for the tray (as autostart starts it) on a desktop without one shows the window once the tray
// is found missing: nothing else could bring it back.
TEST(HiddenStart, WithoutATrayTheWindowShows) {
    Desktop desktop;
    const std::string why = desktop.start({.program = WEMB_DESKTOP, .args = {"--size=1280x800", "--hidden"}});
    ASSERT_TRUE(why.empty()) << why;
    const std::string opened = desktop.open_chat(QStringLiteral("Rowan Tilbury"));
    EXPECT_TRUE(opened.empty()) << opened;
}

// Whether a process has the media library's FFmpeg and Qt Multimedia mapped.
bool maps_media(pid_t pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray mapped = maps.readAll();
    return mapped.contains("libavcodec") || mapped.contains("libavformat") ||
           mapped.contains("libQt6Multimedia");
}

// The window and a chat without media come up without FFmpeg and Qt Multimedia; a video note played in
// another chat loads them, plays, and the program lives on.
TEST_F(WholeProgram, TheMediaLibraryComesOnlyWithTheFirstVideo) {
    EXPECT_FALSE(maps_media(program().pid()));

    open_chat(QStringLiteral("Oskar"));
    const auto note = [&](const QString &state) {
        return reader->find(*app, [&](const QString &n) {
            return n.startsWith(QStringLiteral("Видеосообщение")) && n.endsWith(state);
        });
    };
    std::optional<Ref> play;
    ASSERT_TRUE(wait_until(
        [&] {
            play = note(QStringLiteral("Воспроизвести"));
            return play.has_value();
        },
        30s, glance))
        << "no video note; the window shows: " << reader->shown(*app);
    // The chat opens at its newest messages, with the note's upper part under the header: once the
    // timeline stands still, it is clicked near its lower edge.
    std::optional<QRect> box, before;
    ASSERT_TRUE(wait_until(
        [&] {
            before = std::exchange(box, reader->extents(*play));
            return box && before && *box == *before;
        },
        30s, glance));
    reader->click(QPoint(box->x() + box->width() / 2, box->y() + box->height() - 12));
    ASSERT_TRUE(wait_until([&] { return note(QStringLiteral("Пауза")).has_value() || program().exited(); },
                           60s, glance))
        << "the note did not play; the window shows: " << reader->shown(*app);
    EXPECT_FALSE(program().exited()) << "the program ended as the note played";
    EXPECT_TRUE(maps_media(program().pid()));
}

// SIGTERM right after a message went and a draft was typed: the program ends by itself through its one
// way out, having kept both (the demo's own database goes with its scratch folder, so what it kept shows
// in the log's silence), and the scratch folder is gone.
TEST_F(WholeProgram, TheQuitSignalKeepsWorkAndEndsCleanly) {
    type(QStringLiteral("Sent before the quit"));
    reader->key_sym(0xff0d);
    ASSERT_TRUE(wait_until([&] { return reader->text(*composer).isEmpty(); }, 30s, glance));
    type(QStringLiteral("A draft before the quit"));

    const std::string scratch = desktop.home() + "/run/wemb-demo-" + std::to_string(program().pid());
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(scratch)));
    program().signal(SIGTERM);
    ASSERT_TRUE(wait_until([&] { return program().exited(); }, 60s, glance)) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(program().status())) << "ended by the signal itself";
    EXPECT_EQ(WEXITSTATUS(program().status()), 0);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(scratch))) << "the scratch folder stayed";
    QFile log(QString::fromStdString(desktop.home() + "/data/Wemb/logs/wemb.log"));
    const QByteArray logged = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    EXPECT_FALSE(logged.contains("not yet kept")) << logged.toStdString();
    EXPECT_FALSE(logged.contains("did not let go")) << logged.toStdString();
}

} // namespace

int main(int argc, char **argv) {
    if (const auto grabbed = grab_main(argc, argv))
        return *grabbed;
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
