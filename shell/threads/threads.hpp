// The handlers of the side columns beside a chat: threads and their list, pins and the pinned bar, the
// readers popup, the search column's buttons and the shared media column. One per shell, made on first
// use as the shell's child; the views reach it through `ThreadsOf`.
#pragma once

#include "shell/shell.hpp"
#include "shell/threads/plans.hpp"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace wemb::shell::threads {

class Threads : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell's side columns are reached through ThreadsOf.of")

public:
    explicit Threads(Shell &shell);
    static Threads &of(Shell &shell);

    // The new-thread dialog for a message without a thread; opening a thread (the search column closes,
    // the thread input is emptied and focused) and sending into the open one.
    // Views hand ids back as text (shell/ids.hpp); text that is no id does nothing.
    void ask_new_thread(qint64 chat, qint64 message);
    void open_thread(std::int64_t chat, std::int64_t root);
    Q_INVOKABLE void open_thread(const QString &chat, const QString &root);
    void send_in_thread(const QString &text);
    // Enter in the thread input: its text goes into the open thread, Shift+Enter is the input's own.
    // Nothing goes before the community's rules are accepted.
    void thread_entered(bool shift);
    // The rules bar in the thread's field's place: the community's rules dialog.
    Q_INVOKABLE void read_rules();
    // A reply to a message of the open thread belongs to the thread column's composer: its strip shows
    // there and the next message sent into the thread answers it. False, leaving the reply to the chat's
    // composer, for a message of no open thread or a thread closed to writing.
    bool take_reply(const Reply &reply);
    // The thread's reply target, none once that thread is no longer open.
    const Reply *reply() const;
    // The strip's close button and Escape; false when there was none.
    Q_INVOKABLE bool cancel_reply();
    // The message the next send into the open thread answers, taken out of the strip.
    std::optional<std::int64_t> take_answered();
    // The thread composer's attach button: the chosen files go into the open thread, each a message of
    // its own (an album cannot go into a thread), the first answering the reply; at most ten at once.
    void choose_files();
    void send_files(std::int64_t chat, std::int64_t root, ShellContext::Prepared prepared);
    // The chat header's threads toggle, drawn open while the threads column lists this chat's threads.
    void threads_button(qint64 chat, bool open);
    // The thread column's follow toggle (drawn with the summary's following flag), retry and close.
    Q_INVOKABLE void follow_thread(bool following);
    Q_INVOKABLE void retry_thread();
    // The list stands at its top: the thread's older page, when there is one; whether it was asked for.
    Q_INVOKABLE bool thread_older();
    Q_INVOKABLE void close_thread();
    // The threads column's tabs (a click on the shown one reloads it) and close.
    Q_INVOKABLE void threads_tab(bool archived);
    Q_INVOKABLE void close_threads();
    // Pinning: at once in the saved chat, else the choices of the chat's kind; the unpin question; the
    // pinned bar's click (jump, then the next pin) and its unpin button.
    void ask_pin(qint64 chat, qint64 message);
    void pin_with(std::int64_t chat, std::int64_t message, int how);
    void ask_unpin(qint64 chat, qint64 message, bool group, bool saved);
    void unpin(std::int64_t chat, std::int64_t message);
    // The pin dialog's buttons: a way of pinning, or the unpin question's unpinning.
    enum class PinAction { PinForEveryone, PinSilently, PinForMe, Unpin };
    Q_ENUM(PinAction)
    // A pin dialog's button, a PinAction; a number that names none (a cancel) does nothing.
    void pin_chosen(std::int64_t chat, std::int64_t message, PinAction action);
    Q_INVOKABLE void pin_chosen(const QString &chat, const QString &message, int action);
    void pin_bar_clicked(qint64 chat);
    void pin_bar_unpin(qint64 chat);
    // Who read a message: a popup of its own entity, filled when the answer comes.
    void show_readers(qint64 message);
    // The search column's further page, retry and a result's click.
    Q_INVOKABLE void search_more();
    Q_INVOKABLE void search_retry();
    void hit_clicked(std::int64_t message);
    Q_INVOKABLE void hit_clicked(const QString &message);
    // The shared column: the header's button, closing, a kind's tab, retry and further page, "Показать в
    // чате", a link row, and the profile's shared block.
    SharedKind shared_kind = SharedKind::Media;
    void shared_button(qint64 chat, bool open);
    Q_INVOKABLE void close_shared();
    // A SharedKind; a number that names none changes nothing.
    Q_INVOKABLE void shared_tab(int kind);
    Q_INVOKABLE void shared_retry();
    Q_INVOKABLE void shared_more();
    void show_in_chat(std::int64_t message);
    Q_INVOKABLE void show_in_chat(const QString &message);
    Q_INVOKABLE void open_shared_link(const QString &url);
    void person_shared(SharedKind kind);

private:
    struct ThreadReply {
        std::int64_t chat = 0;
        std::int64_t root = 0;
        Reply reply;
    };

    Shell &shell_;
    std::optional<ThreadReply> reply_;
};

// The QML door to the shells' side-column handlers.
class ThreadsDoor : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ThreadsOf)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::threads::Threads *of(QObject *shell) const;
};

} // namespace wemb::shell::threads
