// The default output device for the player threads: a Qt Multimedia sink in push mode, fed from a queue
// of float samples by the thread that owns it, which pumps its events while it waits.
#pragma once

#include <QAudioFormat>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QAudioSink;
class QEventLoop;
class QIODevice;

namespace wemb::sound {

class Output {
public:
    // The default output device at `rate` and `channels` (the device's own rate when it refuses that);
    // none when there is no device or it does not open.
    static std::unique_ptr<Output> open(int rate, int channels);
    ~Output();
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    const QAudioFormat &format() const { return format_; }

    // Appends samples to play after what is queued.
    void append(const std::vector<float> &samples);
    // Plays `samples` again and again until closed.
    void loop(std::vector<float> samples);
    // Writes what the device takes; `refill` is asked for more samples when the queue runs dry (false:
    // there are no more).
    void pump(const std::function<bool(std::vector<float> &)> &refill = {});
    // Whether something is still queued or still sounding.
    bool busy() const;
    void pause(bool paused);
    bool paused() const { return paused_; }
    // Seconds played so far.
    double position() const;
    // Runs the thread's events for at most `wait`.
    void idle(std::chrono::milliseconds wait);

private:
    Output() = default;

    QAudioFormat format_;
    std::unique_ptr<QEventLoop> events_;
    std::unique_ptr<QAudioSink> sink_;
    QIODevice *io_ = nullptr;
    std::vector<char> queue_;
    std::size_t queued_from_ = 0;
    std::vector<char> looped_;
    qint64 written_ = 0;
    bool paused_ = false;
};

} // namespace wemb::sound
