// The chat header's entity: the header's plan and picture, and its actions (calls, the in-chat search,
// the shared and members columns, the menu, a section's threads toggle). One per shell, made on first use
// as the shell's child; the headers reach it through `ChatHeaderOf`.
#pragma once

#include "shell/chat/column_view.hpp"

namespace wemb::shell::chat {

class HeaderView : public ColumnPart {
    Q_OBJECT
    QML_NAMED_ELEMENT(ChatHeaderState)
    QML_UNCREATABLE("the shell's chat header is reached through ChatHeaderOf.of")

public:
    explicit HeaderView(Shell &shell);
    static HeaderView &of(Shell &shell);

    HeaderPlan header_plan(std::int64_t chat) const;
    wemb::shell::chat::HeaderPlan header(std::int64_t chat, quint64 revision) const;
    Q_INVOKABLE wemb::shell::chat::HeaderPlan header(const QString &chat, quint64 revision) const;
    // The picture of a chat; null while there is none.
    QVariant face(std::int64_t chat, quint64 revision) const;
    Q_INVOKABLE QVariant face(const QString &chat, quint64 revision) const;
    Q_INVOKABLE QString search_label(quint64 revision) const;
    Q_INVOKABLE bool search_open(quint64 revision) const;
    // The threads toggle of a section: open, and its label.
    QVariantMap threads(std::int64_t section, quint64 revision) const;
    Q_INVOKABLE QVariantMap threads(const QString &section, quint64 revision) const;

    Q_INVOKABLE void search_button(bool open);
    void threads_toggle(std::int64_t section);
    Q_INVOKABLE void threads_toggle(const QString &section);
    void shared_button(std::int64_t chat, bool open);
    Q_INVOKABLE void shared_button(const QString &chat, bool open);
    void members_toggle(std::int64_t chat);
    Q_INVOKABLE void members_toggle(const QString &chat);
    void call(std::int64_t chat, bool video);
    Q_INVOKABLE void call(const QString &chat, bool video);
    void group_menu(std::int64_t chat);
    Q_INVOKABLE void group_menu(const QString &chat);
};

// The QML door to the shells' chat headers.
class ChatHeaderDoor : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ChatHeaderOf)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::chat::HeaderView *of(QObject *shell) const;
};

} // namespace wemb::shell::chat
