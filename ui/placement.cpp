/*
 * Picks a side first, then passes each coordinate through one clamp, so the margin has the last
 * word over the side chosen. Nothing is kept between calls, and anchors and points are measured
 * from the top-left corner of the bounds.
 */
#include "ui/placement.hpp"

#include <algorithm>

namespace wemb::ui::placement {

namespace {

// Keeps [start, start + length) inside [margin, extent - margin]; a thing larger than the room starts at
// the margin.
qreal clamp_into(qreal start, qreal length, qreal extent, qreal margin) {
    const qreal last = extent - margin - length;
    // Also keeps the clamp's limits in order: std::clamp is undefined when the low one exceeds the
    // high one.
    if (last < margin)
        return margin;
    return std::clamp(start, margin, last);
}

} // namespace

QPointF popover(QRectF anchor, QSizeF size, QSizeF bounds, Side side, qreal gap, qreal margin) {
    const bool vertical = side == Side::Below || side == Side::Above;
    if (vertical) {
        const qreal below = anchor.bottom() + gap;
        const qreal above = anchor.top() - gap - size.height();
        const bool below_fits = below + size.height() <= bounds.height() - margin;
        const bool above_fits = above >= margin;
        // Flips only if the wanted side fails and the other fits. With bounds 600 high, an anchor
        // from 500 to 530 and a height of 100, below ends at 636, past 592, so y becomes 394.
        qreal y = side == Side::Below ? (below_fits || !above_fits ? below : above)
                                      : (above_fits || !below_fits ? above : below);
        // Changes y only when neither side fits; the popover may then overlap its anchor.
        y = clamp_into(y, size.height(), bounds.height(), margin);
        const qreal x =
            clamp_into(anchor.center().x() - size.width() / 2, size.width(), bounds.width(), margin);
        return {x, y};
    }
    const qreal right = anchor.right() + gap;
    const qreal left = anchor.left() - gap - size.width();
    const bool right_fits = right + size.width() <= bounds.width() - margin;
    const bool left_fits = left >= margin;
    qreal x = side == Side::Right ? (right_fits || !left_fits ? right : left)
                                  : (left_fits || !right_fits ? left : right);
    x = clamp_into(x, size.width(), bounds.width(), margin);
    const qreal y = clamp_into(anchor.top(), size.height(), bounds.height(), margin);
    return {x, y};
}

QPointF menu(QPointF at, QSizeF size, QSizeF bounds, qreal margin) {
    qreal x = at.x();
    qreal y = at.y();
    // The flip puts the menu's right edge at the pointer; if that runs past the left margin, the
    // clamp below pulls it back.
    if (x + size.width() > bounds.width() - margin)
        x = at.x() - size.width();
    if (y + size.height() > bounds.height() - margin)
        y = at.y() - size.height();
    return {clamp_into(x, size.width(), bounds.width(), margin),
            clamp_into(y, size.height(), bounds.height(), margin)};
}

} // namespace wemb::ui::placement
