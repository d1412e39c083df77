/*
 * Works out what the photo viewer's bars show and which part of a zoomed picture is in view, and
 * turns clicks, drags and wheel turns into zoom steps and pans. Two free functions, viewer_plan
 * and shown_part, do the arithmetic from their arguments alone, while PhotoViewer feeds them from
 * the shell's open photo, message and picture. Zoom and centre belong to the photo named in
 * zoomed_, so reads go through step() and zoom changes through set_step(). Pointer calls come as
 * press, drag, release, sharing press_. A changed zoom or centre ends in notify().
 */
#include "shell/viewer/photo_viewer.hpp"

#include "model/faces.hpp"
#include "model/store.hpp"
#include "model/store_text.hpp"
#include "shell/entity.hpp"
#include "shell/ids.hpp"
#include "shell/shell.hpp"

#include <algorithm>
#include <cmath>

namespace wemb::shell::viewer {

namespace {

constexpr int kNotch = 120;
// A press that moves less than this is a click.
constexpr double kDragPixels = 4;

} // namespace

ViewerPlan viewer_plan(const ViewerInput &in) {
    ViewerPlan plan;
    // Steps past the end stay at the last one: 99 becomes 5, a zoom of 6, where zoom_in is false.
    const std::size_t step = std::min(in.zoom, kZooms.size() - 1);
    plan.zoom = kZooms[step];
    plan.zoom_label = store::text::fill("{a0} %", {{"a0", std::int64_t(std::lround(plan.zoom * 100))}});
    plan.zoom_in = step + 1 < kZooms.size();
    plan.zoom_out = step > 0;
    const store::Message *m = in.message;
    if (m == nullptr)
        return plan;
    plan.message = true;
    plan.sender = in.sender;
    // A created_at of 0 counts as no time, and the line stays empty.
    if (m->created_at != 0) {
        const auto at = text::LocalTime::of(m->created_at);
        plan.when = store::text::fill(
            "{a0} в {time}", {{"a0", text::dated(at, in.now)}, {"time", text::clock(m->created_at)}});
    }
    // A sticker's text is its emoji; a photo's words are its caption.
    if (!m->sticker)
        plan.caption = m->text.left(kCaptionUnits);
    plan.forward = m->id != 0;
    plan.copy = m->photo.has_value() && in.picture;
    plan.save = m->photo.has_value();
    return plan;
}

Part shown_part(QSizeF source, QSizeF viewport, double zoom, QPointF centre) {
    // No picture has no part to show (a default size is -1 × -1, no rectangle to hand on).
    if (source.isEmpty())
        return {QRectF(), {0.5, 0.5}};
    const QRectF whole(QPointF(0, 0), source);
    if (viewport.isEmpty() || !(zoom > 1))
        return {whole, {0.5, 0.5}};
    // For 400 × 200 in 200 × 200 at zoom 2, fit is 0.5 and drawn is 400 × 200, so the part is 200
    // × 200 source pixels.
    const double fit = std::min(viewport.width() / source.width(), viewport.height() / source.height());
    const QSizeF drawn = source * fit * zoom;
    const QSizeF part(source.width() * std::min(1.0, viewport.width() / drawn.width()),
                      source.height() * std::min(1.0, viewport.height() / drawn.height()));
    // Half the part as a fraction of each side. The min with 1.0 above keeps it at 0.5 or less, so
    // the clamp's lower bound never passes its upper one. With hx 0.25 and hy 0.5, a centre of
    // (0.1, 0.9) becomes (0.25, 0.5).
    const double hx = part.width() / source.width() / 2, hy = part.height() / source.height() / 2;
    const QPointF kept(std::clamp(centre.x(), hx, 1 - hx), std::clamp(centre.y(), hy, 1 - hy));
    return {QRectF(QPointF(kept.x() * source.width() - part.width() / 2,
                           kept.y() * source.height() - part.height() / 2),
                   part),
            kept};
}

PhotoViewer::PhotoViewer(Shell &shell) : ui::Entity(&shell), shell_(shell) {
    setObjectName(QStringLiteral("photo-viewer"));
    connect(&shell_, &ui::Entity::changed, this, &PhotoViewer::notify);
}

PhotoViewer &PhotoViewer::of(Shell &shell) {
    return entity_of<PhotoViewer>(shell);
}

PhotoViewer *ViewerDoor::of(QObject *shell) const {
    return entity_for_qml(shell, &PhotoViewer::of);
}

// Nothing has to reset the zoom when the shell opens another photo: the key no longer matches
// zoomed_, and the step reads as 0.
std::size_t PhotoViewer::step() const {
    return shell_.viewer_photo && *shell_.viewer_photo == zoomed_ ? step_ : 0;
}

void PhotoViewer::set_step(std::size_t step) {
    if (!shell_.viewer_photo)
        return;
    // Another photo than the one zoomed before starts from its middle.
    if (zoomed_ != *shell_.viewer_photo)
        centre_ = {0.5, 0.5};
    zoomed_ = *shell_.viewer_photo;
    step_ = std::min(step, kZooms.size() - 1);
    if (step_ == 0)
        centre_ = {0.5, 0.5};
    notify();
}

ViewerPlan PhotoViewer::plan() const {
    ViewerInput in;
    in.zoom = step();
    in.now = text::LocalTime::now();
    const auto &m = shell_.viewer_message;
    if (!shell_.viewer_photo || !m)
        return viewer_plan(in);
    // Points into the shell's own message, which is enough because viewer_plan copies out what it
    // needs before returning.
    in.message = &*m;
    const store::Store &store = shell_.store();
    people::Place place;
    if (store.community && store.lists.history_chat && store.community->section(*store.lists.history_chat))
        place.community = store.community->id;
    in.sender = people::name(store, shell_.people(), m->sender_id, m->sender_name.value_or(QString()), place);
    in.picture = !shell_.viewer_picture().isNull();
    return viewer_plan(in);
}

// The number is not read; a QML binding that passes a changing one is evaluated again when it
// changes.
QVariant PhotoViewer::plan(quint64) const {
    return QVariant::fromValue(plan());
}

void PhotoViewer::forward() {
    if (!shell_.viewer_message || shell_.viewer_message->id == 0)
        return;
    // A copy, so that the action does not depend on the shell's message once the viewer is closed.
    const store::Message m = *shell_.viewer_message;
    // The chat picker takes the window; the chosen chat opens after it.
    shell_.close_viewer();
    elsewhere.forward(m);
}

void PhotoViewer::copy() {
    // A true flag also means that viewer_message is set, which the dereference below relies on.
    if (plan().copy)
        elsewhere.copy_picture(*shell_.viewer_message);
}

void PhotoViewer::save() {
    if (plan().save)
        elsewhere.save_photo(*shell_.viewer_message);
}

void PhotoViewer::zoom_in() {
    set_step(step() + 1);
}

void PhotoViewer::zoom_out() {
    if (step() > 0)
        set_step(step() - 1);
}

void PhotoViewer::wheel(int angle) {
    // A turn the other way starts counting afresh.
    if ((angle > 0) != (wheel_ > 0))
        wheel_ = 0;
    // Two turns of 60 make one step and leave 0; a single turn of 300 makes two and leaves 60.
    wheel_ += angle;
    while (wheel_ >= kNotch) {
        wheel_ -= kNotch;
        zoom_in();
    }
    while (wheel_ <= -kNotch) {
        wheel_ += kNotch;
        zoom_out();
    }
}

void PhotoViewer::photo_clicked() {
    if (step() > 0)
        set_step(0);
    else
        shell_.close_viewer();
}

void PhotoViewer::press(double x, double y) {
    // Keeps the centre as it was at the press, since drag measures the whole move from there
    // rather than from the last event.
    press_ = Press{{x, y}, step() > 0 ? centre_ : QPointF(0.5, 0.5), false};
}

void PhotoViewer::drag(double x, double y, double width, double height) {
    if (!press_)
        return;
    const QPointF moved = QPointF(x, y) - press_->at;
    if (!press_->dragged && std::hypot(moved.x(), moved.y()) < kDragPixels)
        return;
    // Set before the zoom is looked at, so a drag over a fitted photo moves nothing but still does
    // not count as a click that would close the viewer.
    press_->dragged = true;
    const QImage picture = shell_.viewer_picture();
    if (step() == 0 || picture.isNull() || width <= 0 || height <= 0)
        return;
    // The photo follows the pointer: a move of its drawn size is a move of the whole picture.
    const QSizeF source = picture.size();
    const double fit = std::min(width / source.width(), height / source.height());
    const QSizeF drawn = source * fit * kZooms[step()];
    // The minus makes the part move against the pointer: with a drawn width of 400, a move of 80
    // to the right takes the centre from 0.5 to 0.3.
    const QPointF wanted(press_->centre.x() - moved.x() / drawn.width(),
                         press_->centre.y() - moved.y() / drawn.height());
    const QPointF kept = shown_part(source, {width, height}, kZooms[step()], wanted).centre;
    if (kept != centre_) {
        centre_ = kept;
        notify();
    }
}

void PhotoViewer::release() {
    // Read before the reset, which forgets the press; a release without a press is no click.
    const bool clicked = press_ && !press_->dragged;
    press_.reset();
    if (clicked)
        photo_clicked();
}

QImage PhotoViewer::shown(quint64, double width, double height) const {
    const QImage picture = shell_.viewer_picture();
    if (picture.isNull() || step() == 0)
        return picture;
    // Aligning rounds outwards to whole pixels, and the intersection keeps the result inside the
    // picture, as the pointer arithmetic below needs.
    const QRect part =
        shown_part(picture.size(), {width, height}, kZooms[step()], centre_).rect.toAlignedRect() &
        picture.rect();
    if (part.isEmpty())
        return picture;
    // The offset below counts 4 bytes a pixel, so other depths get a real copy of the part.
    if (picture.depth() != 32)
        return picture.copy(part);
    // The part over the picture's own rows, which it keeps while it lives: nothing is copied.
    auto *held = new QImage(picture);
    // The line length stays that of the whole picture, so each row of the part starts at the right
    // place. The cleanup function deletes held once the last image sharing this buffer is gone.
    return QImage(
        held->constBits() + qsizetype(part.y()) * held->bytesPerLine() + qsizetype(part.x()) * 4,
        part.width(), part.height(), held->bytesPerLine(), held->format(),
        [](void *p) { delete static_cast<QImage *>(p); }, held);
}

void PhotoViewer::open_shared(const QString &message) {
    const auto id = view_id(message);
    const auto &shared = shell_.store().shared;
    if (!id || !shared)
        return;
    const auto it = std::find_if(shared->items.begin(), shared->items.end(),
                                 [&](const store::Message &m) { return m.id == *id; });
    if (it == shared->items.end())
        return;
    // The item goes along as the message, which gives the bars their sender and buttons. An item
    // with neither a photo nor a video does nothing.
    if (it->photo)
        shell_.open_viewer(it->photo->id, *it);
    else if (it->file_card && it->file_card->kind == store::FileKind::Video)
        shell_.store().play_clip(*it);
}

} // namespace wemb::shell::viewer
