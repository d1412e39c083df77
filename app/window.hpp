// The main window: one QML engine and one window whose root holds the view of the moment.
#pragma once

#include <memory>

#include <QQmlEngine>
#include <QQuickView>
#include <QSize>

namespace wemb::app {

struct WindowOptions {
    // Enter the demo session (no account service, the built-in demo server).
    bool demo = false;
    QSize size{1280, 800};
};

class MainWindow {
public:
    static constexpr QSize minimum_size{960, 600};

    explicit MainWindow(WindowOptions options);
    ~MainWindow();
    MainWindow(const MainWindow &) = delete;
    MainWindow &operator=(const MainWindow &) = delete;

    // Loads the root and shows the window; false, with the errors logged, when the root does not load.
    bool open();

    QQuickView &window() { return *view_; }
    QQmlEngine &engine() { return *engine_; }
    const WindowOptions &options() const { return options_; }

private:
    WindowOptions options_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickView> view_;
};

} // namespace wemb::app
