/*
 * Runs the helper's command loop: command_loop waits on commands, room events, meter levels,
 * shortcuts, talk key reports and two timers, and hands them to a Loop, whose methods work on one
 * shared LoopState and answer through its event sender. A command goes through take first, which
 * changes at once what must not wait. Then it runs in place or, when it asks the room for
 * something, joins a queue whose turns run one after another. The loop goes on while a turn waits,
 * so code after a co_await has to read the state again.
 */
#include "media-helper/loop.hpp"

#include "media-helper/video.hpp"

#include "base/hex.hpp"
#include "base/logged.hpp"
#include "runtime/select.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <cmath>

namespace wemb_media {
namespace {

using namespace std::chrono_literals;
using wemb_room::RoomEvent;

// The trace in quit spells this bound out as 3 s, so the two change together.
constexpr auto kLeaveBound = 3s;
// With kLeaveBound this holds quit to about 8 s: 3 s for the room, then 5 s for the writer.
constexpr auto kWriterLimit = 5s;
constexpr auto kAttributePause = 500ms;
constexpr int kAttributeAttempts = 3;
// A longer delay is cut to this in talk: 5000 becomes 2000 ms.
constexpr auto kMaxReleaseDelay = 2000ms;
// The least time between two level events, so about 20 a second at most.
constexpr auto kLevelInterval = 50ms;
// Samples below the threshold that keep the gate open after speech, the last one closing it.
constexpr std::uint32_t kGateHold = 15;

asio::awaitable<void> pause(Clock::duration d) {
    asio::steady_timer timer(co_await asio::this_coro::executor, d);
    co_await timer.async_wait(asio::use_awaitable);
}

// Device lists, each entry {"id","name"}, in the list's order.
template <class Entry> Event entries(const std::vector<Entry> &list) {
    // An array from the start, so that an empty list goes out as [] and not as null.
    Event out = Event::array();
    for (const auto &d : list)
        out.push_back(Event{{"id", d.id}, {"name", d.name}});
    return out;
}

void set_member(std::set<std::string> &set, const std::string &identity, bool on) {
    if (on)
        set.insert(identity);
    else
        set.erase(identity);
}

Event attributes_of(const wemb_room::Participant &p) {
    Event out = Event::object();
    for (const auto &[k, v] : p.attributes)
        out[k] = v;
    return out;
}

// The handlers of the loop's inputs, working on one LoopState. A method that returns an awaitable
// may suspend, and other handlers can change the state meanwhile; the plain ones run through
// without such a gap. The state has no lock: the loop and the turns are spawned on the same
// executor.
class Loop {
public:
    Loop(Services services, LoopState state) : services_(std::move(services)), state_(std::move(state)) {}

    LoopState &state() { return state_; }

    // Local audio shared by several commands.

    void apply_microphone_mute() {
        auto &s = state_;
        // Without a published track there is nothing to mute; publish_microphone calls this again
        // once it has one.
        if (!s.microphone_publication || !s.room)
            return;
        // With push to talk the key must be held as well: microphone on and key up gives mute
        // true. Without it, talk_held is not looked at.
        const bool mute = !s.microphone_on || (s.push_to_talk && !s.talk_held);
        s.room->set_muted(*s.microphone_publication, mute);
    }

    // Push to talk wins over a sensitivity setting. level relies on this test before it
    // dereferences the sensitivity.
    bool voice_activation() const {
        return state_.audio_settings.sensitivity && !state_.push_to_talk && state_.microphone_publication;
    }

    // Brings the meter in line with the state, so it is called after a change to meter_on, the
    // audio settings, push to talk or the microphone's publication. Voice activation needs levels
    // even when the client asked for none, hence the two reasons to run.
    void refresh_meter() {
        auto &s = state_;
        const bool run = s.meter_on || voice_activation();
        const auto &device = s.audio_settings.recording;
        if (run) {
            // A running meter is kept while its device stays the same, so repeated calls do not
            // restart it.
            if (!s.running_meter || s.running_meter->device != device) {
                auto fresh = services_.devices.start_meter(device, s.level_sender, s.echo_buffer);
                if (s.running_meter)
                    s.running_meter->request_stop();
                s.running_meter = std::move(fresh);
            }
        } else if (s.running_meter) {
            s.running_meter->request_stop();
            s.running_meter.reset();
        }
        // The echo test runs only beside a running meter, so it follows each change made above.
        refresh_echo_test();
        if (!voice_activation())
            set_microphone_gate(true); // the gate stays open without voice activation
    }

    // The microphone's media on or off for voice activation; the track stays published and unmuted.
    void set_microphone_gate(bool open) {
        auto &s = state_;
        // level calls this for each sample under voice activation; only a change reaches the room.
        if (open == s.gate_open)
            return;
        s.gate_open = open;
        if (s.microphone_publication && s.room)
            s.room->set_media_enabled(*s.microphone_publication, open);
    }

    // Runs the echo test while it is asked for and a meter runs, and stops it otherwise. The queue
    // in echo_buffer is there only in the first case: it is made before the start and reset on the
    // way out.
    void refresh_echo_test() {
        auto &s = state_;
        const auto &device = s.audio_settings.playout;
        if (s.echo_on && s.running_meter) {
            if (!s.running_echo || s.running_echo->device != device) {
                {
                    // The lock ends before start_echo_test, which is handed the same buffer.
                    // emplace also drops what an earlier queue still held, so a change of device
                    // begins with an empty one.
                    std::lock_guard lock(s.echo_buffer->mutex);
                    s.echo_buffer->queue.emplace();
                }
                auto fresh = services_.devices.start_echo_test(device, s.echo_buffer);
                if (s.running_echo)
                    s.running_echo->request_stop();
                s.running_echo = std::move(fresh);
            }
            return;
        }
        if (s.running_echo) {
            s.running_echo->request_stop();
            s.running_echo.reset();
        }
        std::lock_guard lock(s.echo_buffer->mutex);
        s.echo_buffer->queue.reset();
    }

    // Each setting is applied on its own: a refused device is traced and the rest still take
    // effect, and a device that is not set is left alone. running is false for audio just opened
    // and true for audio the loop already holds.
    void apply_audio_settings(wemb_room::PlatformAudio &audio, const AudioChoice &settings, bool running) {
        if (settings.recording)
            if (auto r = audio.set_recording_device(*settings.recording, running); !r)
                trace(state_.events, "микрофон: " + r.error().text);
        if (settings.playout)
            if (auto r = audio.set_playout_device(*settings.playout, running); !r)
                trace(state_.events, "динамики: " + r.error().text);
        audio.set_noise_suppression(settings.noise_suppression);
        audio.set_echo_cancellation(settings.echo_cancellation);
        audio.set_auto_gain(settings.auto_gain);
    }

    // Gives audio with the stored settings applied, or null after a failure, which is traced here.
    // What the client hears of it is the caller's matter: publish_microphone sends no_microphone,
    // while connect keeps the null and goes on.
    std::shared_ptr<wemb_room::PlatformAudio> open_platform_audio() {
        auto audio = services_.rooms.open_platform_audio();
        if (!audio) {
            trace(state_.events, "звук: " + audio.error().text);
            return nullptr;
        }
        apply_audio_settings(**audio, state_.audio_settings, false);
        return *audio;
    }

    // Room events.

    void report_peer_tracks(const wemb_room::Participant &p) {
        // Worked out afresh from all publications, so the client gets the whole state after each
        // change. A muted track counts as absent: a muted microphone beside a live camera gives
        // microphone false, camera true. Screen sound alone does not make screen true.
        bool microphone = false, camera = false, screen = false;
        for (const auto &pub : p.publications) {
            if (pub.muted)
                continue;
            microphone |= pub.source == wemb_room::TrackSource::Microphone;
            camera |= pub.source == wemb_room::TrackSource::Camera;
            screen |= pub.source == wemb_room::TrackSource::Screenshare;
        }
        emit_event(state_.events, Event{{"event", "peer_tracks"},
                                        {"identity", p.identity},
                                        {"microphone", microphone},
                                        {"camera", camera}});
        emit_event(state_.events, Event{{"event", "screen"}, {"identity", p.identity}, {"on", screen}});
    }

    // A participant can be met twice, in the room's list on connecting and in a
    // ParticipantConnected event; the set lets only the first through. ParticipantDisconnected
    // takes the identity out, so a return is announced again.
    void announce_peer(const wemb_room::Participant &p) {
        if (!state_.announced.insert(p.identity).second)
            return;
        emit_event(
            state_.events,
            Event{{"event", "peer_joined"}, {"identity", p.identity}, {"attributes", attributes_of(p)}});
        report_peer_tracks(p);
    }

    // Starts the export on the workers. The same gate goes to export_video and into the
    // ExportTask, so the holder of the task shares it with the running export.
    ExportTask spawn_export(std::string track, std::string identity,
                            std::shared_ptr<wemb_room::FrameStream> frames, std::string source) {
        auto gate = std::make_shared<VideoGate>();
        return ExportTask{
            wemb_runtime::spawn(services_.workers,
                                export_video(std::move(track), std::move(identity), std::move(frames),
                                             std::move(source), state_.events, gate)),
            gate};
    }

    // Keeps at most one export for each track in the map. A second start for the same track, as
    // when an unmute brings new frames, replaces the running one.
    void start_export(const std::string &track, const std::string &identity,
                      std::shared_ptr<wemb_room::FrameStream> frames, const char *source) {
        auto task = spawn_export(track, identity, std::move(frames), source);
        // try_emplace leaves task untouched when the track is already there, which is why it can
        // still be moved from below.
        auto [it, fresh] = state_.exports.try_emplace(track, std::move(task));
        if (!fresh) {
            it->second.abort(); // replaced without an event
            it->second = std::move(task);
        }
    }

    // The remote media policy.

    bool receives(const std::string &identity, wemb_room::TrackSource source) const {
        using wemb_room::TrackSource;
        const auto &s = state_;
        // A screen's picture and sound go together: with screens on demand both are refused until
        // the identity is watched. Otherwise the watched set is not looked at.
        if ((source == TrackSource::Screenshare || source == TrackSource::ScreenshareAudio) &&
            s.screens_on_demand && !s.watched_screens.contains(identity))
            return false;
        // Hiding covers the camera alone; the member's voice is still received.
        return !(source == TrackSource::Camera && s.hidden_video.contains(identity));
    }

    // Subscription requests for one participant's publications of the given sources.
    void request_sources(const std::string &identity, std::initializer_list<wemb_room::TrackSource> sources,
                         bool on) {
        // The wish is already in the sets by now, and admit applies it to tracks met later.
        if (!state_.room)
            return;
        for (const auto &p : state_.room->remote_participants()) {
            if (p.identity != identity)
                continue;
            for (const auto &pub : p.publications)
                if (std::find(sources.begin(), sources.end(), pub.source) != sources.end())
                    state_.room->set_subscribed(pub.sid, on);
        }
    }

    // The set is changed first, so that receives answers alike for tracks published later; then
    // the tracks already there are asked for or dropped. While screens are not on demand, watching
    // off drops nothing: on false still gives wanted true.
    void set_screen_watched(const std::string &identity, bool on) {
        set_member(state_.watched_screens, identity, on);
        const bool wanted = !state_.screens_on_demand || on;
        request_sources(identity,
                        {wemb_room::TrackSource::Screenshare, wemb_room::TrackSource::ScreenshareAudio},
                        wanted);
    }

    void set_video_hidden(const std::string &identity, bool on) {
        set_member(state_.hidden_video, identity, on);
        request_sources(identity, {wemb_room::TrackSource::Camera}, !on);
    }

    void apply_remote_audio() {
        if (!state_.room)
            return;
        for (const auto &p : state_.room->remote_participants())
            apply_remote_audio(p);
    }

    // One participant's sound as the client wants it.
    void apply_remote_audio(const wemb_room::Participant &p) {
        auto &s = state_;
        if (!s.room)
            return;
        // Deafening turns off all remote sound, silencing only the member's voice: a silenced
        // member's shared screen can still be heard.
        const bool voice_on = !s.deafened && !s.silenced.contains(p.identity);
        for (const auto &pub : p.publications) {
            const bool voice = pub.source == wemb_room::TrackSource::Microphone;
            if (!voice && pub.source != wemb_room::TrackSource::ScreenshareAudio)
                continue;
            s.room->set_enabled(pub.sid, voice ? voice_on : !s.deafened);
            // Volume is set only on a subscribed audio track. admit comes here again at the
            // subscription, so a gain chosen earlier is applied then.
            if (pub.subscribed && pub.kind == wemb_room::TrackKind::Audio) {
                const auto &gains = voice ? s.voice_volumes : s.screen_volumes;
                auto gain = gains.find(p.identity);
                // A missing entry means 1.0, the one gain in range that stored_volume does not
                // keep.
                s.room->set_volume(pub.sid, gain == gains.end() ? 1.0 : gain->second);
            }
        }
    }

    // The receive rule for a track just published or subscribed; false when it was refused. Only its
    // participant's tracks are looked at: an event costs what that member has, not the room.
    bool admit(const wemb_room::Participant &p, const wemb_room::Publication &pub) {
        if (!state_.room) // an event of a room left, which a turn may be leaving now
            return false;
        // A refusal is complete here, with the request to the room and the report to the client,
        // so callers just return on false.
        if (!receives(p.identity, pub.source)) {
            state_.room->set_subscribed(pub.sid, false);
            report_peer_tracks(p);
            return false;
        }
        apply_remote_audio(p);
        return true;
    }

    // Sends at most one event per identity in kAttributesEvery. A change that comes too early is
    // held in attributes_due, where a newer one replaces it, so the client gets the latest
    // attributes and not each step between.
    void peer_attributes(const wemb_room::Participant &p) {
        auto &s = state_;
        const auto now = Clock::now();
        const auto sent = s.attributes_sent.find(p.identity);
        if (sent != s.attributes_sent.end() && now - sent->second < kAttributesEvery) {
            s.attributes_due.insert_or_assign(p.identity, attributes_of(p));
            return;
        }
        // The event below is newer than what was held, which must not follow it.
        s.attributes_due.erase(p.identity);
        s.attributes_sent.insert_or_assign(p.identity, now);
        emit_event(
            s.events,
            Event{{"event", "peer_attributes"}, {"identity", p.identity}, {"attributes", attributes_of(p)}});
    }

    // When the next attributes held back are due.
    std::optional<Clock::time_point> attributes_due_at() const {
        std::optional<Clock::time_point> at;
        for (const auto &[identity, attributes] : state_.attributes_due) {
            // at finds the identity because attributes are held only after an earlier send, and
            // both maps lose an identity together.
            const auto due = state_.attributes_sent.at(identity) + kAttributesEvery;
            at = at ? std::min(*at, due) : due;
        }
        return at;
    }

    // Entries not yet due stay in the map; the loop sets the timer to the earliest of them before
    // it waits again. A send restarts the interval for its identity.
    void send_due_attributes() {
        auto &s = state_;
        const auto now = Clock::now();
        for (auto it = s.attributes_due.begin(); it != s.attributes_due.end();) {
            auto &sent = s.attributes_sent.at(it->first);
            if (now - sent < kAttributesEvery) {
                ++it;
                continue;
            }
            sent = now;
            emit_event(s.events, Event{{"event", "peer_attributes"},
                                       {"identity", it->first},
                                       {"attributes", std::move(it->second)}});
            it = s.attributes_due.erase(it);
        }
    }

    // Ends an export through end, which is given the event sender, unlike the abort in
    // start_export and leave_room. A track without an export is passed over, as when a mute ended
    // it and the unsubscription follows.
    void end_export(const std::string &track) {
        auto it = state_.exports.find(track);
        if (it == state_.exports.end())
            return;
        it->second.end(state_.events, track);
        state_.exports.erase(it);
    }

    static const char *kind_word(wemb_room::TrackSource source) {
        return source == wemb_room::TrackSource::Screenshare ? "screen" : "camera";
    }

    static const char *quality_word(wemb_room::Quality q) {
        switch (q) {
        case wemb_room::Quality::Poor:
            return "poor";
        case wemb_room::Quality::Lost:
            return "lost";
        default:
            return "good";
        }
    }

    // Turns one room event into state changes, traces and events for the client. The last branch
    // asserts that only Reconnected is left, so a new event type fails to compile until it has a
    // branch of its own. A return in the lambda leaves only the visitor.
    void forward_room_event(RoomEvent &event) {
        namespace ev = wemb_room::event;
        auto &events = state_.events;
        std::visit(
            [&](auto &e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, ev::ParticipantConnected>) {
                    announce_peer(e.participant);
                } else if constexpr (std::is_same_v<E, ev::ParticipantDisconnected>) {
                    state_.announced.erase(e.identity);
                    state_.attributes_sent.erase(e.identity);
                    state_.attributes_due.erase(e.identity); // nothing of it follows its leaving
                    emit_event(events, Event{{"event", "peer_left"}, {"identity", e.identity}});
                } else if constexpr (std::is_same_v<E, ev::AttributesChanged>) {
                    peer_attributes(e.participant);
                } else if constexpr (std::is_same_v<E, ev::ActiveSpeakers>) {
                    emit_event(events, Event{{"event", "speaking"}, {"identities", e.identities}});
                } else if constexpr (std::is_same_v<E, ev::TrackPublished>) {
                    // admit has already reported the tracks when it refuses, so either way one
                    // report goes out.
                    if (admit(e.participant, e.publication))
                        report_peer_tracks(e.participant);
                } else if constexpr (std::is_same_v<E, ev::AudioSubscribed>) {
                    // The client's wishes can change between publication and subscription, so the
                    // receive rule is applied again.
                    if (!admit(e.participant, e.publication))
                        return;
                    trace(events, "звук от " + e.participant.identity + ": " +
                                      wemb_room::source_name(e.publication.source));
                    report_peer_tracks(e.participant);
                } else if constexpr (std::is_same_v<E, ev::VideoSubscribed>) {
                    if (!admit(e.participant, e.publication))
                        return;
                    start_export(e.publication.sid, e.participant.identity, e.frames,
                                 kind_word(e.publication.source));
                    report_peer_tracks(e.participant);
                } else if constexpr (std::is_same_v<E, ev::TrackUnsubscribed>) {
                    end_export(e.publication.sid);
                    report_peer_tracks(e.participant);
                } else if constexpr (std::is_same_v<E, ev::TrackUnpublished>) {
                    report_peer_tracks(e.participant);
                } else if constexpr (std::is_same_v<E, ev::TrackMuted>) {
                    if (e.local)
                        return;
                    // A muted video track loses its export; TrackUnmuted starts a new one when it
                    // brings frames.
                    if (e.publication.kind == wemb_room::TrackKind::Video)
                        end_export(e.publication.sid);
                    report_peer_tracks(e.participant);
                } else if constexpr (std::is_same_v<E, ev::TrackUnmuted>) {
                    if (e.local)
                        return;
                    if (e.frames)
                        start_export(e.publication.sid, e.participant.identity, e.frames,
                                     kind_word(e.publication.source));
                    report_peer_tracks(e.participant);
                } else if constexpr (std::is_same_v<E, ev::EncryptionStatusChanged>) {
                    trace(events, "encrypted " + e.identity + ": " + (e.encrypted ? "true" : "false"));
                } else if constexpr (std::is_same_v<E, ev::PermissionsChanged>) {
                    if (e.local && e.can_subscribe)
                        emit_event(events, Event{{"event", "hearing"}, {"on", *e.can_subscribe}});
                } else if constexpr (std::is_same_v<E, ev::ConnectionQualityChanged>) {
                    if (e.local)
                        emit_event(events, Event{{"event", "quality"}, {"quality", quality_word(e.quality)}});
                } else if constexpr (std::is_same_v<E, ev::E2eeStateChanged>) {
                    trace(events, "e2ee " + e.identity + ": " + wemb_room::e2ee_name(e.state));
                } else if constexpr (std::is_same_v<E, ev::Disconnected>) {
                    trace(events, std::string("disconnected: ") + wemb_room::reason_name(e.reason));
                    // Only the client is told. The room and its publications stay in the state
                    // until leave_room runs.
                    emit_event(events, Event{{"event", "lost"}});
                } else if constexpr (std::is_same_v<E, ev::TrackLeftOut>) {
                    trace(events, "лишняя дорожка от " + e.participant.identity + ": " +
                                      wemb_room::source_name(e.publication.source) + " " + e.publication.sid);
                } else if constexpr (std::is_same_v<E, ev::Unheard>) {
                    emit_event(events, Event{{"event", "unheard"}, {"identity", e.identity}, {"on", e.on}});
                } else if constexpr (std::is_same_v<E, ev::StateLeftOut>) {
                    trace(events, std::string("сверх границ комнаты: ") + wemb_room::beyond_name(e.what) +
                                      (e.identity.empty() ? "" : " от " + e.identity));
                } else if constexpr (std::is_same_v<E, ev::FramesDropped>) {
                    trace(events, "отброшены кадры от " + e.identity + " " + e.sid + ": " +
                                      wemb_room::drop_name(e.reason) + " " + std::to_string(e.count));
                } else if constexpr (std::is_same_v<E, ev::Reconnecting>) {
                    trace(events, "reconnecting");
                } else {
                    static_assert(std::is_same_v<E, ev::Reconnected>);
                    trace(events, "reconnected");
                }
            },
            event);
    }

    // Local tracks.

    // A track description by value: g++ 12 destroys a braced temporary argument of a coroutine twice.
    static wemb_room::LocalTrack local_track(std::string name, wemb_room::TrackSource source,
                                             wemb_room::TrackKind kind,
                                             std::shared_ptr<wemb_room::VideoSource> video,
                                             std::optional<wemb_room::VideoEncoding> encoding) {
        // The last field is the audio source, which share fills in afterwards for the screen's
        // sound.
        return {std::move(name), source, kind, std::move(video), encoding, nullptr};
    }

    struct CameraSize {
        std::uint32_t width, height;
        std::uint64_t bitrate;
    };
    CameraSize camera_size() const {
        // A height of 360 gives 640 by 360, and 361 or more gives 1280 by 720; there is no size
        // between.
        if (state_.audio_settings.camera_height < 361)
            return {640, 360, 600'000};
        return {1280, 720, 1'700'000};
    }

    // Publishes the microphone when it is on and not yet published; whether it is on is read in turn,
    // as a later command may have turned it off meanwhile.
    bool microphone_unpublished() const {
        const auto &s = state_;
        return s.microphone_on && s.room && !s.microphone_publication;
    }
    // Uses the open audio or opens it, publishes the track, then brings mute, gate and meter in
    // line with the state as it is after the wait. Without a room it does nothing; connect calls
    // it again once there is one.
    asio::awaitable<void> publish_microphone() {
        auto &s = state_;
        if (!microphone_unpublished())
            co_return;
        auto audio = s.platform_audio ? s.platform_audio : open_platform_audio();
        if (!audio) {
            emit_event(s.events, Event{{"event", "no_microphone"}});
            co_return;
        }
        auto published_track = local_track("microphone", wemb_room::TrackSource::Microphone,
                                           wemb_room::TrackKind::Audio, nullptr, std::nullopt);
        auto published = co_await s.room->publish(std::move(published_track));
        if (published) {
            s.microphone_publication = *published;
            // The microphone may have been switched off, or the talk key let go, during the
            // publish, so the mute comes from the present state.
            apply_microphone_mute();
            // With a false left over from an earlier track, set_microphone_gate(false) would
            // return early and the new track would stay open.
            s.gate_open = true; // the new track's media is on
            refresh_meter();
        } else {
            trace(s.events, "микрофон: " + published.error().text);
            emit_event(s.events, Event{{"event", "no_microphone"}});
        }
        // Kept in both outcomes, so audio opened here serves the next attempt too.
        s.platform_audio = std::move(audio);
    }

    // Brings the camera to what was asked last: on, or off with its track unpublished.
    asio::awaitable<void> follow_camera() {
        auto &s = state_;
        // The present wish decides and not the command that brought the turn: with an on and an
        // off both waiting, each turn finds camera_on false and nothing is started.
        if (!s.camera_on) {
            co_await set_camera_off();
            co_return;
        }
        if (s.local_camera || !s.room)
            co_return;
        const auto size = camera_size();
        auto source = std::make_shared<wemb_room::VideoSource>(size.width, size.height, false);
        auto stop = std::make_shared<std::atomic<bool>>(false);
        // The camera starts before the track is published, so a camera that cannot start leaves no
        // track in the room.
        if (!services_.devices.start_camera(source, stop, s.audio_settings.camera, size.width, size.height)) {
            emit_event(s.events, Event{{"event", "no_camera"}});
            co_return;
        }
        auto view = source->view();
        auto published_track =
            local_track("camera", wemb_room::TrackSource::Camera, wemb_room::TrackKind::Video, source,
                        wemb_room::VideoEncoding{size.bitrate, 30.0});
        auto published = co_await s.room->publish(std::move(published_track));
        if (!published) {
            // The camera is running by now, so each way out from here has to set stop, or keep it
            // in local_camera for later.
            stop->store(true);
            trace(s.events, "камера: " + published.error().text);
            emit_event(s.events, Event{{"event", "no_camera"}});
            co_return;
        }
        if (!s.camera_on || !s.room) { // turned off while it was published
            stop->store(true);
            s.stopped_tracks.push_back(*published);
            co_await unpublish_stopped();
            co_return;
        }
        // The client sees its own camera through the same kind of export as a peer's, under the
        // local identity. It is kept in local_camera and not in exports, so stop_camera_now ends
        // it.
        auto task = spawn_export(*published, s.room->local_identity(), std::move(view), "camera");
        s.local_camera = LocalCamera{*published, std::move(stop), std::move(task)};
    }

    void stop_preview() {
        auto &s = state_;
        auto preview = std::exchange(s.preview, std::nullopt);
        if (!preview)
            return;
        preview->stop->store(true);
        preview->export_task.end(s.events, "preview");
    }

    // Stops first in either case, so asking again starts the preview anew with the present camera
    // and size. It needs no room: the frames are only exported, under the track name "preview".
    void set_preview(bool on) {
        stop_preview();
        if (!on)
            return;
        auto &s = state_;
        const auto size = camera_size();
        auto source = std::make_shared<wemb_room::VideoSource>(size.width, size.height, false);
        auto stop = std::make_shared<std::atomic<bool>>(false);
        // Taken now because the source is moved into start_camera next.
        auto view = source->view();
        if (!services_.devices.start_camera(std::move(source), stop, s.audio_settings.camera, size.width,
                                            size.height)) {
            emit_event(s.events, Event{{"event", "no_camera"}});
            return;
        }
        auto task = spawn_export("preview", "", std::move(view), "camera");
        s.preview = Preview{std::move(stop), std::move(task)};
    }

    // asked: the share's number among those asked for; a later share or unshare makes it out of date.
    asio::awaitable<void> share(const command::Share &c, std::uint64_t asked) {
        using namespace std::chrono_literals;
        auto &s = state_;
        // Zero means the largest: 0 and 1080 both give 720, while 480 stays 480. The frame rate is
        // cut to 30.
        const std::uint32_t height = c.height == 0 || c.height >= 720 ? 720 : c.height;
        const std::uint32_t fps = std::min<std::uint32_t>(c.fps, 30);
        // The former share goes before the new one starts. That may wait for the room, so the
        // share's number is compared right after it.
        co_await stop_share();
        if (!s.room || asked != s.shares_asked)
            co_return;
        // A shared window is shown as it is, even one of the client's own.
        const auto left_out = c.window ? std::vector<std::uint64_t>{} : c.exclude;
        auto capture = services_.devices.start_share(c.window, c.id, height, fps, left_out);
        // The video source needs a size up front, and the first captured frame gives it. No
        // capture and no frame end alike in share_failed.
        auto size = capture ? capture->first_frame(5s) : std::nullopt;
        if (!size) {
            trace(s.events, "показ экрана: не удалось начать захват");
            emit_event(s.events, Event{{"event", "share_failed"}});
            co_return;
        }
        auto source = std::make_shared<wemb_room::VideoSource>(size->first, size->second, true);
        capture->set_source(source);
        auto view = source->view();
        // 30 frames a second get 2,500,000; a lower rate gets two thirds of it, 1,666,666 in whole
        // numbers.
        const std::uint64_t bitrate = fps == 30 ? 2'500'000 : 2 * 2'500'000 / 3;
        auto published_track =
            local_track("screen", wemb_room::TrackSource::Screenshare, wemb_room::TrackKind::Video, source,
                        wemb_room::VideoEncoding{bitrate, double(fps)});
        auto published = co_await s.room->publish(std::move(published_track));
        if (!published) {
            trace(s.events, "показ экрана: " + published.error().text);
            emit_event(s.events, Event{{"event", "share_failed"}});
            co_return;
        }
        if (asked != s.shares_asked || !s.room) { // stopped while it was published
            // Let go before the wait for the room, not after it.
            capture.reset();
            s.stopped_tracks.push_back(*published);
            co_await unpublish_stopped();
            co_return;
        }
        auto task = spawn_export(*published, s.room->local_identity(), std::move(view), "screen");
        // Stored before the sound is published: from here on stop_share_now can stop the picture
        // during the next wait, and the test of picture below then shows that it did.
        s.screen_share.picture = ScreenShareState::Picture{
            *published, std::shared_ptr<ShareCapture>(std::move(capture)), std::move(task)};
        if (s.room) {
            auto sound_source = std::make_shared<wemb_room::AudioSource>();
            auto sound_track = local_track("screen-audio", wemb_room::TrackSource::ScreenshareAudio,
                                           wemb_room::TrackKind::Audio, nullptr, std::nullopt);
            sound_track.audio = sound_source;
            // The sound is an extra: its failure is traced and sends no share_failed.
            auto sound = co_await s.room->publish(std::move(sound_track));
            if (!sound)
                trace(s.events, "звук экрана: " + sound.error().text);
            else if (!s.screen_share.picture) { // stopped while the sound was published
                s.stopped_tracks.push_back(*sound);
                co_await unpublish_stopped();
                co_return;
            } else {
                auto stop = std::make_shared<std::atomic<bool>>(false);
                services_.devices.start_loopback(std::move(sound_source), stop);
                s.screen_share.sound = ScreenShareState::Sound{std::move(stop), *sound};
            }
        }
        emit_event(s.events, Event{{"event", "sharing"}, {"on", true}});
    }

    // Leaving.

    // The camera and the share stop at once when asked, whatever waits for the room; their tracks are
    // unpublished in their turn.
    void stop_camera_now() {
        // Never suspends, so take can call it straight from the loop. The track's id goes to
        // stopped_tracks, where unpublish_stopped finds it in a later turn.
        auto &s = state_;
        auto camera = std::exchange(s.local_camera, std::nullopt);
        if (!camera)
            return;
        camera->stop->store(true);
        camera->export_task.end(s.events, camera->track);
        s.stopped_tracks.push_back(camera->track);
    }

    // The sound is taken on its own, since a share can have a picture and no sound. The event
    // hangs on the picture: without a running share nothing is sent.
    void stop_share_now() {
        auto &s = state_;
        if (auto sound = std::exchange(s.screen_share.sound, std::nullopt)) {
            sound->stop->store(true);
            s.stopped_tracks.push_back(sound->track);
        }
        auto picture = std::exchange(s.screen_share.picture, std::nullopt);
        if (!picture)
            return;
        picture->capture.reset();
        picture->export_task.end(s.events, picture->track);
        s.stopped_tracks.push_back(picture->track);
        emit_event(s.events, Event{{"event", "sharing"}, {"on", false}});
    }

    // The list is taken out whole before the first wait, so a track stopped meanwhile goes to a
    // fresh list for a later call. Without a room the ids are just dropped.
    asio::awaitable<void> unpublish_stopped() {
        auto &s = state_;
        for (auto tracks = std::exchange(s.stopped_tracks, {}); const auto &track : tracks)
            if (s.room)
                co_await s.room->unpublish(track);
    }

    asio::awaitable<void> set_camera_off() {
        stop_camera_now();
        co_await unpublish_stopped();
    }

    asio::awaitable<void> stop_share() {
        stop_share_now();
        co_await unpublish_stopped();
    }

    // Takes down what hangs on the room, in an order that matters. Camera and share are
    // unpublished while the room is still there, and the exports are cut off. s.room is emptied
    // before close is awaited, so track events handled during that wait find no room and admit
    // turns them away. The wishes, such as camera_on, stay for the next connect.
    asio::awaitable<void> leave_room() {
        auto &s = state_;
        co_await set_camera_off();
        co_await stop_share();
        for (auto &[track, task] : s.exports)
            task.abort();
        s.exports.clear();
        s.microphone_publication.reset();
        // Comes after the publication is reset, since voice activation ends with it: the meter
        // stops unless the client asked for levels.
        refresh_meter();
        auto room = std::exchange(s.room, nullptr);
        if (room)
            co_await room->close();
        s.platform_audio.reset();
        s.published_keys.clear();
        s.attributes_sent.clear();
        s.attributes_due.clear();
    }

    [[noreturn]] void end(int status) {
        services_.end_process(status);
        std::abort(); // end_process does not return
    }

    // Leaves the room, waits for the writer and ends the process, with a bound on each wait so
    // that neither the room nor a busy client holds it up for good. Callers count on not getting
    // control back.
    asio::awaitable<void> quit(int status = 0) {
        auto ex = co_await asio::this_coro::executor;
        // A task of its own, so that the select below can go on without it when the bound passes
        // first.
        auto leaving = wemb_runtime::spawn(ex, leave_room());
        asio::steady_timer bound(ex, kLeaveBound);
        auto first = co_await wemb_runtime::select(leaving, bound);
        if (first.index() == 1)
            trace(state_.events, "выход из комнаты не закончился за 3 с");
        // What was said before the quit is written before the process ends: the writer may wait for a
        // busy client. A client that reads nothing for long is not waited for.
        emit_event(state_.events, Event());
        auto written = wemb_runtime::spawn(ex, services_.written.wait());
        asio::steady_timer limit(ex, kWriterLimit);
        co_await wemb_runtime::select(written, limit);
        end(status);
    }

    // Commands.

    asio::awaitable<void> connect(command::Connect &c) {
        auto &s = state_;
        // The former room is left first, even if the new one then cannot be joined.
        co_await leave_room();
        wemb_room::RoomOptions options;
        // Keys that came before this command are already in the provider.
        options.key_provider = s.key_provider;
        for (auto &relay : c.relays)
            options.ice_servers.push_back({relay.urls, relay.username, relay.credential});
        trace(s.events, "room.connect");
        auto joined = co_await services_.rooms.connect(c.url, c.token, std::move(options));
        if (!joined) {
            trace(s.events, "room.connect: " + redacted(joined.error().text, c));
            emit_event(s.events, Event{{"event", "lost"}});
            co_return;
        }
        // The pump only moves events into the loop's channel; they are handled when the loop takes
        // its next input, not in this turn.
        wemb_runtime::spawn(services_.workers, pump_room_events(std::move(joined->events), s.room_events));
        emit_event(s.events, Event{{"event", "connected"}});
        // A new room starts with an empty set, so members known from the former one are announced
        // again.
        s.announced.clear();
        for (const auto &p : joined->room->remote_participants())
            announce_peer(p);
        // No co_await stands between the room's answer and this line, so the announcements and the
        // room are set in one go.
        s.room = std::move(joined->room);
        if (!s.platform_audio)
            s.platform_audio = open_platform_audio();
        // Both calls read the present wishes, so a microphone or camera command taken while the
        // room was being joined counts here.
        co_await publish_microphone();
        co_await follow_camera();
    }

    // A room error names no token and no query of the room's address.
    static std::string redacted(std::string text, const command::Connect &c) {
        std::vector<std::string> secrets{c.token};
        if (auto q = c.url.find('?'); q != std::string::npos)
            secrets.push_back(c.url.substr(q + 1));
        for (const auto &relay : c.relays)
            secrets.push_back(relay.credential);
        return wemb_base::without_secrets(std::move(text), secrets);
    }

    // Ends when the room's events end or the channel no longer takes them. Static, with arguments
    // by value: it runs on the workers and holds no reference to the Loop.
    static asio::awaitable<void> pump_room_events(wemb_room::RoomEvents events,
                                                  wemb_runtime::Sender<RoomEvent> into) {
        for (;;) {
            auto event = co_await events.recv();
            if (!event || !into.send(std::move(*event)))
                co_return;
        }
    }

    // Treats the command's attributes as the full set wanted. Keys published before and not named
    // now are sent with an empty value: after a and b, a command with a and c sends a, c and an
    // empty b, and remembers a and c.
    asio::awaitable<void> publish(command::Publish &c) {
        auto &s = state_;
        if (!s.room)
            co_return;
        std::map<std::string, std::string> send(c.attributes.begin(), c.attributes.end());
        // try_emplace adds only absent keys, so a value from the command is not overwritten.
        for (const auto &k : s.published_keys)
            send.try_emplace(k, "");
        s.published_keys.clear();
        for (const auto &[k, v] : c.attributes)
            s.published_keys.push_back(k);
        // The attempts and the pauses between them belong to this turn, so later turns wait until
        // they are over.
        for (int attempt = 1; attempt <= kAttributeAttempts; ++attempt) {
            auto done = co_await s.room->set_attributes(send);
            if (done)
                co_return;
            trace(s.events, "ключи, попытка " + std::to_string(attempt) + ": " + done.error().text);
            // A room whose connection ended answers no attempt; its "lost" is what comes next.
            if (done.error().gone)
                co_return;
            co_await pause(kAttributePause);
        }
    }

    // Runs as soon as it is taken, so a key can reach the provider while a connect still waits for
    // the room. Text that does not decode to 32 bytes is traced without being quoted, and the
    // provider is not touched.
    void key(const command::Key &c) {
        auto key = decode_key_hex(c.key);
        if (!key) {
            trace(state_.events, "ключ не того вида");
            return;
        }
        state_.key_provider->set_key(c.identity, std::move(*key), c.index);
    }

    // Asks for platform audio anew and does not use the loop's, so it works without a room. When
    // that fails the client gets no devices event, not even for the cameras.
    void devices() {
        auto audio = services_.rooms.open_platform_audio();
        if (!audio) {
            trace(state_.events, "звук: " + audio.error().text);
            return;
        }
        emit_event(state_.events, Event{{"event", "devices"},
                                        {"recording", entries((*audio)->recording_devices())},
                                        {"playout", entries((*audio)->playout_devices())},
                                        {"cameras", entries(services_.devices.list_cameras())}});
    }

    // Starts from a released key, and drops a delayed release still pending so that it cannot act
    // under the new settings. Mute and meter come last because both depend on push_to_talk, which
    // also switches voice activation off.
    void talk(const command::Talk &c) {
        auto &s = state_;
        services_.devices.set_push_to_talk(c.push ? c.key : 0, s.talk);
        s.push_to_talk = c.push;
        s.talk_held = false;
        s.release_delay =
            std::chrono::milliseconds(std::min<std::uint64_t>(c.release, kMaxReleaseDelay.count()));
        s.release_at.reset();
        apply_microphone_mute();
        refresh_meter();
    }

    // The choice is applied to audio already open and kept for audio opened later. The meter is
    // refreshed after the state is set, as it reads device and sensitivity there. A running camera
    // keeps its size until it is started again.
    void audio(const command::Audio &c) {
        if (state_.platform_audio)
            apply_audio_settings(*state_.platform_audio, c.choice, true);
        state_.audio_settings = c.choice;
        refresh_meter();
    }

    // The same keys asked for again leave the running shortcuts alone; other keys, or off, stop
    // them before anything new is started.
    void shortcuts(const command::Shortcuts &c) {
        auto &s = state_;
        if (!c.on || !s.shortcut_keys || *s.shortcut_keys != c.keys) {
            if (s.running_shortcuts)
                services_.devices.stop_shortcuts(std::move(*s.running_shortcuts));
            s.running_shortcuts.reset();
            s.shortcut_keys.reset();
        }
        if (!c.on || s.running_shortcuts)
            return;
        // When the start fails both fields stay empty, so the same command tries again.
        auto started = services_.devices.start_shortcuts(c.keys, s.shortcut_actions);
        if (!started)
            return;
        if (!started->refused.empty())
            emit_event(s.events, Event{{"event", "shortcuts_taken"}, {"keys", started->refused}});
        s.running_shortcuts = std::move(started);
        // These are the keys asked for, with the refused ones among them, so a repeat of the same
        // list counts as no change.
        s.shortcut_keys = c.keys;
    }

    void volume(const command::Volume &c) {
        auto &map = c.screen ? state_.screen_volumes : state_.voice_volumes;
        // No value means the default: a volume of exactly 1, or one that is not finite, removes
        // the entry.
        if (auto g = stored_volume(c.volume))
            map[c.identity] = *g;
        else
            map.erase(c.identity);
        apply_remote_audio();
    }

    // A command in its turn among those that ask the room, run to its end before the next.
    struct Turn {
        Command command;
        std::uint64_t shares_asked = 0; // the share's number, for a share
    };

    // What a command changes at once, whatever waits for the room: what is asked of the microphone, the
    // camera and the share, and a camera or share stopped. True when it then asks the room for
    // something: it takes its turn after those before it, and the loop does not wait for it.
    bool take(Command &command) {
        auto &s = state_;
        using namespace command;
        // The wishes are recorded here and not in connect, so a camera or microphone command taken
        // after this one is not overwritten when its turn comes.
        if (auto *c = std::get_if<Connect>(&command)) {
            s.camera_on = c->camera;
            s.microphone_on = c->microphone;
        } else if (auto *c = std::get_if<Microphone>(&command)) {
            s.microphone_on = c->on;
            apply_microphone_mute();
            // A published microphone needs only the mute set above, and without a room connect
            // will publish it later; only the case between takes a turn.
            return microphone_unpublished();
        } else if (auto *c = std::get_if<Camera>(&command)) {
            s.camera_on = c->on;
            if (!c->on)
                stop_camera_now();
        } else if (std::holds_alternative<Share>(command)) {
            // A share still waiting or being published sees that the number has moved on and gives
            // way. A share already running is stopped in the new one's turn.
            ++s.shares_asked;
        } else if (std::holds_alternative<Unshare>(command)) {
            ++s.shares_asked;
            stop_share_now();
        } else {
            // Commands not named here do not wait for the room, so command_loop runs them in
            // place.
            return std::holds_alternative<Disconnect>(command) || std::holds_alternative<Publish>(command) ||
                   std::holds_alternative<Quit>(command);
        }
        return true;
    }

    // A turn in a task of its own, which owns it.
    asio::awaitable<void> turn_task(Turn turn) { co_await this->turn(turn); }

    // Does the part of a command that may wait for the room, or the whole of one that does not.
    // The handlers hold references into the turn's command, so the turn must outlive the call:
    // turn_task owns it in its frame, and command_loop keeps a local.
    asio::awaitable<void> turn(Turn &turn) {
        auto &s = state_;
        using namespace command;
        auto &command = turn.command;
        if (auto *c = std::get_if<Connect>(&command))
            co_await connect(*c);
        else if (std::holds_alternative<Disconnect>(command))
            co_await leave_room();
        else if (std::holds_alternative<Microphone>(command))
            co_await publish_microphone();
        else if (std::holds_alternative<Camera>(command)) {
            co_await follow_camera();
        } else if (auto *c = std::get_if<Publish>(&command))
            co_await publish(*c);
        else if (auto *c = std::get_if<Key>(&command))
            key(*c);
        else if (std::holds_alternative<command::Devices>(command))
            devices();
        else if (auto *c = std::get_if<Talk>(&command))
            talk(*c);
        else if (auto *c = std::get_if<Audio>(&command))
            audio(*c);
        else if (auto *c = std::get_if<Meter>(&command)) {
            s.meter_on = c->on;
            refresh_meter();
        } else if (auto *c = std::get_if<Echo>(&command)) {
            s.echo_on = c->on;
            refresh_echo_test();
        } else if (auto *c = std::get_if<command::Shortcuts>(&command))
            shortcuts(*c);
        else if (std::holds_alternative<Unshare>(command))
            co_await unpublish_stopped();
        else if (auto *c = std::get_if<Deafen>(&command)) {
            s.deafened = c->on;
            apply_remote_audio();
        } else if (auto *c = std::get_if<Screens>(&command))
            s.screens_on_demand = c->on_demand;
        else if (auto *c = std::get_if<Watch>(&command))
            set_screen_watched(c->identity, c->on);
        else if (auto *c = std::get_if<HideVideo>(&command))
            set_video_hidden(c->identity, c->on);
        else if (auto *c = std::get_if<Silence>(&command)) {
            set_member(s.silenced, c->identity, c->on);
            apply_remote_audio();
        } else if (auto *c = std::get_if<Volume>(&command))
            volume(*c);
        else if (auto *c = std::get_if<command::Preview>(&command))
            set_preview(c->on);
        else if (auto *c = std::get_if<Share>(&command))
            co_await share(*c, turn.shares_asked);
        else if (std::holds_alternative<command::Sources>(command))
            sources();
        else if (auto *c = std::get_if<Quit>(&command))
            co_await quit(c->status);
    }

    void sources() {
        const auto found = services_.devices.list_sources();
        Event screens = Event::array(), windows = Event::array();
        for (const auto &e : found.screens)
            screens.push_back(Event{{"id", e.id}, {"title", e.title}});
        for (const auto &e : found.windows)
            windows.push_back(Event{{"app", e.app}, {"id", e.id}, {"title", e.title}});
        if (!found.own_windows_hidden)
            trace(state_.events, "показ экрана: окна программы видны в захвате");
        emit_event(state_.events, Event{{"event", "sources"}, {"screens", screens}, {"windows", windows}});
    }

    // The other inputs.

    void level(float db) {
        auto &s = state_;
        // The gate is worked out for each level, ahead of the limits below, which apply only to
        // events for the client.
        if (voice_activation()) {
            bool open = false;
            if (db >= *s.audio_settings.sensitivity) {
                s.gate_hold = kGateHold;
                open = true;
            } else { // also for a level that is no number
                // With a hold of 15 after speech, the next 14 quiet levels find 15 down to 2 and
                // keep the gate open; the 15th finds 1 and closes it. One loud level fills the
                // hold again.
                open = s.gate_hold >= 2;
                if (s.gate_hold > 0)
                    --s.gate_hold;
            }
            set_microphone_gate(open);
        }
        const auto now = Clock::now();
        // last_level_at moves only when an event goes out; levels that come sooner are dropped,
        // not gathered.
        if (!s.meter_on || now - s.last_level_at < kLevelInterval)
            return;
        s.last_level_at = now;
        // Stays null for a level that is not finite. Others are rounded to a tenth and held at
        // -100 or above: -42.37 goes out as -42.4, and -120 as -100.
        Event value = nullptr;
        if (std::isfinite(db))
            value = std::max(-100.0, std::round(double(db) * 10) / 10);
        emit_event(s.events, Event{{"event", "level"}, {"db", value}, {"open", s.gate_open}});
    }

    // Follows each change of talk_held, by a key report or a delayed release. The event counts the
    // microphone too: a held key with the microphone off gives on false.
    void talking() {
        auto &s = state_;
        apply_microphone_mute();
        if (s.push_to_talk)
            emit_event(s.events, Event{{"event", "talking"}, {"on", s.microphone_on && s.talk_held}});
    }

    // With a delay set, letting go of a held key only sets release_at, and the microphone stays
    // open until release_reached. A press before then clears release_at and the talk goes on
    // unbroken. Without a delay the release takes effect here.
    void talk_report(bool pressed) {
        auto &s = state_;
        if (!pressed && s.talk_held && s.release_delay.count() != 0) {
            s.release_at = Clock::now() + s.release_delay;
            return;
        }
        s.release_at.reset();
        s.talk_held = pressed;
        talking();
    }

    void release_reached() {
        // Must be cleared, or the loop would set its timer to the same past instant and come here
        // again at once.
        state_.release_at.reset();
        state_.talk_held = false;
        talking();
    }

private:
    Services services_;
    LoopState state_;
};

} // namespace

// Two digits make a byte, the high half first: 7f is 7 * 16 + 15 = 127. The text must be 64
// digits, for 32 bytes; an odd length, a character that is no digit or another size gives nothing.
std::optional<std::vector<std::uint8_t>> decode_key_hex(std::string_view text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = wemb_base::hex::value_of(text[i]), lo = wemb_base::hex::value_of(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes.push_back(std::uint8_t(hi * 16 + lo));
    }
    if (bytes.size() != 32)
        return std::nullopt;
    return bytes;
}

// Brings a volume to what the maps keep: 2.5 gives 2.0 and -1 gives 0.0. Exactly 1 gives nothing,
// as does a value that is not finite, since a missing entry already plays at 1.
std::optional<double> stored_volume(double volume) {
    if (!std::isfinite(volume))
        return std::nullopt;
    const double g = std::max(volume, 0.0);
    if (g > 2)
        return 2.0;
    if (g != 1.0)
        return g;
    return std::nullopt;
}

// Sets up the channels and the state, reports ready, then takes one input at a time. The lambdas
// are coroutines that capture by reference, so they and the locals they name must outlive the
// tasks that run them; the closing loop has no break or return and keeps them alive.
asio::awaitable<void> command_loop(Services services, wemb_runtime::Receiver<Command> commands,
                                   EventSender events, wemb_runtime::OneshotReceiver<int> ended) {
    auto [room_tx, room_rx] = wemb_runtime::unbounded<RoomEvent>();
    auto [talk_tx, talk_rx] = wemb_runtime::unbounded<bool>();
    auto [level_tx, level_rx] = wemb_runtime::unbounded<float>();
    auto [shortcut_tx, shortcut_rx] = wemb_runtime::unbounded<std::string>();
    Loop loop(std::move(services), LoopState(std::move(events), level_tx, room_tx, talk_tx, shortcut_tx));
    auto &s = loop.state();
    emit_event(s.events, Event{{"event", "ready"}});

    const auto ex = co_await asio::this_coro::executor;
    // Set once the input has ended: when the commands still running must be done, and the exit status.
    std::optional<std::pair<Clock::time_point, int>> input_end;
    // Runs one turn; one still running at the end of the grace is abandoned and the loop quits.
    auto run = [&](Loop::Turn turn) -> asio::awaitable<void> {
        // A task of its own, so that it can be aborted when the grace is over.
        auto task = wemb_runtime::spawn(ex, loop.turn_task(std::move(turn)));
        for (;;) {
            if (!input_end) {
                auto first = co_await wemb_runtime::select(task, ended);
                if (first.index() == 0)
                    co_return;
                const auto &status = std::get<1>(first);
                // The instant is set once and holds for the later turns too, so a long queue
                // shares one grace. An end that carries no status counts as 0.
                input_end.emplace(Clock::now() + kInputEndGrace, status ? *status : 0);
                continue;
            }
            asio::steady_timer limit(ex, input_end->first);
            auto first = co_await wemb_runtime::select(task, limit);
            if (first.index() == 0)
                co_return;
            task.abort();
            co_await loop.quit(input_end->second);
        }
    };
    // The commands that ask the room take their turns here, one after another, while the loop goes on
    // taking the other inputs: no command waits for what the room has not answered yet.
    auto [turn_tx, turn_rx] = wemb_runtime::unbounded<Loop::Turn>();
    // The receiver is a parameter by value, so the coroutine's frame owns it. Each run is awaited
    // before the next turn is received, which keeps the turns in the order of their commands.
    auto take_turns = [&](wemb_runtime::Receiver<Loop::Turn> turns) -> asio::awaitable<void> {
        while (auto turn = co_await turns.recv())
            co_await run(std::move(*turn));
    };
    auto turns = wemb_runtime::spawn(ex, take_turns(std::move(turn_rx)));

    asio::steady_timer release(ex), attributes(ex);
    for (;;) {
        // The release instant takes part only while one is pending, and so do held-back attributes.
        release.expires_at(s.release_at.value_or(Clock::time_point::max()));
        // Worked out before each wait, since the last input may have changed what is held back.
        attributes.expires_at(loop.attributes_due_at().value_or(Clock::time_point::max()));
        // The cases below are the positions of these arguments, so a new input changes both.
        auto input = co_await wemb_runtime::select_fair(commands, room_rx, level_rx, shortcut_rx, talk_rx,
                                                        release, attributes);
        switch (input.index()) {
        case 0: {
            auto &command = std::get<0>(input);
            if (!command) { // no more commands, nor a quit: the turns before it, then the quit
                // The quit goes through the queue, so turns asked for earlier come first, within
                // the grace that run allows.
                turn_tx.send(Loop::Turn{Command(command::Quit{0})});
                co_await turns.join();
                co_await loop.quit();
            }
            if (loop.take(*command)) {
                // The number is read after take has raised it, so a share carries its own.
                turn_tx.send(Loop::Turn{std::move(*command), s.shares_asked});
            } else {
                Loop::Turn now{std::move(*command)};
                // Awaited in the loop itself, so no other input is taken until it is done.
                co_await loop.turn(now);
            }
            break;
        }
        case 1:
            if (auto &event = std::get<1>(input))
                loop.forward_room_event(*event);
            break;
        case 2:
            if (auto level = std::get<2>(input))
                loop.level(*level);
            break;
        case 3:
            if (auto &name = std::get<3>(input))
                emit_event(s.events, Event{{"event", "shortcut"}, {"name", *name}});
            break;
        case 4:
            if (auto pressed = std::get<4>(input))
                loop.talk_report(*pressed);
            break;
        case 5:
            loop.release_reached();
            break;
        default:
            // The attributes timer, the last of the inputs.
            loop.send_due_attributes();
        }
    }
}

} // namespace wemb_media
