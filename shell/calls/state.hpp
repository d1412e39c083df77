// What the main window holds of a one-to-one call and of the voice room the user is in: as much as the
// call bar, the picture-in-picture windows and the full-window stream read. The call engine and the
// call views fill it and act on its inputs.
#pragma once

#include "shell/layout/layout.hpp"

#include <QImage>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace wemb::calls::video {

// One received video: whose it is, its key, its latest picture (null until the first frame) and whether
// it shares a screen.
struct Feed {
    QString identity;
    QString key;
    QImage picture;
    bool screen = false;
};

} // namespace wemb::calls::video

namespace wemb::shell::call {

// The inputs the window feeds a call.
enum class Input { ToggleMicrophone, HangUp };

struct CallState {
    enum class Phase { Connecting, Ringing, Running, Ended };
    Phase phase = Phase::Connecting;
    // When the call got through (Running).
    std::chrono::steady_clock::time_point started{};
    bool folded = false;
    bool microphone = true;
    QString peer_name;
    // This device's identity in the call's room, once the call has published its own attributes.
    std::optional<QString> own_identity;
    std::vector<wemb::calls::video::Feed> feeds;
    // Where the call's inputs go (the call engine).
    std::function<void(Input)> step;
};

// The call's status: "Соединение…", "Звонок…", "Звонок завершён", or the time it has run ("1:05").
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

} // namespace wemb::shell::voice
