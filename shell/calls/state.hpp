// What the main window holds of a one-to-one call and of the voice room the user is in. The call views
// (calls/) drive the one-to-one call through its state machine; the call bar, the picture-in-picture
// windows and the full-window stream read both.
#pragma once

#include "calls/media.hpp"
#include "calls/session.hpp"
#include "calls/video.hpp"
#include "shell/layout/layout.hpp"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wemb::shell::call {

// The media room the server handed out for the call.
struct Join {
    std::string url;
    std::string token;
    std::string identity;
};

// The peer's volumes as the back-end last got them.
struct Volumes {
    std::string identity;
    float voice = 1.0f;
    float screen = 1.0f;
};

struct CallState {
    explicit CallState(wemb::calls::session::Session s) : session(std::move(s)) {}

    wemb::calls::session::Session session;
    // The videos of the call, the peer's and the own preview; added and removed by the media events.
    std::vector<wemb::calls::video::Feed> feeds;
    // The other person's user id in decimal.
    std::string peer;
    std::optional<Join> join;
    std::optional<Volumes> applied_volumes;
    // When the call first got through.
    std::optional<std::chrono::steady_clock::time_point> talk_since;
    QString peer_name;
    std::optional<QString> mobile_account_id;
    // The call's own back-end; none until it is made (a demo call makes it once the call has its id).
    std::shared_ptr<wemb::calls::media::CallMedia> media;
    // The generation of each timer's latest start: a timer that wakes under another one does nothing.
    std::map<wemb::calls::session::Timer, std::uint64_t> timers;
    std::int64_t chat_id = 0;
    // Whose person colour tints the call screen.
    std::int64_t color_id = 0;
    std::uint64_t timer_serial = 0;
    bool folded = false;
    bool sharing = false;
    bool polling = false;
    // The link as the back-end reports it: 0 good, 1 poor, 2 lost.
    std::uint8_t quality = 0;

    wemb::calls::session::CallPhase phase() const { return session.phase(); }
    bool live() const { return session.live(); }
};

// The call's one-line status: what is happening ("Звонок…", "Соединение…"), the time it has run
// ("4:07", with the link's trouble after it), or why it ended.
QString status(const CallState &call, std::chrono::steady_clock::time_point now);

} // namespace wemb::shell::call

namespace wemb::shell::voice {

// The presses of the voice dock, for the call engine.
enum class Press { Microphone, Deafen, Camera, Share, Unshare, Leave };

struct VoiceState {
    enum class Phase { Entering, InRoom, Left };
    enum class Quality { Good, Poor, Lost };
    // What the main area showed when the room was entered.
    Place origin;
    // The room's channel: its conversation id and name.
    std::int64_t section = 0;
    QString channel;
    Phase phase = Phase::Entering;
    bool full_window = false;
    // The track of the watched video.
    std::optional<QString> watched;
    std::vector<wemb::calls::video::Feed> feeds;
    // The room's end-to-end keys were exchanged; the media connection's quality.
    bool keys_ready = false;
    Quality quality = Quality::Good;
    bool microphone = false;
    bool camera = false;
    bool sharing = false;
    bool deafened = false;
    bool deafened_by_moderator = false;
    bool may_speak = true;
    bool video_allowed = true;
    // Where the dock's presses go (the call engine).
    std::function<void(Press)> press;
};

// Takes the newest whole frame of every feed that has a block; whether any picture changed, so that
// the caller redraws. Every view that shows call video polls through it.
bool poll_feeds(std::vector<wemb::calls::video::Feed> &feeds);

} // namespace wemb::shell::voice
