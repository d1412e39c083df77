/*
 * Loops a sine tone into a PulseAudio null sink whose monitor is remapped as a source, from a
 * thread that runs between constructor and destructor.
 */
#include "media-helper/tests/voice.hpp"

#include "runtime/testing/pulse.hpp"

#include <pulse/simple.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace wemb_media::testing {

Voice::Voice() {
    // The microphone stays for the process: a second voice speaks into the same one.
    auto &pulse = wemb_runtime::testing::Pulse::shared();
    // Run once per process; a failure is remembered too, so later voices stay not ready.
    static const bool made =
        pulse.pactl({"load-module", "module-null-sink", "sink_name=wemb-mouth", "rate=48000"}) &&
        pulse.pactl(
            {"load-module", "module-remap-source", "master=wemb-mouth.monitor", "source_name=wemb-mic"});
    if (!made)
        return;
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 1};
    int error = 0;
    out_ = pa_simple_new(nullptr, "wemb-test", PA_STREAM_PLAYBACK, "wemb-mouth", "voice", &spec, nullptr,
                         nullptr, &error);
    if (out_)
        thread_ = std::thread([this] {
            // 480 samples at 48000 a second are 10 ms, 960 bytes a write.
            std::vector<std::int16_t> tone(480);
            for (std::size_t i = 0; i < tone.size(); ++i)
                tone[i] = std::int16_t(12000 * std::sin(2 * M_PI * 440 * double(i) / 48000));
            int error = 0;
            // The blocking write paces the loop; stop_ is seen between writes.
            while (!stop_ && pa_simple_write(out_, tone.data(), tone.size() * 2, &error) >= 0) {
            }
        });
}

Voice::~Voice() {
    stop_ = true;
    // Joined before the stream is freed, since the thread writes to it.
    if (thread_.joinable())
        thread_.join();
    if (out_)
        pa_simple_free(out_);
}

} // namespace wemb_media::testing
