// The message actions' state beside the shell: the open message menu with the copies it acts on, the
// chat picker, the quote dialog, the delete confirmations and the multi-select bar. One per shell, made
// on first use as the shell's child; the views reach it through `MessageActionsOf`.
#pragma once

#include "model/store.hpp"
#include "shell/hooks.hpp"
#include "shell/input.hpp"
#include "shell/messages/message_menu.hpp"
#include "ui/entity.hpp"

#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace wemb::shell {
class Shell;
struct Reply;
} // namespace wemb::shell

namespace wemb::shell::messages {

// The views of the areas above this one that menu entries open, given when the window is put together
// (shell/hooks.hpp).
struct Elsewhere : Hooks {
    Hook<void(const store::Chat &chat, std::int64_t message)> ask_pin{*this, "Elsewhere::ask_pin"};
    Hook<void(const store::Chat &chat, std::int64_t message)> ask_unpin{*this, "Elsewhere::ask_unpin"};
    Hook<void(const store::FileCard &card)> save_file{*this, "Elsewhere::save_file"};
    Hook<void(const store::Message &message)> save_photo{*this, "Elsewhere::save_photo"};
    Hook<void(std::int64_t chat, std::int64_t root)> open_thread{*this, "Elsewhere::open_thread"};
    Hook<void(std::int64_t chat, const store::Message &message)> ask_new_thread{*this,
                                                                                "Elsewhere::ask_new_thread"};
    Hook<void(std::int64_t message)> show_readers{*this, "Elsewhere::show_readers"};
    // A selection started: the timeline forgets the row under the pointer.
    Hook<void()> selection_started{*this, "Elsewhere::selection_started"};
    // A reply that the open thread's column takes for its own composer; false leaves it to the chat's.
    Hook<bool(const Reply &reply)> reply_in_thread{*this, "Elsewhere::reply_in_thread"};
};

// The quick reactions of the hover bar, in their order.
const std::vector<QString> &quick_reactions();

// The multi-select bar's buttons (QML names them SelectionAction.Copy and so on).
namespace selection_action {
Q_NAMESPACE
QML_NAMED_ELEMENT(SelectionAction)
enum class SelectionAction { Copy, Forward, Delete };
Q_ENUM_NS(SelectionAction)
} // namespace selection_action
using selection_action::SelectionAction;

// The multi-select bar: shown while a selection is on, its title, and which of its buttons act.
struct SelectionPlan {
    Q_GADGET
    QML_VALUE_TYPE(selectionPlan)
    Q_PROPERTY(bool on MEMBER on)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(bool copy MEMBER copy)
    Q_PROPERTY(bool forward MEMBER forward)
    Q_PROPERTY(bool remove MEMBER remove)

public:
    bool on = false;
    QString title;
    bool copy = false;
    bool forward = false;
    bool remove = false;
};

class MessageActions : public ui::Entity {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell's message actions are reached through MessageActionsOf.of")
    Q_PROPERTY(wemb::shell::messages::SelectionPlan bar READ bar NOTIFY changed)
    Q_PROPERTY(wemb::shell::TextInput *pickerInput READ picker_input CONSTANT)
    Q_PROPERTY(QVariantMap picker READ picker NOTIFY changed)
    Q_PROPERTY(QVariantMap quote READ quote NOTIFY changed)
    Q_PROPERTY(QVariantList reactions READ reaction_list CONSTANT)

public:
    explicit MessageActions(Shell &shell);
    ~MessageActions() override;
    static MessageActions &of(Shell &shell);

    Elsewhere elsewhere;

    // --- The message menu ------------------------------------------------------------------------
    // The entries for the message with this id (of the chat's timeline or the open thread), keeping
    // copies of the message and its chat for the entry that is chosen; none for a message the server has
    // not accepted. Views hand ids back as text (shell/ids.hpp); one that does not read is no message.
    QVariantList menu(std::int64_t id);
    Q_INVOKABLE QVariantList menu(const QString &id);
    std::vector<MenuEntry> menu_for(const store::Message &message);
    // An entry of the open menu: a MessageAction.
    Q_INVOKABLE void chosen(int action);
    void chosen(Action action);
    Q_INVOKABLE void reported(const QString &reason);
    // The hover bar of the message with this id.
    void react_to(std::int64_t id, const QString &emoji);
    Q_INVOKABLE void react_to(const QString &id, const QString &emoji);
    void reply_to(std::int64_t id);
    Q_INVOKABLE void reply_to(const QString &id);
    QVariantList reaction_list() const;

    // --- The composer's reply and edit, the reaction toggle ----------------------------------------
    // A reply to the message in the composer ("себе" for the user's own).
    void start_reply(const store::Message &message, bool mine);
    // The menu's, the hover bar's and the timeline's Reply: in the thread column's composer for a
    // message it takes, else start_reply.
    void reply_where_shown(const store::Message &message, bool mine);
    void start_edit(const store::Message &message);
    // Sets the user's reaction with the emoji on the message, or takes it back when it is set.
    void react(const store::Message &message, const QString &emoji);

    // --- Selection, forwarding, replying elsewhere ------------------------------------------------
    // The selected messages of the open chat's loaded timeline, in its order; none while selection is off.
    std::vector<store::Message> selected() const;
    // Selection mode with the message's album selected; the hover bar goes.
    void start_selection(const store::Message &message);
    void ask_forward(std::vector<std::int64_t> ids);
    // A photo to the clipboard: its bitmap and its file.
    void copy_picture(const store::Message &message);
    void ask_reply_elsewhere(const store::Message &message, bool mine);

    // --- The chat picker -------------------------------------------------------------------------
    using Picked = std::function<void(std::int64_t chat, const QString &name)>;
    // The chat picker: `on_pick` gets the chosen chat's id and shown name; `on_cancel`, when given, runs
    // once the picker closes without a choice.
    void pick_chat(const QString &title, const QString &label, Picked on_pick,
                   std::function<void()> on_cancel = {});
    TextInput *picker_input() { return &picker_input_; }
    // {title, empty, rows: [{id (as text), name, label, saved, faced, face (the colour's index)}]}.
    QVariantMap picker() const;
    void pick(std::int64_t chat);
    Q_INVOKABLE void pick(const QString &chat);
    // A picker row's face: the chat's picture once loaded, else a null picture.
    Q_INVOKABLE QImage face(const QString &chat) const;
    Q_INVOKABLE void picker_closed();

    // --- The quote dialog ------------------------------------------------------------------------
    void ask_quote(const store::Message &message, bool mine);
    // {text, error}.
    QVariantMap quote() const;
    Q_INVOKABLE void take_quote(int start, int end);

    // --- Deleting --------------------------------------------------------------------------------
    void ask_delete(std::vector<std::int64_t> ids, bool everywhere, bool album);
    void ask_delete_selected();
    // The buttons of the delete confirmations and of the close-poll question.
    enum class ConfirmAction { Here, Everywhere, ClosePoll };
    Q_ENUM(ConfirmAction)
    // A button of either delete confirmation or of the close-poll question, a ConfirmAction; a number
    // that names none (a cancel) closes the dialog.
    Q_INVOKABLE void confirmed(int action);

    // --- Closing a poll --------------------------------------------------------------------------
    void ask_close_poll(std::int64_t message, bool quiz);

    // --- The multi-select bar --------------------------------------------------------------------
    SelectionPlan bar() const;
    Q_INVOKABLE void bar_cancel();
    // A button of the bar pressed, a SelectionAction.
    Q_INVOKABLE void bar_chosen(int action);
    Q_INVOKABLE void bar_copy();
    Q_INVOKABLE void bar_forward();
    Q_INVOKABLE void bar_delete();

    // Opens a dialog of this folder; none without a window.
    QObject *open_dialog(const QString &file, QVariantMap properties);
    Q_INVOKABLE void close_dialogs(int n);

private:
    struct Captured {
        store::Message message;
        bool mine = false;
        MenuContext context;
        std::optional<store::Chat> chat;
    };
    struct Picker {
        QString title;
        QString label;
        Picked on_pick;
        std::function<void()> on_cancel;
        bool picked = false;
    };
    struct Quoting {
        store::Message message;
        bool mine = false;
        std::optional<QString> error;
    };
    struct Deleting {
        std::vector<std::int64_t> ids;
        bool bulk = false;
    };

    void make_sticker(const store::Message &message);
    // The stored message with this id: the open thread's, else the chat timeline's.
    std::optional<store::Message> stored(std::int64_t id) const;
    bool mine(const store::Message &message) const;

    Shell &shell_;
    std::optional<Captured> captured_;
    TextInput picker_input_;
    QMetaObject::Connection picker_watch_;
    std::optional<Picker> picker_;
    QPointer<QObject> picker_dialog_;
    std::optional<Quoting> quoting_;
    std::optional<Deleting> deleting_;
    std::optional<std::int64_t> closing_poll_;
    std::map<QString, std::unique_ptr<QQmlComponent>> components_;
    // The pool's work on a photo for the clipboard or the sticker maker.
    store::Task picturing_;
};

// The QML door to the shells' message actions.
class ActionsDoor : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MessageActionsOf)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::messages::MessageActions *of(QObject *shell) const;
};

} // namespace wemb::shell::messages
