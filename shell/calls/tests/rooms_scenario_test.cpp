// A voice room end to end over the real chat core and demo server, in both looks: the user enters the
// gaming club's lobby from its channel row, the demo's people arrive, share, turn a camera on and speak;
// the user mutes, deafens, turns the camera on and shares a screen, the stage fills to nine tiles, the
// room's window shows over another chat and takes the user back, and the user leaves.
#include "calls/demo.hpp"
#include "shell/calls/rooms.hpp"
#include "shell/tests/support.hpp"

#include "ui/root.hpp"
#include "ui/video_picture.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace wemb::shell {
namespace {

using namespace std::chrono_literals;
using wemb::calls::room::RoomPhase;
namespace ev = wemb::calls::media::event;

// The faces drawn under `root` (each Avatar's name and the index of its colour), walked through the
// item tree, which reaches a repeater's rows.
void faces_under(QQuickItem *root, std::map<QString, qint64> &out) {
    if (root == nullptr)
        return;
    if (const int at = root->metaObject()->indexOfProperty("personIndex"); at >= 0)
        out[root->property("name").toString()] = root->property("personIndex").toLongLong();
    for (QQuickItem *child : root->childItems())
        faces_under(child, out);
}

int tiles_of(const QList<voice::StageTile> &tiles, voice::StageTile::Kind kind) {
    return int(
        std::count_if(tiles.begin(), tiles.end(), [&](const voice::StageTile &t) { return t.kind == kind; }));
}

// Light with Russian texts, dark with English ones: one test each, so that each has its own time.
struct RoomScenario : ::testing::TestWithParam<bool> {};

TEST_P(RoomScenario, EnterTheLobbySeePeopleArriveAndSpeakUseTheBarFoldAndLeave) {
    testing::Demo demo;
    {
        const bool light = GetParam();
        std::optional<testing::English> language;
        if (!light)
            language.emplace();
        auto clock = std::make_shared<store::VirtualClock>();
        auto people_clock = std::make_shared<wemb::calls::media::ManualClock>();
        ShellContext context;
        context.clock = clock;
        testing::DemoWindow shown(demo, light, context);
        ASSERT_TRUE(shown.shell);
        Shell &shell = *shown.shell;
        auto &h = shown.h;
        const QString tail = light ? "-ru-light" : "-en-dark";
        auto &rooms = voice::Rooms::of(shell);
        // The demo's people, made for the call once it has its id, as a demo session's are.
        rooms.hooks.media_needs_call = true;
        rooms.hooks.media = [people_clock](const std::optional<std::string> &call, std::int64_t channel,
                                           std::vector<std::string> others) {
            return wemb::calls::media::DemoRoomMedia::create(call.value_or(""), channel, std::move(others),
                                                             people_clock);
        };
        std::vector<chime::Chime> chimes;
        rooms.hooks.chime = [&chimes](chime::Chime c) { chimes.push_back(c); };
        // The shell's time moves in poll-sized steps, so that videos are read.
        auto until = [&](const std::function<bool()> &ok) {
            return testing::until([&] {
                clock->advance(33ms);
                return ok();
            });
        };
        auto plan = [&] { return rooms.stage(); };

        // One click on the voice channel's row enters its room; alone at first, on one tile.
        shell.open_community(401);
        ASSERT_TRUE(testing::press(h, "section-417"));
        // Real time while the server answers: the shell's clock stands still, so the connect deadline
        // cannot pass however loaded the machine is.
        ASSERT_TRUE(testing::until(
            [&] {
                return call::Live::of(shell).voice &&
                       call::Live::of(shell).voice->room.phase() == RoomPhase::Connected;
            },
            120s));
        EXPECT_EQ(call::Live::of(shell).voice->title, "Лобби");
        EXPECT_TRUE(shell.stage_shown);
        ASSERT_TRUE(until([&] { return testing::shown(h, "stage-0"); }));
        EXPECT_EQ(plan().grid.size(), 1);
        EXPECT_EQ(h.find("voice-status")->property("text").toString(),
                  light ? "Голосовая связь" : "Voice connection");
        h.park_pointer();
        h.screenshot("voice-stage-1" + tail);

        // The demo's two people arrive: one shares a screen (offered), the other's camera comes on; then
        // one of them speaks and their tile lights up.
        auto people_until = [&](const std::function<bool()> &ok) {
            return until([&] {
                people_clock->advance(50ms);
                return ok();
            });
        };
        ASSERT_TRUE(people_until([&] {
            const auto p = plan();
            return p.grid.size() == 4 && tiles_of(p.grid, voice::StageTile::Offer) == 1 &&
                   std::any_of(p.grid.begin(), p.grid.end(),
                               [](const auto &t) { return !t.picture.isNull(); });
        }));
        EXPECT_EQ(chimes.front(), chime::Chime::Joined);
        ASSERT_TRUE(people_until([&] {
            const auto p = plan();
            return std::any_of(p.grid.begin(), p.grid.end(), [](const auto &t) { return t.speaking; });
        }));
        testing::settle();
        h.screenshot("voice-stage-4" + tail);

        // One face per person: the stage's tiles and the channel's rows in the sidebar draw each person
        // in the colour of their own id, whatever their place.
        std::map<QString, qint64> tiles, rows;
        for (const auto &t : plan().grid)
            if (t.kind == voice::StageTile::Person)
                faces_under(h.find(t.id), tiles);
        faces_under(h.find("voice-people-417"), rows);
        ASSERT_EQ(tiles.size(), 3u);
        EXPECT_EQ(tiles, rows);
        std::set<qint64> ids;
        for (const auto &[name, id] : tiles)
            ids.insert(id);
        EXPECT_EQ(ids.size(), tiles.size()) << "three people, three colours";

        // The controls are walked once; the second look takes the same views' pictures.
        if (light) {
            // The bar: mute, deafen and back, the camera on.
            ASSERT_TRUE(h.click("voice-microphone"));
            EXPECT_FALSE(call::Live::of(shell).voice->room.microphone());
            ASSERT_TRUE(h.click("voice-deafen"));
            EXPECT_TRUE(call::Live::of(shell).voice->deafened);
            ASSERT_TRUE(h.click("voice-deafen"));
            EXPECT_FALSE(call::Live::of(shell).voice->deafened);
            EXPECT_TRUE(call::Live::of(shell).voice->room.microphone())
                << "the sound back on opens the microphone";
            ASSERT_TRUE(h.click("voice-camera"));
            EXPECT_TRUE(call::Live::of(shell).voice->room.camera());
            ASSERT_TRUE(until([&] {
                const auto p = plan();
                return std::any_of(p.grid.begin(), p.grid.end(),
                                   [](const auto &t) { return t.id == "stage-0" && !t.picture.isNull(); });
            })) << "the own camera's picture on the own tile";
            // Its later frames reach the tile's picture with the polls that bring them.
            auto *own = qobject_cast<ui::VideoPictureItem *>(h.find("stage-0-video"));
            ASSERT_TRUE(own);
            for (int i = 0; i < 2; ++i) {
                const qint64 shown = own->image().cacheKey();
                ASSERT_TRUE(until([&] {
                    const auto &v = *call::Live::of(shell).voice;
                    const auto camera = std::find_if(v.feeds.begin(), v.feeds.end(), [&](const auto &f) {
                        return !f.screen && !f.image.isNull() && f.identity == v.room.identity();
                    });
                    return camera != v.feeds.end() && own->image().cacheKey() != shown &&
                           own->image().cacheKey() == camera->image.cacheKey();
                })) << "frame "
                    << i;
            }

            // The share button opens the picker, and a screen chosen there is shared: the own share is a
            // large video until its stop button ends it.
            ASSERT_TRUE(h.click("voice-share"));
            ASSERT_TRUE(until([&] { return testing::shown(h, "share-screen-1"); }));
            ASSERT_TRUE(h.click("share-screen-1"));
            ASSERT_TRUE(until([&] {
                return call::Live::of(shell).voice->sharing && testing::shown(h, "stop-demo-my-screen");
            }));
            ASSERT_TRUE(h.click("stop-demo-my-screen"));
            ASSERT_TRUE(
                until([&] { return !call::Live::of(shell).voice->sharing && plan().large.isEmpty(); }));
        }

        // Watching the offered screen makes it a large video; five more people fill the grid to nine.
        const QString sharer = plan().grid[0].identity;
        ASSERT_TRUE(h.click("watch-" + sharer));
        ASSERT_TRUE(until([&] { return plan().large.size() == 1; }));
        for (int i = 0; i < 6; ++i)
            rooms.apply(ev::PeerJoined{std::to_string(300 + i) + ":demo", {}});
        ASSERT_TRUE(until([&] { return plan().grid.size() == 9; }));
        testing::settle();
        h.park_pointer();
        h.screenshot("voice-stage-9" + tail);

        if (light) {
            // A double click on the camera fills the window; "Свернуть" brings the stage back, focus kept.
            const auto grid = plan().grid;
            const auto camera = std::find_if(grid.begin(), grid.end(), [](const auto &t) {
                return t.kind == voice::StageTile::Person && !t.picture.isNull();
            });
            ASSERT_NE(camera, grid.end());
            rooms.press_tile(camera->track, 2);
            ASSERT_TRUE(until([&] { return testing::shown(h, "voice-full"); }));
            ASSERT_TRUE(h.click("voice-full-leave"));
            EXPECT_FALSE(call::Live::of(shell).voice->expanded);
            EXPECT_TRUE(call::Live::of(shell).voice->focused);
        }

        // Another chat: the room's window shows there, and takes the user back to the stage.
        shell.open_chat(shown.store().lists.chats.front().id);
        ASSERT_TRUE(until([&] { return testing::shown(h, "voice-pip"); }));
        testing::settle();
        h.park_pointer();
        h.screenshot("voice-pip" + tail);
        ASSERT_TRUE(h.click("voice-pip"));
        EXPECT_EQ(shell.open(), Place::community(401));
        EXPECT_TRUE(shell.stage_shown);
        ASSERT_TRUE(until([&] { return testing::shown(h, "voice-stage"); }));

        // Leaving: the bar says so until the room goes 1.6 seconds later.
        ASSERT_TRUE(h.click("voice-leave"));
        EXPECT_EQ(call::Live::of(shell).voice->room.phase(), RoomPhase::Left);
        testing::settle();
        EXPECT_EQ(h.find("voice-status")->property("text").toString(), light ? "Отключено" : "Off");
        h.screenshot("voice-bar-left" + tail);
        EXPECT_EQ(chimes.back(), chime::Chime::Left);
        clock->advance(1600ms);
        EXPECT_FALSE(call::Live::of(shell).voice);
        testing::settle();
        EXPECT_FALSE(h.find("voice-bar")->isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, RoomScenario, ::testing::Bool());

} // namespace
} // namespace wemb::shell
