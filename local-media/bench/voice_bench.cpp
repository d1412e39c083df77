// A voice message from the moment recording stops to the message ready to send, for a recording of one
// and of two minutes, with the recorder thread's processor time per second of recording (the encoder
// runs there while the recording goes on); and the time from a play command to the message sounding
// (the file decoded, the output opened and its first part handed over), against a private sound server.
#include "local-media/encode.hpp"
#include "local-media/m4a.hpp"
#include "local-media/player.hpp"
#include "runtime/bench/figure.hpp"
#include "runtime/bench/process.hpp"
#include "runtime/testing/pulse.hpp"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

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

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A microphone that has the whole recording waiting at once, so that a minute records in far less. At
// each read it notes the recorder thread's processor time since its first read: the last note, once
// every sample is out, covers the whole recording (but for the last block where the recorder stops
// itself at its limit).
class Prerecorded final : public wemb::recorder::Input {
public:
    Prerecorded(const std::vector<float> &samples, std::atomic<double> &cpu) : samples_(samples), cpu_(cpu) {}
    std::uint32_t rate() const override { return 48000; }
    std::uint32_t channels() const override { return 1; }
    std::size_t read(float *out, std::size_t n) override {
        if (!started_) {
            started_ = true;
            start_ = wemb_bench::thread_cpu_seconds();
        }
        cpu_.store(wemb_bench::thread_cpu_seconds() - start_);
        const std::size_t take = std::min(n, samples_.size() - at_);
        std::copy_n(samples_.data() + at_, take, out);
        at_ += take;
        return take;
    }
    bool ended() override { return false; }
    void wait() override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
    // Each sample is due as soon as it is read: the stream's clock is the time of what it handed over.
    std::chrono::nanoseconds running() const override {
        return std::chrono::nanoseconds(std::int64_t((at_ * 1'000'000'000ull + 47'999) / 48'000));
    }

private:
    const std::vector<float> &samples_;
    std::atomic<double> &cpu_;
    std::size_t at_ = 0;
    bool started_ = false;
    double start_ = 0;
};

struct Stopped {
    double ready_ms;       // from the stop to the message
    double cpu_per_second; // the recorder thread's processor time per second recorded
};

Stopped record_and_stop(const std::vector<float> &samples, double seconds) {
    std::atomic<double> cpu{-1};
    auto recording = wemb::recorder::Recording::start(
        [&]() -> std::expected<std::unique_ptr<wemb::recorder::Input>, QString> {
            return std::make_unique<Prerecorded>(samples, cpu);
        });
    if (!recording) {
        std::fprintf(stderr, "the recording did not start\n");
        std::exit(1);
    }
    // Every slice is in once the microphone has nothing more (at two minutes the recorder stops itself).
    while (recording->seconds() < seconds - 1e-9 && !recording->ended())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The read after the last slice, where there is one.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto stop = Clock::now();
    auto finished = wemb::recorder::Recording::finish(std::move(*recording));
    const double ready = ms(Clock::now() - stop);
    const auto *voice = std::get_if<wemb::recorder::Voice>(&finished);
    if (!voice || voice->waveform.size() != 64 || std::fabs(voice->seconds - seconds) > 1e-9) {
        std::fprintf(stderr, "the recording did not finish into a voice message of %.0f s\n", seconds);
        std::exit(1);
    }
    return {ready, cpu.load() / seconds};
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    using namespace wemb;
    const auto speech = speech_like(120);
    double most_cpu = 0;
    for (double seconds : {60.0, 120.0}) {
        const std::vector<float> samples(speech.begin(), speech.begin() + std::ptrdiff_t(48000 * seconds));
        std::vector<double> ready;
        for (int i = 0; i < 3; ++i) {
            const Stopped s = record_and_stop(samples, seconds);
            ready.push_back(s.ready_ms);
            most_cpu = std::max(most_cpu, s.cpu_per_second);
        }
        std::sort(ready.begin(), ready.end());
        char what[80];
        std::snprintf(what, sizeof what, "voice message ready after the stop, %d s recording", int(seconds));
        std::string note = "median of 3, ";
        note += wemb_bench::number(ready.front());
        note += "–";
        note += wemb_bench::number(ready.back());
        note += " ms";
        wemb_bench::figure(what, ready[1], "ms", 100, wemb_bench::Aim::AtMost, note);
    }
    wemb_bench::figure("recorder thread's processor time per second of recording", most_cpu * 100, "%", 5,
                       wemb_bench::Aim::AtMost, "the most of 6 recordings; the encoder runs there");

    auto &pulse = wemb_runtime::testing::Pulse::shared();
    if (!pulse.ready()) {
        std::fprintf(stderr, "the private PulseAudio did not start: %s\n",
                     wemb_runtime::testing::Pulse::missing().c_str());
        return 1;
    }
    const std::vector<float> minute(speech.begin(), speech.begin() + 48000 * 60);
    auto file = recorder::encode_m4a(recorder::pcm16(minute), 48000);
    if (!file) {
        std::fprintf(stderr, "encoding failed\n");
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
    std::vector<double> starts;
    for (int i = 0; i < 10; ++i) {
        std::unique_lock hold(lock);
        started.reset();
        const auto click = Clock::now();
        voice.send(player::Play{*file, "bench"});
        seen.wait(hold, [&] { return started.has_value(); });
        starts.push_back(ms(*started - click));
        hold.unlock();
        voice.stop();
    }
    std::sort(starts.begin(), starts.end());
    wemb_bench::figure("play start of a 60 s voice message", starts.back(), "ms", 50, wemb_bench::Aim::AtMost,
                       std::string("the worst of 10, best ") + wemb_bench::number(starts.front()) + " ms");
    return wemb_bench::exit_status();
}
