// The views of the built-in animations: a square that loops one (stickers of the built-in set), or a
// scene of an empty screen that rests and plays while the pointer is on it. It draws only when its
// frame changes, and moves only while its QML side runs the ticks (shown, in a window on screen, with
// animations on, playing).
#pragma once

#include "local-media/stickers.hpp"

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <optional>

namespace wemb::shell::stickers {

class LottieItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(LottieFrame)
    Q_PROPERTY(QString name READ name WRITE set_name NOTIFY name_changed)
    // The place on screen, which keeps one picture: a number as decimal text (a message id stays whole
    // above 2^53); a small number from QML becomes its text.
    Q_PROPERTY(QString key READ key WRITE set_key)
    // Moved by the QML side at the display's pace; each move looks whether the frame changed.
    Q_PROPERTY(qreal tick READ tick WRITE set_tick)
    Q_PROPERTY(double frame READ frame NOTIFY painted_frame)
    // Whether the name has an animation: one without never ticks.
    Q_PROPERTY(bool known READ known NOTIFY name_changed)
    // A scene at rest on its middle frame that plays while `hovered`; else it loops.
    Q_PROPERTY(bool hoverPlays READ hover_plays WRITE set_hover_plays NOTIFY playing_changed)
    Q_PROPERTY(bool hovered READ hovered WRITE set_hovered NOTIFY playing_changed)
    // Whether it moves now: a looping one always, a scene while the pointer plays it.
    Q_PROPERTY(bool playing READ playing NOTIFY playing_changed)

public:
    explicit LottieItem(QQuickItem *parent = nullptr);

    QString name() const { return name_; }
    void set_name(const QString &name);
    QString key() const { return QString::number(key_); }
    void set_key(const QString &key);
    qreal tick() const { return tick_; }
    void set_tick(qreal tick);
    // The frame last drawn, -1 before the first.
    double frame() const { return painted_.value_or(-1); }
    bool known() const;
    bool hover_plays() const { return hover_plays_; }
    void set_hover_plays(bool on);
    bool hovered() const { return hovered_; }
    void set_hovered(bool on);
    bool playing() const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void name_changed();
    void painted_frame();
    void playing_changed();

private:
    // The frame this moment shows; none without an animation of the name.
    std::optional<double> due() const;
    // A scene's run: the frame it shows now and whether it still plays.
    std::optional<wemb::stickers::HoverFrame> run() const;
    void stop_if_ended();

    QString name_;
    quint64 key_ = 0;
    qreal tick_ = 0;
    std::optional<double> painted_;
    bool hover_plays_ = false;
    bool hovered_ = false;
    // When the pointer came over a playing scene, and how long after that it left.
    std::optional<std::chrono::steady_clock::time_point> came_;
    std::optional<double> left_;
};

// A 24-pixel mark of a composer button in one colour: it rests on its first frame and plays once from
// there after play() (every mark of its name on this thread does, from their next paint).
class MarkItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(MarkFrame)
    Q_PROPERTY(QString name READ name WRITE set_name NOTIFY name_changed)
    Q_PROPERTY(QColor color READ color WRITE set_color NOTIFY color_changed)
    Q_PROPERTY(qreal tick READ tick WRITE set_tick)
    // While the mark plays, its QML side runs the ticks.
    Q_PROPERTY(bool playing READ playing NOTIFY playing_changed)
    Q_PROPERTY(int frame READ frame NOTIFY painted_frame)

public:
    explicit MarkItem(QQuickItem *parent = nullptr);

    QString name() const { return name_; }
    void set_name(const QString &name);
    QColor color() const { return color_; }
    void set_color(const QColor &color);
    qreal tick() const { return tick_; }
    void set_tick(qreal tick);
    bool playing() const { return playing_; }
    int frame() const { return painted_ ? int(*painted_) : -1; }

    // Plays the marks of this name from their first frame.
    Q_INVOKABLE void play();

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void name_changed();
    void color_changed();
    void playing_changed();
    void painted_frame();

private:
    struct Due {
        std::uint32_t frame = 0;
        bool playing = false;
    };
    std::optional<Due> due() const;
    void set_playing(bool playing);

    QString name_;
    QColor color_;
    qreal tick_ = 0;
    bool playing_ = false;
    std::optional<std::uint32_t> painted_;
};

} // namespace wemb::shell::stickers
