#include "media-helper/devices.hpp"

namespace wemb_media {
namespace {

class NoDevices final : public Devices {
public:
    std::vector<DeviceEntry> list_cameras() override { return {}; }
    DeviceThread start_meter(std::optional<std::string> device, wemb_runtime::Sender<float>,
                             std::shared_ptr<EchoBuffer>) override {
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
    std::unique_ptr<ShareCapture> start_share(bool, std::uint64_t, std::uint32_t, std::uint32_t) override {
        return nullptr;
    }
};

} // namespace

std::unique_ptr<Devices> no_devices() {
    return std::make_unique<NoDevices>();
}

} // namespace wemb_media
