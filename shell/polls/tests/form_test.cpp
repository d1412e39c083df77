// The poll form's draft as sent (trims, cuts by characters, blank and duplicate rows, the quiz's right
// answer among the rows sent, the deadline), the dialog's derived texts, and the form entity's rows,
// switches, deadline and closing over a shown window.
#include "shell/polls/poll_form.hpp"
#include "shell/schedule/schedule.hpp"
#include "shell/tests/support.hpp"
#include "text/phrases.hpp"
#include "ui/dialogs.hpp"
#include "ui/root.hpp"

#include <google/protobuf/text_format.h>

#include <QQuickItem>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

using polls::Draft;

QString times(const char *piece, int n) {
    QString out;
    for (int i = 0; i < n; ++i)
        out += QString::fromUtf8(piece);
    return out;
}

TEST(PollInput, WhatTheDraftSends) {
    const QString question300 = QStringLiteral("  ") + times("я", 300);
    const QString option150 = times("ё", 150);
    struct Case {
        const char *name;
        Draft draft;
        // Text form of the poll sent, or none.
        std::optional<std::string> sent;
    };
    auto draft = [](QString q, std::vector<QString> options) {
        Draft d;
        d.question = std::move(q);
        d.options = std::move(options);
        return d;
    };
    auto with = [](Draft d, auto change) {
        change(d);
        return d;
    };
    const std::vector<Case> cases{
        {"a fresh form", draft("", {"", ""}), std::nullopt},
        {"a question of spaces", draft(" \t\u3000", {"Да", "Нет"}), std::nullopt},
        {"one option with text; white space is no option", draft("Когда?", {"Сейчас", "\u00a0 \n"}),
         std::nullopt},
        {"trimmed, anonymous, no deadline", draft("  Когда?\n", {" Сейчас ", "Потом"}),
         R"(question: "Когда?" options: "Сейчас" options: "Потом")"},
        {"blank rows are left out, duplicates kept", draft("Q", {"Да", "  ", "Да"}),
         R"(question: "Q" options: "Да" options: "Да")"},
        {"public voters", with(draft("Q", {"a", "b"}), [](Draft &d) { d.anonymous = false; }),
         R"(question: "Q" options: "a" options: "b" public_voters: true)"},
        {"the right answer counts among the rows sent",
         with(draft("Q", {"a", "", "c"}),
              [](Draft &d) {
                  d.quiz = true;
                  d.correct = 2;
              }),
         R"(question: "Q" options: "a" options: "c" quiz: true correct_option: 1)"},
        {"a quiz whose marked row is blank",
         with(draft("Q", {"a", "", "c"}),
              [](Draft &d) {
                  d.quiz = true;
                  d.correct = 1;
              }),
         std::nullopt},
        {"a quiz takes one answer and its explanation, trimmed",
         with(draft("Q", {"a", "b"}),
              [](Draft &d) {
                  d.quiz = true;
                  d.multiple = true;
                  d.explanation = "  Потому что  ";
              }),
         R"(question: "Q" options: "a" options: "b" quiz: true explanation: "Потому что")"},
        {"a blank explanation is not sent",
         with(draft("Q", {"a", "b"}),
              [](Draft &d) {
                  d.quiz = true;
                  d.explanation = " ";
              }),
         R"(question: "Q" options: "a" options: "b" quiz: true)"},
        {"without the quiz: several answers, no explanation, no right answer",
         with(draft("Q", {"a", "b"}),
              [](Draft &d) {
                  d.multiple = true;
                  d.correct = 1;
                  d.explanation = "забытое";
              }),
         R"(question: "Q" options: "a" options: "b" multiple: true)"},
        {"the deadline at the end of the range",
         with(draft("Q", {"a", "b"}), [](Draft &d) { d.deadline = 4'294'967'295u; }),
         R"(question: "Q" options: "a" options: "b" closes_at: 4294967295)"},
        {"cuts count characters, after the trimming",
         draft(question300, {option150, times("ж", 99) + QStringLiteral(" б")}),
         "question: \"" + times("я", 255).toStdString() + "\" options: \"" + times("ё", 100).toStdString() +
             "\" options: \"" + times("ж", 99).toStdString() + " \""},
        {"cut inside an emoji-rich text", draft(times("😀", 256), {"a", "b"}),
         "question: \"" + times("😀", 255).toStdString() + R"(" options: "a" options: "b")"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = polls::poll_input(c.draft);
        ASSERT_EQ(got.has_value(), c.sent.has_value());
        if (!got)
            continue;
        wemb_proto::v1::PollInput want;
        ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(*c.sent, &want));
        EXPECT_EQ(got->ShortDebugString(), want.ShortDebugString());
    }

    // An explanation over 200 characters goes as its first 200.
    Draft quiz = draft("Q", {"a", "b"});
    quiz.quiz = true;
    quiz.explanation = times("ы", 201);
    EXPECT_EQ(polls::poll_input(quiz)->explanation(), times("ы", 200).toStdString());
}

TEST(PollInput, DeadlineBounds) {
    EXPECT_EQ(polls::default_deadline(1'000), 87'400u);
    EXPECT_EQ(polls::default_deadline(4'294'967'295 - 100), 4'294'967'295u) << "capped to the range";
    EXPECT_EQ(polls::default_deadline(-90'000), 0u);
    const std::int64_t now = 1'800'000'000;
    EXPECT_EQ(polls::deadline_refusal(now, now), "Это время уже прошло.");
    EXPECT_EQ(polls::deadline_refusal(now - 1, now), "Это время уже прошло.");
    EXPECT_FALSE(polls::deadline_refusal(now + 1, now));
    EXPECT_FALSE(polls::deadline_refusal(std::nullopt, now));
}

TEST(PollForm, PlanTexts) {
    const std::int64_t now = wemb::text::LocalTime::now().unix;
    Draft d;
    d.options = {"", ""};
    struct Count {
        std::size_t rows;
        const char *ru;
        const char *en;
    };
    for (const auto &c :
         std::vector<Count>{{2, "Можно добавить ещё 8 вариантов.", "You can add 8 more options."},
                            {5, "Можно добавить ещё 5 вариантов.", "You can add 5 more options."},
                            {8, "Можно добавить ещё 2 варианта.", "You can add 2 more options."},
                            {9, "Можно добавить ещё 1 вариант.", "You can add 1 more option."},
                            {10, "Добавлено максимальное число вариантов.",
                             "The maximum number of options has been added."}}) {
        d.options.assign(c.rows, QString());
        SCOPED_TRACE(c.rows);
        const auto ru = polls::form_plan(d, now, std::nullopt);
        EXPECT_EQ(ru.count_note, c.ru);
        EXPECT_EQ(ru.can_add, c.rows < 10);
        EXPECT_EQ(ru.removable, c.rows > 2);
        EXPECT_EQ(ru.remove_labels.size(), qsizetype(c.rows));
        testing::English english;
        EXPECT_EQ(polls::form_plan(d, now, std::nullopt).count_note, c.en);
    }

    d.options = {"", ""};
    auto fresh = polls::form_plan(d, now, std::nullopt);
    EXPECT_EQ(fresh.title, "Новый опрос");
    EXPECT_EQ(fresh.kind_note, "Никто не увидит, кто за что проголосовал.");
    EXPECT_FALSE(fresh.valid);
    EXPECT_FALSE(fresh.deadline);
    d.anonymous = false;
    d.multiple = true;
    EXPECT_EQ(polls::form_plan(d, now, std::nullopt).kind_note, "Участники увидят, кто за что проголосовал.");
    d.quiz = true;
    const auto quiz = polls::form_plan(d, now, std::nullopt);
    EXPECT_EQ(quiz.title, "Новая викторина");
    EXPECT_EQ(quiz.kind_note, "В викторине один правильный ответ; переголосовать нельзя.");
    EXPECT_FALSE(quiz.multiple) << "several answers show off during a quiz";

    // The deadline a day ahead reads "завтра, HH:MM" without its "до ", in the button and the note.
    d.deadline = polls::default_deadline(now);
    const auto dated = polls::form_plan(d, now, std::nullopt);
    EXPECT_TRUE(dated.when.startsWith("завтра, ")) << dated.when.toStdString();
    EXPECT_EQ(dated.when_note, "Опрос завершится " + dated.when + ".");
    testing::English english;
    EXPECT_TRUE(polls::form_plan(d, now, std::nullopt).when.startsWith("tomorrow, "));
}

// The form over a shown window of a shell whose core never opens; the wall clock is the test's.
struct FormWindow {
    std::int64_t now = 1'800'000'000;
    testing::OfflineWindow shown{true, context()};
    polls::PollForm *form = nullptr;

    ShellContext context() {
        ShellContext c;
        c.wall = [this] { return now; };
        return c;
    }
    FormWindow() {
        shown.show();
        form = polls::ask_new_poll(shown.shell, 5);
    }
    ui::DialogStack &dialogs() { return *ui::RootItem::of(shown.window.window())->dialogs(); }
    bool visible(const QString &id) { return testing::shown(shown.h, id); }
    void type(TextInput &input, const QString &text) { input.edited(text, int(text.size())); }
};

TEST(PollForm, RowsMarksAndSwitches) {
    FormWindow w;
    ASSERT_NE(w.form, nullptr);
    polls::PollForm &form = *w.form;
    auto &h = w.shown.h;
    EXPECT_EQ(w.dialogs().count(), 1);
    EXPECT_EQ(form.option_count(), 2u);
    EXPECT_FALSE(w.visible("poll-remove-0"));
    EXPECT_FALSE(w.visible("poll-correct-0"));
    EXPECT_FALSE(h.find("poll-create")->isEnabled());
    EXPECT_TRUE(h.find("poll-anonymous-switch")->property("checked").toBool());
    EXPECT_FALSE(h.find("poll-multiple-switch")->property("checked").toBool());
    h.screenshot("poll-form-fresh");

    // Escape leaves the form open.
    h.press("Escape");
    EXPECT_EQ(w.dialogs().count(), 1);

    // A third row brings remove buttons; ten at most.
    ASSERT_TRUE(h.click("poll-add"));
    EXPECT_EQ(form.option_count(), 3u);
    EXPECT_TRUE(w.visible("poll-remove-0"));
    for (int i = 0; i < 10; ++i)
        form.add();
    EXPECT_EQ(form.option_count(), 10u);
    EXPECT_FALSE(w.visible("poll-add"));

    // The mark follows its option when a row above goes, and falls to the first row with its own row.
    for (std::size_t i = 0; i < form.option_count(); ++i)
        w.type(form.option(i), QString::number(i));
    form.set_quiz(true);
    ASSERT_TRUE(h.click("poll-correct-5"));
    form.remove(2);
    EXPECT_EQ(form.plan().correct, 4);
    EXPECT_EQ(form.option(4).text(), "5");
    form.remove(7);
    EXPECT_EQ(form.plan().correct, 4) << "a row below the mark leaves it";
    ASSERT_TRUE(h.click("poll-remove-4"));
    EXPECT_EQ(form.plan().correct, 0);
    while (form.option_count() > 2)
        form.remove(0);
    form.remove(0);
    EXPECT_EQ(form.option_count(), 2u) << "two rows stay";
    EXPECT_FALSE(w.visible("poll-remove-0"));

    // The quiz took several answers off and holds the switch; off again, it stays off.
    form.set_quiz(false);
    form.set_multiple(true);
    EXPECT_TRUE(form.plan().multiple);
    ASSERT_TRUE(h.click("poll-quiz-switch"));
    EXPECT_TRUE(form.plan().quiz);
    EXPECT_FALSE(form.plan().multiple);
    EXPECT_FALSE(h.find("poll-multiple-switch")->isEnabled());
    form.set_multiple(true);
    EXPECT_FALSE(form.plan().multiple);
    EXPECT_TRUE(w.visible("poll-explanation"));
    EXPECT_EQ(h.find("poll-title")->property("text").toString(), "Новая викторина");
    w.type(*form.question(), QStringLiteral("Столица?"));
    EXPECT_TRUE(h.find("poll-create")->isEnabled());
    h.screenshot("poll-form-quiz");
    form.set_quiz(false);
    EXPECT_FALSE(form.plan().multiple);
}

TEST(PollForm, DeadlineRecheckedAtCreate) {
    FormWindow w;
    ASSERT_NE(w.form, nullptr);
    polls::PollForm &form = *w.form;
    auto &h = w.shown.h;
    w.type(*form.question(), QStringLiteral("Когда сдаём?"));
    w.type(form.option(0), QStringLiteral("В пятницу"));
    w.type(form.option(1), QStringLiteral("В понедельник"));
    ASSERT_TRUE(h.click("poll-deadline-switch"));
    EXPECT_EQ(form.input()->closes_at(), std::uint32_t(w.now + 86'400));
    EXPECT_TRUE(w.visible("poll-deadline-time"));
    h.screenshot("poll-form-deadline");

    // The time button opens the picker over the form: today and the next 30 days, five minutes ahead at
    // the least; its choice becomes the deadline.
    ASSERT_TRUE(h.click("poll-deadline-time"));
    ASSERT_EQ(w.dialogs().count(), 2);
    auto *when = qobject_cast<scheduled::When *>(w.dialogs().top()->property("when").value<QObject *>());
    ASSERT_NE(when, nullptr);
    EXPECT_EQ(when->title(), "Опрос завершится");
    EXPECT_EQ(when->dates().size(), 31u);
    when->choose_day(when->labels()[0]);
    when->set_time(QStringLiteral("0:00"));
    EXPECT_FALSE(when->valid()) << "today's midnight is past";
    when->choose_day(when->labels()[2]);
    when->set_time(QStringLiteral("12:30"));
    ASSERT_TRUE(when->valid());
    const std::uint32_t chosen = when->moment();
    h.screenshot("poll-form-deadline-picker");
    when->done();
    ASSERT_TRUE(testing::until([&] { return w.dialogs().count() == 1; }));
    EXPECT_EQ(form.input()->closes_at(), chosen);

    // The form stayed open past its deadline: "Создать" refuses and keeps it.
    w.now = chosen;
    ASSERT_TRUE(h.click("poll-create"));
    EXPECT_EQ(w.dialogs().count(), 1);
    EXPECT_TRUE(w.visible("poll-refusal"));
    EXPECT_EQ(h.find("poll-refusal")->property("text").toString(), "Это время уже прошло.");
    h.screenshot("poll-form-deadline-passed");

    // A new deadline takes the refusal away; off, the poll closes at no time.
    form.take_deadline(std::uint32_t(w.now + 3'600));
    EXPECT_FALSE(w.visible("poll-refusal"));
    ASSERT_TRUE(h.click("poll-deadline-switch"));
    EXPECT_EQ(form.input()->closes_at(), 0u);
    ASSERT_TRUE(h.click("poll-create"));
    EXPECT_EQ(w.dialogs().count(), 0);
}

TEST(PollForm, CancelAsksOnlyAfterTyping) {
    {
        // The explanation and the switches do not count.
        FormWindow w;
        ASSERT_NE(w.form, nullptr);
        w.form->set_quiz(true);
        w.type(*w.form->explanation(), QStringLiteral("Пояснение"));
        ASSERT_TRUE(w.shown.h.click("poll-cancel"));
        EXPECT_EQ(w.dialogs().count(), 0);
    }
    FormWindow w;
    ASSERT_NE(w.form, nullptr);
    auto &h = w.shown.h;
    w.form->set_quiz(true);
    w.type(w.form->option(1), QStringLiteral("Да"));
    ASSERT_TRUE(h.click("poll-cancel"));
    ASSERT_EQ(w.dialogs().count(), 2);
    EXPECT_EQ(w.dialogs().top()->property("title").toString(), "Не создавать викторину?");
    h.screenshot("poll-form-discard-question");
    ASSERT_TRUE(h.click("poll-keep"));
    ASSERT_EQ(w.dialogs().count(), 1);
    EXPECT_EQ(w.form->option(1).text(), "Да");
    ASSERT_TRUE(h.click("poll-cancel"));
    ASSERT_TRUE(h.click("poll-discard"));
    EXPECT_EQ(w.dialogs().count(), 0);
}

} // namespace
} // namespace wemb::shell
