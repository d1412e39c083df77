// The media library's default microphone over Qt Multimedia (local-media/recorder.hpp's Input).
#include "local-media/engine.hpp"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QEventLoop>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <chrono>
#include <thread>

namespace wemb::recorder {

namespace {

// Qt Multimedia's input on the capture thread: the stream is read in pull mode and its events are
// pumped while waiting, so the source needs no event loop of its own.
class QtInput final : public Input {
public:
    QtInput(const QAudioDevice &device, const QAudioFormat &format)
        : device_(device), format_(format), source_(device, format) {}

    bool open() {
        io_ = source_.start();
        opened_ = std::chrono::steady_clock::now();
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

    // The wall clock since the start: the sound server may hand over seconds of sound at once.
    std::chrono::nanoseconds running() const override { return std::chrono::steady_clock::now() - opened_; }

private:
    QEventLoop loop_;
    QAudioDevice device_;
    QAudioFormat format_;
    QAudioSource source_;
    QIODevice *io_ = nullptr;
    std::vector<char> raw_;
    std::chrono::steady_clock::time_point opened_ = std::chrono::steady_clock::now();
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

// Mono before stereo, 48000 before 44100 Hz, the device's own choice where it supports neither.
std::unique_ptr<Input> open_microphone() {
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull() || device.mode() != QAudioDevice::Input)
        return nullptr;
    QAudioFormat format = device.preferredFormat();
    format = first_supported(device, format, {1, 2}, [](QAudioFormat &f, int v) { f.setChannelCount(v); });
    format =
        first_supported(device, format, {48000, 44100}, [](QAudioFormat &f, int v) { f.setSampleRate(v); });
    format =
        first_supported(device, format, {int(QAudioFormat::Float), int(QAudioFormat::Int16)},
                        [](QAudioFormat &f, int v) { f.setSampleFormat(QAudioFormat::SampleFormat(v)); });
    if (!format.isValid())
        return nullptr;
    auto input = std::make_unique<QtInput>(device, format);
    if (!input->open())
        return nullptr;
    return input;
}

} // namespace

} // namespace wemb::recorder

extern "C" WEMB_MEDIA_ENTRY std::unique_ptr<wemb::recorder::Input> wemb_microphone() {
    return wemb::recorder::open_microphone();
}
static_assert(std::is_same_v<decltype(wemb_microphone), wemb::local_media_engine::OpenMicrophone>);
