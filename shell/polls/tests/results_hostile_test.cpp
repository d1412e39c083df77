// A hostile server's voters of a poll of ten options, each page of thousands, answered on a thread of
// its own as the core answers: the results keep a page an option, make only the lines in sight, take
// the pages within the UI thread's budget and page on from the list's end.
#include "shell/polls/results.hpp"
#include "shell/tests/support.hpp"
#include "shell/timeline/tests/hostile_window.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

namespace v1 = wemb_proto::v1;
using testing::Json;
using testing::hostile::Scripted;

// The delegates a list view has made (its header and footer among them).
int made_in(ui::testing::Harness &h, const QString &list) {
    QQuickItem *view = h.find(list);
    auto *content = view ? view->property("contentItem").value<QQuickItem *>() : nullptr;
    return content ? int(content->childItems().size()) : -1;
}

TEST(PollResultsHostile, TenOptionsOfThousandsOfVotersShowAPageEach) {
    for (const bool light : {true, false}) {
        std::optional<testing::English> english;
        if (!light)
            english.emplace();
        const int voters = light ? 10'000 : 100'000;
        Scripted s(light);
        s.feed(testing::connected(kMe, Json::array()));
        auto &h = s.h();
        store::Poll poll;
        poll.question = QStringLiteral("Когда встречаемся?");
        for (int i = 0; i < 10; ++i)
            poll.options.push_back({voters, QStringLiteral("Вариант %1").arg(i + 1), false, false});
        auto *results = polls::open_results(s.shown.shell, 900, poll);
        ASSERT_NE(results, nullptr);
        const auto is_voters = [](const v1::ClientFrame &f) { return f.has_poll_voters(); };
        ASSERT_TRUE(testing::until([&] {
            return std::count_if(s.core().requests.begin(), s.core().requests.end(),
                                 [&](const auto &r) { return is_voters(r.frame); }) == 10;
        }));

        const std::string long_name = wemb::testing::repeated("Имя ", 1 << 20);
        double before = 0;
        ASSERT_EQ(s.answer_apart(
                      is_voters,
                      [&](const v1::ClientFrame &f) {
                          return testing::hostile::voters_page(voters, long_name,
                                                               1000 + 1'000'000 * f.poll_voters().option());
                      },
                      &before),
                  10);
        const double longest = testing::hostile::longest_turn_until(
            [&] {
                return std::all_of(results->pages().begin(), results->pages().end(),
                                   [](const auto &p) { return !p.people.empty(); });
            },
            std::chrono::seconds(60));
        const double grown = testing::hostile::resident_mib() - before;
        for (const auto &page : results->pages())
            ASSERT_EQ(page.people.size(), store::kVotersPage);
        EXPECT_EQ(results->lines().size(), 10 * (store::kVotersPage + 2));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "voter-0-1000"); }));
        EXPECT_LT(made_in(h, "poll-results"), 40) << "only the lines in sight are made";
        EXPECT_LT(results->lines()[1].text.size(), qsizetype(store::kLineCharacters + 2)) << "a name is cut";
        // Generous for the sanitizers (their shadow and quarantine of freed memory) on a loaded machine.
        EXPECT_LT(longest, 250) << "ms of one turn of the UI thread";
        EXPECT_LT(grown, 200) << "MiB the window grew by";
        const QString tail = light ? "light-ru" : "dark-en";
        h.park_pointer();
        h.screenshot("poll-results-hostile-" + tail);

        // The list's end: the last option's next page, appended below the others.
        QMetaObject::invokeMethod(h.find("poll-results"), "positionViewAtEnd");
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "voters-more-9"); }));
        h.screenshot("poll-results-hostile-end-" + tail);
        ASSERT_TRUE(h.click("voters-more-9"));
        const auto is_more = [](const v1::ClientFrame &f) {
            return f.has_poll_voters() && f.poll_voters().has_cursor();
        };
        ASSERT_TRUE(testing::until([&] {
            return std::any_of(s.core().requests.begin(), s.core().requests.end(),
                               [&](const auto &r) { return is_more(r.frame); });
        }));
        s.answer_apart(is_more, [&](const v1::ClientFrame &) {
            return testing::hostile::voters_page(voters, "Имя", 50'000'000);
        });
        ASSERT_TRUE(
            testing::until([&] { return results->pages()[9].people.size() == 2 * store::kVotersPage; }));
        EXPECT_EQ(results->lines().size(), 10 * (store::kVotersPage + 2) + store::kVotersPage);
        testing::let_go(s.shown.shell);
    }
}

} // namespace
} // namespace wemb::shell
