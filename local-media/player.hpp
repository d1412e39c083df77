// The voice-message player: one thread per store plays one message at a time on the default output
// and reports which message started, its position and pause about ten times a second, its end and
// failures. Commands and reports are the store's (model/store.hpp).
#pragma once

#include "model/store.hpp"

#include <functional>
#include <memory>
#include <thread>

namespace wemb::player {

class Voice {
public:
    // Reports arrive on the player's thread.
    using Report = std::function<void(Update)>;
    static Voice start(Report report);

    Voice(Voice &&) noexcept = default;
    Voice &operator=(Voice &&) noexcept;
    // Closes the command channel: the thread drops what it plays and ends; waits for it.
    ~Voice();

    void send(Command command) const;
    void stop() const { send(Stop{}); }

    struct Channel;

private:
    Voice(std::shared_ptr<Channel> channel, std::thread thread)
        : channel_(std::move(channel)), thread_(std::move(thread)) {}
    void close();

    std::shared_ptr<Channel> channel_;
    // Joined when the channel closes: the thread ends within one of its waits, and a sound device is
    // never left in use while the process goes.
    std::thread thread_;
};

// The store's player (its `voice_player`): a new player whose commands go through the returned
// channel; the player ends when the last copy of the channel goes.
std::function<void(Command)> start_channel(Voice::Report report);

} // namespace wemb::player
