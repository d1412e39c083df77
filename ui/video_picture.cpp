#include "ui/video_picture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

#include <QQuickWindow>
#include <QSGImageNode>
#include <QThreadPool>

namespace wemb::ui {

namespace {

// The corners of a premultiplied picture cut round with this radius in pixels, edges smoothed as a
// painter's antialiased rounded rectangle: each pixel keeps the share of it inside the circle.
void round_corners(QImage &image, qreal r) {
    const int w = image.width(), h = image.height();
    const int side = std::min({int(std::ceil(r)), w, h});
    if (side <= 0)
        return;
    std::vector<std::uint32_t> cover(std::size_t(side) * std::size_t(side));
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const qreal d = std::hypot(r - (i + 0.5), r - (j + 0.5));
            const qreal inside = std::clamp(r + 0.5 - d, 0.0, 1.0);
            // Pixels nearer the edges than the centre's row or column are whole.
            cover[std::size_t(j) * side + i] =
                i + 0.5 >= r || j + 0.5 >= r ? 256 : std::uint32_t(std::lround(inside * 256));
        }
    auto scale = [](std::uint32_t &p, std::uint32_t c) {
        p = ((p & 0xff00ffu) * c >> 8 & 0xff00ffu) | (((p >> 8) & 0xff00ffu) * c & 0xff00ff00u);
    };
    for (int j = 0; j < side; ++j) {
        auto *top = reinterpret_cast<std::uint32_t *>(image.scanLine(j));
        auto *bottom = reinterpret_cast<std::uint32_t *>(image.scanLine(h - 1 - j));
        for (int i = 0; i < side; ++i) {
            const std::uint32_t c = cover[std::size_t(j) * side + i];
            if (c == 256)
                continue;
            scale(top[i], c);
            scale(top[w - 1 - i], c);
            scale(bottom[i], c);
            scale(bottom[w - 1 - i], c);
        }
    }
}

} // namespace

// What a worker hands back. The owner is cleared under the lock when the item goes, so a worker never
// posts to an item that is gone.
struct VideoPictureItem::Work {
    std::mutex lock;
    VideoPictureItem *owner = nullptr;
    Drawn done;
    quint64 generation = 0;
};

VideoPictureItem::VideoPictureItem(QQuickItem *parent) : QQuickItem(parent), work_(std::make_shared<Work>()) {
    setFlag(ItemHasContents);
    work_->owner = this;
}

VideoPictureItem::~VideoPictureItem() {
    std::lock_guard hold(work_->lock);
    work_->owner = nullptr;
}

bool VideoPictureItem::in_place(const QImage &source, QSize pixels, Fill fill) {
    if (source.isNull() || pixels.isEmpty() || source.format() != QImage::Format_RGB32)
        return false;
    const auto fit = PictureItem::fitting(source.size(), pixels, fill);
    return fit.to == fit.part.size();
}

VideoPictureItem::Drawn VideoPictureItem::draw(const QImage &source, QSize pixels, qreal ratio, Fill fill,
                                               qreal radius) {
    if (source.isNull() || pixels.isEmpty())
        return {{}, {}, {}, 0, {}, pixels};
    // As the kit's Picture paints it: the same fit, place and corners.
    QImage content;
    QRect part;
    if (in_place(source, pixels, fill)) {
        content = source;
        part = PictureItem::fitting(source.size(), pixels, fill).part;
    } else {
        content = PictureItem::fitted(source, pixels, fill);
        part = content.rect();
    }
    if (content.isNull())
        return {{}, {}, {}, 0, {}, pixels};
    const QRectF area(0, 0, pixels.width() / ratio, pixels.height() / ratio);
    const QRectF placed = PictureItem::placed(area, part.size(), ratio, fill);
    // On whole device pixels, so that the scene copies the picture rather than resampling it.
    const QRectF at(std::round(placed.x() * ratio) / ratio, std::round(placed.y() * ratio) / ratio,
                    part.width() / ratio, part.height() / ratio);
    const qreal r = std::min({radius * ratio, part.width() / 2.0, part.height() / 2.0});
    const int rows = r > 0 ? int(std::ceil(r)) : 0;
    if (content.hasAlphaChannel() || 2 * rows >= part.height()) {
        // Drawn over what lies beneath: a premultiplied copy of its own, since the frame's buffer is
        // the video's to reuse.
        QImage own = content.copy(part);
        own.convertTo(QImage::Format_ARGB32_Premultiplied);
        round_corners(own, r);
        return {own, own.rect(), {}, 0, at, pixels};
    }
    if (content.format() != QImage::Format_RGB32) {
        content = content.convertToFormat(QImage::Format_RGB32);
        part = content.rect();
    }
    Drawn out{content, part, {}, 0, at, pixels};
    if (rows == 0)
        return out;
    QImage edges(part.width(), 2 * rows, QImage::Format_ARGB32_Premultiplied);
    if (edges.isNull())
        return out;
    for (int j = 0; j < 2 * rows; ++j) {
        const int from = j < rows ? part.y() + j : part.y() + part.height() - 2 * rows + j;
        const auto *in = reinterpret_cast<const std::uint32_t *>(content.constScanLine(from)) + part.x();
        auto *row = reinterpret_cast<std::uint32_t *>(edges.scanLine(j));
        // An opaque picture's fourth byte need not say so.
        for (int i = 0; i < part.width(); ++i)
            row[i] = in[i] | 0xff000000u;
    }
    // Its rows hold the part's top and bottom rows, so the corners are cut as on the whole part.
    round_corners(edges, r);
    out.edges = std::move(edges);
    out.rows = rows;
    return out;
}

void VideoPictureItem::set_image(const QImage &image) {
    if (image.cacheKey() == image_.cacheKey())
        return;
    const bool reshaped = image.size() != image_.size();
    image_ = image;
    if (reshaped)
        rewant();
    if (image_.isNull()) {
        shown_ = {};
        fresh_ = true;
        update();
    } else {
        start();
    }
    Q_EMIT image_changed();
}

// A new look makes every frame in flight stale and draws the next one at once.
void VideoPictureItem::restyle() {
    ++generation_;
    shown_ = {};
    update();
    Q_EMIT look_changed();
}

void VideoPictureItem::set_fill(Fill fill) {
    if (fill == fill_)
        return;
    fill_ = fill;
    restyle();
    rewant();
}

// A covering picture is cut from a frame larger than the item, a contained one fits inside it.
void VideoPictureItem::rewant() {
    qreal ratio = 1;
    const QSize size = pixels(&ratio);
    QSize want = size;
    if (!image_.isNull() && !size.isEmpty() && fill_ != Fill::Stretch)
        want = image_.size().scaled(size, fill_ == Fill::Cover ? Qt::KeepAspectRatioByExpanding
                                                               : Qt::KeepAspectRatio);
    if (want == wanted_)
        return;
    wanted_ = want;
    Q_EMIT wanted_changed();
}

void VideoPictureItem::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        rewant();
}

void VideoPictureItem::set_radius(qreal radius) {
    if (radius == radius_)
        return;
    radius_ = radius;
    restyle();
}

void VideoPictureItem::geometryChange(const QRectF &now, const QRectF &before) {
    QQuickItem::geometryChange(now, before);
    if (now.size() != before.size()) {
        ++generation_;
        update();
        rewant();
    }
}

QSize VideoPictureItem::pixels(qreal *ratio) const {
    QQuickWindow *view = window();
    *ratio = view != nullptr ? view->effectiveDevicePixelRatio() : 1.0;
    if (view == nullptr)
        return {};
    return {int(std::ceil(width() * *ratio)), int(std::ceil(height() * *ratio))};
}

void VideoPictureItem::start() {
    qreal ratio = 1;
    const QSize size = pixels(&ratio);
    // Nothing of this size yet: the next frame of the window draws it.
    if (size.isEmpty() || shown_.image.isNull() || shown_.pixels != size) {
        update();
        return;
    }
    if (in_place(image_, size, fill_)) {
        // Only the corners' rows are copied, here and now; a scaled frame still being drawn is older.
        ++generation_;
        pending_ = false;
        shown_ = draw(image_, size, ratio, fill_, radius_);
        ++draws_;
        fresh_ = true;
        update();
        return;
    }
    if (busy_) {
        pending_ = true;
        return;
    }
    busy_ = true;
    ++draws_;
    QThreadPool::globalInstance()->start([work = work_, source = image_, size, ratio, fill = fill_,
                                          radius = radius_, generation = generation_] {
        Drawn done = draw(source, size, ratio, fill, radius);
        std::lock_guard hold(work->lock);
        if (work->owner == nullptr)
            return;
        work->done = std::move(done);
        work->generation = generation;
        QMetaObject::invokeMethod(work->owner, &VideoPictureItem::finished, Qt::QueuedConnection);
    });
}

void VideoPictureItem::finished() {
    Drawn done;
    quint64 generation = 0;
    {
        std::lock_guard hold(work_->lock);
        done = std::move(work_->done);
        work_->done = {};
        generation = work_->generation;
    }
    busy_ = false;
    qreal ratio = 1;
    if (generation == generation_ && !done.image.isNull() && done.pixels == pixels(&ratio) &&
        !image_.isNull()) {
        shown_ = std::move(done);
        fresh_ = true;
        update();
    }
    if (pending_) {
        pending_ = false;
        start();
    }
}

QSGNode *VideoPictureItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    qreal ratio = 1;
    const QSize size = pixels(&ratio);
    if (!image_.isNull() && !size.isEmpty() && (shown_.image.isNull() || shown_.pixels != size)) {
        shown_ = draw(image_, size, ratio, fill_, radius_);
        ++draws_;
        fresh_ = true;
    }
    if (shown_.image.isNull() || size.isEmpty()) {
        delete old;
        return nullptr;
    }
    // The rows between the corners, then the top and bottom rows with the corners, which share one
    // texture that the top's node owns.
    QSGNode *root = old;
    if (root == nullptr) {
        root = new QSGNode;
        fresh_ = true;
    }
    const int nodes = shown_.rows > 0 ? 3 : 1;
    while (root->childCount() > nodes) {
        QSGNode *last = root->lastChild();
        root->removeChildNode(last);
        delete last;
    }
    while (root->childCount() < nodes) {
        QSGImageNode *node = window()->createImageNode();
        node->setFiltering(QSGTexture::Linear);
        node->setOwnsTexture(root->childCount() < 2);
        root->appendChildNode(node);
        fresh_ = true;
    }
    auto *body = static_cast<QSGImageNode *>(root->childAtIndex(0));
    auto *top = nodes == 3 ? static_cast<QSGImageNode *>(root->childAtIndex(1)) : nullptr;
    auto *bottom = nodes == 3 ? static_cast<QSGImageNode *>(root->childAtIndex(2)) : nullptr;
    // An unchanged frame keeps its textures; each node lets its former texture go.
    if (fresh_) {
        body->setTexture(window()->createTextureFromImage(shown_.image));
        if (top != nullptr) {
            QSGTexture *edges = window()->createTextureFromImage(shown_.edges);
            // The bottom first: the top's former texture, which the bottom shows too, goes with the top's.
            bottom->setTexture(edges);
            top->setTexture(edges);
        }
        fresh_ = false;
    }
    const QRect part = shown_.part;
    const QRectF at = shown_.at;
    const int rows = shown_.rows;
    const qreal edge = rows / ratio;
    body->setRect(QRectF(at.x(), at.y() + edge, at.width(), at.height() - 2 * edge));
    body->setSourceRect(QRectF(part.x(), part.y() + rows, part.width(), part.height() - 2 * rows));
    if (top != nullptr) {
        top->setRect(QRectF(at.x(), at.y(), at.width(), edge));
        top->setSourceRect(QRectF(0, 0, part.width(), rows));
        bottom->setRect(QRectF(at.x(), at.y() + at.height() - edge, at.width(), edge));
        bottom->setSourceRect(QRectF(0, rows, part.width(), rows));
    }
    return root;
}

} // namespace wemb::ui
