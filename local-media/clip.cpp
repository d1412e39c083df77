/*
 * Plays a video by repeating short rounds on a detached thread: each round applies at most one
 * command, tops up the sound, shows or drops the next frame, checks for the end and publishes the
 * state. Time comes from the speaker while there is one and from the wall clock otherwise. The
 * handle and the thread share a command queue and a state, each behind its own mutex, and the
 * thread holds no pointer to the handle, so dropping the handle closes the queue and ends
 * playback.
 */
#include "local-media/clip.hpp"

#include "local-media/output.hpp"

#include "base/log.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <pthread.h>
#include <thread>

namespace wemb::video {

namespace {

// Playback threads are detached and can still be reading when the program exits.
spdlog::logger &log() {
    static auto &logger = *wemb_base::logger("wemb::video");
    return logger;
}

constexpr auto kPausedWait = std::chrono::milliseconds(200);
constexpr auto kPlayingWait = std::chrono::milliseconds(10);
// Seconds: how much sound is kept queued, how early a frame may be shown, how late it may be
// before it is dropped, and the slack at a seek target and at the end.
constexpr double kAhead = 0.4;
constexpr double kDue = 0.005;
constexpr double kLate = 0.06;
constexpr double kEndMargin = 0.02;

std::atomic<int> threads{0};

// The source decoder as the playback reads it.
class Decoded final : public Frames {
public:
    explicit Decoded(std::unique_ptr<decode::Source> source) : source_(std::move(source)) {}
    double duration() const override { return source_->duration(); }
    std::uint32_t frame_width() const override { return source_->frame_width(); }
    std::uint32_t frame_height() const override { return source_->frame_height(); }
    std::expected<std::variant<Frame, decode::End>, std::string> video() override { return source_->video(); }
    std::expected<void, std::string> seek(double seconds) override { return source_->seek(seconds); }
    bool sound() const override { return source_->sound(); }
    std::uint32_t rate() const override { return source_->rate(); }
    std::uint32_t channels() const override { return source_->channels(); }
    std::optional<double> audio(std::vector<float> &out) override { return source_->audio(out); }

private:
    std::unique_ptr<decode::Source> source_;
};

class OutputSpeaker final : public Speaker {
public:
    // appended_ counts single samples across channels, so per_second_ includes the channel count:
    // at 48000 Hz stereo, 38400 samples are 0.4 s.
    OutputSpeaker(std::unique_ptr<sound::Output> out, std::uint32_t rate, std::uint32_t channels, float gain)
        : out_(std::move(out)), per_second_(double(rate) * channels), gain_(gain) {}
    void append(const std::vector<float> &samples) override {
        appended_ += samples.size();
        if (gain_ == 1.0f) {
            out_->append(samples);
            return;
        }
        std::vector<float> scaled(samples);
        for (float &v : scaled)
            v *= gain_;
        out_->append(scaled);
    }
    double played() const override { return out_->position(); }
    double ahead() const override { return std::max(0.0, double(appended_) / per_second_ - played()); }
    bool busy() const override { return out_->busy(); }
    void pause(bool paused) override { out_->pause(paused); }
    void pump() override {
        out_->pump();
        out_->idle(std::chrono::milliseconds(0));
    }

private:
    std::unique_ptr<sound::Output> out_;
    double per_second_;
    float gain_;
    std::uint64_t appended_ = 0;
};

} // namespace

std::unique_ptr<Speaker> default_speaker(std::uint32_t rate, std::uint32_t channels, float gain) {
    if (rate == 0 || channels == 0)
        return nullptr;
    auto out = sound::Output::open(int(rate), int(channels));
    // The samples are not resampled here, so an output running at another rate is refused;
    // playback then goes on silently by the wall clock.
    if (!out || out->rate() != int(rate))
        return nullptr;
    return std::make_unique<OutputSpeaker>(std::move(out), rate, channels, gain);
}

Playback::Playback(std::unique_ptr<Frames> frames, Settings settings, std::shared_ptr<Shared> shared,
                   std::function<double()> now, Speakers speakers)
    : frames_(std::move(frames)), settings_(settings), shared_(std::move(shared)), now_(std::move(now)),
      speakers_(std::move(speakers)) {
    duration_ = frames_->duration();
    {
        std::lock_guard lock(shared_->lock);
        shared_->state.duration = duration_;
        shared_->state.width = frames_->frame_width();
        shared_->state.height = frames_->frame_height();
    }
    if (settings_.sound && frames_->sound() && speakers_)
        speaker_ = speakers_(frames_->rate(), frames_->channels(), settings_.volume);
    sound_done_ = !speaker_;
    started_ = now_();
}

Playback::~Playback() = default;

// Position in the video, in seconds. base_ is where the current speaker or wall-clock stretch
// began: after a seek to 10 and 2.5 s of sound it gives 12.5. Without a speaker, elapsed_ holds
// the time run before the last pause and started_ the beginning of the current run.
double Playback::clock() const {
    if (speaker_)
        return base_ + speaker_->played();
    return base_ + elapsed_ + (started_ ? now_() - *started_ : 0.0);
}

// Folds the current run into elapsed_. A second call finds started_ empty and adds nothing, so
// repeated pauses don't shift the clock.
void Playback::pause_now() {
    if (started_) {
        elapsed_ += now_() - *started_;
        started_.reset();
    }
    paused_ = true;
}

void Playback::resume() {
    if (!started_)
        started_ = now_();
    paused_ = false;
}

std::chrono::milliseconds Playback::wait() const {
    if (paused_)
        return kPausedWait;
    // Capped at 10 ms so the sound is fed while a frame is far off; a frame due in 4 ms gives
    // about 4, and less than 1 ms truncates to no wait.
    if (pending_) {
        const double left = std::clamp(pending_->time - clock(), 0.0, 0.01);
        return std::chrono::milliseconds(std::int64_t(left * 1000.0));
    }
    if (decoded_all_)
        return kPlayingWait;
    return std::chrono::milliseconds(0);
}

// A read error is treated like the end of the track: decoded_all_ stops further reads and the clip
// finishes normally instead of being marked failed.
std::optional<Frame> Playback::read() {
    auto got = frames_->video();
    if (!got) {
        log().warn("a video's frame could not be read: {}", got.error());
        decoded_all_ = true;
        return std::nullopt;
    }
    if (std::holds_alternative<decode::End>(*got)) {
        decoded_all_ = true;
        return std::nullopt;
    }
    return std::get<Frame>(std::move(*got));
}

bool Playback::seek_to(double t) {
    if (!frames_->seek(t))
        return false;
    // The second test brings the sound back when the speaker was released because its track ended
    // before the pictures.
    if (speaker_ || (settings_.sound && frames_->sound())) {
        // A new output drops what was queued before the seek, so it is never heard after it.
        speaker_ = speakers_ ? speakers_(frames_->rate(), frames_->channels(), settings_.volume) : nullptr;
    }
    pending_.reset();
    sound_done_ = !speaker_;
    base_ = t;
    target_ = t;
    seeked_ = true;
    decoded_all_ = false;
    elapsed_ = 0;
    // A clip paused by a command stays paused after a seek; one that stopped at its end starts
    // playing again.
    const bool was_ended = ended_;
    ended_ = false;
    if (paused_ && !was_ended) {
        started_.reset();
    } else {
        started_ = now_();
        paused_ = false;
    }
    return true;
}

bool Playback::restart() {
    if (!frames_->seek(0))
        return false;
    if (speaker_ || (settings_.sound && frames_->sound()))
        speaker_ = speakers_ ? speakers_(frames_->rate(), frames_->channels(), settings_.volume) : nullptr;
    sound_done_ = !speaker_;
    pending_.reset();
    decoded_all_ = false;
    base_ = 0;
    elapsed_ = 0;
    started_ = paused_ ? std::nullopt : std::optional<double>(now_());
    return true;
}

void Playback::feed() {
    std::vector<float> chunk;
    const std::uint32_t channels = std::max<std::uint32_t>(1, frames_->channels());
    while (!sound_done_ && speaker_->ahead() < kAhead) {
        chunk.clear();
        auto t = frames_->audio(chunk);
        if (!t) {
            sound_done_ = true;
            return;
        }
        if (base_ > *t) {
            // Sound from before the position sought is cut off.
            auto skip = std::size_t((base_ - *t) * double(frames_->rate()) * channels);
            // Whole sample groups are cut so the channels stay in step. Cutting 0.25 s at 48000 Hz
            // stereo drops 24000 values; a chunk lying wholly before the target is skipped.
            skip -= skip % channels;
            if (skip >= chunk.size())
                continue;
            chunk.erase(chunk.begin(), chunk.begin() + std::ptrdiff_t(skip));
        }
        speaker_->append(chunk);
    }
}

void Playback::publish() {
    const double c = clock();
    const double most = std::max(duration_, 0.0);
    std::lock_guard lock(shared_->lock);
    shared_->state.position = ended_ ? duration_ : (std::isnan(c) ? c : std::min(c, most));
    shared_->state.paused = paused_;
    shared_->state.ended = ended_;
}

// False means a seek was refused by the decoder. The command comes first so the sound, the frame
// and the published state of this round already reflect it.
bool Playback::round(std::optional<Command> command) {
    if (command) {
        if (std::holds_alternative<Toggle>(*command)) {
            if (ended_) {
                if (!seek_to(0))
                    return false;
            } else if (paused_) {
                resume();
            } else {
                pause_now();
            }
        } else if (const auto *p = std::get_if<Pause>(&*command)) {
            if (p->paused)
                pause_now();
            else
                resume();
        } else if (const auto *s = std::get_if<Seek>(&*command)) {
            const double most = std::max(duration_, 0.0);
            // NaN and infinite targets become 0, as clamp would pass NaN through.
            const double t = std::isfinite(s->seconds) ? std::clamp(s->seconds, 0.0, most) : 0.0;
            if (!seek_to(t))
                return false;
        }
    }
    if (speaker_) {
        speaker_->pause(paused_);
        if (!paused_)
            feed();
        speaker_->pump();
        if (sound_done_ && !decoded_all_ && !speaker_->busy()) {
            // The sound has played out before the pictures: the wall clock goes on from its position.
            base_ += speaker_->played();
            speaker_.reset();
            // elapsed_ and started_ were also kept while the speaker led; without this reset that
            // time would be counted twice. With base_ 0 and 3 s played, the clock goes on from 3.
            elapsed_ = 0;
            started_ = paused_ ? std::nullopt : std::optional<double>(now_());
        }
    }
    if (!pending_ && !decoded_all_)
        pending_ = read();
    if (seeked_) {
        // The decoder starts again at a key frame before the target: what lies before it is passed
        // over, and when the track ends first its last frame is the one shown.
        std::optional<Frame> passed;
        // With a target of 5.0, frames before 4.98 are passed over; the last of them is kept in
        // case no later one comes.
        while (pending_ && pending_->time < target_ - kEndMargin) {
            passed = std::move(pending_);
            pending_.reset();
            if (!decoded_all_)
                pending_ = read();
        }
        if (!pending_ && passed)
            pending_ = std::move(passed);
    }
    double c = clock();
    if (pending_) {
        // A paused clip has a still clock, so its first frame and the frame after a seek are shown
        // without waiting for their time.
        const bool due = pending_->time <= c + kDue || (paused_ && (shown_ == 0 || seeked_));
        if (due) {
            // Behind by more than 60 ms: with the clock at 1.07 a frame for 1.00 is dropped to
            // catch up. The first frame and the first after a seek are shown however late.
            if (shown_ > 0 && pending_->time < c - kLate && !seeked_) {
                pending_.reset();
            } else {
                auto picture = std::make_shared<const Frame>(std::move(*pending_));
                pending_.reset();
                ++shown_;
                // The picture is made before the lock is taken, so readers wait just for the field
                // writes.
                std::lock_guard lock(shared_->lock);
                shared_->state.frames = shown_;
                shared_->state.frame = std::move(picture);
            }
            seeked_ = false;
        }
    }
    if (!pending_ && decoded_all_ && !ended_) {
        bool end = false;
        // With a speaker, the end waits for the sound to drain even past the pictures; without
        // one, a duration of 0 or less ends the clip as soon as the frames run out.
        if (speaker_)
            end = sound_done_ && !speaker_->busy();
        else
            end = duration_ <= 0 || c >= duration_ - kEndMargin;
        if (end) {
            if (settings_.loop) {
                if (!restart())
                    return false;
            } else {
                pause_now();
                ended_ = true;
            }
        }
    }
    publish();
    return true;
}

std::shared_ptr<Clip> Player::start(Input input, Settings settings, Speakers speakers) {
    // Opening is put off to the playback thread, so the caller doesn't wait for it. The input is
    // moved out, so this function can be called once.
    auto open = [input = std::move(input),
                 settings]() mutable -> std::expected<std::unique_ptr<Frames>, std::string> {
        auto source = decode::Source::open(std::move(input), settings.sound, settings.side);
        if (!source)
            return std::unexpected(std::move(source.error()));
        return std::make_unique<Decoded>(std::move(*source));
    };
    return start(std::move(open), settings, std::move(speakers));
}

std::shared_ptr<Clip> Player::start(std::function<std::expected<std::unique_ptr<Frames>, std::string>()> open,
                                    Settings settings, Speakers speakers) {
    std::shared_ptr<Player> player(new Player());
    auto body = [queue = player->queue_, shared = player->shared_, open = std::move(open), settings,
                 speakers = std::move(speakers)]() mutable {
        pthread_setname_np(pthread_self(), "wemb-video");
        auto fail = [&] {
            std::lock_guard lock(shared->lock);
            shared->state.failed = true;
        };
        auto frames = open();
        if (!frames) {
            log().warn("a video could not be read: {}", frames.error());
            fail();
            --threads;
            return;
        }
        const auto origin = std::chrono::steady_clock::now();
        auto now = [origin] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
        };
        {
            Playback playback(std::move(*frames), settings, shared, now, std::move(speakers));
            std::optional<Command> command;
            for (;;) {
                if (!playback.round(std::move(command))) {
                    fail();
                    break;
                }
                command.reset();
                // The predicate is tested before sleeping, so a command sent during the round is
                // not missed. With no wait due, the queue is still checked, and closing goes ahead
                // of waiting commands.
                std::unique_lock lock(queue->lock);
                const auto wait = playback.wait();
                if (wait.count() > 0)
                    queue->ready.wait_for(lock, wait,
                                          [&] { return queue->closed || !queue->commands.empty(); });
                if (queue->closed)
                    break;
                if (!queue->commands.empty()) {
                    command = queue->commands.front();
                    queue->commands.pop_front();
                }
            }
        }
        --threads;
    };
    // Counted before the thread starts, so its decrement can't come first; the catch takes the
    // count back when no thread was made.
    ++threads;
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error &) {
        --threads;
        std::lock_guard lock(player->shared_->lock);
        player->shared_->state.failed = true;
    }
    return player;
}

Player::~Player() {
    std::lock_guard lock(queue_->lock);
    queue_->closed = true;
    queue_->ready.notify_all();
}

void Player::send(Command command) {
    std::lock_guard lock(queue_->lock);
    queue_->commands.push_back(command);
    queue_->ready.notify_all();
}

void Player::toggle() {
    send(Toggle{});
}
void Player::pause(bool paused) {
    send(Pause{paused});
}
void Player::seek(double seconds) {
    send(Seek{seconds});
}

State Player::state() const {
    std::lock_guard lock(shared_->lock);
    return shared_->state;
}

int Player::running() {
    return threads.load();
}

} // namespace wemb::video
