// The one-to-one call as a pure state machine: inputs in (server answers and news, media events, timer
// expiries, user actions), effects out, which the owner carries out in order. The same inputs, effects
// and timers serve the voice room.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "calls/keys.hpp"
#include "proto/records.hpp"

namespace wemb::calls::session {

enum class Timer { Ring, Connect, PeerWait, Secure, Rejoin, Rotate, ApplyKey };
inline constexpr std::size_t timer_count = 7;

// Participant attributes, sorted by name.
using Attributes = std::map<std::string, std::string, std::less<>>;

namespace input {
struct Started {
    std::string call_id;
};
struct Joined {
    std::string identity;
};
struct Failed {
    std::string text;
};
// A call push: its event name ("accepted", "ended", ...; empty when there is none) and the call.
struct News {
    std::string event;
    wemb_proto::v1::CallInfo call;
};
struct Connected {};
struct Lost {};
struct PeerJoined {
    Attributes attributes;
    std::string identity;
};
struct PeerLeft {
    std::string identity;
};
struct PeerAttributes {
    Attributes attributes;
    std::string identity;
};
struct PeerTracks {
    bool microphone = false;
    bool camera = false;
    std::string identity;
};
struct Timer {
    session::Timer timer;
};
struct Speaking {
    std::vector<std::string> identities;
};
struct Deafen {
    bool on = false;
};
struct Accept {};
struct Decline {};
struct Hangup {};
struct ToggleMicrophone {};
struct ToggleCamera {};
} // namespace input

using Input = std::variant<input::Started, input::Joined, input::Failed, input::News, input::Connected,
                           input::Lost, input::PeerJoined, input::PeerLeft, input::PeerAttributes,
                           input::PeerTracks, input::Timer, input::Speaking, input::Deafen, input::Accept,
                           input::Decline, input::Hangup, input::ToggleMicrophone, input::ToggleCamera>;

namespace effect {
struct Start {
    bool operator==(const Start &) const = default;
};
struct Join {
    bool operator==(const Join &) const = default;
};
struct Decline {
    bool operator==(const Decline &) const = default;
};
struct Hangup {
    bool operator==(const Hangup &) const = default;
};
struct Leave {
    bool operator==(const Leave &) const = default;
};
struct Connect {
    bool microphone = false;
    bool camera = false;
    bool operator==(const Connect &) const = default;
};
struct Disconnect {
    bool operator==(const Disconnect &) const = default;
};
struct Microphone {
    bool on = false;
    bool operator==(const Microphone &) const = default;
};
struct Camera {
    bool on = false;
    bool operator==(const Camera &) const = default;
};
struct Publish {
    Attributes attributes;
    bool operator==(const Publish &) const = default;
};
// Use this key for this participant's frames in slot `index` (the own identity: the own sending key).
struct FrameKey {
    std::string identity;
    wemb_calls::Secret key;
    std::uint32_t index = 0;
    bool operator==(const FrameKey &) const = default;
};
struct Schedule {
    session::Timer timer;
    double seconds = 0;
    bool operator==(const Schedule &) const = default;
};
struct Cancel {
    session::Timer timer;
    bool operator==(const Cancel &) const = default;
};
} // namespace effect

using Effect = std::variant<effect::Start, effect::Join, effect::Decline, effect::Hangup, effect::Leave,
                            effect::Connect, effect::Disconnect, effect::Microphone, effect::Camera,
                            effect::Publish, effect::FrameKey, effect::Schedule, effect::Cancel>;

// The owner's timer table: one generation per timer, the latest schedule's. An expiry reaches the state
// machine only with the generation it was scheduled under, once; a cancel forgets the timer.
class Timers {
public:
    // The generation the expiry of this schedule must carry.
    std::uint64_t schedule(session::Timer timer);
    void cancel(session::Timer timer);
    // The input for an expiry, or nothing when the timer was rescheduled, cancelled or has fired.
    std::optional<Input> expire(session::Timer timer, std::uint64_t generation);
    bool armed(session::Timer timer) const;

private:
    std::array<std::optional<std::uint64_t>, timer_count> latest_{};
    std::uint64_t counter_ = 0;
};

// Own attributes and every name ever published: a name that is gone is sent empty, so that peers see
// it removed, on every later publish.
class Published {
public:
    Attributes &attributes() { return attributes_; }
    const Attributes &attributes() const { return attributes_; }
    effect::Publish publish();

private:
    Attributes attributes_;
    std::set<std::string, std::less<>> published_;
};

// The own side of the key exchange, the same in a personal call and a voice room.
struct Own {
    std::optional<wemb_calls::CallKeys> keys;
    std::optional<std::string> identity;
    Published published;
    bool key_published = false;

    // On joining the media room: makes the own keys once (with `context` as the call context), installs
    // the own sending key and sets the commitment to publish; false when the keys cannot be made.
    bool join(std::string_view context, std::string own_identity, std::vector<Effect> &effects);
    // Sets the own public key to publish, the first time only; true when it did.
    bool reveal();
};

// An attribute's value; absent and empty alike give nothing.
std::optional<std::string_view> present(const Attributes &attributes, std::string_view name);
// A user id, the identity up to its first ":".
std::string_view user_of(std::string_view identity);
// The public key revealed in an "e2ee.k" value when it is the one committed to, else nothing.
std::optional<wemb_calls::Bytes> revealed(std::string_view value,
                                          const std::optional<std::string> &commitment);
// A peer's frame key and its slot from a box text addressed to `keys`, else nothing.
std::optional<std::pair<std::uint32_t, wemb_calls::Secret>>
open_box(const wemb_calls::CallKeys &keys, std::string_view text, std::string_view from,
         std::span<const std::uint8_t> from_public);

enum class CallPhase { Calling, Ringing, Connecting, Active, Reconnecting, Ended };
enum class CallEnd { Finished, Declined, NoAnswer, Busy, Failed, Elsewhere };

struct Peer {
    std::optional<std::string> commitment;
    std::optional<wemb_calls::Bytes> key;
    std::optional<std::string> last_box;
    bool keyed = false;
    bool microphone = false;
    bool camera = false;
};

class Session {
public:
    Session(CallPhase phase, std::optional<std::string> call_id, std::string peer_user, bool video);
    // An incoming call, ringing, with the effects of its creation.
    static std::pair<Session, std::vector<Effect>> incoming(std::string call_id, std::string peer_user,
                                                            bool video);

    void handle(Input input);
    // The effects queued since the last take, in order.
    std::vector<Effect> take_effects() { return std::exchange(effects_, {}); }

    CallPhase phase() const { return phase_; }
    bool live() const { return phase_ != CallPhase::Ended; }
    std::optional<CallEnd> end() const { return end_; }
    // The text to show for the end; nothing means the standard text of the end. Russian, as the
    // translation table's key.
    const std::optional<std::string> &reason() const { return reason_; }
    const std::vector<std::string_view> &emoji() const { return emoji_; }
    const std::optional<std::string> &call_id() const { return call_id_; }
    const std::optional<std::string> &identity() const { return own_.identity; }
    const std::optional<std::pair<std::string, Peer>> &peer() const { return peer_; }
    bool secure() const { return secure_; }
    bool video() const { return video_; }
    bool microphone() const { return microphone_; }
    bool camera() const { return camera_; }

private:
    void apply(const std::string &identity, const Attributes &attributes);
    void seal(const std::string &identity);
    void publish();
    void update_security();
    void finish(CallEnd end, std::optional<std::string> reason);
    void fail_here(std::optional<std::string> reason);
    void fail_secure();
    void queue(Effect effect) { effects_.push_back(std::move(effect)); }
    void cancel_all();
    void on(input::News news);
    void on(input::PeerJoined joined);
    void on(input::PeerLeft left);
    void on(session::Timer timer);

    std::string peer_user_;
    std::vector<std::string_view> emoji_;
    std::vector<Effect> effects_;
    std::optional<std::string> call_id_;
    std::optional<std::string> reason_;
    std::optional<std::pair<std::string, Peer>> peer_;
    std::optional<std::string> pinned_;
    Own own_;
    bool video_ = false;
    bool microphone_ = true;
    bool camera_ = false;
    bool secure_ = false;
    bool rejoined_ = false;
    CallPhase phase_;
    std::optional<CallEnd> end_;
};

// The texts a call or room ends with (keys of the translation table).
inline constexpr std::string_view not_secured = "Не удалось защитить звонок";
inline constexpr std::string_view connection_lost = "Связь потеряна";
inline constexpr std::string_view new_keys =
    "Собеседник переподключился с новыми ключами. Позвоните ещё раз.";
inline constexpr std::string_view not_connected = "Не удалось подключиться";
inline constexpr std::string_view no_room_client =
    "Звонки пока не работают: модуль звонков ещё не умеет подключаться к серверу звонков";

} // namespace wemb::calls::session
