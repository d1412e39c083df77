// Scheduled messages and reminders: the day and time picker, the scheduled messages dialog with its
// row actions, and the send button's menu (send silently, send later, remind).
#pragma once

#include "model/store.hpp"
#include "shell/schedule/days.hpp"
#include "ui/entity.hpp"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::scheduled {

namespace v1 = wemb_proto::v1;

// The picker's open state: the offered days, the chosen day and time, and the check of the choice.
class When : public ui::Entity {
    Q_OBJECT
    QML_NAMED_ELEMENT(WhenState)
    QML_UNCREATABLE("made by choose_when")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString doneLabel READ done_label CONSTANT)
    Q_PROPERTY(QStringList labels READ labels CONSTANT)
    Q_PROPERTY(int day READ day NOTIFY changed)
    Q_PROPERTY(QString time READ time NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    Q_PROPERTY(QString line READ line NOTIFY changed)

public:
    struct Ask {
        QString title;
        QString done;
        int days = 367;
        std::int64_t initial = 0;
        std::int64_t lead = 0;
        std::function<void(std::uint32_t)> callback;
    };
    When(Ask ask, std::function<std::int64_t()> now, QObject *parent = nullptr);

    QString title() const { return ask_.title; }
    QString done_label() const { return ask_.done; }
    QStringList labels() const { return labels_; }
    const std::vector<Date> &dates() const { return dates_; }
    int day() const { return day_; }
    // "H:MM", as the time field shows it.
    QString time() const;
    // The check as of the last redraw (refreshed by every change and by `redraw`).
    bool valid() const { return check_.valid; }
    QString line() const { return check_.line; }
    std::uint32_t moment() const { return check_.t; }

    // The select list's value (a label; an unknown one counts as the first day).
    Q_INVOKABLE void choose_day(const QString &label);
    // The time field's text; one that is not a time of day leaves the time as it was.
    Q_INVOKABLE void set_time(const QString &text);
    // The check runs again against the clock (the window redraws).
    Q_INVOKABLE void redraw();
    // "when-done": with a valid choice, closes the dialog and hands over the moment of the last check.
    Q_INVOKABLE void done();
    Q_INVOKABLE void cancel();

    // Closes the dialog that shows this state.
    std::function<void()> close;

private:
    Ask ask_;
    std::function<std::int64_t()> now_;
    QStringList labels_;
    std::vector<Date> dates_;
    int day_ = 0;
    int hour_ = 0;
    int minute_ = 0;
    Check check_;
};

// Opens the picker over the window of the shell.
void choose_when(Shell &shell, When::Ask ask);

// The list of the scheduled messages dialog, with the context its rows and buttons share.
class Listing : public ui::Entity {
    Q_OBJECT
    QML_NAMED_ELEMENT(ScheduledListing)
    QML_UNCREATABLE("made by show_scheduled")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(State state READ state NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(QString emptyText READ empty_text CONSTANT)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    enum class State { Empty, Loaded, Failed };
    Q_ENUM(State)
    Listing(Shell &shell, std::int64_t chat, bool reminders);

    std::int64_t chat() const { return chat_; }
    bool reminders() const { return reminders_; }
    State state() const { return state_; }
    const std::vector<v1::ScheduledMessage> &messages() const { return messages_; }
    QString failure() const { return failure_; }

    QString title() const;
    QString empty_text() const;
    // One row a message: id (as text), time phrase (with " · без звука"), text and failure line.
    QVariantList rows() const;

    void set_loaded(std::vector<v1::ScheduledMessage> messages);
    void set_failed(QString text);

    // "scheduled-retry": the spinner at once, then the new result.
    Q_INVOKABLE void retry();
    // The row menu's entries, whose actions are RowActions.
    enum class RowAction { Now, Move, Delete };
    Q_ENUM(RowAction)
    Q_INVOKABLE QVariantList row_menu() const;
    void row_chosen(RowAction action, std::int64_t message);
    Q_INVOKABLE void row_chosen(int action, const QString &message);
    // The delete confirmation's buttons.
    void confirmed_delete(std::int64_t message);
    Q_INVOKABLE void confirmed_delete(const QString &message);

    std::shared_ptr<Listing> self;

private:
    QPointer<Shell> shell_;
    std::int64_t chat_;
    bool reminders_;
    State state_ = State::Empty;
    std::vector<v1::ScheduledMessage> messages_;
    QString failure_;
};

// Loads the chat's list into the cell; a result after the shell is gone is dropped.
void load(Shell &shell, const std::shared_ptr<Listing> &list);
// Awaits a row action: its failure as an error notice, then the list again.
void act(Shell &shell, store::Answer<store::Ack> answer, const std::shared_ptr<Listing> &list);
// Where "Изменить время" opens: the planned moment while it is ahead, else an hour from now.
std::int64_t move_initial(std::uint32_t send_at, std::int64_t now);

// The send button's menu as the composer's state allows it.
struct SendMenu {
    bool silent = false;
    bool later = false;
    bool saved = false;
    bool operator==(const SendMenu &) const = default;
};
SendMenu send_menu_of(bool content, bool editing, bool tray_empty, const std::vector<std::string> &features,
                      bool saved);

// The send menu's choices and the scheduled messages' dialogs of one shell.
class Scheduling : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SchedulingState)
    QML_UNCREATABLE("the shell's scheduling is reached through ScheduleViews.of")

public:
    explicit Scheduling(Shell &shell);
    static Scheduling &of(Shell &shell);

    // The send button's menu, whose actions are SendActions; empty: the button has none.
    enum class SendAction { Silent, Later };
    Q_ENUM(SendAction)
    QVariantList send_menu(std::int64_t chat) const;
    Q_INVOKABLE QVariantList send_menu(const QString &chat) const;
    void send_menu_chosen(SendAction action, std::int64_t chat);
    Q_INVOKABLE void send_menu_chosen(int action, const QString &chat);
    // The scheduled messages (or, in the saved-messages chat, the reminders) of a chat.
    void show_scheduled(qint64 chat);
    void ask_send_later(qint64 chat);
    // Schedules what the composer holds for the moment `t`; a failure puts the text back.
    void send_later(std::uint32_t t, std::int64_t chat);
    // Opens a dialog of this folder with its properties and `shell`; none without a window root.
    QObject *open_dialog(const QString &file, const QVariantMap &properties);

private:
    Shell &shell_;
};

// The QML door to the shells' scheduling.
class ScheduleViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::scheduled::Scheduling *of(QObject *shell) const;
};

} // namespace wemb::shell::scheduled
