// The message menu's entries at work, the chat picker, the quote dialog, the delete confirmations and
// the multi-select bar.
#include "shell/messages/message_actions.hpp"
#include "shell/composer/composer.hpp"

#include "local-media/sticker_maker.hpp"
#include "model/store_text.hpp"
#include "shell/dialog_files.hpp"
#include "shell/entity.hpp"
#include "shell/groups/sender_moderation.hpp"
#include "shell/ids.hpp"
#include "shell/messages/clipboard_picture.hpp"
#include "shell/messages/quote.hpp"
#include "shell/messages/selection_text.hpp"
#include "shell/off_thread.hpp"
#include "shell/shell.hpp"
#include "shell/stickers/maker.hpp"
#include "text/phrases.hpp"
#include "ui/enums.hpp"
#include "ui/palette.hpp"
#include "ui/root.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlEngine>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

namespace wemb::shell::messages {

namespace {

// An empty text leaves the clipboard's present contents alone instead of wiping them.
void to_clipboard(const QString &text) {
    if (auto *clipboard = QGuiApplication::clipboard(); clipboard != nullptr && !text.isEmpty())
        clipboard->setText(text);
}

} // namespace

const std::vector<QString> &quick_reactions() {
    // The heart carries U+FE0F, which asks for its emoji form. react() compares emoji exactly, so
    // a heart without that character would count as a different reaction.
    static const std::vector<QString> list{QString::fromUtf8("\u2764\uFE0F"), QString::fromUtf8("👍"),
                                           QString::fromUtf8("😂"), QString::fromUtf8("🔥")};
    return list;
}

MessageActions::MessageActions(Shell &shell) : ui::Entity(&shell), shell_(shell) {
    setObjectName(QStringLiteral("message-actions"));
    // A change of the shell is passed on as a change of this object, so views that read the menu,
    // picker or bar from here refresh with it.
    connect(&shell_, &ui::Entity::changed, this, &MessageActions::notify);
}

MessageActions::~MessageActions() = default;

MessageActions &MessageActions::of(Shell &shell) {
    return entity_of<MessageActions>(shell);
}

MessageActions *ActionsDoor::of(QObject *shell) const {
    return entity_for_qml(shell, &MessageActions::of);
}

// Looks in the open thread first, then in the chat's messages. The result is a copy, so it stays
// valid when the store's lists change afterwards.
std::optional<store::Message> MessageActions::stored(std::int64_t id) const {
    if (id == 0)
        return std::nullopt;
    const store::Store &store = shell_.store();
    auto in = [id](const std::vector<store::Message> &list) -> std::optional<store::Message> {
        const auto it = std::find_if(list.begin(), list.end(), [id](const auto &m) { return m.id == id; });
        return it != list.end() ? std::optional(*it) : std::nullopt;
    };
    if (store.thread)
        if (auto m = in(store.thread->messages))
            return m;
    return in(store.lists.messages);
}

bool MessageActions::mine(const store::Message &message) const {
    // Until the connection knows the user's id, no message counts as the user's own, and the menu
    // is built accordingly.
    const auto me = shell_.store().lists.connection.user_id;
    return me && message.sender_id == *me;
}

// --- The message menu ----------------------------------------------------------------------------

QVariantList MessageActions::menu(const QString &id) {
    // Ids come from QML as text; one that cannot be read gives an empty menu.
    const auto read = view_id(id);
    return read ? menu(*read) : QVariantList();
}

QVariantList MessageActions::menu(std::int64_t id) {
    const auto m = stored(id);
    // Messages on their way have the timeline's own menu.
    if (!m || m->id == 0 || m->key)
        return {};
    return ui::menu_entries(menu_for(*m));
}

// Builds the entries and remembers, in captured_, the message and context they were built from.
// chosen() and reported() work from that record, so this has to run before either, and a later
// menu replaces the record of an earlier one.
std::vector<MenuEntry> MessageActions::menu_for(const store::Message &message) {
    const store::Store &store = shell_.store();
    const bool own = mine(message);
    bool ready = false;
    if (message.photo) {
        // A photo the store has no entry for counts as not ready, the same as one still in another
        // state.
        const auto it = store.photos.find(store::utf8(message.photo->id));
        ready = it != store.photos.end() && it->second.state == store::PhotoState::State::Ready;
    }
    Captured captured{message, own, menu_context(store, message, own), std::nullopt};
    if (store.open_chat)
        if (const store::Chat *chat = store.lists.find_chat(*store.open_chat))
            captured.chat = *chat;
    // The entries are made from captured.context, so this call has to come before the record is
    // moved into captured_.
    auto entries = menu_entries(message, own, captured.context, store.lists.connection, ready);
    captured_ = std::move(captured);
    return entries;
}

void MessageActions::chosen(int action) {
    // The number comes from QML; one that is no value of the enum is ignored.
    if (const auto known = ui::enum_of<Action>(action))
        chosen(*known);
}

void MessageActions::chosen(Action action) {
    if (!captured_)
        return;
    // Works on a copy, because an action may lead to a new menu that replaces captured_ while `m`
    // and `c` are still in use. The message is the one the menu was opened on, even if the store
    // has since received a newer version of it.
    const Captured c = *captured_;
    const store::Message &m = c.message;
    store::Store &store = shell_.store();
    switch (action) {
    case Action::Reply:
        return reply_where_shown(m, c.mine);
    case Action::ReplyElsewhere:
        return ask_reply_elsewhere(m, c.mine);
    case Action::Quote:
        return ask_quote(m, c.mine);
    case Action::Edit:
        return start_edit(m);
    case Action::CopyText:
        return to_clipboard(m.text);
    case Action::CopyPicture:
        return copy_picture(m);
    case Action::CopyLink:
        // A message without a link leaves the clipboard untouched.
        if (auto link = first_link(m))
            to_clipboard(*link);
        return;
    case Action::Forward:
        // Forwarding one picture of an album takes all the messages that belong together with it.
        return ask_forward(store::Lists::together(store.lists.messages, m));
    case Action::RetractVote:
        // Voting with an empty list of choices is how a vote is taken back.
        return store.vote_poll(m.id, {});
    case Action::ClosePoll:
        if (m.poll)
            ask_close_poll(m.id, m.poll->quiz);
        return;
    case Action::Pin:
    case Action::Unpin:
        // The target was worked out when the menu was built; without one, neither pinning nor
        // unpinning is asked for.
        if (c.context.pin_target)
            (action == Action::Pin ? elsewhere.ask_pin : elsewhere.ask_unpin)(c.context.pin_target->first,
                                                                              m.id);
        return;
    case Action::Sticker:
        return make_sticker(m);
    case Action::Save:
        // A file card comes before a photo: a message that has both saves the file.
        if (m.file_card)
            elsewhere.save_file(*m.file_card);
        else if (m.photo)
            elsewhere.save_photo(m);
        return;
    case Action::OpenThread:
        return elsewhere.open_thread(c.context.conversation_id, m.id);
    case Action::NewThread:
        return elsewhere.ask_new_thread(c.context.conversation_id, m);
    case Action::Readers:
        return elsewhere.show_readers(m.id);
    case Action::Select:
        return start_selection(m);
    case Action::Report:
        // A report comes back with its reason through reported().
        return;
    case Action::Delete: {
        // With a moderation chat in the context, its own dialog takes over the whole deletion, so
        // nothing is stored in deleting_ here.
        if (c.context.moderation_chat) {
            moderation::show_moderation(shell_, *c.context.moderation_chat, m, c.context.can_report);
            return;
        }
        // Two or more ids mean an album, which changes the dialog's title; the ids are all deleted
        // by the one confirmation.
        auto ids = store::Lists::together(store.lists.messages, m);
        const bool album = ids.size() >= 2;
        // Without the moderation dialog a moderator gets the plain confirmation, deleting for everyone.
        return ask_delete(std::move(ids), c.mine || c.context.moderation_chat.has_value(), album);
    }
    }
}

void MessageActions::reported(const QString &reason) {
    // captured_ is not cleared by chosen(), so the message is still known when the reason arrives.
    // Without a menu before it, a report does nothing.
    if (captured_)
        shell_.store().complain(captured_->message.id, std::nullopt, reason.toStdString());
}

// A peer's photo may be of many megapixels: it is decoded on the pool within a bound, and the clipboard's
// bitmap is made there too.
void MessageActions::copy_picture(const store::Message &message) {
    if (!message.photo)
        return;
    const std::string id = store::utf8(message.photo->id);
    auto file = shell_.store().photo_file(id);
    if (!file)
        return;
    // Three steps follow one another, each on the result of the last: the file's bytes, the
    // decoded picture, the bitmap. This object may go away in between, so the callbacks check the
    // guarded pointer before touching it.
    QPointer<MessageActions> self(this);
    file->then(this, [self, id](store::Result<std::string> bytes) {
        // Without the file's bytes there is nothing worth putting on the clipboard, so the copy
        // ends here.
        if (!self || !bytes)
            return;
        auto picture = self->shell_.store().photo_picture(id, store::kFullPhotoBound);
        if (!picture)
            return;
        picture->then(
            self, [self, bytes = std::move(*bytes)](store::Result<pictures::Shared> decoded) mutable {
                if (!self)
                    return;
                // A picture that fails to decode does not end the copy: `shown` becomes null, no
                // bitmap is made, and the file's bytes still go to the clipboard.
                const pictures::Shared shown = decoded ? *decoded : nullptr;
                off_thread(
                    self->picturing_,
                    [shown]() -> std::optional<QByteArray> {
                        return shown ? device_bitmap(*shown) : std::nullopt;
                    },
                    [bytes = std::move(bytes), decoded = bool(shown)](std::optional<QByteArray> bitmap) {
                        // A missing bitmap is reported only when the picture did decode, for
                        // instance when its size passes the limit of bitmap_size(). The bytes are
                        // offered in either case, and the clipboard takes ownership of the
                        // released entries.
                        if (decoded && !bitmap)
                            spdlog::error("the bitmap did not go to the clipboard");
                        if (auto *clipboard = QGuiApplication::clipboard())
                            clipboard->setMimeData(picture_entries(bytes, bitmap).release());
                    });
            });
    });
}

void MessageActions::make_sticker(const store::Message &message) {
    if (!message.photo)
        return;
    // Twice the canvas, so that the maker's own filter makes the sticker's pixels.
    auto picture =
        shell_.store().photo_picture(store::utf8(message.photo->id), 2 * wemb::sticker_maker::kSide);
    if (!picture)
        return;
    picture->then(this, [this](store::Result<pictures::Shared> decoded) {
        // Both are checked: the result may be an error, or a success that holds a null picture.
        if (!decoded || !*decoded)
            return;
        off_thread(
            picturing_,
            [shown = *decoded]() -> std::optional<wemb::sticker_maker::Rgba> {
                // QImage only wraps these pixels and does not copy them. The captured `shown`
                // keeps the buffer alive for as long as the image is used.
                const QImage image(shown->bgra.data(), int(shown->width), int(shown->height),
                                   qsizetype(shown->width) * 4, QImage::Format_ARGB32);
                return wemb::sticker_maker::intake(image);
            },
            [this](std::optional<wemb::sticker_maker::Rgba> canvas) {
                if (!canvas)
                    return;
                shell_.repaint();
                sticker_maker::make_sticker(shell_, std::move(*canvas));
            });
    });
}

void MessageActions::react_to(const QString &id, const QString &emoji) {
    if (const auto read = view_id(id))
        react_to(*read, emoji);
}

void MessageActions::react_to(std::int64_t id, const QString &emoji) {
    // The stored message is needed to see whether the user's reaction is already there, so an id
    // that is not loaded does nothing.
    if (const auto m = stored(id))
        react(*m, emoji);
}

void MessageActions::reply_to(const QString &id) {
    if (const auto read = view_id(id))
        reply_to(*read);
}

void MessageActions::reply_to(std::int64_t id) {
    // Goes the same way as the menu's reply entry: the thread is offered the reply first, then the
    // main composer.
    if (const auto m = stored(id))
        reply_where_shown(*m, mine(*m));
}

QVariantList MessageActions::reaction_list() const {
    QVariantList out;
    for (const auto &emoji : quick_reactions())
        out.push_back(QVariantMap{
            {QStringLiteral("emoji"), emoji},
            {QStringLiteral("hint"), store::text::fill("Реакция {emoji}", {{"emoji", store::utf8(emoji)}})}});
    return out;
}

// --- The chat picker -----------------------------------------------------------------------------

void MessageActions::pick_chat(const QString &title, const QString &label, Picked on_pick,
                               std::function<void()> on_cancel) {
    // The search text is cleared so that the new picker starts with the full list instead of the
    // last search.
    picker_input_.set_text(QString());
    // In the language in force when it opens, which may have changed since the last picker.
    picker_input_.set_placeholder(store::text::tr("Найти чат"));
    // One subscription at a time: a new picker replaces the one before.
    disconnect(picker_watch_);
    picker_watch_ = connect(&picker_input_, &TextInput::changed_by_user, this, &MessageActions::notify);
    // The state is set before the dialog opens, because the dialog draws its title and rows from
    // picker(), which is empty without it.
    picker_ = Picker{title, label, std::move(on_pick), std::move(on_cancel), false};
    picker_dialog_ = open_dialog(QStringLiteral("ChatPicker.qml"), {});
    picker_input_.focus();
    notify();
}

QVariantMap MessageActions::picker() const {
    if (!picker_)
        return {};
    QVariantList rows;
    // The rows are worked out afresh from the search field on each call. Typing triggers notify()
    // through picker_watch_, which is what makes the view ask again.
    for (const store::Chat *chat : picker_chats(shell_.store().lists, picker_input_.text())) {
        const QString name = shown_name(*chat);
        // The id goes to QML as text, since JavaScript numbers hold integers exactly only up to
        // 2^53; pick() and face() read it back with view_id(). The label joins the action with the
        // name, as in "Переслать в чат" followed by the chat's name.
        rows.push_back(
            QVariantMap{{QStringLiteral("id"), view_text(chat->id)},
                        {QStringLiteral("name"), name},
                        {QStringLiteral("label"), picker_->label + QLatin1Char(' ') + name},
                        {QStringLiteral("saved"), chat->is_saved},
                        {QStringLiteral("faced"), !chat->is_saved && !shell_.chat_face(*chat).isNull()},
                        {QStringLiteral("face"), theme::person_index(chat->peer_or_id)}});
    }
    return {{QStringLiteral("title"), picker_->title},
            {QStringLiteral("empty"), rows.isEmpty()},
            {QStringLiteral("rows"), rows}};
}

QImage MessageActions::face(const QString &chat) const {
    const auto id = view_id(chat);
    const store::Chat *row = id ? shell_.store().lists.find_chat(*id) : nullptr;
    // An unreadable id or a chat that is no longer in the list gives a null image.
    return row != nullptr ? shell_.chat_face(*row) : QImage();
}

void MessageActions::pick(const QString &chat) {
    if (const auto id = view_id(chat))
        pick(*id);
}

void MessageActions::pick(std::int64_t chat) {
    // The flag lets a picker deliver one choice: a second click before the dialog is gone is
    // ignored.
    if (!picker_ || picker_->picked)
        return;
    // The chat may have left the list since the rows were drawn; the picker then stays open and
    // can still be used.
    const store::Chat *row = shell_.store().lists.find_chat(chat);
    if (row == nullptr)
        return;
    disconnect(picker_watch_);
    // Set before the callback and the closing, since picker_closed() reads it to tell a choice
    // from a cancellation.
    picker_->picked = true;
    // The callback is copied out, because it may open another picker and so replace picker_ while
    // it is still running.
    const auto on_pick = picker_->on_pick;
    if (on_pick)
        on_pick(chat, shown_name(*row));
    // With a dialog showing, that dialog is closed; without one, picker_closed() is called
    // directly to clear the state.
    if (picker_dialog_)
        close_dialogs(1);
    else
        picker_closed();
}

void MessageActions::picker_closed() {
    if (!picker_)
        return;
    // The state is moved out and reset before on_cancel runs. A repeated call then finds nothing
    // to do, and a callback that opens a new picker does not have its state wiped afterwards.
    const Picker closed = std::move(*picker_);
    picker_.reset();
    picker_dialog_.clear();
    disconnect(picker_watch_);
    if (!closed.picked && closed.on_cancel)
        closed.on_cancel();
    notify();
}

// --- The quote dialog ----------------------------------------------------------------------------

void MessageActions::ask_quote(const store::Message &message, bool mine) {
    // The message is stored by value, so the dialog's text stays the same if the message is edited
    // or removed meanwhile. It is set before the dialog opens, as quote() reads it.
    quoting_ = Quoting{message, mine, std::nullopt};
    open_dialog(QStringLiteral("QuoteDialog.qml"), {});
    notify();
}

QVariantMap MessageActions::quote() const {
    if (!quoting_)
        return {};
    return {{QStringLiteral("text"), quoting_->message.text},
            {QStringLiteral("error"), quoting_->error.value_or(QString())}};
}

void MessageActions::take_quote(int start, int end) {
    if (!quoting_)
        return;
    // Cut from the text the dialog opened with, whatever the field holds now.
    auto taken = messages::take_quote(quoting_->message.text, start, end);
    // A refused range keeps the dialog and quoting_ in place and shows the reason, so the user can
    // select again.
    if (!taken) {
        quoting_->error = taken.error();
        notify();
        return;
    }
    // Moved out before the reset, because the message is still needed to start the reply after the
    // dialog has closed.
    const Quoting q = std::move(*quoting_);
    quoting_.reset();
    close_dialogs(1);
    start_reply(q.message, q.mine);
    // start_reply() sets a reply without a quote; the quote is then added to a copy, which goes
    // back through set_composing().
    if (const auto *reply = std::get_if<Reply>(&composer::Composer::of(shell_).composing())) {
        Reply quoted = *reply;
        quoted.quote = *taken;
        composer::Composer::of(shell_).set_composing(std::move(quoted));
    }
}

// --- Deleting ------------------------------------------------------------------------------------

void MessageActions::ask_delete(std::vector<std::int64_t> ids, bool everywhere, bool album) {
    // The ids wait here until confirmed() takes them. The false marks a deletion from the menu,
    // which sends one request per message and leaves the selection mode alone.
    deleting_ = Deleting{std::move(ids), false};
    QVariantList buttons{dialog_button(QStringLiteral("delete-cancel"), store::text::tr("Отмена"),
                                       ui::button_style::Style::Secondary),
                         dialog_button(QStringLiteral("delete-here"), store::text::tr("Удалить у меня"),
                                       ui::button_style::Style::Secondary, ConfirmAction::Here)};
    if (everywhere)
        buttons.push_back(dialog_button(QStringLiteral("delete-everywhere"),
                                        store::text::tr("Удалить у всех"),
                                        ui::button_style::Style::Destructive, ConfirmAction::Everywhere));
    open_dialog(
        QStringLiteral("DeleteDialog.qml"),
        {{QStringLiteral("name"), QStringLiteral("delete")},
         {QStringLiteral("title"),
          album ? store::text::tr("Удалить альбом?") : store::text::tr("Удалить сообщение?")},
         {QStringLiteral("text"),
          everywhere
              ? store::text::tr("«Удалить у всех» уберёт его из чата у каждого. «Удалить у меня» — только из "
                                "ваших чатов.")
              : store::text::tr("Сообщение пропадёт из ваших чатов. У других участников оно останется.")},
         {QStringLiteral("buttons"), buttons}});
}

void MessageActions::ask_delete_selected() {
    const auto chosen = selected();
    const store::Store &store = shell_.store();
    const store::Chat *chat = store.open_chat ? store.lists.find_chat(*store.open_chat) : nullptr;
    // What the dialog may offer depends on the chat, so without an open chat in the list, or with
    // nothing selected, no dialog opens.
    if (chosen.empty() || chat == nullptr)
        return;
    // Looks at all the chosen messages together: it gives the wording of the "here" button and
    // whether deleting for everyone is offered at all.
    const DeleteChoice choice = delete_choice(*chat, chosen, store.lists.connection.user_id);
    std::vector<std::int64_t> ids;
    for (const auto &m : chosen)
        ids.push_back(m.id);
    // The ids are fixed when the dialog opens, so confirming deletes these messages even if the
    // selection changes later. The true marks a bulk deletion.
    deleting_ = Deleting{std::move(ids), true};
    QVariantList buttons{dialog_button(QStringLiteral("selection-delete-cancel"), store::text::tr("Отмена"),
                                       ui::button_style::Style::Secondary),
                         dialog_button(QStringLiteral("selection-delete-here"), choice.here,
                                       ui::button_style::Style::Secondary, ConfirmAction::Here)};
    if (choice.everywhere)
        buttons.push_back(dialog_button(QStringLiteral("selection-delete-everywhere"),
                                        store::text::tr("Удалить у всех"),
                                        ui::button_style::Style::Destructive, ConfirmAction::Everywhere));
    const QString title =
        chosen.size() == 1
            ? store::text::tr("Удалить сообщение?")
            : store::text::fill("Удалить {a0}?", {{"a0", text::messages(qint64(chosen.size()))}});
    open_dialog(QStringLiteral("DeleteDialog.qml"),
                {{QStringLiteral("name"), QStringLiteral("selection-delete")},
                 {QStringLiteral("title"), title},
                 {QStringLiteral("text"), QString()},
                 {QStringLiteral("buttons"), buttons}});
}

void MessageActions::ask_close_poll(std::int64_t message, bool quiz) {
    // Kept apart from deleting_, though the question uses the same dialog file; the ClosePoll
    // action tells confirmed() which of the two to take.
    closing_poll_ = message;
    open_dialog(
        QStringLiteral("DeleteDialog.qml"),
        {{QStringLiteral("name"), QStringLiteral("close-poll-question")},
         {QStringLiteral("title"),
          quiz ? store::text::tr("Завершить викторину?") : store::text::tr("Завершить опрос?")},
         {QStringLiteral("text"),
          store::text::tr("Голосовать больше будет нельзя, итоги увидят все участники.")},
         {QStringLiteral("buttons"),
          QVariantList{dialog_button(QStringLiteral("close-poll-cancel"), store::text::tr("Отмена"),
                                     ui::button_style::Style::Secondary),
                       dialog_button(QStringLiteral("close-poll"), store::text::tr("Завершить"),
                                     ui::button_style::Style::Destructive, ConfirmAction::ClosePoll)}}});
}

void MessageActions::confirmed(int action) {
    const auto chosen = ui::enum_of<ConfirmAction>(action);
    // A number that is no ConfirmAction deletes nothing and ends no poll; it just closes the
    // dialog.
    if (!chosen) {
        close_dialogs(1);
        return;
    }
    if (*chosen == ConfirmAction::ClosePoll) {
        if (!closing_poll_)
            return;
        // The id is taken out as it is read, so a second press finds none and the request goes
        // once.
        const std::int64_t message = *std::exchange(closing_poll_, std::nullopt);
        close_dialogs(1);
        shell_.store().close_poll(message);
        return;
    }
    if (!deleting_)
        return;
    // Moved out and reset first, so that a repeated press cannot send the same deletion again.
    const Deleting d = std::move(*deleting_);
    deleting_.reset();
    close_dialogs(1);
    const bool everyone = *chosen == ConfirmAction::Everywhere;
    store::Store &store = shell_.store();
    // A bulk deletion goes as one request with all the ids; otherwise each message of the album,
    // or the single one, gets its own.
    if (d.bulk) {
        // The mode ends before the request goes.
        shell_.end_selection();
        store.delete_messages(d.ids, everyone);
        return;
    }
    for (auto id : d.ids)
        store.delete_message(id, everyone);
}

// --- The multi-select bar ------------------------------------------------------------------------

SelectionPlan MessageActions::bar() const {
    if (!shell_.selection)
        return {};
    // Counts the selected messages that are loaded, not the ids in the selection. The bar can
    // therefore be on with a count of 0: it then asks the user to choose messages and turns
    // copying and deleting off.
    const auto chosen = selected();
    const auto count = qint64(chosen.size());
    return {.on = true,
            .title = count > 0 ? store::text::fill("Выбрано: {count}", {{"count", count}})
                               : store::text::tr("Выберите сообщения"),
            .copy = count > 0,
            .forward = may_forward(chosen),
            .remove = count > 0};
}

void MessageActions::bar_cancel() {
    shell_.end_selection();
}

void MessageActions::bar_chosen(int action) {
    const auto chosen = ui::enum_of<SelectionAction>(action);
    // As with the menu, a number outside the enum is ignored.
    if (!chosen)
        return;
    switch (*chosen) {
    case SelectionAction::Copy:
        return bar_copy();
    case SelectionAction::Forward:
        return bar_forward();
    case SelectionAction::Delete:
        return bar_delete();
    }
}

void MessageActions::bar_copy() {
    const auto chosen = selected();
    const store::Store &store = shell_.store();
    const store::Chat *chat = store.open_chat ? store.lists.find_chat(*store.open_chat) : nullptr;
    // The text is copied before the mode ends, and in the list's order as selected() gives it. The
    // mode ends even when there was no text to copy.
    to_clipboard(copied_text(chosen, chat, store.lists.connection.user_id));
    shell_.end_selection();
}

void MessageActions::bar_forward() {
    std::vector<std::int64_t> ids;
    for (const auto &m : selected())
        ids.push_back(m.id);
    // The ids are gathered before this call, because selected() returns nothing once the selection
    // is gone. The mode stays ended even if the chat picker is then cancelled.
    shell_.end_selection();
    ask_forward(std::move(ids));
}

void MessageActions::bar_delete() {
    // The selection is kept while the dialog asks; confirmed() ends it, so cancelling leaves the
    // chosen messages marked.
    ask_delete_selected();
}

// --- Dialogs -------------------------------------------------------------------------------------

QObject *MessageActions::open_dialog(const QString &file, QVariantMap properties) {
    // Each dialog gets this object under "actions", the way its QML reads the state and calls
    // back. It replaces a property of the same name passed by the caller.
    properties.insert(QStringLiteral("actions"), QVariant::fromValue(this));
    return shell::open_dialog(shell_.window(), components_, QStringLiteral("messages"), file, properties);
}

void MessageActions::close_dialogs(int n) {
    // Without a root item in the window there are no dialogs to close, and the call does nothing.
    if (auto *root = ui::RootItem::of(shell_.window()))
        root->dialogs()->close(n);
}

} // namespace wemb::shell::messages
