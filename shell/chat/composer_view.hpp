// The composer bar's entities: the bar's plan and buttons (attach, poll, scheduled, stickers, voice, send,
// paste), and the strips above it (the reply or edit target, the mention candidates, the link preview and
// the attachment tray). One of each per shell, made on first use as the shell's child; the composer's
// views reach them through `ComposerBarOf` and `ComposerStripsOf`.
#pragma once

#include "shell/chat/column_view.hpp"

#include <QMimeData>

namespace wemb::shell::chat {

// What the first usable clipboard entry gives the composer: paths to attach, an image's bytes, or
// nothing (the text input pastes as usual).
struct Paste {
    QStringList paths;
    QByteArray image;
    bool empty() const { return paths.isEmpty() && image.isEmpty(); }
};
Paste paste_of(const QMimeData &data);

class ComposerBarView : public ColumnPart {
    Q_OBJECT
    QML_NAMED_ELEMENT(ComposerBarState)
    QML_UNCREATABLE("the shell's composer bar is reached through ComposerBarOf.of")

public:
    explicit ComposerBarView(Shell &shell);
    static ComposerBarView &of(Shell &shell);

    // The chat a voice message is being recorded for, set by the recorder.
    std::optional<std::int64_t> recording;

    ComposerPlan composer_plan(std::int64_t chat) const;
    wemb::shell::chat::ComposerPlan composer(std::int64_t chat, quint64 revision) const;
    Q_INVOKABLE wemb::shell::chat::ComposerPlan composer(const QString &chat, quint64 revision) const;
    Q_INVOKABLE double fill_side(double p) const { return chat::fill_side(p); }
    Q_INVOKABLE double fill_alpha(double p) const { return chat::fill_alpha(p); }

    void attach_clicked(std::int64_t chat);
    Q_INVOKABLE void attach_clicked(const QString &chat);
    void poll_clicked(std::int64_t chat);
    Q_INVOKABLE void poll_clicked(const QString &chat);
    void scheduled_clicked(std::int64_t chat);
    Q_INVOKABLE void scheduled_clicked(const QString &chat);
    void stickers_clicked(std::int64_t chat);
    Q_INVOKABLE void stickers_clicked(const QString &chat);
    void record_clicked(std::int64_t chat);
    Q_INVOKABLE void record_clicked(const QString &chat);
    // The voice recorder behind the microphone button and the recording bar.
    Q_INVOKABLE QObject *voice() const;
    void send_clicked(std::int64_t chat);
    Q_INVOKABLE void send_clicked(const QString &chat);
    // The thread column's composer: the same buttons for the open thread (no poll, no scheduling; Enter
    // sends its text). Its plan shows no buttons without an open thread.
    ComposerPlan thread_plan() const;
    Q_INVOKABLE wemb::shell::chat::ComposerPlan thread_composer(quint64 revision) const;
    Q_INVOKABLE void thread_attach_clicked();
    Q_INVOKABLE void thread_stickers_clicked();
    Q_INVOKABLE void thread_record_clicked();
    // The composer's paste: true when the clipboard gave files or a picture, which the text then skips.
    Q_INVOKABLE bool paste();
    bool paste_from(const QMimeData &data);

private:
    bool blank_ = true;
    bool thread_blank_ = true;
};

class StripsView : public ColumnPart {
    Q_OBJECT
    QML_NAMED_ELEMENT(ComposerStripsState)
    QML_UNCREATABLE("the shell's composer strips are reached through ComposerStripsOf.of")

public:
    explicit StripsView(Shell &shell);
    static StripsView &of(Shell &shell);

    Q_INVOKABLE QVariant composing(quint64 revision) const;
    Q_INVOKABLE QVariantList mentions(quint64 revision) const;
    QVariant link(std::int64_t chat, quint64 revision) const;
    Q_INVOKABLE QVariant link(const QString &chat, quint64 revision) const;
    // The tray's chips: [{name, photo}].
    Q_INVOKABLE QVariantList tray(quint64 revision) const;

    Q_INVOKABLE void cancel_composing();
    Q_INVOKABLE void link_close();
    Q_INVOKABLE void remove_tray(int index);
};

// The QML doors to the composer bar and its strips.
class ComposerBarDoor : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ComposerBarOf)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::chat::ComposerBarView *of(QObject *shell) const;
};

class StripsDoor : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ComposerStripsOf)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::chat::StripsView *of(QObject *shell) const;
};

} // namespace wemb::shell::chat
