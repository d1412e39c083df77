/*
 * Supplies two implementations of the device interface: one that has nothing to offer, and one
 * that forwards to the V4L2, X11 and PulseAudio functions. The desktop one holds no state besides
 * the push-to-talk watch, so whatever else it starts is controlled through what the caller holds:
 * a stop flag, a shortcuts value or a capture object. The empty one answers with the interface's
 * own failure values where it has them, so callers need no separate path for it.
 */
#include "media-helper/devices.hpp"

#include "media-helper/camera.hpp"
#include "media-helper/keys.hpp"
#include "media-helper/screen.hpp"
#include "media-helper/sound.hpp"

#include <unistd.h>

namespace wemb_media {
namespace {

class NoDevices final : public Devices {
public:
    std::vector<DeviceEntry> list_cameras() override { return {}; }
    DeviceThread start_meter(std::optional<std::string> device, wemb_runtime::Sender<float>,
                             std::shared_ptr<EchoBuffer>) override {
        // No thread runs behind this value. It still names the requested device and gets a fresh
        // stop flag from the member's default, so request_stop() has a flag to set.
        return DeviceThread{std::move(device)};
    }
    DeviceThread start_echo_test(std::optional<std::string> device, std::shared_ptr<EchoBuffer>) override {
        return DeviceThread{std::move(device)};
    }
    void set_push_to_talk(std::uint32_t, wemb_runtime::Sender<bool>) override {}
    std::optional<Shortcuts> start_shortcuts(const std::vector<KeyPair> &,
                                             wemb_runtime::Sender<std::string>) override {
        return std::nullopt;
    }
    void stop_shortcuts(Shortcuts) override {}
    bool start_camera(std::shared_ptr<wemb_room::VideoSource>, std::shared_ptr<std::atomic<bool>>,
                      std::optional<std::string>, std::uint32_t, std::uint32_t) override {
        return false;
    }
    std::unique_ptr<ShareCapture> start_share(bool, std::uint64_t, std::uint32_t, std::uint32_t,
                                              const std::vector<std::uint64_t> &) override {
        return nullptr;
    }
    ShareSources list_sources() override { return {}; }
    void start_loopback(std::shared_ptr<wemb_room::AudioSource>,
                        std::shared_ptr<std::atomic<bool>>) override {}
};

// The desktop itself: V4L2 cameras, X11 sources, capture and keys, PulseAudio sound.
class DesktopDevices final : public Devices {
public:
    std::vector<DeviceEntry> list_cameras() override { return list_v4l2_cameras(); }
    DeviceThread start_meter(std::optional<std::string> device, wemb_runtime::Sender<float> levels,
                             std::shared_ptr<EchoBuffer> echo) override {
        return start_pulse_meter(std::move(device), std::move(levels), std::move(echo));
    }
    DeviceThread start_echo_test(std::optional<std::string> device,
                                 std::shared_ptr<EchoBuffer> echo) override {
        return start_pulse_echo(std::move(device), std::move(echo));
    }
    void set_push_to_talk(std::uint32_t key, wemb_runtime::Sender<bool> talk) override {
        // The new sender is in place before a held key is reported released, so that release
        // arrives on the new channel. A change from one non-zero key to another keeps the running
        // thread; key 0 joins it.
        talk_.set_key(key, std::move(talk));
    }
    std::optional<Shortcuts> start_shortcuts(const std::vector<KeyPair> &keys,
                                             wemb_runtime::Sender<std::string> actions) override {
        return start_x11_shortcuts(keys, std::move(actions));
    }
    // The handle is a shared_ptr<void>, yet dropping its last reference still runs the hot keys'
    // destructor, which wakes the thread and waits while it ungrabs the keys. A copy kept by the
    // caller would leave them grabbed.
    void stop_shortcuts(Shortcuts shortcuts) override { shortcuts.thread.reset(); } // joins the thread
    bool start_camera(std::shared_ptr<wemb_room::VideoSource> source, std::shared_ptr<std::atomic<bool>> stop,
                      std::optional<std::string> device, std::uint32_t width, std::uint32_t height) override {
        return start_v4l2_camera(std::move(source), std::move(stop), std::move(device), width, height);
    }
    std::unique_ptr<ShareCapture> start_share(bool window, std::uint64_t id, std::uint32_t height,
                                              std::uint32_t fps,
                                              const std::vector<std::uint64_t> &left_out) override {
        return start_x11_share(window, id, height, fps, left_out);
    }
    ShareSources list_sources() override { return list_x11_sources(::getpid()); }
    void start_loopback(std::shared_ptr<wemb_room::AudioSource> source,
                        std::shared_ptr<std::atomic<bool>> stop) override {
        // The callback holds its own reference to the source, so the source stays alive as long as
        // the callback does.
        start_pulse_loopback(
            ::getpid(),
            [source = std::move(source)](std::span<const std::int16_t> frame) { source->capture(frame); },
            std::move(stop));
    }

private:
    // Its destructor stops and joins the watch thread, so destroying this object ends
    // push-to-talk.
    TalkWatch talk_;
};

} // namespace

std::unique_ptr<Devices> desktop_devices() {
    return std::make_unique<DesktopDevices>();
}

std::unique_ptr<Devices> no_devices() {
    return std::make_unique<NoDevices>();
}

} // namespace wemb_media
