#include "ui/video_picture.hpp"

#include <cmath>
#include <mutex>

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QThreadPool>

#include "ui/paint.hpp"

namespace wemb::ui {

// What a worker hands back. The owner is cleared under the lock when the item goes, so a worker never
// posts to an item that is gone.
struct VideoPictureItem::Work {
    std::mutex lock;
    VideoPictureItem *owner = nullptr;
    QImage done;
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

QImage VideoPictureItem::draw(const QImage &source, QSize pixels, qreal ratio, Fill fill, qreal radius) {
    if (source.isNull() || pixels.isEmpty())
        return {};
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    // As the kit's painted items paint: the same hints, the same fit and corners.
    const QRectF area(0, 0, pixels.width() / ratio, pixels.height() / ratio);
    const QImage content = PictureItem::fit(
        source, QSize(int(std::lround(area.width() * ratio)), int(std::lround(area.height() * ratio))), fill);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint::rounded(painter, PictureItem::placed(area, content.size(), ratio, fill), radius, content);
    return out;
}

void VideoPictureItem::set_image(const QImage &image) {
    if (image.cacheKey() == image_.cacheKey())
        return;
    image_ = image;
    if (image_.isNull()) {
        shown_ = QImage();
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
    shown_ = QImage();
    update();
    Q_EMIT look_changed();
}

void VideoPictureItem::set_fill(Fill fill) {
    if (fill == fill_)
        return;
    fill_ = fill;
    restyle();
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
    if (size.isEmpty() || shown_.isNull() || shown_.size() != size) {
        update();
        return;
    }
    if (busy_) {
        pending_ = true;
        return;
    }
    busy_ = true;
    QThreadPool::globalInstance()->start([work = work_, source = image_, size, ratio, fill = fill_,
                                          radius = radius_, generation = generation_] {
        QImage done = draw(source, size, ratio, fill, radius);
        std::lock_guard hold(work->lock);
        if (work->owner == nullptr)
            return;
        work->done = std::move(done);
        work->generation = generation;
        QMetaObject::invokeMethod(work->owner, &VideoPictureItem::finished, Qt::QueuedConnection);
    });
}

void VideoPictureItem::finished() {
    QImage done;
    quint64 generation = 0;
    {
        std::lock_guard hold(work_->lock);
        done = std::move(work_->done);
        work_->done = QImage();
        generation = work_->generation;
    }
    busy_ = false;
    qreal ratio = 1;
    if (generation == generation_ && done.size() == pixels(&ratio) && !image_.isNull()) {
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
    if (!image_.isNull() && !size.isEmpty() && (shown_.isNull() || shown_.size() != size)) {
        shown_ = draw(image_, size, ratio, fill_, radius_);
        fresh_ = true;
    }
    if (shown_.isNull() || size.isEmpty()) {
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
        node->setTexture(window()->createTextureFromImage(shown_));
        fresh_ = false;
    }
    node->setRect(QRectF(0, 0, width(), height()));
    node->setSourceRect(QRectF(0, 0, size.width(), size.height()));
    node->setFiltering(QSGTexture::Linear);
    return node;
}

} // namespace wemb::ui
