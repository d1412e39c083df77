// The voice stage's plan: who is in the room and which of their videos are large, in the strip of other
// screens, offered to watch, or in the person tiles of the grid, and the size of the grid's cells.
#pragma once

#include "model/rows.hpp"
#include "shell/calls/state.hpp"
#include "shell/calls/stream.hpp"
#include "ui/palette.hpp"

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>

namespace wemb::shell::voice {

// The size of one grid cell for `tiles` tiles in an area of `area`: the largest 16:9 cell that lets
// every column and row fit with 12 px gaps, but never under 160 × 90.
QSizeF cell_size(QSizeF area, int tiles);

struct StageTile {
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString track MEMBER track)
    Q_PROPERTY(QString identity MEMBER identity)
    Q_PROPERTY(QImage picture MEMBER picture)
    Q_PROPERTY(wemb::shell::voice::ShownStream stream MEMBER stream)
    Q_PROPERTY(bool speaking MEMBER speaking)
    Q_PROPERTY(int index MEMBER index)
    Q_PROPERTY(int colorFace READ color_face)
    Q_PROPERTY(bool stop MEMBER stop)
    Q_PROPERTY(bool stopOwn MEMBER stop_own)
    Q_PROPERTY(QString stopText MEMBER stop_text)
    Q_PROPERTY(bool watching MEMBER watching)
    Q_PROPERTY(QString watchLabel MEMBER watch_label)

public:
    // A person's tile, a large video, another screen in the strip, or an offer to watch a screen.
    enum Kind { Person, Large, Strip, Offer };
    Q_ENUM(Kind)

    Kind kind = Person;
    QString id;
    // The person's name, or a video's words ("Экран · Аня").
    QString name;
    QString label;
    // The video's track; empty for a person without a camera and for an offer.
    QString track;
    QString identity;
    // Null for a person tile without a camera.
    QImage picture;
    // The video's stream, whose views say the size they show it at.
    ShownStream stream;
    bool speaking = false;
    // A person tile's index among all person tiles.
    int index = 0;
    // The id whose person colour the tile takes (`face_id`).
    qint64 color_id = 0;
    // The face colour by its index: the id would round above 2^53 in a view.
    int color_face() const { return theme::person_index(color_id); }
    // A large screen share's stop button: the own share ("Остановить трансляцию") or stop watching.
    bool stop = false;
    bool stop_own = false;
    QString stop_text;
    // An offer the user asked to watch, waiting for the first picture.
    bool watching = false;
    QString watch_label;
    bool operator==(const StageTile &) const = default;
};

// The tile's kinds for QML, which compares them by name.
namespace stage_tile_qml {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(wemb::shell::voice::StageTile)
QML_NAMED_ELEMENT(StageTile)
} // namespace stage_tile_qml

struct StagePlan {
    Q_GADGET
    Q_PROPERTY(bool shown MEMBER shown)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(bool quiet MEMBER quiet)
    Q_PROPERTY(QString quietLabel MEMBER quiet_label)
    Q_PROPERTY(bool chat MEMBER chat)
    Q_PROPERTY(QString chatLabel MEMBER chat_label)
    Q_PROPERTY(QList<wemb::shell::voice::StageTile> large MEMBER large)
    Q_PROPERTY(QList<wemb::shell::voice::StageTile> grid MEMBER grid)
    Q_PROPERTY(QString note MEMBER note)
    Q_PROPERTY(double cellWidth MEMBER cell_width)
    Q_PROPERTY(double cellHeight MEMBER cell_height)

public:
    bool shown = false;
    QString title;
    QString icon;
    bool quiet = false;
    QString quiet_label;
    bool chat = false;
    QString chat_label;
    QList<StageTile> large;
    // The strip tiles, the offers, then the person tiles.
    QList<StageTile> grid;
    // "Ни у кого не включена камера" while people without a camera are hidden and nobody has one.
    QString note;
    double cell_width = 160;
    double cell_height = 90;
};

struct StageInput {
    const VoiceState *voice = nullptr;
    bool stage_shown = false;
    bool stage_quiet = false;
    bool stage_chat = false;
    // The main window shows a community.
    bool community_shown = false;
    // The own profile's name; empty for "Вы". The own user id, for the own tile's colour.
    QString own_name;
    std::optional<std::int64_t> own_user;
    // The community the store has open, for the names of the room's people.
    const store::Community *community = nullptr;
    // The name a person goes by in that community (people::name) given the listed one; unset, the listed.
    std::function<QString(std::int64_t user, const QString &listed)> name{};
    // The tile area as last measured.
    QSizeF area{800, 450};
};

// What the stage makes at once, in a room of any size: the large videos it stacks (the other screens go
// to the strip), and the grid's tiles, those past it counted in the note.
inline constexpr int kStageLarge = 4;
inline constexpr int kStageTiles = 48;

StagePlan stage_plan(const StageInput &in);

} // namespace wemb::shell::voice

Q_DECLARE_METATYPE(wemb::shell::voice::StageTile)
Q_DECLARE_METATYPE(wemb::shell::voice::StagePlan)
