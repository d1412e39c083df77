#pragma once

// The room the call helper joins, as far as the helper uses it: connecting with a URL, a token and an
// end-to-end key provider; the participants with their attributes and publications; publishing,
// un-publishing and muting local tracks; the frames of received video; keys; closing. A client of a
// real room service and the in-process fake of the tests (room/fake.hpp) stand behind it.

#include "runtime/channel.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace wemb_room {

namespace asio = boost::asio;

// What failed, as the room service or the client said it; shown after a prefix of the caller.
struct RoomError {
    std::string text;
    bool gone = false; // the room's connection has ended: trying again is no use
};

enum class TrackSource { Unknown, Camera, Microphone, Screenshare, ScreenshareAudio };
enum class TrackKind { Audio, Video };

// The name traces give a source.
const char *source_name(TrackSource source);

// One decoded picture in planar YUV 4:2:0: full-size luma, chroma halved in both directions (rounded
// up). Rows are stride bytes apart.
struct I420Frame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> y, u, v;
    std::uint32_t stride_y = 0, stride_u = 0, stride_v = 0;

    // A frame of the given size with each plane filled by size alone.
    static I420Frame blank(std::uint32_t width, std::uint32_t height);
};

// The largest picture a member sends: a camera's at 720p, a share fitted into a 1280 x 720 box. A
// received picture larger than this is refused before it is decoded.
inline constexpr std::uint32_t kLargestPictureWidth = 1280;
inline constexpr std::uint32_t kLargestPictureHeight = 720;

// A received video: its frames in order; the stream ends when the track ends.
using FrameStream = wemb_runtime::Receiver<std::shared_ptr<const I420Frame>>;
using FrameSender = wemb_runtime::Sender<std::shared_ptr<const I420Frame>>;

struct Publication {
    std::string sid;
    TrackSource source = TrackSource::Unknown;
    TrackKind kind = TrackKind::Audio;
    bool muted = false;
    bool subscribed = false; // its media is received here
};

struct Participant {
    std::string identity;
    std::map<std::string, std::string> attributes;
    std::vector<Publication> publications;
};

enum class Quality { Excellent, Good, Poor, Lost };
enum class E2eeState { New, Ok, EncryptionFailed, DecryptionFailed, MissingKey, KeyRatcheted, InternalError };
const char *e2ee_name(E2eeState state);

enum class DisconnectReason {
    UnknownReason,
    ClientInitiated,
    DuplicateIdentity,
    ServerShutdown,
    ParticipantRemoved,
    RoomDeleted,
    StateMismatch,
    JoinFailure,
    Migration,
    SignalClose,
    RoomClosed,
    UserUnavailable,
    UserRejected,
    SipTrunkFailure,
    ConnectionTimeout,
    MediaFailure,
    AgentError,
};
const char *reason_name(DisconnectReason reason);

// What of a remote participant goes beyond what a room holds: the members beyond the most it has, or
// a member's identity, attributes or tracks beyond what one may have.
enum class Beyond { Members, Identity, Attributes, Publications };
const char *beyond_name(Beyond what);

// Why a received frame was dropped before it was played or shown: it came before (a replay, or too far
// behind the newest), it was over what one track may cost, or it was larger than any member sends.
enum class DropReason { Replayed, OverBudget, Oversized };
const char *drop_name(DropReason reason);

namespace event {
struct ParticipantConnected {
    Participant participant;
};
struct ParticipantDisconnected {
    std::string identity;
};
struct AttributesChanged {
    Participant participant;
};
struct ActiveSpeakers {
    std::vector<std::string> identities;
};
// A remote video track whose frames now arrive.
struct VideoSubscribed {
    Participant participant;
    Publication publication;
    std::shared_ptr<FrameStream> frames;
};
struct TrackPublished {
    Participant participant;
    Publication publication;
};
struct TrackUnpublished {
    Participant participant;
    Publication publication;
};
// A remote audio track whose sound is now played.
struct AudioSubscribed {
    Participant participant;
    Publication publication;
};
struct TrackUnsubscribed {
    Participant participant;
    Publication publication;
};
// local: the publication is the local participant's own.
struct TrackMuted {
    Participant participant;
    Publication publication;
    bool local = false;
};
// frames: the received video's frames from now on; none for audio or a track not received.
struct TrackUnmuted {
    Participant participant;
    Publication publication;
    bool local = false;
    std::shared_ptr<FrameStream> frames;
};
// A remote track not received: the participant already has as many tracks of its kind received as
// one member may have, or the room as many as all may have.
struct TrackLeftOut {
    Participant participant;
    Publication publication;
};
// None of a remote participant's sound is received for want of places (on), or some is again (off).
struct Unheard {
    std::string identity;
    bool on = true;
};
// A remote participant's state that went beyond the room's bounds and is not followed: the participant
// in all for Members and Identity, the change alone otherwise. Said once for each participant and kind.
struct StateLeftOut {
    std::string identity;
    Beyond what = Beyond::Members;
};
// Frames of a received track dropped for one reason: the first at once, then at most one event a second
// per track and reason, each with the count since the last.
struct FramesDropped {
    std::string identity;
    std::string sid;
    DropReason reason = DropReason::Replayed;
    std::uint64_t count = 0;
};
struct ConnectionQualityChanged {
    std::string identity;
    bool local = false;
    Quality quality = Quality::Excellent;
};
struct E2eeStateChanged {
    std::string identity;
    E2eeState state = E2eeState::New;
};
struct EncryptionStatusChanged {
    std::string identity;
    bool encrypted = false;
};
struct PermissionsChanged {
    bool local = false;
    std::optional<bool> can_subscribe; // none: the event carries no permission record
};
struct Disconnected {
    DisconnectReason reason = DisconnectReason::UnknownReason;
};
struct Reconnecting {};
struct Reconnected {};
} // namespace event

using RoomEvent =
    std::variant<event::ParticipantConnected, event::ParticipantDisconnected, event::AttributesChanged,
                 event::ActiveSpeakers, event::VideoSubscribed, event::Disconnected, event::Reconnecting,
                 event::Reconnected, event::TrackPublished, event::TrackUnpublished, event::AudioSubscribed,
                 event::TrackUnsubscribed, event::TrackMuted, event::TrackUnmuted,
                 event::ConnectionQualityChanged, event::E2eeStateChanged, event::EncryptionStatusChanged,
                 event::PermissionsChanged, event::TrackLeftOut, event::Unheard, event::StateLeftOut,
                 event::FramesDropped>;

// The end-to-end media keys, per participant identity and key index. One provider serves every room
// of the process, so keys set before a join stay in force. Safe from any thread.
class KeyProvider {
public:
    void set_key(const std::string &identity, std::vector<std::uint8_t> key, std::uint32_t index);
    std::optional<std::vector<std::uint8_t>> key(const std::string &identity, std::uint32_t index) const;
    // The key set last for the identity and its index: what its frames are sealed with now.
    std::optional<std::pair<std::uint32_t, std::vector<std::uint8_t>>>
    current(const std::string &identity) const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::uint32_t>, std::vector<std::uint8_t>> keys_;
    std::map<std::string, std::uint32_t> current_;
};

struct IceServer {
    std::vector<std::string> urls;
    std::string username;
    std::string password;
};

struct RoomOptions {
    bool auto_subscribe = true;
    bool adaptive_stream = false;
    bool dynacast = true;
    bool end_to_end = true; // AES-GCM frames, keys from key_provider
    std::shared_ptr<KeyProvider> key_provider;
    std::vector<IceServer> ice_servers; // empty: the client's own configuration
};

// Pictures a capture thread hands to a local video track: they reach the track's encoder and every
// local view (the own camera or share shown to the client). Safe from any thread.
class VideoSource {
public:
    VideoSource(std::uint32_t width, std::uint32_t height, bool screencast)
        : width_(width), height_(height), screencast_(screencast) {}

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    bool screencast() const { return screencast_; }

    void capture(std::shared_ptr<const I420Frame> frame);
    // The frames captured from now on; the stream ends when the source goes.
    std::shared_ptr<FrameStream> view();
    // The encoder of the published track; an empty function removes it.
    void set_sink(std::function<void(const std::shared_ptr<const I420Frame> &)> sink);

private:
    std::uint32_t width_, height_;
    bool screencast_;
    std::mutex mutex_;
    std::vector<FrameSender> views_;
    std::function<void(const std::shared_ptr<const I420Frame> &)> sink_;
};

// Sound a capture thread hands to a local audio track: 10 ms frames of interleaved 16-bit stereo at
// 48 kHz. Safe from any thread.
class AudioSource {
public:
    using Sink = std::function<void(std::span<const std::int16_t>)>;
    void capture(std::span<const std::int16_t> stereo);
    // The encoder of the published track; an empty function removes it.
    void set_sink(Sink sink);

private:
    std::mutex mutex_;
    Sink sink_;
};

struct VideoEncoding {
    std::uint64_t max_bitrate = 0; // bit/s
    double max_framerate = 0;
};

struct LocalTrack {
    std::string name;
    TrackSource source = TrackSource::Unknown;
    TrackKind kind = TrackKind::Audio;
    std::shared_ptr<VideoSource> video;    // video tracks: where the pictures come from
    std::optional<VideoEncoding> encoding; // none: the client's defaults
    std::shared_ptr<AudioSource> audio;    // the computer's sound: where it comes from
};

class Room {
public:
    virtual ~Room() = default;
    virtual std::string local_identity() const = 0;
    // The remote participants now in the room, in the client's order.
    virtual std::vector<Participant> remote_participants() const = 0;
    // Sets the local participant's whole attribute map; an empty value removes that key on the server.
    virtual asio::awaitable<std::expected<void, RoomError>>
    set_attributes(std::map<std::string, std::string> map) = 0;
    // The track sid of the new publication.
    virtual asio::awaitable<std::expected<std::string, RoomError>> publish(LocalTrack track) = 0;
    virtual asio::awaitable<std::expected<void, RoomError>> unpublish(std::string sid) = 0;
    virtual void set_muted(const std::string &sid, bool muted) = 0;
    // Whether a local track's media flows; the track stays published and unmuted either way.
    virtual void set_media_enabled(const std::string &sid, bool on) = 0;
    // Requests for a remote publication: receive it or not, play it or not, and its playback gain.
    virtual void set_subscribed(const std::string &sid, bool on) = 0;
    virtual void set_enabled(const std::string &sid, bool on) = 0;
    virtual void set_volume(const std::string &sid, double gain) = 0;
    // Leaves the room; its event stream ends.
    virtual asio::awaitable<void> close() = 0;
};

using RoomEvents = wemb_runtime::Receiver<RoomEvent>;

struct Joined {
    std::shared_ptr<Room> room;
    RoomEvents events;
};

struct AudioDevice {
    std::string id; // "index:<n>" when the device has no identifier of its own
    std::string name;
};

// The process's audio device module: device lists, device choice and the built-in processing.
class PlatformAudio {
public:
    virtual ~PlatformAudio() = default;
    virtual std::vector<AudioDevice> recording_devices() = 0;
    virtual std::vector<AudioDevice> playout_devices() = 0;
    // running: stop, re-initialise and start the device again; otherwise a plain choice.
    virtual std::expected<void, RoomError> set_recording_device(const std::string &id, bool running) = 0;
    virtual std::expected<void, RoomError> set_playout_device(const std::string &id, bool running) = 0;
    virtual void set_noise_suppression(bool on) = 0;
    virtual void set_echo_cancellation(bool on) = 0;
    virtual void set_auto_gain(bool on) = 0;
};

class RoomClient {
public:
    virtual ~RoomClient() = default;
    virtual asio::awaitable<std::expected<Joined, RoomError>> connect(std::string url, std::string token,
                                                                      RoomOptions options) = 0;
    virtual std::expected<std::shared_ptr<PlatformAudio>, RoomError> open_platform_audio() = 0;
};

// The client of a build without a room service: every join and every audio device fails with a clear
// error.
std::unique_ptr<RoomClient> unavailable_client();

} // namespace wemb_room
