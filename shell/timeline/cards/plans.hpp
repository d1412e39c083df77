// What the cards of a bubble draw, each as a plan filled by a pure function: the photo and its album
// grid, the link card, the voice and file cards, the video card, the video note and the sticker, the
// invitation and app cards, the reaction chips, the hover bar and the thread or comments footer.
#pragma once

#include "model/rows.hpp"
#include "model/store.hpp"
#include "shell/ids.hpp"
#include "text/phrases.hpp"

#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace wemb::shell::timeline {

// A single photo or one tile of an album grid.
struct PhotoPlan {
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(int width MEMBER width)
    Q_PROPERTY(int height MEMBER height)
    Q_PROPERTY(State state MEMBER state)
    Q_PROPERTY(QImage image MEMBER image)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString retry MEMBER retry)
    Q_PROPERTY(int top MEMBER top)
    Q_PROPERTY(int column MEMBER column)
    Q_PROPERTY(int across MEMBER across)
    Q_PROPERTY(bool corner MEMBER corner)
public:
    // Where the picture is: on its way, ready, or its download failed.
    enum State { Loading, Ready, Failed };
    Q_ENUM(State)
    QString key;
    int width = 0;
    int height = 0;
    State state = Loading;
    QImage image;
    // The accessible name of a ready or failed photo, and the failed photo's text.
    QString label;
    QString retry;
    // A tile's place in its grid: the top of its row, its place in the row and the row's length, and
    // whether it holds a corner of the grid.
    int top = 0;
    int column = 0;
    int across = 1;
    bool corner = false;
};
namespace photo_plan_qml {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(wemb::shell::timeline::PhotoPlan)
QML_NAMED_ELEMENT(PhotoPlan)
} // namespace photo_plan_qml

// A picture of the store's picture map as the cards show it.
struct Shown {
    PhotoPlan::State state = PhotoPlan::Loading;
    QImage image;
};
// Looks a picture key up (asking the store for it the first time).
using PictureOf = std::function<Shown(const QString &key)>;

// The album grid: its tiles (PhotoPlan) row by row, in one list that the grid reads once per plan, and
// its height.
struct AlbumPlan {
    Q_GADGET
    Q_PROPERTY(QVariantList tiles MEMBER tiles)
    Q_PROPERTY(int count MEMBER count)
    Q_PROPERTY(int height MEMBER height)
public:
    QVariantList tiles;
    int count = 0;
    int height = 0;
};

struct LinkPlan {
    Q_GADGET
    Q_PROPERTY(bool shown MEMBER shown)
    Q_PROPERTY(QString id READ id_text)
    Q_PROPERTY(QString site MEMBER site)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(bool picture MEMBER picture)
    Q_PROPERTY(QImage image MEMBER image)
    Q_PROPERTY(QString label MEMBER label)
public:
    bool shown = false;
    qint64 id = 0;
    QString id_text() const { return view_text(id); }
    QString site;
    QString title;
    QString description;
    // The 48 px picture box is there (empty until the picture is ready).
    bool picture = false;
    QImage image;
    QString label;
};

struct VoicePlan {
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString time MEMBER time)
    Q_PROPERTY(QVariantList heights MEMBER heights)
    Q_PROPERTY(QVariantList filled MEMBER filled)
    Q_PROPERTY(bool failed MEMBER failed)
public:
    QString key;
    bool failed = false;
    QString icon;
    QString label;
    QString time;
    QVariantList heights;
    QVariantList filled;
};

struct FilePlan {
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subline MEMBER subline)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString label MEMBER label)
public:
    QString key;
    QString title;
    QString subline;
    QString icon;
    QString label;
};

struct VideoPlan {
    Q_GADGET
    Q_PROPERTY(QString id READ id_text)
    Q_PROPERTY(int width MEMBER width)
    Q_PROPERTY(int height MEMBER height)
    Q_PROPERTY(QImage image MEMBER image)
    Q_PROPERTY(bool spinner MEMBER spinner)
    Q_PROPERTY(QString failure MEMBER failure)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString plaque MEMBER plaque)
    Q_PROPERTY(QString label MEMBER label)
public:
    qint64 id = 0;
    QString id_text() const { return view_text(id); }
    int width = 400;
    int height = 320;
    QImage image;
    bool spinner = false;
    // The clip did not play: this says so under the badge, which offers another try.
    QString failure;
    QString icon = QStringLiteral("play");
    QString plaque;
    QString label;
};

// The video note's circle: its silent loop, or the clip played with sound in place while `watched`.
// What the clip shows (picture, overlay, ring, time and label) comes from its watch (shell/video).
struct CirclePlan {
    Q_GADGET
    Q_PROPERTY(QString id READ id_text)
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(double total MEMBER total)
    Q_PROPERTY(bool watched MEMBER watched)
    Q_PROPERTY(bool overlay MEMBER overlay)
    Q_PROPERTY(bool spinner MEMBER spinner)
    Q_PROPERTY(QString time MEMBER time)
    Q_PROPERTY(bool muted MEMBER muted)
    Q_PROPERTY(bool dot MEMBER dot)
    Q_PROPERTY(QString label MEMBER label)
public:
    qint64 id = 0;
    QString id_text() const { return view_text(id); }
    QString key;
    double total = 0;
    bool watched = false;
    bool overlay = true;
    bool spinner = false;
    QString time;
    bool muted = false;
    bool dot = false;
    QString label;
};

struct StickerPlan {
    Q_GADGET
    Q_PROPERTY(QString id READ id_text)
    Q_PROPERTY(Look look MEMBER look)
    Q_PROPERTY(QImage image MEMBER image)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString emoji MEMBER emoji)
    Q_PROPERTY(QString animation MEMBER animation)
    Q_PROPERTY(bool opens MEMBER opens)
public:
    // The emoji box, an empty box while the picture loads, or the picture that opens the set.
    enum Look { Fallback, Loading, Picture };
    Q_ENUM(Look)
    qint64 id = 0;
    QString id_text() const { return view_text(id); }
    Look look = Fallback;
    QImage image;
    QString label;
    QString emoji;
    QString set;
    // A sticker of the built-in set: the name of its animation, drawn in place of the emoji box.
    QString animation;
    // A click opens the sticker's set: its picture or its animation shows.
    bool opens = false;
};
namespace sticker_plan_qml {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(wemb::shell::timeline::StickerPlan)
QML_NAMED_ELEMENT(StickerPlan)
} // namespace sticker_plan_qml

struct InvitePlan {
    Q_GADGET
    Q_PROPERTY(bool shown MEMBER shown)
    Q_PROPERTY(QString id READ id_text)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(int spaceFace READ space_face)
    Q_PROPERTY(bool buttons MEMBER buttons)
    Q_PROPERTY(Sending sending MEMBER sending)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(bool success MEMBER success)
    Q_PROPERTY(bool open MEMBER open)
public:
    // The answer on its way, if any.
    enum Sending { Idle, Closing, Joining };
    Q_ENUM(Sending)
    bool shown = false;
    qint64 id = 0;
    QString id_text() const { return view_text(id); }
    QString title;
    qint64 space = 0;
    // The community's colour by its index, whole for ids above 2^53.
    int space_face() const;
    bool buttons = false;
    Sending sending = Idle;
    QString text;
    QString icon;
    bool success = false;
    // The "Открыть" button of a joined community.
    bool open = false;
};
namespace invite_plan_qml {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(wemb::shell::timeline::InvitePlan)
QML_NAMED_ELEMENT(InvitePlan)
} // namespace invite_plan_qml

struct AppPlan {
    Q_GADGET
    Q_PROPERTY(bool shown MEMBER shown)
    Q_PROPERTY(QString id READ id_text)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(bool button MEMBER button)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(bool turn MEMBER turn)
    Q_PROPERTY(QString label MEMBER label)
public:
    bool shown = false;
    qint64 id = 0;
    QString id_text() const { return view_text(id); }
    QString title;
    QString subtitle;
    bool button = false;
    QString text;
    bool turn = false;
    QString label;
};

// One reaction chip under a message; the last one, "+k", counts the reactions beyond those kept.
struct ChipPlan {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString emoji MEMBER emoji)
    Q_PROPERTY(QString count MEMBER count)
    Q_PROPERTY(bool mine MEMBER mine)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(bool more MEMBER more)
public:
    QString name;
    QString emoji;
    QString count;
    bool mine = false;
    QString label;
    bool more = false;
    bool operator==(const ChipPlan &) const = default;
};

struct FooterPlan {
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString unread MEMBER unread)
public:
    enum Kind { None, Thread, Comments };
    Q_ENUM(Kind)
    Kind kind = None;
    QString name;
    QString text;
    QString label;
    // The unread badge's number; empty without one.
    QString unread;
    // What a click opens: the thread id, or the post's message id.
    std::int64_t key = 0;
    bool operator==(const FooterPlan &) const = default;
};
namespace footer_plan_qml {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(wemb::shell::timeline::FooterPlan)
QML_NAMED_ELEMENT(FooterPlan)
} // namespace footer_plan_qml

PhotoPlan photo_plan(const store::Photo &photo, const PictureOf &picture);
PhotoPlan tile_plan(const store::Photo &photo, int height, const PictureOf &picture);
// The grid of the album whose row starts at message `first` of the timeline: the photos of that message
// and of those right after it with the same album id, at most kAlbumPhotos messages (a longer run's rows
// draw it in bubbles of that many).
AlbumPlan album_plan(const std::vector<store::Message> &timeline, std::size_t first,
                     const PictureOf &picture);

// Shown under the text of a message with a link preview, no photo, no media file and no invitation.
LinkPlan link_plan(const store::Message &message, const PictureOf &picture);

// A file in `broken` did not play: its card says so in place of a play button, and a click tries again.
VoicePlan voice_plan(const store::FileCard &card, const std::optional<store::Playing> &playing,
                     const std::optional<std::string> &loading, const std::set<std::string> &broken = {});
FilePlan file_plan(const store::FileCard &card, const std::set<std::string> &saving);

// A clip in `broken` could not be prepared or did not decode; a click on its card tries again.
VideoPlan video_plan(const store::Message &message, const std::optional<std::string> &opening,
                     const PictureOf &picture, const std::set<std::string> &broken = {});
CirclePlan circle_plan(const store::Message &message, bool mine, const std::optional<std::string> &opening,
                       bool watched = false);
StickerPlan sticker_plan(const store::Message &message, const PictureOf &picture);

InvitePlan invite_plan(const store::Message &message, bool mine,
                       const std::map<std::int64_t, QString> &answers,
                       const std::map<std::int64_t, bool> &answering);
AppPlan app_plan(const store::Message &message, bool can_open);

std::vector<ChipPlan> reaction_chips(const store::Message &message);

struct FooterInput {
    bool in_thread_column = false;
    std::optional<std::int64_t> open_chat;
    const store::Community *community = nullptr;
    std::optional<wemb::threads::Summary> summary;
    text::LocalTime now;
};
FooterPlan footer_plan(const store::Message &message, const FooterInput &in);

} // namespace wemb::shell::timeline
