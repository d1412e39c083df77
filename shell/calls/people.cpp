/*
 * Works out what the voice rows, their menus and drags contain, as plain functions that take the
 * store's and the room's data and return values, keeping no state. people_rows and people_left
 * pick their source by the same test, is_room_of: the live room if the user is in this channel,
 * else the list in the store. A row then becomes a snapshot, which person_menu turns into entries
 * and dragged into a drag payload; drop_rule decides whether a drop is a move. A row without a
 * user stands for the user themselves, and the later steps rely on that.
 */
#include "shell/calls/people.hpp"

#include "model/store_text.hpp"
#include "proto/rules/common.hpp"
#include "proto/rules/space_rights.hpp"
#include "shell/ids.hpp"

#include <QVariantMap>

#include <algorithm>

namespace wemb::shell::voice {

namespace {

using store::utf8;
using store::text::tr;

constexpr store::SpacePermissions kVoiceManager = wemb_proto::rules::rights::kManageVoice;
constexpr store::SpacePermissions kVoiceAdministrator = wemb_proto::rules::rights::kAdministrator;

bool speaks_in(const std::vector<std::string> &list, const std::string &s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

// A person without an identity is in no set.
bool held_in(const std::set<std::string> &set, const std::optional<std::string> &s) {
    return s && set.contains(*s);
}

// A room already in the Left phase no longer counts, so its channel goes back to the store's list
// even while the room object still exists.
bool is_room_of(const store::Section &channel, const RoomView *room) {
    return room && room->room && room->room->section() == channel.id &&
           room->room->phase() != wemb::calls::room::RoomPhase::Left;
}

} // namespace

// Either of the two rights is enough; they are tested as bits of one mask.
bool may_moderate(store::SpacePermissions rights) {
    return (rights & (kVoiceManager | kVoiceAdministrator)) != 0;
}

// In the user's own room the rows carry live state such as microphone, speaking and video, with
// the own row first. For other channels only the id, name and account from the store are filled
// in, and the rest keeps its defaults.
std::vector<Person> people_rows(const store::Section &channel, const RoomView *room,
                                std::optional<std::int64_t> own_user, const QString &own_name) {
    std::vector<Person> rows;
    if (is_room_of(channel, room)) {
        const auto &r = *room->room;
        Person own;
        // User and identity stay unset on the own row. That is how snapshot() knows to give it no
        // menu and face_id() to use the own id.
        own.name = own_name.isEmpty() ? tr("Вы") : own_name;
        own.microphone = r.microphone();
        // Until the room has given the user an identity, the own row cannot show as speaking.
        own.speaking = r.identity() && speaks_in(r.speaking(), *r.identity());
        own.video = r.camera();
        own.live = room->sharing;
        own.deafened = room->deafened;
        rows.push_back(std::move(own));
        for (const auto &m : r.members()) {
            // The own row counts towards the limit, so at most kVoiceRows - 1 members follow it.
            if (rows.size() == kVoiceRows)
                break;
            Person p;
            p.user = m.user;
            p.identity = m.identity;
            p.name = tr("Участник");
            // Name and account come from the store's list, matched by user id as text. A member
            // not listed there keeps the general word set above.
            if (channel.call)
                for (const auto &listed : channel.call->people)
                    if (utf8(listed.id) == m.user) {
                        p.name = listed.name;
                        p.account = listed.account;
                        break;
                    }
            // A microphone muted by a moderator shows as off even if the person's own switch is
            // on. The muted flag is kept apart as well, because the menu's wording depends on it.
            p.microphone = m.microphone && !m.muted;
            p.ready = m.keyed;
            p.speaking = speaks_in(r.speaking(), m.identity);
            p.muted = m.muted;
            p.video = m.camera;
            p.live = room->sharers.contains(m.identity);
            p.deafened = m.deafened;
            rows.push_back(std::move(p));
        }
        return rows;
    }
    if (!channel.call)
        return rows;
    const std::optional<std::string> own = own_user ? std::optional(std::to_string(*own_user)) : std::nullopt;
    for (const auto &listed : channel.call->people) {
        Person p;
        // The own entry is left without a user, as in the room's rows. With an own id of 42, the
        // entry "42" loses its user; with no own id known, the comparison is always unequal and
        // everyone keeps theirs.
        if (utf8(listed.id) != own)
            p.user = utf8(listed.id);
        p.name = listed.name;
        p.account = listed.account;
        rows.push_back(std::move(p));
    }
    return rows;
}

// The one added is the user, whom the member list doesn't hold. Taking the smaller of the two
// before subtracting keeps the unsigned result from wrapping when everyone fits: with a limit of
// 10, 13 people leave 3 and 4 people leave 0.
std::size_t people_left(const store::Section &channel, const RoomView *room) {
    if (is_room_of(channel, room)) {
        const std::size_t all = room->room->members().size() + 1;
        return all - std::min(all, kVoiceRows);
    }
    if (!channel.call)
        return 0;
    const std::size_t listed = channel.call->people.size();
    // The count can differ from the list: 50 counted with 10 listed leaves 40, while 8 counted
    // with 10 listed gives 0 instead of wrapping round.
    return channel.call->count > listed ? channel.call->count - listed : 0;
}

// Only a missing user means the own id; a text that is not a decimal id gives 0, so a bad id is
// never shown as the user themselves.
std::int64_t face_id(const std::optional<std::string> &user, std::optional<std::int64_t> own_user) {
    if (user)
        return wemb_proto::rules::parse_decimal_id(*user).value_or(0);
    return own_user.value_or(0);
}

// Gives nothing for the own row or for a channel without a call. All fields are copies, so a menu
// or a drag can outlive the row and the store data behind it.
std::optional<Snapshot> snapshot(const Person &p, const store::Section &channel,
                                 const std::vector<store::Section> &sections, const RoomView *room,
                                 bool deafen_supported) {
    if (!p.user || !channel.call)
        return std::nullopt;
    Snapshot s;
    s.user = *p.user;
    s.call = utf8(channel.call->id);
    s.channel = channel.id;
    // These are the targets a move can offer: the other voice channels, without the one the person
    // is in.
    for (const auto &other : sections)
        if (other.kind == store::SectionKind::Voice && other.id != channel.id)
            s.others.emplace_back(other.id, other.name);
    s.identity = p.identity;
    s.name = p.name;
    if (room) {
        // The room may belong to another channel than this row. Rows taken from the store have no
        // identity, so both flags come out false for them.
        s.silenced = held_in(room->silenced, p.identity);
        s.hidden = held_in(room->hidden, p.identity);
    }
    s.video = p.video;
    s.live = p.live;
    s.moderate = may_moderate(channel.rights);
    s.muted = p.muted;
    s.deafen_supported = deafen_supported;
    s.deafened = p.deafened;
    return s;
}

// Entries for everyone come first, and the moderator's part follows only if the snapshot allows
// it.
std::vector<ui::MenuEntry> person_menu(const Snapshot &s) {
    using K = ui::MenuEntry::Kind;
    using A = PersonAction;
    auto entry = [](K kind, QString id, QString text, std::optional<A> action, std::int64_t channel = 0) {
        ui::MenuEntry e;
        e.kind = kind;
        e.id = std::move(id);
        e.text = std::move(text);
        // Headings and submenus do nothing by themselves and carry -1 in place of an action.
        e.action = action ? int(*action) : -1;
        // A channel of 0 means no target and adds no argument. Others go out as text, which
        // PersonMenu::choose reads back into an id.
        if (channel != 0)
            e.args.insert(QStringLiteral("channel"), view_text(channel));
        return e;
    };
    std::vector<ui::MenuEntry> menu;
    menu.push_back(entry(K::Heading, "person-name", s.name, std::nullopt));
    if (s.identity) {
        menu.push_back(entry(K::Action, "person-silence", s.silenced ? tr("Снова слышать") : tr("Не слышать"),
                             A::Silence));
        // The entry stays while the video is hidden even if the person has turned it off, or the
        // choice could not be taken back.
        if (s.video || s.hidden)
            menu.push_back(entry(K::Action, "person-hide",
                                 s.hidden ? tr("Показывать видео") : tr("Не показывать видео"), A::Hide));
    }
    // Volumes are stored by user and not by identity, so this slider is offered even for a person
    // without one.
    menu.push_back(entry(K::Custom, "person-volume", {}, A::Voice));
    if (s.live)
        menu.push_back(entry(K::Custom, "person-stream-volume", {}, A::Screen));
    if (!s.moderate)
        return menu;
    // Mute and deafen address the identity in the room, while the kick and move below go by user
    // id and so are offered without one.
    if (s.identity) {
        menu.push_back(entry(K::Action, "person-mute",
                             s.muted ? tr("Вернуть микрофон") : tr("Выключить микрофон"), A::Mute));
        if (s.deafen_supported)
            menu.push_back(entry(K::Action, "person-deafen",
                                 s.deafened ? tr("Вернуть звук") : tr("Отключить звук"), A::Deafen));
    }
    menu.push_back(entry(K::Action, "person-kick", tr("Отключить от канала"), A::Kick));
    if (!s.others.empty()) {
        auto move = entry(K::Submenu, "person-move", tr("Перенести в"), std::nullopt);
        // Each target is its own entry: channel 7 gets the id "person-move-7" and carries 7 as its
        // argument.
        for (const auto &[id, name] : s.others)
            move.entries.push_back(
                entry(K::Action, QStringLiteral("person-move-%1").arg(id), name, A::Move, id));
        menu.push_back(std::move(move));
    }
    return menu;
}

// Dragging is a move by another way, so it needs the same right as the menu's moderator entries.
std::optional<DraggedPerson> dragged(const Snapshot &s) {
    if (!s.moderate)
        return std::nullopt;
    return DraggedPerson{s.call, s.user, s.name, s.channel};
}

// From channel 7, a drop on 7 gives nothing and a drop on 9 gives a move to 9. Whether the target
// is a voice channel is not checked here.
std::optional<Move> drop_rule(const DraggedPerson &p, std::int64_t target) {
    if (target == p.from)
        return std::nullopt;
    return Move{p.call, p.user, target};
}

} // namespace wemb::shell::voice
