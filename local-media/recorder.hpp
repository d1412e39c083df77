// The voice recorder: one capture thread per recording reads the microphone, mixes it down to mono,
// keeps every sample once the input's clock has reached it and adds one level (the slice's peak) per
// 50 ms slice for the recording bar, and hands each kept slice to the encoder, so that the voice
// message is ready soon after the stop. The finishing step closes the file.
#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace wemb::recorder {

class RunningEncoder;

// What the capture thread has kept; behind `Shared::lock`.
struct Heard {
    std::vector<float> samples;
    std::vector<float> levels;
    std::optional<QString> error;
    std::uint32_t rate = 0;
    // The samples encoded while they were kept (local-media/encode.hpp), put here when the capture
    // thread ends; none when the coder did not open.
    std::shared_ptr<RunningEncoder> encoder;
};

// One open input stream, read on the capture thread only.
class Input {
public:
    virtual ~Input() = default;
    virtual std::uint32_t rate() const = 0;
    virtual std::uint32_t channels() const = 0;
    // Up to `n` interleaved samples into `out`; how many were there (0 when none are waiting).
    virtual std::size_t read(float *out, std::size_t n) = 0;
    // Whether the stream has ended (the device went away); only asked when nothing was read.
    virtual bool ended() = 0;
    // Waits one polling interval for more input.
    virtual void wait() = 0;
    // How long the stream has run since it opened: the recording's clock. A device may hand over sound
    // sooner than that (a burst at the start); it is held until the clock reaches it.
    virtual std::chrono::nanoseconds running() const = 0;
};

// Opens the input on the capture thread: the stream, or the failure text to show.
using Microphone = std::function<std::expected<std::unique_ptr<Input>, QString>()>;

// The default microphone through Qt Multimedia: mono before stereo, 48000 before 44100 Hz, the device's
// own choice where it supports neither.
Microphone default_microphone();

// The slice length and the frame limit of a rate.
std::size_t slice_frames(std::uint32_t rate);
std::size_t limit_frames(std::uint32_t rate);

// A finished voice message: the M4A file's bytes, 64 waveform bytes and the length in seconds.
struct Voice {
    std::string bytes;
    std::vector<std::uint8_t> waveform;
    double seconds = 0;
};
// Finishing gives a voice message, nothing (shorter than 0.3 s) or a failure text.
struct TooShort {};
using Finished = std::variant<Voice, TooShort, QString>;

class Recording {
public:
    // Opens the microphone on a new capture thread and waits for it; blocking, so never on the UI thread.
    static std::expected<Recording, QString> start(Microphone microphone = default_microphone());

    Recording(Recording &&) noexcept;
    Recording &operator=(Recording &&) noexcept;
    Recording(const Recording &) = delete;
    Recording &operator=(const Recording &) = delete;
    ~Recording();

    // Seconds recorded so far: 0.05 per level, and while the capture runs at least the whole slices its
    // clock has reached (sound a device hands over late is counted when it was heard).
    double seconds() const;
    // The newest `n` levels, oldest first (fewer when fewer exist).
    std::vector<float> newest_levels(std::size_t n) const;
    // Set when the microphone went away during the capture.
    std::optional<QString> error() const;
    // Whether the capture thread has ended by itself (the limit, or the microphone went away).
    bool ended() const;

    // Stops the capture and joins its thread; again only sets the flag.
    void halt();

    // Ends the capture with the slice the clock has reached now, once the device has handed it over
    // (at most 2.5 s later), and joins its thread; blocking.
    void settle();

    // Settles, takes what was kept and finishes its file; blocking (the last sound and frames' coding).
    static Finished finish(Recording recording);

    // What the finishing step takes out: halts first.
    Heard take();

    struct Shared {
        std::atomic<bool> stop{false};
        std::atomic<bool> settle{false};
        std::atomic<bool> ended{false};
        // The frames the stream's clock has reached, as the capture thread last read it.
        std::atomic<std::size_t> clock_frames{0};
        mutable std::mutex lock;
        Heard heard;
    };

private:
    Recording(std::shared_ptr<Shared> shared, std::thread thread);
    // Sets the flag that asks the capture thread to end, and joins it.
    void end_with(std::atomic<bool> Shared::*flag);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

} // namespace wemb::recorder
