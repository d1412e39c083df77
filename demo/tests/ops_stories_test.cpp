// The fixed demo stories: the feed, one author's ring, reading and the free-form request keys.
#include "demo/operations/outcome.hpp"
#include "demo/tests/util.hpp"

#include <google/protobuf/struct.pb.h>

#include <cmath>
#include <limits>

namespace wemb_demo::testing::ops_stories {
namespace {

using state::Id;
namespace pb = google::protobuf;

pb::Value number(double n) {
    pb::Value v;
    v.set_number_value(n);
    return v;
}
pb::Value text(std::string s) {
    pb::Value v;
    v.set_string_value(std::move(s));
    return v;
}

// Keys are written through operator[], so a repeated key keeps its last value. Values are copied,
// since the elements of an initializer list are const.
pb::Struct request(std::initializer_list<std::pair<const char *, pb::Value>> fields) {
    pb::Struct s;
    for (const auto &[key, value] : fields)
        (*s.mutable_fields())[key] = value;
    return s;
}

v1::ClientFrame feed() {
    v1::ClientFrame f;
    f.mutable_stories_feed();
    return f;
}
v1::ClientFrame peer(pb::Struct body) {
    v1::ClientFrame f;
    *f.mutable_stories_peer() = std::move(body);
    return f;
}
v1::ClientFrame get(pb::Struct body) {
    v1::ClientFrame f;
    *f.mutable_stories_get() = std::move(body);
    return f;
}
// Ids travel as doubles, which hold whole numbers exactly up to 2^53. The ids used here are far
// below that.
v1::ClientFrame read(Id user, Id max_id) {
    v1::ClientFrame f;
    *f.mutable_stories_read() = request(
        {{"user_id", number(static_cast<double>(user))}, {"max_id", number(static_cast<double>(max_id))}});
    return f;
}

// Keeps the order of the feed, so comparing the result checks sorting as well as membership.
std::vector<Id> authors(const v1::StoriesFeedResult &r) {
    std::vector<Id> out;
    for (const auto &p : r.peers())
        out.push_back(p.user_id());
    return out;
}

// A template because the feed, peer and get results are different types that each have a users
// list.
template <class Result> std::vector<Id> users(const Result &r) {
    std::vector<Id> out;
    for (const auto &p : r.users())
        out.push_back(p.id());
    return out;
}

// Authors in table order. It serves both as the feed order of an untouched world and as the users
// list that the answers carry, whichever author was asked for.
const std::vector<Id> kAuthors = {102, 104, 106};

// One message covers each refusal, including a read request whose author is fine but whose max_id
// is not.
void expect_no_author(const operations::Outcome &o) {
    ASSERT_TRUE(o.response && o.response->has_error());
    EXPECT_EQ(o.response->error().code(), 400);
    EXPECT_EQ(o.response->error().message(), "Нужен автор.");
}

TEST(DemoStories, TheFeedListsUnreadAuthorsFirstWithTheirWholeRings) {
    auto s = make_world(quiet_options());
    auto o = operations::handle(s, feed());
    ASSERT_TRUE(o.response && o.response->has_stories_feed());
    const auto &r = o.response->stories_feed();
    EXPECT_EQ(authors(r), kAuthors);
    EXPECT_EQ(users(r), kAuthors);
    EXPECT_EQ(r.users(0).name(), "Rowan Tilbury");
    ASSERT_EQ(r.peers_size(), 3);
    std::vector<std::uint32_t> counts;
    std::vector<Id> ids;
    for (const auto &p : r.peers()) {
        counts.push_back(p.count());
        EXPECT_EQ(p.max_read_id(), 0);
        // The newest id is that of the last story, so a ring has to stay in ascending order.
        EXPECT_EQ(p.max_id(), p.stories(p.stories_size() - 1).id());
        EXPECT_FALSE(p.has_close_friends());
        for (const auto &story : p.stories())
            ids.push_back(story.id());
    }
    // Two, three and one stories split the six consecutive ids: 102 has 9001 and 9002, 104 has
    // 9003 to 9005, and 106 has 9006.
    EXPECT_EQ(counts, (std::vector<std::uint32_t>{2, 3, 1}));
    EXPECT_EQ(ids, (std::vector<Id>{9001, 9002, 9003, 9004, 9005, 9006}));
    // Tests presence rather than value: these optional fields must be left out, not sent as false
    // or zero.
    EXPECT_FALSE(r.has_state() || r.has_not_modified() || r.has_hidden_count());
    EXPECT_TRUE(o.changes.empty());

    // Read to the end, 102 goes last; a lower mark later keeps the higher one.
    auto marked = operations::handle(s, read(102, 9002));
    ASSERT_TRUE(marked.response && marked.response->has_stories_read());
    EXPECT_EQ(marked.response->stories_read().max_read_id(), 9002);
    EXPECT_EQ(authors(operations::handle(s, feed()).response->stories_feed()),
              (std::vector<Id>{104, 106, 102}));
    EXPECT_EQ(operations::handle(s, read(102, 9001)).response->stories_read().max_read_id(), 9002);
    // The mark is kept per author in the state, and the next feed takes its order from it.
    EXPECT_EQ(s.story_seen.at(102), 9002);

    // Partly read is still unread; 106 read through goes behind 104 but keeps table order with 102.
    operations::handle(s, read(104, 9004));
    operations::handle(s, read(106, 9006));
    EXPECT_EQ(authors(operations::handle(s, feed()).response->stories_feed()),
              (std::vector<Id>{104, 102, 106}));

    // The single ring is built from the same marks as the feed, so it shows 9002 as read after the
    // requests above.
    auto ring = operations::handle(s, peer(request({{"user_id", number(102)}})));
    ASSERT_TRUE(ring.response && ring.response->has_stories_peer());
    const auto &p = ring.response->stories_peer();
    EXPECT_EQ(p.user_id(), 102);
    EXPECT_EQ(p.max_id(), 9002);
    EXPECT_EQ(p.max_read_id(), 9002);
    EXPECT_EQ(p.stories_size(), 2);
    EXPECT_FALSE(p.close_friends() || p.hidden() || p.notify());
    EXPECT_EQ(users(p), kAuthors);
}

TEST(DemoStories, StoriesAreMadeFromTheClock) {
    auto s = make_world(quiet_options());
    // One story id is requested, but the whole ring of three comes back: the author alone decides
    // what is returned.
    auto o = operations::handle(s, get(request({{"user_id", number(104)}, {"story_ids", text("9003")}})));
    ASSERT_TRUE(o.response && o.response->has_stories_get());
    const auto &r = o.response->stories_get();
    ASSERT_EQ(r.stories_size(), 3);
    EXPECT_EQ(users(r), kAuthors);
    EXPECT_FALSE(r.has_next_cursor() || r.has_highlight_id() || r.has_user_id());
    const auto &lake = r.stories(0);
    EXPECT_EQ(lake.id(), 9003);
    EXPECT_EQ(lake.user_id(), 104);
    EXPECT_EQ(lake.date(), kClock - 6 * 3600);
    // A story expires 86400 seconds, one day, after its date, so both times move with the world's
    // clock.
    EXPECT_EQ(lake.expires_at(), lake.date() + 86400);
    EXPECT_EQ(lake.caption(), "Озеро утром");
    EXPECT_EQ(lake.media().kind(), "photo");
    EXPECT_EQ(lake.media().url(), "demo-story:2");
    EXPECT_EQ(lake.media().poster(), "demo-story:2");
    EXPECT_EQ(lake.media().thumb(), "");
    EXPECT_EQ(lake.media().width(), 540u);
    EXPECT_EQ(lake.media().height(), 960u);
    EXPECT_FALSE(lake.media().has_duration_ms() || lake.media().has_file());
    EXPECT_TRUE(lake.allow_sharing() && lake.active() && lake.can_reply());
    EXPECT_FALSE(lake.has_edited() || lake.has_audience() || lake.has_views() || lake.has_skipped());
    EXPECT_EQ(r.stories(2).caption(), "Долина");

    auto first = operations::handle(s, get(request({{"user_id", number(102)}}))).response->stories_get();
    // The oldest story is 28800 seconds, eight hours, behind the clock. The early-clock case below
    // depends on this distance.
    EXPECT_EQ(first.stories(0).date(), kClock - 28800);
    EXPECT_EQ(first.stories(0).expires_at(), kClock - 28800 + 86400);
    EXPECT_EQ(first.stories(1).media().url(), "demo-story:6");
    EXPECT_EQ(operations::handle(s, get(request({{"user_id", number(106)}})))
                  .response->stories_get()
                  .stories(0)
                  .date(),
              kClock - 3 * 3600);

    // Below eight hours of clock the oldest dates stop at 0.
    s.clock = 7200;
    auto early = operations::handle(s, feed()).response->stories_feed();
    // At clock 7200 the date would be 7200 - 28800, below zero, so it is held at 0. The expiry is
    // then counted from the held date, giving 86400. The story of 106 is 10800 seconds old and is
    // held at 0 as well.
    EXPECT_EQ(early.peers(0).stories(0).date(), 0u);
    EXPECT_EQ(early.peers(0).stories(0).expires_at(), 86400u);
    EXPECT_EQ(early.peers(2).stories(0).date(), 0u);

    // Without an author there are no stories, but still the authors.
    auto none = operations::handle(s, get({})).response->stories_get();
    // A get request without an author is answered with an empty list, whereas peer and read refuse
    // it.
    EXPECT_EQ(none.stories_size(), 0);
    EXPECT_EQ(users(none), kAuthors);
}

TEST(DemoStories, TheAuthorKeyReadsNumbersAndDecimalTexts) {
    struct Case {
        const char *name;
        // No value means the key is left out of the request, which is a different input from a key
        // holding null. Both are in the table.
        std::optional<pb::Value> value;
        std::optional<Id> author; // none: refused
    };
    pb::Value flag;
    flag.set_bool_value(true);
    pb::Value nothing;
    nothing.set_null_value(pb::NULL_VALUE);
    // Numbers are lenient: fractions are cut toward zero, NaN becomes 0, and values out of range
    // stop at the limits of Id. Texts are strict: at most one sign, then digits to the end. So
    // 2^63 as a number gives the largest Id, while the same value as text is refused.
    const std::vector<Case> cases = {
        {"number", number(104), 104},
        {"fraction", number(104.9), 104},
        {"negative fraction", number(-3.7), -3},
        {"NaN", number(std::nan("")), 0},
        {"huge", number(1e300), std::numeric_limits<Id>::max()},
        {"2^63", number(9223372036854775808.0), std::numeric_limits<Id>::max()},
        {"-2^63", number(-9223372036854775808.0), std::numeric_limits<Id>::min()},
        {"text", text("104"), 104},
        {"plus", text("+104"), 104},
        {"minus", text("-9223372036854775808"), std::numeric_limits<Id>::min()},
        {"letters", text("104a"), std::nullopt},
        {"lone sign", text("+"), std::nullopt},
        {"two signs", text("+-5"), std::nullopt},
        {"empty text", text(""), std::nullopt},
        {"spaces", text(" 104"), std::nullopt},
        {"too large", text("9223372036854775808"), std::nullopt},
        {"bool", flag, std::nullopt},
        {"null", nothing, std::nullopt},
        {"missing", std::nullopt, std::nullopt},
    };
    auto s = make_world(quiet_options());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pb::Struct body;
        if (c.value)
            (*body.mutable_fields())["user_id"] = *c.value;
        auto o = operations::handle(s, peer(body));
        // A refused case has no ring to inspect, so the loop moves on before the checks below.
        if (!c.author) {
            expect_no_author(o);
            continue;
        }
        ASSERT_TRUE(o.response && o.response->has_stories_peer());
        EXPECT_EQ(o.response->stories_peer().user_id(), *c.author);
        // Being readable as an id does not make it a known author: -3, 0 and the two limits are
        // accepted and get an empty ring.
        EXPECT_EQ(o.response->stories_peer().stories_size(), *c.author == 104 ? 3 : 0);
    }
}

TEST(DemoStories, AnAuthorWithoutStoriesAndTheRefusalsOfReading) {
    auto s = make_world(quiet_options());
    auto o = operations::handle(s, peer(request({{"user_id", number(103)}})));
    ASSERT_TRUE(o.response && o.response->has_stories_peer());
    const auto &p = o.response->stories_peer();
    EXPECT_EQ(p.user_id(), 103);
    // For an author without stories both marks are absent, not zero.
    EXPECT_FALSE(p.has_max_id() || p.has_max_read_id());
    EXPECT_EQ(p.stories_size(), 0);
    EXPECT_EQ(users(p), kAuthors);

    // Reading needs both keys. Each body leaves one out or gives it an unreadable text, while the
    // other stays valid.
    for (const auto &body : {request({{"user_id", number(102)}}), request({{"max_id", number(9002)}}),
                             request({{"user_id", text("x")}, {"max_id", number(9002)}}),
                             request({{"user_id", number(102)}, {"max_id", text("")}})}) {
        expect_no_author([&] {
            v1::ClientFrame f;
            *f.mutable_stories_read() = body;
            return operations::handle(s, f);
        }());
    }
    // Checked once after the loop: had one of the four refusals stored a mark, the map would not
    // be empty.
    EXPECT_TRUE(s.story_seen.empty());

    // Any author is accepted, and the keys may be texts.
    v1::ClientFrame f;
    *f.mutable_stories_read() = request({{"user_id", text("555")}, {"max_id", text("+12")}});
    // 555 has no stories, yet its mark is stored and returned. The plus sign in "+12" is accepted,
    // as in the author key.
    EXPECT_EQ(operations::handle(s, f).response->stories_read().max_read_id(), 12);
    EXPECT_EQ(s.story_seen.at(555), 12);

    // The ids text is not a number, and the request still succeeds.
    v1::ClientFrame view;
    *view.mutable_stories_view() = request({{"story_ids", text("whatever")}});
    auto viewed = operations::handle(s, view);
    ASSERT_TRUE(viewed.response && viewed.response->has_stories_view());
    // The tag is 105 * 8 + 2 = 842, which takes two bytes as a varint, and the zero length takes
    // one. An id in the request would add to this if echoed, so none is set.
    EXPECT_EQ(viewed.response->ByteSizeLong(), 3u); // the empty record alone (field 105)
}

TEST(DemoStories, TheFeedOverTheLink) {
    wemb_runtime::Runtime rt("demo-test", 2);
    DemoServer server(quiet_options());
    auto link = run(rt, server.connect(boost::urls::url("wss://ignored.invalid/")));
    ASSERT_TRUE(link.has_value());
    auto mark = read(104, 9005);
    mark.set_id(3);
    // The mark must go out before the feed request, because the order checked at the end depends
    // on it. Both are sent before an answer is read.
    link->sender.send(frame_bytes(mark));
    auto frame = feed();
    frame.set_id(4);
    link->sender.send(frame_bytes(frame));

    auto marked = run(rt, next_frame(*link));
    ASSERT_TRUE(marked && marked->has_response());
    // Answers come back in the order of the requests, so id 3 is expected first and id 4 second.
    EXPECT_EQ(marked->response().id(), 3u);
    EXPECT_EQ(marked->response().stories_read().max_read_id(), 9005);
    auto answer = run(rt, next_frame(*link));
    ASSERT_TRUE(answer && answer->has_response() && answer->response().has_stories_feed());
    EXPECT_EQ(answer->response().id(), 4u);
    // 9005 is the last story of 104, so that author is fully read and moves behind 102 and 106.
    EXPECT_EQ(authors(answer->response().stories_feed()), (std::vector<Id>{102, 106, 104}));
}

} // namespace
} // namespace wemb_demo::testing::ops_stories
