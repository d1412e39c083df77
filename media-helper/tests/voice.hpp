#pragma once

// A tone spoken into a microphone of its own, "wemb-mic", steadily as a voice is (the test server's sine
// source delivers its sound in blocks of up to two seconds), on a thread of its own: what the tests and
// the benchmarks of a call hear at the other end.

#include <atomic>
#include <thread>

struct pa_simple;

namespace wemb_media::testing {

class Voice {
public:
    Voice();
    ~Voice();
    Voice(const Voice &) = delete;
    Voice &operator=(const Voice &) = delete;
    // False when the microphone or its stream could not be made.
    bool ready() const { return out_ != nullptr; }

private:
    pa_simple *out_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace wemb_media::testing
