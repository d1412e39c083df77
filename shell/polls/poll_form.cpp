/*
 * Gathers what the user enters for a new poll and sends it to a chat. The form entity copies its
 * inputs and switches into a plain Draft; poll_input turns a Draft into the poll to send or gives
 * nothing, and form_plan turns it into what the dialog shows. Changes to the form end in notify(),
 * and the plan is worked out afresh from the current state whenever it is asked for. ask_new_poll
 * opens the dialog first and then sets the close callback, through which create, cancel and
 * discard end the form.
 */
#include "shell/polls/poll_form.hpp"

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "model/store_text.hpp"
#include "shell/polls/dialogs.hpp"
#include "shell/schedule/schedule.hpp"
#include "shell/shell.hpp"
#include "text/phrases.hpp"

#include <QQmlEngine>

#include <algorithm>
#include <limits>

namespace wemb::shell::polls {

namespace {

constexpr std::size_t kQuestionCut = 255;
constexpr std::size_t kOptionCut = 100;
constexpr std::size_t kExplanationCut = 200;
constexpr std::int64_t kDay = 86'400;
constexpr std::int64_t kLeastLead = 300;

// Trimmed of Unicode white space, then its first `most` characters.
std::string tidy(const QString &text, std::size_t most) {
    const std::string whole = store::utf8(text);
    // The cut counts characters and not bytes, so it cannot split a Cyrillic letter, which takes
    // two bytes in UTF-8.
    return std::string(wemb_base::utf8::first(wemb_base::trim(whole), most));
}

// The deadline's phrase without its leading "до ".
QString when_phrase(std::uint32_t deadline, std::int64_t now) {
    const QString phrase = store::qtext(text::until(deadline, text::LocalTime::of(now)));
    const QString until = store::text::tr("до ");
    // A phrase that does not start with the prefix is returned whole, so no other wording loses
    // its first letters.
    return phrase.startsWith(until) ? phrase.mid(until.size()) : phrase;
}

} // namespace

// Gives nothing for a blank question, for too few filled options, or for a quiz whose marked row
// is blank. Blank rows among filled ones are dropped and do not make the poll invalid.
std::optional<v1::PollInput> poll_input(const Draft &draft) {
    v1::PollInput poll;
    poll.set_question(tidy(draft.question, kQuestionCut));
    if (wemb_base::trim(poll.question()).empty())
        return std::nullopt;
    // The rows that are sent, each with its row index, so that the mark finds its place among them.
    std::optional<int> correct;
    for (std::size_t row = 0; row < draft.options.size(); ++row) {
        std::string option = tidy(draft.options[row], kOptionCut);
        if (wemb_base::trim(option).empty())
            continue;
        // Before the add, options_size() is the index this option is about to get. Rows "A", ""
        // and "B" with row 2 marked give the correct option 1, because the blank row is not sent.
        if (row == draft.correct)
            correct = poll.options_size();
        poll.add_options(std::move(option));
    }
    if (std::size_t(poll.options_size()) < kMinOptions || (draft.quiz && !correct))
        return std::nullopt;
    poll.set_public_voters(!draft.anonymous);
    // Quiz wins if a draft has both switches set; form_plan applies the same rule to what it
    // shows.
    poll.set_multiple(draft.multiple && !draft.quiz);
    poll.set_quiz(draft.quiz);
    poll.set_correct_option(draft.quiz ? *correct : 0);
    if (draft.quiz) {
        std::string explanation = tidy(draft.explanation, kExplanationCut);
        if (!wemb_base::trim(explanation).empty())
            poll.set_explanation(std::move(explanation));
    }
    // Zero is what a poll without a deadline carries.
    poll.set_closes_at(draft.deadline.value_or(0));
    return poll;
}

bool touched(const Draft &draft) {
    auto typed = [](const QString &text) { return !wemb_base::trim(store::utf8(text)).empty(); };
    return typed(draft.question) || std::any_of(draft.options.begin(), draft.options.end(), typed);
}

std::uint32_t default_deadline(std::int64_t now) {
    constexpr std::int64_t most = std::numeric_limits<std::uint32_t>::max();
    // The sum is made in 64 bits and clamped before the cast, so a very late clock gives the
    // largest 32-bit moment and does not wrap round to an early one. A now of 1,000,000 gives
    // 1,086,400.
    return std::uint32_t(std::clamp<std::int64_t>(now + kDay, 0, most));
}

std::optional<QString> deadline_refusal(std::optional<std::uint32_t> deadline, std::int64_t now) {
    // A deadline equal to the present moment counts as passed: with now at 1000, 1000 is refused
    // and 1001 is accepted. A poll without a deadline is not refused.
    if (deadline && std::int64_t(*deadline) <= now)
        return store::text::tr("Это время уже прошло.");
    return std::nullopt;
}

FormPlan form_plan(const Draft &draft, std::int64_t now, const std::optional<QString> &refusal) {
    FormPlan p;
    const std::size_t rows = draft.options.size();
    p.title = draft.quiz ? store::text::tr("Новая викторина") : store::text::tr("Новый опрос");
    p.quiz = draft.quiz;
    // The same limit guards remove(), and the one for can_add guards add(); each pair has to
    // change together.
    p.removable = rows > kMinOptions;
    for (std::size_t row = 0; row < rows; ++row)
        p.remove_labels.push_back(store::text::fill("Убрать вариант {a0}", {{"a0", std::int64_t(row + 1)}}));
    // A row index with blank rows counted, unlike the index that poll_input sends.
    p.correct = int(draft.correct);
    p.can_add = rows < kMaxOptions;
    if (rows >= kMaxOptions) {
        p.count_note = store::text::tr("Добавлено максимальное число вариантов.");
    } else {
        const auto left = std::int64_t(kMaxOptions - rows);
        p.count_note = store::text::fill(
            "Можно добавить ещё {left} {a0}.",
            {{"left", left}, {"a0", text::plural(left, "вариант", "варианта", "вариантов")}});
    }
    p.anonymous = draft.anonymous;
    p.multiple = draft.multiple && !draft.quiz;
    p.kind_note = draft.quiz ? store::text::tr("В викторине один правильный ответ; переголосовать нельзя.")
                  : draft.anonymous ? store::text::tr("Никто не увидит, кто за что проголосовал.")
                                    : store::text::tr("Участники увидят, кто за что проголосовал.");
    p.deadline = draft.deadline.has_value();
    if (draft.deadline) {
        p.when = when_phrase(*draft.deadline, now);
        p.when_note = store::text::fill("Опрос завершится {when}.", {{"when", store::utf8(p.when)}});
    }
    p.refusal = refusal.value_or(QString());
    // Runs the real conversion, so the form is valid exactly when there is a poll to send. A
    // passed deadline does not show here; create() refuses it.
    p.valid = poll_input(draft).has_value();
    return p;
}

// --- The form entity -------------------------------------------------------------------------------

PollForm::PollForm(Shell &shell, std::int64_t chat, QObject *parent)
    : ui::Entity(parent), shell_(&shell), chat_(chat) {
    question_.set_placeholder(store::text::tr("Задайте вопрос"));
    explanation_.set_placeholder(store::text::tr("Пояснение (необязательно)"));
    // The explanation is not watched, since nothing in the plan depends on its text.
    watch(question_);
    add();
    add();
}

PollForm::~PollForm() {
    // Cuts the connections while the form is still whole. QObject's own destructor would do it
    // only after the form's members are gone, and a late signal could then reach a half-destroyed
    // form.
    for (const auto &s : subscriptions_)
        QObject::disconnect(s);
}

QList<QObject *> PollForm::option_list() const {
    QList<QObject *> out;
    for (const auto &o : options_)
        out.push_back(o.get());
    return out;
}

Draft PollForm::draft() const {
    Draft d;
    d.question = question_.text();
    for (const auto &o : options_)
        d.options.push_back(o->text());
    d.explanation = explanation_.text();
    d.correct = correct_;
    d.anonymous = anonymous_;
    d.multiple = multiple_;
    d.quiz = quiz_;
    d.deadline = deadline_;
    return d;
}

FormPlan PollForm::plan() const {
    return form_plan(draft(), shell_ ? shell_->wall_now() : 0, refusal_);
}

void PollForm::watch(TextInput &input) {
    subscriptions_.push_back(connect(&input, &TextInput::changed_by_user, this, &PollForm::changed_now));
}

void PollForm::changed_now() {
    notify();
}

void PollForm::add() {
    if (options_.size() >= kMaxOptions)
        return;
    auto input = std::make_unique<TextInput>();
    // The input belongs to the unique_ptr in options_; if the QML engine owned it as well, it
    // could be deleted twice.
    QQmlEngine::setObjectOwnership(input.get(), QQmlEngine::CppOwnership);
    input->set_placeholder(store::text::tr("Вариант"));
    watch(*input);
    options_.push_back(std::move(input));
    notify();
}

void PollForm::remove(int row) {
    if (row < 0 || std::size_t(row) >= options_.size() || options_.size() <= kMinOptions)
        return;
    const auto at = std::size_t(row);
    // Its subscription goes with the input, once the view has let go of it.
    TextInput *gone = options_[at].release();
    // The form becomes the parent so that the released input is still freed if the form goes
    // before the deferred deletion runs.
    gone->setParent(this);
    gone->deleteLater();
    options_.erase(options_.begin() + row);
    // Keeps the mark on the same option as the rows move up. With row 3 marked, removing row 1
    // makes it row 2, while removing row 3 itself moves the mark to row 0.
    if (at == correct_)
        correct_ = 0;
    else if (at < correct_)
        --correct_;
    notify();
}

void PollForm::mark(int row) {
    if (row < 0 || std::size_t(row) >= options_.size() || std::size_t(row) == correct_)
        return;
    correct_ = std::size_t(row);
    notify();
}

void PollForm::set_anonymous(bool on) {
    anonymous_ = on;
    notify();
}

void PollForm::set_multiple(bool on) {
    if (quiz_)
        return;
    multiple_ = on;
    notify();
}

void PollForm::set_quiz(bool on) {
    quiz_ = on;
    // The earlier setting is not remembered: turning the quiz off again leaves multiple choice
    // off, and set_multiple() ignores its switch while the quiz is on.
    if (on)
        multiple_ = false;
    notify();
}

void PollForm::set_deadline(bool on) {
    // Switching on starts from a day ahead, even if another moment was picked before the deadline
    // was switched off.
    if (on)
        deadline_ = default_deadline(shell_ ? shell_->wall_now() : 0);
    else
        deadline_.reset();
    // The refusal was about the previous deadline and would be stale beside a new one or none.
    refusal_.reset();
    notify();
}

void PollForm::pick_deadline() {
    if (!shell_ || !deadline_)
        return;
    // The answer comes through a callback that may run after the form has been deleted, hence the
    // guarded pointer.
    QPointer<PollForm> self(this);
    scheduled::choose_when(*shell_, scheduled::When::Ask{store::text::tr("Опрос завершится"),
                                                         store::text::tr("Сохранить"), 31, *deadline_,
                                                         kLeastLead, [self](std::uint32_t moment) {
                                                             if (self)
                                                                 self->take_deadline(moment);
                                                         }});
}

void PollForm::take_deadline(std::uint32_t moment) {
    deadline_ = moment;
    refusal_.reset();
    notify();
}

void PollForm::create() {
    auto poll = input();
    if (!poll || !shell_)
        return;
    // The deadline was checked when it was chosen; the form may have stayed open past it since.
    if (auto refused = deadline_refusal(deadline_, shell_->wall_now())) {
        refusal_ = std::move(refused);
        notify();
        return;
    }
    // Closing the dialog can delete the form, so everything needed afterwards is held in locals,
    // and no member may be used past close(). The shell is tested again because it is held by a
    // guarded pointer.
    QPointer<Shell> shell = shell_;
    const std::int64_t chat = chat_;
    if (close)
        close();
    // The outcome reaches the timeline through the outbox; the form is gone by then.
    if (shell)
        shell->store().send_poll(chat, std::move(*poll));
}

void PollForm::cancel() {
    if (!touched()) {
        if (close)
            close();
        return;
    }
    if (!shell_)
        return;
    // The question opens over the form, which stays as it is underneath: keep() closes just the
    // question, discard() closes both.
    question_dialog_ =
        open_polls_dialog(*shell_, QStringLiteral("PollQuestion.qml"),
                          {{QStringLiteral("form"), QVariant::fromValue(this)},
                           {QStringLiteral("title"), quiz_ ? store::text::tr("Не создавать викторину?")
                                                           : store::text::tr("Не создавать опрос?")}});
}

void PollForm::keep() {
    if (shell_)
        close_if_top(*shell_, question_dialog_);
}

void PollForm::discard() {
    // The question has to go first: the form's close callback acts only when the form's dialog is
    // on top of the stack.
    if (shell_)
        close_if_top(*shell_, question_dialog_);
    if (close)
        close();
}

PollForm *ask_new_poll(Shell &shell, std::int64_t chat) {
    auto *form = new PollForm(shell, chat);
    QObject *dialog = open_owning(shell, QStringLiteral("PollFormDialog.qml"), "form", form);
    // open_owning has already deleted the form in this case, so it must not be touched here. On
    // success the dialog owns it, and the returned pointer lasts no longer than the dialog.
    if (dialog == nullptr)
        return nullptr;
    QPointer<Shell> owner(&shell);
    QPointer<QObject> shown(dialog);
    // Can be set only now, since it needs the opened dialog. Until then it is empty, which is why
    // the form tests close before calling it.
    form->close = [owner, shown] {
        if (owner)
            close_if_top(*owner, shown);
    };
    form->question()->focus();
    return form;
}

} // namespace wemb::shell::polls
