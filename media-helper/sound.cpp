/*
 * Runs a level meter, an echo of the recorded sound and a mix of what other programs play, each on
 * a detached thread that is ended through a shared stop flag, since nothing joins it. The meter's
 * capture callback sends levels and also feeds an EchoBuffer, which the echo thread drains into a
 * playback under the buffer's mutex. The loopback drives its own PulseAudio main loop: it lists
 * the playing streams again and again, keeps a monitor on those of other programs and hands out a
 * mixed 10 ms frame on a steady clock. Errors go to stderr and end only the thread concerned.
 */
#include "media-helper/sound.hpp"

#include "media-helper/screen.hpp"

#include "room/pulse.hpp"

#include <pthread.h>
#include <pulse/error.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <thread>
#include <vector>

namespace wemb_media {

// Root mean square of the samples in decibels against full scale, held at -100 or above. Samples
// that are all 16384 give r = 0.5 and so about -6 dB; an empty span or pure silence gives -100,
// which keeps log10 away from zero.
float level_of(std::span<const std::int16_t> samples) {
    if (samples.empty())
        return -100.0f;
    double sum = 0;
    for (auto s : samples)
        sum += double(s) * double(s);
    const double r = std::sqrt(sum / double(samples.size())) / 32768.0;
    if (!(r > 0))
        return -100.0f;
    const float level = float(std::log10(r)) * 20.0f;
    return std::max(level, -100.0f);
}

void push_echo_samples(EchoBuffer &echo, std::span<const std::int16_t> samples) {
    std::lock_guard lock(echo.mutex);
    if (!echo.queue)
        return;
    echo.queue->insert(echo.queue->end(), samples.begin(), samples.end());
    // The oldest samples go first, so the echo lags by no more than kEchoLimit samples, however
    // slowly it is drained.
    while (echo.queue->size() > kEchoLimit)
        echo.queue->pop_front();
}

namespace {

constexpr int kRate = 48000;
constexpr auto kEchoFrame = std::chrono::milliseconds(10);

// Records through the room's capture, whose thread hands 10 ms frames; this thread only watches the
// stop flag and the level channel, 20 ms apart.
void meter_thread(std::optional<std::string> device, wemb_runtime::Sender<float> levels,
                  std::shared_ptr<EchoBuffer> echo, std::shared_ptr<std::atomic<bool>> stop) {
    pthread_setname_np(pthread_self(), "wemb-meter");
    // Touched by the capture callback alone once the capture runs, hence no lock. It is declared
    // before the capture and so outlives it, as the callback holds a reference to it.
    std::vector<std::int16_t> pending;
    pending.reserve(2 * kLevelSamples);
    auto capture = wemb_room::Capture::start(device, [&](std::span<const std::int16_t> frame) {
        push_echo_samples(*echo, frame);
        pending.insert(pending.end(), frame.begin(), frame.end());
        // Frames need not add up to whole level blocks: the remainder stays in pending and opens
        // the next block.
        while (pending.size() >= kLevelSamples) {
            levels.send(level_of(std::span(pending).first(kLevelSamples)));
            pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(kLevelSamples));
        }
    });
    if (!capture) {
        std::fprintf(stderr, "meter: %s\n", capture.error().text.c_str());
        return;
    }
    while (!stop->load() && !levels.is_closed())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// 10 ms of the echo buffer at a time to the room's playback, silence where the buffer has less.
void echo_thread(std::optional<std::string> device, std::shared_ptr<EchoBuffer> echo,
                 std::shared_ptr<std::atomic<bool>> stop) {
    pthread_setname_np(pthread_self(), "wemb-echo");
    auto playback = wemb_room::Playback::start(device);
    if (!playback) {
        std::fprintf(stderr, "echo: %s\n", playback.error().text.c_str());
        return;
    }
    // Deadlines are counted from the start rather than from the end of each play, so the time
    // spent in the loop does not add up to drift; after a late turn the next sleeps are shorter or
    // return at once.
    auto next = std::chrono::steady_clock::now();
    while (!stop->load()) {
        std::vector<std::int16_t> frame(wemb_room::kAudioFrame, 0);
        {
            // The lock covers only the copy, not the play or the sleep, so the capture callback
            // that fills the queue is not held up for a whole frame.
            std::lock_guard lock(echo->mutex);
            if (echo->queue) {
                // With fewer samples queued than a frame needs, n is what there is and the zeros
                // the frame was made with fill the rest; an empty queue gives a silent frame.
                const auto n = std::min(frame.size(), echo->queue->size());
                std::copy_n(echo->queue->begin(), n, frame.begin());
                echo->queue->erase(echo->queue->begin(), echo->queue->begin() + std::ptrdiff_t(n));
            }
        }
        (*playback)->play(std::move(frame));
        next += kEchoFrame;
        std::this_thread::sleep_until(next);
    }
}

void fail(const char *who, int error) {
    std::fprintf(stderr, "%s: PulseAudio: %s\n", who, pa_strerror(error));
}

template <class F> void start_thread(F body) {
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error &) {
        // A thread that cannot start leaves the feature off; the loop's record looks the same.
    }
}

} // namespace

DeviceThread start_pulse_meter(std::optional<std::string> device, wemb_runtime::Sender<float> levels,
                               std::shared_ptr<EchoBuffer> echo) {
    // The record returned and the thread share one stop flag, which lives as long as either of
    // them holds it.
    DeviceThread thread{device};
    start_thread([device, levels = std::move(levels), echo = std::move(echo), stop = thread.stop]() mutable {
        meter_thread(std::move(device), std::move(levels), std::move(echo), std::move(stop));
    });
    return thread;
}

DeviceThread start_pulse_echo(std::optional<std::string> device, std::shared_ptr<EchoBuffer> echo) {
    DeviceThread thread{device};
    start_thread([device, echo = std::move(echo), stop = thread.stop]() mutable {
        echo_thread(std::move(device), std::move(echo), std::move(stop));
    });
    return thread;
}

namespace {

// Interleaved samples, both channels counted: 48000 x 2 x 0.01 s = 960.
constexpr std::size_t kStereoFrame = 960;    // 10 ms
// Twenty frames of 960. The limit is even and streams deliver whole stereo pairs, so trimming down
// to it keeps left and right in step.
constexpr std::size_t kMonitorLimit = 19200; // 200 ms of backlog per stream
constexpr auto kTick = std::chrono::milliseconds(10);
constexpr auto kRescan = std::chrono::milliseconds(100);

// One monitor stream on one playing stream of another program.
struct Monitor {
    pa_stream *stream = nullptr;
    std::deque<std::int16_t> samples;
    bool seen = false;
};

// Everything here happens on the thread in run(): PulseAudio calls the callbacks from inside the
// main loop's dispatch, so the maps and sample queues need no lock.
class Loopback {
public:
    Loopback(pid_t root, std::function<void(std::span<const std::int16_t>)> frames,
             std::shared_ptr<std::atomic<bool>> stop)
        : root_(root), frames_(std::move(frames)), stop_(std::move(stop)) {}

    // The streams are let go while pulse_, which owns the context they belong to, still exists;
    // members are destroyed only after this body.
    ~Loopback() {
        for (auto &[index, m] : monitors_)
            drop(m);
    }

    void run() {
        auto opened = wemb_room::PulseContext::open();
        if (!opened) {
            std::fprintf(stderr, "loopback: %s\n", opened.error().text.c_str());
            return;
        }
        pulse_ = std::move(*opened);
        loop_ = pulse_->loop();
        context_ = pulse_->context();
        while (pa_context_get_state(context_) != PA_CONTEXT_READY) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) ||
                pa_mainloop_iterate(loop_, 1, nullptr) < 0)
                return fail("loopback", pa_context_errno(context_));
            if (stop_->load())
                return;
        }
        using Clock = std::chrono::steady_clock;
        auto next_frame = Clock::now() + kTick;
        auto next_scan = Clock::now();
        std::vector<std::int16_t> frame(kStereoFrame);
        while (!stop_->load()) {
            const auto now = Clock::now();
            if (now >= next_scan) {
                scan();
                next_scan = now + kRescan;
            }
            // The frame clock runs through silence too: frames come whether anything plays or not.
            while (Clock::now() >= next_frame) {
                // After a stall the frames missed are made up one by one: 35 ms past the deadline,
                // four are mixed in a row, each taking the next 10 ms from the queues.
                mix(frame);
                // The span points into the one buffer that the next mix overwrites, so the
                // receiver has to copy what it wants to keep.
                frames_(frame);
                next_frame += kTick;
            }
            // Sleeps until the frame or the scan, whichever is due first, unless PulseAudio has
            // something to handle. A deadline already past is raised to 0, because a negative
            // timeout would make the poll block without limit.
            const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(
                std::min(next_frame, next_scan) - Clock::now());
            if (pa_mainloop_prepare(loop_, int(std::max<std::int64_t>(wait.count(), 0))) < 0 ||
                pa_mainloop_poll(loop_) < 0 || pa_mainloop_dispatch(loop_) < 0)
                return fail("loopback", pa_context_errno(context_));
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)))
                return fail("loopback", pa_context_errno(context_));
        }
    }

private:
    struct Input {
        std::uint32_t index, sink;
        pid_t pid;
    };

    void drop(Monitor &m) {
        if (!m.stream)
            return;
        // The callback goes first, as it writes into the Monitor's own queue, which the caller may
        // erase right after this.
        pa_stream_set_read_callback(m.stream, nullptr, nullptr);
        pa_stream_disconnect(m.stream);
        pa_stream_unref(m.stream);
        m.stream = nullptr;
    }

    // Which streams play now and on which sink's monitor: then a monitor for each new one of another
    // program, and none any more for those that ended.
    void scan() {
        // One scan at a time: the answers arrive later, from the main loop, and a second request
        // would clear the lists while they are being filled.
        if (scanning_)
            return;
        scanning_ = true;
        sinks_.clear();
        inputs_.clear();
        // Asked for before the playing streams, so that sinks_ is filled by the time the end of
        // the second list calls reconcile(). Giving up the operation handle does not cancel the
        // request.
        pa_operation_unref(pa_context_get_sink_info_list(
            context_,
            [](pa_context *, const pa_sink_info *info, int eol, void *self) {
                auto *me = static_cast<Loopback *>(self);
                if (eol <= 0 && info)
                    me->sinks_[info->index] = info->monitor_source;
            },
            this));
        pa_operation_unref(pa_context_get_sink_input_info_list(
            context_,
            [](pa_context *, const pa_sink_input_info *info, int eol, void *self) {
                auto *me = static_cast<Loopback *>(self);
                if (eol > 0) {
                    me->scanning_ = false;
                    me->reconcile();
                    return;
                }
                if (eol < 0 || !info)
                    return;
                const char *pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
                // A missing or non-numeric process id becomes 0, which reconcile() leaves out.
                me->inputs_.push_back({info->index, info->sink, pid ? pid_t(std::atoi(pid)) : 0});
            },
            this));
    }

    void reconcile() {
        // Mark and sweep: all monitors start unseen, those whose stream is still listed are
        // marked, and the rest are dropped below.
        for (auto &[index, m] : monitors_)
            m.seen = false;
        for (const auto &input : inputs_) {
            // A stream whose program is unknown is left out as well: it may be our own.
            if (input.pid <= 0 || in_process_tree(input.pid, root_))
                continue;
            auto sink = sinks_.find(input.sink);
            if (sink == sinks_.end())
                continue;
            // Finds the stream's entry or makes an empty one. Map entries stay at their address
            // when others come and go, which the pointer to samples given to PulseAudio in open()
            // relies on.
            auto &m = monitors_[input.index];
            m.seen = true;
            // Also null after an open() that failed at once, so the next scan tries again.
            if (!m.stream)
                open(m, input.index, sink->second);
        }
        for (auto it = monitors_.begin(); it != monitors_.end();) {
            if (it->second.seen) {
                ++it;
                continue;
            }
            drop(it->second);
            it = monitors_.erase(it);
        }
    }

    void open(Monitor &m, std::uint32_t input, std::uint32_t monitor_source) {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 2};
        m.stream = pa_stream_new(context_, "screen-audio", &spec, nullptr);
        if (!m.stream)
            return;
        // Narrows the recording from the whole sink to this one playing stream; it has to be set
        // before the stream is connected.
        pa_stream_set_monitor_stream(m.stream, input);
        pa_stream_set_read_callback(
            m.stream,
            [](pa_stream *s, std::size_t, void *into) {
                auto &samples = *static_cast<std::deque<std::int16_t> *>(into);
                const void *data = nullptr;
                std::size_t bytes = 0;
                // Takes all that is ready. A null pointer with a size is a hole and still has to
                // be dropped to move on, while a size of 0 means there is nothing to read or drop.
                while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) {
                    const std::size_t n = bytes / sizeof(std::int16_t);
                    if (data) {
                        const auto *p = static_cast<const std::int16_t *>(data);
                        samples.insert(samples.end(), p, p + n);
                    } else {
                        samples.insert(samples.end(), n, 0); // a hole in the stream is silence
                    }
                    pa_stream_drop(s);
                    while (samples.size() > kMonitorLimit)
                        samples.pop_front();
                }
            },
            &m.samples);
        pa_buffer_attr attr{};
        attr.maxlength = std::uint32_t(-1);
        // Asks for pieces of 1920 bytes, one 10 ms frame, rather than the server's larger default.
        attr.fragsize = std::uint32_t(kStereoFrame * sizeof(std::int16_t));
        const auto source = std::to_string(monitor_source);
        if (pa_stream_connect_record(m.stream, source.c_str(), &attr,
                                     pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE)) < 0)
            drop(m);
    }

    void mix(std::vector<std::int16_t> &frame) {
        // Summed in 32 bits and clamped at the end: 30000 + 10000 comes out as 32767 instead of
        // wrapping to a negative sample. A stream that is short of samples adds silence for the
        // rest, and with no streams the frame is all zeros.
        std::vector<std::int32_t> sum(frame.size(), 0);
        for (auto &[index, m] : monitors_) {
            const auto n = std::min(frame.size(), m.samples.size());
            for (std::size_t i = 0; i < n; ++i)
                sum[i] += m.samples[i];
            m.samples.erase(m.samples.begin(), m.samples.begin() + std::ptrdiff_t(n));
        }
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = std::int16_t(std::clamp(sum[i], -32768, 32767));
    }

    pid_t root_;
    std::function<void(std::span<const std::int16_t>)> frames_;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::unique_ptr<wemb_room::PulseContext> pulse_;
    pa_mainloop *loop_ = nullptr; // pulse_'s
    pa_context *context_ = nullptr;
    bool scanning_ = false;
    std::map<std::uint32_t, std::uint32_t> sinks_; // sink index -> its monitor source's index
    std::vector<Input> inputs_;
    std::map<std::uint32_t, Monitor> monitors_; // by sink input index
};

} // namespace

// Returns at once. The Loopback lives and dies on the new thread, so its streams are also released
// there.
void start_pulse_loopback(pid_t root, std::function<void(std::span<const std::int16_t>)> frames,
                          std::shared_ptr<std::atomic<bool>> stop) {
    start_thread([root, frames = std::move(frames), stop = std::move(stop)]() mutable {
        pthread_setname_np(pthread_self(), "wemb-loopback");
        Loopback(root, std::move(frames), std::move(stop)).run();
    });
}

} // namespace wemb_media
