#include "app/run.hpp"

#include "apps-sandbox/window.hpp"

#include <QApplication>
#include <QScreen>
#include <QStringList>

#include <algorithm>

#include "app/log.hpp"
#include "app/quit.hpp"
#include "app/renderer.hpp"
#include "app/root.hpp"
#include "app/window.hpp"
#include "local-media/clip.hpp"
#include "local-media/player.hpp"
#include "model/updates.hpp"
#include "platform/appearance.hpp"
#include "platform/bus.hpp"
#include "platform/desktop.hpp"
#include "platform/show.hpp"
#include "platform/tray.hpp"
#include "text/i18n.hpp"
#include "ui/heap.hpp"
#include "ui/motion.hpp"
#include "ui/theme.hpp"
#include "update/check.hpp"

namespace wemb::app {

settings::Settings start_settings(bool api, const std::optional<std::filesystem::path> &path, bool light) {
    settings::Settings record = api ? settings::Settings{} : settings::load(path);
    settings::normalise(record, light);
    return record;
}

bool starts_hidden(const LaunchOptions &options, bool api, const settings::Settings &settings) {
    const bool tray_step = !api || options.tray;
    return tray_step && options.hidden && settings.tray;
}

int run(main::Started started, int argc, char **argv) {
    // The web engine's switches are set before the application object exists; the engine itself loads
    // with the first mini-app.
    wemb_apps_sandbox::window::prepare();
    // The renderer is fixed before the first window, and the web engine reads it when it loads.
    choose_renderer();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("wemb-desktop"));
    QApplication::setOrganizationName(QStringLiteral("Wemb"));
    const LaunchOptions &options = started.options;
    // A signal from here on quits as the window's close does.
    const auto quitting = QuitSignals::install();
    // The session bus connects while the window is made.
    system::with_session_bus(&application, [](const std::optional<QDBusConnection> &) {});

    // The settings with the interface language, then the theme; "system" is dark until the app root
    // reads the desktop's appearance.
    settings::Global global(start_settings(started.api, settings::default_path(), options.light));
    theme::init(global.get().look == settings::Look::Light, global.get().text);

    update::Updates *updates = started.installed ? update::start(&application) : nullptr;

    MainWindow window(WindowOptions{window_size(options.size)});
    RootInputs inputs;
    inputs.select = options.select;
    inputs.attach = options.attach;
    inputs.server = started.server;
    inputs.scratch = started.scratch.value_or(std::filesystem::path());
    inputs.demo = options.demo;
    inputs.settings = &global;
    inputs.stores.animations = [] { return ui::motion::on(); };
    // Faces decode for the densest screen there is at start.
    inputs.stores.face_scale = 1;
    for (const QScreen *screen : QGuiApplication::screens())
        inputs.stores.face_scale = std::max(inputs.stores.face_scale, screen->devicePixelRatio());
    inputs.stores.voice_player = player::start_channel;
    inputs.stores.clip_player = [](std::string bytes, video::Settings settings) {
        return video::Player::start(std::move(bytes), settings);
    };
    inputs.stores.media_limits = [&global] {
        return std::pair{global.get().media_limit, global.get().media_keep_days};
    };
    inputs.desktop_light = [] { return system::prefers_light(); };
    // The shells show their unread total on the tray once it is made, below.
    TrayHandOver trays;
    inputs.shells = main_shell(
        &global, updates, [view = &window.window()] { system::show(view); }, &trays);
    Root root = build_root(std::move(inputs), &window.window());

    const bool hidden = starts_hidden(options, started.api, global.get());
    if (!window.open({{QStringLiteral("app"), QVariant::fromValue(static_cast<QObject *>(root.app.get()))}},
                     !hidden))
        log::panic("the window opens: " + window.errors().toStdString());
    QQuickView *view = &window.window();
    heap::trim_at_rest(*view);
    // The phrase table is parsed once, at start, from the program's own bytes.
    heap::drop_after_first_frame(*view, {i18n::phrase_table()});

    started.requests.listen(view, [view] { system::show(view); });

    // The tray asks the desktop over its session bus: it comes once the window has drawn its first
    // frame and the bus is connected, so that the window waits for neither.
    std::unique_ptr<tray::windows::Tray> tray;
    if (!started.api || options.tray) {
        auto make_tray = [&tray, &trays, &global, view, session = root.session.get()] {
            const auto palette = ui::palette();
            tray = tray::windows::Tray::create(palette.danger, palette.background);
            if (!tray) {
                // The settings say why the window cannot stay in a tray, and a window started hidden
                // for the tray shows: there is nothing else to bring it back with.
                global.set_tray_available(false);
                if (!view->isVisible())
                    system::show(view);
                return;
            }
            tray::keep_in_tray(view, *tray, [&global] { return global.get().tray; });
            trays.hand_over(tray.get());
            // Nothing is unread for nobody signed in.
            QObject::connect(session, &session::Session::changed, tray.get(), [&tray, session] {
                if (session->phase_kind() != session::Session::PhaseKind::Ready)
                    tray->reset();
            });
        };
        auto after_bus = [view, make_tray] {
            system::with_session_bus(view,
                                     [make_tray](const std::optional<QDBusConnection> &) { make_tray(); });
        };
        if (hidden)
            after_bus();
        else
            QObject::connect(view, &QQuickWindow::frameSwapped, view, after_bus,
                             Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    }

    if (!started.api && system::starts_with_windows())
        (void)system::start_with_windows(true); // names the program that runs now

    if (!hidden)
        view->requestActivate();
    // A waiting installer replaces and restarts the program: it is looked at once the window is up.
    if (started.installed)
        if (auto updates = update::folder())
            update::hand_over_later(std::move(*updates), options.hidden, update::Site::built_in(),
                                    [](bool started) {
                                        if (started)
                                            QApplication::quit();
                                    });
    const int code = QApplication::exec();
    // The window and its content go before the session and the tray; then the one way out.
    window.window().setSource(QUrl());
    (void)finish(root.session.get(), started.scratch);
    return code;
}

} // namespace wemb::app
