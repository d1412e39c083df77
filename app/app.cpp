/*
 * Keeps the main window's content in step with the session. Each session change runs App::follow,
 * which asks the shell factory for a new shell when a store becomes ready and drops the shell when
 * the session leaves that phase; `changed` tells the view to read again. The factory falls back to
 * a plain list of chats without a session or store, and otherwise wires the shell to the session
 * bus and the tray, either of which may arrive later. Appearance takes its own path: settings and
 * desktop theme changes both end in the free dress function.
 */
#include "app/app.hpp"

#include "app/choosers.hpp"
#include "app/log.hpp"
#include "local-media/output.hpp"
#include "platform/bus.hpp"
#include "shell/assembly/assembly.hpp"
#include "shell/follow/follow.hpp"
#include "shell/notify/notify.hpp"
#include "shell/shell.hpp"
#include "text/i18n.hpp"
#include "ui/motion.hpp"
#include "ui/palette.hpp"
#include "ui/theme.hpp"
#include "ui/translation.hpp"

#include <QDBusConnection>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QQuickWindow>
#include <QTranslator>

#include <algorithm>
#include <memory>
#include <utility>

namespace wemb::app {

ChatFaces::ChatFaces(QAbstractItemModel *chats, QObject *parent) : QIdentityProxyModel(parent) {
    setSourceModel(chats);
    const auto roles = chats->roleNames();
    // -1 stands for a source without an "id" role. Both role numbers are taken once, here, so the
    // source's roles must not change afterwards.
    id_role_ = roles.key("id", -1);
    const auto taken = roles.keys();
    // One past the source's highest role, but not below Qt::UserRole (256), so that it hides no
    // existing role: a highest role of 260 gives 261, a highest of 13 gives 256.
    face_role_ = std::max<int>(Qt::UserRole, taken.isEmpty() ? 0 : *std::ranges::max_element(taken) + 1);
}

QHash<int, QByteArray> ChatFaces::roleNames() const {
    auto roles = QIdentityProxyModel::roleNames();
    roles.insert(face_role_, "face");
    return roles;
}

QVariant ChatFaces::data(const QModelIndex &index, int role) const {
    if (role != face_role_)
        return QIdentityProxyModel::data(index, role);
    return theme::person_index(QIdentityProxyModel::data(index, id_role_).toLongLong());
}

Placeholder::Placeholder(ShellInputs inputs, QObject *parent) : QObject(parent), inputs_(std::move(inputs)) {
    // Reads the member, since the parameter has been moved from. Without a store chats() stays
    // null.
    if (inputs_.store)
        chats_ = std::make_unique<ChatFaces>(inputs_.store->chats_model());
}

ShellFactory placeholder_shell() {
    return [](ShellInputs inputs) -> std::unique_ptr<QObject> {
        return std::make_unique<Placeholder>(std::move(inputs));
    };
}

void TrayHandOver::hand_over(tray::windows::Tray *tray) {
    // Stored before the signal, so a shell built from a slot of it already finds the tray.
    tray_ = tray;
    Q_EMIT handed(tray);
}

ShellFactory main_shell(settings::Global *settings, update::Updates *updates, std::function<void()> raise,
                        TrayHandOver *trays) {
    // The factory runs once per signed-in store, possibly long after this call: the QPointers read
    // as null if their objects are gone by then, while `settings` is a bare pointer and must
    // outlive those calls.
    return [settings, updates = QPointer<update::Updates>(updates), raise = std::move(raise),
            trays = QPointer<TrayHandOver>(trays)](ShellInputs inputs) -> std::unique_ptr<QObject> {
        if (!inputs.session || !inputs.store)
            return std::make_unique<Placeholder>(std::move(inputs));
        shell::ShellContext context;
        context.window = inputs.window;
        context.settings = settings;
        context.raise = raise;
        context.updates = updates;
        context.log_folder = log::folder();
        context.animations = ui::motion::on();
        // The system's file choosers.
        context.pick_files = choosers::pick_files;
        context.ask_save = choosers::ask_save;
        context.watch_sound_devices = ::wemb::sound::DeviceWatch::start;
        QStringList attach;
        for (const auto &path : inputs.attach)
            attach.push_back(QString::fromStdString(path.string()));
        auto shell = std::make_unique<shell::Shell>(*inputs.session, std::move(inputs.store), inputs.select,
                                                    std::move(attach), std::move(context));
        shell::assemble(*shell);
        // The bus connects from the start of the program on; the notices and the badge come with it,
        // so that neither the shell nor its first frame waits for the bus.
        system::with_session_bus(shell.get(),
                                 [made = shell.get()](const std::optional<QDBusConnection> &bus) {
                                     // Without a bus the shell works on, with no notices and no
                                     // launcher count.
                                     if (!bus)
                                         return;
                                     // Shared, because the counting callback below keeps the
                                     // launcher alive after this function returns.
                                     auto launcher = std::make_shared<shell::notify::Launcher>(*bus);
                                     shell::follow::StoreFollow::of(*made).attach_desktop(
                                         std::make_shared<shell::notify::Notifier>(*bus),
                                         [launcher](std::int64_t total) { launcher->count(total); });
                                 });
        // The tray comes after the first frame: whichever is made first, the shell shows its total there.
        if (trays) {
            auto &follow = shell::follow::StoreFollow::of(*shell);
            // A tray made before this shell has already sent its signal, so it is attached
            // directly; the connection below covers one handed over later.
            if (auto *tray = trays->tray())
                follow.attach_tray(tray);
            QObject::connect(trays, &TrayHandOver::handed, &follow, &shell::follow::StoreFollow::attach_tray);
        }
        return shell;
    };
}

bool light_for(settings::Look look, bool desktop_light) {
    switch (look) {
    case settings::Look::Dark:
        return false;
    case settings::Look::Light:
        return true;
    case settings::Look::System:
        return desktop_light;
    }
    // Reached only by a value outside the enumerators, which counts as dark.
    return false;
}

// Qt's own texts (the file dialog's) follow the interface language.
void translate_qt() {
    // Non-null exactly while the translator is installed. When this already matches the language
    // neither branch runs, so repeated calls do not stack translators.
    static QTranslator *qt = nullptr;
    const bool russian = i18n::NOW.load() == i18n::Lang::Russian;
    if (qt != nullptr && !russian) {
        QCoreApplication::removeTranslator(qt);
        delete std::exchange(qt, nullptr);
    } else if (qt == nullptr && russian) {
        auto loaded = std::make_unique<QTranslator>();
        if (!loaded->load(QLocale(QLocale::Russian), QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            return;
        // Kept only after a successful load; a failed one leaves the pointer null, and the next
        // dress tries again.
        qt = loaded.release();
        QCoreApplication::installTranslator(qt);
    }
}

void dress(QQuickWindow *window, const settings::Settings &settings, bool desktop_light) {
    theme::init(light_for(settings.look, desktop_light), settings.text);
    ui::language_applied();
    translate_qt();
    // No system backdrop or frame attribute on this platform: the theme draws the whole window.
    if (window)
        window->update();
}

App::App(Setup setup, QObject *parent)
    : QObject(parent), session_(setup.session),
      entry_(std::make_unique<entry::Entry>(setup.session, setup.clock)), select_(setup.select),
      attach_(std::move(setup.attach)), settings_(setup.settings), window_(setup.window),
      shells_(std::move(setup.shells)), desktop_light_(std::move(setup.desktop_light)) {
    // Counts and signals even if follow() has just done so: a sign-in that builds a shell takes
    // the revision from 0 to 1 in follow(), then to 2 here.
    connect(session_, &session::Session::changed, this, [this] {
        follow();
        ++revision_;
        Q_EMIT changed();
    });
    if (settings_)
        connect(settings_, &settings::Global::changed, this, &App::dress);
    if (window_)
        window_->installEventFilter(this);
    // The theme and language are set before follow() may build the first shell.
    dress();
    follow();
}

App::~App() {
    if (window_)
        window_->removeEventFilter(this);
    // The shell goes before the sign-in and the session it reads.
    shell_.reset();
}

// May be called at any time: it compares the session's phase with the shell held and returns early
// when they agree.
void App::follow() {
    if (!session_)
        return;
    const auto *ready = std::get_if<session::phase::Ready>(&session_->phase());
    if (!ready) {
        if (shell_) {
            // The window's view lets go of the shell before the shell goes, or its bindings would read
            // a shell being destroyed.
            std::optional<Held> gone = std::exchange(shell_, std::nullopt);
            ++revision_;
            Q_EMIT changed();
            gone.reset();
        }
        return;
    }
    // The same store object means the same sign-in, so other session changes leave the shell and
    // its state alone.
    if (shell_ && shell_->store == ready->store)
        return;
    // The chat to select and the files to attach go to the first shell only; the exchanges empty
    // them, so a shell built after a later sign-in gets neither.
    ShellInputs inputs{session_, ready->store, std::exchange(select_, std::nullopt),
                       std::exchange(attach_, {}), quick_window()};
    // Braces evaluate left to right, so the store is copied before the factory runs. In Held the
    // view is declared after the store and is therefore destroyed first.
    Held made{ready->store, shells_(std::move(inputs))};
    // The previous shell goes after the new one exists and the window shows that one, its view before
    // its store.
    std::optional<Held> previous = std::exchange(shell_, std::move(made));
    ++revision_;
    Q_EMIT changed();
    previous.reset();
}

void App::dress() {
    const settings::Settings current = settings_ ? settings_->get() : settings::Settings{};
    // Without a callback the desktop counts as dark, so Look::System then gives the dark theme.
    const bool desktop_light = desktop_light_ ? desktop_light_() : false;
    app::dress(quick_window(), current, desktop_light);
}

QQuickWindow *App::quick_window() const {
    // Null once the window is gone or its QQuickWindow part has been destroyed; dressing then
    // still sets the theme but asks for no redraw.
    return qobject_cast<QQuickWindow *>(window_.data());
}

bool App::eventFilter(QObject *watched, QEvent *event) {
    // The desktop's light or dark appearance changed.
    if (event->type() == QEvent::ThemeChange && watched == window_.data())
        dress();
    // The event is only observed, not consumed, so the window still handles the theme change
    // itself.
    return QObject::eventFilter(watched, event);
}

} // namespace wemb::app
