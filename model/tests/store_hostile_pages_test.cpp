// Pages a hostile server answers with, through the store over a scripted core: each list is cut where
// its frame is decoded to what its view keeps, with the count of what the server listed; the one-line
// names are cut; pages that a view adds up stop at its bound, merged without repeats.
#include "model/tests/hostile_records.hpp"
#include "model/tests/store_ops_support.hpp"

#include <set>

namespace wemb::store {
namespace {

using namespace testing;
namespace hostile = wemb::testing::hostile;

const std::string &huge() {
    static const std::string name(hostile::kMegabyte, 'x');
    return name;
}

bool cut_to_line(const QString &text) {
    return text.size() == qsizetype(kLineCharacters + 1) && text.endsWith(QChar(kCutMark));
}

TEST(StoreHostilePages, VotersAndReadersKeepTheirBoundAndCountTheRest) {
    Ops f;
    for (const int count : {10'000, 100'000}) {
        auto page = hold(*f.store->poll_voters(5, 0, std::nullopt));
        f.reply(hostile::voters_page(count, huge()));
        ASSERT_TRUE(*page && **page) << count;
        const auto &voters = ***page;
        EXPECT_EQ(voters.people.size(), kVotersPage) << count;
        EXPECT_TRUE(cut_to_line(voters.people.front().second)) << count;
        EXPECT_EQ(voters.people.back().first, 1000 + std::int64_t(kVotersPage) - 1) << "the server's first";
        EXPECT_EQ(voters.next_cursor, "next") << count;

        auto readers = hold(f.store->readers(7));
        f.reply(hostile::readers(count, huge()));
        ASSERT_TRUE(*readers && **readers) << count;
        EXPECT_EQ((***readers).people.size(), kReadersKept) << count;
        EXPECT_EQ((***readers).count, std::size_t(count)) << "the count of all the server listed";
        EXPECT_TRUE(cut_to_line((***readers).people.front().second)) << count;
    }
}

TEST(StoreHostilePages, SearchPagesAreCutAndAddUpToTheirBound) {
    Ops f;
    f.store->search(false, 5, "слово", false);
    f.reply(hostile::found_page(5, 1, 100'000, huge()));
    const Found &found = *f.store->chat_search;
    ASSERT_EQ(found.hits.size(), kSearchPage);
    EXPECT_TRUE(cut_to_line(found.hits.front().text));
    EXPECT_TRUE(cut_to_line(found.hits.front().name));
    EXPECT_TRUE(found.cursor);
    EXPECT_FALSE(found.full);
    // Each further page repeats half of the one before: only the others are added, until the list is full.
    std::int64_t first = 1;
    for (int pages = 0; found.cursor && pages < 100; ++pages) {
        first += std::int64_t(kSearchPage / 2);
        f.store->search(false, 5, "слово", true);
        f.reply(hostile::found_page(5, first, int(kSearchPage), "слово"));
    }
    EXPECT_EQ(found.hits.size(), kHitsKept);
    EXPECT_FALSE(found.cursor) << "a full list asks for no further page";
    EXPECT_TRUE(found.full);
    std::set<std::int64_t> ids;
    for (const auto &h : found.hits)
        ids.insert(h.message);
    EXPECT_EQ(ids.size(), found.hits.size()) << "no hit twice";
    // A new search starts afresh.
    f.store->search(false, 5, "другое", false);
    f.reply(hostile::found_page(5, 1, 3, "другое"));
    EXPECT_EQ(found.hits.size(), 3u);
    EXPECT_FALSE(found.full);
}

TEST(StoreHostilePages, AThreadAndTheThreadListKeepTheirBound) {
    Ops f;
    f.store->open_thread(70, 12);
    f.reply(hostile::thread_page(70, 12, 10'000));
    ASSERT_TRUE(f.store->thread);
    const auto &messages = f.store->thread->messages;
    ASSERT_EQ(messages.size(), kThreadPage);
    EXPECT_EQ(messages.front().id, 12) << "the root first";
    EXPECT_EQ(f.store->thread->state, threads::Load::Ready);

    f.store->load_threads(70, false);
    f.reply(hostile::threads_list(70, 100, 10'000, huge()));
    const auto &list = *f.store->thread_list;
    ASSERT_EQ(list.items.size(), kThreadsKept);
    EXPECT_EQ(list.held, 10'000u);
    EXPECT_TRUE(cut_to_line(list.items.front().first.title));
    // Each thread is paired with its own root.
    for (std::size_t i : {std::size_t(0), kThreadsKept - 1}) {
        ASSERT_TRUE(list.items[i].second) << i;
        EXPECT_EQ(list.items[i].second->id, list.items[i].first.root) << i;
    }
}

TEST(StoreHostilePages, AMembersPageOfAMillionKeepsItsBound) {
    Ops f;
    f.store->start_members(403, false);
    f.reply(hostile::space_members_page(1'000'000, 100'000));
    ASSERT_TRUE(f.store->members);
    const Members &m = *f.store->members;
    ASSERT_EQ(m.list.size(), kMembersPage);
    EXPECT_EQ(m.list.front().roles.size(), kMemberRoles);
    EXPECT_EQ(m.cursor, "next");
    EXPECT_FALSE(m.failed);
}

TEST(StoreHostilePages, MentionListsAndMemberPickersKeepTheirBound) {
    Ops f;
    f.batch({{"conversations",
              {Json{{"reset", {chat_row(5, "g", 0, {{"unread_mentions", 3}, {"kind", "group"}})}}}}}});
    v1::Response members;
    for (int i = 0; i < 100'000; ++i) {
        auto *m = members.mutable_group_members()->add_members();
        m->set_id(1000 + i);
        m->set_name(i == 0 ? huge() : "у" + std::to_string(i));
    }
    auto mentions = hold(f.store->find_mentions(5, ""));
    f.reply(members);
    ASSERT_TRUE(*mentions && **mentions);
    EXPECT_EQ((**mentions)->size(), 5u);
    EXPECT_TRUE(cut_to_line((**mentions)->front().name));

    auto page = hold(f.store->app_members(5, std::nullopt, false));
    f.reply(members);
    ASSERT_TRUE(*page && **page);
    EXPECT_EQ((**page)->first.size(), kMembersPage);

    auto picked = hold(f.store->find_space_members(403, "у"));
    f.reply(hostile::space_members_page(100'000, 100'000));
    ASSERT_TRUE(*picked && **picked);
    EXPECT_EQ((**picked)->size(), kMembersPage);
    EXPECT_EQ((**picked)->front().roles.size(), kMemberRoles);
    // A refusal keeps the server's words; a failure the picker's own.
    picked = hold(f.store->find_space_members(403, "у"));
    f.refuse("Нет доступа");
    ASSERT_TRUE(*picked && !**picked);
    EXPECT_EQ((**picked).error(), "Нет доступа");
    picked = hold(f.store->find_space_members(403, "у"));
    f.reply(v1::Response{});
    ASSERT_TRUE(*picked && !**picked);
    EXPECT_EQ((**picked).error(), "Не удалось найти участников");

    v1::Response ids;
    for (int id = 1; id <= 100'000; ++id)
        ids.mutable_group_mentions()->add_message_ids(id);
    f.store->next_mention(5);
    f.reply(ids);
    ASSERT_TRUE(f.store->mention_cache);
    EXPECT_LT(f.store->mention_cache->ids.size(), 1000u) << "the jumps keep their bound";
    EXPECT_EQ(f.store->mention_cache->ids.front(), 2) << "the first is jumped to";
}

} // namespace
} // namespace wemb::store
