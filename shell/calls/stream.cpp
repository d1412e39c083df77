#include "shell/calls/stream.hpp"

#include "ui/video_picture.hpp"

namespace wemb::shell::voice {

StreamView::StreamView(QObject *shown) : QObject(shown), item_(qobject_cast<QQuickItem *>(shown)) {
    if (!item_)
        return;
    connect(item_, &QQuickItem::visibleChanged, this, &StreamView::follow);
    connect(item_, &QQuickItem::windowChanged, this, &StreamView::follow);
    if (auto *video = qobject_cast<ui::VideoPictureItem *>(item_.data()))
        connect(video, &ui::VideoPictureItem::wanted_changed, this, &StreamView::follow);
}

void StreamView::set_stream(const ShownStream &stream) {
    if (stream == stream_)
        return;
    stream_ = stream;
    claim_.reset();
    if (stream_.sizes)
        claim_.emplace(stream_.sizes->claim());
    follow();
    Q_EMIT stream_changed();
}

void StreamView::follow() {
    if (!claim_)
        return;
    if (!item_ || !item_->isVisible() || !item_->window()) {
        claim_->hide();
        return;
    }
    if (auto *video = qobject_cast<ui::VideoPictureItem *>(item_.data())) {
        // An item of no size shows nothing.
        if (video->wanted().isEmpty())
            claim_->hide();
        else
            claim_->show(video->wanted());
        return;
    }
    claim_->show({});
}

} // namespace wemb::shell::voice
