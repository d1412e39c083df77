#include "shell/stickers/lottie.hpp"

#include "local-media/stickers.hpp"
#include "shell/ids.hpp"
#include "ui/motion.hpp"

#include <QPainter>
#include <QQuickWindow>

#include <cmath>
#include <map>
#include <tuple>

namespace wemb::shell::stickers {

namespace {

// The pictures of every looping place on this thread, one per key.
wemb::stickers::Shown &shown() {
    thread_local wemb::stickers::Shown pictures;
    return pictures;
}

// When each mark was last asked to play, on this thread.
std::map<QString, std::chrono::steady_clock::time_point> &played() {
    thread_local std::map<QString, std::chrono::steady_clock::time_point> at;
    return at;
}

// Every picture a mark ever made, by name, frame, size and tint.
using MarkKey = std::tuple<QString, std::uint32_t, std::uint16_t, wemb::stickers::Rgb>;
std::map<MarkKey, QImage> &mark_frames() {
    thread_local std::map<MarkKey, QImage> frames;
    return frames;
}

// The item's width in device pixels.
std::uint16_t device_side(const QQuickItem &item) {
    const qreal scale = item.window() != nullptr ? item.window()->effectiveDevicePixelRatio() : 1.0;
    return static_cast<std::uint16_t>(std::clamp(std::round(item.width() * scale), 0.0, 65535.0));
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

bool LottieItem::known() const {
    return wemb::stickers::composition(name_.toStdString()) != nullptr;
}

std::optional<wemb::stickers::HoverFrame> LottieItem::run() const {
    const auto animation = wemb::stickers::composition(name_.toStdString());
    if (!animation)
        return std::nullopt;
    std::optional<double> seconds;
    if (came_)
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - *came_).count();
    return wemb::stickers::hover_frame(*animation, seconds, hovered_ ? std::nullopt : left_,
                                       ui::motion::on());
}

std::optional<double> LottieItem::due() const {
    if (hover_plays_) {
        const auto r = run();
        return r ? std::optional(r->frame) : std::nullopt;
    }
    const auto animation = wemb::stickers::composition(name_.toStdString());
    if (!animation)
        return std::nullopt;
    return wemb::stickers::loop_frame(*animation, seconds_since_began(), ui::motion::on());
}

void LottieItem::set_hover_plays(bool on) {
    if (on == hover_plays_)
        return;
    hover_plays_ = on;
    came_.reset();
    left_.reset();
    update();
    Q_EMIT playing_changed();
}

void LottieItem::set_hovered(bool on) {
    if (on == hovered_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (hover_plays_) {
        if (on) {
            // Back over a scene whose run is under way, it plays on; else a run begins at its rest.
            const auto r = run();
            if (!came_ || !r || !r->playing)
                came_ = now;
            left_.reset();
        } else if (came_) {
            left_ = std::chrono::duration<double>(now - *came_).count();
        }
    }
    hovered_ = on;
    update();
    Q_EMIT playing_changed();
}

bool LottieItem::playing() const {
    return !hover_plays_ || (came_.has_value() && ui::motion::on());
}

void LottieItem::stop_if_ended() {
    if (!hover_plays_ || !came_)
        return;
    if (const auto r = run(); r && r->playing)
        return;
    came_.reset();
    left_.reset();
    update();
    Q_EMIT playing_changed();
}

void LottieItem::set_key(const QString &key) {
    const auto next = static_cast<quint64>(view_id(key).value_or(0));
    if (next == key_)
        return;
    key_ = next;
    painted_.reset();
    update();
}

void LottieItem::set_tick(qreal tick) {
    tick_ = tick;
    // The first tick comes inside the binding that starts the ticks: a run's end is told after it.
    if (hover_plays_ && came_)
        if (const auto r = run(); !r || !r->playing)
            QMetaObject::invokeMethod(this, &LottieItem::stop_if_ended, Qt::QueuedConnection);
    if (due() != painted_)
        update();
}

void LottieItem::paint(QPainter *painter) {
    const std::string name = name_.toStdString();
    const auto animation = wemb::stickers::composition(name);
    if (!animation)
        return;
    const std::uint16_t side = device_side(*this);
    if (side == 0)
        return;
    const auto shown_frame = due();
    if (!shown_frame)
        return;
    const double frame = *shown_frame;
    const QImage *picture = shown().find(name, key_, frame, side);
    if (picture == nullptr) {
        QImage made = wemb::stickers::painted(*animation, frame, side, std::nullopt);
        if (made.isNull())
            return;
        // Displaced pictures go here; the painter keeps none of them.
        shown().put(name, key_, frame, side, std::move(made));
        picture = shown().find(name, key_, frame, side);
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(0, 0, width(), height()), *picture);
    if (painted_ != frame) {
        painted_ = frame;
        Q_EMIT painted_frame();
    }
}

MarkItem::MarkItem(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void MarkItem::set_name(const QString &name) {
    if (name == name_)
        return;
    name_ = name;
    update();
    Q_EMIT name_changed();
}

void MarkItem::set_color(const QColor &color) {
    if (color == color_)
        return;
    color_ = color;
    update();
    Q_EMIT color_changed();
}

void MarkItem::set_playing(bool playing) {
    if (playing == playing_)
        return;
    playing_ = playing;
    Q_EMIT playing_changed();
}

std::optional<MarkItem::Due> MarkItem::due() const {
    const auto animation = wemb::stickers::composition(name_.toStdString());
    if (!animation)
        return std::nullopt;
    std::optional<double> seconds;
    if (const auto it = played().find(name_); it != played().end())
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - it->second).count();
    const auto m = wemb::stickers::mark_frame(*animation, seconds, ui::motion::on());
    return Due{m.frame, m.playing};
}

void MarkItem::play() {
    played()[name_] = std::chrono::steady_clock::now();
    set_playing(due().has_value() && due()->playing);
    update();
}

void MarkItem::set_tick(qreal tick) {
    tick_ = tick;
    const auto d = due();
    // The first tick comes from the animation's start, inside the binding that starts it: the end of
    // a run that ended while hidden is told after it, or the binding would loop.
    if (!d || !d->playing)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (const auto now = due(); !now || !now->playing)
                    set_playing(false);
            },
            Qt::QueuedConnection);
    if (d && d->frame != painted_)
        update();
}

void MarkItem::paint(QPainter *painter) {
    const auto animation = wemb::stickers::composition(name_.toStdString());
    const auto d = due();
    if (!animation || !d)
        return;
    const std::uint16_t side = device_side(*this);
    if (side == 0)
        return;
    const auto tint = wemb::stickers::tint_of(float(color_.hslHueF() < 0 ? 0 : color_.hslHueF()),
                                              float(color_.hslSaturationF()), float(color_.lightnessF()));
    const MarkKey key{name_, d->frame, side, tint};
    auto it = mark_frames().find(key);
    if (it == mark_frames().end()) {
        QImage made = wemb::stickers::painted(*animation, d->frame, side, tint);
        if (made.isNull())
            return;
        it = mark_frames().emplace(key, std::move(made)).first;
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(color_.alphaF());
    painter->drawImage(QRectF(0, 0, width(), height()), it->second);
    if (painted_ != d->frame) {
        painted_ = d->frame;
        Q_EMIT painted_frame();
    }
}

} // namespace wemb::shell::stickers
