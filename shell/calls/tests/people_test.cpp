// The voice channels' people without a window: the stored volumes and what reaches the room's back-end,
// the rows of the user's room and of other channels, the participant menu's items, the drag and drop
// rule, and the screen-share picker's plan and choice.
#include "shell/calls/people.hpp"
#include "shell/calls/picker.hpp"
#include "shell/calls/volume.hpp"

#include "shell/tests/support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace wemb::shell {
namespace {

namespace in = wemb::calls::session::input;
using ui::MenuEntry;
using voice::Person;

// --- Volumes ------------------------------------------------------------------------------------------

TEST(Volumes, TheSliderStoresWholePercentsWithinTheRangeAndNeverAHundred) {
    // An empty `stored` means the person must have no entry at all after the call, which differs
    // from an entry of 1.0.
    struct Case {
        double percent;
        std::optional<float> stored;
    };
    // Percents are rounded to whole numbers, clamped to 0..200 and divided by 100: 57.5 becomes 58
    // and is stored as 0.58, 250 stops at 200 and gives 2.0, -20 gives 0. The check for 100 works
    // on the rounded number, so 99.6 and 100.4 leave no entry either.
    const Case cases[] = {
        {150, 1.5f},          {0, 0.0f},    {200, 2.0f}, {100, std::nullopt}, {100.4, std::nullopt},
        {99.6, std::nullopt}, {101, 1.01f}, {250, 2.0f}, {-20, 0.0f},         {57.5, 0.58f},
    };
    for (const auto &k : cases) {
        settings::Settings s;
        // Every case starts from an existing entry. For the cases around 100 this shows that the
        // old value is erased; with an empty map, a function that merely skipped the write would
        // pass too.
        s.volumes["102"] = 0.3f;
        voice::store_volume(s, "102", false, k.percent);
        const auto it = s.volumes.find("102");
        if (k.stored) {
            // The assertion has to come before the dereference below, because an end iterator must
            // not be read.
            ASSERT_NE(it, s.volumes.end()) << k.percent;
            EXPECT_FLOAT_EQ(it->second, *k.stored) << k.percent;
        } else {
            EXPECT_EQ(it, s.volumes.end()) << k.percent << ": 100 % is no entry";
        }
        EXPECT_TRUE(s.stream_volumes.empty()) << "the voice leaves the screen share alone";
    }
    // The `true` picks the screen share's map: 40 lands there as 0.4 and the voice map stays
    // empty, the mirror of the check in the loop above.
    settings::Settings s;
    voice::store_volume(s, "102", true, 40);
    EXPECT_FLOAT_EQ(s.stream_volumes.at("102"), 0.4f);
    EXPECT_TRUE(s.volumes.empty());
    // This runs after the 40 was stored, so there is a value to lose: a NaN must neither overwrite
    // the entry nor erase it.
    voice::store_volume(s, "102", true, std::nan(""));
    EXPECT_FLOAT_EQ(s.stream_volumes.at("102"), 0.4f) << "no number, no change";
}

TEST(Volumes, WhateverTheSettingsFileSaysAPersonPlaysWithinTheRange) {
    settings::Settings s;
    // The values go straight into the map, past the rounding and clamping of `store_volume`, so
    // the reading side has to defend itself.
    s.volumes = {{"1", 1.5f},
                 {"2", 7.0f},
                 {"3", -1.0f},
                 {"4", std::numeric_limits<float>::quiet_NaN()},
                 {"5", std::numeric_limits<float>::infinity()}};
    // Out-of-range values are clamped on reading, infinity included. NaN has no nearest bound and
    // falls back to 1.0, the same as user 6, who has no entry.
    const std::pair<const char *, float> cases[] = {{"1", 1.5f}, {"2", 2.0f}, {"3", 0.0f},
                                                    {"4", 1.0f}, {"5", 2.0f}, {"6", 1.0f}};
    // Exact comparison is fine here: 0, 1, 1.5 and 2 all have exact float representations, unlike
    // the 0.58 and 1.01 above, which need `EXPECT_FLOAT_EQ`.
    for (const auto &[user, volume] : cases)
        EXPECT_EQ(voice::stored_volume(s, user, false), volume) << user;
    EXPECT_EQ(voice::volume_percent(s, "1", false), 150);
    EXPECT_EQ(voice::volume_percent(s, "1", true), 100) << "the screen share has its own map";
    // The number and the sign are joined by a no-break space (U+00A0), so a line break cannot part
    // them; a plain space would fail this comparison.
    EXPECT_EQ(voice::percent_text(150), QString("150") + QChar(0x00A0) + "%");
}

// A room the user has joined as 101 with the given members in it, each with its attributes.
wemb::calls::room::Room
room_with(std::int64_t channel,
          const std::vector<std::pair<std::string, wemb::calls::session::Attributes>> &members) {
    // The room is driven through its inputs in the order a real entry takes: started, then joined
    // under the user's own identity, then one input per peer. The effects each step returns are
    // dropped, since the tests look only at the resulting state.
    auto [room, effects] = wemb::calls::room::Room::entering(channel, true);
    (void)room.step(in::Started{"demo-voice-1"});
    (void)room.step(in::Joined{"101:me"});
    // Order matters to callers: the volume and row tests expect members in the order given here.
    for (const auto &[identity, attributes] : members)
        (void)room.step(in::PeerJoined{attributes, identity});
    return room;
}

TEST(Volumes, OnlyWhatChangedReachesTheRoomsBackEnd) {
    // The part of an identity before the colon is the user id that the stored volumes are looked
    // up by, so 102:a and 102:c share one entry. 104 joins between them, which shows that the
    // result follows the order of joining and is not sorted by identity.
    auto room = room_with(424, {{"102:a", {}}, {"104:b", {}}, {"102:c", {}}});
    settings::Settings s;
    s.volumes["102"] = 1.5f;
    // This is the memory between calls: `volume_changes` compares with it and records what it
    // returns. One object must therefore serve the whole test; a fresh one would make every volume
    // count as changed again.
    voice::Applied applied;
    using V = voice::VolumeSend;
    EXPECT_EQ(voice::volume_changes(room.members(), s, applied), (std::vector<V>{{"102:a", 1.5f, false},
                                                                                 {"102:a", 1.0f, true},
                                                                                 {"104:b", 1.0f, false},
                                                                                 {"104:b", 1.0f, true},
                                                                                 {"102:c", 1.5f, false},
                                                                                 {"102:c", 1.0f, true}}))
        << "everybody's two volumes at first; one person under two identities gets the same";
    EXPECT_TRUE(voice::volume_changes(room.members(), s, applied).empty()) << "nothing changed";
    // Only the voice of 104 differs from what was recorded, so one entry comes back: the unchanged
    // screen-share volume and the other people are left out.
    s.volumes["104"] = 0.0f;
    EXPECT_EQ(voice::volume_changes(room.members(), s, applied), (std::vector<V>{{"104:b", 0.0f, false}}));
    // NaN never equals itself, so comparing the raw setting with the recorded one would report a
    // change on each call. The sanitized 1.0 is what gets compared: it differs from the 0.0 sent
    // before, and the next call finds nothing new.
    s.volumes["104"] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(voice::volume_changes(room.members(), s, applied), (std::vector<V>{{"104:b", 1.0f, false}}))
        << "an entry that is no number plays at 100 %, and is sent once";
    EXPECT_TRUE(voice::volume_changes(room.members(), s, applied).empty());
}

// --- People rows --------------------------------------------------------------------------------------

store::Section voice_channel(std::int64_t id, std::vector<std::pair<const char *, const char *>> people,
                             store::SpacePermissions rights = 0) {
    store::Section s;
    s.id = id;
    s.kind = store::SectionKind::Voice;
    s.name = QString("канал %1").arg(id);
    s.rights = rights;
    // A nonzero id gets a call even when nobody is in it, so `voice_channel(425, {})` is a channel
    // with a known, empty call. Tests that need a channel without a call reset it themselves.
    if (!people.empty() || id != 0) {
        store::VoiceCall call;
        // The drag and drop test spells this id out as demo-voice-424, so the two must stay in
        // step.
        call.id = QString("demo-voice-%1").arg(id);
        for (const auto &[user, name] : people)
            call.people.push_back({user, name, std::nullopt});
        // The count equals the listed people by default; the test of the people left over raises
        // it to stand for a longer call than the list shows.
        call.count = std::uint32_t(call.people.size());
        s.call = std::move(call);
    }
    return s;
}

TEST(PeopleRows, AnotherChannelNamesWhoIsThereAndTheUsersOwnEntryHasNoUser) {
    // The user is placed in the middle on purpose: outside the user's room the server's order is
    // kept and the own row is not moved to the front.
    const auto channel = voice_channel(425, {{"102", "Rowan"}, {"101", "Демьян"}, {"104", "Бэз"}});
    auto rows = voice::people_rows(channel, nullptr, 101, "Демьян");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].user, "102");
    EXPECT_EQ(rows[1].user, std::nullopt) << "the user's own entry";
    EXPECT_EQ(rows[1].name, "Демьян");
    for (const auto &p : rows) {
        EXPECT_FALSE(p.identity) << "no media identity outside the user's room";
        EXPECT_TRUE(p.microphone && p.ready);
        EXPECT_FALSE(p.speaking || p.muted || p.video || p.live || p.deafened) << "only who is there";
    }
    EXPECT_EQ(voice::people_rows(channel, nullptr, std::nullopt, {})[1].user, "101")
        << "without an own id nobody is the user";

    // The copy keeps `channel` intact while the call is taken away.
    auto quiet = channel;
    quiet.call.reset();
    EXPECT_TRUE(voice::people_rows(quiet, nullptr, 101, {}).empty()) << "no call, no rows";
}

TEST(PeopleRows, TheUsersRoomListsItsMembersAfterTheUser) {
    auto room = room_with(424, {{"102:a", {{"muted", "1"}}}, {"555:z", {{"deafened", "1"}}}});
    (void)room.step(in::PeerTracks{true, true, "102:a"});
    (void)room.step(in::Speaking{{"101:me", "555:z"}});
    // The server lists 104 too, who has not joined the media room.
    const auto channel = voice_channel(424, {{"101", "Демьян"}, {"102", "Rowan"}, {"104", "Бэз"}});
    // The view holds a pointer to the room, not a copy, so the later steps, the hangup among them,
    // are seen through this same view. The room must outlive it.
    voice::RoomView view{&room, true, false, {"555:z"}, {}, {}};
    auto rows = voice::people_rows(channel, &view, 101, {});
    // The rows come from the media room: the user, 102 and 555. 104 is on the server's list only
    // and gets no row, while 555 gets one without being on that list.
    ASSERT_EQ(rows.size(), 3u);

    // In the user's room the own row is first and carries neither user id nor identity, which is
    // how it is told from the others.
    const Person &own = rows[0];
    EXPECT_EQ(own.user, std::nullopt);
    EXPECT_EQ(own.identity, std::nullopt);
    EXPECT_EQ(own.name, "Вы") << "the profile has no name yet";
    EXPECT_TRUE(own.microphone && own.ready && own.speaking && own.live);

    const Person &rowan = rows[1];
    EXPECT_EQ(rowan.user, "102");
    EXPECT_EQ(rowan.identity, "102:a");
    EXPECT_EQ(rowan.name, "Rowan");
    EXPECT_TRUE(rowan.muted);
    EXPECT_FALSE(rowan.microphone) << "a moderator's mute wins over a live microphone";
    EXPECT_TRUE(rowan.video);
    EXPECT_FALSE(rowan.ready) << "no key yet: drawn dimmed";
    EXPECT_FALSE(rowan.speaking);

    const Person &stranger = rows[2];
    EXPECT_EQ(stranger.name, "Участник") << "a member the server does not list";
    EXPECT_TRUE(stranger.speaking && stranger.live && stranger.deafened);

    EXPECT_EQ(voice::people_rows(voice_channel(425, {{"104", "Бэз"}}), &view, 101, {}).size(), 1u)
        << "another channel still shows the server's list";
    (void)room.step(in::Hangup{});
    // After the hangup the three rows are 101, 102 and 104 again, so the count alone would look
    // unchanged; the missing identity of the second row, checked next, shows that the source has
    // switched.
    EXPECT_EQ(voice::people_rows(channel, &view, 101, {}).size(), 3u) << "a left room: the server's list";
    EXPECT_FALSE(voice::people_rows(channel, &view, 101, {})[1].identity);
}

TEST(PeopleRows, AChannelListsItsFirstPeopleAndCountsTheOthers) {
    std::vector<std::pair<std::string, wemb::calls::session::Attributes>> members;
    // Identities run from 1000:p to 1098:p, which with the user makes 100 people in the room.
    for (int i = 0; i < 99; ++i)
        members.push_back({std::to_string(1000 + i) + ":p", {}});
    auto room = room_with(424, members);
    const auto channel = voice_channel(424, {{"102", "Rowan"}});
    voice::RoomView view{&room, false, false, {}, {}, {}};
    const auto rows = voice::people_rows(channel, &view, 101, {});
    EXPECT_EQ(rows.size(), voice::kVoiceRows);
    // The user's own row takes the first place, so the last row is the 24th member, 1000 + 23.
    // That makes 25 rows and leaves 75 people to be counted.
    EXPECT_EQ(rows.back().identity, "1023:p");
    EXPECT_EQ(voice::people_left(channel, &view), 100 - voice::kVoiceRows) << "the user and 99 members";

    auto listed = channel;
    // Without a view the remainder comes from the call's count less the people listed: 300 - 1 =
    // 299. With a view, as above, the room's members are counted and the call's count of 1 plays
    // no part.
    listed.call->count = 300;
    EXPECT_EQ(voice::people_left(listed, nullptr), 299u) << "the server lists one of the call's 300";
    EXPECT_EQ(voice::people_left(channel, nullptr), 0u);
    listed.call.reset();
    EXPECT_EQ(voice::people_left(listed, nullptr), 0u) << "no call";
}

// --- The participant menu -----------------------------------------------------------------------------

constexpr store::SpacePermissions kManage = 0x100;
// This bit does not contain `kManage`, so the administrator cases pass only if the right is
// recognised on its own.
constexpr store::SpacePermissions kAdmin = 0x40000000;

// Collects the top level only; the channels inside the move item are checked separately through
// its `entries`.
QStringList ids(const std::vector<MenuEntry> &menu) {
    QStringList out;
    for (const auto &i : menu)
        out << i.id;
    return out;
}

QStringList labels(const std::vector<MenuEntry> &menu) {
    QStringList out;
    for (const auto &i : menu)
        out << i.text;
    return out;
}

TEST(PersonMenu, ItemsFollowTheRoomTheRightsAndThePersonsState) {
    auto room = room_with(424, {{"102:a", {}}});
    (void)room.step(in::PeerTracks{true, true, "102:a"});
    // Three sections with one valid target: 424 is the person's own channel, 426 is turned into a
    // text channel below, and only 425 is left to move to.
    std::vector<store::Section> sections{voice_channel(424, {{"102", "Rowan"}}), voice_channel(425, {}),
                                         voice_channel(426, {})};
    sections[2].kind = store::SectionKind::Text;
    struct Case {
        const char *what;
        store::SpacePermissions rights;
        bool in_room;
        bool deafen;
        // Changes the view before the rows and the snapshot are made from it; an empty function
        // leaves the view as it is.
        std::function<void(voice::RoomView &)> tweak;
        QStringList items;
    };
    // Muting, deafening, silencing and hiding need the user to be in the room, while kicking and
    // moving need only the right. Deafening also depends on the server's support, and the second
    // volume on the person sharing a screen.
    const Case cases[] = {
        {"a moderator outside the room",
         kManage,
         false,
         true,
         {},
         {"person-name", "person-volume", "person-kick", "person-move"}},
        {"a member in the room",
         0,
         true,
         true,
         {},
         {"person-name", "person-silence", "person-hide", "person-volume"}},
        {"a member while the person shares a screen",
         0,
         true,
         true,
         [](voice::RoomView &v) { v.sharers = {"102:a"}; },
         {"person-name", "person-silence", "person-hide", "person-volume", "person-stream-volume"}},
        {"an administrator in the room",
         kAdmin,
         true,
         true,
         {},
         {"person-name", "person-silence", "person-hide", "person-volume", "person-mute", "person-deafen",
          "person-kick", "person-move"}},
        {"a server without deafening",
         kManage,
         true,
         false,
         {},
         {"person-name", "person-silence", "person-hide", "person-volume", "person-mute", "person-kick",
          "person-move"}},
    };
    for (const auto &k : cases) {
        sections[0].rights = k.rights;
        // A new view for each case keeps one case's sharers from leaking into the next.
        voice::RoomView view{&room, false, false, {}, {}, {}};
        if (k.tweak)
            k.tweak(view);
        const auto rows = voice::people_rows(sections[0], k.in_room ? &view : nullptr, 101, {});
        // Rowan is last in both situations: the only row of the server's list outside the room,
        // and the one after the user's own row inside it.
        const auto &person = rows.back();
        const auto snap =
            voice::snapshot(person, sections[0], sections, k.in_room ? &view : nullptr, k.deafen);
        ASSERT_TRUE(snap) << k.what;
        const auto menu = voice::person_menu(*snap);
        EXPECT_EQ(ids(menu), k.items) << k.what;
        EXPECT_EQ(menu[0].kind, MenuEntry::Kind::Heading);
        EXPECT_EQ(menu[0].text, "Rowan");
        if (k.items.contains("person-move")) {
            // The move item closes the menu whenever it is offered, so it can be taken from the
            // end.
            const auto &move = menu.back();
            ASSERT_EQ(move.entries.size(), 1u) << "neither the person's own channel nor a text channel";
            EXPECT_EQ(move.entries[0].args.value("channel").toLongLong(), 425);
            EXPECT_EQ(move.entries[0].action, int(voice::PersonAction::Move));
        }
    }
}

TEST(PersonMenu, TextsSayWhatAClickWouldDo) {
    // Filled by hand, without a room or sections, so the texts depend on these fields alone. The
    // empty label in both lists belongs to the volume item, which has no text of its own.
    voice::Snapshot s;
    s.user = "102";
    s.call = "c";
    s.identity = "102:a";
    s.name = "Rowan";
    s.moderate = true;
    s.deafen_supported = true;
    s.video = true;
    EXPECT_EQ(labels(voice::person_menu(s)),
              (QStringList{"Rowan", "Не слышать", "Не показывать видео", "", "Выключить микрофон",
                           "Отключить звук", "Отключить от канала"}))
        << "a community with one voice channel offers no move";
    // Every switch is turned over at once, and each text must change to the opposite action while
    // the order of the items stays the same.
    s.silenced = s.hidden = s.muted = s.deafened = true;
    s.video = false;
    EXPECT_EQ(labels(voice::person_menu(s)),
              (QStringList{"Rowan", "Снова слышать", "Показывать видео", "", "Вернуть микрофон",
                           "Вернуть звук", "Отключить от канала"}))
        << "a hidden video can be shown again even with the camera off";
}

// --- Dragging -----------------------------------------------------------------------------------------

TEST(DragAndDrop, OnlyModeratorsDragPeopleOfAKnownCallAndADropOnTheSameChannelIsNothing) {
    std::vector<store::Section> sections{voice_channel(424, {{"102", "Rowan"}, {"101", "Я"}}),
                                         voice_channel(425, {})};
    struct Case {
        const char *what;
        store::SpacePermissions rights;
        bool call;
        std::size_t row;
        bool draggable;
    };
    const Case cases[] = {
        {"a moderator drags a person", kManage, true, 0, true},
        {"an administrator too", kAdmin, true, 0, true},
        {"the user's own row", kManage, true, 1, false},
        {"a member without the right", 0x4000 | 0x8000, true, 0, false},
        {"a channel whose call is unknown", kManage, false, 0, false},
    };
    for (const auto &k : cases) {
        auto channel = sections[0];
        channel.rights = k.rights;
        const auto rows = voice::people_rows(channel, nullptr, 101, {});
        // The call goes only after the rows were built: a channel without a call yields no rows,
        // and `rows[k.row]` would then read past the end.
        if (!k.call)
            channel.call.reset();
        const auto snap = voice::snapshot(rows[k.row], channel, sections, nullptr, false);
        // Either step may refuse, the snapshot or `dragged`, and the test accepts both; the short
        // circuit keeps an empty snapshot from being dereferenced.
        EXPECT_EQ(snap && voice::dragged(*snap), k.draggable) << k.what;
    }

    // The last number is the channel the drag began in. `drop_rule` compares the target with it:
    // 424 gives nothing, 425 gives a move that carries the call and the user along.
    const voice::DraggedPerson rowan{"demo-voice-424", "102", "Rowan", 424};
    EXPECT_EQ(voice::drop_rule(rowan, 424), std::nullopt) << "dropped where the person is";
    EXPECT_EQ(voice::drop_rule(rowan, 425), (voice::Move{"demo-voice-424", "102", 425}));
}

// --- The screen-share picker --------------------------------------------------------------------------

TEST(SharePicker, RowsKeepTheBackEndsOrderAndIdsAndOnlyTheChosenQualityIsOffered) {
    wemb::calls::media::event::Sources sources;
    // The second id is 2^32 + 2. Cut to 32 bits it would turn into 2, and the row would name a
    // different source.
    sources.screens = {{7, "Экран 1"}, {0x1'0000'0002ull, "Второй монитор"}};
    settings::Settings s;
    auto plan = voice::picker_plan(sources, s, false);
    ASSERT_EQ(plan.screens.size(), 2);
    EXPECT_TRUE(plan.windows.isEmpty());
    EXPECT_EQ(plan.screens[0].id, "share-screen-7");
    EXPECT_EQ(plan.screens[1].id, "share-screen-4294967298") << "an id past 32 bits in full";
    EXPECT_EQ(plan.screens[1].label, "Показать: Второй монитор");
    EXPECT_EQ(plan.screens[1].icon, "monitor");

    QStringList enabled, disabled;
    // Heights and rates are sorted into two lists by whether they can be chosen, keeping their
    // order, so the two comparisons below cover all the chips at once.
    for (const auto &c : plan.heights + plan.rates) {
        (c.enabled ? enabled : disabled) << c.id;
        EXPECT_EQ(c.press.has_value(), c.enabled) << c.id.toStdString() << ": only a chip to be had presses";
    }
    EXPECT_EQ(plan.heights[0].press, voice::Chip::Press::Height720);
    EXPECT_EQ(plan.rates[0].press, voice::Chip::Press::Rate30);
    EXPECT_EQ(enabled, (QStringList{"share-720", "share-30"}));
    EXPECT_EQ(disabled, (QStringList{"share-1080", "share-source", "share-60"}));
    EXPECT_EQ(plan.heights[1].accessible, "1080p, пока недоступно");
    EXPECT_EQ(plan.heights[1].hint, "Пока недоступно");
    EXPECT_EQ(plan.heights[0].hint, "");

    EXPECT_FALSE(plan.switch_shown) << "where nothing can be hidden, no switch that does nothing";
    // The settings are untouched here, and the same settings give false further down where hiding
    // is possible. The plan therefore reports what will really happen, not just the stored wish.
    EXPECT_TRUE(plan.share_self);
    EXPECT_TRUE(plan.self_text.contains("нельзя скрыть"));

    // The same sources are reused with the screens removed, so each list is seen empty once while
    // the other is filled.
    sources.screens.clear();
    sources.windows = {{3, "Терминал"}};
    plan = voice::picker_plan(sources, s, true);
    EXPECT_TRUE(plan.screens.isEmpty());
    ASSERT_EQ(plan.windows.size(), 1);
    EXPECT_EQ(plan.windows[0].id, "share-window-3");
    EXPECT_EQ(plan.windows[0].icon, "app-window");
    EXPECT_TRUE(plan.switch_shown);
    EXPECT_FALSE(plan.share_self);
    EXPECT_TRUE(plan.self_text.startsWith("Выключено"));
    s.share_self = true;
    EXPECT_TRUE(voice::picker_plan(sources, s, true).self_text.startsWith("Включено"));
}

TEST(SharePicker, AScreenHidesTheProgramOnlyWhenAskedAndPossibleAndAWindowNever) {
    struct Case {
        bool window;
        bool share_self;
        bool can_hide;
        bool hide;
    };
    // Hiding takes three things together: a screen rather than a window, `share_self` off, and a
    // system that can hide. Only the first case has them all; the next three each break one
    // condition, and the last breaks all of them.
    const Case cases[] = {{false, false, true, true},
                          {false, true, true, false},
                          {true, false, true, false},
                          {false, false, false, false},
                          {true, true, false, false}};
    for (const auto &k : cases) {
        const auto c = voice::share_choice(k.window, 42, k.share_self, k.can_hide);
        // The source id passes through unchanged, and 720 and 30 are the height and rate whose
        // chips the picker offers as enabled.
        EXPECT_EQ(c, (voice::ShareChoice{k.hide, k.window, 42, 720, 30}))
            << k.window << k.share_self << k.can_hide;
    }
}

} // namespace
} // namespace wemb::shell
