#include "local-media/testing/scripted.hpp"

#include <chrono>
#include <thread>

namespace wemb::recorder::testing {

namespace {

class ScriptedInput final : public Input {
public:
    explicit ScriptedInput(Script s) : s_(std::move(s)) {}
    std::uint32_t rate() const override { return s_.rate; }
    std::uint32_t channels() const override { return s_.channels; }
    std::size_t read(float *out, std::size_t n) override {
        std::size_t i = 0;
        for (; i + s_.channels <= n && at_ < s_.frames && i < 600 * s_.channels; ++at_)
            for (std::uint32_t c = 0; c < s_.channels; ++c)
                out[i++] = s_.sample(at_, c);
        return i;
    }
    bool ended() override { return s_.ends; }
    void wait() override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
    std::chrono::nanoseconds running() const override {
        return s_.clock ? s_.clock() : std::chrono::nanoseconds::max();
    }

private:
    Script s_;
    std::size_t at_ = 0;
};

} // namespace

Microphone scripted(Script script) {
    return [script]() -> std::expected<std::unique_ptr<Input>, QString> {
        while (script.hold_open && script.hold_open->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::make_unique<ScriptedInput>(script);
    };
}

} // namespace wemb::recorder::testing
