/*
 * Holds the account and app-presence rules to small examples built in memory. The colour, typing
 * and presence tests drive objects that keep state, so their steps depend on order: an answer
 * settles the batch last handed out, and a typing notice is judged by when its chat last sent one.
 * The report and card checks are plain calls, where an empty optional means there is nothing to
 * send.
 */
#include "proto/rules/account_settings.hpp"
#include "proto/rules/app_presence.hpp"

#include <gtest/gtest.h>

namespace wemb_proto::rules {
namespace {

TEST(Colors, CountedFromIdAndLearnedInBatches) {
    const std::pair<std::int64_t, int> cases[] = {{10, 3}, {13, 6}, {14, 0}, {0, 0},
                                                  {7, 0},  {-1, 6}, {-8, 6}};
    // The colour is the id modulo 7, brought into 0 to 6: 10 gives 3 and 14 gives 0. C++'s own %
    // would give -1 for both -1 and -8, so the negative rows hold the correction to 6.
    for (const auto &[id, color] : cases) {
        EXPECT_EQ(account::color_from_id(id), color) << id;
    }
    // Out of range gives no request, 0 is a real choice and is set in the message, and nullopt
    // gives a request with the colour left unset.
    EXPECT_FALSE(account::profile_color(7));
    EXPECT_TRUE(account::profile_color(0)->has_color());
    EXPECT_FALSE(account::profile_color(std::nullopt)->has_color());

    account::Colors colors;
    // 450 ids leave in batches of 200, 200 and 50, the sizes checked below; an extra id from the
    // two notes that follow would show up as 51 in the last one.
    for (std::int64_t id = 1; id <= 450; ++id) {
        colors.note(id);
    }
    colors.note(5);  // once only
    colors.note(-3); // never asked
    auto first = colors.next_request();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->user_ids_size(), 200);
    EXPECT_FALSE(colors.next_request()); // one under way
    // After a failure the same ids are asked again from id 1, so a lost request loses no colours.
    colors.failed();
    first = colors.next_request();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->user_ids(0), 1);
    v1::ProfileColorsResult result;
    auto add = [&](std::int64_t id, int color) {
        auto *entry = result.add_colors();
        entry->set_user_id(id);
        entry->set_color(color);
    };
    add(10, 0);  // the first colour, chosen
    add(11, 7);  // out of range: counted from the id
    add(999, 2); // not asked: ignored
    // The answer closes the whole batch of ids 1 to 200, even those it does not list, so the next
    // request moves on to the following ids.
    colors.answered(result);
    // Counting from the id would give 3 here, so 0 can only have come from the answer.
    EXPECT_EQ(colors.color(10), 0);
    EXPECT_EQ(colors.color(11), account::color_from_id(11));
    EXPECT_EQ(colors.color(999), account::color_from_id(999));
    EXPECT_EQ(colors.next_request()->user_ids_size(), 200);
    colors.answered({});
    EXPECT_EQ(colors.next_request()->user_ids_size(), 50);

    // A colour that an answer no longer lists is forgotten.
    account::Colors again;
    again.note(10);
    again.next_request();
    again.answered(result);
    EXPECT_EQ(again.color(10), 0);
}

TEST(Reports, TargetReasonAndOutcome) {
    // Presence and not value makes a target: message id 0 still counts as given.
    EXPECT_TRUE(account::report(0, std::nullopt, "spam")->has_message_id());
    const auto chat = account::report(std::nullopt, 5, "abuse");
    ASSERT_TRUE(chat);
    EXPECT_FALSE(chat->has_message_id());
    EXPECT_FALSE(account::report(1, 5, "spam")->has_conversation_id()); // one target only
    EXPECT_FALSE(account::report(std::nullopt, std::nullopt, "spam"));
    EXPECT_FALSE(account::report(1, std::nullopt, "rude"));
    v1::ReportResult result;
    EXPECT_FALSE(account::report_outcome(result)); // reported: false is a failure
    result.set_reported(true);
    EXPECT_TRUE(account::report_outcome(result));
    // The second argument wins unless it is empty, so a blank value does not wipe the setting.
    EXPECT_EQ(account::privacy_after("friends", ""), "friends");
    EXPECT_EQ(account::privacy_after("friends", "everyone"), "everyone");
}

TEST(Typing, ThrottleAndStop) {
    using namespace std::chrono_literals;
    account::Typing typing;
    // Times are passed in as offsets from a fixed point, so nothing here waits on a real clock.
    const auto t0 = account::Typing::Clock::time_point{} + 100s;
    EXPECT_FALSE(typing.text_changed(1, "   ", t0)); // blank sends no true
    EXPECT_FALSE(typing.stopped(1, t0));             // no true yet: no false
    EXPECT_TRUE(typing.text_changed(1, "a", t0)->typing());
    // A repeat after 3 s is held back and one after 4 s goes out, which restarts the count for
    // that chat alone.
    EXPECT_FALSE(typing.text_changed(1, "ab", t0 + 3s));
    EXPECT_TRUE(typing.text_changed(1, "abc", t0 + 4s));
    EXPECT_TRUE(typing.text_changed(2, "x", t0 + 4s)); // another chat
    const auto stop = typing.stopped(1, t0 + 9s);      // 5 s after the last true
    ASSERT_TRUE(stop);
    EXPECT_FALSE(stop->typing());
    EXPECT_FALSE(typing.stopped(2, t0 + 10s)); // 6 s: too late for a false
    typing.text_changed(3, "x", t0);
    // Emptying the text acts as a stop. The false leaves after only 1 s, so the throttle holds
    // back repeated trues and not the stop.
    EXPECT_FALSE(typing.text_changed(3, "", t0 + 1s)->typing());
}

TEST(Apps, CardsAndPresence) {
    EXPECT_FALSE(apps::activity(std::nullopt).has_app_id());
    EXPECT_TRUE(apps::activity("").has_app_id());

    const std::vector<std::string> none;
    // No text, an empty list and false together make a removal; turning the flag to true is enough
    // to make it a card again.
    const auto removal = apps::app_card(9, std::nullopt, none, false);
    ASSERT_TRUE(removal);
    EXPECT_TRUE(apps::removes_card(*removal));
    EXPECT_FALSE(apps::removes_card(*apps::app_card(9, std::nullopt, none, true)));
    EXPECT_EQ(apps::app_card(9, "  Ход белых  ", none, false)->text(), "Ход белых");
    // Sixty two-byte characters take 120 bytes and still pass, so the limit counts characters; the
    // added "a" below makes 61 and fails.
    std::string sixty;
    for (int i = 0; i < 60; ++i) {
        sixty += "\xD0\x96";
    }
    EXPECT_TRUE(apps::app_card(9, sixty, none, false));
    // Refused are blank text, too long text, control characters (also the two-byte one) and bytes
    // that are not UTF-8. The literal before "b" is split because \x85b would be read as one hex
    // escape.
    for (const std::string &bad : {std::string("   "), sixty + "a", std::string("a\nb"), std::string("a\x7f"),
                                   std::string("a\xC2\x85"
                                               "b"),
                                   std::string("\xFF")}) {
        EXPECT_FALSE(apps::app_card(9, bad, none, false)) << bad;
    }

    apps::Presence presence;
    v1::AppPresent present;
    present.set_conversation_id(1);
    present.set_message_id(2);
    present.add_users(3);
    present.add_users(4);
    presence.update(present);
    EXPECT_EQ(presence.people(1, 2), (std::vector<std::int64_t>{3, 4}));
    // An update carries the full list of users for its message, so one without users clears the
    // entry.
    present.clear_users();
    presence.update(present);
    EXPECT_TRUE(presence.people(1, 2).empty());
    // Somebody has to be present again first, or the replacement below would have nothing to
    // clear.
    present.add_users(5);
    presence.update(present);
    presence.replace(1, v1::AppPresentList{}); // the chat's apps are all empty now
    EXPECT_TRUE(presence.people(1, 2).empty());
}

} // namespace
} // namespace wemb_proto::rules
