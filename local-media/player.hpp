// The voice-message player: one thread per store plays one message at a time on the default output
// and reports which message started, its position and pause about ten times a second, its end and
// failures. Commands and reports are those of ui-tools/players.hpp.
#pragma once

#include "local-media/worker.hpp"
#include "ui-tools/players.hpp"

#include <functional>
#include <memory>

namespace wemb::player {

class Voice {
public:
    // Reports arrive on the player's thread.
    using Report = std::function<void(Update)>;
    static Voice start(Report report);

    // Dropping the handle closes the command channel: the thread drops what it plays and ends.
    void send(Command command) const { worker_.send(std::move(command)); }
    void stop() const { send(Stop{}); }

private:
    sound::Worker<Command> worker_;
};

// The store's player (its `voice_player`): a new player whose commands go through the returned
// channel; the player ends when the last copy of the channel goes.
std::function<void(Command)> start_channel(Voice::Report report);

} // namespace wemb::player
