// Polls and quizzes over the real chat core and the demo server, in a shown window: a public poll made
// from the composer's button, voted, its vote taken back and changed, its voters listed and the poll
// closed; a multiple-choice poll voted with its pending choice; a quiz answered wrongly with its
// explanation. Each run leaves screenshots, once in the light look in Russian, once dark in English.
// The card's plan for the states a server can send but the demo does not reach is a table.
#include "shell/messages/message_actions.hpp"
#include "shell/polls/poll_card.hpp"
#include "shell/polls/poll_form.hpp"
#include "shell/polls/results.hpp"
#include "shell/tests/support.hpp"
#include "ui/dialogs.hpp"
#include "ui/root.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

store::Poll poll_of(std::vector<std::int64_t> votes) {
    store::Poll p;
    p.question = QStringLiteral("Когда?");
    for (std::size_t i = 0; i < votes.size(); ++i)
        p.options.push_back({votes[i], QStringLiteral("В%1").arg(i), false, false});
    return p;
}

TEST(PollCard, Percents) {
    struct Case {
        std::vector<std::int64_t> votes;
        std::vector<int> percents;
    };
    for (const auto &c : std::vector<Case>{{{1, 1, 1}, {34, 33, 33}},
                                           {{2, 1}, {67, 33}},
                                           {{0, 0}, {0, 0}},
                                           {{1, 2, 3}, {17, 33, 50}},
                                           {{-5, 3}, {0, 100}},
                                           {{1, 0, 0, 1, 1}, {34, 0, 0, 33, 33}},
                                           {{std::numeric_limits<std::int64_t>::max(), 1}, {100, 0}}}) {
        SCOPED_TRACE(::testing::PrintToString(c.votes));
        EXPECT_EQ(poll_of(c.votes).percents(), c.percents);
    }
}

TEST(PollCard, PlanOfEachState) {
    // Voting on a single-choice poll: circles, no percents, no vote button.
    store::Poll open = poll_of({0, 0});
    auto p = polls::card_plan(7, open, nullptr);
    EXPECT_EQ(p.title, "Анонимный опрос");
    EXPECT_TRUE(p.voting);
    EXPECT_EQ(p.options[0].id, "poll-7-0");
    EXPECT_EQ(p.options[0].mark, "circle");
    EXPECT_EQ(p.options[1].label, "Вариант: В1");
    EXPECT_TRUE(p.options[0].percent.isEmpty());
    EXPECT_FALSE(p.vote_button);
    EXPECT_FALSE(p.results);
    EXPECT_EQ(p.votes, "Пока никто не голосовал");
    EXPECT_FALSE(polls::card_plan(0, open, nullptr).voting) << "a message on its way takes no vote";

    // Multiple choice: the pending choice is marked and enables the button.
    open.multiple = true;
    const polls::Choice picked{1};
    p = polls::card_plan(7, open, &picked);
    EXPECT_EQ(p.options[0].mark, "square");
    EXPECT_EQ(p.options[1].mark, "square-check");
    EXPECT_TRUE(p.options[1].mark_accent);
    EXPECT_TRUE(p.vote_button);
    EXPECT_TRUE(p.vote_enabled);
    const polls::Choice none;
    EXPECT_FALSE(polls::card_plan(7, open, &none).vote_enabled);

    // A closed quiz answered wrongly, results visible: the user's cross, the right answer's check.
    store::Poll quiz = poll_of({1, 2});
    quiz.quiz = true;
    quiz.closed = true;
    quiz.voted = true;
    quiz.results_visible = true;
    quiz.total_voters = 3;
    quiz.options[0].chosen = true;
    quiz.options[1].correct = true;
    quiz.explanation = QStringLiteral("Потому что");
    p = polls::card_plan(7, quiz, nullptr);
    EXPECT_EQ(p.title, "Викторина завершена");
    EXPECT_EQ(p.options[0].status, "circle-x");
    EXPECT_EQ(p.options[0].status_tone, polls::status_tone::Tone::Danger);
    EXPECT_EQ(p.options[1].status, "circle-check");
    EXPECT_EQ(p.options[0].percent, "33%");
    EXPECT_EQ(p.options[1].label, "В1: 67%");
    EXPECT_TRUE(p.options[0].bar_accent);
    EXPECT_FALSE(p.options[1].bar_accent);
    EXPECT_EQ(p.explanation, "Потому что");
    EXPECT_EQ(p.votes, "3 ответа");
    EXPECT_FALSE(p.results) << "anonymous";

    // Without visible results: no percents, bars, explanation, nor the right answer's mark.
    quiz.results_visible = false;
    p = polls::card_plan(7, quiz, nullptr);
    EXPECT_TRUE(p.options[0].percent.isEmpty());
    EXPECT_FALSE(p.options[0].bar);
    EXPECT_EQ(p.options[1].status, "");
    EXPECT_EQ(p.options[0].status, "circle-x");
    EXPECT_TRUE(p.explanation.isEmpty());

    // A public poll with votes links its results; the user's option is checked.
    store::Poll shown = poll_of({1, 0});
    shown.anonymous = false;
    shown.voted = true;
    shown.results_visible = true;
    shown.total_voters = 1;
    shown.options[0].chosen = true;
    p = polls::card_plan(7, shown, nullptr);
    EXPECT_EQ(p.title, "Опрос");
    EXPECT_EQ(p.options[0].status, "check");
    EXPECT_TRUE(p.results);
    EXPECT_EQ(p.votes, "1 голос");
}

TEST(PollCard, VoteOptions) {
    EXPECT_EQ(polls::vote_options({3, 0, std::size_t(1) << 40}), (std::vector<std::int32_t>{0, 3}));
    EXPECT_TRUE(polls::vote_options({}).empty());
}

// Pages as they arrive: the first replaces, a following one appends the voters not held yet and takes
// over the cursor, a failed one keeps what was there, and a full option asks for no further page; counts
// and "nobody" come from the poll as it was when the dialog opened. Each line reads "key text count".
TEST(PollResults, PagesAsTheyArrive) {
    testing::Offline offline;
    store::Poll poll = poll_of({3, 0});
    poll.anonymous = false;
    polls::PollResults results(*offline.shell, 9, poll, 4);
    using Voters = store::Store::Voters;
    using Lines = std::vector<std::string>;
    auto lines = [&] {
        Lines out;
        for (const auto &l : results.lines()) {
            QString line = l.key;
            for (const QString &part : {l.text, l.count})
                if (!part.isEmpty())
                    line += " " + part;
            out.push_back(line.toStdString());
        }
        return out;
    };
    EXPECT_EQ(lines(), (Lines{"voters-0 В0 3 голоса", "voters-1 В1", "voters-nobody-1"}));

    results.take(0, false, Voters{{{3, "Аня"}, {4, "Тимофей"}}, "c2"});
    EXPECT_EQ(lines(), (Lines{"voters-0 В0 3 голоса", "voter-0-3 Аня", "voter-0-4 Вы", "voters-more-0",
                              "voters-1 В1", "voters-nobody-1"}));
    EXPECT_EQ(results.lines()[2].name, "Тимофей");
    results.take(0, true, std::nullopt);
    EXPECT_EQ(lines().size(), 6u) << "a failed page keeps what it had";
    results.take(0, true, Voters{{{4, "Тимофей"}, {5, "Боря"}}, std::nullopt});
    EXPECT_EQ(lines(), (Lines{"voters-0 В0 3 голоса", "voter-0-3 Аня", "voter-0-4 Вы", "voter-0-5 Боря",
                              "voters-1 В1", "voters-nobody-1"}))
        << "a voter held already is not added again; the last page ends the paging";
    results.take(0, false, Voters{{{6, "Вера"}}, std::nullopt});
    EXPECT_EQ(lines(), (Lines{"voters-0 В0 3 голоса", "voter-0-6 Вера", "voters-1 В1", "voters-nobody-1"}))
        << "a first page replaces";
    results.take(7, false, Voters{{{6, "Вера"}}, std::nullopt});
    EXPECT_EQ(lines().size(), 4u);

    // Pages of a hostile server add up to the bound an option keeps, and then the paging ends.
    for (std::int64_t page = 0; page < 12; ++page) {
        Voters voters;
        for (std::int64_t i = 0; i < std::int64_t(store::kVotersPage); ++i)
            voters.people.emplace_back(1000 + page * 1000 + i, "Имя");
        voters.next_cursor = "next";
        results.take(0, page > 0, std::move(voters));
    }
    EXPECT_EQ(results.pages()[0].people.size(), store::kVotersKept);
    EXPECT_FALSE(results.pages()[0].next);
    EXPECT_EQ(results.lines().size(), store::kVotersKept + 3);
}

// --- Over the demo server ---------------------------------------------------------------------------

struct Scene {
    testing::DemoWindow &shown;
    Shell &shell;
    ui::testing::Harness &h;
    store::Store &store;
    std::string theme;

    ui::DialogStack &dialogs() { return *ui::RootItem::of(shown.window.window())->dialogs(); }
    void shot(const std::string &name) {
        h.screenshot(QString::fromStdString("polls-" + name + "-" + theme));
    }

    const store::Message *poll_message(const QString &question) {
        for (const auto &m : store.lists.messages)
            if (m.id != 0 && m.poll && m.poll->question == question)
                return &m;
        return nullptr;
    }
    // The poll as the store now has it; waits for it to arrive and to meet `ok`.
    bool wait_poll(const QString &question, const std::function<bool(const store::Poll &)> &ok) {
        return testing::until([&] {
            const auto *m = poll_message(question);
            return m && ok(*m->poll);
        });
    }
    polls::PollForm *open_form() {
        if (!h.click("new-poll"))
            return nullptr;
        QObject *top = dialogs().top();
        return top ? qobject_cast<polls::PollForm *>(top->property("form").value<QObject *>()) : nullptr;
    }
    void type(TextInput &input, const QString &text) { input.edited(text, int(text.size())); }
    bool click(const QString &id) {
        testing::settle();
        return h.click(id);
    }
};

void polls_over_the_demo(bool light) {
    std::optional<testing::English> english;
    if (!light)
        english.emplace();
    auto said = [light](const char *ru, const char *en) { return QString::fromUtf8(light ? ru : en); };
    testing::DemoWindow shown(light);
    ASSERT_TRUE(shown.shell);
    Scene s{shown, *shown.shell, shown.h, shown.store(), light ? "light-ru" : "dark-en"};
    s.shell.open_chat(kGroup);
    ASSERT_TRUE(testing::until([&] { return s.store.lists.history_chat == kGroup; }));
    ASSERT_TRUE(testing::until([&] { return testing::shown(s.h, "new-poll"); }));

    // A public poll from the composer's button.
    polls::PollForm *form = s.open_form();
    ASSERT_NE(form, nullptr);
    const QString question = QStringLiteral("Когда пересдача?");
    s.type(*form->question(), question);
    s.type(form->option(0), QStringLiteral("В пятницу"));
    s.type(form->option(1), QStringLiteral("В понедельник"));
    ASSERT_TRUE(s.click("poll-add"));
    s.type(form->option(2), QStringLiteral("Через неделю"));
    ASSERT_TRUE(s.click("poll-anonymous-switch"));
    s.shot("form");
    ASSERT_TRUE(s.click("poll-create"));
    EXPECT_EQ(s.dialogs().count(), 0);
    ASSERT_TRUE(s.wait_poll(question, [](const store::Poll &p) { return !p.anonymous && !p.voted; }));
    const std::int64_t id = s.poll_message(question)->id;
    const QString row = QStringLiteral("poll-%1-").arg(id);
    ASSERT_TRUE(testing::until([&] { return testing::shown(s.h, row + "1"); }));
    EXPECT_EQ(s.h.find(QStringLiteral("poll-votes-%1").arg(id))->property("text").toString(),
              said("Пока никто не голосовал", "No one has voted yet"));
    s.shot("card-open");

    // One click votes; the card turns to its results.
    ASSERT_TRUE(s.click(row + "1"));
    ASSERT_TRUE(s.wait_poll(question, [](const store::Poll &p) { return p.voted && p.options[1].chosen; }));
    ASSERT_TRUE(
        testing::until([&] { return testing::shown(s.h, QStringLiteral("poll-results-%1").arg(id)); }));
    s.shot("card-voted");

    // Taken back from the menu and given to another option.
    auto &actions = messages::MessageActions::of(s.shell);
    actions.menu(id);
    actions.chosen(messages::Action::RetractVote);
    ASSERT_TRUE(s.wait_poll(question, [](const store::Poll &p) { return !p.voted; }));
    ASSERT_TRUE(testing::until([&] { return testing::shown(s.h, row + "2"); }));
    ASSERT_TRUE(s.click(row + "2"));
    ASSERT_TRUE(s.wait_poll(question, [](const store::Poll &p) {
        return p.voted && p.options[2].chosen && !p.options[1].chosen && p.options[2].voters == 1;
    }));

    // The voters: the user under the chosen option, the others chosen by nobody.
    ASSERT_TRUE(
        testing::until([&] { return testing::shown(s.h, QStringLiteral("poll-results-%1").arg(id)); }));
    ASSERT_TRUE(s.click(QStringLiteral("poll-results-%1").arg(id)));
    QObject *top = s.dialogs().top();
    ASSERT_NE(top, nullptr);
    auto *results = qobject_cast<polls::PollResults *>(top->property("results").value<QObject *>());
    ASSERT_NE(results, nullptr);
    const std::int64_t me = *s.store.lists.connection.user_id;
    ASSERT_TRUE(testing::until([&] { return testing::shown(s.h, QStringLiteral("voter-2-%1").arg(me)); }));
    std::vector<std::pair<std::string, QString>> lines;
    for (const auto &l : results->lines())
        lines.emplace_back(l.key.toStdString(), l.count.isEmpty() ? l.text : l.count);
    const std::string mine = "voter-2-" + std::to_string(me);
    EXPECT_EQ(lines, (std::vector<std::pair<std::string, QString>>{{"voters-0", results->lines()[0].text},
                                                                   {"voters-nobody-0", ""},
                                                                   {"voters-1", results->lines()[2].text},
                                                                   {"voters-nobody-1", ""},
                                                                   {"voters-2", said("1 голос", "1 vote")},
                                                                   {mine, said("Вы", "You")}}));
    s.shot("results");
    s.dialogs().close_top();

    // Closed after its question; the card says so.
    actions.menu(id);
    actions.chosen(messages::Action::ClosePoll);
    ASSERT_TRUE(testing::until([&] { return testing::shown(s.h, "close-poll"); }));
    ASSERT_TRUE(s.click("close-poll"));
    ASSERT_TRUE(s.wait_poll(question, [](const store::Poll &p) { return p.closed; }));
    testing::settle();
    s.shot("card-closed");

    // A multiple-choice poll: two options picked in any order go together, in ascending order.
    form = s.open_form();
    ASSERT_NE(form, nullptr);
    const QString several = QStringLiteral("Что повторить?");
    s.type(*form->question(), several);
    s.type(form->option(0), QStringLiteral("Интегралы"));
    s.type(form->option(1), QStringLiteral("Ряды"));
    form->add();
    s.type(form->option(2), QStringLiteral("Пределы"));
    ASSERT_TRUE(s.click("poll-multiple-switch"));
    ASSERT_TRUE(s.click("poll-create"));
    ASSERT_TRUE(s.wait_poll(several, [](const store::Poll &p) { return p.multiple; }));
    const std::int64_t multi = s.poll_message(several)->id;
    const QString multi_row = QStringLiteral("poll-%1-").arg(multi);
    const QString vote = QStringLiteral("poll-vote-%1").arg(multi);
    ASSERT_TRUE(testing::until([&] { return testing::shown(s.h, multi_row + "2"); }));
    EXPECT_FALSE(s.h.find(vote)->isEnabled());
    ASSERT_TRUE(s.click(multi_row + "2"));
    ASSERT_TRUE(s.click(multi_row + "1"));
    ASSERT_TRUE(s.click(multi_row + "1"));
    ASSERT_TRUE(s.click(multi_row + "0"));
    const auto &choices = polls::Polls::of(s.shell).poll_choices;
    ASSERT_TRUE(choices.contains(multi));
    EXPECT_EQ(choices.find(multi)->second, (polls::Choice{0, 2}));
    testing::settle();
    EXPECT_TRUE(s.h.find(vote)->isEnabled());
    s.shot("card-multiple-picked");
    ASSERT_TRUE(s.click(vote));
    EXPECT_FALSE(polls::Polls::of(s.shell).poll_choices.contains(multi));
    ASSERT_TRUE(s.wait_poll(several, [](const store::Poll &p) {
        return p.voted && p.options[0].chosen && !p.options[1].chosen && p.options[2].chosen;
    }));

    // A quiz answered wrongly: the cross on the user's answer, the check on the right one, the
    // explanation under them.
    form = s.open_form();
    ASSERT_NE(form, nullptr);
    const QString capital = QStringLiteral("Столица Австралии?");
    ASSERT_TRUE(s.click("poll-quiz-switch"));
    s.type(*form->question(), capital);
    s.type(form->option(0), QStringLiteral("Сидней"));
    s.type(form->option(1), QStringLiteral("Канберра"));
    ASSERT_TRUE(s.click("poll-correct-1"));
    s.type(*form->explanation(), QStringLiteral("Её построили как компромисс."));
    s.shot("form-quiz");
    ASSERT_TRUE(s.click("poll-create"));
    ASSERT_TRUE(s.wait_poll(capital, [](const store::Poll &p) { return p.quiz; }));
    const std::int64_t quiz = s.poll_message(capital)->id;
    const QString quiz_row = QStringLiteral("poll-%1-").arg(quiz);
    ASSERT_TRUE(testing::until([&] { return testing::shown(s.h, quiz_row + "0"); }));
    ASSERT_TRUE(s.click(quiz_row + "0"));
    ASSERT_TRUE(s.wait_poll(capital, [](const store::Poll &p) { return p.voted && p.results_visible; }));
    testing::settle();
    const auto *answered = s.poll_message(capital);
    const auto plan = polls::card_plan(quiz, *answered->poll, nullptr);
    EXPECT_EQ(plan.options[0].status, "circle-x");
    EXPECT_EQ(plan.options[1].status, "circle-check");
    EXPECT_EQ(plan.explanation, "Её построили как компромисс.");
    EXPECT_EQ(plan.title, said("Анонимная викторина", "Anonymous Quiz"));
    s.shot("card-quiz-answered");
}

TEST(PollsView, OverTheDemoServerLightRussian) {
    polls_over_the_demo(true);
}

TEST(PollsView, OverTheDemoServerDarkEnglish) {
    polls_over_the_demo(false);
}

} // namespace
} // namespace wemb::shell
