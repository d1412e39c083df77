// Chimes: the short synthesised sounds of calls and voice rooms, played by one thread, "wemb-chimes",
// per main window. Sending never blocks; without an output device every chime is silent.
#pragma once

#include "local-media/worker.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace wemb::chime {

enum class Chime : std::uint8_t { Joined = 0, Left = 1, Off = 2, On = 3, Ring = 4, Ringback = 5, Quiet = 6 };

constexpr int kRate = 48000;

// One cycle of a chime's sound: mono, 48000 Hz; empty for `Quiet`.
std::vector<float> synthesise(Chime chime);
// Whether the chime repeats until stopped.
bool repeats(Chime chime);

class Chimes {
public:
    // The thread "wemb-chimes"; dropping the handle closes its channel and output.
    static Chimes start();
    void play(Chime chime) const { worker_.send(chime); }

private:
    sound::Worker<Chime> worker_;
};

} // namespace wemb::chime
