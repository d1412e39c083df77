#pragma once

// The desktop parts the command loop drives: the camera, the share sources and their capture, the
// computer's sound, the level meter and echo test threads, the push-to-talk key and the global
// shortcuts. desktop_devices() serves them over V4L2, X11 and PulseAudio; no_devices() finds nothing
// and captures nothing; the tests also use a scripted set (test hooks).

#include "media-helper/commands.hpp"

#include "room/room.hpp"
#include "runtime/channel.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace wemb_media {

struct DeviceEntry {
    std::string id;
    std::string name;
};

// Microphone samples the meter passes to a running echo test; no queue while none runs.
struct EchoBuffer {
    std::mutex mutex;
    std::optional<std::deque<std::int16_t>> queue;
};

// A running meter or echo-test thread: the device it was started for and its stop flag.
struct DeviceThread {
    std::optional<std::string> device;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);

    void request_stop() const { stop->store(true); }
};

// The running global shortcuts: the actions whose hot key could not be registered, and the thread.
struct Shortcuts {
    std::vector<std::string> refused;
    std::shared_ptr<void> thread;
};

struct ScreenSource {
    std::uint64_t id = 0;
    std::string title;
};
struct WindowSource {
    std::uint64_t id = 0;
    std::string title;
    std::string app;
};
struct ShareSources {
    std::vector<ScreenSource> screens;
    std::vector<WindowSource> windows;
    // Whether a screen's capture can leave the client's own windows out of the picture.
    bool own_windows_hidden = false;
};

// A running capture of a screen or window; dropping it stops the capture.
class ShareCapture {
public:
    virtual ~ShareCapture() = default;
    // The first picture's size once it came, waited for up to `limit`; none when none came.
    virtual std::optional<std::pair<std::uint32_t, std::uint32_t>>
    first_frame(std::chrono::milliseconds limit) = 0;
    // Where the pictures go from now on.
    virtual void set_source(std::shared_ptr<wemb_room::VideoSource> source) = 0;
};

class Devices {
public:
    virtual ~Devices() = default;
    virtual std::vector<DeviceEntry> list_cameras() = 0;
    virtual DeviceThread start_meter(std::optional<std::string> device, wemb_runtime::Sender<float> levels,
                                     std::shared_ptr<EchoBuffer> echo) = 0;
    virtual DeviceThread start_echo_test(std::optional<std::string> device,
                                         std::shared_ptr<EchoBuffer> echo) = 0;
    // key 0: no push-to-talk key.
    virtual void set_push_to_talk(std::uint32_t key, wemb_runtime::Sender<bool> talk) = 0;
    // Blocks until the thread has registered the keys; nothing when it could not start.
    virtual std::optional<Shortcuts> start_shortcuts(const std::vector<KeyPair> &keys,
                                                     wemb_runtime::Sender<std::string> actions) = 0;
    virtual void stop_shortcuts(Shortcuts shortcuts) = 0;
    // Starts the camera (the default one without `device`) into `source` at width x height on a thread
    // of its own until `stop` is set. Blocks until the camera opened (true) or could not (false).
    virtual bool start_camera(std::shared_ptr<wemb_room::VideoSource> source,
                              std::shared_ptr<std::atomic<bool>> stop, std::optional<std::string> device,
                              std::uint32_t width, std::uint32_t height) = 0;
    // Starts capturing a screen or a window for a box `height` high at up to `fps` pictures a second; a
    // screen's pictures leave the windows of `left_out` out. None when the capture cannot start (also
    // when it cannot leave those windows out).
    virtual std::unique_ptr<ShareCapture> start_share(bool window, std::uint64_t id, std::uint32_t height,
                                                      std::uint32_t fps,
                                                      const std::vector<std::uint64_t> &left_out) = 0;
    // The screens and the windows of other programs that can be shared.
    virtual ShareSources list_sources() = 0;
    // Feeds the sound other programs play (not this process's nor its children's) into `source` on a
    // thread of its own until `stop` is set.
    virtual void start_loopback(std::shared_ptr<wemb_room::AudioSource> source,
                                std::shared_ptr<std::atomic<bool>> stop) = 0;
};

std::unique_ptr<Devices> no_devices();
std::unique_ptr<Devices> desktop_devices();

} // namespace wemb_media
