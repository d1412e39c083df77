#pragma once

// What the private sound server's output ("wemb-null") plays, read from its monitor 10 ms at a time on a
// thread of its own: the level of each piece and when it came, the last 20 s of them.

#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace wemb_media::testing {

class OutputLevels {
public:
    using Clock = std::chrono::steady_clock;

    OutputLevels() {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 1};
        pa_buffer_attr attr{};
        attr.maxlength = std::uint32_t(-1);
        attr.fragsize = 960;
        int error = 0;
        in_ = pa_simple_new(nullptr, "wemb-test", PA_STREAM_RECORD, "wemb-null.monitor", "output", &spec,
                            nullptr, &attr, &error);
        if (in_)
            thread_ = std::thread([this] { run(); });
    }
    ~OutputLevels() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (in_)
            pa_simple_free(in_);
    }
    OutputLevels(const OutputLevels &) = delete;
    OutputLevels &operator=(const OutputLevels &) = delete;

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
    // The levels, in dB of full scale, of the pieces that came after `from`, in order.
    std::vector<double> since(Clock::time_point from) {
        std::lock_guard lock(mutex_);
        std::vector<double> out;
        for (auto &[at, level] : pieces_)
            if (at > from)
                out.push_back(level);
        return out;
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

} // namespace wemb_media::testing
