// The media library's output device over Qt Multimedia (local-media/output.hpp).
#include "local-media/engine.hpp"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QEventLoop>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <thread>

namespace wemb::sound {

namespace {

// Float is tried before Int16, first at the wanted rate and then at the device's preferred one.
// The channel count is never changed, so the caller gets the layout it asked for, while the rate
// may differ: 44100 asked of a device that prefers 48000 can come back as 48000. When all four
// attempts are refused, the default-made format returned is invalid, which open_output() checks.
QAudioFormat pick(const QAudioDevice &device, int rate, int channels) {
    QAudioFormat want;
    want.setSampleRate(rate);
    want.setChannelCount(channels);
    for (auto type : {QAudioFormat::Float, QAudioFormat::Int16}) {
        want.setSampleFormat(type);
        if (device.isFormatSupported(want))
            return want;
    }
    QAudioFormat own = device.preferredFormat();
    own.setChannelCount(channels);
    for (auto type : {QAudioFormat::Float, QAudioFormat::Int16}) {
        own.setSampleFormat(type);
        if (device.isFormatSupported(own))
            return own;
    }
    return {};
}

// Holds the sound as bytes already in the device's sample format. append() and loop() fill the
// queue, pump() moves it into the sink, and busy() compares what was written with what the sink
// has played.
class QtOutput final : public Output {
public:
    ~QtOutput() override;

    int rate() const override { return format_.sampleRate(); }
    int channels() const override { return format_.channelCount(); }
    void append(const std::vector<float> &samples) override;
    void loop(std::vector<float> samples) override;
    void pump(const std::function<bool(std::vector<float> &)> &refill) override;
    bool busy() const override;
    void pause(bool paused) override;
    bool paused() const override { return paused_; }
    double position() const override;
    void idle(std::chrono::milliseconds wait) override;

    // Float or Int16, as pick() offers nothing else; append() relies on this.
    QAudioFormat format_;
    std::unique_ptr<QEventLoop> events_;
    std::unique_ptr<QAudioSink> sink_;
    // The sink's own device for push mode, owned by the sink and not to be deleted here.
    QIODevice *io_ = nullptr;
    std::vector<char> queue_;
    // Bytes of `queue_` before this offset have already gone to the sink.
    std::size_t queued_from_ = 0;
    std::vector<char> looped_;
    // Bytes handed to the sink since it started, with repeats of a loop counted again.
    qint64 written_ = 0;
    bool paused_ = false;
};

std::unique_ptr<Output> open_output(int rate, int channels) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return nullptr;
    const QAudioFormat format = pick(device, rate, channels);
    if (!format.isValid())
        return nullptr;
    auto out = std::make_unique<QtOutput>();
    out->events_ = std::make_unique<QEventLoop>();
    out->format_ = format;
    out->sink_ = std::make_unique<QAudioSink>(device, format);
    // About 100 ms ahead: enough against the thread's waits, little between a click and the sound.
    out->sink_->setBufferSize(format.bytesForDuration(100'000));
    // The buffer size has to be set before the start to take effect. Started without a source, the
    // sink returns the device that pump() writes to.
    out->io_ = out->sink_->start();
    if (!out->io_ || out->sink_->error() == QAudio::OpenError || out->sink_->error() == QAudio::FatalError)
        return nullptr;
    return out;
}

QtOutput::~QtOutput() {
    if (sink_)
        sink_->stop();
}

void QtOutput::append(const std::vector<float> &samples) {
    const int width = format_.bytesPerSample();
    const std::size_t at = queue_.size();
    // Growing the queue may move it, so `dst` is taken afterwards.
    queue_.resize(at + samples.size() * std::size_t(width));
    char *dst = queue_.data() + at;
    if (format_.sampleFormat() == QAudioFormat::Float) {
        std::memcpy(dst, samples.data(), samples.size() * sizeof(float));
    } else {
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // Clamping comes before the conversion because a larger value would not fit 16 bits:
            // 1.5 becomes 32767, and 0.5 becomes 16383 as the fraction is cut off.
            const auto v = std::int16_t(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f);
            std::memcpy(dst + i * 2, &v, 2);
        }
    }
}

void QtOutput::loop(std::vector<float> samples) {
    append(samples);
    // The loop is kept in converted form, so pump() can start it over with a plain copy. Empty
    // `looped_` means that nothing repeats.
    looped_.assign(queue_.begin() + std::ptrdiff_t(queued_from_), queue_.end());
}

// Runs until the sink is full, the source is dry or a write takes nothing. While paused it returns
// at once, so `refill` is not asked and the decoder behind it stays where it is.
void QtOutput::pump(const std::function<bool(std::vector<float> &)> &refill) {
    if (!sink_ || !io_ || paused_)
        return;
    const int frame = std::max(1, format_.bytesPerFrame());
    std::vector<float> more;
    for (;;) {
        qint64 free = sink_->bytesFree();
        // Whole frames only: with 8-byte frames, 1003 free bytes count as 1000. A split frame
        // would shift the channels.
        free -= free % frame;
        if (free <= 0)
            return;
        if (queued_from_ >= queue_.size()) {
            // The queue is dropped once fully written, so it does not grow with the length of the
            // sound.
            queue_.clear();
            queued_from_ = 0;
            if (!looped_.empty()) {
                queue_ = looped_;
            } else {
                more.clear();
                // A false answer is not remembered: the next pump() asks again, so `refill` must
                // keep answering false after its end.
                if (!refill || !refill(more))
                    return;
                append(more);
                continue;
            }
        }
        const qint64 left = qint64(queue_.size() - queued_from_);
        const qint64 wrote = io_->write(queue_.data() + queued_from_, std::min(free, left));
        if (wrote <= 0)
            return;
        // The sink may take less than offered. With 6000 bytes queued and 4000 taken, the offset
        // becomes 4000 and the other 2000 go next.
        queued_from_ += std::size_t(wrote);
        written_ += wrote;
    }
}

bool QtOutput::busy() const {
    if (!sink_)
        return false;
    // A paused output counts as busy, since its suspended sink is not in the active state tested
    // below.
    if (paused_ || queued_from_ < queue_.size() || !looped_.empty())
        return true;
    // What was handed over is still sounding until the device has played it.
    const qint64 frames = written_ / std::max(1, format_.bytesPerFrame());
    // For mono float at 48000, 9600 bytes are 2400 frames, or 50000 µs.
    const qint64 written_us = frames * 1'000'000 / std::max(1, format_.sampleRate());
    // The state is tested too, so a sink that has run idle ends the wait even if its played time
    // falls short of the written time.
    return sink_->processedUSecs() < written_us && sink_->state() == QAudio::ActiveState;
}

void QtOutput::pause(bool paused) {
    // An unchanged value returns early, so the sink is suspended or resumed once per change.
    if (!sink_ || paused == paused_)
        return;
    paused_ = paused;
    if (paused)
        sink_->suspend();
    else
        sink_->resume();
}

double QtOutput::position() const {
    return sink_ ? double(sink_->processedUSecs()) / 1e6 : 0;
}

void QtOutput::idle(std::chrono::milliseconds wait) {
    events_->processEvents(QEventLoop::AllEvents, int(wait.count()));
    std::this_thread::sleep_for(wait);
}

// Qt 6.4's sound server engine updates its lists as devices come and go but does not always signal it:
// the lists are compared once a second too, for as long as the watch lives (a settings tab is open).
class QtDeviceWatch final : public DeviceWatch {
public:
    // The first list is taken here, so devices already present are not reported.
    explicit QtDeviceWatch(std::function<void()> changed) : changed_(std::move(changed)), seen_(ids()) {
        QObject::connect(&devices_, &QMediaDevices::audioInputsChanged, &timer_, [this] { look(); });
        QObject::connect(&devices_, &QMediaDevices::audioOutputsChanged, &timer_, [this] { look(); });
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { look(); });
        timer_.start(1000);
    }

private:
    static QList<QByteArray> ids() {
        QList<QByteArray> out;
        for (const auto &d : QMediaDevices::audioInputs())
            out << d.id();
        // Marks where inputs end; otherwise a device leaving one list for the other could give the
        // same sequence.
        out << QByteArray();
        for (const auto &d : QMediaDevices::audioOutputs())
            out << d.id();
        return out;
    }

    void look() {
        auto now = ids();
        if (now == seen_)
            return;
        // Stored before the call, so a signal and a timer tick for the same change lead to one
        // `changed_`.
        seen_ = std::move(now);
        changed_();
    }

    std::function<void()> changed_;
    QList<QByteArray> seen_;
    QMediaDevices devices_;
    // The context object of the connections, declared last and so destroyed first: look() cannot
    // run on members already gone.
    QTimer timer_;
};

} // namespace

} // namespace wemb::sound

extern "C" WEMB_MEDIA_ENTRY std::unique_ptr<wemb::sound::DeviceWatch>
wemb_sound_watch(std::function<void()> changed) {
    return std::make_unique<wemb::sound::QtDeviceWatch>(std::move(changed));
}
// A C symbol name carries no parameter types, so the signature is checked here at compile time.
static_assert(std::is_same_v<decltype(wemb_sound_watch), wemb::local_media_engine::WatchDevices>);

extern "C" WEMB_MEDIA_ENTRY std::unique_ptr<wemb::sound::Output> wemb_sound_output(int rate, int channels) {
    return wemb::sound::open_output(rate, channels);
}
static_assert(std::is_same_v<decltype(wemb_sound_output), wemb::local_media_engine::OpenOutput>);
