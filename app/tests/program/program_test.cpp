// The whole program: the built wemb-desktop with --demo under a private X server and session bus, driven
// and read as a screen reader does, through its accessibility tree on the bus; pointer and keys reach
// it through the accessibility registry's event generator. It waits for the chat list, opens a chat,
// sends a message, sees it delivered and saves a picture of the screen.
//
// Run with --grab <display> <file> the program saves that X display's screen and ends.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char **environ;

namespace {

using namespace std::chrono_literals;

// Looks at ok() until it holds, a fifth of a second apart; false when the limit passed first (a guard
// against a hang, not a measure of speed).
bool until(const std::function<bool()> &ok, std::chrono::milliseconds limit) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < limit.count()) {
        if (ok())
            return true;
        QThread::msleep(200);
    }
    return ok();
}

// A child process with its standard output on a pipe; ended (SIGTERM, then SIGKILL) when dropped.
class Child {
public:
    // `log`: where its standard error goes (the file is made), else it is shared.
    Child(std::vector<std::string> argv, std::map<std::string, std::string> env, bool capture,
          const std::string &log = {}) {
        int fds[2] = {-1, -1};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!log.empty())
            posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (capture && pipe2(fds, O_CLOEXEC) == 0) {
            posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
            out_ = fds[0];
        }
        std::vector<std::string> lines;
        for (char **e = environ; *e; ++e) {
            const std::string entry = *e;
            const auto eq = entry.find('=');
            if (eq != std::string::npos && !env.contains(entry.substr(0, eq)))
                lines.push_back(entry);
        }
        for (const auto &[k, v] : env)
            lines.push_back(k + "=" + v);
        std::vector<char *> envp, args;
        for (auto &l : lines)
            envp.push_back(l.data());
        envp.push_back(nullptr);
        for (auto &a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (fds[1] >= 0)
            close(fds[1]);
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child() {
        if (out_ >= 0)
            close(out_);
        if (pid_ <= 0 || exited())
            return;
        kill(pid_, SIGTERM);
        if (!until([this] { return exited(); }, 5s)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    bool exited() {
        if (done_)
            return true;
        done_ = waitpid(pid_, &status_, WNOHANG) == pid_;
        return done_;
    }
    pid_t pid() const { return pid_; }
    // The wait status once it has exited.
    int status() const { return status_; }
    void signal(int number) const { kill(pid_, number); }
    // The first line of its output, within the limit.
    std::optional<std::string> line(std::chrono::milliseconds limit) {
        std::string got;
        QElapsedTimer t;
        t.start();
        fcntl(out_, F_SETFL, O_NONBLOCK);
        while (t.elapsed() < limit.count()) {
            char c;
            const auto n = read(out_, &c, 1);
            if (n == 1) {
                if (c == '\n')
                    return got;
                got += c;
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                break;
            } else {
                pollfd ready{out_, POLLIN, 0};
                ::poll(&ready, 1, static_cast<int>(std::max<qint64>(limit.count() - t.elapsed(), 0)));
            }
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool done_ = false;
    int status_ = 0;
};

struct Ref {
    QString service;
    QString path;
};

std::vector<Ref> refs(const QDBusArgument &arg) {
    std::vector<Ref> out;
    arg.beginArray();
    while (!arg.atEnd()) {
        Ref r;
        QDBusObjectPath p;
        arg.beginStructure();
        arg >> r.service >> p;
        arg.endStructure();
        r.path = p.path();
        out.push_back(r);
    }
    arg.endArray();
    return out;
}

// The accessibility bus as a reader sees it.
class Reader {
public:
    explicit Reader(QDBusConnection bus) : bus_(std::move(bus)) {}

    QDBusMessage call(const Ref &at, const QString &iface, const QString &method,
                      QVariantList args = {}) const {
        auto m = QDBusMessage::createMethodCall(at.service, at.path, iface, method);
        m.setArguments(args);
        return bus_.call(m, QDBus::Block, 5000);
    }
    std::vector<Ref> children(const Ref &at) const {
        const auto reply = call(at, "org.a11y.atspi.Accessible", "GetChildren");
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return refs(reply.arguments().at(0).value<QDBusArgument>());
    }
    QString name(const Ref &at) const { return property(at, QStringLiteral("Name")); }
    // The whole text of an element that holds text.
    QString text(const Ref &at) const {
        const auto reply = call(at, "org.a11y.atspi.Text", "GetText", {0, -1});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().at(0).toString();
    }
    QString description(const Ref &at) const { return property(at, QStringLiteral("Description")); }
    QString property(const Ref &at, const QString &which) const {
        const auto reply = call(at, "org.freedesktop.DBus.Properties", "Get",
                                {QStringLiteral("org.a11y.atspi.Accessible"), which});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().at(0).value<QDBusVariant>().variant().toString();
    }
    // Where the element is on the screen.
    std::optional<QRect> extents(const Ref &at) const {
        const auto reply = call(at, "org.a11y.atspi.Component", "GetExtents", {QVariant::fromValue(0u)});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        const auto arg = reply.arguments().at(0).value<QDBusArgument>();
        int x = 0, y = 0, w = 0, h = 0;
        arg.beginStructure();
        arg >> x >> y >> w >> h;
        arg.endStructure();
        return QRect(x, y, w, h);
    }
    // The middle of the element on the screen.
    std::optional<QPoint> centre(const Ref &at) const {
        const auto box = extents(at);
        if (!box)
            return std::nullopt;
        return QPoint(box->x() + box->width() / 2, box->y() + box->height() / 2);
    }
    // The applications on the bus.
    std::vector<Ref> applications() const {
        return children(
            {QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")});
    }
    // Every element under `root` with its name, depth first.
    void walk(const Ref &root, const std::function<bool(const Ref &, const QString &)> &visit,
              int depth = 0) const {
        if (depth > 60)
            return;
        for (const auto &c : children(root)) {
            if (!visit(c, name(c)))
                return;
            walk(c, visit, depth + 1);
        }
    }
    std::optional<Ref> find(const Ref &root, const std::function<bool(const QString &)> &match) const {
        std::optional<Ref> found;
        walk(root, [&](const Ref &r, const QString &n) {
            if (!found && match(n))
                found = r;
            return !found;
        });
        return found;
    }
    std::vector<QString> names(const Ref &root) const {
        std::vector<QString> out;
        walk(root, [&](const Ref &, const QString &n) {
            if (!n.isEmpty())
                out.push_back(n);
            return true;
        });
        return out;
    }

    // The names under `root`, for a failure's message.
    std::string shown(const Ref &root) const {
        QStringList all;
        for (const auto &n : names(root))
            all << n;
        return all.join(QStringLiteral(" | ")).toStdString();
    }

    void click(QPoint at) const { device("GenerateMouseEvent", {at.x(), at.y(), QStringLiteral("b1c")}); }
    void type(const QString &text) const {
        device("GenerateKeyboardEvent", {0, text, QVariant::fromValue(4u)});
    }
    void key_sym(int sym) const {
        device("GenerateKeyboardEvent", {sym, QString(), QVariant::fromValue(3u)});
    }

private:
    void device(const char *method, QVariantList args) const {
        call({QStringLiteral("org.a11y.atspi.Registry"),
              QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller")},
             "org.a11y.atspi.DeviceEventController", method, std::move(args));
    }
    QDBusConnection bus_;
};

std::string self_path;

// What the log says on a failure; the program's folders in a temporary home.
struct Said {
    std::string path;
    ~Said() {
        if (::testing::Test::HasFailure()) {
            QFile f(QString::fromStdString(path));
            if (f.open(QIODevice::ReadOnly))
                std::fprintf(stderr, "--- the program's output ---\n%s\n",
                             f.readAll().right(6000).constData());
        }
    }
};

// A private X server and session bus with the accessibility registry, and the program on them in the
// demo, up to its open chat with the composer focused.
class WholeProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        home = dir.path().toStdString();
        for (const char *sub : {"/run", "/data", "/config", "/tmp"})
            QDir().mkpath(QString::fromStdString(home + sub));
        ::chmod((home + "/run").c_str(), 0700);

        // The X server chooses its display and says which.
        x.emplace(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1400x900x24",
                                           "-nolisten", "tcp", "-noreset"},
                  std::map<std::string, std::string>{}, true);
        ASSERT_TRUE(x->started());
        const auto number = x->line(20s);
        ASSERT_TRUE(number) << "Xvfb did not start";
        display = ":" + *number;

        const std::map<std::string, std::string> env = {
            {"DISPLAY", display},
            {"HOME", home},
            {"XDG_RUNTIME_DIR", home + "/run"},
            {"XDG_DATA_HOME", home + "/data"},
            {"XDG_CONFIG_HOME", home + "/config"},
            {"TMPDIR", home + "/tmp"},
        };
        dbus.emplace(std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"},
                     env, true);
        ASSERT_TRUE(dbus->started());
        const auto address = dbus->line(20s);
        ASSERT_TRUE(address) << "the session bus did not start";
        auto session =
            QDBusConnection::connectToBus(QString::fromStdString(*address), "wemb-program-session");
        ASSERT_TRUE(session.isConnected());
        QDBusInterface launcher("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", session);
        QDBusReply<QString> a11y_address = launcher.call("GetAddress");
        ASSERT_TRUE(a11y_address.isValid()) << a11y_address.error().message().toStdString();
        auto a11y = QDBusConnection::connectToBus(a11y_address.value(), "wemb-program-a11y");
        ASSERT_TRUE(a11y.isConnected());
        reader.emplace(a11y);
        // The registry starts before the program, so that the program finds it.
        (void)reader->applications();

        auto program_env = env;
        program_env["DBUS_SESSION_BUS_ADDRESS"] = *address;
        program_env["QT_QPA_PLATFORM"] = "xcb";
        program_env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
        program_env["QT_QUICK_BACKEND"] = "software";
        // The web engine deletes some objects through a base of another size, sound in its own
        // allocator; a run that opens a mini-app lets that pass.
        program_env["ASAN_OPTIONS"] = apps ? "detect_leaks=0:new_delete_type_mismatch=0" : "detect_leaks=0";
        // The interface follows the system's language: Russian here.
        program_env["LANG"] = "ru_RU.UTF-8";
        program_env["LC_ALL"] = "ru_RU.UTF-8";
        program_env["LANGUAGE"] = "ru";
        said.path = home + "/program.log";
        program.emplace(std::vector<std::string>{WEMB_DESKTOP, "--demo", "--size=1280x800"}, program_env,
                        false, said.path);
        ASSERT_TRUE(program->started());

        ASSERT_TRUE(until(
            [&] {
                for (const auto &a : reader->applications())
                    if (reader->name(a) == "wemb-desktop")
                        app = a;
                return app.has_value() || program->exited();
            },
            60s));
        ASSERT_TRUE(app) << "the program did not come up on the accessibility bus";

        // The chat list: a row of the demo world's first chat.
        const QString chat = QStringLiteral("Rowan Tilbury");
        std::optional<Ref> row;
        ASSERT_TRUE(until(
            [&] {
                row = reader->find(*app, [&](const QString &n) { return n.startsWith(chat); });
                return row.has_value();
            },
            60s))
            << "no chat row; the window shows: " << reader->shown(*app);
        const auto row_at = reader->centre(*row);
        ASSERT_TRUE(row_at);
        reader->click(*row_at);

        // The open chat's composer, named by its placeholder. A click that came while the list was still
        // settling opened nothing: the row, where it lies now, is clicked again every two seconds.
        int polls = 0;
        ASSERT_TRUE(until(
            [&] {
                reader->walk(*app, [&](const Ref &r, const QString &n) {
                    if (n == QStringLiteral("Сообщение") ||
                        reader->description(r) == QStringLiteral("Сообщение"))
                        composer = r;
                    return !composer;
                });
                if (!composer && ++polls % 10 == 0)
                    if (auto again = reader->find(*app, [&](const QString &n) { return n.startsWith(chat); }))
                        if (auto at = reader->centre(*again))
                            reader->click(*at);
                return composer.has_value();
            },
            60s))
            << "no composer; the window shows: " << reader->shown(*app);
        reader->click(*reader->centre(*composer));
    }

    void TearDown() override {
        program.reset();
        reader.reset();
        QDBusConnection::disconnectFromBus("wemb-program-a11y");
        QDBusConnection::disconnectFromBus("wemb-program-session");
    }

    // Clicks the chat list's row of the chat whose name begins so.
    void open_chat(const QString &name) {
        std::optional<Ref> row;
        ASSERT_TRUE(until(
            [&] {
                row = reader->find(*app, [&](const QString &n) { return n.startsWith(name); });
                return row.has_value();
            },
            30s));
        reader->click(*reader->centre(*row));
    }

    // Types the words into the composer and waits until it holds every letter.
    void type(const QString &words) {
        reader->type(words);
        ASSERT_TRUE(until([&] { return reader->text(*composer) == words; }, 30s))
            << "the composer holds \"" << reader->text(*composer).toStdString() << "\"";
    }

    bool apps = false;
    QTemporaryDir dir;
    std::string home;
    std::string display;
    std::optional<Child> x;
    std::optional<Child> dbus;
    std::optional<Reader> reader;
    Said said;
    std::optional<Child> program;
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
    ASSERT_TRUE(until(
        [&] {
            message = reader->find(*app, [&](const QString &n) { return n.startsWith(words); });
            if (!message)
                return false;
            const QString said = reader->name(*message);
            return said.endsWith(QStringLiteral("Отправлено")) || said.endsWith(QStringLiteral("Прочитано"));
        },
        60s))
        << "not delivered; the window shows: " << reader->shown(*app);

    // A picture of the screen for a person to look at.
    const QString shot = QStringLiteral(WEMB_SCREENS_DIR "/program-demo-sent.png");
    QDir().mkpath(QFileInfo(shot).path());
    Child grab({self_path, "--grab", display, shot.toStdString()}, {{"QT_QPA_PLATFORM", "xcb"}}, false);
    ASSERT_TRUE(until([&] { return grab.exited(); }, 30s));
    EXPECT_TRUE(QImage(shot).width() > 0) << shot.toStdString();
    EXPECT_FALSE(program->exited()) << "the program ended by itself";
    // A demo launch checks no way to the real server, so it chose and kept none.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(home + "/data/Wemb/server-route")));

    // The run printed no QML warning, and its log says nothing false about the desktop.
    QStringList noise;
    QFile said_file(QString::fromStdString(said.path));
    ASSERT_TRUE(said_file.open(QIODevice::ReadOnly));
    for (const QString &line : QString::fromUtf8(said_file.readAll()).split(QLatin1Char('\n')))
        if (line.contains(QLatin1String(".qml:")) || line.contains(QLatin1String("QQmlComponent")) ||
            line.startsWith(QLatin1String("qml:")))
            noise.append(line);
    QFile records(QString::fromStdString(home + "/data/Wemb/logs/wemb.log"));
    if (records.open(QIODevice::ReadOnly))
        for (const QString &line : QString::fromUtf8(records.readAll()).split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("cannot be told")) ||
                line.contains(QLatin1String("tray::windows")))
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
    EXPECT_FALSE(maps_engine(program->pid()));

    open_chat(QStringLiteral("Oskar"));
    std::optional<Ref> turn;
    ASSERT_TRUE(until(
        [&] {
            turn =
                reader->find(*app, [](const QString &n) { return n.startsWith(QStringLiteral("Ваш ход")); });
            return turn.has_value();
        },
        30s))
        << "no app card; the window shows: " << reader->shown(*app);
    EXPECT_FALSE(maps_engine(program->pid()));
    reader->click(*reader->centre(*turn));

    const auto app_window = [&] {
        for (const auto &w : reader->children(*app))
            if (reader->name(w) == QStringLiteral("Vuvurari"))
                return true;
        return false;
    };
    ASSERT_TRUE(until([&] { return app_window() || program->exited(); }, 90s));
    EXPECT_FALSE(program->exited()) << "the program ended as the app opened";
    EXPECT_TRUE(app_window());
    EXPECT_TRUE(maps_engine(program->pid()));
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
    EXPECT_FALSE(maps_media(program->pid()));

    open_chat(QStringLiteral("Oskar"));
    const auto note = [&](const QString &state) {
        return reader->find(*app, [&](const QString &n) {
            return n.startsWith(QStringLiteral("Видеосообщение")) && n.endsWith(state);
        });
    };
    std::optional<Ref> play;
    ASSERT_TRUE(until(
        [&] {
            play = note(QStringLiteral("Воспроизвести"));
            return play.has_value();
        },
        30s))
        << "no video note; the window shows: " << reader->shown(*app);
    // The chat opens at its newest messages, with the note's upper part under the header: once the
    // timeline stands still, it is clicked near its lower edge.
    std::optional<QRect> box, before;
    ASSERT_TRUE(until(
        [&] {
            before = std::exchange(box, reader->extents(*play));
            return box && before && *box == *before;
        },
        30s));
    reader->click(QPoint(box->x() + box->width() / 2, box->y() + box->height() - 12));
    ASSERT_TRUE(until([&] { return note(QStringLiteral("Пауза")).has_value() || program->exited(); }, 60s))
        << "the note did not play; the window shows: " << reader->shown(*app);
    EXPECT_FALSE(program->exited()) << "the program ended as the note played";
    EXPECT_TRUE(maps_media(program->pid()));
}

// SIGTERM right after a message went and a draft was typed: the program ends by itself through its one
// way out, having kept both (the demo's own database goes with its scratch folder, so what it kept shows
// in the log's silence), and the scratch folder is gone.
TEST_F(WholeProgram, TheQuitSignalKeepsWorkAndEndsCleanly) {
    type(QStringLiteral("Sent before the quit"));
    reader->key_sym(0xff0d);
    ASSERT_TRUE(until([&] { return reader->text(*composer).isEmpty(); }, 30s));
    type(QStringLiteral("A draft before the quit"));

    const std::string scratch = home + "/run/wemb-demo-" + std::to_string(program->pid());
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(scratch)));
    program->signal(SIGTERM);
    ASSERT_TRUE(until([&] { return program->exited(); }, 60s)) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(program->status())) << "ended by the signal itself";
    EXPECT_EQ(WEXITSTATUS(program->status()), 0);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(scratch))) << "the scratch folder stayed";
    QFile log(QString::fromStdString(home + "/data/Wemb/logs/wemb.log"));
    const QByteArray logged = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    EXPECT_FALSE(logged.contains("not yet kept")) << logged.toStdString();
    EXPECT_FALSE(logged.contains("did not let go")) << logged.toStdString();
}

} // namespace

// The bus library keeps a little of its own to the end of the process.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libQt6DBus.so\n";
}

int main(int argc, char **argv) {
    self_path = argv[0];
    if (argc == 4 && std::strcmp(argv[1], "--grab") == 0) {
        ::setenv("DISPLAY", argv[2], 1);
        QGuiApplication app(argc, argv);
        const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
        return picture.save(QString::fromLocal8Bit(argv[3])) ? 0 : 1;
    }
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
