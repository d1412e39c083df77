#include "shell/stickers/lottie.hpp"

#include "local-media/stickers.hpp"
#include "ui/motion.hpp"

#include <QPainter>
#include <QQuickWindow>

#include <cmath>

namespace wemb::shell::stickers {

namespace {

// The pictures of every looping place on this thread, one per key.
wemb::stickers::Shown &shown() {
    thread_local wemb::stickers::Shown pictures;
    return pictures;
}

double seconds_since_began() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - wemb::stickers::began()).count();
}

} // namespace

LottieItem::LottieItem(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void LottieItem::set_name(const QString &name) {
    if (name == name_)
        return;
    name_ = name;
    painted_.reset();
    update();
    Q_EMIT name_changed();
}

std::optional<double> LottieItem::due() const {
    const auto animation = wemb::stickers::composition(name_.toStdString());
    if (!animation)
        return std::nullopt;
    return wemb::stickers::loop_frame(*animation, seconds_since_began(), ui::motion::on());
}

void LottieItem::set_key(double key) {
    const auto next = key >= 0 && key < 9007199254740992.0 ? static_cast<quint64>(key) : 0;
    if (next == key_)
        return;
    key_ = next;
    painted_.reset();
    update();
}

void LottieItem::set_tick(qreal tick) {
    tick_ = tick;
    if (due() != painted_)
        update();
}

void LottieItem::paint(QPainter *painter) {
    const auto animation = wemb::stickers::composition(name_.toStdString());
    if (!animation)
        return;
    const qreal scale = window() != nullptr ? window()->effectiveDevicePixelRatio() : 1.0;
    const auto side = static_cast<std::uint16_t>(std::clamp(std::round(width() * scale), 0.0, 65535.0));
    if (side == 0)
        return;
    const double frame = wemb::stickers::loop_frame(*animation, seconds_since_began(), ui::motion::on());
    const QImage *picture = shown().find(key_, frame, side);
    if (picture == nullptr) {
        QImage made = wemb::stickers::painted(*animation, frame, side, std::nullopt);
        if (made.isNull())
            return;
        // Displaced pictures go here; the painter keeps none of them.
        shown().put(key_, frame, side, std::move(made));
        picture = shown().find(key_, frame, side);
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(0, 0, width(), height()), *picture);
    if (painted_ != frame) {
        painted_ = frame;
        Q_EMIT painted_frame();
    }
}

} // namespace wemb::shell::stickers
