#include "shell/timeline/shape.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace wemb::shell::timeline {

CornerBox::CornerBox(QQuickItem *parent) : Painted(parent) {
    setAntialiasing(true);
    // Painted on the window's pixels: a box fitted to its item at a fraction of a pixel is drawn
    // through the smooth scaling path, each frame a list moves, over the whole bubble.
    set_text_placement(0);
    connect(this, &CornerBox::look_changed, this, [this] { update(); });
}

void CornerBox::paint(QPainter *painter) {
    const QRectF box = boundingRect();
    if (box.isEmpty() || color_.alpha() == 0)
        return;
    const qreal most = std::min(box.width(), box.height()) / 2;
    auto r = [&](qreal v) { return std::clamp(v, 0.0, most); };
    const qreal tl = r(top_left_), tr = r(top_right_), bl = r(bottom_left_), br = r(bottom_right_);
    QPainterPath path;
    path.moveTo(box.left() + tl, box.top());
    path.lineTo(box.right() - tr, box.top());
    path.arcTo(box.right() - 2 * tr, box.top(), 2 * tr, 2 * tr, 90, -90);
    path.lineTo(box.right(), box.bottom() - br);
    path.arcTo(box.right() - 2 * br, box.bottom() - 2 * br, 2 * br, 2 * br, 0, -90);
    path.lineTo(box.left() + bl, box.bottom());
    path.arcTo(box.left(), box.bottom() - 2 * bl, 2 * bl, 2 * bl, 270, -90);
    path.lineTo(box.left(), box.top() + tl);
    path.arcTo(box.left(), box.top(), 2 * tl, 2 * tl, 180, -90);
    path.closeSubpath();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(path, color_);
}

} // namespace wemb::shell::timeline
