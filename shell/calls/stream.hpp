// How the views of a call's videos say the size they show them at: the plans hand each view its
// stream, and the view's attached `StreamView` holds the view's claim on the stream's sizes for as long
// as the view is shown.
#pragma once

#include "calls/video.hpp"

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace wemb::shell::voice {

// A video stream as the plans hand it to the views; none for a picture without a stream.
struct ShownStream {
    Q_GADGET
    QML_VALUE_TYPE(shownStream)

public:
    std::shared_ptr<wemb::calls::video::Sizes> sizes;

    static ShownStream of(const wemb::calls::video::Feed &feed) { return {feed.sizes}; }
    bool operator==(const ShownStream &) const = default;
};

// `StreamView.stream: plan.mainStream` on the item that shows a stream: while the item is visible in a
// window, the size it shows the stream at counts for how large its frames are read (a VideoPicture's
// `wanted`; whole frames for any other item). Hidden or gone, it no longer counts.
class StreamView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("an attached property")
    QML_ATTACHED(StreamView)
    Q_PROPERTY(wemb::shell::voice::ShownStream stream READ stream WRITE set_stream NOTIFY stream_changed)

public:
    explicit StreamView(QObject *shown);
    static StreamView *qmlAttachedProperties(QObject *object) { return new StreamView(object); }

    ShownStream stream() const { return stream_; }
    void set_stream(const ShownStream &stream);

Q_SIGNALS:
    void stream_changed();

private:
    // Claims the item's size now, or nothing while it is not shown.
    void follow();

    QPointer<QQuickItem> item_;
    ShownStream stream_;
    std::optional<wemb::calls::video::Sizes::Claim> claim_;
};

} // namespace wemb::shell::voice

Q_DECLARE_METATYPE(wemb::shell::voice::ShownStream)
