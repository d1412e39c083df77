#pragma once

// The built wemb-desktop on the demo under a private X server and session bus, read and driven as a
// screen reader does, through its accessibility tree on the bus; pointer and keys reach it through the
// accessibility registry's event generator. The whole-program test and the soak share it.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace wemb::app::testing {

// How far apart waits look at the tree (with wait_until of runtime/tests/support.hpp): each look is many
// calls over the bus.
inline constexpr std::chrono::milliseconds glance{200};

// A child process, its standard output on a pipe when captured; ended (SIGTERM, then SIGKILL) when
// dropped, and with this thread when it ends first.
class Child {
public:
    // argv[0] by name or path; `env` over this process's environment; `log`: a file made for its
    // standard error, else it goes nowhere.
    Child(std::vector<std::string> argv, const std::map<std::string, std::string> &env, bool capture,
          const std::string &log = {});
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child();

    bool started() const { return pid_ > 0; }
    bool exited();
    pid_t pid() const { return pid_; }
    // The wait status once it has exited.
    int status() const { return status_; }
    void signal(int number) const;
    // The next line of its output, within the limit.
    std::optional<std::string> line(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool done_ = false;
    int status_ = 0;
};

// An element of the tree: its bus name and object path.
struct Ref {
    QString service;
    QString path;
    bool operator==(const Ref &) const = default;
};

// The accessibility bus as a reader sees it. A call that finds nothing gives an empty answer.
class Reader {
public:
    explicit Reader(QDBusConnection bus) : bus_(std::move(bus)) {}

    QDBusMessage call(const Ref &at, const QString &iface, const QString &method,
                      QVariantList args = {}) const;
    std::vector<Ref> children(const Ref &at) const;
    QString name(const Ref &at) const { return property(at, QStringLiteral("Name")); }
    QString description(const Ref &at) const { return property(at, QStringLiteral("Description")); }
    QString property(const Ref &at, const QString &which) const;
    QString role(const Ref &at) const;
    // The whole text of an element that holds text.
    QString text(const Ref &at) const;
    // Where the element is on the screen.
    std::optional<QRect> extents(const Ref &at) const;
    // The middle of the element on the screen.
    std::optional<QPoint> centre(const Ref &at) const;
    // Whether the element is drawn on the screen now, and whether it has the keyboard: false for an
    // element that is gone.
    bool showing(const Ref &at) const { return state(at, kShowing); }
    bool focused(const Ref &at) const { return state(at, kFocused); }
    // Runs the element's first action (a button's press); false when it has none.
    bool act(const Ref &at) const;
    // The applications on the bus.
    std::vector<Ref> applications() const;
    // Every element under `root` with its name, depth first, while visit() says go on.
    void walk(const Ref &root, const std::function<bool(const Ref &, const QString &)> &visit,
              int depth = 0) const;
    std::optional<Ref> find(const Ref &root, const std::function<bool(const QString &)> &match) const;
    std::vector<QString> names(const Ref &root) const;
    // The names under `root`, for a failure's message.
    std::string shown(const Ref &root) const;

    void click(QPoint at) const;
    // The pointer moved there, as a hover.
    void move(QPoint at) const;
    // Wheel steps at a point: down when positive.
    void wheel(QPoint at, int steps) const;
    void type(const QString &text) const;
    void key_sym(int sym) const;

private:
    static constexpr int kFocused = 12, kShowing = 25;
    bool state(const Ref &at, int bit) const;
    void device(const char *method, QVariantList args) const;
    QDBusConnection bus_;
};

// Saves the X display's screen as a picture: this program runs itself with --grab, since the picture
// needs a GUI application on that display.
bool grab(const std::string &display, const std::string &file);
// The --grab run: saves the picture and gives the exit status; none when the arguments ask no grab.
std::optional<int> grab_main(int argc, char **argv);

// A tray host on the session bus, as a desktop's panel is: the program's tray icon registers with it, and
// what the icon shows is read from the icon itself over the bus.
class TrayHost {
public:
    // Takes the watcher's name on `bus`, answering on a thread of its own; why not when it cannot.
    std::string start(QDBusConnection bus);
    TrayHost() = default;
    TrayHost(const TrayHost &) = delete;
    TrayHost &operator=(const TrayHost &) = delete;
    ~TrayHost();

    // The bus names of the icons registered so far.
    std::vector<QString> items() const;

    // What a registered icon shows: its tooltip and its picture of 32 pixels.
    struct Shown {
        QString tooltip;
        QImage picture;
    };
    std::optional<Shown> shown(const QString &item) const;

private:
    class Watcher;
    std::optional<QDBusConnection> bus_;
    QThread *thread_ = nullptr;
    Watcher *watcher_ = nullptr;
};

struct Launch {
    std::string program;
    std::string screen = "1400x900x24";
    std::vector<std::string> args;
    // openbox on the display, as a desktop has a window manager.
    bool window_manager = false;
    // A run that opens a mini-app: the web engine's own allocations pass the address checker.
    bool apps = false;
    // A tray host on the session bus before the program starts.
    bool tray = false;
};

// A temporary home with its folders, a private X server, session bus and accessibility registry, and
// the program on them in the Russian interface, up to its window on the accessibility bus.
class Desktop {
public:
    Desktop() = default;
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;
    ~Desktop();

    // Why it could not start; empty once the program is on the bus.
    std::string start(const Launch &launch);

    const std::string &home() const { return home_; }
    const std::string &display() const { return display_; }
    // The file of the program's standard error.
    const std::string &log_path() const { return log_; }
    Reader &reader() { return *reader_; }
    const Ref &app() const { return *app_; }
    Child &program() { return *program_; }
    // The tray host of a launch with one.
    TrayHost *tray() { return tray_ ? &*tray_ : nullptr; }

    // Ends the program: SIGTERM, then SIGKILL after 5 s.
    void end() { program_.reset(); }

    // Waits for an element whose name matches.
    std::optional<Ref> wait_for(const std::function<bool(const QString &)> &match,
                                std::chrono::milliseconds limit);
    // Opens the chat whose row's name begins so, up to its composer; why not when it did not open.
    std::string open_chat(const QString &name, std::optional<Ref> *composer = nullptr);
    // The composer shown now, named by its placeholder. A chat's column may be made again as it opens,
    // so an element found before can be gone.
    std::optional<Ref> composer() const;
    // The lines of the program's standard error that QML wrote: warnings of a view.
    QStringList qml_warnings() const;

private:
    QTemporaryDir dir_;
    std::string home_, display_, log_;
    QString session_name_, a11y_name_;
    std::optional<Child> x_, wm_, dbus_;
    std::optional<TrayHost> tray_;
    std::optional<Reader> reader_;
    std::optional<Child> program_;
    std::optional<Ref> app_;
};

} // namespace wemb::app::testing
