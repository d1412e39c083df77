#include "local-media/player.hpp"

#include "local-media/m4a.hpp"
#include "local-media/output.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace wemb::player {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Voice::Channel {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<Command> commands;
    bool closed = false;
};

namespace {

// The loaded message: its output and the decoder that feeds it.
struct Loaded {
    std::unique_ptr<recorder::Decoder> decoder;
    std::unique_ptr<sound::Output> output;
    bool decoded = false;
};

std::optional<Loaded> load(std::string bytes) {
    auto probe = recorder::probe(bytes);
    if (!probe || probe->rate <= 0)
        return std::nullopt;
    auto output = sound::Output::open(probe->rate, 1);
    if (!output)
        return std::nullopt;
    auto decoder = recorder::Decoder::open(std::move(bytes), output->format().sampleRate(),
                                           output->format().channelCount());
    if (!decoder)
        return std::nullopt;
    return Loaded{std::move(decoder), std::move(output), false};
}

void run(std::shared_ptr<Voice::Channel> channel, Voice::Report report) {
    std::optional<Loaded> loaded;
    auto refill = [&](std::vector<float> &out) {
        if (!loaded || loaded->decoded)
            return false;
        if (!loaded->decoder->more(out))
            loaded->decoded = true;
        return !out.empty();
    };
    auto position = [&] {
        if (!loaded)
            return;
        if (!loaded->decoded || loaded->output->busy()) {
            report(Progress{loaded->output->paused(), loaded->output->position()});
            return;
        }
        loaded.reset();
        report(Finished{});
    };
    auto next = Clock::now() + 100ms;
    for (;;) {
        std::optional<Command> command;
        {
            std::unique_lock hold(channel->lock);
            // Short waits while something plays: the output is fed and its events pumped between them.
            const auto until = loaded ? std::min(next, Clock::now() + 10ms) : next;
            channel->ready.wait_until(hold, until,
                                      [&] { return channel->closed || !channel->commands.empty(); });
            if (channel->closed)
                return;
            if (!channel->commands.empty()) {
                command = std::move(channel->commands.front());
                channel->commands.pop_front();
            }
        }
        if (command) {
            if (auto *play = std::get_if<Play>(&*command)) {
                loaded.reset();
                loaded = load(std::move(play->bytes));
                if (loaded) {
                    report(Started{play->key});
                    loaded->output->pump(refill);
                } else {
                    report(Failed{store::text::tr("Не удалось воспроизвести сообщение")});
                }
            } else if (std::holds_alternative<Toggle>(*command)) {
                if (loaded)
                    loaded->output->pause(!loaded->output->paused());
            } else {
                loaded.reset();
                next = Clock::now() + 100ms;
                continue;
            }
            position();
            next = Clock::now() + 100ms;
            continue;
        }
        if (loaded) {
            loaded->output->pump(refill);
            loaded->output->idle(0ms);
        }
        if (Clock::now() >= next) {
            position();
            next = Clock::now() + 100ms;
        }
    }
}

} // namespace

Voice Voice::start(Report report) {
    auto channel = std::make_shared<Channel>();
    std::thread thread(run, channel, std::move(report));
    return Voice(std::move(channel), std::move(thread));
}

void Voice::close() {
    if (channel_) {
        std::lock_guard hold(channel_->lock);
        channel_->closed = true;
        channel_->ready.notify_all();
    }
    if (thread_.joinable())
        thread_.join();
}

Voice &Voice::operator=(Voice &&other) noexcept {
    if (this != &other) {
        close();
        channel_ = std::move(other.channel_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

Voice::~Voice() {
    close();
}

std::function<void(Command)> start_channel(Voice::Report report) {
    auto voice = std::make_shared<Voice>(Voice::start(std::move(report)));
    return [voice](Command command) { voice->send(std::move(command)); };
}

void Voice::send(Command command) const {
    if (!channel_)
        return;
    std::lock_guard hold(channel_->lock);
    channel_->commands.push_back(std::move(command));
    channel_->ready.notify_all();
}

} // namespace wemb::player
