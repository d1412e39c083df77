#include "local-media/recorder.hpp"

#include "local-media/encode.hpp"

#include "ui-tools/text.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <future>
#include <pthread.h>

namespace wemb::recorder {

namespace {

using store::text::tr;

constexpr std::size_t kReadBlock = 4096;
// How long finishing waits for sound the device still holds: a sound server may hand a stream its sound
// in blocks of up to two seconds, after the moment it was heard.
constexpr auto kSettleLimit = std::chrono::milliseconds(2500);

// The frames a stream's clock has reached at `rate`, at most `most`.
std::size_t due_frames(std::chrono::nanoseconds running, std::uint32_t rate, std::size_t most) {
    if (running.count() <= 0)
        return 0;
    const auto whole = std::uint64_t(running / std::chrono::seconds(1));
    const auto part = std::uint64_t((running % std::chrono::seconds(1)).count());
    // Past `most` the product could overflow; the clock counts as `most` there.
    if (whole > most / rate)
        return most;
    const std::uint64_t frames = whole * rate + part * rate / 1'000'000'000u;
    return std::size_t(std::min<std::uint64_t>(frames, most));
}

void capture(std::shared_ptr<Recording::Shared> shared, Microphone microphone,
             std::promise<std::optional<QString>> reply) {
    ::pthread_setname_np(::pthread_self(), "voice-recording");
    auto opened = microphone();
    if (!opened) {
        shared->ended = true;
        reply.set_value(opened.error());
        return;
    }
    Input &input = **opened;
    const std::uint32_t rate = input.rate();
    const std::size_t channels = std::max<std::uint32_t>(1, input.channels());
    {
        std::lock_guard hold(shared->lock);
        shared->heard.rate = rate;
        shared->heard.samples.reserve(std::size_t(rate) * 10);
    }
    reply.set_value(std::nullopt);

    // Kept slices are encoded here as they come; one that fails leaves the encoding to the finishing.
    std::shared_ptr<RunningEncoder> encoder = RunningEncoder::open(rate);
    const std::size_t slice = slice_frames(rate);
    const std::size_t limit = limit_frames(rate);
    // The recording ends with the slice that reaches the limit: nothing past that slice is ever kept.
    const std::size_t most = (limit + slice - 1) / slice * slice;
    std::vector<float> frames;
    frames.reserve(slice);
    // Mixed frames not kept yet: the partial slice, and what came before the clock reached it.
    std::deque<float> held;
    std::vector<float> block(kReadBlock - kReadBlock % channels);
    std::size_t kept = 0, in_frame = 0;
    float sum = 0;
    auto finish = [&] {
        if (encoder) {
            std::lock_guard hold(shared->lock);
            shared->heard.encoder = std::move(encoder);
        }
        shared->ended = true;
    };
    auto stopped = [&] { return shared->stop.load(std::memory_order_relaxed); };
    // Once finishing asks, the recording ends with the last whole slice the clock had reached then, as
    // soon as the device has handed it over (or the wait is over).
    std::optional<std::size_t> settle_at;
    std::chrono::steady_clock::time_point settle_by;
    if (limit == 0 || stopped())
        return finish();
    for (;;) {
        if (stopped())
            return finish();
        std::size_t due = due_frames(input.running(), rate, most);
        if (!settle_at && shared->settle.load(std::memory_order_relaxed)) {
            settle_at = std::max(kept, due / slice * slice);
            settle_by = std::chrono::steady_clock::now() + kSettleLimit;
        }
        if (settle_at) {
            due = std::min(due, *settle_at);
            if (kept >= *settle_at || std::chrono::steady_clock::now() >= settle_by)
                return finish();
        }
        shared->clock_frames.store(due, std::memory_order_relaxed);
        while (held.size() >= slice && kept + slice <= due) {
            frames.assign(held.begin(), held.begin() + std::ptrdiff_t(slice));
            held.erase(held.begin(), held.begin() + std::ptrdiff_t(slice));
            float peak = 0;
            for (float f : frames)
                if (!std::isnan(f))
                    peak = std::max(peak, std::fabs(f));
            {
                std::lock_guard hold(shared->lock);
                shared->heard.samples.insert(shared->heard.samples.end(), frames.begin(), frames.end());
                shared->heard.levels.push_back(std::min(peak, 1.0f));
            }
            if (encoder && !encoder->add(frames))
                encoder.reset();
            kept += slice;
            if (kept >= limit || stopped() || (settle_at && kept >= *settle_at))
                return finish();
        }
        const std::size_t got = input.read(block.data(), block.size());
        if (got == 0) {
            if (input.ended()) {
                {
                    std::lock_guard hold(shared->lock);
                    shared->heard.error = tr("Микрофон отключился");
                }
                return finish();
            }
            input.wait();
            continue;
        }
        for (std::size_t i = 0; i < got; ++i) {
            sum += block[i];
            if (++in_frame < channels)
                continue;
            // Sound past the last slice the recording can keep is dropped as it comes.
            if (kept + held.size() < most)
                held.push_back(sum / float(channels));
            sum = 0;
            in_frame = 0;
        }
    }
}

} // namespace

std::size_t slice_frames(std::uint32_t rate) {
    return std::max<std::size_t>(1, std::size_t(double(rate) * 0.05));
}

std::size_t limit_frames(std::uint32_t rate) {
    return std::size_t(rate) * 120;
}

Recording::Recording(std::shared_ptr<Shared> shared, std::thread thread)
    : shared_(std::move(shared)), thread_(std::move(thread)) {}

Recording::Recording(Recording &&) noexcept = default;

Recording &Recording::operator=(Recording &&other) noexcept {
    if (this != &other) {
        halt();
        shared_ = std::move(other.shared_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

Recording::~Recording() {
    halt();
}

std::expected<Recording, QString> Recording::start(Microphone microphone) {
    auto shared = std::make_shared<Shared>();
    std::promise<std::optional<QString>> reply;
    auto answer = reply.get_future();
    std::thread thread;
    try {
        thread = std::thread(capture, shared, std::move(microphone), std::move(reply));
    } catch (const std::system_error &) {
        return std::unexpected(tr("Не удалось записать голосовое сообщение"));
    }
    std::optional<QString> failure;
    try {
        failure = answer.get();
    } catch (const std::future_error &) {
        failure = tr("Не удалось записать голосовое сообщение");
    }
    if (failure) {
        // The thread ends right after its reply.
        thread.detach();
        return std::unexpected(*failure);
    }
    return Recording(std::move(shared), std::move(thread));
}

double Recording::seconds() const {
    if (!shared_)
        return 0;
    std::lock_guard hold(shared_->lock);
    const double kept = double(shared_->heard.levels.size()) * 0.05;
    if (shared_->ended.load() || shared_->heard.rate == 0)
        return kept;
    // While it runs, the whole slices its clock has reached, so that the timer does not wait for sound
    // the device hands over late.
    const std::size_t slice = slice_frames(shared_->heard.rate);
    const double clock = double(shared_->clock_frames.load(std::memory_order_relaxed) / slice) * 0.05;
    return std::max(kept, clock);
}

std::vector<float> Recording::newest_levels(std::size_t n) const {
    if (!shared_)
        return {};
    std::lock_guard hold(shared_->lock);
    const auto &levels = shared_->heard.levels;
    const std::size_t from = levels.size() > n ? levels.size() - n : 0;
    return {levels.begin() + std::ptrdiff_t(from), levels.end()};
}

std::optional<QString> Recording::error() const {
    if (!shared_)
        return std::nullopt;
    std::lock_guard hold(shared_->lock);
    return shared_->heard.error;
}

bool Recording::ended() const {
    return !shared_ || shared_->ended.load();
}

void Recording::end_with(std::atomic<bool> Shared::*flag) {
    if (!shared_)
        return;
    ((*shared_).*flag).store(true, std::memory_order_relaxed);
    if (thread_.joinable())
        thread_.join();
}

void Recording::halt() {
    end_with(&Shared::stop);
}

void Recording::settle() {
    end_with(&Shared::settle);
}

Heard Recording::take() {
    halt();
    if (!shared_)
        return {};
    std::lock_guard hold(shared_->lock);
    return std::exchange(shared_->heard, Heard{});
}

} // namespace wemb::recorder
