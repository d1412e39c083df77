// The voice-message player against the private sound server: what it reports while a message plays,
// pauses, stops, is replaced, and when the bytes do not decode.
#include "local-media/encode.hpp"
#include "local-media/m4a.hpp"
#include "local-media/player.hpp"
#include "local-media/tests/sound.hpp"
#include "runtime/tests/support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace wemb::player {
namespace {

using namespace std::chrono_literals;
using wemb_runtime::testing::wait_until;

std::string voice_file(double seconds) {
    std::vector<float> s(std::size_t(48000 * seconds));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = 0.3f * float(std::sin(2 * M_PI * 330.0 * double(i) / 48000.0));
    return *recorder::encode_m4a(recorder::pcm16(s), 48000);
}

// The reports as they come from the player's thread.
struct Reports {
    std::mutex lock;
    std::vector<Update> all;
    Voice::Report sink() {
        return [this](Update u) {
            std::lock_guard hold(lock);
            all.push_back(std::move(u));
        };
    }
    std::vector<Update> copy() {
        std::lock_guard hold(lock);
        return all;
    }
    template <class T> std::size_t count() {
        std::size_t n = 0;
        for (const auto &u : copy())
            n += std::holds_alternative<T>(u);
        return n;
    }
    std::optional<Progress> last_progress() {
        std::optional<Progress> p;
        for (const auto &u : copy())
            if (auto *q = std::get_if<Progress>(&u))
                p = *q;
        return p;
    }
};

TEST(Player, PlaysToTheEndReportingItsPosition) {
    WEMB_NEED_SOUND();
    Reports r;
    Voice voice = Voice::start(r.sink());
    voice.send(Play{voice_file(1.2), "v1"});
    ASSERT_TRUE(wait_until([&] { return r.count<Finished>() == 1; }));
    const auto all = r.copy();
    ASSERT_TRUE(std::holds_alternative<Started>(all.front()));
    EXPECT_EQ(std::get<Started>(all.front()).clip, "v1");
    double last = -1;
    std::size_t positions = 0;
    for (const auto &u : all) {
        if (auto *p = std::get_if<Progress>(&u)) {
            EXPECT_GE(p->position, last);
            EXPECT_FALSE(p->paused);
            last = p->position;
            ++positions;
        }
    }
    // About ten a second; the machine's load may space them further.
    EXPECT_GE(positions, 4u);
    EXPECT_LE(last, 1.3);
    EXPECT_TRUE(std::holds_alternative<Finished>(all.back()));
}

TEST(Player, ToggleStopAndReplace) {
    WEMB_NEED_SOUND();
    Reports r;
    Voice voice = Voice::start(r.sink());
    // Toggle with nothing loaded says nothing.
    voice.send(Toggle{});
    voice.send(Play{voice_file(3.0), "a"});
    ASSERT_TRUE(wait_until([&] { return r.count<Started>() == 1; }));
    EXPECT_TRUE(std::holds_alternative<Started>(r.copy().front()));
    ASSERT_TRUE(wait_until([&] { return r.last_progress() && r.last_progress()->position > 0.2; }));
    voice.send(Toggle{});
    ASSERT_TRUE(wait_until([&] { return r.last_progress()->paused; }));
    const double held = r.last_progress()->position;
    wemb_runtime::testing::quiet_for(300ms);
    EXPECT_NEAR(r.last_progress()->position, held, 0.05);
    voice.send(Toggle{});
    ASSERT_TRUE(
        wait_until([&] { return !r.last_progress()->paused && r.last_progress()->position > held + 0.1; }));

    // Another message replaces the first and starts near 0.
    voice.send(Play{voice_file(2.0), "b"});
    ASSERT_TRUE(wait_until([&] { return r.count<Started>() == 2; }));
    {
        const auto all = r.copy();
        auto second = std::find_if(all.begin(), all.end(), [](const Update &u) {
            return std::holds_alternative<Started>(u) && std::get<Started>(u).clip == "b";
        });
        ASSERT_NE(second, all.end());
        ASSERT_TRUE(wait_until([&] { return r.copy().size() > std::size_t(second - all.begin()) + 1; }));
        const auto after = r.copy()[std::size_t(second - all.begin()) + 1];
        ASSERT_TRUE(std::holds_alternative<Progress>(after));
        EXPECT_LT(std::get<Progress>(after).position, 0.2);
    }
    // Stop says nothing more, and nothing comes after it.
    voice.stop();
    wemb_runtime::testing::quiet_for(300ms);
    const std::size_t seen = r.copy().size();
    wemb_runtime::testing::quiet_for(300ms);
    EXPECT_EQ(r.copy().size(), seen);
    EXPECT_EQ(r.count<Finished>(), 0u);
}

TEST(Player, BytesThatDoNotDecodeFail) {
    WEMB_NEED_SOUND();
    Reports r;
    Voice voice = Voice::start(r.sink());
    const std::string good = voice_file(1.0);
    for (const std::string &bad : {std::string("junk"), good.substr(0, good.size() / 3)})
        voice.send(Play{bad, "x"});
    ASSERT_TRUE(wait_until([&] { return r.count<Failed>() >= 1; }));
    wemb_runtime::testing::quiet_for(200ms);
    EXPECT_EQ(r.count<Started>(), 0u);
    for (const auto &u : r.copy()) {
        if (auto *f = std::get_if<Failed>(&u)) {
            EXPECT_EQ(f->text, "Не удалось воспроизвести сообщение");
        }
    }
    // It keeps taking commands.
    voice.send(Play{good, "ok"});
    EXPECT_TRUE(wait_until([&] { return r.count<Started>() == 1; }));
}

} // namespace
} // namespace wemb::player
