// The views of the built-in animations: a square that loops one (stickers of the built-in set and the
// scenes of empty screens). It draws only when its frame changes, and moves only while its QML side
// runs the ticks (shown, in a window on screen, with animations on).
#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace wemb::shell::stickers {

class LottieItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(LottieFrame)
    Q_PROPERTY(QString name READ name WRITE set_name NOTIFY name_changed)
    // The place on screen, which keeps one picture; QML numbers carry the tile numbers (below 2^53).
    Q_PROPERTY(double key READ key WRITE set_key)
    // Moved by the QML side at the display's pace; each move looks whether the frame changed.
    Q_PROPERTY(qreal tick READ tick WRITE set_tick)
    Q_PROPERTY(double frame READ frame NOTIFY painted_frame)

public:
    explicit LottieItem(QQuickItem *parent = nullptr);

    QString name() const { return name_; }
    void set_name(const QString &name);
    double key() const { return double(key_); }
    void set_key(double key);
    qreal tick() const { return tick_; }
    void set_tick(qreal tick);
    // The frame last drawn, -1 before the first.
    double frame() const { return painted_.value_or(-1); }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void name_changed();
    void painted_frame();

private:
    // The frame this moment shows; none without an animation of the name.
    std::optional<double> due() const;

    QString name_;
    quint64 key_ = 0;
    qreal tick_ = 0;
    std::optional<double> painted_;
};

} // namespace wemb::shell::stickers
