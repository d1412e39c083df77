// The handlers of the side columns: threads and their list, pins and the pinned bar, the readers
// popup, the search column's buttons and the shared media column.
#include "shell/threads/threads.hpp"
#include "model/store_pins.hpp"
#include "model/store_text.hpp"
#include "shell/composer/composer.hpp"
#include "shell/dialog_files.hpp"
#include "shell/entity.hpp"
#include "shell/ids.hpp"
#include "shell/threads/side.hpp"
#include "shell/timeline/view.hpp"
#include "ui/enums.hpp"
#include "ui/root.hpp"

#include <QQmlEngine>

namespace wemb::shell::threads {

namespace {

// Opens a dialog of this folder with its properties; none without a window.
QObject *open_dialog(Shell &shell, const char *file, const QVariantMap &properties) {
    // Null when the shell has no window. The engine lookup keeps that null, so the one check on
    // engine below also covers root, and the last line can use root without a second test.
    auto *root = ui::RootItem::of(shell.window());
    QQmlEngine *engine = root != nullptr ? qmlEngine(root) : nullptr;
    if (engine == nullptr)
        return nullptr;
    // The component is a local and dies when this function returns, so the pointer handed to
    // open() must not be kept beyond the call.
    QQmlComponent component(
        engine, QUrl(QStringLiteral("qrc:/qt/qml/Wemb/Shell/Threads/") + QString::fromLatin1(file)));
    // The caller's properties are copied so that the shell can be added. An entry named "shell" in
    // them would be replaced, since insert overwrites an existing key.
    QVariantMap with = properties;
    with.insert(QStringLiteral("shell"), QVariant::fromValue(&shell));
    return root->dialogs()->open(&component, with);
}

// Finds a message by id with a linear scan, null when it is not among the loaded ones. The result
// points into the vector, so use it before anything can change that list.
const store::Message *loaded(const std::vector<store::Message> &messages, std::int64_t id) {
    for (const auto &m : messages)
        if (m.id == id)
            return &m;
    return nullptr;
}

// The pin dialog's button for a way of pinning.
Threads::PinAction pin_action(store::PinHow how) {
    // Everyone breaks out to the last return, so a value outside the enum also ends as
    // PinForEveryone and each path returns something.
    switch (how) {
    case store::PinHow::Silent:
        return Threads::PinAction::PinSilently;
    case store::PinHow::OnlyMe:
        return Threads::PinAction::PinForMe;
    case store::PinHow::Everyone:
        break;
    }
    return Threads::PinAction::PinForEveryone;
}

} // namespace

// The shell is the QObject parent, so this object is deleted along with it and the reference kept
// in shell_ is not meant to outlive it.
Threads::Threads(Shell &shell) : QObject(&shell), shell_(shell) {
    setObjectName(QStringLiteral("threads"));
}

Threads &Threads::of(Shell &shell) {
    return entity_of<Threads>(shell);
}

Threads *ThreadsDoor::of(QObject *shell) const {
    return entity_for_qml(shell, &Threads::of);
}

// --- Threads ---------------------------------------------------------------------------------------

void Threads::ask_new_thread(qint64 chat, qint64 message) {
    // The message may be shown in the chat or in the open thread's column, so both lists are
    // searched, the chat's first. When neither holds it, the draft still opens, with an empty
    // string for its text.
    const store::Message *m = loaded(shell_.store().lists.messages, message);
    if (!m && shell_.store().thread)
        m = loaded(shell_.store().thread->messages, message);
    auto *draft = new NewThread(shell_, chat, message, m ? m->text : QString());
    // The draft has no parent yet and is about to be passed to QML. C++ ownership keeps the
    // engine's garbage collector from deleting it.
    QQmlEngine::setObjectOwnership(draft, QQmlEngine::CppOwnership);
    QObject *dialog =
        open_dialog(shell_, "NewThreadDialog.qml", {{QStringLiteral("draft"), QVariant::fromValue(draft)}});
    // Without a dialog no parent will ever take the draft, so it is deleted here.
    if (!dialog) {
        delete draft;
        return;
    }
    // The draft lives as long as its dialog.
    draft->setParent(dialog);
    draft->title()->focus();
}

// Takes ids as text and parses both. If either does not parse, nothing happens.
void Threads::open_thread(const QString &chat, const QString &root) {
    if (const auto ids = view_ids(chat, root))
        open_thread(ids->first, ids->second);
}

// Opens a thread with a fresh input: text and reply target left from before are dropped, even when
// the same thread is opened again. retry_thread goes straight to the store instead, so a reload
// keeps what was typed.
void Threads::open_thread(std::int64_t chat, std::int64_t root) {
    shell_.close_search();
    shell_.store().open_thread(chat, root);
    const bool comments = comments_in(shell_.store().community, chat);
    shell_.thread_input()->set_placeholder(comments ? store::text::tr("Написать комментарий")
                                                    : store::text::tr("Написать в ветку"));
    shell_.thread_input()->set_text(QString());
    reply_.reset();
    shell_.thread_input()->focus();
    shell_.repaint();
}

// Enter in the thread input. With shift held nothing is sent. Blank text, no open thread or rules
// still to accept also stop it, and the input keeps its content in each case.
void Threads::thread_entered(bool shift) {
    if (shift)
        return;
    TextInput &input = *shell_.thread_input();
    const QString text = input.text().trimmed();
    const auto &thread = shell_.store().thread;
    if (text.isEmpty() || !thread || rules_to_accept(shell_.store().community, thread->chat))
        return;
    // Without a chat core nothing can go: the input keeps what it holds, as the composer does.
    if (!shell_.store().core) {
        shell_.on_failure(store::text::tr("Нет соединения"));
        return;
    }
    // Cleared before sending, because the refusal handler in send_in_thread gives the words back
    // only if it finds the input empty.
    input.set_text(QString());
    send_in_thread(text);
}

void Threads::read_rules() {
    const auto &thread = shell_.store().thread;
    if (!thread)
        return;
    if (const auto rules = rules_to_accept(shell_.store().community, thread->chat))
        shell_.routes().show_rules(*rules);
}

void Threads::send_in_thread(const QString &text) {
    if (!shell_.store().thread)
        return;
    // Checked before the reply is taken out of reply_, so a send without a core leaves the reply
    // in place.
    if (!shell_.store().core) {
        shell_.on_failure(store::text::tr("Нет соединения"));
        return;
    }
    const Reply *target = reply();
    // The id is copied out now because target points into reply_, which the next line empties.
    const std::optional<std::int64_t> answered = target ? std::optional(target->message) : std::nullopt;
    // Takes the reply whole, with the thread it belongs to, so that a refusal can restore it. A
    // reply stored for another thread is cleared here too, though its id is not sent.
    const std::optional<ThreadReply> taken = std::exchange(reply_, std::nullopt);
    const std::int64_t chat = shell_.store().thread->chat;
    const std::int64_t root = shell_.store().thread->root;
    // A refused message gives its words and its reply back to the thread's input, while that thread is
    // still open and the input holds nothing new.
    shell_.store().send_in_thread(text, answered).then(this, [this, text, taken, chat, root](store::Ack ack) {
        // Read again when the answer arrives: by then the user may have closed the thread or
        // opened another, which is why chat and root were captured by value.
        const auto &open = shell_.store().thread;
        TextInput *input = shell_.thread_input();
        if (ack || !open || open->chat != chat || open->root != root || !input || !input->text().isEmpty())
            return;
        input->set_text(text, int(text.size()));
        // A reply chosen while the message was on its way wins over the old one.
        if (taken && !reply_)
            reply_ = taken;
        shell_.repaint();
    });
    shell_.repaint();
}

// Returns whether the thread column took the reply. The message must be loaded in the open thread;
// one that is only in the chat's list is refused.
bool Threads::take_reply(const Reply &reply) {
    const auto &open = shell_.store().thread;
    // The column must show its composer: a closed thread takes no reply.
    if (!open || !loaded(open->messages, reply.message) || !SideView::of(shell_)->thread_plan().composer)
        return false;
    // The thread's chat and root are stored beside the reply so that reply() can tell later
    // whether it still belongs to the open thread.
    reply_ = ThreadReply{open->chat, open->root, reply};
    shell_.thread_input()->focus();
    shell_.repaint();
    return true;
}

// The reply for the open thread, or null. A reply kept for chat 5, root 10 is hidden while chat 5,
// root 12 is open. This lets close_thread leave reply_ alone. The pointer goes into reply_ and is
// void once that is reset.
const Reply *Threads::reply() const {
    const auto &open = shell_.store().thread;
    if (!reply_ || !open || open->chat != reply_->chat || open->root != reply_->root)
        return nullptr;
    return &reply_->reply;
}

// Hands out the id of the answered message and forgets the reply, so a second call gives nothing
// until a new reply is taken.
std::optional<std::int64_t> Threads::take_answered() {
    const Reply *target = reply();
    if (!target)
        return std::nullopt;
    const std::int64_t id = target->message;
    reply_.reset();
    shell_.repaint();
    return id;
}

// Picks files, prepares them, then sends. Chat and root are fixed at the moment of picking, so the
// files go to that thread even if another one is opened meanwhile.
void Threads::choose_files() {
    const auto &open = shell_.store().thread;
    if (!open || !shell_.context().pick_files)
        return;
    QPointer<Threads> self(this);
    const std::int64_t chat = open->chat;
    const std::int64_t root = open->root;
    shell_.context().pick_files(
        store::text::tr("Прикрепить"), ShellContext::Pick::Files, [self, chat, root](QStringList paths) {
            // Picking and preparing both end in callbacks that may run after this object is gone,
            // so each one tests the guarded pointer first.
            if (!self)
                return;
            composer::Composer::of(self->shell_).prepare(std::move(paths), [self, chat, root](auto prepared) {
                if (self)
                    self->send_files(chat, root, std::move(prepared));
            });
        });
}

// Sends the prepared files one by one into the given thread. A file that failed to prepare reports
// its own error and takes no place in the limit, as sent counts only those handed to the store.
void Threads::send_files(std::int64_t chat, std::int64_t root, ShellContext::Prepared prepared) {
    std::size_t sent = 0;
    bool over = false;
    for (auto &p : prepared) {
        if (!p) {
            Q_EMIT shell_.store().failure(p.error());
            continue;
        }
        // Files past the limit are skipped but the loop goes on, so later preparation errors are
        // still reported. The flag makes the limit notice appear once, after the loop.
        if (sent == composer::Composer::kTraySize) {
            over = true;
            continue;
        }
        store::Words words;
        words.thread = root;
        // The reply goes with the first file, while its thread is still the open one.
        const auto &open = shell_.store().thread;
        // "First" means the first one sent: if file 1 fails to prepare and file 2 is good, sent is
        // still 0 and file 2 carries the reply. take_answered then clears it, so the files after
        // it go without one.
        if (sent == 0 && open && open->chat == chat && open->root == root)
            words.reply_to = take_answered();
        (void)shell_.store().send_attachment(chat, std::move(words), std::move(*p));
        ++sent;
    }
    if (over)
        Q_EMIT shell_.store().failure(store::text::fill("Не больше {TRAY_SIZE} вложений за раз",
                                                        {{"TRAY_SIZE", int(composer::Composer::kTraySize)}}));
}

// Returns true only if a reply of the open thread was dropped, so the caller can tell whether
// there was anything to cancel.
bool Threads::cancel_reply() {
    if (!reply())
        return false;
    reply_.reset();
    shell_.repaint();
    return true;
}

// A toggle: open is the present state, so true closes the list. Otherwise the search column is
// closed first and the list loads with its archived flag off.
void Threads::threads_button(qint64 chat, bool open) {
    if (open) {
        shell_.store().thread_list.reset();
        shell_.store().notify();
        return;
    }
    if (shell_.search_shown)
        shell_.close_search();
    shell_.store().load_threads(chat, false);
}

// The argument is the present state and the request carries its opposite: following true sends
// false.
void Threads::follow_thread(bool following) {
    if (!shell_.store().thread)
        return;
    v1::ThreadEditRequest change;
    change.set_following(!following);
    shell_.store().edit_thread(shell_.store().thread->chat, shell_.store().thread->root, std::move(change));
}

void Threads::retry_thread() {
    if (shell_.store().thread)
        shell_.store().open_thread(shell_.store().thread->chat, shell_.store().thread->root);
}

bool Threads::thread_older() {
    return shell_.store().load_older_thread();
}

void Threads::close_thread() {
    shell_.store().thread.reset();
    shell_.store().notify();
}

// Reloads the list for the chat it already shows. Without an open list there is no chat to ask
// for, so nothing happens.
void Threads::threads_tab(bool archived) {
    if (shell_.store().thread_list)
        shell_.store().load_threads(shell_.store().thread_list->chat, archived);
}

void Threads::close_threads() {
    shell_.store().thread_list.reset();
    shell_.store().notify();
}

// --- Pins ------------------------------------------------------------------------------------------

void Threads::ask_pin(qint64 chat, qint64 message) {
    const store::Chat *row = shell_.store().lists.find_chat(chat);
    if (!row)
        return;
    // The saved chat offers no choice of audience, so its message is pinned at once without a
    // dialog.
    if (row->is_saved) {
        pin_with(chat, message, int(store::PinHow::Everyone));
        return;
    }
    using ui::button_style::Style;
    QVariantList buttons{
        dialog_button(QStringLiteral("pin-cancel"), store::text::tr("Отмена"), Style::Secondary)};
    const auto choices = pin_choices(*row);
    // Buttons are named by position, pin-0, pin-1 and so on, after the cancel button. Each one
    // carries the PinAction that comes back to pin_chosen as an int.
    for (std::size_t i = 0; i < choices.size(); ++i)
        buttons.push_back(dialog_button(QStringLiteral("pin-%1").arg(i), choices[i].label,
                                        choices[i].main ? Style::Primary : Style::Secondary,
                                        pin_action(choices[i].how)));
    // The ids go into the dialog as text, matching the text overload of pin_chosen that parses
    // them again.
    open_dialog(shell_, "PinDialog.qml",
                {{QStringLiteral("name"), QStringLiteral("pin")},
                 {QStringLiteral("widthRem"), 36.0},
                 {QStringLiteral("title"), store::text::tr("Закрепить сообщение?")},
                 {QStringLiteral("text"), QString()},
                 {QStringLiteral("buttons"), buttons},
                 {QStringLiteral("chat"), view_text(chat)},
                 {QStringLiteral("message"), view_text(message)}});
}

void Threads::pin_chosen(const QString &chat, const QString &message, int action) {
    // The int comes from the dialog, so it is turned into an action only if it names one. A bad
    // action or id means no request at all.
    const auto chosen = ui::enum_of<PinAction>(action);
    if (const auto ids = view_ids(chat, message); ids && chosen)
        pin_chosen(ids->first, ids->second, *chosen);
}

void Threads::pin_chosen(std::int64_t chat, std::int64_t message, PinAction action) {
    switch (action) {
    case PinAction::PinForEveryone:
        return pin_with(chat, message, int(store::PinHow::Everyone));
    case PinAction::PinSilently:
        return pin_with(chat, message, int(store::PinHow::Silent));
    case PinAction::PinForMe:
        return pin_with(chat, message, int(store::PinHow::OnlyMe));
    case PinAction::Unpin:
        return unpin(chat, message);
    }
}

void Threads::pin_with(std::int64_t chat, std::int64_t message, int how) {
    // The check relies on OnlyMe being the last value of PinHow. A value added after it would be
    // refused here until this bound is moved.
    if (how < 0 || how > int(store::PinHow::OnlyMe))
        return;
    shell_.store().perform(store::pin_request(chat, message, store::PinHow(how)),
                           store::text::tr("Не удалось закрепить сообщение"));
}

// group and saved only choose the wording of the question. The request itself is made by unpin,
// once the confirm button's action reaches pin_chosen.
void Threads::ask_unpin(qint64 chat, qint64 message, bool group, bool saved) {
    open_dialog(shell_, "PinDialog.qml",
                {{QStringLiteral("name"), QStringLiteral("unpin")},
                 {QStringLiteral("title"), store::text::tr("Открепить сообщение?")},
                 {QStringLiteral("text"), unpin_text(group, saved)},
                 {QStringLiteral("buttons"),
                  QVariantList{dialog_button(QStringLiteral("unpin-cancel"), store::text::tr("Отмена"),
                                             ui::button_style::Style::Secondary),
                               dialog_button(QStringLiteral("unpin-confirm"), store::text::tr("Открепить"),
                                             ui::button_style::Style::Destructive, PinAction::Unpin)}},
                 {QStringLiteral("chat"), view_text(chat)},
                 {QStringLiteral("message"), view_text(message)}});
}

void Threads::unpin(std::int64_t chat, std::int64_t message) {
    shell_.store().perform(store::unpin_request(chat, message),
                           store::text::tr("Не удалось открепить сообщение"));
}

namespace {
// The pinned message the bar shows: the loaded list's entry at its index, else the chat's preview.
std::optional<std::int64_t> shown_pin(const store::Store &store, const store::Chat &chat) {
    // The loaded list counts only if it belongs to this chat and the index is inside it. An empty
    // list fails the index test as well and falls back to the preview.
    if (store.pins && store.pins->chat == chat.id && store.pins->shown < store.pins->list.size())
        return store.pins->list[store.pins->shown].id;
    if (chat.pinned)
        return chat.pinned->id;
    return std::nullopt;
}
} // namespace

void Threads::pin_bar_clicked(qint64 chat) {
    const store::Chat *row = shell_.store().lists.find_chat(chat);
    if (!row || row->pinned_count == 0)
        return;
    const auto shown = shown_pin(shell_.store(), *row);
    if (!shown)
        return;
    // Jumps to the pin shown now, and only then moves the index, so the bar offers the next one
    // for the following click.
    shell_.store().jump(chat, *shown);
    if (auto &pins = shell_.store().pins; pins && pins->chat == chat && !pins->list.empty())
        pins->shown = (pins->shown + 1) % pins->list.size();
    shell_.store().notify();
}

void Threads::pin_bar_unpin(qint64 chat) {
    const store::Chat *row = shell_.store().lists.find_chat(chat);
    if (!row)
        return;
    // Asks about the pin the bar is showing, found the same way as for a click, so the question
    // concerns the message the user sees.
    if (const auto shown = shown_pin(shell_.store(), *row))
        ask_unpin(chat, *shown, row->is_group, row->is_saved);
}

// --- Readers ---------------------------------------------------------------------------------------

void Threads::show_readers(qint64 message) {
    // Created without a parent, since the dialog that will own it does not exist yet. C++
    // ownership keeps the QML engine from collecting it until then.
    auto *readers = new Readers();
    QQmlEngine::setObjectOwnership(readers, QQmlEngine::CppOwnership);
    // Holds the shell through a guarded pointer, giving an empty image once the shell is gone.
    readers->face_of = [shell = QPointer<Shell>(&shell_)](std::int64_t user) {
        return shell ? shell->user_face(user) : QImage();
    };
    QPointer<Readers> held(readers);
    // The request starts before the dialog opens, and the answer may come after the dialog has
    // closed and taken readers with it, hence the check on held. A failed request is passed on as
    // nullopt.
    shell_.store().readers(message).then(readers, [held](std::optional<store::Store::ReadersPage> page) {
        if (!held)
            return;
        if (page)
            held->arrived(std::move(page->people), page->count);
        else
            held->arrived(std::nullopt);
    });
    QObject *dialog =
        open_dialog(shell_, "ReadersDialog.qml", {{QStringLiteral("readers"), QVariant::fromValue(readers)}});
    // From here the dialog owns the readers. If it did not open they are deleted, and the pending
    // answer finds held null.
    if (dialog)
        readers->setParent(dialog);
    else
        delete readers;
}

// --- Search in a chat ------------------------------------------------------------------------------

void Threads::search_more() {
    const auto &found = shell_.store().chat_search;
    // Asks for more only when the results belong to the current conversation and no load is
    // running, so repeated calls do not request the same page twice.
    if (!found || !shell_.conversation() || found->chat != *shell_.conversation() || found->loading)
        return;
    shell_.store().search(false, *shell_.conversation(), found->query, true);
}

void Threads::search_retry() {
    const auto &found = shell_.store().chat_search;
    if (!found || !shell_.conversation() || found->chat != *shell_.conversation())
        return;
    // Repeats the same query from the start: the last argument is false here and true in
    // search_more.
    shell_.store().search(false, *shell_.conversation(), found->query, false);
}

void Threads::hit_clicked(const QString &message) {
    if (const auto id = view_id(message))
        hit_clicked(*id);
}

void Threads::hit_clicked(std::int64_t message) {
    if (shell_.conversation())
        shell_.store().jump(*shell_.conversation(), message);
}

// --- Shared media ----------------------------------------------------------------------------------

void Threads::shared_button(qint64 chat, bool open) {
    if (open) {
        close_shared();
        return;
    }
    shell_.search_shown = false;
    shell_.shared_shown = true;
    shell_.store().load_shared(chat, kind_of(shared_kind).key, false);
    shell_.repaint();
}

void Threads::close_shared() {
    if (!shell_.shared_shown)
        return;
    shell_.shared_shown = false;
    // Drops the loaded media too, so the store holds none while the column is closed.
    shell_.store().shared.reset();
    shell_.repaint();
}

void Threads::shared_tab(int kind) {
    const auto chosen = ui::enum_of<SharedKind>(kind);
    if (!shell_.conversation() || !chosen)
        return;
    // Remembered before loading, because shared_retry and shared_more read it to ask for the same
    // kind again.
    shared_kind = *chosen;
    shell_.store().load_shared(*shell_.conversation(), kind_of(shared_kind).key, false);
    shell_.repaint();
}

void Threads::shared_retry() {
    if (shell_.conversation())
        shell_.store().load_shared(*shell_.conversation(), kind_of(shared_kind).key, false);
}

void Threads::shared_more() {
    // True asks for the continuation of what is loaded; the other calls pass false to load from
    // the start.
    if (shell_.conversation())
        shell_.store().load_shared(*shell_.conversation(), kind_of(shared_kind).key, true);
}

void Threads::show_in_chat(const QString &message) {
    if (const auto id = view_id(message))
        show_in_chat(*id);
}

void Threads::show_in_chat(std::int64_t message) {
    if (shell_.conversation())
        shell_.store().jump(*shell_.conversation(), message);
}

void Threads::open_shared_link(const QString &url) {
    timeline::TimelineView::of(shell_)->open_link(url);
}

// Shows the column at a given kind for the current conversation. Unlike shared_button it does not
// toggle: if the column is already open, it stays open and switches kind.
void Threads::person_shared(SharedKind kind) {
    if (!shell_.conversation())
        return;
    shared_kind = kind;
    shell_.search_shown = false;
    shell_.shared_shown = true;
    shell_.store().load_shared(*shell_.conversation(), kind_of(shared_kind).key, false);
    shell_.repaint();
}

} // namespace wemb::shell::threads
