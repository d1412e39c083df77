// Voice rooms: the stage's grid sizes and tiles as tables, the room's media events in order and out of
// order, its sound, focus and watching actions, the timers and frame polling on a window of its own, and
// over the real chat core and demo server with the demo's bots: entering, switching and leaving rooms.
#include "calls/demo.hpp"
#include "shell/calls/calls.hpp"
#include "shell/calls/people.hpp"
#include "shell/calls/rooms.hpp"
#include "shell/calls/stage.hpp"
#include "shell/tests/support.hpp"

#include "chat-core/core.hpp"
#include "demo/server.hpp"
#include "runtime/background.hpp"
#include "ui/root.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

#include <cmath>

namespace wemb::shell {
namespace {

using namespace std::chrono_literals;
using wemb::calls::room::RoomPhase;
using wemb::calls::video::Feed;
namespace in = wemb::calls::session::input;
namespace fx = wemb::calls::session::effect;
namespace ev = wemb::calls::media::event;
using chime::Chime;
using voice::StagePlan;
using voice::StageTile;
using voice::VoiceState;

// A room's video as the tables give it: whose, its track, a screen or a camera, with a picture or not.
struct Video {
    const char *who;
    const char *track;
    bool screen;
    bool picture = true;
};

std::vector<Feed> room_feeds(const std::vector<Video> &videos) {
    std::vector<Feed> out;
    for (const auto &v : videos) {
        Feed f;
        f.identity = v.who;
        f.track = v.track;
        f.screen = v.screen;
        if (v.picture) {
            f.image = QImage(16, 9, QImage::Format_RGB32);
            f.image.fill(Qt::darkCyan);
        }
        out.push_back(std::move(f));
    }
    return out;
}

// --- The grid's cells -------------------------------------------------------------------------------

TEST(StageGrid, CellsAreTheLargestThatFitAndNeverUnder160) {
    struct Case {
        QSizeF area;
        int tiles;
        double width;
    };
    // Worked by hand: one tile is held by the height, four by two rows, nine by three rows; a width that
    // is not a number leaves the height to decide.
    for (const auto &k :
         {Case{{800, 450}, 1, 449.0 * 16 / 9}, Case{{800, 450}, 0, 449.0 * 16 / 9},
          Case{{800, 450}, 4, 437.0 / 2 * 16 / 9}, Case{{800, 450}, 9, 425.0 / 3 * 16 / 9},
          Case{{1600, 450}, 2, (1599.0 - 12) / 2}, Case{{0, 0}, 1, 160}, Case{{-5, -5}, 4, 160},
          Case{{400, 300}, 25, 160}, Case{{NAN, 450}, 1, 449.0 * 16 / 9}}) {
        const QSizeF cell = voice::cell_size(k.area, k.tiles);
        EXPECT_NEAR(cell.width(), k.width, 1e-9)
            << k.area.width() << "×" << k.area.height() << " " << k.tiles;
        EXPECT_NEAR(cell.height(), cell.width() * 9 / 16, 1e-9);
    }

    // Every count from 1 to 25 in several windows: the cells fit in some column count, and no column
    // count would allow larger ones.
    for (const QSizeF area : {QSizeF(800, 450), QSizeF(1248, 700), QSizeF(520, 640), QSizeF(300, 200)})
        for (int n = 1; n <= 25; ++n) {
            const QSizeF cell = voice::cell_size(area, n);
            const double w = area.width() - 1, h = area.height() - 1;
            bool fits = false;
            for (int c = 1; c <= n; ++c) {
                const int r = (n + c - 1) / c;
                const double allowed = std::min((w - 12 * (c - 1)) / c, (h - 12 * (r - 1)) / r * 16 / 9);
                EXPECT_LE(std::max(allowed, 160.0), cell.width() + 1e-9)
                    << area.width() << " " << n << " " << c;
                fits = fits || (c * cell.width() + 12 * (c - 1) <= w + 1e-6 &&
                                r * cell.height() + 12 * (r - 1) <= h + 1e-6);
            }
            EXPECT_TRUE(fits || cell.width() == 160) << area.width() << "×" << area.height() << " " << n;
        }
}

// --- The stage's tiles -------------------------------------------------------------------------------

// A room the user is in with Аня (8) and Боря (9) as members, the community's section naming Аня only.
struct StageRoom {
    VoiceState v = testing::voice_room(RoomPhase::Connected, 417, "Лобби", Place::community(401));
    store::Community community;

    StageRoom() {
        v.room.step(in::PeerJoined{{}, "8:a"});
        v.room.step(in::PeerJoined{{}, "9:b"});
        store::Section s;
        s.id = 417;
        s.kind = store::SectionKind::Voice;
        store::VoiceCall call;
        call.people = {{"7", "Демьян", {}}, {"8", "Аня", {}}};
        s.call = call;
        community.sections.push_back(s);
    }
    StagePlan plan(bool quiet = false) const {
        voice::StageInput in;
        in.voice = &v;
        in.stage_shown = true;
        in.stage_quiet = quiet;
        in.community_shown = true;
        in.own_name = "Демьян";
        in.community = &community;
        return voice::stage_plan(in);
    }
};

QStringList tile_ids(const QList<StageTile> &tiles) {
    QStringList out;
    for (const auto &t : tiles)
        out << t.id;
    return out;
}

TEST(StageTiles, VideosBecomeLargeStripOfferOrPersonTilesByFocusAndPicture) {
    struct Case {
        const char *what;
        std::vector<Video> feeds;
        std::optional<std::string> focused;
        std::set<std::string> sharers;
        QStringList large;
        QStringList grid;
    };
    const QStringList people{"stage-0", "stage-1", "stage-2"};
    const Case cases[] = {
        {"nobody has video", {}, {}, {}, {}, people},
        {"two screens, no focus",
         {Video{"8:a", "sa", true}, Video{"9:b", "sb", true}},
         {},
         {"8:a", "9:b"},
         {"large-sa", "large-sb"},
         people},
        {"one of two screens focused",
         {Video{"8:a", "sa", true}, Video{"9:b", "sb", true}},
         "sb",
         {"8:a", "9:b"},
         {"large-sb"},
         QStringList{"strip-sa"} + people},
        {"a camera focused",
         {Video{"8:a", "ca", false}, Video{"9:b", "sb", true}},
         "ca",
         {"9:b"},
         {"large-ca"},
         QStringList{"strip-sb"} + people},
        {"the focused video has no picture yet",
         {Video{"8:a", "ca", false, false}, Video{"9:b", "sb", true}},
         "ca",
         {"9:b"},
         {"large-sb"},
         people},
        {"a share without a picture is offered",
         {Video{"9:b", "sb", true, false}},
         {},
         {"9:b"},
         {},
         QStringList{"offer-9:b"} + people},
        {"sharers are offered in order",
         {},
         {},
         {"9:b", "8:a"},
         {},
         QStringList{"offer-8:a", "offer-9:b"} + people},
    };
    for (const auto &k : cases) {
        StageRoom r;
        r.v.feeds = room_feeds(k.feeds);
        r.v.focused = k.focused;
        r.v.sharers = k.sharers;
        const StagePlan p = r.plan();
        EXPECT_EQ(tile_ids(p.large), k.large) << k.what;
        EXPECT_EQ(tile_ids(p.grid), k.grid) << k.what;
        EXPECT_TRUE(p.note.isEmpty()) << k.what;
    }

    // Labels, names and the stop buttons.
    StageRoom r;
    r.v.feeds = room_feeds({{"7:me", "own", true}, {"8:a", "sa", true}, {"9:b", "cb", false}});
    r.v.room.step(in::Speaking{{"9:b"}});
    StagePlan p = r.plan();
    ASSERT_EQ(p.large.size(), 2);
    EXPECT_EQ(p.large[0].name, "Экран · Демьян");
    EXPECT_TRUE(p.large[0].stop_own);
    EXPECT_EQ(p.large[0].stop_text, "Остановить трансляцию");
    EXPECT_EQ(p.large[1].stop_text, "Прекратить просмотр");
    EXPECT_EQ(p.large[1].label, "Экран · Аня. Нажмите, чтобы выделить, дважды — во весь экран");
    EXPECT_EQ(p.grid[1].name, "Аня");
    EXPECT_EQ(p.grid[2].name, "Участник") << "not among the section's voice people";
    EXPECT_EQ(p.grid[2].label, "Участник. Выделить камеру");
    EXPECT_TRUE(p.grid[2].speaking);
    EXPECT_FALSE(p.grid[1].speaking);
    r.v.focused = "sa";
    p = r.plan();
    EXPECT_EQ(p.large[0].label, "Экран · Аня. Нажмите, чтобы показать всех, дважды — во весь экран");
    EXPECT_EQ(p.grid[0].label, "Экран · Демьян. Выделить");

    // An offer the user asked to watch waits for its picture.
    r.v.feeds.clear();
    r.v.sharers = {"8:a"};
    r.v.watched = {"8:a"};
    p = r.plan();
    EXPECT_TRUE(p.grid[0].watching);
    EXPECT_EQ(p.grid[0].watch_label, "Смотреть трансляцию: Аня");
}

// A person's tile takes the colour of their user id, as their chat row and member row do, whatever their
// place on the stage; a user id that is no number takes none of anybody's.
TEST(StageTiles, EachFaceTakesTheColourOfItsPersonsId) {
    StageRoom room;
    room.v.room.step(in::PeerJoined{{}, "x:c"});
    voice::StageInput in;
    in.voice = &room.v;
    in.stage_shown = true;
    in.community_shown = true;
    in.community = &room.community;
    in.own_user = 7;
    std::vector<qint64> colours;
    for (const auto &t : voice::stage_plan(in).grid)
        colours.push_back(t.color_id);
    EXPECT_EQ(colours, (std::vector<qint64>{7, 8, 9, 0}));
    EXPECT_EQ(voice::face_id(std::string("12"), 7), 12);
    EXPECT_EQ(voice::face_id(std::nullopt, 7), 7);
    EXPECT_EQ(voice::face_id(std::string("12a"), 7), 0);
}

// A room of a thousand with ten screens: the stage makes what its bounds keep and counts the rest.
TEST(StageTiles, AThousandPeopleAndTenScreensKeepTheStagesBounds) {
    StageRoom r;
    for (int i = 0; i < 998; ++i)
        r.v.room.step(in::PeerJoined{{}, std::to_string(1000 + i) + ":p"});
    std::vector<Video> screens;
    std::vector<std::string> tracks;
    for (int i = 0; i < 10; ++i)
        tracks.push_back("s" + std::to_string(i));
    for (const auto &t : tracks)
        screens.push_back(Video{"8:a", t.c_str(), true});
    r.v.feeds = room_feeds(screens);
    StagePlan p = r.plan();
    EXPECT_EQ(tile_ids(p.large), (QStringList{"large-s0", "large-s1", "large-s2", "large-s3"}));
    ASSERT_EQ(p.grid.size(), voice::kStageTiles);
    EXPECT_EQ(p.grid[0].id, "strip-s4") << "the other screens open the strip";
    EXPECT_EQ(p.grid[6].id, "stage-0") << "then the user";
    // 6 strip tiles and 1,001 people, of which the grid keeps 48.
    EXPECT_EQ(p.note, "Ещё 959 участников");
    EXPECT_EQ(p.cell_width, voice::cell_size({800, 450}, voice::kStageTiles).width());

    r.v.focused = "s9";
    p = r.plan();
    EXPECT_EQ(tile_ids(p.large), QStringList{"large-s9"});
    EXPECT_EQ(p.grid[0].id, "strip-s0");
    EXPECT_EQ(p.note, "Ещё 962 участника");
}

TEST(StageTiles, HidingPeopleWithoutCamerasKeepsOnlyThoseWithAPicture) {
    StageRoom r;
    // Боря's first camera has no picture yet: his second does not count.
    r.v.feeds = room_feeds({{"9:b", "cb1", false, false}, {"9:b", "cb2", false}, {"8:a", "sa", true, false}});
    r.v.sharers = {"8:a"};
    StagePlan p = r.plan(true);
    EXPECT_EQ(tile_ids(p.grid), QStringList{"offer-8:a"}) << "offers stay, people without a picture go";
    EXPECT_EQ(p.note, "Ни у кого не включена камера");
    EXPECT_EQ(p.cell_width, voice::cell_size({800, 450}, 1).width()) << "the note is not a cell";

    r.v.feeds.push_back(std::move(room_feeds({{"8:a", "ca", false}})[0]));
    p = r.plan(true);
    EXPECT_EQ(tile_ids(p.grid), (QStringList{"offer-8:a", "stage-1"})) << "the index counts the hidden tiles";
    EXPECT_TRUE(p.note.isEmpty());
    EXPECT_EQ(tile_ids(r.plan(false).grid), (QStringList{"offer-8:a", "stage-0", "stage-1", "stage-2"}));

    voice::StageInput none;
    EXPECT_FALSE(voice::stage_plan(none).shown);
    none.voice = &r.v;
    EXPECT_FALSE(voice::stage_plan(none).shown) << "the stage is not shown";
}

// --- The room's loop on a window of its own ---------------------------------------------------------------

// A shell over a store that never opens, in a room it was put in by hand, on a demo back-end; the chimes
// and toasts written down. One window serves a test's cases: each starts with `reset`.
struct Loop {
    testing::OfflineWindow shown;
    std::vector<Chime> chimes;
    std::vector<QString> toasts;
    voice::Rooms *rooms = nullptr;

    explicit Loop(bool may_speak = true, bool may_video = true) {
        shown.show();
        rooms = &voice::Rooms::of(shell());
        rooms->hooks.chime = [this](Chime c) { chimes.push_back(c); };
        auto *list = ui::RootItem::of(shown.window.window())->toasts();
        // Only arrivals: a toast that times out also changes the count.
        QObject::connect(list, &ui::Toasts::count_changed, list, [this, list, seen = 0]() mutable {
            if (list->count() > seen)
                toasts.push_back(list->text(list->count() - 1));
            seen = list->count();
        });
        reset(may_speak, may_video);
    }
    void reset(bool may_speak = true, bool may_video = true) {
        call::Live::of(shell()).voice.emplace(testing::voice_room(
            RoomPhase::Connected, 417, "Лобби", Place::community(401), may_speak, may_video));
        call::Live::of(shell()).voice->media = wemb::calls::media::DemoRoomMedia::create("c1", 417, {});
        call::Live::of(shell()).sound_microphone = true;
        testing::settle();
        chimes.clear();
        toasts.clear();
    }
    Shell &shell() { return shown.shell; }
    VoiceState &v() { return *call::Live::of(shell()).voice; }
};

TEST(RoomEvents, InOrderAndOutOfOrderTheyKeepTheRoomsViewData) {
    struct Case {
        const char *what;
        std::vector<wemb::calls::media::MediaEvent> events;
        std::function<void(Loop &)> check;
    };
    const Case cases[] = {
        {"a person comes, speaks and leaves",
         {ev::PeerJoined{"8:a", {}}, ev::Speaking{{"8:a"}}, ev::PeerLeft{"8:a"}},
         [](Loop &l) {
             EXPECT_TRUE(l.v().room.members().empty());
             EXPECT_EQ(l.chimes, (std::vector<Chime>{Chime::Joined, Chime::Left}));
         }},
        {"tracks and a leave of people who never came",
         {ev::PeerTracks{"8:a", true, true}, ev::PeerLeft{"9:b"}, ev::Speaking{{"9:b"}}},
         [](Loop &l) {
             EXPECT_TRUE(l.v().room.members().empty());
             EXPECT_TRUE(l.chimes.empty());
         }},
        {"a share starts, is watched, and its sharer leaves",
         {ev::Screen{"8:a", true}, ev::Screen{"8:a", true}, ev::PeerJoined{"8:a", {}}, ev::PeerLeft{"8:a"}},
         [](Loop &l) {
             EXPECT_TRUE(l.v().sharers.empty());
             EXPECT_TRUE(l.v().watched.empty());
         }},
        {"a share ends before it was announced",
         {ev::Screen{"8:a", false}, ev::Screen{"9:b", true}},
         [](Loop &l) { EXPECT_EQ(l.v().sharers, (std::set<std::string>{"9:b"})); }},
        {"a video goes that never came, then one comes twice",
         {ev::VideoGone{"x"}, ev::Video{"8:a", "ca", false, "/nonexistent", 64},
          ev::Video{"8:a", "ca", false, "/nonexistent", 64}},
         [](Loop &l) {
             ASSERT_EQ(l.v().feeds.size(), 1u) << "reopened, not added";
             EXPECT_FALSE(l.v().feeds[0].reader) << "a block that does not open keeps its feed";
             EXPECT_TRUE(l.v().polling);
         }},
        {"the focused video goes",
         {ev::Video{"8:a", "ca", false, "/nonexistent", 64}, ev::Video{"9:b", "sb", true, "/nonexistent", 64},
          ev::VideoGone{"ca"}},
         [](Loop &l) {
             EXPECT_FALSE(l.v().focused);
             EXPECT_FALSE(l.v().expanded);
             ASSERT_EQ(l.v().feeds.size(), 1u);
             EXPECT_EQ(l.v().feeds[0].track, "sb");
         }},
        {"hearing off and on, the link's quality",
         {ev::Hearing{false}, ev::Quality{wemb::calls::media::LinkQuality::Poor}},
         [](Loop &l) {
             EXPECT_TRUE(l.v().room.deafened());
             EXPECT_EQ(l.v().quality, 1);
         }},
        {"a share that fails, a missing camera",
         {ev::Sharing{wemb::calls::media::ShareState::On},
          ev::Sharing{wemb::calls::media::ShareState::Failed}, ev::NoCamera{}},
         [](Loop &l) {
             EXPECT_FALSE(l.v().sharing);
             EXPECT_FALSE(l.v().room.camera());
             EXPECT_EQ(l.toasts, (std::vector<QString>{"Не удалось показать экран", "Камера не найдена"}));
         }},
        {"members that cannot be heard, said once until all are heard again",
         {ev::Unheard{"8:a", true}, ev::Unheard{"9:b", true}, ev::Unheard{"8:a", false}, ev::PeerLeft{"9:b"},
          ev::Unheard{"8:a", true}, ev::Unheard{"8:a", true}},
         [](Loop &l) {
             EXPECT_EQ(l.v().unheard, (std::set<std::string>{"8:a"}));
             const QString said = "Не всех участников слышно: голосов больше, чем можно слушать сразу";
             EXPECT_EQ(l.toasts, (std::vector<QString>{said, said}));
         }},
        {"taken shortcuts",
         {ev::ShortcutsTaken{{}}, ev::ShortcutsTaken{{"microphone", "sound"}}},
         [](Loop &l) {
             const auto &s = l.shell().settings();
             ASSERT_EQ(l.toasts.size(), 1u) << "an empty list says nothing";
             EXPECT_EQ(l.toasts[0],
                       QString::fromStdString("Сочетания " + s.mute_key.name() + " и " + s.deafen_key.name() +
                                              " заняты другой программой"));
         }},
        {"the link is lost",
         {ev::Lost{}, ev::PeerJoined{"8:a", {}}},
         [](Loop &l) {
             EXPECT_EQ(l.v().room.phase(), RoomPhase::Left);
             EXPECT_TRUE(l.v().room.members().empty()) << "an ended room takes nothing more";
             EXPECT_EQ(l.toasts, std::vector<QString>{"Связь потеряна"});
             EXPECT_EQ(l.chimes, std::vector<Chime>{Chime::Left});
         }},
    };
    Loop l;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        l.reset();
        l.v().focused = "ca";
        l.v().expanded = true;
        l.v().watched = {"8:a"};
        l.v().room.step(in::ToggleCamera{});
        for (auto e : k.events)
            EXPECT_TRUE(l.rooms->apply(std::move(e)));
        testing::settle();
        k.check(l);
    }
}

TEST(RoomActions, SoundShortcutsFocusAndWatching) {
    Loop l;
    // Sound off and on with the microphone following, by the right to speak.
    struct Case {
        const char *what;
        bool may_speak;
        bool mic_off_first;
        std::vector<Chime> chimes;
        bool mic_after;
    };
    for (const auto &k :
         {Case{"mic on: off with the sound, on again", true, false, {Chime::Off, Chime::On}, true},
          Case{"mic off: it opens with the sound", true, true, {Chime::Off, Chime::On}, true},
          Case{"no speaking: stays muted", false, false, {Chime::Off, Chime::On}, false}}) {
        l.reset(k.may_speak);
        if (k.mic_off_first)
            l.v().room.step(in::ToggleMicrophone{});
        l.rooms->toggle_deafen();
        EXPECT_TRUE(l.v().deafened) << k.what;
        EXPECT_FALSE(l.v().room.microphone()) << k.what;
        l.rooms->toggle_deafen();
        EXPECT_FALSE(l.v().deafened) << k.what;
        EXPECT_EQ(l.v().room.microphone(), k.mic_after) << k.what;
        EXPECT_EQ(l.chimes, k.chimes) << k.what;
    }
    {
        l.reset();
        call::Live::of(l.shell()).sound_microphone = false;
        l.rooms->toggle_deafen();
        EXPECT_TRUE(l.chimes.empty()) << "no microphone chimes without the setting";
        // A moderator's silence is not the user's to lift.
        l.rooms->apply(ev::Hearing{false});
        l.rooms->toggle_deafen();
        EXPECT_TRUE(l.v().deafened);
        // The shortcuts: sound, or anything while deafened, toggles the sound.
        l.reset(false);
        l.rooms->apply(ev::Shortcut{wemb::calls::media::ShortcutKind::Microphone});
        EXPECT_FALSE(l.v().room.microphone()) << "no speaking: the microphone shortcut does nothing";
        l.rooms->apply(ev::Shortcut{wemb::calls::media::ShortcutKind::Sound});
        EXPECT_TRUE(l.v().deafened);
        l.rooms->apply(ev::Shortcut{wemb::calls::media::ShortcutKind::Microphone});
        EXPECT_FALSE(l.v().deafened) << "while deafened the microphone key undeafens";
    }

    // Focus: one click toggles, two open the full view even when focused already.
    l.reset();
    l.v().feeds = room_feeds({{"8:a", "sa", true}, {"9:b", "cb", false}});
    l.rooms->press_feed("sa", 1);
    EXPECT_EQ(l.v().focused, "sa");
    l.rooms->press_feed("sa", 1);
    EXPECT_FALSE(l.v().focused);
    l.rooms->press_feed("sa", 1);
    l.rooms->press_feed("sa", 2);
    EXPECT_EQ(l.v().focused, "sa");
    EXPECT_TRUE(l.v().expanded);
    // Stopping to watch another screen keeps the focus; the focused one's clears it.
    l.rooms->watch_screen("9:b", true);
    l.rooms->watch_screen("9:b", false);
    EXPECT_EQ(l.v().focused, "sa");
    l.rooms->watch_screen("8:a", false);
    EXPECT_FALSE(l.v().focused);
    EXPECT_FALSE(l.v().expanded);
}

TEST(RoomLoop, TimersPollingAndTheEndOfARoom) {
    Loop l;
    auto &clock = *l.shown.offline.clock;
    const auto connect = wemb::calls::session::Timer::Connect;
    // A restarted timer wakes once, a stopped one never.
    l.rooms->run({fx::Schedule{connect, 10}});
    l.rooms->run({fx::Schedule{connect, 20}});
    clock.advance(15s);
    EXPECT_EQ(l.v().room.phase(), RoomPhase::Connected) << "the first start's wake finds another generation";
    l.rooms->run({fx::Cancel{connect}});
    clock.advance(30s);
    EXPECT_EQ(l.v().room.phase(), RoomPhase::Connected) << "a stopped timer never fires";

    // The video's frames are polled while it is there; when the last one goes, polling stops.
    auto block = wemb::calls::video::demo_screen(64, 36);
    ASSERT_TRUE(block);
    l.rooms->apply(ev::Video{"8:a", "ca", false, block->name, block->size});
    EXPECT_TRUE(testing::until([&] {
        clock.advance(33ms);
        return !l.v().feeds[0].image.isNull();
    }));
    l.rooms->apply(ev::VideoGone{"ca"});
    clock.advance(33ms);
    EXPECT_FALSE(l.v().polling);
    block->running->store(false);

    // The connect deadline ends the room, and 1.6 seconds later it is gone.
    l.rooms->run({fx::Schedule{connect, 25}});
    clock.advance(25s);
    ASSERT_EQ(l.v().room.phase(), RoomPhase::Left);
    EXPECT_EQ(l.toasts, std::vector<QString>{"Не удалось подключиться"});
    testing::settle();
    EXPECT_EQ(l.shown.h.find("voice-status")->property("text").toString(), "Отключено");
    clock.advance(1599ms);
    EXPECT_TRUE(call::Live::of(l.shell()).voice);
    clock.advance(1ms);
    EXPECT_FALSE(call::Live::of(l.shell()).voice);
}

TEST(RoomLoop, EnteringRefusesDuringACallAndFailsCleanlyWithoutTheHelperOrTheServer) {
    Loop l;
    call::Live::of(l.shell()).voice.reset();
    // Without the helper: no room.
    l.rooms->hooks.media = [](auto &&...) { return std::shared_ptr<wemb::calls::media::CallMedia>(); };
    l.rooms->enter(417, "Лобби", true, true);
    EXPECT_FALSE(call::Live::of(l.shell()).voice);
    EXPECT_EQ(l.toasts, std::vector<QString>{"Звонки недоступны: не запустился модуль звонков"});

    // A server that cannot be reached ends the room with the store's text.
    l.toasts.clear();
    l.rooms->hooks.media = [](const std::optional<std::string> &call, std::int64_t channel,
                              std::vector<std::string> others) {
        return wemb::calls::media::DemoRoomMedia::create(call.value_or(""), channel, std::move(others));
    };
    l.rooms->enter(417, "Лобби", false, false);
    ASSERT_TRUE(call::Live::of(l.shell()).voice);
    testing::settle();
    EXPECT_EQ(l.v().room.phase(), RoomPhase::Left);
    EXPECT_FALSE(l.v().room.microphone()) << "no right to speak: the microphone starts off";
    EXPECT_EQ(l.toasts.size(), 1u);
    EXPECT_TRUE(l.chimes.empty()) << "a room that never got in plays nothing";

    // During a one-to-one call nothing changes.
    l.toasts.clear();
    call::Live::of(l.shell()).voice.reset();
    call::Live::of(l.shell()).call.emplace(
        wemb::calls::session::Session(wemb::calls::session::CallPhase::Active, "c9", "9", false));
    l.rooms->enter(417, "Лобби", true, true);
    EXPECT_FALSE(call::Live::of(l.shell()).voice);
    EXPECT_EQ(l.toasts, std::vector<QString>{"Сначала завершите текущий звонок"});
    call::Live::of(l.shell()).call.reset();
}

} // namespace
} // namespace wemb::shell
