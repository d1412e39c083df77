// The video views' C++ side: what a playing clip shows (its picture, times, ring and labels), the
// full-window video viewer's plan and handlers, and the watch that follows a clip while it is drawn.
// Clips play on their own threads (local-media/clip); this side copies their state while drawing.
#pragma once

#include "model/rows.hpp"
#include "model/rows_helpers.hpp"
#include "ui/entity.hpp"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QQuickWindow>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::video {

// A clip's state as one view draws it: the note's circle (`watched`: played with sound in place) or
// the viewer's picture and control bar.
struct ClipView {
    Q_GADGET
    Q_PROPERTY(bool state MEMBER state)
    Q_PROPERTY(bool picture MEMBER picture)
    Q_PROPERTY(bool paused MEMBER paused)
    Q_PROPERTY(bool ended MEMBER ended)
    Q_PROPERTY(bool failed MEMBER failed)
    Q_PROPERTY(bool overlay MEMBER overlay)
    Q_PROPERTY(bool ring MEMBER ring)
    Q_PROPERTY(double progress MEMBER progress)
    Q_PROPERTY(double fraction MEMBER fraction)
    Q_PROPERTY(double aspect MEMBER aspect)
    Q_PROPERTY(QString time MEMBER time)
    Q_PROPERTY(QString position MEMBER position)
    Q_PROPERTY(QString duration MEMBER duration)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString playLabel MEMBER play_label)
    Q_PROPERTY(QString playIcon MEMBER play_icon)
public:
    bool state = false;
    bool picture = false;
    // Paused without a state (nothing plays yet).
    bool paused = true;
    bool ended = false;
    bool failed = false;
    // The note's play badge: no picture yet, the watched note paused, or opening.
    bool overlay = true;
    bool ring = false;
    // The watched note's share played (0 to 1).
    double progress = 0;
    // The viewer's slider position (0 to 1).
    double fraction = 0;
    // Width over height of the pictures (1 while unknown).
    double aspect = 1;
    // The note's time: left while watched, else its whole length.
    QString time;
    QString position;
    QString duration;
    // The note's accessible label.
    QString label;
    // The viewer's play button.
    QString play_label;
    QString play_icon;
};

// `state` is the clip's copy when there is a clip; `total` the note's own length (0: unknown).
ClipView clip_view(const std::optional<wemb::video::State> &state, bool watched, double total, bool opening);

// The ring around a watched note: the points of its path in a w × h box, from the top clockwise;
// none when nothing is played.
std::vector<QPointF> ring_points(double progress, double width, double height);

// The key a seek by arrow goes to: 5 s from the position, within 0 and the duration.
double stepped(double position, double duration, int direction);

struct ViewerPlan {
    Q_GADGET
    Q_PROPERTY(bool shown MEMBER shown)
    Q_PROPERTY(bool loading MEMBER loading)
    Q_PROPERTY(QString key MEMBER key)
public:
    bool shown = false;
    // The clip is being prepared: the spinner shows, the controls do nothing.
    bool loading = false;
    QString key;
};

// What the viewer shows for the store's clips: a watched video (not a note), or a video being
// prepared; hidden otherwise (a note being prepared plays in its circle).
ViewerPlan viewer_plan(const clips::Clips &clips, const std::vector<store::Message> &messages);

class Videos : public ui::Entity {
    Q_OBJECT
    QML_NAMED_ELEMENT(VideoState)
    QML_UNCREATABLE("the shell's videos are reached through VideoViews.of")

public:
    explicit Videos(Shell &shell);
    static Videos &of(Shell &shell);

    Shell &shell() const { return *shell_; }

    Q_INVOKABLE QVariant viewer(quint64 revision) const;
    // The picture or the play button: toggles the watched clip.
    Q_INVOKABLE void toggle();
    // The close button, the backdrop and Escape: the watched clip ends, a preparation is dropped.
    Q_INVOKABLE void close();
    // The slider: pressed or dragged (the playback stops moving it), then let go at a fraction.
    Q_INVOKABLE void scrub();
    Q_INVOKABLE void release(double fraction);
    bool scrubbing() const { return scrubbing_; }
    // Space and the arrows while a video (not a note) is watched; whether the key was taken.
    Q_INVOKABLE bool key(int key);

    // The clip a view draws: the watched clip of `key`, or the key's circle loop (started when there is
    // none yet, and marked as drawn).
    std::shared_ptr<wemb::video::Clip> watched(const QString &key) const;
    std::shared_ptr<wemb::video::Clip> loop(const QString &key);

private:
    Shell *shell_;
    bool scrubbing_ = false;
};

// Follows one clip while its view is shown: copies its state at the display's pace while it moves, once
// more when it stops, and not at all at rest; a watched note that ended closes and its loop returns.
class ClipWatch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *videos READ videos WRITE set_videos NOTIFY setup_changed)
    Q_PROPERTY(QString key READ key WRITE set_key NOTIFY setup_changed)
    // Reads the key's silent loop instead of the watched clip.
    Q_PROPERTY(bool loop READ loop WRITE set_loop NOTIFY setup_changed)
    Q_PROPERTY(bool note MEMBER note_ NOTIFY setup_changed)
    Q_PROPERTY(double total MEMBER total_ NOTIFY setup_changed)
    Q_PROPERTY(bool opening MEMBER opening_ NOTIFY setup_changed)
    Q_PROPERTY(bool active READ active WRITE set_active NOTIFY setup_changed)
    // Ties the watch to the store's changes (a clip started or dropped).
    Q_PROPERTY(quint64 revision READ revision WRITE set_revision NOTIFY setup_changed)
    Q_PROPERTY(QImage image READ image NOTIFY drawn)
    Q_PROPERTY(wemb::shell::video::ClipView view READ view NOTIFY drawn)

public:
    explicit ClipWatch(QObject *parent = nullptr);

    QObject *videos() const { return videos_; }
    QString key() const { return key_; }
    bool loop() const { return loop_; }
    bool active() const { return active_; }
    quint64 revision() const { return revision_; }
    void set_videos(QObject *videos);
    void set_key(const QString &key);
    void set_loop(bool loop);
    void set_active(bool active);
    void set_revision(quint64 revision);
    QImage image() const { return image_; }
    ClipView view() const { return view_; }

    // One look at the clip (the timer's tick).
    void look();

Q_SIGNALS:
    void setup_changed();
    void drawn();

private:
    QPointer<Videos> videos_;
    QString key_;
    bool loop_ = false;
    bool note_ = false;
    double total_ = 0;
    bool opening_ = false;
    bool active_ = true;
    quint64 revision_ = 0;
    QTimer timer_;
    QImage image_;
    ClipView view_;
    std::uint64_t frames_ = 0;
    std::shared_ptr<const wemb::video::Frame> shown_;
    // Looks left after a change of the setup.
    int settling_ = 0;
};

// While active, takes the viewer's keys from the window before the focused item sees them.
class ViewerKeys : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *videos READ videos WRITE set_videos NOTIFY setup_changed)
    Q_PROPERTY(bool active READ active WRITE set_active NOTIFY setup_changed)

public:
    explicit ViewerKeys(QQuickItem *parent = nullptr);
    QObject *videos() const { return videos_; }
    bool active() const { return active_; }
    void set_videos(QObject *videos);
    void set_active(bool active);
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void setup_changed();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void attach();

    QPointer<Videos> videos_;
    QPointer<QQuickWindow> window_;
    bool active_ = false;
};

// The progress ring of a watched note, painted over the circle.
class ClipRing : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double progress READ progress WRITE set_progress NOTIFY look_changed)
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY look_changed)

public:
    explicit ClipRing(QQuickItem *parent = nullptr);
    double progress() const { return progress_; }
    void set_progress(double progress);
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void look_changed();

private:
    double progress_ = 0;
    QColor color_ = Qt::white;
};

// The QML door to the shells' videos.
class VideoViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::video::Videos *of(QObject *shell) const;
};

} // namespace wemb::shell::video
