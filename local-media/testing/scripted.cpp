/*
 * Plays a Script as a recorder input. scripted returns an opener, and each call of it makes a new
 * input with its own copy of the script, starting at frame 0. at_ counts the frames handed over;
 * it drives both what read gives next and, without a scripted clock, the running time.
 */
#include "local-media/testing/scripted.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

namespace wemb::recorder::testing {

namespace {

// The moment by which `frames` at `rate` were heard, rounded up so that the frames count as due.
std::chrono::nanoseconds heard_for(std::size_t frames, std::uint32_t rate) {
    // Whole seconds and the remainder are converted apart, which keeps the product small. One
    // frame at 48000 is 20833.3 ns and becomes 20834; rounded down, it would not yet count as due.
    const auto r = std::uint64_t(rate == 0 ? 1 : rate);
    const auto f = std::uint64_t(frames);
    return std::chrono::nanoseconds(
        std::int64_t(f / r * 1'000'000'000u + ((f % r) * 1'000'000'000u + r - 1) / r));
}

class ScriptedInput final : public Input {
public:
    explicit ScriptedInput(Script s) : s_(std::move(s)) {}
    std::uint32_t rate() const override { return s_.rate; }
    std::uint32_t channels() const override { return s_.channels; }
    std::size_t read(float *out, std::size_t n) override {
        std::size_t i = 0;
        const std::size_t there = s_.handed ? std::min(s_.frames, s_.handed()) : s_.frames;
        // i counts samples and at_ frames: only whole frames are written, at most 600 a call, and
        // the result is in samples.
        for (; i + s_.channels <= n && at_ < there && i < 600 * s_.channels; ++at_)
            for (std::uint32_t c = 0; c < s_.channels; ++c)
                out[i++] = s_.sample(at_, c);
        return i;
    }
    // Does not look at at_, so it is true even while frames are still unread.
    bool ended() override { return s_.ends; }
    void wait() override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
    std::chrono::nanoseconds running() const override {
        return s_.clock ? s_.clock() : heard_for(at_, s_.rate);
    }

private:
    Script s_;
    std::size_t at_ = 0;
};

} // namespace

Microphone scripted(Script script) {
    return [script]() -> std::expected<std::unique_ptr<Input>, QString> {
        // Copies of the script share this flag through its pointer, so a test can release an
        // opening that already waits on another thread.
        while (script.hold_open && script.hold_open->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::make_unique<ScriptedInput>(script);
    };
}

} // namespace wemb::recorder::testing
