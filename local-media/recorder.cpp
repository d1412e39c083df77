#include "local-media/recorder.hpp"

#include "model/store_text.hpp"

#include <QAudioDevice>
#include <QAudioSource>
#include <QEventLoop>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <pthread.h>

namespace wemb::recorder {

namespace {

using store::text::tr;

constexpr std::size_t kReadBlock = 4096;

// Qt Multimedia's input on the capture thread: the stream is read in pull mode and its events are
// pumped while waiting, so the source needs no event loop of its own.
class QtInput final : public Input {
public:
    QtInput(const QAudioDevice &device, const QAudioFormat &format)
        : device_(device), format_(format), source_(device, format) {}

    bool open() {
        io_ = source_.start();
        return io_ != nullptr && source_.error() == QAudio::NoError;
    }

    std::uint32_t rate() const override { return std::uint32_t(format_.sampleRate()); }
    std::uint32_t channels() const override { return std::uint32_t(format_.channelCount()); }

    std::size_t read(float *out, std::size_t n) override {
        // A source that stopped by itself (its sound server went away) has freed its stream and the
        // device `io_` points at: nothing may reach them any more; `ended` tells the loop.
        if (io_ == nullptr || source_.state() == QAudio::StoppedState)
            return 0;
        const int width = format_.bytesPerSample();
        raw_.resize(n * std::size_t(width));
        const qint64 got = io_->read(raw_.data(), qint64(raw_.size()));
        if (got <= 0)
            return 0;
        const std::size_t count = std::size_t(got) / std::size_t(width);
        for (std::size_t i = 0; i < count; ++i)
            out[i] = format_.normalizedSampleValue(raw_.data() + i * std::size_t(width));
        return count;
    }

    bool ended() override {
        if (source_.state() == QAudio::StoppedState || source_.error() == QAudio::FatalError ||
            source_.error() == QAudio::IOError || source_.error() == QAudio::OpenError)
            return true;
        // A removed device may leave its stream quiet rather than stopped: the device list tells.
        const auto now = std::chrono::steady_clock::now();
        if (now - checked_ >= std::chrono::milliseconds(200)) {
            checked_ = now;
            const auto inputs = QMediaDevices::audioInputs();
            gone_ = std::none_of(inputs.begin(), inputs.end(),
                                 [&](const QAudioDevice &d) { return d.id() == device_.id(); });
        }
        return gone_;
    }

    void wait() override {
        loop_.processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

private:
    QEventLoop loop_;
    QAudioDevice device_;
    QAudioFormat format_;
    QAudioSource source_;
    QIODevice *io_ = nullptr;
    std::vector<char> raw_;
    std::chrono::steady_clock::time_point checked_ = std::chrono::steady_clock::now();
    bool gone_ = false;
};

// The first of the candidates the device supports, else the format as it was.
template <class Set>
QAudioFormat first_supported(const QAudioDevice &device, QAudioFormat format,
                             std::initializer_list<int> values, Set set) {
    for (int v : values) {
        QAudioFormat candidate = format;
        set(candidate, v);
        if (device.isFormatSupported(candidate))
            return candidate;
    }
    return format;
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

    const std::size_t slice = slice_frames(rate);
    const std::size_t limit = limit_frames(rate);
    std::vector<float> frames;
    frames.reserve(slice);
    std::vector<float> block(kReadBlock - kReadBlock % channels);
    std::size_t kept = 0, in_frame = 0;
    float sum = 0;
    auto finish = [&] { shared->ended = true; };
    if (limit == 0 || shared->stop.load(std::memory_order_relaxed))
        return finish();
    for (;;) {
        if (shared->stop.load(std::memory_order_relaxed))
            return finish();
        const std::size_t got = input.read(block.data(), block.size());
        if (got == 0) {
            if (input.ended()) {
                std::lock_guard hold(shared->lock);
                shared->heard.error = tr("Микрофон отключился");
                return finish();
            }
            input.wait();
            continue;
        }
        for (std::size_t i = 0; i < got; ++i) {
            if (shared->stop.load(std::memory_order_relaxed))
                return finish();
            sum += block[i];
            if (++in_frame < channels)
                continue;
            frames.push_back(sum / float(channels));
            sum = 0;
            in_frame = 0;
            if (frames.size() < slice)
                continue;
            float peak = 0;
            for (float f : frames)
                if (!std::isnan(f))
                    peak = std::max(peak, std::fabs(f));
            {
                std::lock_guard hold(shared->lock);
                shared->heard.samples.insert(shared->heard.samples.end(), frames.begin(), frames.end());
                shared->heard.levels.push_back(std::min(peak, 1.0f));
            }
            frames.clear();
            if (shared->stop.load(std::memory_order_relaxed))
                return finish();
            kept += slice;
            if (kept >= limit)
                return finish();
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

Microphone default_microphone() {
    return []() -> std::expected<std::unique_ptr<Input>, QString> {
        const QString failure = tr("Микрофон не найден или к нему нет доступа");
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull() || device.mode() != QAudioDevice::Input)
            return std::unexpected(failure);
        QAudioFormat format = device.preferredFormat();
        format =
            first_supported(device, format, {1, 2}, [](QAudioFormat &f, int v) { f.setChannelCount(v); });
        format = first_supported(device, format, {48000, 44100},
                                 [](QAudioFormat &f, int v) { f.setSampleRate(v); });
        format =
            first_supported(device, format, {int(QAudioFormat::Float), int(QAudioFormat::Int16)},
                            [](QAudioFormat &f, int v) { f.setSampleFormat(QAudioFormat::SampleFormat(v)); });
        if (!format.isValid())
            return std::unexpected(failure);
        auto input = std::make_unique<QtInput>(device, format);
        if (!input->open())
            return std::unexpected(failure);
        return input;
    };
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
    return double(shared_->heard.levels.size()) * 0.05;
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

void Recording::halt() {
    if (!shared_)
        return;
    shared_->stop.store(true, std::memory_order_relaxed);
    if (thread_.joinable())
        thread_.join();
}

Heard Recording::take() {
    halt();
    if (!shared_)
        return {};
    std::lock_guard hold(shared_->lock);
    return std::exchange(shared_->heard, Heard{});
}

} // namespace wemb::recorder
