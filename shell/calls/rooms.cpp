// The voice room loop: a click on a voice channel enters its room, every input goes through the room's
// state machine, and its effects become server requests, back-end commands, chimes and timers; the
// back-end's events keep the room's view data and feed the machine.
#include "shell/calls/rooms.hpp"

#include "calls/demo.hpp"
#include "calls/process.hpp"
#include "model/faces.hpp"
#include "model/people.hpp"
#include "model/store_text.hpp"
#include "platform/system.hpp"
#include "shell/calls/calls.hpp"
#include "shell/calls/picker.hpp"
#include "shell/entity.hpp"
#include "shell/shell.hpp"
#include "ui/root.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace wemb::shell::voice {

namespace {

using namespace std::chrono_literals;
using wemb::calls::room::Room;
using wemb::calls::room::RoomPhase;
using wemb::calls::session::Effect;
using wemb::calls::session::Input;
using wemb::calls::session::Timer;
namespace fx = wemb::calls::session::effect;
namespace in = wemb::calls::session::input;
namespace ev = wemb::calls::media::event;
using chime::Chime;
using store::text::fill;
using store::text::tr;

// How long an ended room stays shown with its end.
constexpr auto kShownAfterEnd = 1600ms;
constexpr auto kPollEvery = 33ms;

wemb::calls::session::Attributes sorted(const wemb::calls::media::PeerAttributesMap &map) {
    return {map.begin(), map.end()};
}

} // namespace

QString taken_text(const std::vector<std::string> &names, const settings::Settings &settings) {
    if (names.empty())
        return {};
    std::vector<std::string> shown;
    for (const auto &name : names)
        shown.push_back(name == "sound"        ? settings.deafen_key.name()
                        : name == "microphone" ? settings.mute_key.name()
                                               : name);
    if (shown.size() == 1)
        return fill("Сочетание {key} занято другой программой", {{"key", shown[0]}});
    const std::string and_ = store::utf8(tr(" и "));
    std::string joined;
    for (std::size_t i = 0; i < shown.size(); ++i)
        joined += (i ? and_ : std::string()) + shown[i];
    return fill("Сочетания {a0} заняты другой программой", {{"a0", joined}});
}

Rooms::Rooms(Shell &shell) : ui::Entity(&shell), shell_(&shell) {
    setObjectName(QStringLiteral("voice-rooms"));
    const bool demo = shell.session() && shell.session()->demo();
    hooks.media_needs_call = demo;
    hooks.media = [demo](const std::optional<std::string> &call, std::int64_t channel,
                         std::vector<std::string> others) -> std::shared_ptr<wemb::calls::media::CallMedia> {
        if (demo)
            return wemb::calls::media::DemoRoomMedia::create(call.value_or(std::string()), channel,
                                                             std::move(others));
        return wemb::calls::process::ProcessMedia::start();
    };
    // One chime thread per window: the one-to-one call's.
    hooks.chime = [&shell](Chime c) {
        auto &calls = call::Calls::of(shell);
        if (calls.hooks.chime)
            calls.hooks.chime(c);
    };
    // The room's "sources" open the picker; a test may answer them itself.
    hooks.pick_screen = [&shell](const ev::Sources &sources) { pick_screen(shell, sources); };
    connect(&shell, &ui::Entity::changed, this, [this] { notify(); });
}

Rooms::~Rooms() = default;

Rooms &Rooms::of(Shell &shell) {
    return entity_of<Rooms>(shell);
}

call::Live &Rooms::live() const {
    return call::Live::of(*shell_);
}

store::Task &Rooms::requests() {
    if (!requests_)
        requests_ = std::make_unique<store::Task>();
    return *requests_;
}

VoiceState *Rooms::state() const {
    return live().voice ? &*live().voice : nullptr;
}

void Rooms::repaint() {
    shell_->repaint();
}

void Rooms::notice(const QString &text, ui::Toasts::Kind kind) {
    if (auto *root = ui::RootItem::of(shell_->window()))
        root->toasts()->push(text, kind);
}

void Rooms::chime(Chime c) {
    if (hooks.chime)
        hooks.chime(c);
}

// --- Entering and leaving --------------------------------------------------------------------------

bool Rooms::inside(std::int64_t channel) const {
    const VoiceState *v = state();
    return v && v->channel() == channel && v->room.phase() != RoomPhase::Left;
}

void Rooms::enter(std::int64_t channel, const QString &title, bool may_speak, bool may_video) {
    if (inside(channel)) {
        const VoiceState *v = state();
        if (v->origin.kind == Place::Kind::Community && shell_->stage_chat_shown)
            shell_->open_section(channel);
        shell_->stage_shown = true;
        repaint();
        return;
    }
    if (live().call) {
        notice(store::text::tr("Сначала завершите текущий звонок"), ui::Toasts::Kind::Info);
        return;
    }
    // The room the user is in is left first, with its own back-end.
    if (state())
        step(in::Hangup{});
    auto media = hooks.media ? hooks.media(std::nullopt, channel, {}) : nullptr;
    if (!media) {
        notice(store::text::tr("Звонки недоступны: не запустился модуль звонков"), ui::Toasts::Kind::Error);
        return;
    }
    // The back-end takes the audio choice before anything else; the demo's plays no sound.
    if (!hooks.media_needs_call)
        media->audio(wemb::calls::media::AudioChoice::of(shell_->settings()));
    auto [room, effects] = Room::entering(channel, may_speak);
    live().voice.emplace(shell_->open(), std::move(room), title, std::move(media), may_speak, may_video);
    timers_.clear();
    clearing_.reset();
    polling_.reset();
    // A new task per room: answers and events of an earlier room never reach this one.
    requests_ = std::make_unique<store::Task>();
    if (shell_->open().kind == Place::Kind::Community && shell_->stage_chat_shown)
        shell_->open_section(channel);
    shell_->stage_shown = true;
    run(std::move(effects));
    repaint();
}

void Rooms::start_result(store::Result<store::VoiceCall> r) {
    if (!r) {
        step(in::Failed{store::utf8(r.error())});
        return;
    }
    const std::string id = store::utf8(r->id);
    if (VoiceState *v = state()) {
        if (hooks.media_needs_call) {
            std::vector<std::string> others;
            const auto me = shell_->store().lists.connection.user_id;
            for (const auto &p : r->people)
                if (!me || p.id != QString::number(*me))
                    others.push_back(store::utf8(p.id));
            v->media = hooks.media ? hooks.media(id, v->channel(), std::move(others)) : nullptr;
            if (!v->media) {
                step(in::Failed{
                    store::utf8(store::text::tr("Звонки недоступны: не запустился модуль звонков"))});
                return;
            }
        }
        v->media->screens_on_demand(true);
        listen(v->media, v->channel());
    }
    step(in::Started{id});
}

void Rooms::join_result(store::Result<wemb_proto::v1::CallJoinResult> r) {
    if (!r) {
        step(in::Failed{store::utf8(r.error())});
        return;
    }
    if (VoiceState *v = state()) {
        if (auto why = call::unjoinable(v->media.get(), *r)) {
            step(in::Failed{*why});
            return;
        }
        if (v->media)
            v->media->relays(call::relays_of(*r));
        v->join = call::Join{r->url(), r->token(), r->identity()};
    }
    step(in::Joined{r->identity()});
}

// --- The loop -------------------------------------------------------------------------------------

void Rooms::step(Input input) {
    VoiceState *v = state();
    if (!v)
        return;
    const RoomPhase before = v->room.phase();
    const std::size_t members = v->room.members().size();
    const bool mic_before = v->room.microphone();
    auto effects = v->room.step(std::move(input));
    const RoomPhase after = v->room.phase();
    const std::int64_t channel = v->channel();

    if (live().sound_people) {
        const bool in_room = before == RoomPhase::Connected && after == RoomPhase::Connected;
        if ((after == RoomPhase::Connected && before != after) ||
            (in_room && v->room.members().size() > members))
            chime(Chime::Joined);
        else if ((in_room && v->room.members().size() < members) ||
                 (before == RoomPhase::Connected && after == RoomPhase::Left))
            chime(Chime::Left);
    }
    if (live().sound_microphone && mic_before != v->room.microphone())
        chime(v->room.microphone() ? Chime::On : Chime::Off);
    const std::optional<std::string> reason = v->room.reason();

    run(std::move(effects));

    if (before != RoomPhase::Left && after == RoomPhase::Left) {
        // A share ends with its room, and with it the hiding from captures.
        (void)wemb::system::hide_from_capture(false);
        if (reason)
            notice(store::text::tr(reason->c_str()), ui::Toasts::Kind::Error);
        clearing_ = std::make_unique<store::Task>();
        clearing_->after(*shell_->context().clock, kShownAfterEnd, [this, channel] {
            VoiceState *v = state();
            if (!v || v->channel() != channel || v->room.phase() != RoomPhase::Left)
                return;
            live().voice.reset();
            timers_.clear();
            requests_.reset();
            polling_.reset();
            repaint();
        });
    }
    repaint();
}

void Rooms::run(std::vector<Effect> effects) {
    auto &store = shell_->store();
    for (auto &effect : effects) {
        VoiceState *v = state();
        if (!v)
            return;
        const auto &call_id = v->room.join();
        if (call::command_media(v->media.get(), v->join, effect))
            continue;
        std::visit(
            [&](auto &e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, fx::Start>) {
                    store.voice_start(v->channel())
                        .then(requests().context(),
                              [this](store::Result<store::VoiceCall> r) { start_result(std::move(r)); });
                } else if constexpr (std::is_same_v<T, fx::Join>) {
                    if (call_id)
                        store.call_join(*call_id).then(
                            requests().context(), [this](store::Result<wemb_proto::v1::CallJoinResult> r) {
                                join_result(std::move(r));
                            });
                } else if constexpr (std::is_same_v<T, fx::Leave>) {
                    if (call_id)
                        store.call_leave(*call_id);
                } else if constexpr (std::is_same_v<T, fx::Schedule>) {
                    const std::uint64_t generation = ++v->timer_serial;
                    v->timers[e.timer] = generation;
                    auto &task = timers_[e.timer];
                    task = std::make_unique<store::Task>();
                    const Timer timer = e.timer;
                    const std::int64_t channel = v->channel();
                    task->after(*shell_->context().clock,
                                std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::duration<double>(e.seconds)),
                                [this, timer, generation, channel] {
                                    VoiceState *v = state();
                                    if (!v || v->channel() != channel)
                                        return;
                                    auto it = v->timers.find(timer);
                                    if (it != v->timers.end() && it->second == generation)
                                        step(in::Timer{timer});
                                });
                } else if constexpr (std::is_same_v<T, fx::Cancel>) {
                    v->timers.erase(e.timer);
                }
                // A room never declines or hangs up: those are the one-to-one call's.
            },
            effect);
    }
}

// --- Media events ---------------------------------------------------------------------------------

void Rooms::listen(const std::shared_ptr<wemb::calls::media::CallMedia> &media, std::int64_t channel) {
    if (!media)
        return;
    const std::weak_ptr<wemb::calls::media::CallMedia> whose = media;
    // The room's task ends the listener with its room. When the stream ends while the room still runs,
    // the back-end is gone: the room fails with a lost link instead of staying on screen frozen.
    auto current = [this, whose, channel] {
        VoiceState *v = state();
        return v && v->channel() == channel && !whose.expired() && v->media == whose.lock();
    };
    call::forward_events(
        media->events(), requests().guard(),
        [this, current](wemb::calls::media::MediaEvent e) {
            if (current())
                apply(std::move(e));
        },
        [this, current] {
            if (current() && state()->room.phase() != RoomPhase::Left) {
                spdlog::warn("the voice room's media back-end went away");
                step(in::Lost{});
            }
        });
}

bool Rooms::apply(wemb::calls::media::MediaEvent event) {
    if (!state())
        return false;
    std::visit(
        [this](auto &e) {
            using T = std::decay_t<decltype(e)>;
            VoiceState *v = state();
            if constexpr (std::is_same_v<T, ev::Connected>) {
                step(in::Connected{});
            } else if constexpr (std::is_same_v<T, ev::Lost>) {
                step(in::Lost{});
            } else if constexpr (std::is_same_v<T, ev::PeerJoined>) {
                step(in::PeerJoined{sorted(e.attributes), e.identity});
            } else if constexpr (std::is_same_v<T, ev::PeerLeft>) {
                v->sharers.erase(e.identity);
                v->watched.erase(e.identity);
                v->unheard.erase(e.identity);
                step(in::PeerLeft{e.identity});
            } else if constexpr (std::is_same_v<T, ev::PeerAttributes>) {
                step(in::PeerAttributes{sorted(e.attributes), e.identity});
            } else if constexpr (std::is_same_v<T, ev::PeerTracks>) {
                step(in::PeerTracks{e.microphone, e.camera, e.identity});
            } else if constexpr (std::is_same_v<T, ev::Speaking>) {
                step(in::Speaking{e.identities});
            } else if constexpr (std::is_same_v<T, ev::Hearing>) {
                step(in::Deafen{!e.on});
            } else if constexpr (std::is_same_v<T, ev::Unheard>) {
                // Said when the first one goes unheard, not for each of them.
                const bool none = v->unheard.empty();
                if (!e.on)
                    v->unheard.erase(e.identity);
                else if (v->unheard.insert(e.identity).second && none)
                    notice(
                        store::text::tr("Не всех участников слышно: голосов больше, чем можно слушать сразу"),
                        ui::Toasts::Kind::Warning);
            } else if constexpr (std::is_same_v<T, ev::Video>) {
                video(std::move(e));
            } else if constexpr (std::is_same_v<T, ev::VideoGone>) {
                video_gone(e.track);
            } else if constexpr (std::is_same_v<T, ev::Sources>) {
                if (hooks.pick_screen)
                    hooks.pick_screen(e);
            } else if constexpr (std::is_same_v<T, ev::Sharing>) {
                v->sharing = e.state == wemb::calls::media::ShareState::On;
                if (!v->sharing)
                    (void)wemb::system::hide_from_capture(false);
                if (e.state == wemb::calls::media::ShareState::Failed)
                    notice(store::text::tr("Не удалось показать экран"), ui::Toasts::Kind::Error);
                repaint();
            } else if constexpr (std::is_same_v<T, ev::NoCamera>) {
                notice(store::text::tr("Камера не найдена"), ui::Toasts::Kind::Error);
                if (v->room.camera())
                    step(in::ToggleCamera{});
            } else if constexpr (std::is_same_v<T, ev::Screen>) {
                if (e.on) {
                    if (v->sharers.insert(e.identity).second)
                        repaint();
                } else {
                    v->watched.erase(e.identity);
                    if (v->sharers.erase(e.identity))
                        repaint();
                }
            } else if constexpr (std::is_same_v<T, ev::Quality>) {
                v->quality = static_cast<std::uint8_t>(e.quality);
                repaint();
            } else if constexpr (std::is_same_v<T, ev::Shortcut>) {
                if (e.kind == wemb::calls::media::ShortcutKind::Sound || v->deafened)
                    toggle_deafen();
                else if (v->may_speak)
                    step(in::ToggleMicrophone{});
            } else if constexpr (std::is_same_v<T, ev::ShortcutsTaken>) {
                if (!e.keys.empty())
                    notice(taken_text(e.keys, shell_->settings()), ui::Toasts::Kind::Warning);
            }
            // Levels and device lists are the settings tab's.
        },
        event);
    return state() != nullptr;
}

void Rooms::video(ev::Video e) {
    VoiceState *v = state();
    take_video(v->feeds, e);
    if (!v->polling) {
        v->polling = true;
        polling_ = std::make_unique<store::Task>();
        poll(v->channel());
    }
}

void Rooms::video_gone(const std::string &track) {
    VoiceState *v = state();
    if (v->focused == track) {
        v->focused.reset();
        v->expanded = false;
    }
    std::erase_if(v->feeds, [&](const wemb::calls::video::Feed &f) { return f.track == track; });
    repaint();
}

void Rooms::poll(std::int64_t channel) {
    polling_->after(*shell_->context().clock, kPollEvery, [this, channel] {
        VoiceState *v = state();
        if (!v || v->channel() != channel)
            return;
        if (v->feeds.empty()) {
            v->polling = false;
            return;
        }
        // New frames on the stage redraw its pictures alone, a first picture the stage (it may add a
        // tile); elsewhere the window's video views redraw.
        const auto before = pictured(v->feeds);
        if (poll_feeds(v->feeds)) {
            if (shell_->layout().centre != Centre::Stage || v->expanded) {
                repaint();
            } else if (pictured(v->feeds) != before) {
                notify();
            } else {
                ++frames_;
                Q_EMIT frames_changed();
            }
        }
        poll(channel);
    });
}

// --- The room's actions ---------------------------------------------------------------------------

void Rooms::press(Press p) {
    VoiceState *v = state();
    if (!v)
        return;
    switch (p) {
    case Press::Microphone:
        if (v->may_speak)
            step(in::ToggleMicrophone{});
        break;
    case Press::Deafen:
        toggle_deafen();
        break;
    case Press::Camera:
        if (v->may_video)
            step(in::ToggleCamera{});
        break;
    case Press::Share:
    case Press::Unshare:
        if (v->may_video)
            share();
        break;
    case Press::Leave:
        step(in::Hangup{});
        break;
    }
}

void Rooms::toggle_deafen() {
    VoiceState *v = state();
    // A moderator's silence is not the user's to lift.
    if (!v || v->room.deafened())
        return;
    const bool was = v->deafened;
    v->deafened = !was;
    if (v->media)
        v->media->deafen(v->deafened);
    if (v->room.microphone() != was) {
        if (v->deafened || v->may_speak)
            step(in::ToggleMicrophone{});
        else if (live().sound_microphone)
            chime(Chime::On);
    } else if (live().sound_microphone) {
        chime(was ? Chime::On : Chime::Off);
    }
    repaint();
}

void Rooms::press_feed(const std::string &track, unsigned clicks) {
    VoiceState *v = state();
    if (!v)
        return;
    if (clicks < 2) {
        if (v->focused == track)
            v->focused.reset();
        else
            v->focused = track;
    } else {
        v->focused = track;
        v->expanded = true;
    }
    repaint();
}

void Rooms::watch_screen(const std::string &identity, bool on) {
    VoiceState *v = state();
    if (!v)
        return;
    if (on) {
        v->watched.insert(identity);
    } else {
        v->watched.erase(identity);
        const bool focused_screen =
            v->focused &&
            std::any_of(v->feeds.begin(), v->feeds.end(), [&](const wemb::calls::video::Feed &f) {
                return f.screen && f.identity == identity && f.track == *v->focused;
            });
        if (focused_screen) {
            v->focused.reset();
            v->expanded = false;
        }
    }
    if (v->media)
        v->media->watch(identity, on);
    repaint();
}

void Rooms::share() {
    VoiceState *v = state();
    if (!v || !v->media)
        return;
    if (v->sharing)
        v->media->unshare();
    else
        v->media->sources();
    repaint();
}

// --- The stage -------------------------------------------------------------------------------------

QSizeF &stage_room() {
    thread_local QSizeF room{800, 450};
    return room;
}

QImage Rooms::picture(const QString &track, quint64) const {
    const VoiceState *v = state();
    return v ? voice::picture(v->feeds, track) : QImage();
}

StagePlan Rooms::stage() const {
    StageInput in;
    in.voice = state();
    in.stage_shown = shell_->stage_shown;
    in.stage_quiet = shell_->stage_quiet;
    in.stage_chat = shell_->stage_chat_shown;
    in.community_shown = shell_->open().kind == Place::Kind::Community;
    if (auto *people = shell_->people(); people && people->account())
        in.own_name = people->account()->full_name;
    in.community = shell_->store().community ? &*shell_->store().community : nullptr;
    in.own_user = shell_->store().lists.connection.user_id;
    in.area = stage_room();
    if (in.community) {
        in.own_name = people::name(shell_->store(), shell_->people(), in.own_user.value_or(0), in.own_name,
                                   people::Place{in.community->id});
        in.name = [this, place = people::Place{in.community->id}](std::int64_t user, const QString &listed) {
            return people::name(shell_->store(), shell_->people(), user, listed, place);
        };
    }
    return stage_plan(in);
}

void Rooms::press_tile(const QString &track, int clicks) {
    press_feed(track.toStdString(), clicks < 1 ? 1u : unsigned(clicks));
}

void Rooms::watch(const QString &identity, bool on) {
    watch_screen(identity.toStdString(), on);
}

void Rooms::stop_tile(const QString &identity, bool own) {
    if (own)
        share();
    else
        watch_screen(identity.toStdString(), false);
}

void Rooms::toggle_quiet() {
    shell_->stage_quiet = !shell_->stage_quiet;
    repaint();
}

void Rooms::toggle_chat() {
    const bool was = shell_->stage_chat_shown;
    shell_->stage_chat_shown = !was;
    // Turned on over a community: the room's channel opens beside the stage, which stays.
    if (!was && shell_->open().kind == Place::Kind::Community && state()) {
        shell_->open_section(state()->channel());
        shell_->stage_shown = true;
    }
    repaint();
}

void Rooms::measured(double width, double height) {
    QSizeF &room = stage_room();
    const QSizeF now{width, height};
    const bool same = room == now && !std::isnan(width) && !std::isnan(height);
    room = now;
    if (!same)
        repaint();
}

Rooms *RoomDoor::of(QObject *shell) const {
    return entity_for_qml(shell, &Rooms::of);
}

} // namespace wemb::shell::voice
