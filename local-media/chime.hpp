// Chimes: the short synthesised sounds of calls and voice rooms, played by one thread, "wemb-chimes",
// per main window. Sending never blocks; without an output device every chime is silent.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>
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
    static Chimes start();
    Chimes(Chimes &&) noexcept = default;
    Chimes &operator=(Chimes &&) noexcept;
    // Closes the channel: the thread closes its output and ends; waits for it.
    ~Chimes();

    void play(Chime chime) const;

    struct Channel;

private:
    Chimes(std::shared_ptr<Channel> channel, std::thread thread)
        : channel_(std::move(channel)), thread_(std::move(thread)) {}
    void close();

    std::shared_ptr<Channel> channel_;
    // Joined when the channel closes: the thread ends within one of its waits, and a sound device is
    // never left in use while the process goes.
    std::thread thread_;
};

} // namespace wemb::chime
