// The poll and quiz creation form: its draft and the poll it sends, the dialog's derived texts, and the
// form entity that lives while its dialog is open.
#pragma once

#include "model/store.hpp"
#include "shell/input.hpp"
#include "ui/entity.hpp"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::polls {

namespace v1 = wemb_proto::v1;

inline constexpr std::size_t kMinOptions = 2;
inline constexpr std::size_t kMaxOptions = 10;

// What the form holds, texts as typed.
struct Draft {
    QString question;
    std::vector<QString> options;
    QString explanation;
    std::size_t correct = 0;
    bool anonymous = true;
    bool multiple = false;
    bool quiz = false;
    std::optional<std::uint32_t> deadline;
};

// The poll the draft sends, or none while it is incomplete: a blank question, fewer than two options
// with text, or a quiz whose marked row is blank. Texts are trimmed, then cut (question 255 characters,
// options 100, explanation 200); blank rows are left out and the right answer counts among those sent.
std::optional<v1::PollInput> poll_input(const Draft &draft);
// The question or an option holds text.
bool touched(const Draft &draft);
// The deadline the switch sets: a day from now, within the 32-bit range.
std::uint32_t default_deadline(std::int64_t now);
// The refusal of a deadline that is no longer ahead of `now`, checked again when the poll is created.
std::optional<QString> deadline_refusal(std::optional<std::uint32_t> deadline, std::int64_t now);

// The dialog's derived values, in the order it shows them.
struct FormPlan {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(bool quiz MEMBER quiz)
    Q_PROPERTY(bool removable MEMBER removable)
    Q_PROPERTY(QStringList removeLabels MEMBER remove_labels)
    Q_PROPERTY(int correct MEMBER correct)
    Q_PROPERTY(bool canAdd MEMBER can_add)
    Q_PROPERTY(QString countNote MEMBER count_note)
    Q_PROPERTY(bool anonymous MEMBER anonymous)
    Q_PROPERTY(bool multiple MEMBER multiple)
    Q_PROPERTY(QString kindNote MEMBER kind_note)
    Q_PROPERTY(bool deadline MEMBER deadline)
    Q_PROPERTY(QString when MEMBER when)
    Q_PROPERTY(QString whenNote MEMBER when_note)
    Q_PROPERTY(QString refusal MEMBER refusal)
    Q_PROPERTY(bool valid MEMBER valid)
public:
    QString title;
    bool quiz = false;
    // Rows can be removed (three or more).
    bool removable = false;
    QStringList remove_labels;
    int correct = 0;
    bool can_add = true;
    QString count_note;
    bool anonymous = true;
    // The multiple-answers switch as shown (off during a quiz).
    bool multiple = false;
    QString kind_note;
    bool deadline = false;
    QString when;
    QString when_note;
    QString refusal;
    bool valid = false;
};
FormPlan form_plan(const Draft &draft, std::int64_t now, const std::optional<QString> &refusal);

// The open form: its inputs, switches and deadline. It sends through the store and keeps nothing once
// its dialog closes.
class PollForm : public ui::Entity {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the composer's poll button")
    Q_PROPERTY(wemb::shell::TextInput *question READ question CONSTANT)
    Q_PROPERTY(wemb::shell::TextInput *explanation READ explanation CONSTANT)
    Q_PROPERTY(QList<QObject *> options READ option_list NOTIFY changed)
    Q_PROPERTY(QVariant plan READ plan_value NOTIFY changed)

public:
    PollForm(Shell &shell, std::int64_t chat, QObject *parent = nullptr);
    ~PollForm() override;

    TextInput *question() { return &question_; }
    TextInput *explanation() { return &explanation_; }
    QList<QObject *> option_list() const;
    std::size_t option_count() const { return options_.size(); }
    TextInput &option(std::size_t row) { return *options_.at(row); }
    std::int64_t chat() const { return chat_; }

    Draft draft() const;
    FormPlan plan() const;
    QVariant plan_value() const { return QVariant::fromValue(plan()); }
    std::optional<v1::PollInput> input() const { return poll_input(draft()); }
    bool touched() const { return polls::touched(draft()); }

    // A new empty row, up to ten.
    Q_INVOKABLE void add();
    // Takes row `row` out (only with three or more); the mark follows its option, or goes to the first.
    Q_INVOKABLE void remove(int row);
    Q_INVOKABLE void mark(int row);
    Q_INVOKABLE void set_anonymous(bool on);
    Q_INVOKABLE void set_multiple(bool on);
    // The quiz on takes several answers off.
    Q_INVOKABLE void set_quiz(bool on);
    // On: a day from now; off: none.
    Q_INVOKABLE void set_deadline(bool on);
    // Opens the day and time picker for the deadline.
    Q_INVOKABLE void pick_deadline();
    void take_deadline(std::uint32_t moment);
    // "Создать": a complete poll with its deadline still ahead goes to the store and the form closes.
    Q_INVOKABLE void create();
    // "Отмена": closes at once when nothing is typed, else asks first.
    Q_INVOKABLE void cancel();
    // The discard question's buttons.
    Q_INVOKABLE void keep();
    Q_INVOKABLE void discard();

    // Closes the form's dialog (set by the opener).
    std::function<void()> close;

private:
    void watch(TextInput &input);
    void changed_now();

    QPointer<Shell> shell_;
    std::int64_t chat_;
    TextInput question_;
    TextInput explanation_;
    std::vector<std::unique_ptr<TextInput>> options_;
    std::vector<QMetaObject::Connection> subscriptions_;
    std::optional<std::uint32_t> deadline_;
    std::size_t correct_ = 0;
    bool anonymous_ = true;
    bool multiple_ = false;
    bool quiz_ = false;
    std::optional<QString> refusal_;
    QPointer<QObject> question_dialog_;
};

// Opens the form for a chat over the shell's window; null without a window.
PollForm *ask_new_poll(Shell &shell, std::int64_t chat);

} // namespace wemb::shell::polls
