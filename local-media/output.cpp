#include "local-media/output.hpp"

#include <QAudioDevice>
#include <QAudioSink>
#include <QEventLoop>
#include <QMediaDevices>

#include <algorithm>
#include <cstring>
#include <thread>

namespace wemb::sound {

namespace {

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

} // namespace

std::unique_ptr<Output> Output::open(int rate, int channels) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return nullptr;
    const QAudioFormat format = pick(device, rate, channels);
    if (!format.isValid())
        return nullptr;
    std::unique_ptr<Output> out(new Output());
    out->events_ = std::make_unique<QEventLoop>();
    out->format_ = format;
    out->sink_ = std::make_unique<QAudioSink>(device, format);
    // About 100 ms ahead: enough against the thread's waits, little between a click and the sound.
    out->sink_->setBufferSize(format.bytesForDuration(100'000));
    out->io_ = out->sink_->start();
    if (!out->io_ || out->sink_->error() == QAudio::OpenError || out->sink_->error() == QAudio::FatalError)
        return nullptr;
    return out;
}

Output::~Output() {
    if (sink_)
        sink_->stop();
}

void Output::append(const std::vector<float> &samples) {
    const int width = format_.bytesPerSample();
    const std::size_t at = queue_.size();
    queue_.resize(at + samples.size() * std::size_t(width));
    char *dst = queue_.data() + at;
    if (format_.sampleFormat() == QAudioFormat::Float) {
        std::memcpy(dst, samples.data(), samples.size() * sizeof(float));
    } else {
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const auto v = std::int16_t(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f);
            std::memcpy(dst + i * 2, &v, 2);
        }
    }
}

void Output::loop(std::vector<float> samples) {
    append(samples);
    looped_.assign(queue_.begin() + std::ptrdiff_t(queued_from_), queue_.end());
}

void Output::pump(const std::function<bool(std::vector<float> &)> &refill) {
    if (!sink_ || !io_ || paused_)
        return;
    const int frame = std::max(1, format_.bytesPerFrame());
    std::vector<float> more;
    for (;;) {
        qint64 free = sink_->bytesFree();
        free -= free % frame;
        if (free <= 0)
            return;
        if (queued_from_ >= queue_.size()) {
            queue_.clear();
            queued_from_ = 0;
            if (!looped_.empty()) {
                queue_ = looped_;
            } else {
                more.clear();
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
        queued_from_ += std::size_t(wrote);
        written_ += wrote;
    }
}

bool Output::busy() const {
    if (!sink_)
        return false;
    if (paused_ || queued_from_ < queue_.size() || !looped_.empty())
        return true;
    // What was handed over is still sounding until the device has played it.
    const qint64 frames = written_ / std::max(1, format_.bytesPerFrame());
    const qint64 written_us = frames * 1'000'000 / std::max(1, format_.sampleRate());
    return sink_->processedUSecs() < written_us && sink_->state() == QAudio::ActiveState;
}

void Output::pause(bool paused) {
    if (!sink_ || paused == paused_)
        return;
    paused_ = paused;
    if (paused)
        sink_->suspend();
    else
        sink_->resume();
}

double Output::position() const {
    return sink_ ? double(sink_->processedUSecs()) / 1e6 : 0;
}

void Output::idle(std::chrono::milliseconds wait) {
    events_->processEvents(QEventLoop::AllEvents, int(wait.count()));
    std::this_thread::sleep_for(wait);
}

} // namespace wemb::sound
