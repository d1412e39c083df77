// The shell's handlers of the side columns: threads and their list, pins and the pinned bar, the readers
// popup, the search column's buttons and the shared media column.
#include "model/store_pins.hpp"
#include "model/store_text.hpp"
#include "shell/shell.hpp"
#include "shell/threads/side.hpp"
#include "shell/timeline/view.hpp"
#include "ui/root.hpp"

#include <QQmlEngine>

namespace wemb::shell {

namespace {

// Opens a dialog of this folder with its properties; none without a window.
QObject *open_dialog(Shell &shell, const char *file, const QVariantMap &properties) {
    // A missing window root or engine ends in null, never in a half-made dialog. A caller that
    // made an object for the dialog must then delete it itself.
    auto *root = ui::RootItem::of(shell.window());
    QQmlEngine *engine = root != nullptr ? qmlEngine(root) : nullptr;
    if (engine == nullptr)
        return nullptr;
    QQmlComponent component(
        engine, QUrl(QStringLiteral("qrc:/qt/qml/Wemb/Shell/threads/") + QString::fromLatin1(file)));
    // The caller's map is const, so the shell goes into a copy. It is inserted last and replaces
    // any "shell" entry the caller gave.
    QVariantMap with = properties;
    with.insert(QStringLiteral("shell"), QVariant::fromValue(&shell));
    return root->dialogs()->open(&component, with);
}

// The default -1 marks a button that stands for no way of pinning, such as cancel or unpin.
// pin_with refuses that value, so such a button can never pin by mistake.
QVariantMap button(const QString &id, const QString &label, const QString &style, int how = -1) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("label"), label},
            {QStringLiteral("style"), style},
            {QStringLiteral("how"), how}};
}

// The pointer leads into the given vector and holds only until that vector changes. An id that is
// not loaded gives null.
const store::Message *loaded(const std::vector<store::Message> &messages, std::int64_t id) {
    for (const auto &m : messages)
        if (m.id == id)
            return &m;
    return nullptr;
}

} // namespace

// --- Threads ---------------------------------------------------------------------------------------

void Shell::ask_new_thread(qint64 chat, qint64 message) {
    // The message may stand in the chat or in the open thread, so both lists are looked through,
    // the chat's first. Found in neither, the draft starts with an empty text.
    const store::Message *m = loaded(store_->lists.messages, message);
    if (!m && store_->thread)
        m = loaded(store_->thread->messages, message);
    auto *draft = new threads::NewThread(*this, chat, message, m ? m->text : QString());
    // The draft has no parent yet, and QML could otherwise take it over and collect it while C++
    // still uses it.
    QQmlEngine::setObjectOwnership(draft, QQmlEngine::CppOwnership);
    QObject *dialog =
        open_dialog(*this, "NewThreadDialog.qml", {{QStringLiteral("draft"), QVariant::fromValue(draft)}});
    if (!dialog) {
        delete draft;
        return;
    }
    // The draft lives as long as its dialog.
    draft->setParent(dialog);
    draft->title()->focus();
}

// The search closes first, then the store opens the thread and the input is made ready for it.
// Emptying the input keeps words typed for one thread from being sent into another.
void Shell::open_thread(qint64 chat, qint64 root) {
    close_search();
    store_->open_thread(chat, root);
    const bool comments = threads::comments_in(store_->community, chat);
    thread_input_.set_placeholder(comments ? store::text::tr("Написать комментарий")
                                           : store::text::tr("Написать в ветку"));
    thread_input_.set_text(QString());
    thread_input_.focus();
    notify();
}

// Without an open thread the call does nothing. With a thread but no core the user is told and
// nothing is handed to the store.
void Shell::send_in_thread(const QString &text) {
    if (!store_->thread)
        return;
    if (!store_->core) {
        on_failure(store::text::tr("Нет соединения"));
        return;
    }
    store_->send_in_thread(text);
}

// `open` is the list's present state, not the wanted one: true drops the list, false loads the
// threads that are not archived.
void Shell::threads_button(qint64 chat, bool open) {
    if (open) {
        store_->thread_list.reset();
        store_->notify();
        return;
    }
    if (search_shown)
        close_search();
    store_->load_threads(chat, false);
}

void Shell::follow_thread(bool following) {
    if (!store_->thread)
        return;
    v1::ThreadEditRequest change;
    // `following` is the present state and the request carries its opposite, so true sends false.
    // No other field of the request is set.
    change.set_following(!following);
    store_->edit_thread(store_->thread->chat, store_->thread->root, std::move(change));
}

// Goes to the store directly and not through the shell's open_thread, so a message half typed in
// the thread's input keeps its text.
void Shell::retry_thread() {
    if (store_->thread)
        store_->open_thread(store_->thread->chat, store_->thread->root);
}

void Shell::close_thread() {
    // The thread is open exactly as long as the store holds it. The notification has to follow the
    // reset, so that views read the emptied state.
    store_->thread.reset();
    store_->notify();
}

void Shell::threads_tab(bool archived) {
    // The chat comes from the list that is already there, so a tab pressed after the list closed
    // does not open it again.
    if (store_->thread_list)
        store_->load_threads(store_->thread_list->chat, archived);
}

void Shell::close_threads() {
    store_->thread_list.reset();
    store_->notify();
}

// --- Pins ------------------------------------------------------------------------------------------

void Shell::ask_pin(qint64 chat, qint64 message) {
    const store::Chat *row = store_->lists.find_chat(chat);
    if (!row)
        return;
    // Saved messages have nobody else to notify, so the question is skipped and the pin is made at
    // once.
    if (row->is_saved) {
        pin_with(chat, message, int(store::PinHow::Everyone));
        return;
    }
    QVariantList buttons{
        button(QStringLiteral("pin-cancel"), store::text::tr("Отмена"), QStringLiteral("plain"))};
    const auto choices = threads::pin_choices(*row);
    // The ids follow the order of the choices. A group gives pin-0 (silent) and pin-1 (everyone);
    // a direct chat gives pin-0 (only me) and, unless blocked, pin-1. Changing that order in
    // pin_choices changes which button an id means.
    for (std::size_t i = 0; i < choices.size(); ++i)
        buttons.push_back(button(QStringLiteral("pin-%1").arg(i), choices[i].label,
                                 choices[i].main ? QStringLiteral("primary") : QStringLiteral("plain"),
                                 int(choices[i].how)));
    open_dialog(*this, "PinDialog.qml",
                {{QStringLiteral("name"), QStringLiteral("pin")},
                 {QStringLiteral("title"), store::text::tr("Закрепить сообщение?")},
                 {QStringLiteral("text"), QString()},
                 {QStringLiteral("buttons"), buttons},
                 {QStringLiteral("chat"), chat},
                 {QStringLiteral("message"), message}});
}

void Shell::pin_with(qint64 chat, qint64 message, int how) {
    // `how` comes back from the dialog as a plain number and is checked before the cast. The check
    // takes OnlyMe for the last enumerator, so a value added after it would be refused here.
    if (how < 0 || how > int(store::PinHow::OnlyMe))
        return;
    store_->perform(store::pin_request(chat, message, store::PinHow(how)),
                    store::text::tr("Не удалось закрепить сообщение"));
}

// Only asks; the removal itself is done by unpin. `group` and `saved` do no more than choose the
// explaining text.
void Shell::ask_unpin(qint64 chat, qint64 message, bool group, bool saved) {
    open_dialog(*this, "PinDialog.qml",
                {{QStringLiteral("name"), QStringLiteral("unpin")},
                 {QStringLiteral("title"), store::text::tr("Открепить сообщение?")},
                 {QStringLiteral("text"), threads::unpin_text(group, saved)},
                 {QStringLiteral("buttons"),
                  QVariantList{button(QStringLiteral("unpin-cancel"), store::text::tr("Отмена"),
                                      QStringLiteral("plain")),
                               button(QStringLiteral("unpin-confirm"), store::text::tr("Открепить"),
                                      QStringLiteral("danger"))}},
                 {QStringLiteral("chat"), chat},
                 {QStringLiteral("message"), message}});
}

void Shell::unpin(qint64 chat, qint64 message) {
    store_->perform(store::unpin_request(chat, message), store::text::tr("Не удалось открепить сообщение"));
}

namespace {
// The pinned message the bar shows: the loaded list's entry at its index, else the chat's preview.
std::optional<std::int64_t> shown_pin(const store::Store &store, const store::Chat &chat) {
    // The list counts only when it belongs to this chat and its index is still inside it, since
    // the list may have become shorter than the index.
    if (store.pins && store.pins->chat == chat.id && store.pins->shown < store.pins->list.size())
        return store.pins->list[store.pins->shown].id;
    if (chat.pinned)
        return chat.pinned->id;
    return std::nullopt;
}
} // namespace

void Shell::pin_bar_clicked(qint64 chat) {
    const store::Chat *row = store_->lists.find_chat(chat);
    if (!row || row->pinned_count == 0)
        return;
    // Taken before the index moves below, so the jump goes to the pin the bar was showing when it
    // was clicked.
    const auto shown = shown_pin(*store_, *row);
    if (!shown)
        return;
    store_->jump(chat, *shown);
    // Each click steps to the next pin and wraps round: with three pins the index runs 0, 1, 2, 0.
    // Without a loaded list for this chat there is no index to move, and every click jumps to the
    // chat's preview.
    if (auto &pins = store_->pins; pins && pins->chat == chat && !pins->list.empty())
        pins->shown = (pins->shown + 1) % pins->list.size();
    store_->notify();
}

void Shell::pin_bar_unpin(qint64 chat) {
    const store::Chat *row = store_->lists.find_chat(chat);
    if (!row)
        return;
    // Uses the same choice as the bar's click, so the question is about the message the bar shows.
    if (const auto shown = shown_pin(*store_, *row))
        ask_unpin(chat, *shown, row->is_group, row->is_saved);
}

// --- Readers ---------------------------------------------------------------------------------------

void Shell::show_readers(qint64 message) {
    auto *readers = new threads::Readers();
    QQmlEngine::setObjectOwnership(readers, QQmlEngine::CppOwnership);
    // The answer may come after the dialog was closed and took the readers with it. The guarded
    // pointer is null by then, and the answer is dropped.
    QPointer<threads::Readers> held(readers);
    store_->readers(message).then(readers, [held](auto people) {
        if (held)
            held->arrived(std::move(people));
    });
    QObject *dialog =
        open_dialog(*this, "ReadersDialog.qml", {{QStringLiteral("readers"), QVariant::fromValue(readers)}});
    // With a dialog the readers die with it. Without one nobody would own them, so they are
    // deleted here, which also empties `held` for the pending answer.
    if (dialog)
        readers->setParent(dialog);
    else
        delete readers;
}

// --- Search in a chat ------------------------------------------------------------------------------

void Shell::search_more() {
    const auto &found = store_->chat_search;
    // The result must belong to the conversation now open, and a page still on its way must arrive
    // before the next is asked for.
    if (!found || !conversation_ || found->chat != *conversation_ || found->loading)
        return;
    store_->search(false, *conversation_, found->query, true);
}

void Shell::search_retry() {
    const auto &found = store_->chat_search;
    if (!found || !conversation_ || found->chat != *conversation_)
        return;
    // Repeats the same query from its start; search_more differs by passing true for the next
    // page.
    store_->search(false, *conversation_, found->query, false);
}

void Shell::hit_clicked(qint64 message) {
    if (conversation_)
        store_->jump(*conversation_, message);
}

// --- Shared media ----------------------------------------------------------------------------------

void Shell::shared_button(qint64 chat, bool open) {
    // `open` is the present state, so a press on an open column closes it. Opening hides the
    // search and loads the kind chosen last, which `shared_kind` keeps while the column is closed.
    if (open) {
        close_shared();
        return;
    }
    search_shown = false;
    shared_shown = true;
    store_->load_shared(chat, store::utf8(shared_kind), false);
    notify();
}

void Shell::close_shared() {
    // A column already closed must not drop the store's items or cause a redraw.
    if (!shared_shown)
        return;
    shared_shown = false;
    store_->shared.reset();
    notify();
}

void Shell::shared_tab(const QString &kind) {
    // The kind arrives as text from the view. One that is not a key of the table is refused before
    // it reaches `shared_kind` or the store.
    const auto &all = threads::kinds();
    if (!conversation_ || std::none_of(all.begin(), all.end(),
                                       [&](const threads::Kind &k) { return kind == QLatin1String(k.key); }))
        return;
    shared_kind = kind;
    store_->load_shared(*conversation_, store::utf8(kind), false);
    notify();
}

void Shell::shared_retry() {
    if (conversation_)
        store_->load_shared(*conversation_, store::utf8(shared_kind), false);
}

void Shell::shared_more() {
    if (conversation_)
        store_->load_shared(*conversation_, store::utf8(shared_kind), true);
}

void Shell::show_in_chat(qint64 message) {
    if (conversation_)
        store_->jump(*conversation_, message);
}

void Shell::open_shared_link(const QString &url) {
    timeline::TimelineView::of(*this)->open_link(url);
}

void Shell::person_shared(const QString &kind) {
    if (!conversation_)
        return;
    const auto &all = threads::kinds();
    // Unlike shared_tab, an unknown kind falls back to media here, because the column is being
    // opened and needs some tab to stand on.
    shared_kind = std::any_of(all.begin(), all.end(),
                              [&](const threads::Kind &k) { return kind == QLatin1String(k.key); })
                      ? kind
                      : QStringLiteral("media");
    search_shown = false;
    shared_shown = true;
    store_->load_shared(*conversation_, store::utf8(shared_kind), false);
    notify();
}

} // namespace wemb::shell
