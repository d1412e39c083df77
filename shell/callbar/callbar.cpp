// The call bar, the picture-in-picture windows, their corner targets and the full-window stream: what
// each shows follows from the call and room state; a click unfolds the call or takes the user back to the
// room, and a drop on a corner target moves both windows there for good.
#include "shell/callbar/callbar.hpp"

#include "model/store_text.hpp"
#include "shell/calls/calls.hpp"
#include "shell/entity.hpp"
#include "shell/shell.hpp"
#include "ui/root.hpp"

namespace wemb::shell {

namespace callbar {

using wemb::calls::video::Feed;

// The corner numbers are those pip_drop() stores: 0 and 1 lie 72 from their edge, 2 and 3 lie 96.
// Any other number lands where 3 does, so a bad stored value still gives a place.
Corner corner(int pip_corner) {
    switch (pip_corner) {
    case 0:
        return {true, true, 16, 72};
    case 1:
        return {false, true, 16, 72};
    case 2:
        return {true, false, 16, 96};
    default:
        return {false, false, 16, 96};
    }
}

namespace {

// Skips feeds that have no picture yet, so callers can show the image at the returned index
// without testing it. The index holds only while the vector is unchanged.
std::optional<std::size_t> first(const std::vector<Feed> &feeds,
                                 const std::function<bool(const Feed &)> &ok) {
    for (std::size_t i = 0; i < feeds.size(); ++i)
        if (!feeds[i].image.isNull() && ok(feeds[i]))
            return i;
    return std::nullopt;
}

} // namespace

// Picks by kind before position: the other side's screen, their camera, the user's own camera,
// then the user's own screen. With feeds of the own camera at 0 and the other's camera at 1, the
// answer is 1. Without an own identity the sides can't be told apart, so a screen simply goes
// before a camera.
std::optional<std::size_t> call_feed(const std::vector<Feed> &feeds, const std::optional<std::string> &own) {
    if (own) {
        const std::string &me = *own;
        for (auto ok : std::initializer_list<std::function<bool(const Feed &)>>{
                 [&](const Feed &f) { return f.screen && f.identity != me; },
                 [&](const Feed &f) { return !f.screen && f.identity != me; },
                 [&](const Feed &f) { return !f.screen && f.identity == me; },
                 [&](const Feed &f) { return f.screen && f.identity == me; }})
            if (auto i = first(feeds, ok))
                return i;
        return std::nullopt;
    }
    if (auto i = first(feeds, [](const Feed &f) { return f.screen; }))
        return i;
    return first(feeds, [](const Feed &f) { return !f.screen; });
}

std::optional<std::size_t> voice_feed(const std::vector<Feed> &feeds,
                                      const std::optional<std::string> &focused) {
    // A focused track that is gone or has no picture yet falls through to the choice below instead
    // of leaving the window empty.
    if (focused)
        if (auto i = first(feeds, [&](const Feed &f) { return f.track == *focused; }))
            return i;
    if (auto i = first(feeds, [](const Feed &f) { return f.screen; }))
        return i;
    return first(feeds, [](const Feed &) { return true; });
}

// Works from its input alone and changes no state. Each part is filled only when its conditions
// hold; otherwise its fields keep their defaults.
Layer layer(const LayerInput &in) {
    using store::text::fill;
    using store::text::tr;
    Layer out;
    const call::CallState *c = in.call;
    const voice::VoiceState *v = in.voice;

    if (c && c->folded) {
        out.bar = true;
        out.bar_text = c->peer_name + QStringLiteral(" \u00B7 ") + call::status(*c, in.now);
        out.bar_label = fill("Вернуться к звонку: {line}", {{"line", store::utf8(out.bar_text)}});
        const bool on = c->session.microphone();
        out.mic_label = on ? tr("Выключить микрофон") : tr("Включить микрофон");
        out.mic_icon = on ? QStringLiteral("mic") : QStringLiteral("mic-off");
        out.end_label = tr("Завершить звонок");
    }

    const Corner place = corner(in.pip_corner);
    out.pip_left = place.left;
    out.pip_top = place.top;
    out.pip_side = place.side;
    out.pip_edge = place.edge;

    // An open dialog, an expanded stage or a room that isn't connected keeps the room's small
    // window away.
    if (in.dialogs == 0 && v && !v->expanded && v->room.phase() == wemb::calls::room::RoomPhase::Connected) {
        // The stage counts as in view when it is shown and a place is open, unless that place is a
        // chat other than the room's. With the room in chat 100, an open chat 200 brings up the
        // small window, while an open community doesn't, whatever its id.
        const bool stage_in_view = in.stage_shown && in.open.kind != Place::Kind::Nothing &&
                                   !(in.open.kind == Place::Kind::Chat && in.open.id != v->channel());
        if (!stage_in_view)
            if (auto i = voice_feed(v->feeds, v->focused)) {
                out.voice_pip = true;
                out.voice_picture = v->feeds[*i].image;
                out.voice_stream = voice::ShownStream::of(v->feeds[*i]);
                out.voice_name = v->title;
                out.voice_label = fill("Вернуться в голосовой канал {a0}. Перетащите в другой угол",
                                       {{"a0", store::utf8(v->title)}});
            }
    }

    // A voice room suppresses the call's window even when the room has no window of its own to
    // show, so the two never appear together.
    if (in.dialogs == 0 && !v && c && c->folded)
        if (auto i = call_feed(c->feeds, c->session.identity())) {
            out.call_pip = true;
            out.call_picture = c->feeds[*i].image;
            out.call_stream = voice::ShownStream::of(c->feeds[*i]);
            out.call_name = c->peer_name;
            out.call_label = fill("Развернуть звонок с собеседником {name}. Перетащите в другой угол",
                                  {{"name", store::utf8(c->peer_name)}});
        }

    // The targets depend on the drag and on there being something to move, not on whether either
    // window has a picture at this moment.
    out.corners = in.dragging && (v || (c && c->folded));

    // Unlike voice_feed(), this has no fallback: the full window shows the focused track or
    // nothing. The search ends at the first feed with that track, even if its picture is still
    // null.
    if (v && v->expanded && v->focused)
        for (const auto &f : v->feeds)
            if (f.track == *v->focused) {
                if (!f.image.isNull()) {
                    out.full = true;
                    out.full_picture = f.image;
                    out.full_stream = voice::ShownStream::of(f);
                }
                break;
            }
    out.leave_label = tr("Выйти из полноэкранного режима");
    out.leave_text = tr("Свернуть");
    return out;
}

} // namespace callbar

// --- The entity ------------------------------------------------------------------------------------

namespace callbar {

CallBar::CallBar(Shell &shell) : ui::Entity(&shell), shell_(shell) {
    setObjectName(QStringLiteral("call-bar"));
    connect(&shell_, &ui::Entity::changed, this, &CallBar::notify);
}

CallBar &CallBar::of(Shell &shell) {
    return entity_of<CallBar>(shell);
}

call::Live &CallBar::live() const {
    return call::Live::of(shell_);
}

CallBar *CallBarDoor::of(QObject *shell) const {
    return entity_for_qml(shell, &CallBar::of);
}

// Collects the current state afresh on each call. The call and voice pointers lead into the live
// state and are used only until layer() returns. With no root item, the dialog count keeps its
// default.
Layer CallBar::shown() const {
    LayerInput in;
    in.call = live().call ? &*live().call : nullptr;
    in.voice = live().voice ? &*live().voice : nullptr;
    in.stage_shown = shell_.stage_shown;
    in.open = shell_.open();
    if (auto *root = ui::RootItem::of(shell_.window()))
        in.dialogs = root->dialogs()->count();
    in.dragging = pip_dragging_;
    in.pip_corner = shell_.settings().pip_corner;
    in.now = shell_.context().clock->now();
    return layer(in);
}

void CallBar::call_bar_clicked() {
    if (!live().call)
        return;
    // Both the bar and the call's small window require a folded call, so clearing this one flag
    // removes the two together.
    live().call->folded = false;
    shell_.repaint();
}

void CallBar::call_bar_microphone() {
    call::Calls::of(shell_).step(wemb::calls::session::input::ToggleMicrophone{});
}

void CallBar::call_bar_end() {
    call::Calls::of(shell_).step(wemb::calls::session::input::Hangup{});
}

void CallBar::voice_pip_clicked() {
    if (!live().voice)
        return;
    // Copied before any navigation, so the steps below don't depend on the voice state staying as
    // it was while places are opened.
    const Place origin = live().voice->origin;
    const std::int64_t room = live().voice->channel();
    // Goes back to where the room was joined from. In a community the room's section is opened
    // too, but only while the stage's chat is shown. An origin of another kind opens nothing and
    // only the stage flag changes.
    if (origin.kind == Place::Kind::Chat)
        shell_.open_chat(origin.id);
    else if (origin.kind == Place::Kind::Community) {
        shell_.open_community(origin.id);
        if (shell_.stage_chat_shown)
            shell_.open_section(room);
    }
    shell_.stage_shown = true;
    shell_.repaint();
}

void CallBar::call_pip_clicked() {
    call_bar_clicked();
}

// A repeated value is dropped, so observers are notified only when a drag begins or ends. The flag
// belongs to this entity, hence its own notify() and not a repaint of the shell.
void CallBar::pip_drag(bool dragging) {
    if (dragging == pip_dragging_)
        return;
    pip_dragging_ = dragging;
    notify();
}

void CallBar::pip_drop(int corner) {
    // The range check also makes the narrowing to eight bits below lossless.
    if (corner < 0 || corner > 3)
        return;
    // With no settings object the drop isn't stored, and the next shown() reads the corner that
    // was set before.
    if (auto *global = shell_.context().settings.data())
        global->change([corner](wemb::settings::Settings &s) { s.pip_corner = std::uint8_t(corner); });
    shell_.repaint();
}

void CallBar::leave_full_window() {
    if (!live().voice || !live().voice->expanded)
        return;
    // The focused track is left as it is, so voice_feed() still prefers that stream if the room's
    // small window appears next.
    live().voice->expanded = false;
    shell_.repaint();
}

} // namespace callbar

} // namespace wemb::shell
