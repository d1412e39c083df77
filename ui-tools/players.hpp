// What the UI thread's code says to the players that run on threads of their own: the voice-message
// player's commands and reports, and the handle of a playing clip with the state that views paint from.
#pragma once

#include "transfer/picture.hpp"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace wemb::player {
// One report of the voice-message player.
struct Started {
    std::string clip;
};
struct Progress {
    bool paused = false;
    double position = 0;
};
struct Finished {};
struct Failed {
    QString text;
};
using Update = std::variant<Started, Progress, Finished, Failed>;

// One command to the voice-message player: play a file's bytes (decoded as "audio/mp4") under its media
// key, pause or resume, stop.
struct Play {
    std::string bytes;
    std::string key;
};
struct Toggle {};
struct Stop {};
using Command = std::variant<Play, Toggle, Stop>;
} // namespace wemb::player

namespace wemb::video {

// What a playing clip shows: a copy taken while painting (the picture is shared, not copied).
struct State {
    // Frames shown since the start: grows with every new picture.
    std::uint64_t frames = 0;
    std::shared_ptr<const Frame> frame;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double position = 0;
    double duration = 0;
    bool paused = false;
    bool ended = false;
    bool failed = false;
};

// A clip playing on its own thread: toggling starts a finished clip again from its beginning, pauses a
// running one and resumes a paused one; seeking goes to a position clamped to the clip's length.
// Commands never block. Dropping the handle stops the clip.
class Clip {
public:
    virtual ~Clip() = default;
    virtual void toggle() = 0;
    virtual void pause(bool paused) = 0;
    virtual void seek(double seconds) = 0;
    virtual State state() const = 0;
};

struct Settings {
    std::uint32_t side = 1920;
    float volume = 1.0f;
    bool sound = true;
    bool loop = false;
};

} // namespace wemb::video
