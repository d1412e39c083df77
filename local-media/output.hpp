// The default output device for the player threads: a sink in push mode, fed from a queue of float
// samples by the thread that owns it, which pumps its events while it waits. The device is Qt
// Multimedia's, in the media library (local-media/engine.hpp), loaded by the first open.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace wemb::sound {

class Output {
public:
    // The default output device at `rate` and `channels` (the device's own rate when it refuses that);
    // none when there is no device, it does not open or the media library is missing.
    static std::unique_ptr<Output> open(int rate, int channels);
    Output() = default;
    virtual ~Output() = default;
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    // What the device plays: samples a second and channels.
    virtual int rate() const = 0;
    virtual int channels() const = 0;

    // Appends samples to play after what is queued.
    virtual void append(const std::vector<float> &samples) = 0;
    // Plays `samples` again and again until closed.
    virtual void loop(std::vector<float> samples) = 0;
    // Writes what the device takes; `refill` is asked for more samples when the queue runs dry (false:
    // there are no more).
    virtual void pump(const std::function<bool(std::vector<float> &)> &refill = {}) = 0;
    // Whether something is still queued or still sounding.
    virtual bool busy() const = 0;
    virtual void pause(bool paused) = 0;
    virtual bool paused() const = 0;
    // Seconds played so far.
    virtual double position() const = 0;
    // Runs the thread's events for at most `wait`.
    virtual void idle(std::chrono::milliseconds wait) = 0;
};

// Tells of sound devices added or removed while it lives: `changed` runs on the thread that made the
// watch, from its events, at most a second after Qt Multimedia's lists changed. Made in the media library.
class DeviceWatch {
public:
    // None when the media library is missing.
    static std::unique_ptr<DeviceWatch> start(std::function<void()> changed);
    DeviceWatch() = default;
    virtual ~DeviceWatch() = default;
    DeviceWatch(const DeviceWatch &) = delete;
    DeviceWatch &operator=(const DeviceWatch &) = delete;
};

} // namespace wemb::sound
