#include "platform/tray.hpp"

#include "base/log.hpp"
#include "platform/show.hpp"
#include "text/i18n.hpp"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QImageReader>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWindow>

#include <cmath>

namespace wemb::tray {

namespace windows {

namespace {

QString text(std::string_view russian) {
    const std::string_view shown = wemb::i18n::tr(russian);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

} // namespace

QImage with_dot(QImage plain, QColor fill, QColor ring) {
    QImage image = plain.convertToFormat(QImage::Format_ARGB32);
    const double w = image.width();
    const double cx = 0.78 * w, cy = 0.22 * w, r = 0.22 * w, inner = r - 1.5;
    const QRgb inside = QColor(fill.red(), fill.green(), fill.blue()).rgba();
    const QRgb edge = QColor(ring.red(), ring.green(), ring.blue()).rgba();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (d <= inner)
                line[x] = inside;
            else if (d <= r)
                line[x] = edge;
        }
    }
    return image;
}

std::optional<QImage> picture(std::optional<std::pair<QColor, QColor>> dot) {
    // Told its decoder: a reader that searches for one loads every image format plugin to ask it.
    QImageReader reader(QStringLiteral(":/wemb/platform/tray.png"), "png");
    reader.setAutoDetectImageFormat(false);
    QImage plain = reader.read();
    if (plain.isNull())
        return std::nullopt;
    if (!dot)
        return plain.convertToFormat(QImage::Format_ARGB32);
    return with_dot(std::move(plain), dot->first, dot->second);
}

std::unique_ptr<Tray> Tray::create(QColor fill, QColor ring) {
    auto plain = picture();
    auto dotted = picture(std::pair{fill, ring});
    if (!plain || !dotted)
        return nullptr;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Hiding the window on close would leave nothing to bring it back with: closing it quits, as
        // on any desktop without a tray host, which is no fault.
        wemb_base::logger("wemb::tray")->info("no tray on this desktop");
        return nullptr;
    }
    auto tray = std::make_unique<Tray>(std::move(*plain), std::move(*dotted));
    tray->icon().show();
    return tray;
}

Tray::Tray(QImage plain, QImage dotted)
    : plain_(QPixmap::fromImage(plain)), dotted_(QPixmap::fromImage(dotted)),
      menu_(std::make_unique<QMenu>()), icon_(std::make_unique<QSystemTrayIcon>()) {
    open_ = menu_->addAction(text("Открыть Wemb"));
    menu_->addSeparator();
    quit_ = menu_->addAction(text("Выйти из Wemb"));
    connect(open_, &QAction::triggered, this, [this] { Q_EMIT pressed(Pressed::Open); });
    connect(quit_, &QAction::triggered, this, [this] { Q_EMIT pressed(Pressed::Quit); });
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        if (why == QSystemTrayIcon::Trigger)
            Q_EMIT pressed(Pressed::Open);
    });
    icon_->setIcon(plain_);
    icon_->setToolTip(QStringLiteral("Wemb"));
    icon_->setContextMenu(menu_.get());
}

Tray::~Tray() {
    icon_->hide();
    icon_.reset();
}

void Tray::show_dot(bool dot) {
    dot_ = dot;
    icon_->setIcon(dot ? dotted_ : plain_);
}

void Tray::set_tooltip(const QString &tooltip) {
    icon_->setToolTip(tooltip);
}

void Tray::show_unread(std::int64_t count, const QString &tooltip) {
    if ((count_ > 0) != (count > 0))
        show_dot(count > 0);
    count_ = count;
    set_tooltip(tooltip);
}

void Tray::reset() {
    count_ = 0;
    show_dot(false);
    set_tooltip(QStringLiteral("Wemb"));
}

} // namespace windows

namespace {

// Hides the window instead of closing it while tray mode is on.
class CloseRule : public QObject {
public:
    CloseRule(QWindow *window, std::function<bool()> tray_mode)
        : QObject(window), window_(window), tray_mode_(std::move(tray_mode)) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != window_ || event->type() != QEvent::Close || !tray_mode_())
            return false;
        event->ignore();
        window_->hide();
        return true;
    }

private:
    QWindow *window_;
    std::function<bool()> tray_mode_;
};

} // namespace

void keep_in_tray(QWindow *window, windows::Tray &tray, std::function<bool()> tray_mode,
                  std::function<void()> quit) {
    if (!quit)
        quit = [] { QCoreApplication::quit(); };
    if (window == nullptr)
        return;
    window->installEventFilter(new CloseRule(window, std::move(tray_mode)));
    QPointer<QWindow> shown(window);
    QObject::connect(
        &tray, &windows::Tray::pressed, window,
        [shown, quit = std::move(quit)](Pressed press) {
            if (press == Pressed::Quit) {
                quit();
                return;
            }
            if (shown)
                wemb::system::show(shown);
        },
        Qt::QueuedConnection);
}

} // namespace wemb::tray
