/*
 * Talks to PulseAudio in three ways: short blocking conversations that connect, ask and hang up, a
 * recording stream whose main loop runs on the capture thread, and a playback stream that a second
 * thread writes through the simple API. Introspect and Capture both build on PulseContext and turn
 * its loop under a time limit until the connection is ready. Captured samples go from the read
 * callback through pending_ to the frames callback; played frames go through a bounded queue to
 * the device, then to the echo reference. Capture and Playback each stop, wake and join their
 * thread before the state it uses goes away.
 */
#include "room/pulse.hpp"

#include "room/processing.hpp"

#include <pthread.h>
#include <pulse/error.h>
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <system_error>

namespace wemb_room {
namespace {

// Counted in queued frames of 10 ms: play() keeps at most six, so the seventh pushes out the
// oldest.
constexpr std::size_t kBacklog = 6;
// How long one conversation with the server (connecting, a device list) may take.
constexpr auto kIntrospectLimit = std::chrono::seconds(2);

pa_sample_spec mono() {
    return pa_sample_spec{PA_SAMPLE_S16LE, kAudioRate, 1};
}

std::string pa_text(int error) {
    return pa_strerror(error);
}

// One blocking conversation with the server through a private main loop.
class Introspect {
public:
    // The deadline is set once, so connecting and the later wait() share the same two seconds
    // rather than getting two each.
    Introspect() : deadline_(std::chrono::steady_clock::now() + kIntrospectLimit) {
        auto opened = PulseContext::open();
        if (!opened) {
            error_ = opened.error().text;
            return;
        }
        pulse_ = std::move(*opened);
        for (;;) {
            const auto state = pa_context_get_state(context());
            if (state == PA_CONTEXT_READY) {
                ready_ = true;
                return;
            }
            // The state moves only while iterate() dispatches, so it is read again after every
            // turn. A failed or terminated context is not "good" and ends the loop at once instead
            // of running out the time.
            if (!PA_CONTEXT_IS_GOOD(state) || !iterate()) {
                error_ = timed_out_ ? "PulseAudio: the sound server did not answer"
                                    : "PulseAudio: " + pa_text(pa_context_errno(context()));
                return;
            }
        }
    }
    bool ready() const { return ready_; }
    const std::string &error() const { return error_; }
    // Valid only once ready() is true: after a failed open() pulse_ is null.
    pa_context *context() const { return pulse_->context(); }

    // Takes over the caller's reference to the operation and releases it. A null operation, a
    // request that could not be made, is skipped. When the deadline passes first, wait() still
    // returns, and the caller keeps whatever its callback had collected by then.
    void wait(pa_operation *op) {
        if (!op)
            return;
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && iterate()) {
        }
        pa_operation_unref(op);
    }

private:
    // One turn of the loop, waiting no later than the deadline; false once it has passed or failed. A
    // server that accepted the connection and then stopped answering must not hold the caller for good.
    bool iterate() {
        const auto left = deadline_ - std::chrono::steady_clock::now();
        // Only this path sets timed_out_; a loop that fails below leaves it false, so the
        // constructor reports the context's own error instead.
        if (left <= std::chrono::steady_clock::duration::zero()) {
            timed_out_ = true;
            return false;
        }
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
        auto *loop = pulse_->loop();
        // The three steps make one turn of the loop and must run in this order. The wait is an int
        // of microseconds, hence the clamp; two seconds is 2,000,000 and fits.
        if (pa_mainloop_prepare(loop, int(std::min<long long>(us, INT32_MAX))) < 0 ||
            pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
            return false;
        return true;
    }

    std::unique_ptr<PulseContext> pulse_;
    std::chrono::steady_clock::time_point deadline_;
    std::string error_;
    bool ready_ = false, timed_out_ = false;
};

} // namespace

std::expected<std::unique_ptr<PulseContext>, RoomError> PulseContext::open() {
    std::unique_ptr<PulseContext> out(new PulseContext);
    // Either can fail where memory is short; the library then asserts on what it did not make.
    out->loop_ = pa_mainloop_new();
    // The context is built on the loop's API, so it is tried only when there is a loop. The one
    // check of context_ below then covers both failures, and the destructor frees whichever part
    // was made.
    if (out->loop_)
        out->context_ = pa_context_new(pa_mainloop_get_api(out->loop_), "wemb-media");
    if (!out->context_)
        return std::unexpected(RoomError{"PulseAudio: the sound library could not allocate its context"});
    // This only starts connecting, to the library's default server since the name is null. Success
    // here does not mean that the server answered.
    if (pa_context_connect(out->context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
        return std::unexpected(RoomError{"PulseAudio: " + pa_text(pa_context_errno(out->context_))});
    return out;
}

// The context goes before the loop, because its events are registered with that loop. Either
// pointer may be null when open() gave up halfway.
PulseContext::~PulseContext() {
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_)
        pa_mainloop_free(loop_);
}

std::expected<std::string, RoomError> pulse_server() {
    Introspect talk;
    if (!talk.ready())
        return std::unexpected(RoomError{talk.error()});
    // Copied into a string, since the library's text belongs to the context, which talk releases
    // on return.
    return std::string(pa_context_get_server(talk.context()));
}

// An empty list can mean no microphones or no answer from the server; the caller cannot tell them
// apart.
std::vector<AudioDevice> PulseAudio::recording_devices() {
    std::vector<AudioDevice> out;
    Introspect talk;
    if (!talk.ready())
        return out;
    // The callback writes into out while wait() turns the loop. As out is declared before talk, it
    // outlives the connection that holds a pointer to it.
    talk.wait(pa_context_get_source_info_list(
        talk.context(),
        [](pa_context *, const pa_source_info *info, int eol, void *into) {
            // A positive eol marks the end of the list and comes without an entry. Sources that
            // monitor a sink carry what the speakers play, so they are left out as microphones.
            if (eol <= 0 && info && info->monitor_of_sink == PA_INVALID_INDEX)
                static_cast<std::vector<AudioDevice> *>(into)->push_back({info->name, info->description});
        },
        &out));
    return out;
}

std::vector<AudioDevice> PulseAudio::playout_devices() {
    std::vector<AudioDevice> out;
    Introspect talk;
    if (!talk.ready())
        return out;
    talk.wait(pa_context_get_sink_info_list(
        talk.context(),
        [](pa_context *, const pa_sink_info *info, int eol, void *into) {
            if (eol <= 0 && info)
                static_cast<std::vector<AudioDevice> *>(into)->push_back({info->name, info->description});
        },
        &out));
    return out;
}

namespace {
// Stores the id only if the list has it; otherwise the earlier choice stands. The callers fetch
// the list before this runs, so the mutex is not held during a conversation with the server that
// may take two seconds.
std::expected<void, RoomError> choose(const std::vector<AudioDevice> &list, const std::string &id,
                                      std::optional<std::string> &into, std::mutex &mutex) {
    for (const auto &d : list)
        if (d.id == id) {
            std::lock_guard lock(mutex);
            into = id;
            return {};
        }
    return std::unexpected(RoomError{"no device " + id});
}
} // namespace

// A running track keeps its device; the choice applies to the tracks that start after it.
std::expected<void, RoomError> PulseAudio::set_recording_device(const std::string &id, bool) {
    return choose(recording_devices(), id, choice_->recording, choice_->mutex);
}

std::expected<void, RoomError> PulseAudio::set_playout_device(const std::string &id, bool) {
    return choose(playout_devices(), id, choice_->playout, choice_->mutex);
}

// The three switches need no restart: SoundProcessing::captured() reads them under this same mutex
// for each frame, so a change reaches the next one.
void PulseAudio::set_noise_suppression(bool on) {
    std::lock_guard lock(choice_->mutex);
    choice_->noise_suppression = on;
}
void PulseAudio::set_echo_cancellation(bool on) {
    std::lock_guard lock(choice_->mutex);
    choice_->echo_cancellation = on;
}
void PulseAudio::set_auto_gain(bool on) {
    std::lock_guard lock(choice_->mutex);
    choice_->auto_gain = on;
}

namespace {

// Runs the loop until `done` holds, waiting no longer than the limit in all; false when it fails or the
// limit passes first.
template <class Done> bool run_until(pa_mainloop *loop, Done done) {
    // Each call gets its own limit, so Capture::start(), which calls twice, may wait about four
    // seconds in all. The condition is tested before the time, so a turn that ends late but
    // fulfils it still counts.
    const auto deadline = std::chrono::steady_clock::now() + kIntrospectLimit;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 ||
            pa_mainloop_prepare(loop, int(std::min<long long>(left.count(), INT32_MAX))) < 0 ||
            pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
            return false;
    }
    return true;
}

} // namespace

// The caller's thread turns the loop until the stream is ready, and only then does the new thread
// take it over. The loop has no lock of its own, so the two must not run it at the same time.
std::expected<std::unique_ptr<Capture>, RoomError> Capture::start(std::optional<std::string> device,
                                                                  Frames frames) {
    std::unique_ptr<Capture> capture(new Capture);
    auto opened = PulseContext::open();
    if (!opened)
        return std::unexpected(opened.error());
    capture->pulse_ = std::move(*opened);
    auto *loop = capture->pulse_->loop();
    auto *context = capture->pulse_->context();
    const auto failed = [&](const char *what) {
        return std::unexpected(
            RoomError{std::string("PulseAudio: ") + what + ": " + pa_text(pa_context_errno(context))});
    };
    // The condition also holds for a failed connection, to stop waiting early; the second look at
    // the state separates ready from failed.
    if (!run_until(loop,
                   [&] {
                       const auto state = pa_context_get_state(context);
                       return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
                   }) ||
        pa_context_get_state(context) != PA_CONTEXT_READY)
        return failed("the sound server did not answer");
    const auto spec = mono();
    capture->stream_ = pa_stream_new(context, "microphone", &spec, nullptr);
    if (!capture->stream_)
        return failed("no stream");
    // The callback keeps a bare pointer to the Capture. It stays right when the unique_ptr is
    // returned, because the object itself does not move.
    pa_stream_set_read_callback(
        capture->stream_,
        [](pa_stream *s, std::size_t, void *self) { static_cast<Capture *>(self)->take(s); }, capture.get());
    // The server chooses the largest buffer, and a fragment is one frame: 480 samples of 2 bytes,
    // 960 bytes. The latency flag below asks the server to adjust the device's latency towards
    // that size.
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    attr.fragsize = std::uint32_t(kAudioFrame * sizeof(std::int16_t));
    if (pa_stream_connect_record(capture->stream_, device ? device->c_str() : nullptr, &attr,
                                 PA_STREAM_ADJUST_LATENCY) < 0)
        return failed("the microphone");
    auto *stream = capture->stream_;
    if (!run_until(loop,
                   [&] {
                       const auto state = pa_stream_get_state(stream);
                       return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
                   }) ||
        pa_stream_get_state(stream) != PA_STREAM_READY)
        return failed("the microphone");
    capture->frames_ = std::move(frames);
    try {
        capture->thread_ = std::thread([c = capture.get()] {
            pthread_setname_np(pthread_self(), "wemb-capture");
            c->run();
        });
    } catch (const std::system_error &e) {
        // Here thread_ is not joinable, so the destructor skips the join and only takes the stream
        // and the connection down.
        return std::unexpected(RoomError{std::string("the microphone's thread did not start: ") + e.what()});
    }
    return capture;
}

void Capture::run() {
    auto *loop = pulse_->loop();
    const auto ready = [&] { return pa_stream_get_state(stream_) == PA_STREAM_READY; };
    for (;;) {
        // What came meanwhile, without waiting: whole frames go out.
        while (pa_mainloop_iterate(loop, 0, nullptr) > 0) {
        }
        if (stop_.load() || !ready())
            return;
        // A server sends in pieces of its own, some far smaller than a frame; waking for each cost a turn
        // of the thread each time. The thread sleeps until the rest of the frame should have come, and
        // only then waits for the server if it has not.
        const auto missing = kAudioFrame - std::min(pending_.size(), kAudioFrame);
        {
            std::unique_lock lock(mutex_);
            if (wake_.wait_for(lock, std::chrono::microseconds(missing * 1'000'000 / kAudioRate),
                               [&] { return stop_.load(); }))
                return;
        }
        // Blocks until the server sends something or the destructor wakes the loop; the top of the
        // loop then drains the rest and checks stop_.
        if (pa_mainloop_iterate(loop, 1, nullptr) < 0)
            return;
    }
}

// Runs inside the loop's dispatch, on the thread that turns it. The samples are copied out before
// pa_stream_drop(), after which the peeked pointer is no longer valid, and each peeked piece must
// be dropped before the next can be read.
void Capture::take(pa_stream *stream) {
    const void *data = nullptr;
    std::size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
        const std::size_t n = bytes / sizeof(std::int16_t);
        if (data) {
            const auto *p = static_cast<const std::int16_t *>(data);
            pending_.insert(pending_.end(), p, p + n);
        } else {
            pending_.insert(pending_.end(), n, 0); // a hole in the stream is silence
        }
        pa_stream_drop(stream);
        // Cuts whole frames and keeps the rest: 200 pending and 1,000 new samples give frames at 0
        // and 480 and leave 240. The spans point into pending_, so a receiver may use them only
        // during the call.
        std::size_t at = 0;
        for (; pending_.size() - at >= kAudioFrame; at += kAudioFrame)
            frames_(std::span(pending_).subspan(at, kAudioFrame));
        pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(at));
    }
}

Capture::~Capture() {
    {
        // Setting the flag under the mutex keeps the thread from testing it, missing the
        // notification and then sleeping its full time.
        std::lock_guard lock(mutex_);
        stop_.store(true);
    }
    wake_.notify_all();
    // The thread may be in either wait, the condition variable or the loop's poll, so both are
    // woken. A thread exists only once pulse_ is set, so a half-started Capture does not touch a
    // null pointer here.
    if (thread_.joinable()) {
        pa_mainloop_wakeup(pulse_->loop());
        thread_.join();
    }
    // Only after the join may this thread touch the stream. The callback is cleared first so that
    // none reaches an object being destroyed, and pulse_ releases the context after this body.
    if (stream_) {
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
    }
}

std::expected<std::unique_ptr<Playback>, RoomError>
Playback::start(std::optional<std::string> device, std::shared_ptr<SoundProcessing> processing) {
    const auto spec = mono();
    const auto frame_bytes = std::uint32_t(kAudioFrame * sizeof(std::int16_t));
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    // A frame and a half on the device, asked for in half frames: enough to ride out a late frame, and
    // 5 ms less delay than keeping two whole frames there.
    attr.tlength = 3 * frame_bytes / 2;
    // In bytes, the target is 1,440 (15 ms), sound starts once 960 (10 ms) are there, and the
    // server asks for more in steps of 480 (5 ms).
    attr.prebuf = frame_bytes;
    attr.minreq = frame_bytes / 2;
    int error = 0;
    pa_simple *stream =
        pa_simple_new(nullptr, "wemb-media", PA_STREAM_PLAYBACK, device ? device->c_str() : nullptr, "call",
                      &spec, nullptr, &attr, &error);
    if (!stream)
        return std::unexpected(RoomError{"PulseAudio: " + pa_text(error)});
    std::unique_ptr<Playback> playback(new Playback);
    playback->processing_ = std::move(processing);
    try {
        // The thread owns the stream and frees it however its loop ends; if the thread cannot
        // start, the handler below frees it instead. The bare pointer p stays valid because the
        // destructor joins.
        playback->thread_ = std::thread([stream, p = playback.get()] {
            pthread_setname_np(pthread_self(), "wemb-playback");
            for (;;) {
                std::vector<std::int16_t> frame;
                {
                    std::unique_lock lock(p->mutex_);
                    // The depth is read before the wait, so an empty queue counts as 0. After the
                    // wait it would be at least 1, and every window would throw away a frame.
                    for (auto drop = p->depth_.take(p->queue_.size()); drop > 0; --drop)
                        p->queue_.pop_front();
                    p->ready_.wait(lock, [&] { return p->stop_ || !p->queue_.empty(); });
                    // Stopping wins over queued frames, which are then not played.
                    if (p->stop_)
                        break;
                    frame = std::move(p->queue_.front());
                    p->queue_.pop_front();
                }
                int e = 0;
                // Blocks while the device's buffer is full, so it runs without the mutex and
                // play() does not have to wait for the device.
                if (pa_simple_write(stream, frame.data(), frame.size() * sizeof(std::int16_t), &e) < 0)
                    break;
                if (p->processing_)
                    p->processing_->played(p, frame);
            }
            pa_simple_free(stream);
        });
    } catch (const std::system_error &e) {
        pa_simple_free(stream);
        return std::unexpected(RoomError{std::string("the speakers' thread did not start: ") + e.what()});
    }
    return playback;
}

Playback::~Playback() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    ready_.notify_all();
    if (thread_.joinable())
        thread_.join();
    // Must follow the join: played() creates an entry for a source it does not know, so a late
    // frame would bring this one back after its removal.
    if (processing_)
        processing_->ended(this);
}

// Returns 0 for 49 calls, and at the 50th the smallest depth of the window. Depths between 2 and 5
// drop 2 frames; a single empty queue drops none. The result never exceeds the depth just passed
// in, so the caller can pop that many.
std::size_t PlayoutDepth::take(std::size_t depth) {
    least_ = std::min(least_, depth);
    if (++seen_ < kWindow)
        return 0;
    const std::size_t drop = least_;
    least_ = SIZE_MAX;
    seen_ = 0;
    return drop;
}

// The oldest frames go first when the queue is over its limit, so the newest sound is kept and the
// caller waits only for the mutex.
void Playback::play(std::vector<std::int16_t> frame) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(frame));
        while (queue_.size() > kBacklog)
            queue_.pop_front();
    }
    ready_.notify_one();
}

} // namespace wemb_room
