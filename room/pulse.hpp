#pragma once

// The loopback room's audio device over PulseAudio (also right on PipeWire): the device lists, the
// chosen devices, the microphone's capture and the remote sound's playback, all signed 16-bit mono at
// 48 kHz in 10 ms frames.

#include "room/room.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

struct pa_mainloop;
struct pa_context;
struct pa_stream;

namespace wemb_room {

inline constexpr int kAudioRate = 48000;
inline constexpr std::size_t kAudioFrame = 480; // 10 ms

// What the audio device module chose; read by the tracks as they start.
struct AudioChoice {
    std::mutex mutex;
    std::optional<std::string> recording, playout;
    bool noise_suppression = false, echo_cancellation = false, auto_gain = false;
};

// The server's name when one answers, else why not.
std::expected<std::string, RoomError> pulse_server();

// A context of the sound library on a main loop of its own, its connection to the server begun; the
// owner runs the loop until the context is ready.
class PulseContext {
public:
    // Why not, when the library cannot make the loop or the context (it could not allocate), or the
    // connection cannot begin.
    static std::expected<std::unique_ptr<PulseContext>, RoomError> open();
    ~PulseContext();
    PulseContext(const PulseContext &) = delete;
    PulseContext &operator=(const PulseContext &) = delete;

    pa_mainloop *loop() const { return loop_; }
    pa_context *context() const { return context_; }

private:
    PulseContext() = default;
    pa_mainloop *loop_ = nullptr;
    pa_context *context_ = nullptr;
};

class PulseAudio final : public PlatformAudio {
public:
    explicit PulseAudio(std::shared_ptr<AudioChoice> choice) : choice_(std::move(choice)) {}
    std::vector<AudioDevice> recording_devices() override;
    std::vector<AudioDevice> playout_devices() override;
    std::expected<void, RoomError> set_recording_device(const std::string &id, bool running) override;
    std::expected<void, RoomError> set_playout_device(const std::string &id, bool running) override;
    void set_noise_suppression(bool on) override;
    void set_echo_cancellation(bool on) override;
    void set_auto_gain(bool on) override;

private:
    std::shared_ptr<AudioChoice> choice_;
};

// Reads the recording device on a thread of its own and hands each frame to `frames` until destroyed.
// The thread runs the stream's own main loop and wakes about once a frame, however small the pieces the
// server sends (the simple API's loop thread woke for each, and woke a reader besides).
class Capture {
public:
    using Frames = std::function<void(std::span<const std::int16_t>)>;
    static std::expected<std::unique_ptr<Capture>, RoomError> start(std::optional<std::string> device,
                                                                    Frames frames);
    ~Capture();
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

private:
    Capture() = default;
    void run();
    void take(pa_stream *stream);

    std::unique_ptr<PulseContext> pulse_;
    pa_stream *stream_ = nullptr;
    Frames frames_;
    std::vector<std::int16_t> pending_; // less than a frame, on the thread
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class SoundProcessing;

// How deep the playback queue should stand. Frames that were always waiting when the device was ready
// for the next one over a window are delay the arrivals' jitter never used (after a stall, what came in
// a burst): they are dropped, and the device's own buffer of a frame and a half is the margin beyond
// the jitter.
class PlayoutDepth {
public:
    static constexpr int kWindow = 50; // half a second of frames
    // The frames to drop when the device is ready for a frame and `depth` are queued.
    std::size_t take(std::size_t depth);

private:
    std::size_t least_ = SIZE_MAX;
    int seen_ = 0;
};

// Writes frames to the playout device on a thread of its own; a backlog beyond 60 ms is dropped at
// once and a standing one over a window (PlayoutDepth), so that the sound stays close to live. What it
// writes is the echo reference of `processing`.
class Playback {
public:
    static std::expected<std::unique_ptr<Playback>, RoomError>
    start(std::optional<std::string> device, std::shared_ptr<SoundProcessing> processing = nullptr);
    ~Playback();
    void play(std::vector<std::int16_t> frame);

private:
    Playback() = default;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::vector<std::int16_t>> queue_;
    PlayoutDepth depth_;
    bool stop_ = false;
    std::shared_ptr<SoundProcessing> processing_;
    std::thread thread_;
};

} // namespace wemb_room
