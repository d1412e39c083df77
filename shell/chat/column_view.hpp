// The chat column's entity beside the shell: the column's plan, the chat it draws, its empty state and the
// files dropped on it, and the hooks of the neighbouring views that its parts' controls start. One per
// shell, made on first use as the shell's child; the views reach it through `ChatViews`. It keeps the end
// time of the write restriction whose timer is armed.
#pragma once

#include "shell/chat/column.hpp"
#include "ui/entity.hpp"

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::chat {

// The work of neighbouring views that the column's controls start; each is empty until its view sets it.
struct Hooks {
    // Unix seconds now.
    std::function<std::uint32_t()> now;
    // Whether the call-media helper program is there.
    std::function<bool()> calls_available;
    // The system's file chooser for the composer, and a pasted picture's bytes.
    std::function<void(std::int64_t chat)> choose_files;
    std::function<void(QByteArray bytes)> pasted;
    std::function<void(std::int64_t chat)> show_scheduled;
    std::function<void(std::int64_t chat)> new_poll;
    std::function<void(std::int64_t chat)> stickers;
    std::function<void(std::int64_t chat)> record;
    std::function<void(const store::Chat &chat, bool video)> start_call;
    std::function<void(std::int64_t chat, const QString &title)> enter_room;
    std::function<void(const store::Chat &chat)> group_menu;
    std::function<void(std::int64_t chat)> members_toggle;
};

class ChatView;

// A part of the chat column beside the shell (the column itself, its header, its pinned bar, ...): made on
// first use as the shell's child under its own name, it redraws with the shell.
class ColumnPart : public ui::Entity {
    Q_OBJECT
    QML_ANONYMOUS

protected:
    ColumnPart(Shell &shell, const QString &name);
    // The column of this shell, and the hooks its parts' controls start.
    ChatView &column() const;
    const Hooks &hooks() const;
    QPointer<Shell> shell_;
};

class ChatView : public ColumnPart {
    Q_OBJECT
    QML_NAMED_ELEMENT(ChatState)
    QML_UNCREATABLE("the shell's chat column is reached through ChatViews.of")

public:
    explicit ChatView(Shell &shell);
    ~ChatView() override;
    static ChatView &of(Shell &shell);

    Hooks hooks;
    // The end time whose timer is armed.
    std::optional<std::uint32_t> read_only_until;
    // How long the column goes on drawing the chat before while the open one's history is read, or draws
    // no rows at all where it drew no chat before, before it shows its busy mark (longer than the store
    // keeps the rows shown when the core names the history before its rows).
    std::chrono::milliseconds hold{500};

    // The column's clock and rows, for its parts too.
    std::uint32_t now() const;
    const store::Chat *row(std::int64_t chat) const;
    const store::Section *section(std::int64_t chat) const;

    // --- Plans (each read anew on every repaint; `revision` ties a binding to the shell's) -----------
    // The chat column's views hand the chat's id back as text (shell/ids.hpp), here and in its parts:
    // each call they make has a text overload beside the C++ one, and text that is no id is no chat.
    ColumnPlan column_plan(std::int64_t chat);
    wemb::shell::chat::ColumnPlan column(std::int64_t chat, quint64 revision);
    Q_INVOKABLE wemb::shell::chat::ColumnPlan column(const QString &chat, quint64 revision);
    // The chat whose header and rows the column draws while `chat` is open: the open one once the store
    // holds its rows (or none are coming, or the wait ran out); until then the one it drew before, so
    // that the header changes in the frame that brings the rows. A column made afresh draws its chat at
    // once: the one that goes forgets what it drew.
    std::int64_t drawn(std::int64_t chat, quint64 revision);
    Q_INVOKABLE QString drawn(const QString &chat, quint64 revision);
    Q_INVOKABLE void forget_drawn();
    // Whether the column may show its busy mark for `chat`'s coming rows: not while it waits for them.
    bool busy(std::int64_t chat) const;
    wemb::shell::chat::EmptyPlan empty(std::int64_t chat, quint64 revision) const;
    Q_INVOKABLE wemb::shell::chat::EmptyPlan empty(const QString &chat, quint64 revision) const;
    // The picture of a person by account; null while there is none.
    Q_INVOKABLE QVariant person(const QString &account, quint64 revision) const;

    // The timer of a restriction with an end time: armed once per end time, it repaints the shell one
    // second after the end.
    void read_only(const std::optional<Restriction> &restriction);

    // Files dropped on the column's body: attached while the user may write there.
    void dropped(std::int64_t chat, const QList<QUrl> &urls);
    Q_INVOKABLE void dropped(const QString &chat, const QList<QUrl> &urls);

private:
    // The chat the column drew, the one whose history it waits for, and the wait's limit.
    std::optional<std::int64_t> drawn_;
    std::optional<std::int64_t> holding_;
    QTimer hold_;
};

// The QML door to the shells' chat columns.
class ChatViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::chat::ChatView *of(QObject *shell) const;
};

} // namespace wemb::shell::chat
