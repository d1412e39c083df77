/*
 * Checks how missed events are caught up with: payload values become ids, events become actions,
 * and an answer becomes a list of actions with a new pts and perhaps a next request. The steps
 * build on one another, so a value that cannot be read marks its event as malformed, and such an
 * event turns the answer into a reload. The last test covers the search query and its paging,
 * which stand apart from this.
 */
#include "proto/rules/catch_up.hpp"

#include <gtest/gtest.h>

namespace wemb_proto::rules::catch_up {
namespace {

// Takes ready values instead of integers, so that a test can mix numbers with texts and pass in
// unreadable ones.
v1::DifferenceEvent purge(google::protobuf::Value user, google::protobuf::Value up_to) {
    v1::DifferenceEvent event;
    event.set_kind("purge");
    (*event.mutable_payload()->mutable_fields())["user"] = std::move(user);
    (*event.mutable_payload()->mutable_fields())["up_to"] = std::move(up_to);
    return event;
}

google::protobuf::Value number(double n) {
    google::protobuf::Value v;
    v.set_number_value(n);
    return v;
}
google::protobuf::Value text(std::string s) {
    google::protobuf::Value v;
    v.set_string_value(std::move(s));
    return v;
}

TEST(CatchUp, PayloadIdsAreIntegralAndExact) {
    struct Case {
        google::protobuf::Value value;
        std::optional<std::int64_t> expected;
    };
    google::protobuf::Value null_value;
    null_value.set_null_value(google::protobuf::NULL_VALUE);
    // Doubles hold every integer only up to 2^53, which is 9007199254740992 and the last number
    // accepted. Above it some are skipped: 9007199254740993 has no double, so 9007199254740994 is
    // refused although it has one. Nothing is cut or clamped either, unlike in the audit log: 42.5
    // and 1e300 give no id.
    const Case cases[] = {
        {number(42), 42},
        {number(-42), -42},
        {number(9007199254740992.0), 9007199254740992},
        {number(9007199254740994.0), std::nullopt}, // beyond 2^53
        {number(-9007199254740994.0), std::nullopt},
        {number(42.5), std::nullopt},
        {number(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
        {number(std::numeric_limits<double>::infinity()), std::nullopt},
        {number(1e300), std::nullopt},
        {text("42"), 42},
        {text("-7"), -7},
        {text("4x"), std::nullopt},
        {text(""), std::nullopt},
        {text("99999999999999999999"), std::nullopt},
        {null_value, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(payload_id(c.value), c.expected) << c.value.DebugString();
    }
}

TEST(CatchUp, PurgeReadsNumbersAndTextsAlike) {
    const auto a = read_event(purge(text("42"), number(100)));
    const auto b = read_event(purge(number(42), text("100")));
    // Both must hold an action before the lines below dereference them.
    ASSERT_TRUE(a.action && b.action);
    const auto &pa = std::get<PurgeMessages>(*a.action);
    const auto &pb = std::get<PurgeMessages>(*b.action);
    EXPECT_EQ(pa.user, 42);
    EXPECT_EQ(pa.up_to, 100);
    EXPECT_EQ(pb.user, pa.user);
    EXPECT_EQ(pb.up_to, pa.up_to);

    const auto bad = read_event(purge(number(42), number(1e300)));
    EXPECT_FALSE(bad.action); // never purges on a value it cannot trust
    EXPECT_TRUE(bad.malformed);

    // A field that is missing gives no action but is not malformed; that mark is for a value that
    // is there and cannot be read.
    v1::DifferenceEvent missing;
    missing.set_kind("purge");
    (*missing.mutable_payload()->mutable_fields())["user"] = number(42);
    const auto without_up_to = read_event(missing);
    EXPECT_FALSE(without_up_to.action);
    EXPECT_FALSE(without_up_to.malformed);
}

TEST(CatchUp, EventKinds) {
    v1::DifferenceEvent event;
    event.set_kind("edit");
    EXPECT_FALSE(read_event(event).action); // without a message nothing changes
    event.mutable_message()->set_id(5);
    EXPECT_EQ(std::get<StoreMessage>(*read_event(event).action).message.id(), 5);

    v1::DifferenceEvent gone;
    gone.set_kind("delete");
    EXPECT_FALSE(read_event(gone).action);
    gone.add_message_ids(1);
    gone.add_message_ids(2);
    EXPECT_EQ(std::get<RemoveMessages>(*read_event(gone).action).ids, (std::vector<std::int64_t>{1, 2}));

    v1::DifferenceEvent read;
    read.set_kind("read");
    // Reader 0 is a value like any other and does not keep the mark from being read.
    read.set_reader_id(0);
    read.set_read_id(9);
    EXPECT_EQ(std::get<ReadMark>(*read_event(read).action).read_id, 9);

    // A kind without anything to apply is passed over quietly and not reported as malformed.
    v1::DifferenceEvent members;
    members.set_kind("members");
    EXPECT_FALSE(read_event(members).action);
    EXPECT_FALSE(read_event(members).malformed);
}

TEST(CatchUp, LoopEndsOnEveryAnswerKind) {
    const sending::Features events{{"events"}};
    EXPECT_FALSE(start(5, std::nullopt, events)); // no number: reload instead
    // A known number is not enough: without the "events" feature there is no request either.
    EXPECT_FALSE(start(5, 10, sending::Features{}));
    const auto asked = start(5, 10, events);
    ASSERT_TRUE(asked);

    // Asked from 10, the answer moves to 12 and promises more, so its actions are applied and the
    // next request starts at 12.
    v1::DifferenceResult more;
    more.set_pts(12);
    more.set_more(true);
    auto *e = more.add_events();
    e->set_kind("delete");
    e->add_message_ids(3);
    const auto step = on_answer(*asked, more);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->actions.size(), 1u);
    EXPECT_EQ(step->pts, 12);
    ASSERT_TRUE(step->next);
    EXPECT_EQ(step->next->pts(), 12);

    // More is promised but the number stays at 10. Going on would ask the same question for ever,
    // so this is an error.
    v1::DifferenceResult stuck;
    stuck.set_pts(10);
    stuck.set_more(true);
    const auto bad = on_answer(*asked, stuck);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text, "Некорректный ответ сервера.");

    // The same number without a promise of more is fine: nothing was missed and the loop ends.
    v1::DifferenceResult done;
    done.set_pts(10);
    const auto idle = on_answer(*asked, done);
    ASSERT_TRUE(idle);
    EXPECT_TRUE(idle->actions.empty());
    EXPECT_FALSE(idle->next);
    EXPECT_EQ(idle->pts, 10);

    // A copy that still has the event, the number and the promise of more, to show that a reload
    // drops all three.
    v1::DifferenceResult too_long = more;
    too_long.set_too_long(true);
    const auto reload = on_answer(*asked, too_long);
    ASSERT_TRUE(reload);
    EXPECT_TRUE(reload->reload);
    EXPECT_TRUE(reload->actions.empty());
    EXPECT_FALSE(reload->pts);
    EXPECT_FALSE(reload->next);

    // A single unreadable event makes the client reload, and none of the answer's actions are
    // handed out.
    v1::DifferenceResult odd;
    odd.set_pts(11);
    *odd.add_events() = purge(text("x"), number(1));
    const auto marked = on_answer(*asked, odd);
    ASSERT_TRUE(marked);
    EXPECT_TRUE(marked->reload);
    EXPECT_TRUE(marked->actions.empty());
}

TEST(SearchAll, QueryAndPaging) {
    EXPECT_FALSE(search_all("   "));
    EXPECT_EQ(search_all("  ab  ")->query(), "ab");
    std::string long_query;
    // 130 characters of two bytes are 260 bytes, just over what is kept.
    for (int i = 0; i < 130; ++i) {
        long_query += "\xD0\x96";
    }
    EXPECT_EQ(search_all(long_query)->query().size(), 256u); // 128 two-byte characters, never half of one

    const auto first = search_all("ab");
    v1::SearchAllResult page;
    EXPECT_FALSE(next_search_page(*first, page));
    // A cursor that is set asks for another page even when it is empty; only a missing one, as
    // above, ends the search.
    page.set_next_cursor("");
    const auto next = next_search_page(*first, page);
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->has_cursor());
    EXPECT_EQ(next->query(), "ab");
}

} // namespace
} // namespace wemb_proto::rules::catch_up
