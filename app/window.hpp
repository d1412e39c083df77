// The main window: one QML engine and one window whose root holds the app root's view.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QSize>
#include <QVariantMap>

namespace wemb::app {

struct WindowOptions {
    QSize size{1280, 800};
};

// Makes the program's and the kit's QML importable in the engine.
void install(QQmlEngine &engine);

// The window's size from the size option: as given when both are finite and positive (the minimum
// size still holds), else the default.
QSize window_size(const std::optional<std::pair<float, float>> &option);

// The first size and the minimum size of a window that must fit the screen's free area: each as wanted
// while the screen has room for it, else as large as the area (a large scale factor on a small screen).
struct Fitted {
    QSize size;
    QSize minimum;
    bool operator==(const Fitted &) const = default;
};
Fitted fit(QSize wanted, QSize minimum, QSize available);

class MainWindow {
public:
    static constexpr QSize minimum_size{960, 600};

    // Made, titled and centred on the primary display, not yet shown.
    explicit MainWindow(WindowOptions options);
    ~MainWindow();
    MainWindow(const MainWindow &) = delete;
    MainWindow &operator=(const MainWindow &) = delete;

    // Loads the root with its initial properties and shows the window unless told not to; false, with
    // the errors logged, when the root does not load.
    bool open(const QVariantMap &properties, bool show = true);
    // Why the root did not load.
    QString errors() const;

    QQuickView &window() { return *view_; }
    QQmlEngine &engine() { return *engine_; }

private:
    WindowOptions options_;
    std::unique_ptr<QQmlEngine> engine_;
    // The root's files, loaded on the engine's loader thread from the window's making on, while the
    // program sets up what the root shows; the root's load takes them from there.
    std::unique_ptr<QQmlComponent> preload_;
    std::unique_ptr<QQuickView> view_;
};

} // namespace wemb::app
