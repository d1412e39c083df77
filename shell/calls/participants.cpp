/*
 * Turns a voice channel of the open community into rows for the QML view and carries out what the
 * user picks from a row's menu or does by dragging the row. rows() stores every row it builds,
 * with its snapshot, in drawn_ under the key it hands to the view; menu() and grab() look that key
 * up, so a row must be drawn before either can work. A menu choice comes back through
 * PersonMenu::choose: silencing and hiding change the live room state and repaint, while
 * moderation goes to the store and its answer is handled when it arrives. Volumes travel through
 * the settings, from which follow_volumes passes them to the room's media.
 */
#include "shell/calls/participants.hpp"

#include "model/faces.hpp"
#include "model/people.hpp"
#include "model/store.hpp"
#include "model/store_text.hpp"
#include "shell/calls/calls.hpp"
#include "shell/calls/rooms.hpp"
#include "shell/calls/volume.hpp"
#include "shell/entity.hpp"
#include "shell/faces.hpp"
#include "shell/ids.hpp"
#include "shell/shell.hpp"
#include "text/phrases.hpp"
#include "ui/enums.hpp"
#include "ui/palette.hpp"
#include "ui/root.hpp"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace wemb::shell::voice {

namespace {

using store::utf8;
using store::text::fill;
using store::text::tr;

} // namespace

// --- The volume slider ------------------------------------------------------------------------------

VolumeItem::VolumeItem(Shell &shell, std::string user, bool screen, QObject *parent)
    : QObject(parent), shell_(&shell), user_(std::move(user)), screen_(screen),
      percent_(volume_percent(shell.settings(), user_, screen)) {}

QString VolumeItem::label() const {
    return volume_label(screen_);
}

QString VolumeItem::text() const {
    return percent_text(percent_);
}

// The value is rounded and then clamped to whole percents: -4.6 becomes -5 and ends as 0.
// kMostVolume is a factor, so it is multiplied by 100 to give the upper bound.
void VolumeItem::set(double percent) {
    // NaN has to be turned away here, because clamping would let it through and converting it to
    // int is undefined. shell_ is a QPointer and reads null once the shell is destroyed, which a
    // menu left open could meet.
    if (!shell_ || std::isnan(percent))
        return;
    Shell &shell = *shell_;
    percent_ = int(std::clamp(std::round(percent), 0.0, double(kMostVolume) * 100.0));
    if (auto *global = shell.context().settings.data())
        global->change([this](settings::Settings &s) { store_volume(s, user_, screen_, percent_); });
    // Participants reads volumes from the settings and not from this item, so the store step above
    // has to come first; the other way round the room would get the previous value.
    Participants::of(shell).follow_volumes();
    call::Calls::of(shell).follow_volumes();
    Q_EMIT changed();
    shell.repaint();
}

// --- The participant menu ---------------------------------------------------------------------------

PersonMenu::PersonMenu(Shell &shell, Snapshot snapshot, QObject *parent)
    : QObject(parent), shell_(&shell), snapshot_(std::move(snapshot)) {}

// The snapshot is never changed after construction, so the entries stay the same for the menu's
// whole life and the property can be CONSTANT.
QVariantList PersonMenu::items() const {
    return ui::menu_entries(person_menu(snapshot_));
}

// Answers only for the two slider kinds and gives null for any other number. Each call makes a new
// item that starts from the stored percent, with this menu as its parent.
VolumeItem *PersonMenu::volume(int kind) {
    const auto slider = ui::enum_of<PersonAction>(kind);
    if (!shell_ || (slider != PersonAction::Voice && slider != PersonAction::Screen))
        return nullptr;
    auto *item = new VolumeItem(*shell_, snapshot_.user, slider == PersonAction::Screen, this);
    // With C++ ownership set, the QML garbage collector leaves the item alone, and it is deleted
    // together with the menu.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    return item;
}

// Entry point for the view, which passes plain numbers and text. An empty channel becomes 0, which
// the actions other than Move ignore; a text that is not an id does nothing at all, so a garbled
// target cannot turn into a request.
void PersonMenu::choose(int action, const QString &channel) {
    const auto chosen = ui::enum_of<PersonAction>(action);
    if (!chosen)
        return;
    if (channel.isEmpty())
        choose(*chosen, std::int64_t{0});
    else if (const auto id = view_id(channel))
        choose(*chosen, *id);
}

// Acts on the person as they were when the menu opened, even if the row has been redrawn since.
// Silence, Hide, Mute and Deafen work by room identity and do nothing without one; Kick and Move
// need only the user id.
void PersonMenu::choose(PersonAction action, std::int64_t channel) {
    if (!shell_)
        return;
    Shell &shell = *shell_;
    auto &views = Participants::of(shell);
    auto &store = shell.store();
    const Snapshot &s = snapshot_;
    switch (action) {
    case PersonAction::Silence:
        if (s.identity)
            views.silence(*s.identity);
        return;
    case PersonAction::Hide:
        if (s.identity)
            views.hide(*s.identity);
        return;
    case PersonAction::Mute:
        if (s.identity)
            views.moderated(store.call_mute(s.call, *s.identity, s.muted), std::nullopt);
        return;
    case PersonAction::Deafen:
        // The store call gets the state the row showed, while the pair holds the new state for the
        // media. For a person who is not deafened, the call gets false and the media hears true
        // once the server agrees.
        if (s.identity)
            views.moderated(store.call_deafen(s.call, *s.identity, s.deafened),
                            std::make_pair(*s.identity, !s.deafened));
        return;
    case PersonAction::Kick:
        return views.taken_out(store.call_kick(s.call, s.user), s.user);
    case PersonAction::Move:
        return views.taken_out(store.call_move(s.call, s.user, channel), s.user);
    // These entries are sliders whose value goes through VolumeItem::set, so choosing them has no
    // effect of its own.
    case PersonAction::Voice:
    case PersonAction::Screen:
        return;
    }
}

// --- The rows -----------------------------------------------------------------------------------------

Participants::Participants(Shell &shell) : ui::Entity(&shell), shell_(&shell) {
    setObjectName(QStringLiteral("voice-participants"));
    // Every step of the room repaints the shell: the back-end then gets what changed of the volumes.
    connect(&shell, &ui::Entity::changed, this, [this] {
        follow_volumes();
        notify();
    });
    // A store change only tells the views to read the rows again: follow_volumes works from the
    // room and the settings, so it is not needed here.
    connect(&shell.store(), &store::Store::changed, this, [this] { notify(); });
}

Participants::~Participants() = default;

Participants &Participants::of(Shell &shell) {
    return entity_of<Participants>(shell);
}

call::Live &Participants::live() const {
    return call::Live::of(*shell_);
}

// The view points at the room inside the live state, so it is for use at once and must not be kept
// past a change of that state.
std::optional<RoomView> Participants::room_view() const {
    if (!live().voice)
        return std::nullopt;
    const VoiceState &v = *live().voice;
    return RoomView{&v.room, v.sharing, v.deafened, v.sharers, v.silenced, v.hidden};
}

// The result points into the store's own list of sections and is good only until that list
// changes, so callers look it up anew each time instead of keeping it.
const store::Section *Participants::voice_channel(const QString &text) const {
    const auto &store = shell_->store();
    const auto channel = view_id(text);
    if (!store.community || !channel)
        return nullptr;
    const auto &sections = store.community->sections;
    const auto it = std::find_if(sections.begin(), sections.end(),
                                 [&](const store::Section &s) { return s.id == *channel; });
    if (it == sections.end() || it->kind != store::SectionKind::Voice)
        return nullptr;
    return &*it;
}

// Takes the raw people from people_rows, settles their names, and makes for each both the map the
// view reads and the entry in drawn_ that menu() and grab() use later. It therefore isn't const,
// though it looks like a plain read.
QVariantList Participants::rows(const QString &text) {
    QVariantList out;
    const store::Section *it = voice_channel(text);
    if (it == nullptr)
        return out;
    const auto &store = shell_->store();
    const auto &sections = store.community->sections;
    const std::int64_t channel = it->id;
    const auto view = room_view();
    const RoomView *room = view ? &*view : nullptr;
    const auto &connection = store.lists.connection;
    // No own name is passed, so people_rows puts its default word on the user's row; the loop
    // below replaces it when the user's id is known.
    auto rows = people_rows(*it, room, connection.user_id, QString());
    const bool deafen = connection.has("call_deafen");
    const people::Place place{store.community->id};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Person &p = rows[i];
        // The name and face the person has everywhere in the community: its members column, its
        // channels and the member card.
        const std::int64_t user = face_id(p.user, connection.user_id);
        // face_id gives the own id for a row without a user and 0 when there is no usable id; with
        // 0 the name from people_rows stays.
        if (user != 0)
            p.name = people::name(store, shell_->people(), user, p.name, place);
        // The key is the channel and the row's position: the third row of channel 12 is
        // "voice-12-2". It names a place and not a person, so after a redraw the same key can
        // stand for someone else.
        const QString key = QStringLiteral("voice-%1-%2").arg(channel).arg(i);
        // Taken after the name is settled, so that the menu heading and the drag payload carry the
        // same name as the row.
        auto snap = snapshot(p, *it, sections, room, deafen);
        const bool silenced = room && p.identity && room->silenced.contains(*p.identity);
        out.push_back(QVariantMap{
            {QStringLiteral("key"), key},
            {QStringLiteral("name"), p.name},
            {QStringLiteral("face"), theme::person_index(user)},
            {QStringLiteral("user"), view_text(user)},
            {QStringLiteral("account"), p.account.value_or(QString())},
            {QStringLiteral("ready"), p.ready},
            {QStringLiteral("speaking"), p.speaking},
            {QStringLiteral("label"),
             p.speaking ? fill("{name}, говорит", {{"name", utf8(p.name)}}) : p.name},
            {QStringLiteral("micOff"), !p.microphone},
            {QStringLiteral("deafened"), p.deafened},
            {QStringLiteral("video"), p.video},
            {QStringLiteral("live"), p.live},
            {QStringLiteral("silenced"), silenced},
            {QStringLiteral("menu"), snap.has_value()},
            {QStringLiteral("drag"), snap && dragged(*snap).has_value()},
        });
        // The snapshot is moved away here, so this has to stay below the map, which still reads it
        // for "menu" and "drag".
        drawn_[key] = {p, std::move(snap)};
    }
    return out;
}

// Uses the same channel lookup and room view as rows(), so both count from the same source, be it
// the room's members or the store's list.
QString Participants::more(const QString &text) const {
    const store::Section *channel = voice_channel(text);
    if (channel == nullptr)
        return {};
    const auto view = room_view();
    const std::size_t left = people_left(*channel, view ? &*view : nullptr);
    if (left == 0)
        return {};
    return fill("Ещё {a0}", {{"a0", wemb::text::members(static_cast<std::int64_t>(left))}});
}

// The last parameter has no name because the lookup doesn't use it; it is there for the view's
// binding to depend on. An empty account is passed on as no account.
QVariant Participants::picture(const QString &user, const QString &account, quint64) const {
    const auto id = view_id(user);
    if (!id)
        return {};
    return faces::view_image(
        shell_->user_face(*id, account.isEmpty() ? std::nullopt : std::optional(account)));
}

// The menu gets its own copy of the snapshot, so a later rows() that overwrites the entry doesn't
// change a menu already open.
PersonMenu *Participants::menu(const QString &key, QObject *parent) {
    const auto it = drawn_.find(key);
    if (it == drawn_.end() || !it->second.second)
        return nullptr;
    auto *menu = new PersonMenu(*shell_, *it->second.second, parent);
    QQmlEngine::setObjectOwnership(menu, QQmlEngine::CppOwnership);
    return menu;
}

// Fills only the user, the name and the screen flag. The identity stays unset, so person_menu
// leaves out the entries that need one and still offers the volume.
PersonMenu *Participants::call_menu(QObject *parent) {
    const auto &c = live().call;
    if (!c || c->phase() != wemb::calls::session::CallPhase::Active)
        return nullptr;
    Snapshot s;
    s.user = c->peer;
    s.name = c->peer_name;
    const auto &own = c->session.identity();
    // Only somebody else's screen share earns a screen slider. While the own identity is not known
    // yet, any screen feed counts.
    s.live = std::any_of(c->feeds.begin(), c->feeds.end(), [&](const wemb::calls::video::Feed &f) {
        return f.screen && (!own || f.identity != *own);
    });
    auto *menu = new PersonMenu(*shell_, std::move(s), parent);
    QQmlEngine::setObjectOwnership(menu, QQmlEngine::CppOwnership);
    return menu;
}

// The old payload is cleared before the lookup, so a grab that fails cannot leave an earlier
// person to be dropped.
bool Participants::grab(const QString &key) {
    const auto it = drawn_.find(key);
    dragged_.reset();
    if (it != drawn_.end() && it->second.second)
        dragged_ = dragged(*it->second.second);
    return dragged_.has_value();
}

// The payload is copied and cleared first: one grab serves one drop, even when the target is not
// an id.
void Participants::drop(const QString &text) {
    if (!dragged_)
        return;
    const DraggedPerson payload = *dragged_;
    dragged_.reset();
    if (const auto channel = view_id(text))
        drop_person(payload, *channel);
}

// A drop on the channel the person came from ends here without a request. Any other target takes
// the same way as the menu's Move, with the same report of failure.
void Participants::drop_person(const DraggedPerson &payload, std::int64_t channel) {
    const auto move = drop_rule(payload, channel);
    if (!move)
        return;
    taken_out(shell_->store().call_move(move->call, move->user, move->to), move->user);
}

// --- The room's choices and the server's answers ------------------------------------------------------

void Participants::notice(const QString &text) {
    // Without a root item in the window there is nowhere to show the message, and it is dropped.
    if (auto *root = ui::RootItem::of(shell_->window()))
        root->toasts()->push(text, ui::Toasts::Kind::Error);
}

namespace {

// Takes the identity out of the set when it is there, else puts it in; whether it is in now.
bool toggled(std::set<std::string> &set, const std::string &identity) {
    if (set.erase(identity) > 0)
        return false;
    set.insert(identity);
    return true;
}

} // namespace

// The choice is local and no request goes to the server. It is recorded in v.silenced even when
// there is no media yet, since rows and menus read it from there; the repaint makes them do so.
void Participants::silence(const std::string &identity) {
    if (!live().voice)
        return;
    VoiceState &v = *live().voice;
    const bool on = toggled(v.silenced, identity);
    if (v.media)
        v.media->silence(identity, on);
    shell_->repaint();
}

// Works as silence() does, but on v.hidden and the person's video.
void Participants::hide(const std::string &identity) {
    if (!live().voice)
        return;
    VoiceState &v = *live().voice;
    const bool on = toggled(v.hidden, identity);
    if (v.media)
        v.media->hide_video(identity, on);
    shell_->repaint();
}

void Participants::answered(store::Answer<std::expected<void, QString>> task, std::function<void()> done) {
    task.then(this, [this, done = std::move(done)](std::expected<void, QString> r) {
        if (!r)
            notice(r.error());
        else
            done();
    });
}

void Participants::taken_out(store::Answer<std::expected<void, QString>> task, std::string user) {
    // The rows follow the server's news of the channels; the room's back-end hears of it now.
    answered(std::move(task), [this, user = std::move(user)] {
        // The live state is read again when the answer comes, because the user may have left the
        // room since the request was made.
        if (live().voice && live().voice->media)
            live().voice->media->removed(user);
    });
}

// The pair is an identity and its new deafened state. A mute passes none, so its success needs
// nothing more here and only a failure is shown.
void Participants::moderated(store::Answer<std::expected<void, QString>> task,
                             std::optional<std::pair<std::string, bool>> deafen) {
    answered(std::move(task), [this, deafen = std::move(deafen)] {
        if (deafen && live().voice && live().voice->media)
            live().voice->media->moderated(deafen->first, deafen->second);
    });
}

// Runs on each change of the shell as well as on each slider step, so stored volumes reach members
// without a slider being touched. Without a room or its media it does nothing, and the settings
// keep the value until a later call.
void Participants::follow_volumes() {
    if (!live().voice || !live().voice->media)
        return;
    VoiceState &v = *live().voice;
    for (auto &send : volume_changes(v.room.members(), shell_->settings(), v.volumes))
        v.media->volume(std::move(send.identity), send.volume, send.screen);
}

Participants *ParticipantsDoor::of(QObject *shell) const {
    return entity_for_qml(shell, &Participants::of);
}

} // namespace wemb::shell::voice
