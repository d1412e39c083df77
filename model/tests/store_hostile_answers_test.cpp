// Answers a hostile server sends, made from the schema with lists of a hundred thousand and strings of a
// megabyte: the friends list, a people search, a link's preview, the stories strip and one author's ring
// keep their bound, cut where the answer is decoded, the strip finds each author's name among a feed of
// thousands, and a refusal's words are cut to one line.
#include "model/tests/store_ops_support.hpp"
#include "proto/codec.hpp"
#include "proto/tests/hostile/records.hpp"

namespace wemb::store {
namespace {

using namespace testing;
namespace made = wemb_proto::hostile;

v1::Response made_answer(const std::string &record, std::size_t count,
                         const google::protobuf::Message *seed = nullptr) {
    for (const auto &d : made::decoded())
        if (d.name() == record)
            return made::frame(d, made::Shape{.count = count}, 0, seed).response();
    ADD_FAILURE() << "no record " << record;
    return {};
}

TEST(StoreHostileAnswers, ListsSentWholeKeepTheirBound) {
    Ops f;
    for (const std::size_t count : {10'000, 100'000}) {
        SCOPED_TRACE(count);
        f.store->load_friends();
        f.reply(made_answer("answer contacts", count));
        ASSERT_TRUE(f.store->friends);
        EXPECT_EQ(f.store->friends->size(), kFriendsKept);
        EXPECT_LE(std::size_t(f.store->friends->front().name.size()), kLineCharacters + 1);

        auto found = hold(f.store->find_people(QStringLiteral("аня")));
        f.reply(made_answer("answer search", count));
        ASSERT_TRUE(*found && **found);
        EXPECT_EQ((***found).size(), kPeopleFound);

        auto ring = hold(f.store->author_stories(42));
        f.reply(made_answer("answer stories_peer", count));
        ASSERT_TRUE(*ring && **ring);
        EXPECT_EQ((***ring).size(), kStoriesKept);
        // A caption is drawn as a message's text is, to the same length.
        std::size_t captions = 0;
        for (const auto &item : ***ring)
            if (item.caption) {
                ++captions;
                EXPECT_LE(std::size_t(item.caption->size()), kShownCharacters + 1);
            }
        EXPECT_GT(captions, 0u);
    }
}

// The lists of a group's and a community's administration dialogs, who joined by a link, and the
// messages waiting to be sent; the names they bring are cut to a line.
TEST(StoreHostileAnswers, AGroupsAdministrationListsKeepTheirBound) {
    Ops f;
    const auto size = [](const auto &answer) { return *answer && **answer ? (***answer).size() : 0u; };
    // The longest name a kept row would show, in characters.
    const auto longest = [](const auto &answer) {
        qsizetype out = 0;
        if (*answer && **answer)
            for (const auto &person : ***answer)
                out = std::max(out, QString::fromStdString(person.name()).size());
        return std::size_t(out);
    };
    auto links = hold(f.store->invite_links(206, false));
    f.reply(made_answer("answer invite_links", 10'000));
    EXPECT_EQ(size(links), kInviteLinks);
    auto joined = hold(f.store->invite_joined(5));
    f.reply(made_answer("answer invite_joined", 10'000));
    EXPECT_EQ(size(joined), kAdminListKept);
    auto banned = hold(f.store->group_banned(206));
    f.reply(made_answer("answer group_banned", 10'000));
    EXPECT_EQ(size(banned), kAdminListKept);
    EXPECT_LE(longest(banned), kLineCharacters + 1);
    auto restricted = hold(f.store->group_restricted(206));
    f.reply(made_answer("answer group_restricted", 10'000));
    EXPECT_EQ(size(restricted), kAdminListKept);
    EXPECT_LE(longest(restricted), kLineCharacters + 1);
    auto requests = hold(f.store->join_requests(206));
    f.reply(made_answer("answer join_requests", 10'000));
    EXPECT_EQ(size(requests), kAdminListKept);
    auto space_banned = hold(f.store->space_banned(401));
    f.reply(made_answer("answer space_banned", 10'000));
    EXPECT_EQ(size(space_banned), kAdminListKept);
    EXPECT_LE(longest(space_banned), kLineCharacters + 1);
    auto scheduled = hold(f.store->scheduled_messages(206));
    f.reply(made_answer("answer scheduled_messages", 10'000));
    EXPECT_EQ(size(scheduled), kScheduledKept);
    // A refusal still reads as its words.
    auto refused = hold(f.store->group_banned(206));
    f.refuse("Нет прав");
    ASSERT_TRUE(*refused && !**refused);
    EXPECT_EQ((**refused).error(), "Нет прав");
}

// Every author of the feed is named by a person the feed lists, in the same order: each is found by
// its id, however many the feed holds.
TEST(StoreHostileAnswers, TheStoriesStripKeepsItsAuthorsWithTheirNames) {
    Ops f;
    v1::StoriesFeedResult seed;
    for (std::int64_t id = 1; id <= 20'000; ++id) {
        auto &peer = *seed.add_peers();
        peer.set_user_id(id);
        auto &person = *seed.add_users();
        person.set_id(id);
        person.set_name("Автор " + std::to_string(id));
    }
    f.store->load_stories();
    f.reply(made_answer("answer stories_feed", 10'000, &seed));
    const auto &strip = f.store->stories;
    ASSERT_EQ(strip.size(), kStoryAuthors);
    EXPECT_EQ(strip.front().name, QStringLiteral("Автор 1"));
    EXPECT_EQ(strip.back().name, QStringLiteral("Автор %1").arg(kStoryAuthors));
    for (const auto &author : strip)
        EXPECT_LE(author.items.size(), kStoriesKept);
}

// A link's preview before joining: a community's sections are capped where the answer is decoded, its
// one-line strings cut, its description kept as a message's text would be.
TEST(StoreHostileAnswers, ALinksPreviewKeepsItsBound) {
    Ops f;
    for (const bool community : {true, false}) {
        SCOPED_TRACE(community);
        auto preview = hold(f.store->look_up(community, "wemb_news"));
        f.reply(made_answer(community ? "answer space_resolve" : "answer invite_resolve", 100'000));
        ASSERT_TRUE(*preview && **preview);
        const v1::Response &r = ***preview;
        const std::string &title = community ? r.space_resolve().title() : r.invite_resolve().title();
        const std::string &about = community ? r.space_resolve().about() : r.invite_resolve().about();
        // Each is cut with the mark that says so.
        EXPECT_LE(QString::fromStdString(title).size(), qsizetype(kLineCharacters + 1));
        EXPECT_LE(QString::fromStdString(about).size(), qsizetype(kShownCharacters + 1));
        if (community) {
            EXPECT_EQ(std::size_t(r.space_resolve().sections_size()), kPreviewSections);
            EXPECT_LE(QString::fromStdString(r.space_resolve().sections(0).name()).size(),
                      qsizetype(kLineCharacters + 1));
        }
    }
}

// A call's room is reached through the first relays the answer lists, each with its first addresses.
TEST(StoreHostileAnswers, ACallsRelaysKeepTheirBound) {
    Ops f;
    f.route = [](std::string url, bridge::Done<std::optional<std::pair<std::string, bool>>> done) {
        done(std::pair{std::move(url), true});
    };
    auto join = hold(f.store->call_join("c9"));
    f.reply(made_answer("answer call_join", 100'000));
    ASSERT_TRUE(*join && **join);
    const v1::CallJoinResult &joined = ***join;
    EXPECT_EQ(std::size_t(joined.ice_servers_size()), kRelaysKept);
    for (const auto &relay : joined.ice_servers())
        EXPECT_LE(std::size_t(relay.urls_size()), kRelaysKept);
}

TEST(StoreHostileAnswers, ARefusalsWordsAreCutToOneLine) {
    Ops f;
    auto found = hold(f.store->find_people(QStringLiteral("аня")));
    f.reply(made_answer("error", 10'000));
    ASSERT_TRUE(*found && !**found);
    const QString &words = (**found).error();
    EXPECT_EQ(std::size_t(words.size()), kLineCharacters + 1);
    EXPECT_TRUE(words.endsWith(QChar(kCutMark)));
}

} // namespace
} // namespace wemb::store
