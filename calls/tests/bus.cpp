/*
 * Passes inputs to the parties through one first-in, first-out queue and turns the effects they
 * return into the inputs those would cause. `send` and `carry` end in `run`, which empties the
 * queue, and `fire` goes through `send`. Carrying out an effect appends to the queue and never
 * steps a party itself, so no machine is entered again while it is still returning effects. The
 * parties hold references to their sessions and rooms, which must outlive any delivery.
 */
#include "calls/tests/bus.hpp"

#include <type_traits>

namespace wemb::calls::testing {

namespace {

// Indexed by the number of the timer, so the order must follow the enumerators of
// `session::Timer`. A new enumerator needs its name at the same place, or the lookup gives a wrong
// name or reads past the end.
constexpr const char *timer_names[] = {"Ring",   "Connect", "PeerWait", "Secure",
                                       "Rejoin", "Rotate",  "ApplyKey"};

std::string name_of(session::Timer timer) {
    return timer_names[static_cast<std::size_t>(timer)];
}

// `std::to_string` writes six decimals, so there is a point for the zeros to stop at: 25 goes from
// "25.000000" to "25." and then "25", 0.5 ends as "0.5", and 0 as "0".
std::string seconds_of(double seconds) {
    std::string text = std::to_string(seconds);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.ends_with('.')) {
        text.pop_back();
    }
    return text;
}

} // namespace

// The last branch takes whatever has no branch of its own, so a new effect type without a `timer`
// fails to compile there.
std::string describe(const Effect &effect) {
    return std::visit(
        [](const auto &e) -> std::string {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, effect::Start>) {
                return "Start";
            } else if constexpr (std::is_same_v<T, effect::Join>) {
                return "Join";
            } else if constexpr (std::is_same_v<T, effect::Decline>) {
                return "Decline";
            } else if constexpr (std::is_same_v<T, effect::Hangup>) {
                return "Hangup";
            } else if constexpr (std::is_same_v<T, effect::Leave>) {
                return "Leave";
            } else if constexpr (std::is_same_v<T, effect::Connect>) {
                return std::string("Connect(") + (e.microphone ? "1" : "0") + "," + (e.camera ? "1" : "0") +
                       ")";
            } else if constexpr (std::is_same_v<T, effect::Disconnect>) {
                return "Disconnect";
            } else if constexpr (std::is_same_v<T, effect::Microphone>) {
                return std::string("Microphone(") + (e.on ? "1" : "0") + ")";
            } else if constexpr (std::is_same_v<T, effect::Camera>) {
                return std::string("Camera(") + (e.on ? "1" : "0") + ")";
            } else if constexpr (std::is_same_v<T, effect::Publish>) {
                std::string text = "Publish(";
                bool first = true;
                // Names go in without their values, and an empty value is marked by "=": a set
                // value under a and an empty one under b read "Publish(a,b=)".
                for (const auto &[name, value] : e.attributes) {
                    text += (first ? "" : ",") + name + (value.empty() ? "=" : "");
                    first = false;
                }
                return text + ")";
            } else if constexpr (std::is_same_v<T, effect::FrameKey>) {
                // The key itself is left out, so effects that differ only in the key have the same
                // text.
                return "FrameKey(" + e.identity + "," + std::to_string(e.index) + ")";
            } else if constexpr (std::is_same_v<T, effect::Schedule>) {
                return "Schedule(" + name_of(e.timer) + "," + seconds_of(e.seconds) + ")";
            } else {
                return "Cancel(" + name_of(e.timer) + ")";
            }
        },
        effect);
}

std::vector<std::string> describe(const std::vector<Effect> &effects) {
    std::vector<std::string> out;
    for (const auto &effect : effects) {
        out.push_back(describe(effect));
    }
    return out;
}

// The party lives behind a `unique_ptr`, so the returned reference stays valid when `parties_`
// grows.
Party &Bus::add_session(std::string identity, Session &session) {
    auto party = std::make_unique<Party>();
    party->identity = std::move(identity);
    // A session hands out its effects in a second call; joining both calls here gives it the same
    // shape as a room, whose `step` returns them directly.
    party->step = [&session](Input input) {
        session.handle(std::move(input));
        return session.take_effects();
    };
    parties_.push_back(std::move(party));
    return *parties_.back();
}

Party &Bus::add_room(std::string identity, room::Room &room) {
    auto party = std::make_unique<Party>();
    party->identity = std::move(identity);
    party->step = [&room](Input input) { return room.step(std::move(input)); };
    parties_.push_back(std::move(party));
    return *parties_.back();
}

void Bus::send(Party &party, Input input) {
    inbox_.emplace_back(&party, std::move(input));
    run();
}

// The effects are all carried out before the first delivery, so the inputs they cause queue up in
// the order of the effects.
void Bus::carry(Party &party, std::vector<Effect> effects) {
    for (auto &e : effects) {
        effect(party, std::move(e));
    }
    run();
}

bool Bus::fire(Party &party, session::Timer timer) {
    const auto found = party.scheduled.find(timer);
    if (found == party.scheduled.end()) {
        return false;
    }
    auto input = party.timers.expire(timer, found->second);
    // The entry has to go before the send: the party may schedule the same timer again while it
    // handles the input, and erasing afterwards would drop that new entry.
    party.scheduled.erase(found);
    if (!input) {
        return false;
    }
    send(party, std::move(*input));
    return true;
}

// Firing for one party can arm a timer of another that was already passed, so whole passes repeat
// until one fires nothing. The other timers, such as Ring, are left for the test to fire.
void Bus::settle() {
    for (bool fired = true; fired;) {
        fired = false;
        for (auto &party : parties_) {
            for (const auto timer : {session::Timer::Rotate, session::Timer::ApplyKey}) {
                if (party->timers.armed(timer)) {
                    // `fire` stands on the left so that it still runs when `fired` is already
                    // true.
                    fired = fire(*party, timer) || fired;
                }
            }
        }
    }
}

void Bus::run() {
    while (!inbox_.empty()) {
        // The input is moved out and its place removed before the step, because the effects append
        // to the same queue.
        auto [party, input] = std::move(inbox_.front());
        inbox_.pop_front();
        for (auto &e : party->step(std::move(input))) {
            effect(*party, std::move(e));
        }
    }
}

void Bus::effect(Party &party, Effect effect) {
    // Recorded before anything is carried out, so the list has the effect as the party returned
    // it: a Disconnect that does nothing is there, and a Publish shows the attributes before
    // `tamper`.
    party.effects.push_back(effect);
    std::visit(
        [&](auto &e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, effect::Start>) {
                inbox_.emplace_back(&party, input::Started{call_id_});
            } else if constexpr (std::is_same_v<T, effect::Join>) {
                inbox_.emplace_back(&party, input::Joined{party.identity});
            } else if constexpr (std::is_same_v<T, effect::Hangup>) {
                ++party.hangups;
            } else if constexpr (std::is_same_v<T, effect::Decline>) {
                ++party.declines;
            } else if constexpr (std::is_same_v<T, effect::Leave>) {
                ++party.leaves;
            } else if constexpr (std::is_same_v<T, effect::Connect>) {
                party.connected = true;
                // The party learns of its own connection before it hears of others. With two
                // others connected, five inputs are queued: this one and a PeerJoined in both
                // directions for either of them.
                inbox_.emplace_back(&party, input::Connected{});
                for (auto &other : parties_) {
                    if (other.get() != &party && other->connected) {
                        inbox_.emplace_back(&party, input::PeerJoined{other->attributes, other->identity});
                        inbox_.emplace_back(other.get(), input::PeerJoined{party.attributes, party.identity});
                    }
                }
            } else if constexpr (std::is_same_v<T, effect::Disconnect>) {
                // A second Disconnect must not tell the others again that this party left.
                if (!party.connected) {
                    return;
                }
                party.connected = false;
                party.attributes.clear();
                for (auto &other : parties_) {
                    if (other.get() != &party && other->connected) {
                        inbox_.emplace_back(other.get(), input::PeerLeft{party.identity});
                    }
                }
            } else if constexpr (std::is_same_v<T, effect::Publish>) {
                // The new set replaces the old one whole. It is stored after `tamper` has changed
                // it, so a party that connects later is given the same attributes as those already
                // there.
                party.attributes = e.attributes;
                if (tamper) {
                    tamper(party, party.attributes);
                }
                for (auto &other : parties_) {
                    if (other.get() != &party && other->connected) {
                        inbox_.emplace_back(other.get(),
                                            input::PeerAttributes{party.attributes, party.identity});
                    }
                }
            } else if constexpr (std::is_same_v<T, effect::FrameKey>) {
                // Slots are used again after rotation, so a later key replaces the one in its
                // slot.
                party.installed.insert_or_assign(std::pair{e.identity, e.index}, e.key);
                if (e.identity == party.identity) {
                    party.sending.emplace(e.index, e.key);
                }
            } else if constexpr (std::is_same_v<T, effect::Schedule>) {
                // Scheduling again overwrites the generation, and `fire` then carries the newest
                // one.
                party.scheduled[e.timer] = party.timers.schedule(e.timer);
            } else if constexpr (std::is_same_v<T, effect::Cancel>) {
                party.timers.cancel(e.timer);
                party.scheduled.erase(e.timer);
            }
        },
        effect);
}

} // namespace wemb::calls::testing
