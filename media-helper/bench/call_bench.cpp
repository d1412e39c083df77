// Two real helpers in one loopback room over a private PulseAudio: how long the microphone's sound takes
// to reach the other side's speaker, at first and 5 s after each side stalled for 300 ms, and what one
// helper sending 720p30 video and Opus sound costs: a camera, a screen of colour bars, and the real
// screen of a private X server (1920 x 1080) that this program paints, all of it anew each picture or
// once. A share is measured on the machine as it is and beside a load of the benchmark's own that keeps
// every core busy: a helper that sleeps and wakes often costs more where cores fall idle between its
// turns. Each figure's note gives the sender's context switches a second and the machine's load, since
// other programs on a shared machine move the first figure.
// The sender's microphone is a source fed by a sink of its own (the test sine source delivers its sound
// in blocks of up to two seconds, which no microphone does); the tone starts when the benchmark writes
// it into that sink, less the sink stream's own latency, and arrives with the first 10 ms of the
// output's monitor that carries it.

#include "media-helper/screen.hpp"
#include "media-helper/tests/output_levels.hpp"
#include "media-helper/tests/x_server.hpp"
#include "media-helper/x11.hpp"
#include "room/codecs.hpp"
#include "room/server.hpp"
#include "runtime/bench/figure.hpp"
#include "runtime/bench/process.hpp"

#include "runtime/testing/process.hpp"
#include "runtime/testing/pulse.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <pulse/simple.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <csignal>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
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

// A helper with a pipe on its standard input, over the loopback room with these options of its test
// hooks ("moving", "x11").
struct Helper {
    pid_t pid = -1;
    int input = -1;

    explicit Helper(const std::string &options = {}) {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        auto env =
            wemb_runtime::testing::environment({"WEMB_MEDIA_FAKE"}, {"WEMB_MEDIA_FAKE=loopback" + options});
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
    double cpu() const { return wemb_bench::cpu_seconds(pid); }
};

constexpr int kWidth = 1920, kHeight = 1080, kTall = 2 * kHeight;

// A glyph of 2 to 4 strokes (upright, across, slanted, a bowl) in a 7 x 11 cell.
bool glyph_pixel(std::uint32_t glyph, int x, int y) {
    const std::uint32_t h = glyph * 2654435761u;
    for (std::uint32_t s = 0; s < 2 + h % 3; ++s) {
        const std::uint32_t k = (h >> (s * 7)) ^ (glyph * 40503u + s * 97u);
        const int bowl = (x - 3) * (x - 3) + (y - 7) * (y - 7);
        if ((k % 4 == 0 && x == int((k >> 2) % 7) && y >= 1) ||
            (k % 4 == 1 && y == 1 + int((k >> 5) % 10) && x >= 1 && x < 6) ||
            (k % 4 == 2 && x == y * 6 / 10 && y >= 1) || (k % 4 == 3 && bowl >= 5 && bowl <= 9))
            return true;
    }
    return false;
}

// The page twice over (kTall rows of kWidth pixels, B, G, R, X), so that any scrolled view of it is one
// rectangle: lines of words 22 rows apart over a background whose tint changes from row to row.
void draw_page(char *pixels, std::size_t stride) {
    for (int y = 0; y < kTall; ++y) {
        auto *row = reinterpret_cast<std::uint32_t *>(pixels + std::size_t(y) * stride);
        const int py = y % kHeight, line = py / 22, in_line = py % 22 - 5;
        const auto tint = std::uint32_t(222 + 12 * std::sin(py * 2 * M_PI / 360));
        const std::uint32_t seed = std::uint32_t(line) * 2246822519u;
        const int end = kWidth - 60 - int((seed >> 3) % 600);
        for (int x = 0; x < kWidth; ++x) {
            const int cell = x / 8;
            const int word = 2 + int((seed >> ((cell / 10) % 20)) % 8);
            const bool ink = in_line >= 0 && in_line < 11 && cell % 10 < word && x >= 40 && x < end &&
                             glyph_pixel(std::uint32_t(cell * 31 + line * 7) % 53, x % 8, in_line);
            row[x] = ink ? 0x202428 : (230 - 30 * std::uint32_t(x) / kWidth) << 16 | tint << 8 | 236;
        }
    }
}

// The private X server's screen covered by one window that this program paints on a thread of its own:
// a page of text scrolled by 6 rows each picture at 30 a second (every row of the screen changes), or
// painted once and left.
class Painter {
public:
    explicit Painter(bool moving) : moving_(moving) {
        d_ = wemb_media::x11::open_display();
        if (!d_ || !XShmQueryExtension(d_.get()))
            return;
        Display *d = d_.get();
        const int screen = DefaultScreen(d);
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = BlackPixel(d, screen);
        window_ = XCreateWindow(d, DefaultRootWindow(d), 0, 0, kWidth, kHeight, 0, CopyFromParent,
                                InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        XMapRaised(d, window_);
        gc_ = XCreateGC(d, window_, 0, nullptr);
        image_ = XShmCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)), ZPixmap,
                                 nullptr, &info_, kWidth, kTall);
        if (!image_ || image_->bits_per_pixel != 32)
            return;
        info_.shmid = shmget(IPC_PRIVATE, std::size_t(image_->bytes_per_line) * kTall, IPC_CREAT | 0600);
        info_.shmaddr = image_->data = static_cast<char *>(shmat(info_.shmid, nullptr, 0));
        shmctl(info_.shmid, IPC_RMID, nullptr);
        info_.readOnly = True;
        if (info_.shmaddr == reinterpret_cast<char *>(-1) || !XShmAttach(d, &info_))
            return;
        draw_page(image_->data, std::size_t(image_->bytes_per_line));
        XSync(d, False);
        ready_ = true;
        thread_ = std::thread([this] { run(); });
    }
    ~Painter() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (!d_)
            return;
        if (ready_)
            XShmDetach(d_.get(), &info_);
        if (image_) {
            if (info_.shmaddr != reinterpret_cast<char *>(-1))
                shmdt(info_.shmaddr);
            image_->data = nullptr;
            XDestroyImage(image_);
        }
        if (gc_)
            XFreeGC(d_.get(), gc_);
        if (window_)
            XDestroyWindow(d_.get(), window_);
        if (program_)
            XDestroyWindow(d_.get(), program_);
        XSync(d_.get(), False);
    }
    bool ready() const { return ready_; }
    // A window of "the program" over the middle of the page, marked as Qt marks its windows, for a share
    // to leave out; made once.
    Window program_window() {
        if (program_)
            return program_;
        Display *d = d_.get();
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = WhitePixel(d, DefaultScreen(d));
        program_ = XCreateWindow(d, DefaultRootWindow(d), 480, 270, 960, 540, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        const long pid = ::getpid();
        XChangeProperty(d, program_, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&pid), 1);
        XMapRaised(d, program_);
        XSync(d, False);
        return program_;
    }
    // The XRandR name of the screen's one monitor, as the helper lists it.
    std::uint64_t monitor() const {
        int count = 0;
        XRRMonitorInfo *monitors = XRRGetMonitors(d_.get(), DefaultRootWindow(d_.get()), True, &count);
        const std::uint64_t id = monitors && count > 0 ? std::uint64_t(monitors[0].name) : 0;
        if (monitors)
            XRRFreeMonitors(monitors);
        return id;
    }

private:
    void put(int top) {
        XShmPutImage(d_.get(), window_, gc_, image_, 0, top, 0, 0, kWidth, kHeight, False);
        XSync(d_.get(), False);
    }
    void run() {
        put(0);
        auto next = Clock::now();
        for (int n = 1; !stop_; ++n) {
            next += std::chrono::microseconds(33333);
            std::this_thread::sleep_until(next);
            if (moving_)
                put(6 * n % kHeight);
        }
    }

    const bool moving_;
    wemb_media::x11::DisplayPtr d_;
    Window window_ = 0, program_ = 0;
    GC gc_ = nullptr;
    XImage *image_ = nullptr;
    XShmSegmentInfo info_{};
    bool ready_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A thread on every core that spins at the idle scheduling class while it lives: it takes no time from
// the helpers (any other thread goes first) but keeps the cores from falling idle, as a busy machine
// does.
class Load {
public:
    Load() {
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            threads_.emplace_back([this] {
                sched_param p{};
                sched_setscheduler(0, SCHED_IDLE, &p);
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~Load() {
        stop_ = true;
        for (auto &t : threads_)
            t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// The machine's load over the last minute.
double load_average() {
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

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

// The share's encoder alone, in this process, on the pictures the moving screen gives it: the page
// scrolled by 6 rows a picture, fitted to 720p as the capture fits it, and coded with a shared screen's
// settings at its rate. Prints what each picture takes of this thread and how close the received
// pictures come to the sent ones, so that a change of the settings shows its cost and its quality.
void encoder_alone() {
    constexpr int kPictures = 330, kSettled = 30; // the rate control settles over the first second
    std::vector<char> page(std::size_t(kWidth) * 4 * kTall);
    draw_page(page.data(), std::size_t(kWidth) * 4);
    wemb_room::PictureEncoder encoder(1280, 720, wemb_room::VideoEncoding{2'500'000, 30.0}, true);
    wemb_room::PictureDecoder decoder;
    double spent = 0, bytes = 0, psnr_sum = 0, psnr_worst = 1e9;
    int decoded = 0;
    bool worst_key = false; // the worst picture is a key picture (one comes every ten seconds)
    for (int n = 0; n < kPictures; ++n) {
        const auto *view =
            reinterpret_cast<const std::uint8_t *>(page.data()) + std::size_t(6 * n % kHeight) * kWidth * 4;
        const auto frame = wemb_media::convert_screen({view, std::size_t(kWidth) * 4 * kHeight}, kWidth * 4,
                                                      kWidth, kHeight, 720);
        const double from = wemb_bench::thread_cpu_seconds();
        const auto data = encoder.encode(*frame, n == 0);
        const double took = wemb_bench::thread_cpu_seconds() - from;
        const auto got = data.empty() ? std::nullopt : decoder.decode(data);
        if (n < kSettled)
            continue;
        spent += took;
        bytes += double(data.size());
        if (!got || got->width != frame->width || got->height != frame->height)
            continue;
        double error = 0;
        for (std::uint32_t y = 0; y < frame->height; ++y)
            for (std::uint32_t x = 0; x < frame->width; ++x) {
                const int d = int(got->y[y * got->stride_y + x]) - int(frame->y[y * frame->stride_y + x]);
                error += d * d;
            }
        const double mse = std::max(error / (double(frame->width) * frame->height), 1e-3);
        const double psnr = 10 * std::log10(255.0 * 255.0 / mse);
        psnr_sum += psnr;
        if (psnr < psnr_worst)
            worst_key = data[0] == 1;
        psnr_worst = std::min(psnr_worst, psnr);
        ++decoded;
    }
    const int counted = kPictures - kSettled;
    std::printf("the share's VP8 encoder alone on the scrolled page at 720p: %.2f ms a picture (%.1f %% of a "
                "core at 30 a second), %.0f kbit/s, luma PSNR of %d received pictures mean %.1f dB, worst "
                "%.1f dB%s\n",
                1000 * spent / counted, 100 * 30 * spent / counted, 8 * bytes * 30 / counted / 1000, decoded,
                decoded ? psnr_sum / decoded : 0.0, decoded ? psnr_worst : 0.0,
                worst_key ? " (a key picture)" : "");
}

} // namespace

// An argument picks one part: "sound" (mouth-to-ear), "sending" (the camera and the bars), "screen"
// (the X server's screen); none runs them all.
int main(int argc, char **argv) {
    const std::string part = argc > 1 ? argv[1] : "";
    const auto runs = [&](const char *name) { return part.empty() || part == name; };
    if (auto missing = Pulse::missing(); !missing.empty()) {
        std::printf("no sound server here: %s\n", missing.c_str());
        return 1;
    }
    if (!Pulse::shared().ready())
        return 1;
    wemb_room::RoomServer server;
    server.grant("t-ann", "bench", "ann");
    server.grant("t-bob", "bench", "bob");
    wemb_media::testing::OutputLevels monitor;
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
    char note[128];
    if (runs("sound")) {
        std::vector<double> first, after_sender, after_receiver;
        {
            Helper ann, bob;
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
        if (first.empty() || after_sender.empty() || after_receiver.empty())
            return 1;
        const double median = first[first.size() / 2];
        std::snprintf(note, sizeof note, "median of %zu tones, worst %.1f ms", first.size(), first.back());
        wemb_bench::figure("mouth-to-ear through the loopback room", median, "ms", 40,
                           wemb_bench::Aim::AtMost, note);
        for (auto [what, heard] :
             {std::pair{"the sender", &after_sender}, std::pair{"the receiver", &after_receiver}}) {
            std::snprintf(note, sizeof note, "median of %zu tones, worst %.1f ms", heard->size(),
                          heard->back());
            wemb_bench::figure(std::string("mouth-to-ear 5 s after ") + what + " stalled 300 ms",
                               (*heard)[heard->size() / 2], "ms", std::round(median + 10),
                               wemb_bench::Aim::AtMost, note);
            wemb_bench::figure(std::string("worst mouth-to-ear 5 s after ") + what + " stalled 300 ms",
                               heard->back(), "ms", std::round(first.back() + 10), wemb_bench::Aim::AtMost);
        }
    }
    pa_simple_free(mouth);

    // The sender's processor time with its microphone and a 720p30 picture: the camera's, a shared
    // screen's of colour bars that move or stand still, or the private X server's screen.
    // With `leaving_out` the X server's screen is shared leaving a window of the program out; with
    // `busy` the benchmark's load keeps every core busy meanwhile.
    enum class Picture { Camera, Bars, X11 };
    auto sending = [&](Picture picture, bool moving, std::string what, double aim, bool leaving_out = false,
                       bool busy = false) {
        std::optional<Painter> painter;
        std::string options = moving && picture != Picture::X11 ? ",moving" : "";
        std::uint64_t id = 0;
        if (picture == Picture::X11) {
            painter.emplace(moving);
            if (!painter->ready()) {
                std::printf("%s: no screen to paint on\n", what.c_str());
                return;
            }
            options = ",x11";
            id = painter->monitor();
        }
        Helper ann(options), bob;
        for (auto *h : {&ann, &bob}) {
            h->send(key_line("ann"));
            h->send(key_line("bob"));
        }
        // A microphone that hands its sound on in small pieces, as a device does, not in the test
        // source's blocks of seconds.
        ann.send(R"({"do":"audio","recording":"wemb-mic"})");
        bob.send(connect_line(server, "bob", false, false));
        ann.send(connect_line(server, "ann", true, picture == Picture::Camera));
        const std::string exclude =
            leaving_out ? R"(,"exclude":[)" + std::to_string(painter->program_window()) + "]" : "";
        if (picture != Picture::Camera)
            ann.send(R"({"do":"share","window":false,"id":)" + std::to_string(id) +
                     R"(,"height":720,"fps":30)" + exclude + "}");
        std::optional<Load> load;
        if (busy) {
            load.emplace();
            what += ", every core busy";
        }
        std::this_thread::sleep_for(3s); // joined, publishing, encoders warm
        const double before = ann.cpu();
        const auto switches = wemb_bench::context_switches(ann.pid);
        const auto from = Clock::now();
        const auto forwarded = server.forwarded();
        std::this_thread::sleep_for(10s);
        const double used = ann.cpu() - before;
        const double wall = std::chrono::duration<double>(Clock::now() - from).count();
        const double switched = double(wemb_bench::context_switches(ann.pid) - switches) / wall;
        const double machine = load_average();
        load.reset();
        std::snprintf(note, sizeof note, "%.0f frames/s forwarded, %.0f switches/s, load %.1f",
                      double(server.forwarded() - forwarded) / wall, switched, machine);
        wemb_bench::figure(what, 100 * used / wall, "%", aim, wemb_bench::Aim::AtMost, note);
    };
    if (runs("sending")) {
        sending(Picture::Camera, true, "one helper sending a 720p30 camera and Opus, share of a core", 25);
        for (const bool busy : {false, true}) {
            sending(Picture::Bars, true,
                    "one helper sharing a moving 720p30 screen and Opus, share of a core", 25, false, busy);
            sending(Picture::Bars, false,
                    "one helper sharing a still 720p30 screen and Opus, share of a core", 5, false, busy);
        }
    }
    if (!runs("screen"))
        return wemb_bench::exit_status();
    encoder_alone();
    if (!wemb_media::testing::private_x_server()) {
        std::printf("no Xvfb here: the real screen is not measured\n");
        return wemb_bench::exit_status();
    }
    for (const bool busy : {false, true}) {
        sending(Picture::X11, true,
                "one helper sharing a moving 1080p X11 screen at 720p30 and Opus, share of a core", 25, false,
                busy);
        sending(Picture::X11, false,
                "one helper sharing a still 1080p X11 screen at 720p30 and Opus, share of a core", 5, false,
                busy);
    }
    sending(Picture::X11, true,
            "one helper sharing a moving 1080p X11 screen at 720p30 without its program, share of a core", 25,
            true);
    sending(Picture::X11, false,
            "one helper sharing a still 1080p X11 screen at 720p30 without its program, share of a core", 5,
            true);
    return wemb_bench::exit_status();
}
