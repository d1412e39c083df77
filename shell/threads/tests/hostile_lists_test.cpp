// Lists a hostile server sends to the columns beside a chat, through the real store into their views,
// each answered on a thread of its own as the core answers: a search page of tens of thousands of hits,
// the readers of a message, a thread of thousands of replies and a list of thousands of threads. Each
// view keeps its bound, makes only the rows in sight, says how much more there is, and takes the answer
// within the UI thread's budget.
#include "model/tests/hostile_records.hpp"
#include "shell/tests/support.hpp"
#include "shell/threads/side.hpp"
#include "shell/threads/threads.hpp"
#include "shell/timeline/tests/hostile_window.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

namespace v1 = wemb_proto::v1;
using testing::Json;
using testing::hostile::Scripted;

// The group is opened by every Window; the club and its channel come in only through open_channel,
// for the tests about threads.
constexpr std::int64_t kListsGroup = 300;
constexpr std::int64_t kListsClub = 402, kListsChannel = 411;

// Generous for the sanitizers (their shadow and quarantine of freed memory) on a loaded machine.
constexpr double kLongestTurn = 250;
// The most memory, in MiB, that the process may grow by while one answer is taken in; the limit
// above is in milliseconds for one turn.
constexpr double kGrown = 200;

// A test does the same steps with it each time: act on the shell, wait in asked() for the request
// this causes, then hand answer() a huge response and check both what the window shows and what it
// cost.
struct Window {
    // `light` picks the language along with the theme: the light window stays Russian, and the
    // dark one makes the English texts first.
    explicit Window(bool light) : english(light ? nullptr : std::make_unique<testing::English>()), s(light) {
        Json batch = testing::connected(kMe, Json::array());
        batch["conversations"] = Json::array(
            {{{"reset", Json::array({testing::chat_row(kListsGroup, "Группа", 0, {{"kind", "group"}})})}}});
        s.feed(batch);
        s.shown.shell.open_chat(kListsGroup);
        testing::settle();
    }
    // Declared before the window on purpose: members are built in this order and destroyed in
    // reverse, so the English texts are in place before the window is made and outlast it.
    std::unique_ptr<testing::English> english;
    Scripted s;

    ui::testing::Harness &h() { return s.h(); }
    store::Store &store() { return s.store(); }
    // Waits for a request that `is` picks.
    bool asked(const std::function<bool(const v1::ClientFrame &)> &is) {
        // Looks through the requests the scripted core holds, so it finds one made before the call
        // as well as one that comes while it waits.
        return testing::until([&] {
            return std::any_of(s.core().requests.begin(), s.core().requests.end(),
                               [&](const auto &r) { return is(r.frame); });
        });
    }
    // Answers it apart with `response`; the UI thread's longest turn until `ok`, and what it grew by.
    std::pair<double, double> answer(const std::function<bool(const v1::ClientFrame &)> &is,
                                     const v1::Response &response, const std::function<bool()> &ok) {
        // Filled by answer_apart through the pointer with the memory in use before the answer, so
        // the difference at the end counts what taking the answer cost.
        double before = 0;
        s.answer_apart(
            is, [&](const v1::ClientFrame &) { return response; }, &before);
        // Waits for up to a minute. The returned pair does not say whether `ok` came true, so the
        // callers check the state again themselves.
        const double longest = testing::hostile::longest_turn_until(ok, std::chrono::seconds(60));
        return {longest, testing::hostile::resident_mib() - before};
    }
    // The club's text channel, where threads live; the club is the store's as loaded, and its load
    // goes unanswered.
    void open_channel() {
        auto &shell = s.shown.shell;
        // Opening the community comes first, then the club is written into the store by hand, and
        // only then is the section opened, since it has to be found among the club's sections.
        shell.open_community(kListsClub);
        store::Community club;
        club.id = kListsClub;
        club.title = QStringLiteral("Клуб");
        store::Section channel;
        channel.id = kListsChannel;
        channel.name = QStringLiteral("общий");
        channel.can_send = true;
        club.sections.push_back(channel);
        store().community = club;
        shell.open_section(kListsChannel);
        testing::settle();
    }
    // An item that is not there reads as an empty text, which fails the comparisons with a count
    // or a title.
    QString text(const QString &id) {
        QQuickItem *item = h().find(id);
        return item ? item->property("text").toString() : QString();
    }
    // The delegates a list view has made (its header and footer among them).
    int made(const QString &list) {
        // Gives -1 when there is no such list. As a header and a footer count too, the waits ask
        // for more than 2, which means that at least one row has been made.
        QQuickItem *view = h().find(list);
        auto *content = view ? view->property("contentItem").value<QQuickItem *>() : nullptr;
        return content ? int(content->childItems().size()) : -1;
    }
    void shot(const QString &name, bool light) {
        h().park_pointer();
        h().screenshot(name + (light ? "-light-ru" : "-dark-en"));
    }
};

const std::string &long_text() {
    // Built at the first call and shared from then on, so the tests do not pay for it again in
    // each round.
    static const std::string text = wemb::testing::repeated("слово ", 1 << 20);
    return text;
}

// Runs twice: with 10,000 hits in the light Russian window and 100,000 in the dark English one.
// The same bounds hold for both, so the cost must not follow the size of the answer.
TEST(ThreadsHostile, ASearchPageOfAHundredThousandHitsShowsAPageAndPagesOn) {
    for (const bool light : {true, false}) {
        Window w(light);
        auto &shell = w.s.shown.shell;
        ASSERT_TRUE(shell.find_in_chat());
        // Typed, and asked for at once: the window's clock for the wait after the last keystroke stands.
        shell.chat_search_input()->set_text(QStringLiteral("слово"));
        w.store().search(false, kListsGroup, QStringLiteral("слово"), false);
        const auto is_search = [](const v1::ClientFrame &f) { return f.has_search_messages(); };
        ASSERT_TRUE(w.asked(is_search));
        const int hits = light ? 10'000 : 100'000;
        // The ids start at 1, so the first hit in the list is the row "hit-1", and its appearance
        // marks the answer as taken in and drawn.
        const auto [longest, grown] =
            w.answer(is_search, testing::hostile::found_page(kListsGroup, 1, hits, long_text()),
                     [&] { return testing::shown(w.h(), "hit-1"); });
        ASSERT_TRUE(testing::shown(w.h(), "hit-1"));
        // The store cuts the answer to one page however many hits came; the rest is reached page
        // by page.
        EXPECT_EQ(w.store().chat_search->hits.size(), store::kSearchPage);
        EXPECT_LT(w.made("found"), 40) << "only the hits in sight are made";
        EXPECT_TRUE(w.text("found-count").contains("100")) << w.text("found-count").toStdString();
        EXPECT_LT(longest, kLongestTurn) << "ms of one turn of the UI thread";
        EXPECT_LT(grown, kGrown) << "MiB the window grew by";
        w.shot("threads-hostile-search", light);

        // The next page from the list's end, inserted under the first.
        QMetaObject::invokeMethod(w.h().find("found"), "positionViewAtEnd");
        // The button sits at the end of the list, so it can be clicked only after the list has
        // been moved there.
        ASSERT_TRUE(testing::until([&] { return testing::shown(w.h(), "found-more"); }));
        // Taken before the click, to be compared once the second page is in. A list made again
        // would start from its top, near 0, while this value is well past it.
        const double scrolled = w.h().find("found")->property("contentY").toDouble();
        ASSERT_GT(scrolled, 0);
        ASSERT_TRUE(w.h().click("found-more"));
        // The cursor tells the request for the next page from the first search, which has none.
        const auto is_more = [](const v1::ClientFrame &f) {
            return f.has_search_messages() && f.search_messages().has_cursor();
        };
        ASSERT_TRUE(w.asked(is_more));
        // The second page starts at 1 + hits, 10,001 in the light round, so none of its ids
        // repeats one from the first page.
        w.answer(is_more, testing::hostile::found_page(kListsGroup, 1 + hits, hits, "слово"),
                 [&] { return w.store().chat_search->hits.size() == 2 * store::kSearchPage; });
        EXPECT_EQ(w.store().chat_search->hits.size(), 2 * store::kSearchPage);
        EXPECT_LT(w.made("found"), 40);
        testing::settle();
        EXPECT_GE(w.h().find("found")->property("contentY").toDouble(), scrolled - 1)
            << "the page is inserted under the others; the list is not made again from its top";
        w.shot("threads-hostile-search-more", light);
        testing::let_go(shell);
    }
}

// Two numbers are kept apart here: the title counts everyone the server listed, while the rows
// stop at kReadersKept and the footer names both.
TEST(ThreadsHostile, AHundredThousandReadersShowAThousandAndTheCount) {
    for (const bool light : {true, false}) {
        Window w(light);
        threads::Threads::of(w.s.shown.shell).show_readers(900);
        const auto is_readers = [](const v1::ClientFrame &f) { return f.has_readers(); };
        ASSERT_TRUE(w.asked(is_readers));
        const int readers = light ? 10'000 : 100'000;
        // The footer is shown only under a list that was cut, so waiting for it also proves that
        // the cut took place.
        const auto [longest, grown] = w.answer(is_readers, testing::hostile::readers(readers, long_text()),
                                               [&] { return testing::shown(w.h(), "readers-shown"); });
        ASSERT_TRUE(testing::shown(w.h(), "readers-shown"));
        const std::string listed = std::to_string(readers), kept = std::to_string(store::kReadersKept);
        EXPECT_EQ(w.text("readers-title").toStdString(), (light ? "Прочитали · " : "Read by · ") + listed);
        EXPECT_EQ(w.text("readers-shown").toStdString(),
                  (light ? "Показаны " + kept + " из " : "Showing " + kept + " of ") + listed);
        EXPECT_LT(w.made("readers"), 40) << "only the people in sight are made";
        EXPECT_LT(longest, kLongestTurn) << "ms of one turn of the UI thread";
        EXPECT_LT(grown, kGrown) << "MiB the window grew by";
        w.shot("threads-hostile-readers", light);
        testing::let_go(w.s.shown.shell);
    }
}

// The thread at `root`: its root, then replies from..from+count, and the cursor of the page before.
v1::Response replies(std::int64_t root, std::int64_t from, int count, const std::string &before) {
    // Asked for no replies, the helper leaves the root alone on the page; the loop then adds the
    // replies after it with rising ids and times, from `from` to from + count - 1.
    v1::Response r = testing::hostile::thread_page(kListsChannel, root, 0);
    auto &page = *r.mutable_messages();
    for (int i = 0; i < count; ++i) {
        auto *m = page.add_messages();
        m->set_id(from + i);
        m->set_conversation_id(kListsChannel);
        m->set_sender_id(106);
        m->set_created_at(1'700'000'000 + std::uint32_t(from + i));
        m->set_text("ответ " + std::to_string(from + i));
        m->set_thread_id(root);
    }
    // The cursor leads to the older page, the one that ends just before `from`.
    page.set_next_cursor(before);
    return r;
}

// Scrolls up again and again, and answers each request for an older page, until the store stops
// offering one. The thread must then hold kThreadKept messages, from the root to the newest reply,
// in order.
TEST(ThreadsHostile, AThreadScrolledToItsTopPagesBackUntilItKeepsAllItMay) {
    Window w(true);
    w.open_channel();
    auto &threads = threads::Threads::of(w.s.shown.shell);
    constexpr std::int64_t root = 5000;
    threads.open_thread(kListsChannel, root);
    // Without a cursor the predicate picks the request for the newest page, with one it picks
    // exactly the page that the cursor names. The cursor is captured by value because the
    // predicate outlives the argument.
    const auto page_of = [](std::optional<std::string> cursor) {
        return [cursor](const v1::ClientFrame &f) {
            return f.has_messages() && f.messages().thread_id() == root &&
                   (cursor ? f.messages().cursor() == *cursor : !f.messages().has_cursor());
        };
    };
    const auto asked_older = [&] {
        // Counts the requests still waiting. An answered one leaves the list, which is why the
        // count can be 0 again after several pages.
        return std::count_if(w.s.core().requests.begin(), w.s.core().requests.end(), [](const auto &r) {
            return r.frame.has_messages() && r.frame.messages().has_cursor();
        });
    };
    ASSERT_TRUE(w.asked(page_of(std::nullopt)));
    // A page is the root and the replies before the next one, as many as the page keeps.
    const int page = int(store::kThreadPage) - 1;
    // Leaves room for five older pages. With P replies a page, the newest page starts at 5001 +
    // 5P, the first older one at 5001 + 4P, and the fifth at 5001, right after the root.
    std::int64_t oldest = root + 1 + 5 * page;
    const std::int64_t newest = oldest + page - 1;
    // The cursor carries the id its page ends before, so each request can be matched to the page
    // expected next.
    w.answer(page_of(std::nullopt), replies(root, oldest, page, "before-" + std::to_string(oldest)), [&] {
        return w.store().thread && w.store().thread->state == wemb::threads::Load::Ready &&
               w.made("thread-messages") > 2;
    });
    testing::settle();
    EXPECT_EQ(asked_older(), 0) << "a list that stands at its newest asks for nothing older";

    QQuickItem *list = w.h().find("thread-messages");
    ASSERT_NE(list, nullptr);
    // Has no condition of its own: it ends when the store offers nothing older, or through a
    // failed check. The top is worked out anew in each round, because rows inserted above can move
    // the list's origin.
    for (int pages = 1;; ++pages) {
        // As far up as the user can scroll it.
        list->setProperty("contentY",
                          list->property("originY").toDouble() - list->property("topMargin").toDouble());
        // Built before `oldest` is lowered, since the store still holds the cursor handed out with
        // the last page.
        const std::string cursor = "before-" + std::to_string(oldest);
        if (!w.store().thread->older) {
            testing::settle();
            EXPECT_EQ(asked_older(), 0) << "a thread that keeps all it may asks for no older page";
            break;
        }
        ASSERT_TRUE(w.asked(page_of(cursor))) << "page " << pages;
        // Noted before the answer, so that the wait below ends only when older messages have
        // really been added.
        const std::size_t had = w.store().thread->messages.size();
        oldest -= page;
        // The first page of the thread has no page before it: the server's empty cursor says so.
        w.answer(page_of(cursor), replies(root, oldest, page, "before-" + std::to_string(oldest)),
                 [&] { return w.store().thread->messages.size() > had; });
        testing::settle();
        // `oldest` has already been lowered by a page, so oldest + page is the reply that stood
        // first before this answer; the user was looking at it and must still see it.
        if (pages == 1) {
            EXPECT_TRUE(testing::shown(w.h(), "row-" + QString::number(oldest + page)))
                << "the reply that was first stays in sight";
            EXPECT_FALSE(list->property("atYEnd").toBool())
                << "an older page does not send the list to its end";
            w.shot("threads-older-page", true);
        }
        // Keeps a store that never stops paging from running the test forever.
        ASSERT_LE(pages, 10);
    }
    const auto &kept = w.store().thread->messages;
    ASSERT_EQ(kept.size(), store::kThreadKept);
    // The root stays at the front through all the pages, and its id, 5000, is below every reply's,
    // so the order check covers it too.
    EXPECT_EQ(kept.front().id, root);
    EXPECT_EQ(kept.back().id, newest);
    EXPECT_TRUE(
        std::is_sorted(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.id < b.id; }));
    testing::let_go(w.s.shown.shell);
}

// One window takes both answers in turn, first a long thread and then a long list of threads, and
// the time and memory are measured for each on its own.
TEST(ThreadsHostile, AThreadOfTenThousandRepliesAndTenThousandThreads) {
    for (const bool light : {true, false}) {
        Window w(light);
        w.open_channel();
        auto &threads = threads::Threads::of(w.s.shown.shell);
        threads.open_thread(kListsChannel, 5000);
        const auto is_thread = [](const v1::ClientFrame &f) {
            // The history of the chat is asked for with the same kind of request, so the thread's
            // id is what singles this one out.
            return f.has_messages() && f.messages().has_thread_id();
        };
        ASSERT_TRUE(w.asked(is_thread));
        // Hides the function of the same name within this loop; the page here comes from the
        // shared helper instead.
        const int replies = light ? 1'000 : 10'000;
        auto [longest, grown] =
            w.answer(is_thread, testing::hostile::thread_page(kListsChannel, 5000, replies), [&] {
                // The state alone could be Ready before anything is drawn, so the wait also asks
                // for the list in sight and for rows in it.
                return w.store().thread && w.store().thread->state == wemb::threads::Load::Ready &&
                       testing::shown(w.h(), "thread-messages") && w.made("thread-messages") > 2;
            });
        ASSERT_EQ(w.store().thread->messages.size(), store::kThreadPage);
        EXPECT_LT(w.made("thread-messages"), 40) << "only the messages in sight are made";
        EXPECT_LT(longest, kLongestTurn) << "ms of one turn of the UI thread";
        EXPECT_LT(grown, kGrown) << "MiB the window grew by";
        w.shot("threads-hostile-thread", light);
        threads.close_thread();

        threads.threads_button(kListsChannel, false);
        const auto is_list = [](const v1::ClientFrame &f) { return f.has_threads(); };
        ASSERT_TRUE(w.asked(is_list));
        // Reuses the two names bound above, which is why they are not const. The threads' ids
        // start at 100, so the first entry is "thread-entry-100".
        std::tie(longest, grown) =
            w.answer(is_list, testing::hostile::threads_list(kListsChannel, 100, 10'000, long_text()),
                     [&] { return testing::shown(w.h(), "thread-entry-100"); });
        ASSERT_TRUE(testing::shown(w.h(), "thread-entry-100"));
        ASSERT_EQ(w.store().thread_list->items.size(), store::kThreadsKept);
        EXPECT_LT(w.made("threads"), 40) << "only the entries in sight are made";
        EXPECT_LT(longest, kLongestTurn) << "ms of one turn of the UI thread";
        EXPECT_LT(grown, kGrown) << "MiB the window grew by";
        w.shot("threads-hostile-list", light);
        // The line with the counts stands under the last entry, so the list is moved to its end
        // before looking for it.
        QMetaObject::invokeMethod(w.h().find("threads"), "positionViewAtEnd");
        ASSERT_TRUE(testing::until([&] { return testing::shown(w.h(), "threads-shown"); }));
        const std::string kept = std::to_string(store::kThreadsKept);
        // Both rounds list 10,000 threads, so the total is written out and only the language
        // differs.
        EXPECT_EQ(w.text("threads-shown").toStdString(),
                  light ? "Показаны " + kept + " из 10000" : "Showing " + kept + " of 10000");
        w.shot("threads-hostile-list-end", light);
        testing::let_go(w.s.shown.shell);
    }
}

} // namespace
} // namespace wemb::shell
