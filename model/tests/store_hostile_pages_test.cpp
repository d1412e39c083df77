// Pages a hostile server answers with, through the store over a scripted core: each list is cut where
// its frame is decoded to what its view keeps, with the count of what the server listed; the one-line
// names are cut; pages that a view adds up stop at its bound, merged without repeats.
#include "model/tests/hostile_records.hpp"
#include "model/tests/store_ops_support.hpp"
#include "proto/tests/hostile/records.hpp"
#include "runtime/bench/process.hpp"
#include "runtime/testing/text.hpp"
#include "runtime/tests/wait.hpp"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <set>
#include <thread>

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

// The pages below come from a core that answers from its own thread, as the real one does, and the UI
// thread's turns are timed while they arrive: it only takes the rows over.
namespace wemb::store::testing {
namespace {

namespace hostile = wemb::testing::hostile;
using hostile::kMegabyte;
const QChar kMark(kCutMark);

// Answers the request sent last from a thread of its own, as the core does, and gives the UI thread's
// longest turn of its event loop, in its own processor time, until `done` holds.
double answer_from_core(Ops &f, const v1::Response &response, const std::function<bool()> &done) {
    EXPECT_FALSE(f.core().requests.empty()) << "no request is waiting";
    if (f.core().requests.empty())
        return 0;
    auto asked = std::move(f.core().requests.back());
    f.core().requests.pop_back();
    v1::ServerFrame frame;
    *frame.mutable_response() = response;
    std::atomic<bool> answered = false;
    std::thread core(
        [bytes = wemb_proto::encode(frame), answer = std::move(asked.done), &answered]() mutable {
            answer(std::move(bytes));
            answered = true;
        });
    double longest = 0;
    wemb_runtime::testing::RunningDeadline guard(std::chrono::seconds(60), std::chrono::milliseconds(21));
    // Once the core has answered, one more turn takes what it handed over, for an answer whose taking
    // `done` cannot see.
    for (bool last = false; !done() && !last && !guard.passed();) {
        last = answered;
        const double turn = wemb_bench::thread_cpu_seconds();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        longest = std::max(longest, (wemb_bench::thread_cpu_seconds() - turn) * 1000.0);
        QThread::msleep(1);
    }
    core.join();
    settle();
    return longest;
}

// Under the sanitizers; what the UI thread does with a page is take its rows over.
constexpr double kTurn = 50;

TEST(StoreHostilePages, AStickerLibraryOfAThousandSetsKeepsAHundred) {
    Ops f;
    f.batch({{"connection", connected(1, Json::array({"sticker_sets"}))}});
    f.store->load_sticker_library();
    const std::string long_text = wemb::testing::repeated("😀", kMegabyte / 4);
    const double turn = answer_from_core(f, hostile::sticker_library(1000, 30, 1000, long_text),
                                         [&] { return f.store->panel_sets.has_value(); });
    EXPECT_LT(turn, kTurn) << "ms of one turn of the UI thread";
    ASSERT_TRUE(f.store->panel_sets);
    const auto &sets = *f.store->panel_sets;
    ASSERT_EQ(sets.size(), kStickerSets);
    EXPECT_EQ(f.store->panel_sets_left, 1000 - kStickerSets) << "the sets left out are counted";
    EXPECT_EQ(f.store->favorite_stickers.size(), kFavoriteStickers);
    const auto cut = [](const std::string &s) {
        return QString::fromStdString(s).toUcs4().size() == qsizetype(kLineCharacters + 1) &&
               QString::fromStdString(s).endsWith(kMark);
    };
    EXPECT_TRUE(cut(sets[0].title()));
    EXPECT_TRUE(cut(sets[0].set()));
    EXPECT_TRUE(cut(sets[0].stickers(0).emoji(0)));
    EXPECT_EQ(sets[99].title(), "Набор 99");
    EXPECT_EQ(sets[99].stickers_size(), 30);
}

TEST(StoreHostilePages, ASetOfAHundredThousandStickersKeepsWhatASetHolds) {
    Ops f;
    auto sheet = hold(f.store->sticker_set("many"));
    auto library = hostile::sticker_library(1, 100'000, 0, "x");
    v1::Response r;
    *r.mutable_sticker_set() = library.sticker_library().sets(0);
    r.mutable_sticker_set()->mutable_stickers(0)->clear_emoji();
    for (int i = 0; i < 10'000; ++i)
        r.mutable_sticker_set()->mutable_stickers(0)->add_emoji("😀");
    answer_from_core(f, r, [&] { return sheet->has_value(); });
    ASSERT_TRUE(*sheet && **sheet);
    EXPECT_EQ((***sheet).stickers_size(), int(kSetStickers));
    EXPECT_EQ((***sheet).stickers(0).emoji_size(), int(kStickerEmoji));
}

TEST(StoreHostilePages, AHundredThousandPinsKeepTheNewestWithTheirLabelsCut) {
    Ops f;
    const auto row = Json{{"conversation",
                           {{"id", "70"},
                            {"name", "Чат"},
                            {"pinned_count", 100'000},
                            {"pinned", {{"id", "200000"}, {"text", "первое"}}}}}};
    f.batch({{"connection", connected(1)}, {"conversations", {Json{{"reset", {row}}}}}});
    f.core().requests.clear();
    f.store->open(70);
    std::erase_if(f.core().requests, [](const auto &r) { return !r.frame.has_pinned_messages(); });
    const std::string text = wemb::testing::repeated("слово ", kMegabyte);
    const double turn = answer_from_core(f, hostile::pins(200'000, 100'000, text),
                                         [&] { return f.store->pins && f.store->pins->list.size() > 1; });
    EXPECT_LT(turn, kTurn) << "ms of one turn of the UI thread";
    ASSERT_TRUE(f.store->pins);
    const auto &list = f.store->pins->list;
    ASSERT_EQ(list.size(), kPins);
    EXPECT_EQ(list[0].id, 200'000);
    EXPECT_EQ(std::size_t(list[0].text.toUcs4().size()), kLineCharacters + 1);
    EXPECT_TRUE(list[0].text.endsWith(kMark));
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].only_me, i % 10 == 0) << i;
}

TEST(StoreHostilePages, SharedPagesOfTenThousandKeepAPageAndTheColumnsCap) {
    Ops f;
    f.store->load_shared(205, "files", false);
    const std::string name(kMegabyte, 'x');
    double turn = answer_from_core(f, hostile::shared_files(1, 10'000, name),
                                   [&] { return f.store->shared && !f.store->shared->loading; });
    EXPECT_LT(turn, kTurn) << "ms of one turn of the UI thread";
    ASSERT_EQ(f.store->shared->items.size(), kSharedPage);
    ASSERT_TRUE(f.store->shared->items[0].file_card);
    EXPECT_EQ(f.store->shared->items[0].file_card->name.size(), qsizetype(kLineCharacters + 1));
    EXPECT_EQ(f.store->shared->cursor, "next");

    // Pages that bring the same items again, and one without an id, add only what is new, up to the cap;
    // then no further page is offered.
    for (int page = 0; f.store->shared->cursor; ++page) {
        ASSERT_LT(page, 20) << "the column stops asking";
        f.store->load_shared(205, "files", true);
        auto r =
            hostile::shared_files(1 + (page + 1) * std::int64_t(kSharedPage) - 10, int(kSharedPage), "f");
        r.mutable_media()->mutable_messages(1)->set_id(0);
        answer_from_core(f, r, [&] { return !f.store->shared->loading; });
    }
    const auto &items = f.store->shared->items;
    EXPECT_EQ(items.size(), kSharedItems);
    std::set<std::int64_t> ids;
    for (const auto &m : items)
        ids.insert(m.id);
    EXPECT_EQ(ids.size(), items.size()) << "each item once";
    EXPECT_FALSE(ids.contains(0));
}

TEST(StoreHostilePages, ACommunityOfAThousandChannelsKeepsItsCapsOffTheUiThread) {
    Ops f;
    f.store->load_community(402);
    const std::string name = wemb::testing::repeated("Имя ", kMegabyte);
    const double turn = answer_from_core(f, hostile::community(402, 1000, 1000, 10'000, name),
                                         [&] { return f.store->community.has_value(); });
    EXPECT_LT(turn, kTurn) << "ms of one turn of the UI thread";
    ASSERT_TRUE(f.store->community);
    const auto &c = *f.store->community;
    EXPECT_EQ(c.sections.size(), kSections);
    EXPECT_EQ(c.roles.size(), kRoles);
    EXPECT_EQ(c.my_roles.size(), kRoles);
    for (const auto &s : c.sections)
        ASSERT_EQ(s.overrides.size(), kOverrides);
    EXPECT_EQ(std::size_t(c.title.toUcs4().size()), kLineCharacters + 1);
    EXPECT_EQ(std::size_t(c.sections[0].name.toUcs4().size()), kLineCharacters + 1);
    EXPECT_EQ(std::size_t(c.roles[0].name.toUcs4().size()), kLineCharacters + 1);
    EXPECT_EQ(c.sections[0].overrides[0].target_kind, "role");
}

// The answers of actions, made hostile from the schema at a hundred thousand and a megabyte a string:
// each is read where it arrives, and the UI thread gets what the action learnt of it.
v1::Response schema_answer(const std::string &record, std::size_t count) {
    for (const auto &d : wemb_proto::hostile::decoded())
        if (d.name() == record)
            return wemb_proto::hostile::frame(d, wemb_proto::hostile::Shape{.count = count}).response();
    ADD_FAILURE() << "no record " << record;
    return {};
}

TEST(StoreHostilePages, ActionsAnswersAreReadOffTheUiThread) {
    Ops f;
    f.store->load_community(402);
    answer_from_core(f, hostile::community(402, 1, 1, 1, "клуб"),
                     [&] { return f.store->community.has_value(); });
    ASSERT_TRUE(f.store->community);
    const std::int64_t section = f.store->community->sections.at(0).id;
    // Whether an answer settled: a held answer's box is filled.
    const auto settled = [](const auto &box) { return [box] { return box->has_value(); }; };
    std::shared_ptr<std::optional<std::expected<v1::Response, QString>>> looked;
    struct Case {
        const char *what;
        std::function<std::function<bool()>()> ask;
        const char *record;
        // Taken without a trace but its effect, checked below.
        bool silent = false;
    };
    const std::vector<Case> cases = {
        {"a community's change", [&] { return settled(hold(f.store->set_rules("правила"))); },
         "answer space_get"},
        {"the rules accepted", [&] { return settled(hold(f.store->accept_rules())); }, "answer space_get"},
        {"a section's notices",
         [&] {
             f.store->notify_section(section, QStringLiteral("all"));
             return std::function<bool()>([] { return false; });
         },
         "answer space_get", true},
        {"a community looked up",
         [&] {
             looked = hold(f.store->look_up(true, "club"));
             return settled(looked);
         },
         "answer space_resolve"},
        {"an invite looked up", [&] { return settled(hold(f.store->look_up(false, "code"))); },
         "answer invite_resolve"},
        {"a community joined", [&] { return settled(hold(f.store->join_by(PublicName{"club"}))); },
         "answer space_join"},
        {"a group joined", [&] { return settled(hold(f.store->join_by(InviteCode{"code"}))); },
         "answer invite_join"},
        {"a join request withdrawn", [&] { return settled(hold(f.store->cancel_join_request(206))); },
         "answer space_get"},
        {"people invited",
         [&] {
             return settled(hold(f.store->invite_people({102, 103})));
         },
         "answer space_invite"},
        {"an invite answered", [&] { return settled(hold(f.store->answer_invite(845, true))); },
         "answer space_invite_answer"},
        {"a thread made",
         [&] { return settled(hold(f.store->create_thread(206, 900, QStringLiteral("ветка")))); },
         "answer thread_create"},
        {"a thread changed",
         [&] {
             v1::ThreadEditRequest change;
             change.set_title("ветка");
             f.store->edit_thread(206, 900, std::move(change));
             return std::function<bool()>([&] { return f.store->thread_summaries.contains(900); });
         },
         "answer thread_edit"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        f.core().requests.clear();
        const auto done = c.ask();
        const double turn = answer_from_core(f, schema_answer(c.record, 100'000), done);
        EXPECT_TRUE(done() || c.silent) << "the answer settled";
        EXPECT_LT(turn, kTurn) << "ms of one turn of the UI thread";
    }
    // The section's setting stands: its answer was no refusal.
    EXPECT_EQ(f.store->community->sections.at(0).notify, QStringLiteral("all"));
    // A community's preview keeps the sections a preview lists, its title a line, its description a
    // text's length.
    ASSERT_TRUE(looked && *looked && **looked);
    const auto &preview = (**looked)->space_resolve();
    EXPECT_EQ(std::size_t(preview.sections_size()), kPreviewSections);
    EXPECT_LE(QString::fromStdString(preview.title()).size(), qsizetype(kLineCharacters + 1));
    EXPECT_LE(QString::fromStdString(preview.about()).size(), qsizetype(kShownCharacters + 1));
    // The invite's answer is a word: a megabyte of it is cut to a line.
    ASSERT_TRUE(f.store->invite_answers.contains(845));
    EXPECT_LE(std::size_t(f.store->invite_answers.at(845).size()), kLineCharacters + 1);
}

// Only the people asked for can be refused: a list of a hundred thousand is cut where it is decoded to
// as many as were asked, and whoever was not asked is dropped.
TEST(StoreHostilePages, ANewGroupsRefusedKeepOnlyThoseAsked) {
    Ops f;
    auto made =
        hold(f.store->create_group(QStringLiteral("Клуб"), {3, 4, 5}, "0123456789abcdef0123456789abcdef"));
    v1::Response r;
    auto &created = *r.mutable_group_create();
    created.mutable_conversation()->set_id(77);
    for (std::int64_t id : {4, 9, 3})
        created.add_refused(id);
    for (std::int64_t id = 1000; id < 101'000; ++id)
        created.add_refused(id);
    const double turn = answer_from_core(f, r, [&] { return made->has_value(); });
    EXPECT_LT(turn, kTurn) << "ms of one turn of the UI thread";
    ASSERT_TRUE(*made && **made);
    EXPECT_EQ((**made)->first, 77);
    EXPECT_EQ((**made)->second, (std::vector<std::int64_t>{4, 3}));
}

} // namespace
} // namespace wemb::store::testing
