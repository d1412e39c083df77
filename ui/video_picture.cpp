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

VideoPictureItem::Drawn VideoPictureItem::draw(const QImage &source, QSize pixels, qreal ratio, Fill fill,
                                               qreal radius) {
    if (source.isNull() || pixels.isEmpty())
        return {{}, {}, pixels};
    // As the kit's Picture paints it: the same fit, place and corners.
    QImage content = PictureItem::fitted(source, pixels, fill);
    if (content.isNull())
        return {{}, {}, pixels};
    const QRectF area(0, 0, pixels.width() / ratio, pixels.height() / ratio);
    const QRectF placed = PictureItem::placed(area, content.size(), ratio, fill);
    // On whole device pixels, so that the scene copies the picture rather than resampling it.
    const QRectF at(std::round(placed.x() * ratio) / ratio, std::round(placed.y() * ratio) / ratio,
                    content.width() / ratio, content.height() / ratio);
    const qreal r = std::min({radius * ratio, content.width() / 2.0, content.height() / 2.0});
    if (r > 0 || content.hasAlphaChannel()) {
        // A copy of its own when the fit was the frame itself, whose buffer the video reuses.
        content.convertTo(QImage::Format_ARGB32_Premultiplied);
        round_corners(content, r);
    } else if (content.format() != QImage::Format_RGB32) {
        content.convertTo(QImage::Format_RGB32);
    }
    return {std::move(content), at, pixels};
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
    auto *node = static_cast<QSGImageNode *>(old);
    if (node == nullptr) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        fresh_ = true;
    }
    // An unchanged frame keeps its texture; the node lets its former texture go.
    if (fresh_) {
        node->setTexture(window()->createTextureFromImage(shown_.image));
        fresh_ = false;
    }
    node->setRect(shown_.at);
    node->setSourceRect(QRectF(QPointF(0, 0), shown_.image.size()));
    node->setFiltering(QSGTexture::Linear);
    return node;
}

} // namespace wemb::ui
