// The one interface through which the call views reach the audio and video of a call or voice room,
// the events every back-end reports, the relay servers and the audio choice taken from the settings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "calls/session.hpp"
#include "runtime/channel.hpp"

namespace wemb::calls::media {

using session::Attributes;
using PeerAttributesMap = std::unordered_map<std::string, std::string>;

enum class ShareState : std::uint8_t { Off = 0, On = 1, Failed = 2 };
enum class LinkQuality : std::uint8_t { Good = 0, Poor = 1, Lost = 2 };
enum class ShortcutKind : std::uint8_t { Microphone = 0, Sound = 1 };

struct ShareSource {
    std::uint64_t id = 0;
    std::string title;
    bool operator==(const ShareSource &) const = default;
};

struct MediaDevice {
    std::string id;
    std::string name;
    bool operator==(const MediaDevice &) const = default;
};

namespace event {
struct Connected {
    bool operator==(const Connected &) const = default;
};
struct Lost {
    bool operator==(const Lost &) const = default;
};
struct PeerJoined {
    std::string identity;
    PeerAttributesMap attributes;
    bool operator==(const PeerJoined &) const = default;
};
struct PeerLeft {
    std::string identity;
    bool operator==(const PeerLeft &) const = default;
};
struct PeerAttributes {
    std::string identity;
    PeerAttributesMap attributes;
    bool operator==(const PeerAttributes &) const = default;
};
struct PeerTracks {
    std::string identity;
    bool microphone = false;
    bool camera = false;
    bool operator==(const PeerTracks &) const = default;
};
struct Speaking {
    std::vector<std::string> identities;
    bool operator==(const Speaking &) const = default;
};
// A video stream's newest block; a later Video of the same track names a new block for it.
struct Video {
    std::string identity;
    std::string track;
    bool screen = false;
    std::string mapping;
    std::uint64_t size = 0;
    bool operator==(const Video &) const = default;
};
struct VideoGone {
    std::string track;
    bool operator==(const VideoGone &) const = default;
};
struct Sources {
    std::vector<ShareSource> screens;
    std::vector<ShareSource> windows;
    bool operator==(const Sources &) const = default;
};
struct Sharing {
    ShareState state = ShareState::Off;
    bool operator==(const Sharing &) const = default;
};
struct NoCamera {
    bool operator==(const NoCamera &) const = default;
};
struct Level {
    float db = -100.0f;
    bool open = true;
    bool operator==(const Level &) const = default;
};
struct Screen {
    std::string identity;
    bool on = false;
    bool operator==(const Screen &) const = default;
};
struct Hearing {
    bool on = true;
    bool operator==(const Hearing &) const = default;
};
// None of a participant's sound is played, for want of places (on), or some is again (off).
struct Unheard {
    std::string identity;
    bool on = true;
    bool operator==(const Unheard &) const = default;
};
struct Quality {
    LinkQuality quality = LinkQuality::Good;
    bool operator==(const Quality &) const = default;
};
struct Shortcut {
    ShortcutKind kind = ShortcutKind::Microphone;
    bool operator==(const Shortcut &) const = default;
};
struct ShortcutsTaken {
    std::vector<std::string> keys;
    bool operator==(const ShortcutsTaken &) const = default;
};
struct Devices {
    std::vector<MediaDevice> recording;
    std::vector<MediaDevice> playout;
    std::vector<MediaDevice> cameras;
    bool operator==(const Devices &) const = default;
};
} // namespace event

using MediaEvent =
    std::variant<event::Connected, event::Lost, event::PeerJoined, event::PeerLeft, event::PeerAttributes,
                 event::PeerTracks, event::Speaking, event::Video, event::VideoGone, event::Sources,
                 event::Sharing, event::NoCamera, event::Level, event::Screen, event::Hearing, event::Quality,
                 event::Shortcut, event::ShortcutsTaken, event::Devices, event::Unheard>;

// Every receiver of one back-end's events takes a share of them; the views keep one listener.
using Events = wemb_runtime::Receiver<MediaEvent>;
using EventSender = wemb_runtime::Sender<MediaEvent>;

// One relay (TURN) server.
struct Relay {
    std::vector<std::string> urls;
    std::string username;
    std::string credential;
    bool operator==(const Relay &) const = default;
};

// A global shortcut's keys, as the settings hold them.
struct Hotkey {
    bool control = false;
    bool shift = false;
    bool alt = false;
    std::uint32_t key = 0;
    bool operator==(const Hotkey &) const = default;
};

// The devices, sound processing and shortcuts the user chose.
struct AudioChoice {
    std::optional<std::string> recording;
    std::optional<std::string> playout;
    std::optional<std::string> camera;
    bool noise_suppression = true;
    bool echo_cancellation = true;
    bool auto_gain = true;
    std::optional<float> sensitivity;
    std::uint32_t camera_height = 720;
    // Present only while push-to-talk is on and a key is set.
    std::optional<std::uint32_t> talk_key;
    std::uint32_t talk_release = 0;
    bool shortcuts = true;
    Hotkey mute_key;
    Hotkey deafen_key;

    // The choice in a settings record. A template because the settings live in a layer above the
    // call engine; any record with the settings' field names will do.
    template <class Settings> static AudioChoice of(const Settings &s) {
        AudioChoice c;
        c.recording = s.microphone;
        c.playout = s.speakers;
        c.camera = s.camera;
        c.noise_suppression = s.noise_suppression;
        c.echo_cancellation = s.echo_cancellation;
        c.auto_gain = s.auto_gain;
        c.sensitivity = s.sensitivity;
        c.camera_height = s.camera_height;
        if (s.push_to_talk && s.talk_key)
            c.talk_key = *s.talk_key;
        c.talk_release = s.talk_release;
        c.shortcuts = s.shortcuts;
        c.mute_key = Hotkey{s.mute_key.control, s.mute_key.shift, s.mute_key.alt, s.mute_key.key};
        c.deafen_key = Hotkey{s.deafen_key.control, s.deafen_key.shift, s.deafen_key.alt, s.deafen_key.key};
        return c;
    }

    bool operator==(const AudioChoice &) const = default;
};

using FrameKeyBytes = std::span<const std::uint8_t, 32>;

// A media back-end of one call, voice room or settings page. Shared by the views and their tasks and
// called from any thread; every operation returns at once, and results come back as events.
class CallMedia {
public:
    virtual ~CallMedia() = default;

    virtual void relays(std::vector<Relay> list) { (void)list; }
    // Whether this back-end has a client for the room at `url` at all: one it has none for is never
    // asked to connect, so that the call ends at once saying why. Every room, unless told otherwise.
    virtual bool joins(std::string_view url) const {
        (void)url;
        return true;
    }
    virtual void connect(std::string url, std::string token, std::string identity, bool microphone,
                         bool camera) = 0;
    virtual void disconnect() = 0;
    virtual void microphone(bool on) = 0;
    virtual void camera(bool on) = 0;
    virtual void publish(Attributes attributes) = 0;
    virtual void frame_key(std::string identity, std::uint32_t index, FrameKeyBytes key) = 0;
    virtual Events events() = 0;
    virtual void sources() = 0;
    virtual void share(bool window, std::uint64_t id, std::uint32_t height, std::uint32_t fps) {
        (void)window, (void)id, (void)height, (void)fps;
    }
    // share, with a screen's picture leaving out the given windows (the program's own top-level ones);
    // a back-end that shows no real screen has none to leave out.
    virtual void share_leaving_out(bool window, std::uint64_t id, std::uint32_t height, std::uint32_t fps,
                                   std::vector<std::uint64_t> windows) {
        (void)windows;
        share(window, id, height, fps);
    }
    virtual void unshare() = 0;
    virtual void devices() {}
    virtual void meter(bool on) = 0;
    virtual void echo(bool on) = 0;
    virtual void preview(bool on) = 0;
    virtual void deafen(bool on) = 0;
    virtual void silence(std::string identity, bool on) { (void)identity, (void)on; }
    virtual void screens_on_demand(bool on) = 0;
    virtual void watch(std::string identity, bool on) = 0;
    virtual void hide_video(std::string identity, bool on) = 0;
    virtual void moderated(std::string identity, bool on) = 0;
    virtual void removed(std::string user) { (void)user; }
    virtual void volume(std::string identity, float volume, bool screen) {
        (void)identity, (void)volume, (void)screen;
    }
    virtual void audio(const AudioChoice &choice) = 0;
};

} // namespace wemb::calls::media
