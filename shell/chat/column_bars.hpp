// The smaller parts of the chat column, each an entity of its own made on first use as the shell's child:
// the pinned bar, the floating jump buttons over the rows, and the bars in the composer's place (the
// blocked peer's and the community rules' with their dialog).
#pragma once

#include "shell/chat/column_view.hpp"

#include <QQmlComponent>

#include <memory>

namespace wemb::shell::chat {

// The pinned bar: its plan, its click (jump, then the next pin) and its unpin button.
class PinBarView : public ColumnPart {
    Q_OBJECT
    QML_NAMED_ELEMENT(PinBarState)
    QML_UNCREATABLE("the shell's pinned bar is reached through PinBarOf.of")

public:
    explicit PinBarView(Shell &shell);
    static PinBarView &of(Shell &shell);

    wemb::shell::chat::PinPlan pin(std::int64_t chat, quint64 revision) const;
    Q_INVOKABLE wemb::shell::chat::PinPlan pin(const QString &chat, quint64 revision) const;
    void pin_clicked(std::int64_t chat);
    Q_INVOKABLE void pin_clicked(const QString &chat);
    void unpin(std::int64_t chat);
    Q_INVOKABLE void unpin(const QString &chat);
};

// The floating buttons over the rows: to the next mention and to the end.
class JumpView : public ColumnPart {
    Q_OBJECT
    QML_NAMED_ELEMENT(JumpState)
    QML_UNCREATABLE("the shell's jump buttons are reached through JumpsOf.of")

public:
    explicit JumpView(Shell &shell);
    static JumpView &of(Shell &shell);

    wemb::shell::chat::JumpPlan jump(std::int64_t chat, quint64 revision) const;
    Q_INVOKABLE wemb::shell::chat::JumpPlan jump(const QString &chat, quint64 revision) const;
    Q_INVOKABLE void down_button();
    void mention_button(std::int64_t chat);
    Q_INVOKABLE void mention_button(const QString &chat);
};

// The bars shown instead of the composer: unblocking the peer, and the community's rules.
class BarsView : public ColumnPart {
    Q_OBJECT
    QML_NAMED_ELEMENT(ColumnBarsState)
    QML_UNCREATABLE("the shell's column bars are reached through ColumnBarsOf.of")

public:
    explicit BarsView(Shell &shell);
    ~BarsView() override;
    static BarsView &of(Shell &shell);

    void unblock(std::int64_t chat);
    Q_INVOKABLE void unblock(const QString &chat);
    // Opens the rules dialog with a fresh failure line.
    Q_INVOKABLE void show_rules(const QString &rules);
    // The dialog's buttons; `dialog` is the dialog item, whose `failure` shows the failure text.
    Q_INVOKABLE void accept_rules(QObject *dialog);
    Q_INVOKABLE void rules_cancel();

private:
    std::unique_ptr<QQmlComponent> rules_dialog_;
};

// The QML doors to these parts.
class PinBarDoor : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PinBarOf)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::chat::PinBarView *of(QObject *shell) const;
};

class JumpDoor : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(JumpsOf)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::chat::JumpView *of(QObject *shell) const;
};

class BarsDoor : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ColumnBarsOf)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::chat::BarsView *of(QObject *shell) const;
};

} // namespace wemb::shell::chat
