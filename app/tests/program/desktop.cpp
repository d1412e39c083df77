/*
 * Brings up a private desktop out of child processes and drives the program on it over D-Bus.
 * Desktop::start works in order of need: the display number and the bus address are read from the
 * output of the children that choose them, then passed to what starts later. Reader turns its
 * questions and input events into blocking calls, and the waits look at the tree again and again
 * until something matches, time runs out or the program exits. TrayHost answers on a thread of its
 * own, so it can reply while the caller's thread is blocked. Teardown starts with the program,
 * while the servers it uses are still up.
 */
#include "app/tests/program/desktop.hpp"

#include "runtime/testing/process.hpp"
#include "runtime/tests/support.hpp"

#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace wemb::app::testing {

namespace {

using namespace std::chrono_literals;
using wemb_runtime::testing::wait_until;

// Reads an array of (bus name, object path) structures. The begin and end calls must mirror the
// nesting of the message, or the reads that follow are out of step.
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

} // namespace

// An empty argv or a program that is not found leaves pid_ at -1, so started() is false and the
// destructor has nothing to end.
Child::Child(std::vector<std::string> argv, const std::map<std::string, std::string> &env, bool capture,
             const std::string &log) {
    if (argv.empty())
        return;
    if (argv[0].find('/') == std::string::npos) {
        const auto found = wemb_runtime::testing::find_program(argv[0].c_str());
        if (!found)
            return;
        argv[0] = *found;
    }
    // A variable goes in twice, by name and as a whole entry: HOME set to /h gives "HOME" and
    // "HOME=/h".
    std::vector<std::string> names, lines;
    for (const auto &[k, v] : env) {
        names.push_back(k);
        lines.push_back(k + "=" + v);
    }
    // -1 stands for no descriptor, and stays when capture is off or the pipe fails; line() then
    // gives nothing. Close-on-exec keeps these ends out of programs started later, which could
    // otherwise hold the pipe open.
    int fds[2] = {-1, -1};
    if (capture && ::pipe2(fds, O_CLOEXEC) == 0)
        out_ = fds[0];
    const int err = log.empty() ? -1 : ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = wemb_runtime::testing::spawn(std::move(argv), wemb_runtime::testing::environment(names, lines), -1,
                                        fds[1], err);
    // The parent must drop its copy of the write end: while it stays open, line() would not see
    // the end of output when the child exits.
    for (int fd : {fds[1], err})
        if (fd >= 0)
            ::close(fd);
}

Child::~Child() {
    if (out_ >= 0)
        ::close(out_);
    // exited() also reaps a child that has already ended, so no signal goes to a process number
    // that may be in use again.
    if (pid_ <= 0 || exited())
        return;
    ::kill(pid_, SIGTERM);
    if (!wait_until([this] { return exited(); }, 5s, 20ms)) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

// waitpid reports an ended child once, so done_ remembers the answer and status_ keeps what came
// with it. A child that never started counts as exited, which lets waits on it finish.
bool Child::exited() {
    if (done_ || pid_ <= 0)
        return true;
    done_ = ::waitpid(pid_, &status_, WNOHANG) == pid_;
    return done_;
}

void Child::signal(int number) const {
    if (pid_ > 0)
        ::kill(pid_, number);
}

// Gives nothing at the limit or at the end of the output, and a line without its newline is then
// dropped. The newline itself is not part of the result.
std::optional<std::string> Child::line(std::chrono::milliseconds limit) {
    if (out_ < 0)
        return std::nullopt;
    std::string got;
    // Polls in short looks, so that a look that took seconds shows a stop of the process.
    constexpr std::chrono::milliseconds kLook{100};
    wemb_runtime::testing::RunningDeadline guard(limit, kLook);
    ::fcntl(out_, F_SETFL, O_NONBLOCK);
    while (!guard.passed()) {
        char c;
        // One byte at a time, so that nothing after the newline is taken and the next call begins
        // at the next line.
        const auto n = ::read(out_, &c, 1);
        if (n == 1) {
            if (c == '\n')
                return got;
            got += c;
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            // Zero bytes means that no writer is left; EAGAIN and EINTR only mean that there is
            // nothing to read yet.
            break;
        } else {
            pollfd ready{out_, POLLIN, 0};
            // With 350 ms left this polls for 100 ms, with 40 ms left for 40. The lower bound
            // matters because a negative timeout would make poll wait without end.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(guard.left());
            ::poll(&ready, 1,
                   static_cast<int>(std::clamp(left, std::chrono::milliseconds(0), kLook).count()));
        }
    }
    return std::nullopt;
}

QDBusMessage Reader::call(const Ref &at, const QString &iface, const QString &method,
                          QVariantList args) const {
    auto m = QDBusMessage::createMethodCall(at.service, at.path, iface, method);
    m.setArguments(args);
    // Blocks for at most 5 s. A failure comes back as an error message and not as an exception,
    // which is why the callers test for ReplyMessage before they read arguments.
    return bus_.call(m, QDBus::Block, 5000);
}

std::vector<Ref> Reader::children(const Ref &at) const {
    const auto reply = call(at, "org.a11y.atspi.Accessible", "GetChildren");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // The bus library leaves a compound value packed in a QDBusArgument, which refs() then
    // unpacks.
    return refs(reply.arguments().at(0).value<QDBusArgument>());
}

QString Reader::property(const Ref &at, const QString &which) const {
    const auto reply = call(at, "org.freedesktop.DBus.Properties", "Get",
                            {QStringLiteral("org.a11y.atspi.Accessible"), which});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Properties.Get wraps its result in a D-Bus variant, so there are two layers to open before
    // the string. GetRoleName and GetText reply with the bare string.
    return reply.arguments().at(0).value<QDBusVariant>().variant().toString();
}

QString Reader::role(const Ref &at) const {
    const auto reply = call(at, "org.a11y.atspi.Accessible", "GetRoleName");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().at(0).toString();
}

QString Reader::text(const Ref &at) const {
    // The end offset -1 asks for the text up to its end.
    const auto reply = call(at, "org.a11y.atspi.Text", "GetText", {0, -1});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().at(0).toString();
}

std::optional<QRect> Reader::extents(const Ref &at) const {
    // The coordinate type 0 asks for screen positions. It is sent as unsigned because D-Bus
    // matches argument types exactly.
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

std::optional<QPoint> Reader::centre(const Ref &at) const {
    const auto box = extents(at);
    if (!box)
        return std::nullopt;
    // Halves are rounded down: x 10 and width 25 give 22.
    return QPoint(box->x() + box->width() / 2, box->y() + box->height() / 2);
}

// The states come as a bit set in 32-bit words: bit 25 is bit 25 of word 0, and bit 40 would be
// bit 8 of word 1. A failed call or a word that is not there reads as false.
bool Reader::state(const Ref &at, int bit) const {
    const auto reply = call(at, "org.a11y.atspi.Accessible", "GetState");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const auto words = qdbus_cast<QList<quint32>>(reply.arguments().at(0));
    const auto word = static_cast<qsizetype>(bit / 32);
    return word < words.size() && (words.at(word) >> (bit % 32)) & 1u;
}

// Action 0 is the first one. A reply alone is not enough: the element must also answer true.
bool Reader::act(const Ref &at) const {
    const auto reply = call(at, "org.a11y.atspi.Action", "DoAction", {0});
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().at(0).toBool();
}

// The registry's root element has the running applications as its children.
std::vector<Ref> Reader::applications() const {
    return children(
        {QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")});
}

// Visits an element before its children; `root` itself is not visited. A false from visit() ends
// just the level it came from, and the levels above still go on to their next sibling. A visitor
// that wants to stop must therefore keep returning false. The depth limit bounds the recursion
// should the tree refer back to itself.
void Reader::walk(const Ref &root, const std::function<bool(const Ref &, const QString &)> &visit,
                  int depth) const {
    if (depth > 60)
        return;
    for (const auto &c : children(root)) {
        if (!visit(c, name(c)))
            return;
        walk(c, visit, depth + 1);
    }
}

std::optional<Ref> Reader::find(const Ref &root, const std::function<bool(const QString &)> &match) const {
    std::optional<Ref> found;
    walk(root, [&](const Ref &r, const QString &n) {
        // The test of `found` keeps the first match, since walk() may call again after a false,
        // once for a level above.
        if (!found && match(n))
            found = r;
        return !found;
    });
    return found;
}

std::vector<QString> Reader::names(const Ref &root) const {
    std::vector<QString> out;
    walk(root, [&](const Ref &, const QString &n) {
        if (!n.isEmpty())
            out.push_back(n);
        return true;
    });
    return out;
}

std::string Reader::shown(const Ref &root) const {
    QStringList all;
    for (const auto &n : names(root))
        all << n;
    return all.join(QStringLiteral(" | ")).toStdString();
}

void Reader::click(QPoint at) const {
    device("GenerateMouseEvent", {at.x(), at.y(), QStringLiteral("b1c")});
}

void Reader::move(QPoint at) const {
    device("GenerateMouseEvent", {at.x(), at.y(), QStringLiteral("abs")});
}

void Reader::wheel(QPoint at, int steps) const {
    // X counts wheel steps as clicks of button 4 (up) and button 5 (down). Steps of -2 send two
    // clicks of button 4, and 0 sends nothing.
    const QString button = steps > 0 ? QStringLiteral("b5c") : QStringLiteral("b4c");
    for (int i = 0; i < std::abs(steps); ++i)
        device("GenerateMouseEvent", {at.x(), at.y(), button});
}

void Reader::type(const QString &text) const {
    // With kind 4 the string carries the input and the number is unused; key_sym() does the
    // reverse with kind 3.
    device("GenerateKeyboardEvent", {0, text, QVariant::fromValue(4u)});
}

void Reader::key_sym(int sym) const {
    device("GenerateKeyboardEvent", {sym, QString(), QVariant::fromValue(3u)});
}

// The reply is dropped, so a refused event goes unreported. Callers learn whether input worked by
// looking at the tree afterwards.
void Reader::device(const char *method, QVariantList args) const {
    call({QStringLiteral("org.a11y.atspi.Registry"),
          QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller")},
         "org.a11y.atspi.DeviceEventController", method, std::move(args));
}

// The running program must hand its arguments to grab_main() early, or the child would do an
// ordinary run instead. True needs a normal exit with status 0 within 30 s; a child that takes
// longer is ended by Child's destructor on return.
bool grab(const std::string &display, const std::string &file) {
    QDir().mkpath(QFileInfo(QString::fromStdString(file)).path());
    Child grabber({"/proc/self/exe", "--grab", display, file}, {{"QT_QPA_PLATFORM", "xcb"}}, false);
    return grabber.started() && wait_until([&] { return grabber.exited(); }, 30s, 50ms) &&
           WIFEXITED(grabber.status()) && WEXITSTATUS(grabber.status()) == 0;
}

std::optional<int> grab_main(int argc, char **argv) {
    if (argc != 4 || std::strcmp(argv[1], "--grab") != 0)
        return std::nullopt;
    ::setenv("DISPLAY", argv[2], 1);
    // DISPLAY has to be set by now, because the constructor connects to the X server.
    QGuiApplication app(argc, argv);
    // Window 0 stands for the whole screen.
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
    return picture.save(QString::fromLocal8Bit(argv[3])) ? 0 : 1;
}

// The watcher of tray icons: it says a host is there, takes every icon's registration and keeps its name.
class TrayHost::Watcher : public QDBusVirtualObject {
public:
    static constexpr const char *kInterface = "org.kde.StatusNotifierWatcher";

    QString introspect(const QString &) const override {
        return QStringLiteral(R"(<interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
</interface>
)");
    }

    // Runs on the watcher's thread. True means that a reply has been sent; false leaves the
    // message to the bus library.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &bus) override {
        const QString member = message.member();
        if (message.interface() == QLatin1String(kInterface) && member == "RegisterStatusNotifierItem" &&
            !message.arguments().isEmpty()) {
            // An icon names its bus name, or only its path on the caller's connection.
            QString item = message.arguments().at(0).toString();
            // For a path, the sender's own bus name is kept: "/StatusNotifierItem" from ":1.7" is
            // stored as ":1.7", which shown() can call.
            if (item.startsWith(QLatin1Char('/')))
                item = message.service();
            {
                // items() reads this list from another thread.
                std::lock_guard lock(mutex_);
                items_.push_back(item);
            }
            bus.send(message.createReply());
            return true;
        }
        // The other calls on this interface, such as the registration of a host, get an empty
        // reply so that the caller does not wait for one.
        if (message.interface() == QLatin1String(kInterface)) {
            bus.send(message.createReply());
            return true;
        }
        if (message.interface() != QLatin1String("org.freedesktop.DBus.Properties"))
            return false;
        const auto args = message.arguments();
        if (member == "Get" && args.size() == 2) {
            // Get must return a variant, hence the extra QDBusVariant around the value.
            bus.send(message.createReply(QVariant::fromValue(QDBusVariant(property(args.at(1).toString())))));
            return true;
        }
        if (member == "GetAll") {
            QVariantMap all;
            for (const char *name :
                 {"RegisteredStatusNotifierItems", "IsStatusNotifierHostRegistered", "ProtocolVersion"})
                all.insert(QLatin1String(name), property(QLatin1String(name)));
            bus.send(message.createReply(QVariant::fromValue(all)));
            return true;
        }
        return false;
    }

    // Returns a copy made under the lock, so the caller can go through it while more icons
    // register.
    std::vector<QString> items() const {
        std::lock_guard lock(mutex_);
        return items_;
    }

private:
    // A name other than the two tested here is answered with the list of items.
    QVariant property(const QString &name) const {
        if (name == "IsStatusNotifierHostRegistered")
            return true;
        if (name == "ProtocolVersion")
            return 0;
        QStringList list;
        for (const auto &item : items())
            list << item;
        return list;
    }

    mutable std::mutex mutex_;
    std::vector<QString> items_;
};

// The fields are set before anything can fail, so the destructor also cleans up after a start that
// stopped halfway.
std::string TrayHost::start(QDBusConnection bus) {
    bus_ = bus;
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("wemb-tray-host"));
    watcher_ = new Watcher;
    // The move comes before the registration, so that messages are handled on the new thread from
    // the first one.
    watcher_->moveToThread(thread_);
    thread_->start();
    // The object goes up before the name: a program that sees the name can already call the
    // object.
    if (!bus.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), watcher_))
        return "the tray host's object is not on the bus";
    if (!bus.registerService(QLatin1String(Watcher::kInterface)))
        return "the tray host's name is taken";
    return {};
}

// The name and object leave the bus first, so no new message reaches the watcher. It is then
// deleted on its own thread, which needs that thread's event loop still running, so quit() comes
// after. The blocking call would deadlock if made from the watcher's thread.
TrayHost::~TrayHost() {
    if (bus_) {
        bus_->unregisterService(QLatin1String(Watcher::kInterface));
        bus_->unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    }
    if (thread_) {
        QMetaObject::invokeMethod(
            watcher_, [w = watcher_] { delete w; }, Qt::BlockingQueuedConnection);
        thread_->quit();
        thread_->wait();
        delete thread_;
    }
}

std::vector<QString> TrayHost::items() const {
    return watcher_ ? watcher_->items() : std::vector<QString>{};
}

std::optional<TrayHost::Shown> TrayHost::shown(const QString &item) const {
    if (!bus_)
        return std::nullopt;
    auto get = [&](const char *name) -> std::optional<QDBusArgument> {
        auto m = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                                QStringLiteral("org.freedesktop.DBus.Properties"),
                                                QStringLiteral("Get"));
        m.setArguments({QStringLiteral("org.kde.StatusNotifierItem"), QLatin1String(name)});
        const auto reply = bus_->call(m, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        return reply.arguments().at(0).value<QDBusVariant>().variant().value<QDBusArgument>();
    };
    // Pictures are (width, height, ARGB bytes in network order); the one of 32 pixels is taken.
    auto pictures = [](const QDBusArgument &arg) {
        QImage taken;
        arg.beginArray();
        while (!arg.atEnd()) {
            int w = 0, h = 0;
            QByteArray bytes;
            arg.beginStructure();
            arg >> w >> h >> bytes;
            arg.endStructure();
            // The length test, 32 * 32 * 4 = 4096 bytes, keeps the pixel reads below inside the
            // array.
            if (w != 32 || h != 32 || bytes.size() != w * h * 4)
                continue;
            taken = QImage(w, h, QImage::Format_ARGB32);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Four bytes a pixel, row by row: x 1, y 2 starts at (2 * 32 + 1) * 4 = 260.
                    // Alpha comes first in the data but last in qRgba.
                    const auto *p = reinterpret_cast<const uchar *>(bytes.constData()) + (y * w + x) * 4;
                    taken.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
                }
        }
        arg.endArray();
        return taken;
    };
    const auto tip = get("ToolTip");
    const auto icon = get("IconPixmap");
    if (!tip || !icon)
        return std::nullopt;
    Shown shown;
    // (icon name, pictures, title, text): the tooltip is its title.
    QString name, title, text;
    // The members can only be read in order, so the tooltip's pictures are unpacked just to reach
    // the title behind them.
    tip->beginStructure();
    *tip >> name;
    (void)pictures(*tip);
    *tip >> title >> text;
    tip->endStructure();
    // An icon that leaves the title empty is described by its text.
    shown.tooltip = title.isEmpty() ? text : title;
    shown.picture = pictures(*icon);
    return shown;
}

// The tray host takes its name off a connection that must still be open, so the connections close
// after it. They are closed by name because Qt keeps a named connection until told otherwise. The
// members left then go in reverse order: session bus, window manager, X server and at last the
// temporary folder.
Desktop::~Desktop() {
    program_.reset();
    tray_.reset();
    reader_.reset();
    if (!a11y_name_.isEmpty())
        QDBusConnection::disconnectFromBus(a11y_name_);
    if (!session_name_.isEmpty())
        QDBusConnection::disconnectFromBus(session_name_);
}

// Stops at the first failure and returns its reason. What has been started by then stays up until
// the destructor runs.
std::string Desktop::start(const Launch &launch) {
    if (!dir_.isValid())
        return "no temporary folder";
    home_ = dir_.path().toStdString();
    // The runtime folder is then closed to other users, as XDG_RUNTIME_DIR is required to be.
    for (const char *sub : {"/run", "/data", "/config", "/tmp"})
        QDir().mkpath(QString::fromStdString(home_ + sub));
    ::chmod((home_ + "/run").c_str(), 0700);

    // The X server chooses its display and says which.
    x_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", launch.screen, "-nolisten",
                                        "tcp", "-noreset"},
               std::map<std::string, std::string>{}, true);
    if (!x_->started())
        return "Xvfb is missing";
    const auto number = x_->line(20s);
    if (!number)
        return "Xvfb did not start";
    // The server writes just the number: "99" becomes ":99".
    display_ = ":" + *number;

    // The bus daemon gets these too and passes them to the services it starts, so the
    // accessibility services also use this display and home.
    const std::map<std::string, std::string> env = {
        {"DISPLAY", display_},
        {"HOME", home_},
        {"XDG_RUNTIME_DIR", home_ + "/run"},
        {"XDG_DATA_HOME", home_ + "/data"},
        {"XDG_CONFIG_HOME", home_ + "/config"},
        {"TMPDIR", home_ + "/tmp"},
    };
    if (launch.window_manager) {
        wm_.emplace(std::vector<std::string>{"openbox", "--sm-disable"}, env, false);
        if (!wm_->started())
            return "openbox is missing";
    }
    dbus_.emplace(std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"}, env,
                  true);
    if (!dbus_->started())
        return "dbus-daemon is missing";
    const auto address = dbus_->line(20s);
    if (!address)
        return "the session bus did not start";
    // Each desktop of a process has connections of its own names.
    static std::atomic<int> desktops = 0;
    // Connection names are shared by the whole process, and connecting under a name in use would
    // return the old connection. The counter keeps two desktops apart.
    const QString tag = QString::number(::getpid()) + QLatin1Char('-') + QString::number(++desktops);
    session_name_ = QStringLiteral("wemb-program-session-") + tag;
    auto session = QDBusConnection::connectToBus(QString::fromStdString(*address), session_name_);
    if (!session.isConnected())
        return "no connection to the session bus";
    // The accessibility bus is a separate bus; this service on the session bus gives its address.
    QDBusInterface launcher("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", session);
    QDBusReply<QString> a11y_address = launcher.call("GetAddress");
    if (!a11y_address.isValid())
        return "no accessibility bus: " + a11y_address.error().message().toStdString();
    a11y_name_ = QStringLiteral("wemb-program-a11y-") + tag;
    auto a11y = QDBusConnection::connectToBus(a11y_address.value(), a11y_name_);
    if (!a11y.isConnected())
        return "no connection to the accessibility bus";
    reader_.emplace(a11y);
    if (launch.tray) {
        tray_.emplace();
        if (const std::string why = tray_->start(session); !why.empty())
            return why;
    }
    // The registry starts before the program, so that the program finds it.
    (void)reader_->applications();

    auto program_env = env;
    program_env["DBUS_SESSION_BUS_ADDRESS"] = *address;
    program_env["QT_QPA_PLATFORM"] = "xcb";
    // Makes Qt offer its accessibility tree without waiting for a screen reader to be announced.
    program_env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    program_env["QT_QUICK_BACKEND"] = "software";
    // The web engine deletes some objects through a base of another size, sound in its own allocator; a
    // run that opens a mini-app lets that pass.
    program_env["ASAN_OPTIONS"] =
        launch.apps ? "detect_leaks=0:new_delete_type_mismatch=0" : "detect_leaks=0";
    // The interface follows the system's language: Russian here.
    program_env["LANG"] = "ru_RU.UTF-8";
    // LC_ALL overrides LANG, and LANGUAGE can override the choice of translation, so a value
    // inherited from the caller must not remain in either.
    program_env["LC_ALL"] = "ru_RU.UTF-8";
    program_env["LANGUAGE"] = "ru";
    log_ = home_ + "/program.log";
    std::vector<std::string> argv{launch.program, "--demo"};
    argv.insert(argv.end(), launch.args.begin(), launch.args.end());
    program_.emplace(std::move(argv), program_env, false, log_);
    if (!program_->started())
        return "the program did not start";

    wait_until(
        [&] {
            for (const auto &a : reader_->applications())
                if (reader_->name(a) == "wemb-desktop")
                    app_ = a;
            // An exit of the program ends the wait early instead of using up the 60 s.
            return app_.has_value() || program_->exited();
        },
        60s, glance);
    if (!app_)
        return "the program did not come up on the accessibility bus";
    return {};
}

// Needs a successful start(), since the search begins at app_. The tree is walked anew at each
// look, and nothing is returned when time runs out or the program exits.
std::optional<Ref> Desktop::wait_for(const std::function<bool(const QString &)> &match,
                                     std::chrono::milliseconds limit) {
    std::optional<Ref> found;
    wait_until(
        [&] {
            found = reader_->find(*app_, match);
            return found.has_value() || program_->exited();
        },
        limit, glance);
    return found;
}

std::string Desktop::open_chat(const QString &name, std::optional<Ref> *composer) {
    // Only the beginning is compared, because the row's name may go on after the chat's name.
    const auto row_named = [&](const QString &n) { return n.startsWith(name); };
    const auto row = wait_for(row_named, 60s);
    if (!row)
        return "no row of " + name.toStdString() + "; the window shows: " + reader_->shown(*app_);
    const auto row_at = reader_->centre(*row);
    if (!row_at)
        return "the row of " + name.toStdString() + " has no place";
    reader_->click(*row_at);

    // A click that came while the list was still settling opened nothing: the row, where it lies now, is
    // clicked again every two seconds.
    std::optional<Ref> found;
    int polls = 0;
    wait_until(
        [&] {
            // `this->` is needed because the parameter of the same name hides the method.
            found = this->composer();
            // Looks are at least 200 ms apart, so ten of them make about two seconds.
            if (!found && ++polls % 10 == 0)
                if (auto again = reader_->find(*app_, row_named))
                    if (auto at = reader_->centre(*again))
                        reader_->click(*at);
            return found.has_value() || program_->exited();
        },
        60s, glance);
    if (!found)
        return "no composer; the window shows: " + reader_->shown(*app_);
    // Written on success alone; after a failure the caller's value is unchanged.
    if (composer)
        *composer = found;
    return {};
}

std::optional<Ref> Desktop::composer() const {
    std::optional<Ref> found;
    reader_->walk(*app_, [&](const Ref &r, const QString &n) {
        // The placeholder is in Russian, so this relies on the language set in start(). It may
        // appear as the name or as the description. The showing() test passes over a composer that
        // is in the tree but not on the screen.
        if ((n == QStringLiteral("Сообщение") || reader_->description(r) == QStringLiteral("Сообщение")) &&
            reader_->showing(r))
            found = r;
        return !found;
    });
    return found;
}

// Reads the whole log anew at each call. A log that cannot be opened also gives an empty list.
QStringList Desktop::qml_warnings() const {
    QStringList out;
    QFile said(QString::fromStdString(log_));
    if (!said.open(QIODevice::ReadOnly))
        return out;
    // Matches a place in a file, such as "Main.qml:12:", a mention of QQmlComponent, or a line
    // that starts with "qml:".
    for (const QString &line : QString::fromUtf8(said.readAll()).split(QLatin1Char('\n')))
        if (line.contains(QLatin1String(".qml:")) || line.contains(QLatin1String("QQmlComponent")) ||
            line.startsWith(QLatin1String("qml:")))
            out.append(line);
    return out;
}

} // namespace wemb::app::testing

// The bus library keeps a little of its own to the end of the process. The sanitizer looks for this in
// the program itself: it is defined beside grab_main, which every program over the driver calls, so
// that this unit is linked into each of them.
extern "C" const char *__lsan_default_suppressions() {
    // Passes over leaks whose call stack has a frame in that library. This covers the test
    // process; the launched program has leak detection turned off in start().
    return "leak:libQt6DBus.so\n";
}
