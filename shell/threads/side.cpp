/*
 * Feeds the columns beside a chat. A change in the store or the shell refreshes four row models
 * and raises a revision number, and then one signal goes out. Rows for hits, threads and thread
 * messages carry only a key, and the texts of hits and threads are planned on demand by their
 * index in the store's own order. Shared items carry finished plans, so they are rebuilt only when
 * a small fingerprint differs. The new-thread dialog and the readers popup at the end keep their
 * own state and emit their own signals.
 */
#include "shell/threads/side.hpp"

#include "shell/faces.hpp"
#include "shell/threads/threads.hpp"

#include "model/faces.hpp"
#include "model/store_text.hpp"
#include "shell/composer/composer.hpp"
#include "shell/entity.hpp"
#include "shell/shell.hpp"
#include "ui/palette.hpp"

#include <ctime>

namespace wemb::shell::threads {

// The three key models expose a bare identifier to the view, while the shared model hands over a
// whole plan per row.
SideView::SideView(Shell &shell)
    : QObject(&shell), shell_(&shell), hits_({{"key", [](const qint64 &id) { return QVariant(id); }}}, this),
      entries_({{"key", [](const qint64 &root) { return QVariant(root); }}}, this),
      thread_rows_({{"key", [](const QString &key) { return QVariant(key); }}}, this),
      shared_items_({{"plan", [](const SharedItem &item) { return QVariant::fromValue(item); }}}, this) {
    setObjectName(QStringLiteral("side-view"));
    // The clock is a replaceable function in whole seconds, and local_now() reads it for the plans
    // that need the current time.
    now = [] { return static_cast<std::uint32_t>(std::time(nullptr)); };
    connect(&shell.store(), &store::Store::changed, this, &SideView::notify);
    connect(&shell, &ui::Entity::changed, this, &SideView::notify);
}

SideView *SideView::of(Shell &shell) {
    return &entity_of<SideView>(shell);
}

// Both model updates and the new revision come before the signal, so whoever handles changed()
// already sees matching rows. The accessors taking an unnamed quint64 ignore its value: passing
// the revision merely gives a binding something that differs after each change.
void SideView::notify() {
    follow_lists();
    ++revision_;
    follow_shared();
    Q_EMIT changed();
}

void SideView::follow_lists() {
    if (!shell_)
        return;
    const store::Store &store = shell_->store();
    std::vector<qint64> hits;
    // Results of another chat leave the vector empty, which clears the rows. hit_plan() tests the
    // same condition, so a row index points at the same hit in both places.
    if (const auto &found = store.chat_search; found && found->chat == shell_->conversation_id()) {
        hits.reserve(found->hits.size());
        for (const auto &h : found->hits)
            hits.push_back(h.message);
    }
    hits_.take(hits, [](qint64 id) { return id; });
    std::vector<qint64> roots;
    if (store.thread_list) {
        roots.reserve(store.thread_list->items.size());
        for (const auto &item : store.thread_list->items)
            roots.push_back(item.first.root);
    }
    entries_.take(roots, [](qint64 root) { return root; });
    // The thread's rows by the timeline's keys: its messages, then its sends on their way.
    std::vector<QString> keys;
    const auto *open = store.thread ? &*store.thread : nullptr;
    using Load = wemb::threads::Load;
    // A thread that is still loading shows no rows until it has messages, but one that reloads
    // with messages at hand keeps them. A failed thread has no rows even if messages remain.
    if (open && open->state != Load::Failed && !(open->state == Load::Loading && open->messages.empty())) {
        // A message's own key wins over its id, so a row keeps its identity while that key stays
        // the same, whatever happens to the id. Without a key, id 42 gives "row-42".
        auto key = [](const store::Message &m) {
            return m.key ? QStringLiteral("row-") + QString::fromStdString(*m.key)
                         : QStringLiteral("row-%1").arg(m.id);
        };
        keys.reserve(store.thread->messages.size());
        for (const auto &m : store.thread->messages)
            keys.push_back(key(m));
        for (const auto &m : store.thread_pending())
            keys.push_back(key(m));
    }
    thread_rows_.take(keys, [](const QString &k) { return k; });
}

// Planning every shared item on each store change would be wasteful, so the rows are rebuilt only
// when the fingerprint changes.
void SideView::follow_shared() {
    if (!shell_)
        return;
    const auto &shared = shell_->store().shared;
    const SharedKind kind = Threads::of(*shell_).shared_kind;
    const std::int64_t chat = shell_->conversation_id();
    const bool ours = shared_of(shared, chat, kind);
    // The fingerprint holds chat, kind, generation, item count and the first and last ids. If a
    // further page takes the list from 30 to 60 items, the count alone triggers a rebuild. Items
    // of another chat or kind leave the default value, which differs from the recorded one and so
    // empties the rows once.
    decltype(shared_made_) made{};
    if (ours)
        made = {chat,
                kind,
                shared->generation,
                shared->items.size(),
                shared->items.empty() ? 0 : shared->items.front().id,
                shared->items.empty() ? 0 : shared->items.back().id};
    if (made == shared_made_)
        return;
    shared_made_ = made;
    std::vector<SharedItem> rows;
    if (ours) {
        rows.reserve(shared->items.size());
        const auto now = local_now();
        for (const auto &m : shared->items)
            rows.push_back(plan_item(m, now));
    }
    shared_items_.take(rows, [](const SharedItem &item) { return item.id; });
}

text::LocalTime SideView::local_now() const {
    return text::LocalTime::of(now());
}

// The sources only borrow pointers into the store, so they must not outlive this call. With no
// open thread they stay at their defaults and plan_thread() decides what that looks like.
ThreadPlan SideView::thread_plan() const {
    if (!shell_)
        return {};
    const store::Store &store = shell_->store();
    ThreadSources in;
    if (store.thread) {
        in.open = &*store.thread;
        in.pending = store.thread_pending().size();
        if (store.community)
            in.section = store.community->section(store.thread->chat);
        in.rules = rules_to_accept(store.community, store.thread->chat).has_value();
    }
    return plan_thread(in);
}

ThreadsPlan SideView::threads_plan() const {
    return shell_ ? plan_threads(shell_->store().thread_list) : ThreadsPlan{};
}

ThreadEntry SideView::entry_plan(std::size_t index) const {
    if (!shell_)
        return {};
    const auto &list = shell_->store().thread_list;
    if (!list || index >= list->items.size())
        return {};
    const auto &store = shell_->store();
    const auto &[summary, last] = list->items[index];
    // The last writer under the name they go by in the channel's community, as its bubbles show it.
    std::optional<store::Message> shown = last;
    // The rename is made on a copy, leaving the stored message alone. It applies only when the
    // message has a sender name and the list's chat is a section of the open community; otherwise
    // the name stays as stored.
    if (shown && shown->sender_name && store.community && store.community->section(list->chat))
        shown->sender_name = people::name(store, shell_->people(), shown->sender_id, *shown->sender_name,
                                          people::Place{store.community->id});
    return plan_entry(summary, shown, store.lists.connection.user_id, local_now());
}

SearchPlan SideView::search_plan() const {
    return shell_ ? plan_search(shell_->store().chat_search, shell_->conversation_id()) : SearchPlan{};
}

HitPlan SideView::hit_plan(std::size_t index) const {
    if (!shell_)
        return {};
    const auto &found = shell_->store().chat_search;
    if (!found || found->chat != shell_->conversation_id() || index >= found->hits.size())
        return {};
    // The highlighted ranges come from the search field's present text, not from a query kept with
    // the results.
    return plan_hit(found->hits[index], shell_->chat_search_input()->text(), local_now());
}

SharedPlan SideView::shared_plan() const {
    if (!shell_)
        return {};
    return plan_shared(shell_->store().shared, shell_->conversation_id(), Threads::of(*shell_).shared_kind,
                       shell_->peer_shown);
}

SharedItem SideView::item_plan(std::size_t index) const {
    if (!shell_)
        return {};
    const store::Message *item = shown_item(shell_->store().shared, shell_->conversation_id(),
                                            Threads::of(*shell_).shared_kind, index);
    return item ? plan_item(*item, local_now()) : SharedItem{};
}

QVariant SideView::thread(quint64) const {
    return QVariant::fromValue(thread_plan());
}

// Without a reply an empty Composing is planned, so the view receives a plan in either case.
QVariant SideView::thread_reply(quint64) const {
    const Reply *reply = shell_ ? Threads::of(*shell_).reply() : nullptr;
    return QVariant::fromValue(composer::composing_plan(reply ? Composing(*reply) : Composing()));
}

QVariant SideView::threads(quint64) const {
    return QVariant::fromValue(threads_plan());
}

// The index arrives signed, so a negative one is answered with an empty plan before the cast to
// size_t would turn -1 into a huge number. hit() and item() do the same.
QVariant SideView::entry(int index, quint64) const {
    return QVariant::fromValue(index < 0 ? ThreadEntry{} : entry_plan(std::size_t(index)));
}

QVariant SideView::search(quint64) const {
    return QVariant::fromValue(search_plan());
}

QVariant SideView::hit(int index, quint64) const {
    return QVariant::fromValue(index < 0 ? HitPlan{} : hit_plan(std::size_t(index)));
}

QVariant SideView::shared(quint64) const {
    return QVariant::fromValue(shared_plan());
}

QVariantList SideView::tabs(quint64) const {
    QVariantList out;
    if (!shell_)
        return out;
    for (const auto &k : kinds()) {
        TabPlan tab;
        tab.key = QString::fromLatin1(k.key);
        tab.label = store::text::tr(k.label);
        tab.icon = QString::fromLatin1(k.icon);
        tab.kind = k.kind;
        tab.selected = Threads::of(*shell_).shared_kind == k.kind;
        out.push_back(QVariant::fromValue(tab));
    }
    return out;
}

QVariant SideView::item(int index, quint64) const {
    return QVariant::fromValue(index < 0 ? SharedItem{} : item_plan(std::size_t(index)));
}

QImage SideView::tile(const QString &photo, quint64) const {
    if (!shell_ || photo.isEmpty())
        return {};
    return shell_->picture(photo);
}

// With no list loaded neither tab is selected, whichever value is asked for.
bool SideView::tab_selected(bool archived, quint64) const {
    return shell_ && shell_->store().thread_list && shell_->store().thread_list->archived == archived;
}

SideView *SideViews::of(QObject *shell) const {
    return entity_for_qml(shell, &SideView::of);
}

// --- The new-thread dialog -------------------------------------------------------------------------

NewThread::NewThread(Shell &shell, std::int64_t chat, std::int64_t message, const QString &text)
    : shell_(&shell), chat_(chat), message_(message) {
    title_.set_placeholder(store::text::tr("Название ветки"));
    const QString title = default_title(text);
    title_.set_text(title, int(title.size()));
}

// A title of nothing but spaces is dropped silently: no request, no error and no signal. Otherwise
// success emits finished(), while a failure stores the error and emits changed().
void NewThread::create() {
    if (!shell_)
        return;
    const QString title = title_.text().trimmed();
    if (title.isEmpty())
        return;
    shell_->store().create_thread(chat_, message_, title).then(this, [this](store::Ack result) {
        if (result) {
            Q_EMIT finished();
            return;
        }
        error_ = result.error();
        Q_EMIT changed();
    });
}

// --- The readers popup -----------------------------------------------------------------------------

Readers::Readers(QObject *parent) : QObject(parent) {}

void Readers::arrived(std::optional<People> people, std::size_t listed) {
    if (people) {
        state_ = State::Loaded;
        people_ = std::move(*people);
        // Read after the move, so the size is that of the list now held. Taking the larger number
        // keeps the total from falling below the people shown: 200 people with listed 0 count as
        // 200 and need no footer, while listed 10000 gives "Показаны 200 из 10000".
        listed_ = std::max(listed, people_.size());
    } else {
        state_ = State::Failed;
    }
    Q_EMIT changed();
}

QString Readers::title() const {
    // The title counts everyone listed, not just the people held here. While loading or after a
    // failure it gets no count.
    return readers_title(state_ == State::Loaded ? std::optional(listed_) : std::nullopt);
}

QString Readers::footer() const {
    return state_ == State::Loaded ? shown_of(people_.size(), listed_) : QString();
}

// The text in place of the list; it is empty exactly when there are people to show.
QString Readers::line() const {
    switch (state_) {
    case State::Loading:
        return store::text::tr("Загрузка…");
    case State::Failed:
        return store::text::tr("Не удалось узнать, кто прочитал");
    case State::Loaded:
        return people_.empty() ? store::text::tr("Пока никто не прочитал") : QString();
    }
    return {};
}

// An index outside the list falls back to id 0, so the view still gets a valid call result rather
// than a read past the end.
int Readers::person(int index) const {
    return theme::person_index(
        index >= 0 && std::size_t(index) < people_.size() ? people_[std::size_t(index)].first : 0);
}

QVariant Readers::picture(int index, quint64) const {
    // face_of is set from outside and may be unset, in which case there is no picture.
    if (!face_of || index < 0 || std::size_t(index) >= people_.size())
        return {};
    return faces::view_image(face_of(people_[std::size_t(index)].first));
}

QString Readers::name(int index) const {
    return index >= 0 && std::size_t(index) < people_.size() ? people_[std::size_t(index)].second : QString();
}

} // namespace wemb::shell::threads
