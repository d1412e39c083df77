// The clip player: one video on a thread of its own ("wemb-video"), each frame shown when its time
// comes on the sound's clock (the wall clock without sound), sound through the default output, the
// commands toggle, pause and seek, looping at the end when asked. The state that views paint from is
// shared behind a mutex that the thread holds only to write a few fields.
#pragma once

#include "transfer/video.hpp"
#include "ui-tools/players.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace wemb::video {

struct Toggle {};
struct Pause {
    bool paused = true;
};
struct Seek {
    double seconds = 0;
};
using Command = std::variant<Toggle, Pause, Seek>;

// What the playback decodes from: the file's decoder in the program, a scripted one in tests.
class Frames {
public:
    virtual ~Frames() = default;
    virtual double duration() const = 0;
    virtual std::uint32_t frame_width() const = 0;
    virtual std::uint32_t frame_height() const = 0;
    virtual std::expected<std::variant<Frame, decode::End>, std::string> video() = 0;
    virtual std::expected<void, std::string> seek(double seconds) = 0;
    // Sound: none without a usable track.
    virtual bool sound() const { return false; }
    virtual std::uint32_t rate() const { return 0; }
    virtual std::uint32_t channels() const { return 0; }
    virtual std::optional<double> audio(std::vector<float> &) { return std::nullopt; }
};

// Where the sound goes: samples in, seconds played out.
class Speaker {
public:
    virtual ~Speaker() = default;
    virtual void append(const std::vector<float> &samples) = 0;
    // Seconds of sound played (handed to the device) since it was made.
    virtual double played() const = 0;
    // Seconds appended and not played yet.
    virtual double ahead() const = 0;
    // Whether something is still queued or sounding.
    virtual bool busy() const = 0;
    virtual void pause(bool paused) = 0;
    // Hands queued sound to the device and runs its events.
    virtual void pump() = 0;
};
// Makes a speaker for a rate, a channel count and a gain; none when there is no output.
using Speakers =
    std::function<std::unique_ptr<Speaker>(std::uint32_t rate, std::uint32_t channels, float gain)>;
// The default output device.
std::unique_ptr<Speaker> default_speaker(std::uint32_t rate, std::uint32_t channels, float gain);

struct Shared {
    mutable std::mutex lock;
    State state;
};

// The playback's rounds, without the thread: the thread (or a test) hands it the command of the round
// and waits as long as `wait` says for the next one. Times are seconds of `now`.
class Playback {
public:
    Playback(std::unique_ptr<Frames> frames, Settings settings, std::shared_ptr<Shared> shared,
             std::function<double()> now, Speakers speakers);
    ~Playback();

    // One round; false when playing failed and the thread is to end.
    bool round(std::optional<Command> command);
    std::chrono::milliseconds wait() const;

private:
    double clock() const;
    void pause_now();
    void resume();
    bool seek_to(double t);
    bool restart();
    void feed();
    void publish();
    std::optional<Frame> read();

    std::unique_ptr<Frames> frames_;
    Settings settings_;
    std::shared_ptr<Shared> shared_;
    std::function<double()> now_;
    Speakers speakers_;
    std::unique_ptr<Speaker> speaker_;
    double duration_ = 0;
    double base_ = 0;
    double elapsed_ = 0;
    std::optional<double> started_;
    bool paused_ = false;
    bool ended_ = false;
    std::optional<Frame> pending_;
    bool decoded_all_ = false;
    bool sound_done_ = true;
    std::uint64_t shown_ = 0;
    bool seeked_ = false;
    double target_ = 0;
};

// The handle: starts the thread, carries commands, hands out copies of the state. Dropping it closes
// the command queue; the thread notices at its next wait (within 200 ms) and ends.
class Player final : public Clip {
public:
    static std::shared_ptr<Clip> start(Input input, Settings settings, Speakers speakers = default_speaker);
    // The same over another decoder (tests).
    static std::shared_ptr<Clip>
    start(std::function<std::expected<std::unique_ptr<Frames>, std::string>()> open, Settings settings,
          Speakers speakers);
    ~Player() override;

    void toggle() override;
    void pause(bool paused) override;
    void seek(double seconds) override;
    State state() const override;

    // Clip threads still running in the process.
    static int running();

    struct Queue {
        std::mutex lock;
        std::condition_variable ready;
        std::deque<Command> commands;
        bool closed = false;
    };

private:
    Player() = default;
    void send(Command command);

    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

} // namespace wemb::video
