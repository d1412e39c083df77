// The people of a voice channel under its row in the community panel, the participant menu with its
// local choices and moderation, and the drag that moves a person to another voice channel. The rows are
// computed afresh at every draw from the store's channel and the room the user is in; what a menu or a
// drag needs is a copy taken then.
#pragma once

#include "calls/room.hpp"
#include "model/rows.hpp"
#include "ui/entries.hpp"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace wemb::shell::voice {

// One person row of a channel.
struct Person {
    // Absent on the user's own row.
    std::optional<std::string> user;
    // Only for members of the room the user is in.
    std::optional<std::string> identity;
    QString name;
    // The account the server lists the person with, whose photo is their face.
    std::optional<QString> account;
    bool microphone = true;
    // The person's end-to-end key has arrived.
    bool ready = true;
    bool speaking = false;
    bool muted = false;
    bool video = false;
    bool live = false;
    bool deafened = false;
    bool operator==(const Person &) const = default;
};

// What the rows read of the room the user is in.
struct RoomView {
    const wemb::calls::room::Room *room = nullptr;
    bool sharing = false;
    bool deafened = false;
    std::set<std::string> sharers;
    std::set<std::string> silenced;
    std::set<std::string> hidden;
};

// The channel's rows: the room's members (the user first) when `room` is this channel's room and not
// left; otherwise the people the server lists in the channel's call, the user's own entry without a
// user id. `own_name` is the profile's name, empty when it is not known.
// A room of any size lists its first kVoiceRows people.
std::vector<Person> people_rows(const store::Section &channel, const RoomView *room,
                                std::optional<std::int64_t> own_user, const QString &own_name);

// The rows a voice channel draws under it: they are made all at once in the sidebar, so a room's people
// past them are counted instead.
inline constexpr std::size_t kVoiceRows = 25;

// The people of the channel its rows leave out: the room's beyond kVoiceRows, or those the server counts in
// the call beyond those it lists.
std::size_t people_left(const store::Section &channel, const RoomView *room);

// The id whose person colour a voice face takes, the one the chat list gives that person: the person's
// user id, the user's own for the own row, 0 for a user id that is no number.
std::int64_t face_id(const std::optional<std::string> &user, std::optional<std::int64_t> own_user);

// Moderating a channel: the manage-voice or administrator right.
bool may_moderate(store::SpacePermissions rights);

// What a row hands to its menu and its drag, taken when it is drawn.
struct Snapshot {
    std::string user;
    std::string call;
    std::int64_t channel = 0;
    // The community's other voice channels, in section order.
    std::vector<std::pair<std::int64_t, QString>> others;
    std::optional<std::string> identity;
    QString name;
    bool silenced = false;
    bool video = false;
    bool hidden = false;
    bool live = false;
    bool moderate = false;
    bool muted = false;
    bool deafen_supported = false;
    bool deafened = false;
};

// The snapshot of a row that has a menu (a person with a user id in a channel whose call is known);
// none for any other row.
std::optional<Snapshot> snapshot(const Person &p, const store::Section &channel,
                                 const std::vector<store::Section> &sections, const RoomView *room,
                                 bool deafen_supported);

// What an entry of the participant menu is: the volume sliders of the voice and the screen share, or an
// action; QML hands it back to the open menu as the entry carries it.
namespace person_action {
Q_NAMESPACE
QML_NAMED_ELEMENT(PersonAction)
enum class PersonAction { Voice, Screen, Silence, Hide, Mute, Deafen, Kick, Move };
Q_ENUM_NS(PersonAction)
} // namespace person_action
using person_action::PersonAction;

// The participant menu: the name is a heading, the volume sliders Custom entries; a move has its
// target's id text as the argument "channel".
std::vector<ui::MenuEntry> person_menu(const Snapshot &s);

// The drag payload: who is moved out of which call and channel.
struct DraggedPerson {
    std::string call;
    std::string user;
    QString name;
    std::int64_t from = 0;
    bool operator==(const DraggedPerson &) const = default;
};
// The payload of a row that can be dragged: the channel's moderators drag the people with a user id out
// of a channel whose call is known.
std::optional<DraggedPerson> dragged(const Snapshot &s);
// The move a drop asks for: none when the person is dropped on their own channel.
struct Move {
    std::string call;
    std::string user;
    std::int64_t to = 0;
    bool operator==(const Move &) const = default;
};
std::optional<Move> drop_rule(const DraggedPerson &p, std::int64_t target);

} // namespace wemb::shell::voice
