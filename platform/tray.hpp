// The tray icon: Open and Quit in its menu, a click that brings the main window forward, and a red dot
// while messages are unread. In tray mode closing the main window only hides it.
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWindow;

namespace wemb::tray {

// What the tray asks of the program.
enum class Pressed { Open, Quit };

namespace windows {

// The picture with the unread dot over its top-right corner: a disc centred at (0.78 w, 0.22 w) of
// radius 0.22 w, filled with `fill` up to 1.5 px inside its edge and ringed with `ring` beyond that (w:
// the picture's width; a pixel counts by its centre). Both colours are drawn fully opaque.
QImage with_dot(QImage plain, QColor fill, QColor ring);

// The stored 32 × 32 picture, plain or with the dot's (fill, ring); none when it does not decode.
std::optional<QImage> picture(std::optional<std::pair<QColor, QColor>> dot = std::nullopt);

class Tray : public QObject {
    Q_OBJECT

public:
    // The icon with the dot's colours of the palette in force (`danger` over `background`); none when no
    // tray host runs on the desktop (noted in the log, target wemb::tray) or a picture does not decode. The
    // menu's texts are translated now and keep this language.
    static std::unique_ptr<Tray> create(QColor fill, QColor ring);

    // The icon over the two pictures, whether or not a tray host shows it.
    Tray(QImage plain, QImage dotted);
    ~Tray() override;

    QSystemTrayIcon &icon() { return *icon_; }
    QMenu &menu() { return *menu_; }
    QAction &open_item() { return *open_; }
    QAction &quit_item() { return *quit_; }

    // The dotted picture or the plain one.
    void show_dot(bool dot);
    bool dotted() const { return dot_; }
    void set_tooltip(const QString &text);
    // The unread count it shows with the tooltip: the picture changes only when the count crosses zero
    // (dotted above it).
    void show_unread(std::int64_t count, const QString &tooltip);
    std::int64_t count() const { return count_; }
    // Back to no count, the plain picture and the tooltip "Wemb": nothing is unread for nobody signed in.
    void reset();

Q_SIGNALS:
    void pressed(wemb::tray::Pressed press);

private:
    QIcon plain_, dotted_;
    bool dot_ = false;
    std::int64_t count_ = 0;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QAction *open_ = nullptr;
    QAction *quit_ = nullptr;
};

} // namespace windows

// Closing `window` hides it while `tray_mode()` holds (read at each close), and the tray's presses
// show the window (Open) or run `quit` (Quit; the application's quit unless told otherwise). Both end
// with the window or the tray.
void keep_in_tray(QWindow *window, windows::Tray &tray, std::function<bool()> tray_mode,
                  std::function<void()> quit = {});

} // namespace wemb::tray
