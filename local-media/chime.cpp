/*
 * Builds call and room sounds from short sine notes and plays them on one worker thread that owns
 * the audio output. Requests reach the thread through a mailbox; it opens the output when a chime
 * needs one, pumps it between requests and drops it about a second after the sound ends. A
 * repeating chime gets a fresh output to loop on, so stopping it means dropping that output.
 */
#include "local-media/chime.hpp"

#include "local-media/output.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <pthread.h>
#include <thread>

namespace wemb::chime {

namespace {

using namespace std::chrono_literals;

struct Note {
    float frequency;
    float seconds;
};

// A frequency of 0 is a rest. The closing rests of the repeating chimes belong to their cycle,
// because the whole buffer is looped: Ring lasts 0.14 + 0.14 + 0.24 + 1.4 = 1.92 s per turn.
std::vector<Note> notes(Chime chime) {
    switch (chime) {
    case Chime::Joined:
        return {{660, 0.09f}, {880, 0.16f}};
    case Chime::Left:
        return {{880, 0.09f}, {660, 0.16f}};
    case Chime::Off:
        return {{523, 0.08f}};
    case Chime::On:
        return {{784, 0.08f}};
    case Chime::Ring:
        return {{784, 0.14f}, {988, 0.14f}, {1175, 0.24f}, {0, 1.4f}};
    case Chime::Ringback:
        return {{425, 1.0f}, {0, 3.0f}};
    case Chime::Quiet:
        break;
    }
    return {};
}

} // namespace

bool repeats(Chime chime) {
    return chime == Chime::Ring || chime == Chime::Ringback;
}

std::vector<float> synthesise(Chime chime) {
    // Ringback holds its level for a full second; the decay would bring it down to exp(-9), about
    // 0.0001, by the end.
    const bool decays = chime != Chime::Ringback;
    std::vector<float> out;
    constexpr float pi = 3.14159265358979323846f;
    for (const Note &note : notes(chime)) {
        const auto n = std::size_t(note.seconds * float(kRate));
        if (note.frequency == 0) {
            out.insert(out.end(), n, 0.0f);
            continue;
        }
        for (std::size_t k = 0; k < n; ++k) {
            const float t = float(k) / float(kRate);
            const float attack = std::min(t / 0.006f, 1.0f);
            const float release = std::clamp((note.seconds - t) / 0.02f, 0.0f, 1.0f);
            const float decay = decays ? std::exp(-9.0f * t) : 1.0f;
            const float f = note.frequency;
            // The two sines together stay within 1.25, so the division keeps the wave within 1 and
            // the samples within 0.16.
            out.push_back((std::sin(2 * pi * f * t) + 0.25f * std::sin(4 * pi * f * t)) / 1.25f * attack *
                          release * decay * 0.16f);
        }
    }
    return out;
}

namespace {

void run(sound::Mailbox<Chime> &chimes) {
    ::pthread_setname_np(::pthread_self(), "wemb-chimes");
    std::unique_ptr<sound::Output> output;
    bool looping = false;
    auto open = [&] {
        output = sound::Output::open(kRate, 1);
        return output != nullptr;
    };
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        // While something sounds the output is fed every few milliseconds; without an output the thread
        // sleeps until the next chime.
        auto got = chimes.next(output ? std::optional(std::chrono::steady_clock::now() + 5ms) : std::nullopt);
        if (std::holds_alternative<sound::Mailbox<Chime>::Closed>(got))
            return;
        const std::optional<Chime> chime = std::get<0>(got);
        if (!chime) {
            if (output) {
                output->pump();
                output->idle(0ms);
                // A loop counts as sounding whatever busy() says, so the one-second timer can't
                // close it.
                if (output->busy() || looping)
                    last = std::chrono::steady_clock::now();
                else if (std::chrono::steady_clock::now() - last >= 1s)
                    output.reset(); // the device goes about a second after the last chime
            }
            continue;
        }
        last = std::chrono::steady_clock::now();
        if (repeats(*chime)) {
            output.reset();
            looping = false;
            if (open()) {
                output->loop(synthesise(*chime));
                looping = true;
            }
        } else if (*chime == Chime::Quiet) {
            // Quiet ends a loop; a short chime still sounding is left to finish.
            if (looping) {
                output.reset();
                looping = false;
            }
        } else {
            if (looping) {
                output.reset();
                looping = false;
            }
            // An output already open is reused, so this chime is queued after what is still
            // playing.
            if (output || open())
                output->append(synthesise(*chime));
        }
        if (output)
            output->pump();
    }
}

} // namespace

Chimes Chimes::start() {
    Chimes c;
    c.worker_ = sound::Worker<Chime>::start(run);
    return c;
}

} // namespace wemb::chime
