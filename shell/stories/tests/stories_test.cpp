// The story viewer: its card and texts, stepping through authors on a hand-moved clock, and over the
// demo server a story that moves on by itself after 6 seconds and is marked read on the server.
#include "shell/stories/stories.hpp"
#include "shell/tests/support.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

using namespace std::chrono_literals;
using stories::Item;

// The four cases cover each limit. 700 - 48 = 652 and 652 × 0.5625 = 366.75. Heights 240 and 100
// leave 192 and 52, both raised to 200, which gives a width of 112.5. At 400 × 1000 the 9:16 width
// would be 535.5, so 400 - 120 = 280 wins.
TEST(StoryCard, NineBySixteenWithinTheWindow) {
    struct Case {
        double w, h, want_w, want_h;
    };
    for (const auto &c : {Case{1280, 700, 366.75, 652}, Case{1280, 240, 112.5, 200},
                          Case{400, 1000, 280, 952}, Case{1280, 100, 112.5, 200}}) {
        const QSizeF card = stories::card_size(c.w, c.h);
        EXPECT_DOUBLE_EQ(card.width(), c.want_w) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(card.height(), c.want_h) << c.w << "x" << c.h;
    }
}

// Pairs of values sit on both sides of each change of unit: 59 and 60 seconds, 3599 and 3600.
// Thirty hours stay in hours because there is no larger unit, and -500 is a date in the future.
TEST(StoryCard, AgeTexts) {
    const std::int64_t now = 1'800'000'000;
    struct Case {
        std::int64_t ago;
        const char *want;
    };
    for (const auto &c : {Case{59, "только что"}, Case{60, "1 мин назад"}, Case{3599, "59 мин назад"},
                          Case{3600, "1 ч назад"}, Case{30 * 3600, "30 ч назад"}, Case{-500, "только что"}}) {
        EXPECT_EQ(stories::age_text(now, std::uint32_t(now - c.ago)), QString::fromUtf8(c.want)) << c.ago;
    }
}

// Only the ids differ between the stories; the position helpers compare nothing else.
std::vector<Item> items(std::initializer_list<std::int64_t> ids) {
    std::vector<Item> out;
    for (auto id : ids)
        out.push_back(Item{id, 0, std::nullopt, std::nullopt, false, false});
    return out;
}

TEST(StoryCard, FirstUnreadAndTheStoryFoundAgainInANewList) {
    // The read mark 25 is not an id in the list. The comparison is "greater than", so 30 at
    // position 2 is found without an exact match.
    EXPECT_EQ(stories::first_unread(items({10, 20, 30, 40}), 25), 2u);
    EXPECT_EQ(stories::first_unread(items({10, 20}), 20), 0u) << "all read: the first";
    EXPECT_EQ(stories::first_unread({}, 0), 0u);
    // Position 2 holds id 3, which sits at position 4 of the new list.
    EXPECT_EQ(stories::relocated(items({1, 2, 3}), 2, items({7, 8, 9, 1, 3})), 4u);
    EXPECT_EQ(stories::relocated(items({1, 2, 3}), 2, items({7, 8})), 0u) << "gone: the first";
    // Position 5 is outside the old list, so there is no id to look for and the result is 0.
    EXPECT_EQ(stories::relocated(items({1}), 5, items({1, 2})), 0u);
    EXPECT_FALSE(stories::due(5900ms));
    EXPECT_TRUE(stories::due(6000ms));
}

// The last argument is the read mark, which decides the story the viewer opens on.
stories::Author author(std::int64_t user, std::initializer_list<std::int64_t> ids, std::int64_t read) {
    stories::Author a;
    a.user_id = user;
    a.name = QStringLiteral("Автор %1").arg(user);
    a.items = items(ids);
    a.max_read_id = read;
    return a;
}

// Walks two authors whose read marks differ on purpose: with 12 the first author opens on story
// 13, at position 2, and with 22 the second has nothing unread and opens at position 0.
TEST(StoryViewer, StepsThroughAuthorsAndMovesOnAfterSixSeconds) {
    testing::Offline offline;
    auto &shell = *offline.shell;
    auto &store = *offline.store;
    store.stories = {author(1, {11, 12, 13}, 12), author(2, {21, 22}, 22)};
    auto &viewer = stories::Stories::of(shell);
    viewer.open_at(5);
    EXPECT_FALSE(viewer.open()) << "no such entry";
    viewer.open_at(0);
    ASSERT_TRUE(viewer.open());
    testing::settle();
    EXPECT_EQ(viewer.watching()->story, 2u) << "the first unread story";
    viewer.step(1);
    EXPECT_EQ(viewer.watching()->author, 1u);
    EXPECT_EQ(viewer.watching()->story, 0u) << "all read: the first";
    viewer.step(-1);
    EXPECT_EQ(viewer.watching()->author, 0u);
    EXPECT_EQ(viewer.watching()->story, 2u) << "back to the previous author: its first unread, not its last";
    // Two steps back lead from position 2 to 0, so that the next one has nothing before it.
    viewer.step(-1);
    viewer.step(-1);
    ASSERT_EQ(viewer.watching()->story, 0u);
    // Taken right before the step, so the difference of one below belongs to that step alone.
    const auto generation = viewer.watching()->generation;
    viewer.step(-1);
    EXPECT_EQ(viewer.watching()->story, 0u) << "before the first story: the same story again";
    EXPECT_EQ(viewer.watching()->generation, generation + 1) << "and its 6 seconds start over";

    // The time counts from the last step back, which restarted it. At 5.9 s the tick finds the
    // story not yet due and arms another for 6.0 s; the further 200 ms carry the clock past that
    // one.
    offline.clock->advance(5900ms);
    testing::settle();
    EXPECT_EQ(viewer.watching()->story, 0u) << "5.9 s: not yet";
    offline.clock->advance(200ms);
    testing::settle();
    EXPECT_EQ(viewer.watching()->story, 1u) << "6 s: on at the next tick";

    // From position 1 of the first author the three steps go to its last story, then to the second
    // author's first, then to that author's last.
    viewer.step(1);
    viewer.step(1);
    viewer.step(1);
    ASSERT_EQ(viewer.watching()->author, 1u);
    ASSERT_EQ(viewer.watching()->story, 1u);
    viewer.step(1);
    EXPECT_FALSE(viewer.open()) << "past the last story of the last author";
}

// The first author has no stories and the second has one that is gone, so the two notes come from
// different branches of the plan.
TEST(StoryViewer, NotesForTheEmptyAndTheUnavailable) {
    testing::Offline offline;
    auto &store = *offline.store;
    stories::Author empty = author(3, {}, 0);
    stories::Author gone = author(4, {41}, 0);
    gone.items[0].gone = true;
    gone.items[0].video = true;
    store.stories = {empty, gone};
    auto &viewer = stories::Stories::of(*offline.shell);
    viewer.open_at(0);
    // The note for an empty author appears only once loading has ended, so the fetch has to be
    // answered before the plan is read.
    testing::settle();
    auto plan = viewer.plan(1280, 700, 0).value<stories::StoryPlan>();
    EXPECT_EQ(plan.body, stories::Stories::Note);
    EXPECT_EQ(plan.note, "Историй нет");
    EXPECT_TRUE(plan.segments.isEmpty());
    // Longer than one story's time, but with no story to show there is no tick to move the viewer
    // on.
    offline.clock->advance(7s);
    testing::settle();
    EXPECT_EQ(viewer.watching()->author, 0u) << "an author without stories waits for the user";
    // With an empty list any step forward is already past its end, so it goes straight to the next
    // author.
    viewer.step(1);
    plan = viewer.plan(1280, 700, 0).value<stories::StoryPlan>();
    EXPECT_EQ(plan.note, "История недоступна");
    // The bar shows for a caption or a video; here the video flag alone turns it on.
    EXPECT_TRUE(plan.bar && plan.video && plan.caption.isEmpty()) << "a video without caption: only its line";
    EXPECT_DOUBLE_EQ(plan.width, 366.75);
    EXPECT_DOUBLE_EQ(plan.height, 652);
}

// Both themes run against the same demo server, so the second pass starts with the read marks left
// by the first. The mark checks therefore use "at least" rather than equality.
TEST(StoryScenario, OverTheDemoAStoryMovesOnAndIsMarkedRead) {
    testing::Demo demo;
    for (bool light : {true, false}) {
        testing::DemoWindow w(demo, light);
        ASSERT_TRUE(w.shell);
        auto &h = w.h;
        auto &store = w.store();
        ASSERT_TRUE(testing::until([&] { return !store.stories.empty(); }));
        std::size_t index = 0;
        // Looks for an author with two stories instead of relying on a fixed position; the
        // assertion after the loop must come before the index is used.
        while (index < store.stories.size() && store.stories[index].items.size() < 2)
            ++index;
        ASSERT_LT(index, store.stories.size()) << "an author with two stories";
        const std::int64_t user = store.stories[index].user_id;
        w.shell->go_home();
        const QString tile = QStringLiteral("story-author-%1").arg(user);
        ASSERT_TRUE(h.wait_until([&] { return h.find(tile) && h.find(tile)->isVisible(); }));
        ASSERT_TRUE(h.click(tile));
        auto &viewer = stories::Stories::of(*w.shell);
        ASSERT_TRUE(viewer.open());
        ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "story-viewer"); }));
        // Waits for the fetch, because it may move the position and the story is reported as
        // watched only after it. Reading the position and id earlier could pick a story that was
        // never reported.
        ASSERT_TRUE(testing::until([&] { return !viewer.watching()->loading; }));
        const std::size_t first = viewer.watching()->story;
        const std::int64_t shown = viewer.watching()->items[first].id;
        ASSERT_TRUE(h.wait_until([&] { return h.find("story-picture")->isVisible(); }));
        auto *progress = h.find("story-progress");
        ASSERT_NE(progress, nullptr);
        const auto plan = viewer.plan(1280, 800, 0).value<stories::StoryPlan>();
        EXPECT_EQ(plan.segments.size(), qsizetype(viewer.watching()->items.size()));
        EXPECT_GT(progress->height(), 0) << "one segment a story";
        h.screenshot(light ? "story-viewer-light" : "story-viewer-dark");

        // It moves on by itself after 6 s and the story shown is read on the server.
        ASSERT_TRUE(testing::until(
            [&] {
                // open() is tested first: once the viewer has closed there is no state, and
                // reading the story or author through the empty optional would be undefined.
                return !viewer.open() || viewer.watching()->story != first ||
                       viewer.watching()->author != index;
            },
            30s));
        // Starts as false, so the check also fails if the author is missing from the feed. It runs
        // before the viewer closes, and so sees the mark before that reload is requested.
        bool marked = false;
        for (const auto &a : store.stories)
            if (a.user_id == user)
                marked = a.max_read_id >= shown;
        EXPECT_TRUE(marked) << "the read mark is kept";
        ASSERT_TRUE(h.press("escape"));
        EXPECT_FALSE(viewer.open());
        // Closing reloads the feed: the server's own read mark comes back with it.
        ASSERT_TRUE(testing::until([&] {
            for (const auto &a : store.stories)
                if (a.user_id == user)
                    return a.max_read_id >= shown;
            return false;
        }));
        // Emptied first so that the wait below ends only with a newly loaded list; the old one
        // would satisfy it at once.
        store.stories.clear();
        store.load_stories();
        ASSERT_TRUE(testing::until([&] { return !store.stories.empty(); }));
        for (const auto &a : store.stories) {
            if (a.user_id == user) {
                EXPECT_GE(a.max_read_id, shown) << "the demo server keeps the mark";
            }
        }
    }
}

} // namespace
} // namespace wemb::shell
