// The chat column's entity beside the shell: the plans its QML draws (column, header, pinned bar,
// floating buttons, composer and the strips above it) and the handlers of their controls. One per shell,
// made on first use as the shell's child; the views reach it through `ChatViews`. It keeps one piece of
// state, the end time of the write restriction whose timer is armed.
#pragma once

#include "shell/chat/column.hpp"
#include "ui/entity.hpp"

#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QQmlComponent>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::chat {

// What the first usable clipboard entry gives the composer: paths to attach, an image's bytes, or
// nothing (the text input pastes as usual).
struct Paste {
    QStringList paths;
    QByteArray image;
    bool empty() const { return paths.isEmpty() && image.isEmpty(); }
};
Paste paste_of(const QMimeData &data);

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

class ChatView : public ui::Entity {
    Q_OBJECT
    QML_NAMED_ELEMENT(ChatState)
    QML_UNCREATABLE("the shell's chat column is reached through ChatViews.of")

public:
    explicit ChatView(Shell &shell);
    ~ChatView() override;
    static ChatView &of(Shell &shell);

    Hooks hooks;
    // The chat a voice message is being recorded for, set by the recorder.
    std::optional<std::int64_t> recording;
    // The end time whose timer is armed.
    std::optional<std::uint32_t> read_only_until;
    // How long the column goes on drawing the chat before while the open one's history is read (longer
    // than the store keeps the rows shown when the core names the history before its rows).
    std::chrono::milliseconds hold{500};

    // --- Plans (each read anew on every repaint; `revision` ties a binding to the shell's) -----------
    ColumnPlan column_plan(std::int64_t chat, double width);
    HeaderPlan header_plan(std::int64_t chat, double width) const;
    ComposerPlan composer_plan(std::int64_t chat) const;
    Q_INVOKABLE QVariant column(qint64 chat, double width, quint64 revision);
    // The chat whose header and rows the column draws while `chat` is open: the open one once the store
    // holds its rows (or none are coming, or the wait ran out); until then the one it drew before, so
    // that the header changes in the frame that brings the rows. A column made afresh draws its chat at
    // once: the one that goes forgets what it drew.
    Q_INVOKABLE qint64 drawn(qint64 chat, quint64 revision);
    Q_INVOKABLE void forget_drawn();
    Q_INVOKABLE QVariant header(qint64 chat, double width, quint64 revision) const;
    Q_INVOKABLE QVariant pin(qint64 chat, quint64 revision) const;
    Q_INVOKABLE QVariant jump(qint64 chat, quint64 revision) const;
    Q_INVOKABLE QVariant composer(qint64 chat, quint64 revision) const;
    Q_INVOKABLE QVariant composing(quint64 revision) const;
    Q_INVOKABLE QVariantList mentions(quint64 revision) const;
    Q_INVOKABLE QVariant link(qint64 chat, quint64 revision) const;
    Q_INVOKABLE QVariant empty(qint64 chat, quint64 revision) const;
    Q_INVOKABLE QString search_label(quint64 revision) const;
    Q_INVOKABLE bool search_open(quint64 revision) const;
    // The threads toggle of a section: open, and its label.
    Q_INVOKABLE QVariantMap threads(qint64 section, quint64 revision) const;
    // The tray's chips: [{name, photo}].
    Q_INVOKABLE QVariantList tray(quint64 revision) const;
    // The picture of a chat, or of a person by account; null while there is none.
    Q_INVOKABLE QVariant face(qint64 chat, quint64 revision) const;
    Q_INVOKABLE QVariant person(const QString &account, quint64 revision) const;
    Q_INVOKABLE double fill_side(double p) const { return chat::fill_side(p); }
    Q_INVOKABLE double fill_alpha(double p) const { return chat::fill_alpha(p); }

    // The timer of a restriction with an end time: armed once per end time, it repaints the shell one
    // second after the end.
    void read_only(const std::optional<Restriction> &restriction);

    // --- Handlers --------------------------------------------------------------------------------
    Q_INVOKABLE void down_button();
    Q_INVOKABLE void mention_button(qint64 chat);
    Q_INVOKABLE void search_button(bool open);
    Q_INVOKABLE void pin_clicked(qint64 chat);
    Q_INVOKABLE void unpin(qint64 chat);
    Q_INVOKABLE void threads_toggle(qint64 section);
    Q_INVOKABLE void shared_button(qint64 chat, bool open);
    Q_INVOKABLE void members_toggle(qint64 chat);
    Q_INVOKABLE void call(qint64 chat, bool video);
    Q_INVOKABLE void group_menu(qint64 chat);
    Q_INVOKABLE void unblock(qint64 chat);
    Q_INVOKABLE void cancel_composing();
    Q_INVOKABLE void link_close();
    Q_INVOKABLE void remove_tray(int index);
    Q_INVOKABLE void attach_clicked(qint64 chat);
    Q_INVOKABLE void poll_clicked(qint64 chat);
    Q_INVOKABLE void scheduled_clicked(qint64 chat);
    Q_INVOKABLE void stickers_clicked(qint64 chat);
    Q_INVOKABLE void record_clicked(qint64 chat);
    // The voice recorder behind the microphone button and the recording bar.
    Q_INVOKABLE QObject *voice() const;
    Q_INVOKABLE void send_clicked(qint64 chat);
    // Files dropped on the column's body: attached while the user may write there.
    Q_INVOKABLE void dropped(qint64 chat, const QList<QUrl> &urls);
    // The composer's paste: true when the clipboard gave files or a picture, which the text then skips.
    Q_INVOKABLE bool paste();
    bool paste_from(const QMimeData &data);

    // --- Rules -----------------------------------------------------------------------------------
    // Opens the rules dialog with a fresh failure line.
    Q_INVOKABLE void show_rules(const QString &rules);
    // The dialog's buttons; `dialog` is the dialog item, whose `failure` shows the failure text.
    Q_INVOKABLE void accept_rules(QObject *dialog);
    Q_INVOKABLE void rules_cancel();

private:
    std::uint32_t now() const;
    const store::Chat *row(std::int64_t chat) const;
    const store::Section *section(std::int64_t chat) const;

    QPointer<Shell> shell_;
    std::unique_ptr<QQmlComponent> rules_dialog_;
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
