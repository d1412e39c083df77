// Encoding 60 s of voice into AAC in M4A, and the time from a play command to the message sounding
// (the file decoded, the output opened and its first part handed over), against a private sound server.
#include "local-media/encode.hpp"
#include "local-media/m4a.hpp"
#include "local-media/player.hpp"
#include "runtime/testing/pulse.hpp"

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<float> speech_like(double seconds) {
    std::vector<float> s(std::size_t(48000 * seconds));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / 48000.0;
        s[i] = float(0.3 * std::sin(2 * M_PI * 180 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t)) +
                     0.1 * std::sin(2 * M_PI * 1230 * t));
    }
    return s;
}

// The calling thread's processor time in milliseconds: the encoder's own cost on a loaded machine.
double thread_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    using namespace wemb;
    const auto pcm = recorder::pcm16(speech_like(60));
    double best_encode = 1e30, best_cpu = 1e30;
    std::string file;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        const double cpu = thread_ms();
        auto bytes = recorder::encode_m4a(pcm, 48000);
        best_encode = std::min(best_encode, ms(Clock::now() - start));
        best_cpu = std::min(best_cpu, thread_ms() - cpu);
        if (!bytes) {
            std::fprintf(stderr, "encoding failed\n");
            return 1;
        }
        file = std::move(*bytes);
    }
    std::printf(
        "encode 60 s of voice (AAC in M4A, %zu bytes): %.1f ms, %.1f ms of processor time (aim: within "
        "300 ms)\n",
        file.size(), best_encode, best_cpu);
    std::fflush(stdout);

    auto &pulse = wemb_runtime::testing::Pulse::shared();
    if (!pulse.ready()) {
        std::fprintf(stderr, "the private PulseAudio did not start: %s\n",
                     wemb_runtime::testing::Pulse::missing().c_str());
        return 1;
    }
    std::mutex lock;
    std::condition_variable seen;
    std::optional<Clock::time_point> started;
    player::Voice voice = player::Voice::start([&](player::Update u) {
        if (std::holds_alternative<player::Started>(u)) {
            std::lock_guard hold(lock);
            started = Clock::now();
            seen.notify_all();
        }
    });
    double best_start = 1e30, worst_start = 0;
    for (int i = 0; i < 10; ++i) {
        std::unique_lock hold(lock);
        started.reset();
        const auto click = Clock::now();
        voice.send(player::Play{file, "bench"});
        seen.wait(hold, [&] { return started.has_value(); });
        best_start = std::min(best_start, ms(*started - click));
        worst_start = std::max(worst_start, ms(*started - click));
        hold.unlock();
        voice.stop();
    }
    std::printf("play start of a 60 s message: best %.1f ms, worst %.1f ms of 10 (aim: within 50 ms)\n",
                best_start, worst_start);
    return 0;
}
