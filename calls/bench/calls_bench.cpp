// The call keys' costs: sealing and opening one key box (with and without agreeing on the pair's keys),
// a whole one-to-one key exchange through the simulated room, and one rotation of the own key in a voice
// room of fifty members. Prints the median and the best of many runs beside each aim.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/base64.hpp"
#include "calls/bench/measure.hpp"
#include "calls/room.hpp"
#include "calls/session.hpp"
#include "calls/tests/bus.hpp"

namespace {

using namespace wemb::calls::bench;

using namespace wemb::calls::session;

} // namespace

int main() {
    namespace calls = wemb_calls;

    {
        // Each round a new pair of participants: both agreements are part of the figure.
        constexpr int rounds = 1000;
        std::vector<std::pair<calls::CallKeys, calls::CallKeys>> pairs;
        for (int i = 0; i < rounds; ++i) {
            pairs.emplace_back(calls::CallKeys::create("call-1", "1:a").value(),
                               calls::CallKeys::create("call-1", "2:b").value());
        }
        int round = 0;
        const auto first = measure(rounds, [&] {
            const auto &[a, b] = pairs[round++];
            const auto sealed = a.seal("2:b", b.public_key());
            if (!sealed || !b.open(*sealed, "1:a", a.public_key(), a.index())) {
                fail("a box did not open");
            }
        });
        print("key box, seal and open, keys agreed anew", first, 250);
        // The same pair again, as every rotation seals for every member.
        const auto &[a, b] = pairs.front();
        const auto again = measure(rounds, [&] {
            const auto sealed = a.seal("2:b", b.public_key());
            if (!sealed || !b.open(*sealed, "1:a", a.public_key(), a.index())) {
                fail("a box did not open");
            }
        });
        // Fifty of them fit well within the rotation's aim.
        print("key box, seal and open, keys agreed before", again, 50);
    }

    {
        const auto figures = measure(300, [] {
            wemb::calls::testing::Bus bus;
            Session caller{CallPhase::Calling, std::nullopt, "2", false};
            Session callee{CallPhase::Ringing, "c-1", "1", false};
            auto &a = bus.add_session("1:a", caller);
            auto &b = bus.add_session("2:b", callee);
            bus.carry(a, {effect::Start{}});
            bus.send(b, input::Accept{});
            if (caller.phase() != CallPhase::Active || callee.phase() != CallPhase::Active) {
                fail("the call was not secured");
            }
        });
        print("one-to-one key exchange, both sides", figures, 5000);
    }

    {
        constexpr int members = 50;
        auto [room, start] = wemb::calls::room::Room::entering(1, true);
        room.step(input::Started{"join-1"});
        room.step(input::Joined{"0:own"});
        room.step(input::Connected{});
        std::vector<calls::CallKeys> keys;
        for (int i = 1; i <= members; ++i) {
            const std::string identity = std::to_string(i) + ":m";
            keys.push_back(calls::CallKeys::create("join-1", identity).value());
            room.step(input::PeerJoined{{{"e2ee.c", keys.back().commitment()},
                                         {"e2ee.k", wemb_base::base64::encode(keys.back().public_key())}},
                                        identity});
        }
        std::size_t publishes = 0;
        // Each member was agreed with as its key came: the first rotation only seals, as later ones do.
        const auto first = measure(1, [&] { room.step(input::Timer{Timer::Rotate}); });
        print("voice room rotation, 50 members, first", first, 5000);
        const auto figures = measure(200, [&] {
            const auto effects = room.step(input::Timer{Timer::Rotate});
            publishes = effects.size();
        });
        if (publishes != members + 2) {
            fail("the rotation did not seal for every member");
        }
        print("voice room rotation, 50 members", figures, 5000);
    }
    return wemb_bench::exit_status();
}
