/*
 * Turns the state of playing clips into what the views draw, and turns clicks and keys into
 * commands to the clips. Pure functions compute the view, the ring, the arrow seek and the
 * viewer's plan; Videos applies commands to the store's watched clip. ClipWatch polls a clip
 * through Videos on a timer, rebuilds its image and view, and signals only when something visible
 * changed. The timer runs only while there is something to follow, so any change of the watch's
 * setup must trigger a new look. ViewerKeys filters the window's key presses into Videos, and
 * ClipRing paints the ring points.
 */
#include "shell/video/clips.hpp"

#include "model/store.hpp"
#include "model/store_text.hpp"
#include "shell/entity.hpp"
#include "shell/shell.hpp"

#include "text/phrases.hpp"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace wemb::shell::video {

namespace {

using store::utf8;
using store::text::fill;
using store::text::tr;

constexpr double kArrowStep = 5.0;
// The smallest change of the slider or the ring that counts as a visible change by itself.
constexpr double kFollow = 0.001;
constexpr auto kTick = std::chrono::milliseconds(16);
// With 16 ms ticks this is about 480 ms of looking after a change.
constexpr int kSettleTicks = 30;

} // namespace

ClipView clip_view(const std::optional<wemb::video::State> &state, bool watched, double total, bool opening) {
    ClipView v;
    v.state = bool(state);
    if (state) {
        v.picture = bool(state->frame);
        v.paused = state->paused;
        v.ended = state->ended;
        v.failed = state->failed;
        if (state->width > 0 && state->height > 0)
            v.aspect = double(state->width) / double(state->height);
    }
    const double position = state ? state->position : 0.0;
    const double duration = state ? state->duration : 0.0;
    // Only an unknown length is replaced by the clip's: a loop of 7 s with total 0 shows 0:07.
    if (total <= 0 && state && duration > 0)
        total = duration;
    v.ring = watched && state;
    // The floor of 0.001 avoids a division by zero while the duration is unknown. The share can
    // then exceed 1, which ring_points clamps.
    v.progress = v.ring ? position / std::max(duration, 0.001) : 0.0;
    v.overlay = !state || !v.picture || (watched && v.paused) || opening;
    v.fraction = duration > 0 ? std::clamp(position / duration, 0.0, 1.0) : 0.0;
    // A watched note counts down: at 12.3 s of 59.5 s, 47.2 s are left and it shows 0:47.
    v.time = watched && state ? QString::fromStdString(text::duration(std::max(duration - position, 0.0)))
                              : QString::fromStdString(text::duration(total));
    v.position = QString::fromStdString(text::duration(position));
    v.duration = QString::fromStdString(text::duration(duration));
    const std::string whole = utf8(QString::fromStdString(text::duration(total)));
    v.label = watched && state && !v.paused ? fill("Видеосообщение, {a0}. Пауза", {{"a0", whole}})
                                            : fill("Видеосообщение, {a0}. Воспроизвести", {{"a0", whole}});
    v.play_label = v.paused ? tr("Воспроизвести") : tr("Пауза");
    v.play_icon = v.paused ? QStringLiteral("play") : QStringLiteral("pause");
    return v;
}

std::vector<QPointF> ring_points(double progress, double width, double height) {
    // NaN is handled apart because clamp would let it through.
    const double p = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    if (p <= 0)
        return {};
    const double r = std::min(width, height) / 2 - 4;
    const QPointF centre(width / 2, height / 2);
    // The segments grow with the share: 0.25 gives 24 segments and 25 points, while 0.001 rounds
    // up to 1 and is raised to 2.
    const int n = std::max(2, int(std::ceil(96 * p)));
    std::vector<QPointF> out;
    out.reserve(std::size_t(n) + 1);
    for (int i = 0; i <= n; ++i) {
        // Minus a quarter turn is the top, and since y grows downwards a growing angle runs
        // clockwise.
        const double a = -std::numbers::pi / 2 + 2 * std::numbers::pi * p * i / n;
        out.emplace_back(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
    }
    return out;
}

double stepped(double position, double duration, int direction) {
    // The upper bound is applied last and is itself at least 0, so 58 + 5 of 60 gives 60, and an
    // unknown or negative duration gives 0.
    return std::min(std::max(duration, 0.0), std::max(0.0, position + direction * kArrowStep));
}

ViewerPlan viewer_plan(const clips::Clips &clips, const std::vector<store::Message> &messages) {
    ViewerPlan plan;
    // A watched video comes before a preparation, so the viewer shows it without the spinner even
    // while another clip is being fetched.
    if (clips.watched && !clips.watched->round) {
        plan.shown = true;
        plan.key = QString::fromStdString(clips.watched->key);
        return plan;
    }
    if (!clips.fetching)
        return plan;
    const auto m = std::find_if(messages.begin(), messages.end(),
                                [&](const store::Message &row) { return row.id == clips.asked; });
    // Only a listed message known to be a note keeps the viewer hidden; one that is not in the
    // list counts as a video.
    if (m != messages.end() && m->file_card && m->file_card->kind == store::FileKind::VideoMessage)
        return plan;
    plan.shown = true;
    plan.loading = true;
    plan.key = QString::fromStdString(*clips.fetching);
    return plan;
}

Videos::Videos(Shell &shell) : ui::Entity(&shell), shell_(&shell) {
    setObjectName(QStringLiteral("videos"));
}

Videos &Videos::of(Shell &shell) {
    return entity_of<Videos>(shell);
}

} // namespace wemb::shell::video

namespace wemb::shell::video {

// The argument is not read: a QML binding that passes a revision is evaluated again when the
// revision changes.
QVariant Videos::viewer(quint64) const {
    const store::Store &store = shell_->store();
    return QVariant::fromValue(viewer_plan(store.clips, store.lists.messages));
}

void Videos::toggle() {
    auto &clips = shell_->store().clips;
    if (clips.watched && clips.watched->clip) {
        clips.watched->clip->toggle();
        notify();
    }
}

void Videos::close() {
    scrubbing_ = false;
    shell_->store().close_clip();
}

void Videos::scrub() {
    scrubbing_ = true;
}

void Videos::release(double fraction) {
    scrubbing_ = false;
    auto &clips = shell_->store().clips;
    if (!clips.watched || !clips.watched->clip)
        return;
    // A fraction that is not finite seeks to the start; 0.25 of a 120 s clip seeks to 30 s.
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    clips.watched->clip->seek(clips.watched->clip->state().duration * f);
    notify();
}

bool Videos::key(int key) {
    auto &clips = shell_->store().clips;
    // False leaves the key to the focused item, since ViewerKeys returns this result from its
    // event filter.
    if (!clips.watched || clips.watched->round || !clips.watched->clip)
        return false;
    auto &clip = *clips.watched->clip;
    if (key == Qt::Key_Space) {
        clip.toggle();
    } else if (key == Qt::Key_Left || key == Qt::Key_Right) {
        const auto s = clip.state();
        clip.seek(stepped(s.position, s.duration, key == Qt::Key_Left ? -1 : 1));
    } else {
        return false;
    }
    notify();
    return true;
}

std::shared_ptr<wemb::video::Clip> Videos::watched(const QString &key) const {
    const auto &clips = shell_->store().clips;
    // The key must match, so a view of another clip gets null and draws nothing of this one.
    if (clips.watched && clips.watched->key == key.toStdString())
        return clips.watched->clip;
    return nullptr;
}

std::shared_ptr<wemb::video::Clip> Videos::loop(const QString &key) {
    auto &store = shell_->store();
    const std::string id = key.toStdString();
    auto found = store.loops.find(id);
    if (found == store.loops.end()) {
        // The loop is only asked for here; the caller gets null now and finds the clip on a later
        // look.
        store.circle_loop(id);
        return nullptr;
    }
    store.loop_drawn(id);
    return found->second.clip;
}

ClipWatch::ClipWatch(QObject *parent) : QObject(parent) {
    timer_.setInterval(kTick);
    connect(&timer_, &QTimer::timeout, this, &ClipWatch::look);
    // A command reaches the clip's thread a little later: the watch keeps looking for a while.
    connect(this, &ClipWatch::setup_changed, this, [this] {
        // Refilled before the look, which takes one off and decides whether the timer goes on.
        settling_ = kSettleTicks;
        look();
    });
}

void ClipWatch::set_videos(QObject *videos) {
    videos_ = qobject_cast<Videos *>(videos);
    Q_EMIT setup_changed();
}

void ClipWatch::set_key(const QString &key) {
    key_ = key;
    Q_EMIT setup_changed();
}

void ClipWatch::set_loop(bool loop) {
    loop_ = loop;
    Q_EMIT setup_changed();
}

void ClipWatch::set_active(bool active) {
    active_ = active;
    Q_EMIT setup_changed();
}

void ClipWatch::set_revision(quint64 revision) {
    revision_ = revision;
    Q_EMIT setup_changed();
}

void ClipWatch::look() {
    std::shared_ptr<wemb::video::Clip> clip;
    if (videos_ && active_ && !key_.isEmpty())
        clip = loop_ ? videos_->loop(key_) : videos_->watched(key_);
    std::optional<wemb::video::State> state;
    if (clip)
        state = clip->state();
    // Loops and the viewer's video are left out: a video that ended stays open on its last
    // picture.
    if (state && note_ && !loop_ && state->ended) {
        // A watched note that played to its end closes, and its loop comes back.
        timer_.stop();
        QPointer<Videos> videos = videos_;
        // The close waits for the event loop, because this look may be running inside a setter's
        // signal. The pointer guards against the entity being gone by then.
        QTimer::singleShot(0, videos, [videos] {
            if (videos)
                videos->close();
        });
        return;
    }
    const bool moving = state && !state->paused && !state->ended && !state->failed;
    // A clip without its first picture keeps the timer running even when paused, unless it failed.
    const bool waiting = state && !state->frame && !state->failed;
    const std::shared_ptr<const wemb::video::Frame> frame = state ? state->frame : nullptr;
    // Frames are compared by pointer, so the image is rebuilt only for a new one.
    if (frame && frame != shown_) {
        shown_ = frame;
        // The image shares the frame's pixels and keeps the frame alive while it is drawn.
        auto *keep = new std::shared_ptr<const wemb::video::Frame>(shown_);
        // No pixels are copied: rows are width × 4 bytes, and the BGRA byte order is what ARGB32
        // means on a little-endian machine. The cleanup function deletes the extra reference when
        // the last copy of the image goes.
        image_ = QImage(
            shown_->bgra.data(), int(shown_->width), int(shown_->height), int(shown_->width) * 4,
            QImage::Format_ARGB32,
            [](void *p) { delete static_cast<std::shared_ptr<const wemb::video::Frame> *>(p); }, keep);
    } else if (!frame && shown_) {
        shown_.reset();
        image_ = QImage();
    }
    ClipView next = clip_view(state, note_ && !loop_, total_, opening_);
    // The comparison is with the view last signalled, not the last look, so steps smaller than
    // kFollow add up until they show. In a 120 s clip one tick moves the slider by about 0.00013,
    // and a new frame signals at once.
    const bool changed = next.picture != view_.picture || next.paused != view_.paused ||
                         next.ended != view_.ended || next.failed != view_.failed ||
                         next.time != view_.time || next.position != view_.position ||
                         next.state != view_.state || next.overlay != view_.overlay ||
                         std::abs(next.fraction - view_.fraction) > kFollow ||
                         std::abs(next.progress - view_.progress) > kFollow || next.label != view_.label ||
                         (state && state->frames != frames_);
    frames_ = state ? state->frames : 0;
    if (changed) {
        view_ = next;
        Q_EMIT drawn();
    }
    if (settling_ > 0)
        --settling_;
    // Without a clip the timer stops even while settling; the next change of the setup, such as a
    // new revision, looks again.
    if (clip && (moving || waiting || settling_ > 0)) {
        if (!timer_.isActive())
            timer_.start();
    } else {
        timer_.stop();
    }
}

ViewerKeys::ViewerKeys(QQuickItem *parent) : QQuickItem(parent) {}

void ViewerKeys::set_videos(QObject *videos) {
    videos_ = qobject_cast<Videos *>(videos);
}

void ViewerKeys::set_active(bool active) {
    active_ = active;
    attach();
}

void ViewerKeys::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    // The item may become active before it is in a window, so the filter is attached again
    // whenever the scene changes.
    if (change == ItemSceneChange)
        attach();
}

void ViewerKeys::attach() {
    // The old window is released first, so at most one window is filtered, and none while
    // inactive.
    if (window_)
        window_->removeEventFilter(this);
    window_ = active_ ? window() : nullptr;
    if (window_)
        window_->installEventFilter(this);
}

bool ViewerKeys::eventFilter(QObject *, QEvent *event) {
    if (event->type() != QEvent::KeyPress || !videos_ || !active_)
        return false;
    // True stops the event here, so a taken key does not reach the focused item.
    return videos_->key(static_cast<QKeyEvent *>(event)->key());
}

ClipRing::ClipRing(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void ClipRing::set_progress(double progress) {
    if (progress == progress_)
        return;
    progress_ = progress;
    Q_EMIT look_changed();
    update();
}

void ClipRing::paint(QPainter *painter) {
    const auto points = ring_points(progress_, width(), height());
    if (points.empty())
        return;
    // The path starts at the first point, so the loop joins the rest from index 1 and leaves the
    // arc open.
    QPainterPath path(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    QPen pen(color_, 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(4);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(pen);
    painter->drawPath(path);
}

Videos *VideoViews::of(QObject *shell) const {
    return entity_for_qml(shell, [](Shell &s) { return &Videos::of(s); });
}

} // namespace wemb::shell::video
