// Two real helpers in one loopback room over a private PulseAudio: how long the microphone's sound takes
// to reach the other side's speaker, at first and 5 s after each side stalled for 300 ms, and what one
// helper sending 720p30 video and Opus sound costs.
// The sender's microphone is a source fed by a sink of its own (the test sine source delivers its sound
// in blocks of up to two seconds, which no microphone does); the tone starts when the benchmark writes
// it into that sink, less the sink stream's own latency, and arrives with the first 10 ms of the
// output's monitor that carries it.

#include "room/server.hpp"
#include "runtime/bench/figure.hpp"

#include "runtime/testing/process.hpp"
#include "runtime/testing/pulse.hpp"

#include <pulse/simple.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using wemb_runtime::testing::Pulse;

// A helper with a pipe on its standard input.
struct Helper {
    pid_t pid = -1;
    int input = -1;

    explicit Helper(bool moving) {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        auto env = wemb_runtime::testing::environment(
            {"WEMB_MEDIA_FAKE"}, {moving ? "WEMB_MEDIA_FAKE=loopback,moving" : "WEMB_MEDIA_FAKE=loopback"});
        pid = wemb_runtime::testing::spawn({WEMB_MEDIA_PROGRAM}, env, fds[0]);
        ::close(fds[0]);
        input = fds[1];
    }
    ~Helper() {
        send(R"({"do":"quit"})");
        ::close(input);
    }
    void send(const std::string &line) {
        const std::string text = line + "\n";
        [[maybe_unused]] auto n = ::write(input, text.data(), text.size());
    }
    // Processor time used so far, in seconds.
    double cpu() const {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        auto close = text.rfind(')');
        if (close == std::string::npos)
            return 0;
        std::vector<std::string> fields;
        std::string field;
        for (char c : text.substr(close + 2))
            if (c == ' ') {
                fields.push_back(field);
                field.clear();
            } else
                field.push_back(c);
        // utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
        return fields.size() > 13
                   ? (std::stod(fields[11]) + std::stod(fields[12])) / double(::sysconf(_SC_CLK_TCK))
                   : 0;
    }
};

std::string key_line(const std::string &identity) {
    return R"({"do":"key","identity":")" + identity + R"(","key":")" + std::string(64, '7') +
           R"(","index":0})";
}

std::string connect_line(const wemb_room::RoomServer &server, const std::string &who, bool microphone,
                         bool camera) {
    return R"({"do":"connect","url":")" + server.url("bench") + R"(","token":"t-)" + who +
           R"(","microphone":)" + (microphone ? "true" : "false") + R"(,"camera":)" +
           (camera ? "true" : "false") + "}";
}

// The output's monitor read 10 ms at a time on a thread of its own, each piece's level and arrival.
class Monitor {
public:
    Monitor() {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 1};
        pa_buffer_attr attr{};
        attr.maxlength = std::uint32_t(-1);
        attr.fragsize = 960;
        int error = 0;
        in_ = pa_simple_new(nullptr, "wemb-bench", PA_STREAM_RECORD, "wemb-null.monitor", "monitor", &spec,
                            nullptr, &attr, &error);
        if (in_)
            thread_ = std::thread([this] { run(); });
    }
    ~Monitor() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (in_)
            pa_simple_free(in_);
    }
    bool ready() const { return in_ != nullptr; }
    // The arrival of the first piece after `from` whose level passes `db`, waiting at most `limit`.
    std::optional<Clock::time_point> first_above(Clock::time_point from, double db,
                                                 std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        std::optional<Clock::time_point> found;
        changed_.wait_for(lock, limit, [&] {
            for (auto &[at, level] : pieces_)
                if (at > from && level > db) {
                    found = at;
                    return true;
                }
            return false;
        });
        return found;
    }
    bool quiet_since(Clock::time_point from, double db) {
        std::lock_guard lock(mutex_);
        bool any = false;
        for (auto &[at, level] : pieces_)
            if (at > from) {
                any = true;
                if (level > db)
                    return false;
            }
        return any;
    }

private:
    void run() {
        std::vector<std::int16_t> piece(480);
        while (!stop_) {
            int error = 0;
            if (pa_simple_read(in_, piece.data(), piece.size() * 2, &error) < 0)
                return;
            double sum = 0;
            for (auto s : piece)
                sum += double(s) * s;
            const double rms = std::sqrt(sum / double(piece.size())) / 32768.0;
            std::lock_guard lock(mutex_);
            pieces_.emplace_back(Clock::now(), rms > 0 ? 20 * std::log10(rms) : -200);
            if (pieces_.size() > 2000)
                pieces_.pop_front();
            changed_.notify_all();
        }
    }
    pa_simple *in_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<Clock::time_point, double>> pieces_;
};

} // namespace

int main() {
    if (auto missing = Pulse::missing(); !missing.empty()) {
        std::printf("no sound server here: %s\n", missing.c_str());
        return 1;
    }
    if (!Pulse::shared().ready())
        return 1;
    wemb_room::RoomServer server;
    server.grant("t-ann", "bench", "ann");
    server.grant("t-bob", "bench", "bob");
    Monitor monitor;
    if (!monitor.ready())
        return 1;

    auto &pulse = Pulse::shared();
    if (!pulse.pactl({"load-module", "module-null-sink", "sink_name=wemb-mouth", "rate=48000"}) ||
        !pulse.pactl(
            {"load-module", "module-remap-source", "master=wemb-mouth.monitor", "source_name=wemb-mic"}))
        return 1;
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 1};
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = 960;
    attr.prebuf = 960;
    attr.minreq = 960;
    int error = 0;
    pa_simple *mouth = pa_simple_new(nullptr, "wemb-bench", PA_STREAM_PLAYBACK, "wemb-mouth", "mouth", &spec,
                                     nullptr, &attr, &error);
    if (!mouth)
        return 1;
    std::vector<std::int16_t> silence(480, 0), tone(480);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = std::int16_t(12000 * std::sin(2 * M_PI * 440 * double(i) / 48000));
    auto speak = [&](const std::vector<std::int16_t> &piece, int pieces) {
        for (int i = 0; i < pieces; ++i)
            pa_simple_write(mouth, piece.data(), piece.size() * 2, &error);
    };

    // The delays of `rounds` tones, sorted.
    auto tones = [&](int rounds) {
        std::vector<double> latencies;
        for (int round = 0; round < rounds; ++round) {
            speak(silence, 50);
            const auto ahead = pa_simple_get_latency(mouth, &error);
            const auto start = Clock::now() + std::chrono::microseconds(ahead);
            speak(tone, 30);
            if (auto heard = monitor.first_above(start, -40, 5s))
                latencies.push_back(std::chrono::duration<double, std::milli>(*heard - start).count());
            speak(silence, 30);
        }
        std::sort(latencies.begin(), latencies.end());
        return latencies;
    };
    // A process held still for 300 ms, as a loaded machine or a debugger holds it, then 5 s of talk.
    auto stall = [&](pid_t pid) {
        ::kill(pid, SIGSTOP);
        std::this_thread::sleep_for(300ms);
        ::kill(pid, SIGCONT);
        speak(silence, 500);
    };
    std::vector<double> first, after_sender, after_receiver;
    {
        Helper ann(false), bob(false);
        for (auto *h : {&ann, &bob}) {
            h->send(key_line("ann"));
            h->send(key_line("bob"));
        }
        ann.send(R"({"do":"audio","recording":"wemb-mic"})");
        bob.send(connect_line(server, "bob", false, false));
        ann.send(connect_line(server, "ann", true, false));
        speak(silence, 200); // joined and publishing meanwhile
        first = tones(21);
        stall(ann.pid);
        after_sender = tones(11);
        stall(bob.pid);
        after_receiver = tones(11);
    }
    pa_simple_free(mouth);
    if (first.empty() || after_sender.empty() || after_receiver.empty())
        return 1;
    char note[64];
    const double median = first[first.size() / 2];
    std::snprintf(note, sizeof note, "median of %zu tones, worst %.1f ms", first.size(), first.back());
    wemb_bench::figure("mouth-to-ear through the loopback room", median, "ms", 40, wemb_bench::Aim::AtMost,
                       note);
    for (auto [what, heard] :
         {std::pair{"the sender", &after_sender}, std::pair{"the receiver", &after_receiver}}) {
        std::snprintf(note, sizeof note, "median of %zu tones, worst %.1f ms", heard->size(), heard->back());
        wemb_bench::figure(std::string("mouth-to-ear 5 s after ") + what + " stalled 300 ms",
                           (*heard)[heard->size() / 2], "ms", std::round(median + 10),
                           wemb_bench::Aim::AtMost, note);
        wemb_bench::figure(std::string("worst mouth-to-ear 5 s after ") + what + " stalled 300 ms",
                           heard->back(), "ms", std::round(first.back() + 10), wemb_bench::Aim::AtMost);
    }

    {
        Helper ann(true), bob(false);
        for (auto *h : {&ann, &bob}) {
            h->send(key_line("ann"));
            h->send(key_line("bob"));
        }
        bob.send(connect_line(server, "bob", false, false));
        ann.send(connect_line(server, "ann", true, true));
        std::this_thread::sleep_for(3s); // joined, publishing, encoders warm
        const double before = ann.cpu();
        const auto from = Clock::now();
        const auto forwarded = server.forwarded();
        std::this_thread::sleep_for(10s);
        const double used = ann.cpu() - before;
        const double wall = std::chrono::duration<double>(Clock::now() - from).count();
        std::snprintf(note, sizeof note, "%.0f frames/s forwarded",
                      double(server.forwarded() - forwarded) / wall);
        wemb_bench::figure("one helper sending 720p30 and Opus, share of a core", 100 * used / wall, "%", 25,
                           wemb_bench::Aim::AtMost, note);
    }
    return 0;
}
