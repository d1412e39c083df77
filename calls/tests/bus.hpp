// A simulated media room and call server for the call state machines: each party's effects are carried
// out as the owner would (server requests answered at once, attributes delivered to every other
// connected party, frame keys installed by slot, timers kept by generation), and the inputs they cause
// are delivered in order until none is left.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "calls/room.hpp"
#include "calls/session.hpp"

namespace wemb::calls::testing {

using namespace wemb::calls::session;

// A short text of an effect, for comparing queues: "Schedule(Connect,25)", "Publish(e2ee.c,e2ee.k)".
std::string describe(const Effect &effect);
std::vector<std::string> describe(const std::vector<Effect> &effects);

struct Party {
    std::string identity;
    std::function<std::vector<Effect>(Input)> step;
    Timers timers;
    // The generation of each timer's latest schedule, as a firing would carry it.
    std::map<session::Timer, std::uint64_t> scheduled;
    // Frame keys installed, by participant and slot.
    std::map<std::pair<std::string, std::uint32_t>, wemb_calls::Secret> installed;
    std::vector<Effect> effects;
    Attributes attributes;
    bool connected = false;
    int hangups = 0;
    int declines = 0;
    int leaves = 0;

    // The frame key this party sends with: the last one it installed for itself.
    std::optional<std::pair<std::uint32_t, wemb_calls::Secret>> sending;
};

class Bus {
public:
    // The call id or join string every Start is answered with.
    explicit Bus(std::string call_id = "c-1") : call_id_(std::move(call_id)) {}

    Party &add_session(std::string identity, Session &session);
    Party &add_room(std::string identity, room::Room &room);

    // Delivers an input to a party, then everything it causes.
    void send(Party &party, Input input);
    // Carries out effects a party returned outside of `send` (those of its creation).
    void carry(Party &party, std::vector<Effect> effects);
    // Fires a timer with the generation of its latest schedule; false when it is not armed.
    bool fire(Party &party, session::Timer timer);
    // Fires rotation timers wherever they are armed until none is (a join or leave settles).
    void settle();

    // Changes attributes between a party's publish and their delivery (a hostile server or member).
    std::function<void(const Party &from, Attributes &attributes)> tamper;

private:
    void run();
    void effect(Party &party, Effect effect);

    std::string call_id_;
    std::vector<std::unique_ptr<Party>> parties_;
    std::deque<std::pair<Party *, Input>> inbox_;
};

} // namespace wemb::calls::testing
