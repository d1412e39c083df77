// The one-to-one call loop: a call starts from a chat or rings from a push, every input goes through the
// call's state machine, and its effects become server requests, back-end commands, chimes and timers.
#include "shell/calls/calls.hpp"

#include "calls/demo.hpp"
#include "calls/process.hpp"
#include "model/store_text.hpp"
#include "platform/system.hpp"
#include "runtime/background.hpp"
#include "shell/calls/picker.hpp"
#include "shell/calls/rooms.hpp"
#include "shell/calls/volume.hpp"
#include "shell/entity.hpp"
#include "shell/shell.hpp"
#include "ui/enums.hpp"
#include "ui/root.hpp"

#include <QGuiApplication>
#include <QWindow>

#include <spdlog/spdlog.h>

#include <type_traits>

namespace wemb::shell::call {

namespace {

using namespace std::chrono_literals;
using wemb::calls::session::CallPhase;
using wemb::calls::session::Effect;
using wemb::calls::session::Input;
using wemb::calls::session::Session;
using wemb::calls::session::Timer;
namespace fx = wemb::calls::session::effect;
namespace in = wemb::calls::session::input;
namespace ev = wemb::calls::media::event;
using chime::Chime;
using store::text::tr;

// In seconds as a double, the form in which a Schedule effect carries its delay.
constexpr double kRingSeconds = 60.0;
// How long an ended call stays shown with its end.
constexpr auto kShownAfterEnd = 1600ms;
// About thirty looks a second for new video frames.
constexpr auto kPollEvery = 33ms;

wemb::calls::session::Attributes sorted(const wemb::calls::media::PeerAttributesMap &map) {
    return {map.begin(), map.end()};
}

} // namespace

// Runs the effects that are commands to the media back-end and returns true for them, even when
// there is no back-end and the command is dropped. False means the effect is of another kind and
// still untouched, so the caller must handle it.
bool command_media(wemb::calls::media::CallMedia *media, const std::optional<Join> &join, Effect &effect) {
    return std::visit(
        [&](auto &e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, fx::Connect>) {
                // Connecting needs the server's answer to the join as well as a back-end. Whoever
                // steps a session with Joined has to store that answer first, or the command is
                // dropped here.
                if (join && media)
                    media->connect(join->url, join->token, join->identity, e.microphone, e.camera);
            } else if constexpr (std::is_same_v<T, fx::Disconnect>) {
                if (media)
                    media->disconnect();
            } else if constexpr (std::is_same_v<T, fx::Microphone>) {
                if (media)
                    media->microphone(e.on);
            } else if constexpr (std::is_same_v<T, fx::Camera>) {
                if (media)
                    media->camera(e.on);
            } else if constexpr (std::is_same_v<T, fx::Publish>) {
                // The attributes are moved out, so the effect is spent after this call.
                if (media)
                    media->publish(std::move(e.attributes));
            } else if constexpr (std::is_same_v<T, fx::FrameKey>) {
                if (media)
                    media->frame_key(e.identity, e.index, e.key.bytes());
            } else {
                return false;
            }
            return true;
        },
        effect);
}

// Turns the servers in the join answer into the back-end's own form, each with its addresses, user
// name and credential, in the order the server gave them.
std::vector<wemb::calls::media::Relay> relays_of(const wemb_proto::v1::CallJoinResult &join) {
    std::vector<wemb::calls::media::Relay> relays;
    for (const auto &s : join.ice_servers())
        relays.push_back({{s.urls().begin(), s.urls().end()}, s.username(), s.credential()});
    return relays;
}

// Returns the reason this back-end cannot join the room, as text for a Failed input, or nothing
// when the call may go on. Having no back-end at all is not a reason here.
std::optional<std::string> unjoinable(const wemb::calls::media::CallMedia *media,
                                      const wemb_proto::v1::CallJoinResult &join) {
    if (!media || media->joins(join.url()))
        return std::nullopt;
    return store::utf8(tr(wemb::calls::session::no_room_client));
}

// Passes the back-end's events on one by one through the guard, in the order they arrive, and
// calls ended after the last one. When the guard no longer takes a post, the loop stops at once
// and ended is not called.
void forward_events(wemb::calls::media::Events events, std::shared_ptr<store::Guard> guard,
                    std::function<void(wemb::calls::media::MediaEvent)> each, std::function<void()> ended) {
    // The lambda captures nothing and takes all it needs by value. Parameters are kept in the
    // coroutine's own frame, while captures would live in the lambda object, which is gone once
    // this function has returned and the pump still runs.
    auto pump = [](wemb::calls::media::Events events, std::shared_ptr<store::Guard> guard,
                   std::function<void(wemb::calls::media::MediaEvent)> each,
                   std::function<void()> ended) -> boost::asio::awaitable<void> {
        while (auto e = co_await events.recv())
            if (!guard->post([each, e = std::move(*e)]() mutable { each(std::move(e)); }))
                co_return;
        guard->post(ended);
    };
    (void)wemb_runtime::background(
        pump(std::move(events), std::move(guard), std::move(each), std::move(ended)));
}

// How loudly an incoming call asks for the user: not at all when the main window has the focus, a
// mere alert when another window of the program has it, so that the focus is not taken from there,
// and a raise when none has.
Attention attention(bool main_active, bool other_active) {
    if (main_active)
        return Attention::None;
    return other_active ? Attention::Alert : Attention::Raise;
}

Calls::Calls(Shell &shell) : ui::Entity(&shell), shell_(&shell) {
    setObjectName(QStringLiteral("call-views"));
    const bool demo = shell.session() && shell.session()->demo();
    // A demo session needs no media program, so its calls are available without one being found.
    hooks.available = [demo] { return demo || wemb::calls::process::program().has_value(); };
    // The demo back-end is made for a known call id, and an outgoing call has none until the
    // server answers. This flag makes start_call leave the back-end to the reply in run_effects.
    hooks.media_needs_call = demo;
    hooks.media = [demo](const std::optional<std::string> &call,
                         const std::string &peer) -> std::shared_ptr<wemb::calls::media::CallMedia> {
        if (demo)
            return call ? wemb::calls::media::DemoMedia::create(*call, peer) : nullptr;
        return wemb::calls::process::ProcessMedia::start();
    };
    hooks.chime = [this](Chime c) {
        // The chime thread starts with the first chime of the window.
        if (!chimes_)
            chimes_.emplace(chime::Chimes::start());
        chimes_->play(c);
    };
    hooks.attend = [this](Attention a) {
        QWindow *window = shell_->window();
        if (a == Attention::None || !window)
            return;
        // Zero sets no time limit: the alert lasts until the window becomes active.
        window->alert(0);
        if (a == Attention::Raise) {
            // A raise given by the context takes the place of the steps below, which restore a
            // minimised window and then ask for the focus.
            if (shell_->context().raise)
                shell_->context().raise();
            else {
                if (window->windowStates() & Qt::WindowMinimized)
                    window->showNormal();
                window->requestActivate();
            }
        }
    };
    // A change of the shell is passed on as a change of this entity, so views bound to it read the
    // call's state again.
    connect(&shell, &ui::Entity::changed, this, [this] { notify(); });
}

Calls::~Calls() = default;

Calls &Calls::of(Shell &shell) {
    return entity_of<Calls>(shell);
}

// The call and the room are kept in the shell's Live, not here, so other parts such as the call
// bar read and change the same state.
Live &Calls::live() const {
    return call::Live::of(*shell_);
}

// The task behind the current call's server replies and media events. It is replaced when a call
// starts and dropped when the call is cleared; in between this makes one on demand, so callers
// need not check.
store::Task &Calls::requests() {
    if (!requests_)
        requests_ = std::make_unique<store::Task>();
    return *requests_;
}

// A pointer into the optional that holds the call, or null. It dangles once the call is cleared or
// replaced, so callbacks that run later ask for it again instead of keeping it.
CallState *Calls::state() const {
    return live().call ? &*live().call : nullptr;
}

void Calls::repaint() {
    shell_->repaint();
}

// Without a root item in the window the notice is dropped.
void Calls::notice(const QString &text, bool error) {
    if (auto *root = ui::RootItem::of(shell_->window()))
        root->toasts()->push(text, error ? ui::Toasts::Kind::Error : ui::Toasts::Kind::Info);
}

void Calls::chime(Chime c) {
    if (hooks.chime)
        hooks.chime(c);
}

// Null when the hook is unset or could not give a back-end; the caller decides what that means for
// the call.
std::shared_ptr<wemb::calls::media::CallMedia> Calls::make_media(const std::optional<std::string> &call,
                                                                 const std::string &peer) {
    auto media = hooks.media ? hooks.media(call, peer) : nullptr;
    // The back-end takes the audio choice before anything else.
    if (media)
        media->audio(wemb::calls::media::AudioChoice::of(shell_->settings()));
    return media;
}

// --- Starting and ringing -------------------------------------------------------------------------

void Calls::start_call(const store::Chat &chat, bool video) {
    // The state also holds a call that has just ended while its end is still shown, so a new call
    // has to wait for that to pass too.
    if (live().call) {
        notice(store::text::tr("Сначала завершите текущий звонок"), false);
        return;
    }
    // Only a chat with one other person can be called; for a group or the saved messages nothing
    // happens and nothing is said.
    if (!chat.peer || chat.is_group || chat.is_saved)
        return;
    const std::string peer = std::to_string(*chat.peer);
    Session session(CallPhase::Calling, std::nullopt, peer, video);
    // The first effects of an outgoing call are written out here, while Session::incoming returns
    // its own. The ring timer starts along with the request, so the time the server takes counts
    // towards the 60 seconds.
    std::vector<Effect> effects{fx::Start{}, fx::Schedule{Timer::Ring, kRingSeconds}};
    std::shared_ptr<wemb::calls::media::CallMedia> media;
    // Made before any state is set, so a back-end that does not start leaves a notice and no
    // half-begun call.
    if (!hooks.media_needs_call) {
        media = make_media(std::nullopt, peer);
        if (!media) {
            notice(store::text::tr("Звонки недоступны: не запустился модуль звонков"), true);
            return;
        }
    }
    CallState &c = live().call.emplace(std::move(session));
    c.peer = peer;
    c.peer_name = chat.name;
    c.mobile_account_id = chat.mobile_account_id;
    c.media = std::move(media);
    c.chat_id = chat.id;
    c.color_id = chat.peer_or_id;
    requests_ = std::make_unique<store::Task>();
    // step() chimes on a change of phase, and this call begins in Calling without one, so the
    // first sound is made here.
    if (live().sound_ringing)
        chime(Chime::Ringback);
    run_effects(std::move(effects));
    repaint();
}

// Sorts news by whose call it is. The room's call and the current call are matched by id first;
// what is left can only be a new call, and it has to pass the checks below before it rings.
void Calls::on_call_news(const wemb_proto::v1::CallFrame &frame) {
    if (!frame.has_call())
        return;
    const auto &call = frame.call();
    // The voice room's own call goes to the room.
    if (const auto &room = live().voice; room && room->room.join() == call.id()) {
        voice::Rooms::of(*shell_).step(in::News{frame.event(), call});
        return;
    }
    // News of a voice call other than the room's own concerns nobody here.
    if (call.kind() == "voice")
        return;
    CallState *current = state();
    // An outgoing call has no id until the server has answered, so until then no news can match
    // it.
    if (current && current->session.call_id() && *current->session.call_id() == call.id()) {
        step(in::News{frame.event(), call});
        return;
    }
    if (frame.event() != "incoming" || call.kind() != "direct")
        return;
    auto &store = shell_->store();
    // One call at a time: a second caller gets a busy line, also while the end of the last call is
    // still on the screen.
    if (current) {
        store.call_busy(call.id());
        return;
    }
    // A call created by the user's own account, as one started on another device would be, does
    // not ring here.
    const auto me = store.lists.connection.user_id;
    if (me && std::to_string(*me) == call.created_by())
        return;
    const auto chat_id = store::decimal_id(call.conversation_id());
    if (!chat_id)
        return;
    // The first match wins, the open chats before the archived ones. The chat may be in neither
    // list; the call then rings with a general title, no account and colour 0.
    const store::Chat *chat = nullptr;
    for (const auto *list : {&store.lists.chats, &store.lists.archived})
        for (const auto &c : *list)
            if (!chat && c.id == *chat_id)
                chat = &c;
    // A blocked person's call never rings: it is answered as a busy line, which tells them nothing more.
    if (chat && chat->blocked) {
        store.call_busy(call.id());
        return;
    }
    auto media = make_media(call.id(), call.created_by());
    if (!media)
        return;
    auto [session, effects] = Session::incoming(call.id(), call.created_by(), call.video());
    CallState &c = live().call.emplace(std::move(session));
    c.peer = call.created_by();
    c.peer_name = chat ? chat->name : store::text::tr("Звонок");
    c.mobile_account_id = chat ? chat->mobile_account_id : std::nullopt;
    c.media = media;
    c.chat_id = *chat_id;
    c.color_id = chat ? chat->peer_or_id : 0;
    // Set before listen(), which takes the guard for the media events from this task.
    requests_ = std::make_unique<store::Task>();
    if (live().sound_ringing)
        chime(Chime::Ring);
    // The back-end is there and the id is known, so listening begins at once; an outgoing call
    // does this when the server has answered its start.
    listen(media);
    run_effects(std::move(effects));
    if (hooks.attend) {
        // The check for a null main window matters: with no window and no focus both pointers are
        // null, and comparing them alone would count as the main window being active.
        const QWindow *main = shell_->window();
        const QWindow *focused = QGuiApplication::focusWindow();
        hooks.attend(attention(main && focused == main, focused && focused != main));
    }
    repaint();
}

// --- The loop -------------------------------------------------------------------------------------

void Calls::step(Input input) {
    // The one way into the state machine: hands the input to the session, sounds what changed,
    // runs the effects, and has the call cleared once it has ended. Without a call the input is
    // dropped.
    CallState *c = state();
    if (!c)
        return;
    // Taken before the input is handled, since the chimes and the clearing below depend on what
    // changed and not on the state alone.
    const CallPhase before = c->phase();
    const bool was_live = c->live();
    const bool mic_before = c->session.microphone();
    if (was_live)
        c->session.handle(std::move(input));
    auto effects = c->session.take_effects();
    const CallPhase after = c->phase();

    if (after != before) {
        if (after == CallPhase::Calling || after == CallPhase::Ringing) {
            if (live().sound_ringing)
                chime(after == CallPhase::Calling ? Chime::Ringback : Chime::Ring);
        } else {
            // Quiet goes out for each move to a phase that does not ring, whatever the sound
            // settings say.
            chime(Chime::Quiet);
        }
        if (live().sound_people) {
            // The parting sound needs a talk that had begun: a call declined or given up while
            // ringing ends without it.
            if ((before == CallPhase::Active || before == CallPhase::Reconnecting) &&
                after == CallPhase::Ended)
                chime(Chime::Left);
            // Only the way from Connecting counts, so coming back from Reconnecting does not sound
            // as if someone had joined again.
            if (before == CallPhase::Connecting && after == CallPhase::Active)
                chime(Chime::Joined);
        }
    } else if (mic_before != c->session.microphone() && live().sound_microphone) {
        // Reached only when the phase stayed the same, so a microphone change that comes with a
        // new phase has no sound of its own.
        chime(c->session.microphone() ? Chime::On : Chime::Off);
    }
    // Set once, on the first Active. After a reconnection the time goes on from the start of the
    // talk and not from zero.
    if (after == CallPhase::Active && !c->talk_since)
        c->talk_since = shell_->context().clock->now();

    run_effects(std::move(effects));
    follow_volumes();

    // True only for the input that ended the call. Later inputs find it no longer live, so they do
    // not start the wait anew.
    if (was_live && state() && !state()->live()) {
        clearing_ = std::make_unique<store::Task>();
        clearing_->after(*shell_->context().clock, kShownAfterEnd, [this] {
            // Looked at again when the time is up, so that only an ended call is cleared and never
            // a running one.
            if (live().call && !live().call->live()) {
                live().call.reset();
                // The timers go with the call: the numbers that mark them start again in the next
                // CallState, so an old timer could otherwise match a new one.
                timers_.clear();
                requests_.reset();
                ticking_.reset();
                polling_.reset();
                repaint();
            }
        });
    }
    repaint();
}

// Carries out the effects in the order the session gave them. Media commands go to command_media;
// requests and timers are handled here, and their answers come back as new inputs through step().
void Calls::run_effects(std::vector<Effect> effects) {
    auto &store = shell_->store();
    for (auto &effect : effects) {
        // Asked for anew for each effect, so the rest of the list is dropped should the call be
        // gone.
        CallState *c = state();
        if (!c)
            return;
        const auto &call_id = c->session.call_id();
        auto *media = c->media.get();
        if (command_media(media, c->join, effect))
            continue;
        std::visit(
            [&](auto &e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, fx::Start>) {
                    store.call_start(c->chat_id, c->session.video())
                        .then(requests().context(),
                              [this](store::Result<std::pair<std::string, std::string>> r) {
                                  // The answer may come when the call has already been cleared;
                                  // there is nothing to step then.
                                  if (!state())
                                      return;
                                  if (!r) {
                                      step(in::Failed{store::utf8(r.error())});
                                      return;
                                  }
                                  const std::string id = r->first;
                                  CallState *c = state();
                                  // The case of a back-end that needs the call's id: start_call
                                  // left it out, and now the id is known. If it cannot be made,
                                  // the call fails with the same text as in start_call.
                                  if (!c->media) {
                                      c->media = make_media(id, c->peer);
                                      if (!c->media) {
                                          step(in::Failed{store::utf8(store::text::tr(
                                              "Звонки недоступны: не запустился модуль звонков"))});
                                          return;
                                      }
                                  }
                                  // Listening comes before the step, because the effects of
                                  // Started may already set the back-end to work.
                                  listen(c->media);
                                  step(in::Started{id});
                              });
                } else if constexpr (std::is_same_v<T, fx::Join>) {
                    // Returns from the visitor alone; the loop goes on with the next effect.
                    if (!call_id)
                        return;
                    store.call_join(*call_id).then(requests().context(),
                                                   [this](store::Result<wemb_proto::v1::CallJoinResult> r) {
                                                       if (!state())
                                                           return;
                                                       if (!r) {
                                                           step(in::Failed{store::utf8(r.error())});
                                                           return;
                                                       }
                                                       CallState *c = state();
                                                       // Asked before anything is handed to the back-end,
                                                       // so a room it cannot join fails the call with a
                                                       // text for the user.
                                                       if (auto why = unjoinable(c->media.get(), *r)) {
                                                           step(in::Failed{*why});
                                                           return;
                                                       }
                                                       // The relays and the join details must be in place
                                                       // before Joined is stepped: a Connect effect reads
                                                       // c->join, and without it command_media drops the
                                                       // command.
                                                       if (c->media)
                                                           c->media->relays(relays_of(*r));
                                                       c->join = Join{r->url(), r->token(), r->identity()};
                                                       step(in::Joined{r->identity()});
                                                   });
                } else if constexpr (std::is_same_v<T, fx::Decline>) {
                    // The flag tells a declined call, true, from one that was hung up, false.
                    if (call_id)
                        store.call_finish(*call_id, true);
                } else if constexpr (std::is_same_v<T, fx::Hangup>) {
                    if (call_id)
                        store.call_finish(*call_id, false);
                } else if constexpr (std::is_same_v<T, fx::Leave>) {
                    // The voice room's; a personal call never asks for it.
                } else if constexpr (std::is_same_v<T, fx::Schedule>) {
                    // Each schedule gets a new number, and the callback acts only if its number is
                    // still the one on record. If a timer is set as 1 and then again as 2, a late
                    // callback with 1 finds 2 and does nothing.
                    const std::uint64_t generation = ++c->timer_serial;
                    c->timers[e.timer] = generation;
                    auto &task = timers_[e.timer];
                    task = std::make_unique<store::Task>();
                    const Timer timer = e.timer;
                    // The session counts in fractional seconds and the clock in whole nanoseconds:
                    // 60.0 becomes 60,000,000,000.
                    task->after(*shell_->context().clock,
                                std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::duration<double>(e.seconds)),
                                [this, timer, generation] {
                                    CallState *c = state();
                                    if (!c)
                                        return;
                                    auto it = c->timers.find(timer);
                                    if (it != c->timers.end() && it->second == generation)
                                        step(in::Timer{timer});
                                });
                } else if constexpr (std::is_same_v<T, fx::Cancel>) {
                    // Taking the number off the record is enough: the task may still run out, but
                    // its callback finds no entry and does nothing.
                    c->timers.erase(e.timer);
                }
            },
            effect);
    }
}

// Brings the back-end's volumes for the peer in line with the settings. It runs after each step
// and sends only what differs from the last values sent, so most calls of it send nothing.
void Calls::follow_volumes() {
    CallState *c = state();
    if (!c || !c->media || !c->session.peer())
        return;
    const std::string &identity = c->session.peer()->first;
    const auto &s = shell_->settings();
    // The volumes are stored under the user, while the back-end is addressed by the full identity
    // the peer has in this call.
    const std::string peer = std::string(wemb::calls::session::user_of(identity));
    const float voice = voice::stored_volume(s, peer, false);
    const float screen = voice::stored_volume(s, peer, true);
    const auto &last = c->applied_volumes;
    // A new identity has had no volume set yet, so both values go out even if they equal the last
    // ones. For the same identity, moving the voice from 1.0 to 0.5 sends the voice alone.
    const bool fresh = !last || last->identity != identity;
    if (!fresh && last->voice == voice && last->screen == screen)
        return;
    if (fresh || last->voice != voice)
        c->media->volume(identity, voice, false);
    if (fresh || last->screen != screen)
        c->media->volume(identity, screen, true);
    c->applied_volumes = Volumes{identity, voice, screen};
}

// --- Media events ---------------------------------------------------------------------------------

void Calls::listen(const std::shared_ptr<wemb::calls::media::CallMedia> &media) {
    if (!media)
        return;
    // Held weakly, so that the callbacks do not keep a back-end alive that the call has let go.
    const std::weak_ptr<wemb::calls::media::CallMedia> whose = media;
    auto guard = requests().guard();
    // When the stream ends while its call still runs, the back-end is gone and the call cannot go on.
    auto current = [this, whose] {
        CallState *c = state();
        // The test for an expired back-end is needed: lock() would then give null, which equals
        // the media of a call that has none, and late events would pass as current.
        return c && !whose.expired() && c->media == whose.lock();
    };
    forward_events(
        media->events(), guard,
        [this, current](wemb::calls::media::MediaEvent e) {
            if (current())
                apply(std::move(e));
        },
        [this, current] {
            // An ended call loses its back-end in the normal course of things; only for a live one
            // is the end of the stream a loss.
            if (current() && state()->live()) {
                spdlog::warn("the call's media back-end went away");
                step(in::Lost{});
            }
        });
    // The seconds start with the listening; a new task takes the place of the one from an earlier
    // call.
    ticking_ = std::make_unique<store::Task>();
    tick();
}

// Repaints once a second so that the shown talk time moves on, then sets itself again. It stops by
// itself once there is no call.
void Calls::tick() {
    ticking_->after(*shell_->context().clock, 1s, [this] {
        if (!state())
            return;
        repaint();
        tick();
    });
}

// Translates the back-end's events into inputs of the session or handles them here when they
// concern only the view. Returns whether there is still a call afterwards.
bool Calls::apply(wemb::calls::media::MediaEvent event) {
    if (!state())
        return false;
    std::visit(
        [this](auto &e) {
            using T = std::decay_t<decltype(e)>;
            CallState *c = state();
            if constexpr (std::is_same_v<T, ev::Connected>) {
                step(in::Connected{});
            } else if constexpr (std::is_same_v<T, ev::Lost>) {
                step(in::Lost{});
            } else if constexpr (std::is_same_v<T, ev::PeerJoined>) {
                step(in::PeerJoined{sorted(e.attributes), e.identity});
            } else if constexpr (std::is_same_v<T, ev::PeerLeft>) {
                step(in::PeerLeft{e.identity});
            } else if constexpr (std::is_same_v<T, ev::PeerAttributes>) {
                step(in::PeerAttributes{sorted(e.attributes), e.identity});
            } else if constexpr (std::is_same_v<T, ev::PeerTracks>) {
                step(in::PeerTracks{e.microphone, e.camera, e.identity});
            } else if constexpr (std::is_same_v<T, ev::Video>) {
                video(std::move(e));
            } else if constexpr (std::is_same_v<T, ev::VideoGone>) {
                video_gone(e.track);
            } else if constexpr (std::is_same_v<T, ev::Sources>) {
                // The answer to share(): the list of what can be shown goes to the picker.
                voice::pick_screen(*shell_, std::move(e));
            } else if constexpr (std::is_same_v<T, ev::Sharing>) {
                c->sharing = e.state == wemb::calls::media::ShareState::On;
                // A share that ended or failed leaves no window kept out of captures.
                if (!c->sharing)
                    (void)wemb::system::hide_from_capture(false);
                if (e.state == wemb::calls::media::ShareState::Failed)
                    notice(store::text::tr("Не удалось показать экран"), true);
                repaint();
            } else if constexpr (std::is_same_v<T, ev::NoCamera>) {
                notice(store::text::tr("Камера не найдена"), true);
                // The input is a toggle, so it is sent only while the camera counts as on;
                // otherwise it would switch the camera on.
                if (c->session.camera())
                    step(in::ToggleCamera{});
            } else if constexpr (std::is_same_v<T, ev::Quality>) {
                c->quality = static_cast<std::uint8_t>(e.quality);
                repaint();
            } else if constexpr (std::is_same_v<T, ev::Shortcut>) {
                // The shortcut works only during a talk, so pressing it while the call rings or
                // connects changes nothing.
                const auto p = c->phase();
                if (e.kind == wemb::calls::media::ShortcutKind::Microphone &&
                    (p == CallPhase::Active || p == CallPhase::Reconnecting))
                    step(in::ToggleMicrophone{});
            } else if constexpr (std::is_same_v<T, ev::Level> || std::is_same_v<T, ev::Devices>) {
                // Levels and devices mean nothing to the call itself and go to those who have
                // borrowed the back-end.
                lent(e);
            }
            // Taken shortcuts belong to views not here yet.
        },
        event);
    return state() != nullptr;
}

// Lends the running call's back-end to another object, which then gets the level and device
// events. Null without a live call or a back-end. The list keeps only a weak hold on the media;
// the returned pointer is what keeps it alive for the borrower.
std::shared_ptr<wemb::calls::media::CallMedia>
Calls::lend(QObject *borrower, std::function<void(const wemb::calls::media::MediaEvent &)> listener) {
    CallState *c = state();
    if (!c || !c->media || !c->live())
        return nullptr;
    // Entries whose owner has been destroyed are swept out here and on each event, so a borrower
    // need not sign off.
    std::erase_if(borrowers_, [](const Borrower &b) { return !b.owner; });
    borrowers_.push_back({borrower, c->media, std::move(listener)});
    return c->media;
}

void Calls::lent(const wemb::calls::media::MediaEvent &event) {
    CallState *c = state();
    std::erase_if(borrowers_, [](const Borrower &b) { return !b.owner; });
    // Copied first: a listener may close the settings window and with it its own entry.
    auto borrowers = borrowers_;
    // The owner is checked again for each entry, because an earlier listener in this loop may have
    // destroyed it. A borrower of an earlier call's back-end hears nothing of this one.
    for (auto &b : borrowers)
        if (b.owner && c && b.media.lock() == c->media)
            b.listener(event);
}

// Needs a call, which apply() has checked. The flag keeps a second track from starting a second
// polling loop beside the first.
void Calls::video(wemb::calls::media::event::Video v) {
    CallState *c = state();
    voice::take_video(c->feeds, v);
    if (!c->polling) {
        c->polling = true;
        polling_ = std::make_unique<store::Task>();
        poll();
    }
}

// An unknown track removes nothing. With the last feed gone, the polling loop ends by itself on
// its next turn.
void Calls::video_gone(const std::string &track) {
    CallState *c = state();
    auto it = std::find_if(c->feeds.begin(), c->feeds.end(),
                           [&](const wemb::calls::video::Feed &f) { return f.track == track; });
    if (it != c->feeds.end())
        c->feeds.erase(it);
    repaint();
}

// Looks for new frames, shows them as cheaply as it can, and sets itself again at the end, so the
// next wait starts only when this turn's work is done.
void Calls::poll() {
    polling_->after(*shell_->context().clock, kPollEvery, [this] {
        CallState *c = state();
        if (!c)
            return;
        // Clearing the flag lets video() start the loop again when another track arrives.
        if (c->feeds.empty()) {
            c->polling = false;
            return;
        }
        // New frames on the call screen redraw its pictures alone, a first or last picture the screen
        // (it may show the video or the preview now); folded, the window's corner picture.
        const auto before = voice::pictured(c->feeds);
        if (voice::poll_feeds(c->feeds)) {
            if (c->folded) {
                repaint();
            } else if (voice::pictured(c->feeds) != before) {
                notify();
            } else {
                // The new count goes with the signal. picture() takes such a number without
                // reading it: a binding that passes it is evaluated again when it changes and so
                // fetches the new frame.
                ++frames_;
                Q_EMIT frames_changed();
            }
        }
        poll();
    });
}

// --- The call screen ------------------------------------------------------------------------------

QImage Calls::picture(const QString &track, quint64) const {
    // A null picture when there is no call.
    const CallState *c = state();
    return c ? voice::picture(c->feeds, track) : QImage();
}

// Worked out afresh from the state on each read, with the time of the shell's clock; without a
// call the plan is empty.
ScreenPlan Calls::screen() const {
    const CallState *c = state();
    if (!c)
        return {};
    return screen_plan(*c, shell_->context().clock->now(), shell_->person_face(c->mobile_account_id));
}

// The action comes from the view as a plain number; one that matches no button is ignored.
void Calls::press(int action) {
    const auto which = ui::enum_of<RoundButton::Action>(action);
    if (!which)
        return;
    switch (*which) {
    case RoundButton::Action::Decline:
        return decline();
    case RoundButton::Action::Accept:
        return accept();
    case RoundButton::Action::Microphone:
        return microphone();
    case RoundButton::Action::Camera:
        return camera();
    case RoundButton::Action::Fold:
        return fold();
    case RoundButton::Action::HangUp:
        return hang_up();
    }
}

void Calls::accept() {
    step(in::Accept{});
}

void Calls::decline() {
    step(in::Decline{});
}

void Calls::microphone() {
    step(in::ToggleMicrophone{});
}

void Calls::camera() {
    step(in::ToggleCamera{});
}

// Stopping takes one command, starting takes two stages: the back-end is asked for its sources and
// the picker opens when they arrive. The sharing flag is not touched here; it follows the
// back-end's Sharing event.
void Calls::share() {
    CallState *c = state();
    if (!c || !c->media)
        return;
    if (c->sharing)
        c->media->unshare();
    else
        c->media->sources();
}

// Folding concerns the view alone, so it bypasses the session and works in any phase, also on a
// call that has ended.
void Calls::fold() {
    if (CallState *c = state()) {
        c->folded = true;
        repaint();
    }
}

// The state is not cleared here: the call goes to its end through step(), which keeps it on the
// screen a little longer.
void Calls::hang_up() {
    step(in::Hangup{});
}

} // namespace wemb::shell::call

namespace wemb::shell::call {

Calls *CallDoor::of(QObject *shell) const {
    return entity_for_qml(shell, &Calls::of);
}

} // namespace wemb::shell::call
