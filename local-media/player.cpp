/*
 * Plays voice messages on a worker thread that owns the decoder and the output. Commands arrive
 * through a mailbox; between them the loop wakes at short intervals, and the output pulls decoded
 * samples through a refill callback. Progress goes out after a play or toggle command and then
 * about every 100 ms, until the decoder is done and the output has fallen silent. All reports are
 * made from that same thread, so a slow report callback delays the feeding.
 */
#include "local-media/player.hpp"

#include "local-media/m4a.hpp"
#include "local-media/output.hpp"
#include "ui-tools/text.hpp"

#include <chrono>
#include <optional>
#include <thread>

namespace wemb::player {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The loaded message: its output and the decoder that feeds it.
struct Loaded {
    std::unique_ptr<recorder::Decoder> decoder;
    std::unique_ptr<sound::Output> output;
    // Set when the decoder has no more to give; queued sound may still be playing then.
    bool decoded = false;
};

std::optional<Loaded> load(std::string bytes) {
    auto probe = recorder::probe(bytes);
    if (!probe || probe->rate <= 0)
        return std::nullopt;
    auto output = sound::Output::open(probe->rate, 1);
    if (!output)
        return std::nullopt;
    // The output is opened first because the device may run at another rate than the message: the
    // decoder has to produce what the output really plays.
    auto decoder = recorder::Decoder::open(std::move(bytes), output->rate(), output->channels());
    if (!decoder)
        return std::nullopt;
    return Loaded{std::move(decoder), std::move(output), false};
}

void run(sound::Mailbox<Command> &commands, const Voice::Report &report) {
    std::optional<Loaded> loaded;
    auto refill = [&](std::vector<float> &out) {
        if (!loaded || loaded->decoded)
            return false;
        // The last call may both fill `out` and say there is no more, so those samples are still
        // handed on and the next call answers false.
        if (!loaded->decoder->more(out))
            loaded->decoded = true;
        return !out.empty();
    };
    auto position = [&] {
        if (!loaded)
            return;
        // Both conditions are needed: the queue can run dry before decoding ends, and sound is
        // still heard after it.
        if (!loaded->decoded || loaded->output->busy()) {
            report(Progress{loaded->output->paused(), loaded->output->position()});
            return;
        }
        // The device is released before the end is reported.
        loaded.reset();
        report(Finished{});
    };
    auto next = Clock::now() + 100ms;
    for (;;) {
        // Short waits while something plays: the output is fed and its events pumped between them.
        // With nothing loaded there is nothing to report: the thread sleeps until the next command.
        auto got = commands.next(loaded ? std::optional(std::min(next, Clock::now() + 10ms)) : std::nullopt);
        if (std::holds_alternative<sound::Mailbox<Command>::Closed>(got))
            return;
        std::optional<Command> command = std::move(std::get<0>(got));
        if (command) {
            if (auto *play = std::get_if<Play>(&*command)) {
                // Closes the old output before load() opens the new one; assignment alone would
                // keep both open for a while.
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
                // A stop drops the message without a Finished report.
                loaded.reset();
                next = Clock::now() + 100ms;
                continue;
            }
            position();
            next = Clock::now() + 100ms;
            continue;
        }
        if (loaded) {
            // Keeps the sink's buffer of about 100 ms filled, with passes about 10 ms apart.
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
    Voice v;
    v.worker_ = sound::Worker<Command>::start(
        [report = std::move(report)](sound::Mailbox<Command> &commands) { run(commands, report); });
    return v;
}

std::function<void(Command)> start_channel(Voice::Report report) {
    // Shared, so that copies of the returned function drive one player.
    auto voice = std::make_shared<Voice>(Voice::start(std::move(report)));
    return [voice](Command command) { voice->send(std::move(command)); };
}

} // namespace wemb::player
