/*
 * Serves one shell's message list, or its thread column, to QML: rows, bubbles, faces, menus and
 * the actions behind clicks. An index is resolved to a message, planned into plain values for
 * drawing, and, for the timeline, kept until the next change. Changes come in through the shell's
 * signal and the store model's signals, which drop the kept plans before a new revision is
 * announced. Clicks on words go by the kind of their target to a spoiler's reveal, a followed
 * link, a question before opening, or a hook that leaves the view. The whole-text reader shares
 * the revealed set, so a spoiler opened in either place is open in both.
 */
#include "shell/timeline/view.hpp"
#include "shell/faces.hpp"
#include "shell/timeline/warning.hpp"

#include "model/faces.hpp"
#include "shell/calls/calls.hpp"
#include "shell/communities/join.hpp"
#include "shell/entity.hpp"
#include "shell/follow/follow.hpp"
#include "shell/ids.hpp"
#include "shell/shell.hpp"
#include "text/shown.hpp"
#include "ui/emoji.hpp"
#include "ui/enums.hpp"
#include "ui/root.hpp"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <ctime>

namespace wemb::shell::timeline {

namespace {

// Milliseconds counted from the first asking for a key. entered_for drops an entry once it is
// older than this, so one that is exactly 2000 old still stays.
constexpr qint64 kEntranceKept = 2000;

// The entry's objectName.
QString item_id(PendingAction action) {
    switch (action) {
    case PendingAction::Again:
        return QStringLiteral("send-again");
    case PendingAction::Remove:
        return QStringLiteral("send-remove");
    case PendingAction::Reason:
        break;
    }
    return QStringLiteral("send-reason");
}

// The key travels with each entry because send_chosen gets back just the action's number and the
// key: the row's index may have shifted while the menu was open.
QVariantMap item(const MenuItem &m, const std::string &key) {
    return {{QStringLiteral("id"), item_id(m.action)}, {QStringLiteral("action"), int(m.action)},
            {QStringLiteral("text"), m.text},          {QStringLiteral("icon"), m.icon},
            {QStringLiteral("enabled"), m.enabled},    {QStringLiteral("key"), QString::fromStdString(key)}};
}

} // namespace

bool openable(const QUrl &url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // A mail address hands over to the mail program; it names no host.
    if (scheme == QStringLiteral("mailto"))
        return !url.path().isEmpty();
    return (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) && !url.host().isEmpty();
}

// Entries for a message of one's own that still carries a sending key; without a key there are
// none. A failed one offers a retry and removal, while any other delivery state gives the single
// entry that cancels the sending. Both removals share one action, so send_chosen treats them
// alike.
std::vector<MenuItem> send_menu(const store::Message &message, const std::optional<QString> &reason) {
    using store::text::tr;
    if (!message.key)
        return {};
    if (message.delivery == store::Delivery::Failed) {
        std::vector<MenuItem> out;
        // The reason is a disabled entry: it is there to be read, and send_chosen has no branch
        // for it. An empty reason counts as none, or the menu would begin with a blank line.
        if (reason && !reason->isEmpty())
            out.push_back({PendingAction::Reason, *reason, QStringLiteral("circle-alert"), false});
        out.push_back({PendingAction::Again, tr("Отправить снова"), QStringLiteral("refresh-cw")});
        out.push_back({PendingAction::Remove, tr("Удалить"), QStringLiteral("trash")});
        return out;
    }
    return {{PendingAction::Remove, tr("Отменить отправку"), QStringLiteral("trash")}};
}

// The factors are percentages of the colour's HSV value: darker(150) divides it by 1.5,
// lighter(130) multiplies it by 1.3. A fill with a lightness of exactly 0.5 counts as dark.
QColor words_link(const theme::Palette &palette, bool own) {
    // The own bubble's fill is a tint of the link's colour: a darker link on a light fill, a paler one on
    // a dark fill.
    return !own                                            ? palette.link
           : palette.accent_tint_strong.lightnessF() > 0.5 ? palette.link.darker(150)
                                                           : palette.link.lighter(130);
}

// The order follows the fields of WordsStyle: text, muted, faint, link, then the people's colours.
// Several are of one type, so a swap would compile and just colour the words wrongly.
WordsStyle words_style(const theme::Palette &palette, bool own) {
    return {palette.text, palette.text_secondary, palette.text_muted, words_link(palette, own),
            palette.people};
}

// The view is a QObject child of the shell and is deleted with it at the latest. The thread's view
// leaves out both the model's signals and the store's next_frame, which has a single slot that
// belongs to the timeline.
TimelineView::TimelineView(Shell &shell, bool thread) : QObject(&shell), shell_(&shell), thread_(thread) {
    setObjectName(thread ? QStringLiteral("thread-view") : QStringLiteral("timeline-view"));
    clock_.start();
    // The ways out of the view, set to defaults that may be replaced. open_person, join and
    // start_call may also be emptied: open_sender, follow and plan_of test for them. The others
    // are called without a test.
    hooks.open_url = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    hooks.write_to = [shell = &shell](std::int64_t user) { shell->routes().write_to(user); };
    hooks.open_person = [shell = &shell](std::int64_t user) { shell->routes().open_person(user); };
    hooks.join = [shell = &shell](const links::Target &target) { join::follow(*shell, target); };
    hooks.start_call = [shell = &shell](const store::Chat &chat, bool video) {
        call::Calls::of(*shell).start_call(chat, video);
    };
    hooks.now = [] { return static_cast<std::uint32_t>(std::time(nullptr)); };
    // The shell tells of each change of its store: following both would plan every row twice.
    connect(&shell, &ui::Entity::changed, this, &TimelineView::notify);
    // The timeline's rows change before the store says so: the plans of their places are planned again.
    if (auto *model = shell.store().timeline_model(); !thread && model != nullptr) {
        // Both the signal before a change and the one after it are followed. The first drops plans
        // keyed by the old places; the second drops those made by a reader who asked while the
        // rows were moving.
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &TimelineView::forget_plans);
        connect(model, &QAbstractItemModel::modelReset, this, &TimelineView::forget_plans);
        connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, &TimelineView::forget_plans);
        connect(model, &QAbstractItemModel::rowsInserted, this, &TimelineView::forget_plans);
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TimelineView::forget_plans);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &TimelineView::forget_plans);
        connect(model, &QAbstractItemModel::rowsMoved, this, &TimelineView::forget_plans);
        connect(model, &QAbstractItemModel::layoutChanged, this, &TimelineView::forget_plans);
        connect(model, &QAbstractItemModel::dataChanged, this, &TimelineView::forget_plans);
    }
    // A long batch's history waits for the frame that made the chat lists' new rows, and comes in a turn
    // after it: the window then makes the rows of one list a frame. The store's own longest wait stands
    // in for a frame that never comes (a hidden window, or the view gone).
    if (QQuickWindow *window = shell.window(); !thread && window != nullptr)
        shell.store().next_frame = [self = QPointer<TimelineView>(this),
                                    window = QPointer<QQuickWindow>(window)](std::function<void()> then) {
            if (!self || !window)
                return;
            // afterSynchronizing may come from the render thread; with the view as context the
            // slot runs in the view's own thread. The zero timer then puts the work in a later
            // turn of the event loop. The single-shot connection matters: without it the same
            // history would be delivered again at each frame.
            connect(
                window, &QQuickWindow::afterSynchronizing, self,
                [self, then = std::move(then)] { QTimer::singleShot(0, self, then); },
                Qt::SingleShotConnection);
        };
}

TimelineView::~TimelineView() = default;

// The name asked for here must stay equal to the objectName set in the constructor; the same holds
// for of_thread.
TimelineView *TimelineView::of(Shell &shell) {
    return &entity_of<TimelineView>(shell, QStringLiteral("timeline-view"));
}

TimelineView *TimelineView::of_thread(Shell &shell) {
    return &entity_of<TimelineView>(shell, QStringLiteral("thread-view"), true);
}

// Counts the loaded messages and then the pending ones, the same two ranges that message() walks,
// so each index below this count has a message.
std::size_t TimelineView::thread_count() const {
    if (!shell_ || !shell_->store().thread)
        return 0;
    return shell_->store().thread->messages.size() + shell_->store().thread_pending().size();
}

// A stable name for a row, whatever its place. A message with a sending key is named by it, others
// by their id: id 15 gives "row-15". The unnamed number is not read; a QML binding that passes a
// changing value is evaluated again when it changes.
QString TimelineView::key(int index, quint64) const {
    const auto m = index < 0 ? std::nullopt : message(std::size_t(index));
    if (!m)
        return {};
    return m->key ? QStringLiteral("row-") + QString::fromStdString(*m->key)
                  : QStringLiteral("row-%1").arg(m->id);
}

Shell *TimelineView::shell() const {
    return shell_;
}

// The revision goes up before the signal: a listener that asks for a row at once must find the
// kept plans out of date, not be given the old one.
void TimelineView::notify() {
    ++revision_;
    Q_EMIT changed();
}

// Returns a copy, so the result outlives later changes of the store. Empty when there is no shell,
// no open thread, or the index is past the end.
std::optional<store::Message> TimelineView::message(std::size_t index) const {
    if (!shell_)
        return std::nullopt;
    const store::Store &store = shell_->store();
    if (!thread_)
        return store.lists.row(index);
    if (!store.thread)
        return std::nullopt;
    const auto &loaded = store.thread->messages;
    if (index < loaded.size())
        return loaded[index];
    const auto pending = store.thread_pending();
    // Pending messages follow the loaded ones. With 10 loaded and 3 pending, index 12 gives
    // pending[2] and index 13 gives nothing. The subtraction cannot wrap, as indexes below the
    // loaded size have already returned.
    if (index - loaded.size() < pending.size())
        return pending[index - loaded.size()];
    return std::nullopt;
}

RowPlan TimelineView::row_plan(std::size_t index) const {
    // A row's plan and its bubble's read it at each change: it is planned once per change. The thread
    // column's rows are few and plain.
    if (thread_)
        return plan_of(index);
    // The first question after a change empties the whole map, not just the row asked for: a
    // neighbour's change can alter how a row joins the ones around it.
    if (planned_at_ != revision_) {
        planned_.clear();
        planned_at_ = revision_;
    }
    if (const auto it = planned_.find(index); it != planned_.end())
        return it->second;
    return planned_.emplace(index, plan_of(index)).first->second;
}

// Drops the plans without raising the revision or telling anyone: the rows are in the middle of
// changing, and the redraw comes with the next notify(). The album runs are found from the same
// rows and must go with them.
void TimelineView::forget_plans() {
    planned_.clear();
    album_runs_.forget();
}

RowPlan TimelineView::plan_of(std::size_t index) const {
    if (!shell_)
        return {};
    // Counts real planning, so an answer from the kept plans leaves it unchanged.
    ++rows_planned;
    const store::Store &store = shell_->store();
    if (thread_) {
        // A thread's rows stand alone: the own ones at the right, the others with their sender's name.
        const auto m = message(index);
        if (!m)
            return {};
        RowPlan plan;
        plan.kind = RowPlan::Bubble;
        plan.id = m->id;
        const auto me = store.lists.connection.user_id;
        // Without a known user id no row counts as one's own, and each then shows its sender.
        plan.mine = me && *me == m->sender_id;
        plan.show_sender = !plan.mine;
        return plan;
    }
    // Read once and used for both the time and the local offset, so that the two agree within one
    // plan.
    const std::uint32_t now = hooks.now();
    // The rows are the history's chat's, which is the open one but for the moment between opening another
    // chat and its history coming.
    RowPlan plan = plan_row(Sources{store.lists, store.lists.history_chat, store.unread_mark, now,
                                    text::LocalTime::of(now), &album_runs_},
                            index);
    // Without the call views a call record is no button.
    if (!hooks.start_call)
        plan.call_back.clear();
    return plan;
}

// Spares a copy for messages the store holds: the pointer then leads into its list and lasts until
// that list changes. Otherwise the message is put in `made`, which the caller must keep alive as
// long as the pointer. Null when there is no such row.
const store::Message *TimelineView::at(std::size_t index, std::optional<store::Message> &made) const {
    if (shell_ && !thread_ && index < shell_->store().lists.messages.size())
        return &shell_->store().lists.messages[index];
    made = message(index);
    return made ? &*made : nullptr;
}

// Joins two plans: row_plan says how the row stands among its neighbours, plan_bubble what the
// message itself shows. at() comes first and returns null without a shell, which is why the shell
// is used unchecked further down.
BubblePlan TimelineView::bubble_plan(std::size_t index) const {
    std::optional<store::Message> made;
    const store::Message *m = at(index, made);
    if (!m)
        return {};
    const RowPlan row = row_plan(index);
    BubbleInput in;
    in.mine = row.mine;
    in.read = row.read;
    in.show_sender = row.show_sender;
    in.joined_previous = row.joined_above;
    in.joined_next = row.joined_below;
    in.highlight = shell_->store().highlight;
    in.selection = &shell_->selection;
    BubblePlan plan =
        plan_bubble(*m, in, [](std::string_view text) { return emoji::image(text).has_value(); });
    // The name the sender goes by here, as the member list and the chat list give it.
    if (plan.avatar_column && m->sender_id != 0) {
        const store::Store &store = shell_->store();
        // The community is given just when the history's chat is one of its sections. An open
        // community beside an unrelated dialog must not lend its names to that dialog.
        people::Place place;
        if (store.community && store.lists.history_chat &&
            store.community->section(*store.lists.history_chat))
            place.community = store.community->id;
        // The name already planned is passed along with the sender's id and the place.
        plan.name = people::name(store, shell_->people(), m->sender_id, plan.name, place);
    }
    return plan;
}

QVariant TimelineView::row(int index, quint64) const {
    return index < 0 ? QVariant::fromValue(RowPlan{}) : QVariant::fromValue(row_plan(std::size_t(index)));
}

QVariant TimelineView::bubble(int index, quint64) const {
    return index < 0 ? QVariant::fromValue(BubblePlan{})
                     : QVariant::fromValue(bubble_plan(std::size_t(index)));
}

bool TimelineView::following() const {
    return shell_ && shell_->store().following;
}

// The loaded row of the unread mark while the store still has the mark pending, or -1: no mark,
// nothing pending, or the marked message is not among those loaded.
int TimelineView::placed_row() const {
    if (!shell_)
        return -1;
    const auto &store = shell_->store();
    if (!store.mark_pending || !store.unread_mark)
        return -1;
    const auto &messages = store.lists.messages;
    for (std::size_t i = 0; i < messages.size(); ++i)
        if (messages[i].id == *store.unread_mark)
            return static_cast<int>(i);
    return -1;
}

// Looks for the sender's account first among the members, then among the dialogs, archived ones
// included. A member listed without an account does not end the search, because `account` is still
// empty after the first loop.
QImage TimelineView::sender_face(std::size_t index) const {
    const auto m = message(index);
    if (!m || !shell_)
        return {};
    const auto &store = shell_->store();
    std::optional<QString> account;
    // The member list of the open group, or of the community whose channel this is.
    const auto &members = store.members;
    if (members && (store.lists.history_chat == members->conversation_id ||
                    (store.community && store.community->id == members->conversation_id)))
        for (const auto &member : members->list)
            if (member.id == m->sender_id)
                account = member.mobile_account_id;
    // Else the sender's own dialog, so that the face is the one of the chat list.
    if (!account)
        for (const auto *list : {&store.lists.chats, &store.lists.archived})
            for (const auto &chat : *list)
                if (!chat.is_group && chat.peer == m->sender_id && chat.mobile_account_id)
                    account = chat.mobile_account_id;
    return shell_->person_face(account);
}

QVariant TimelineView::sender_picture(int index, quint64) const {
    if (index < 0)
        return {};
    const QImage face = sender_face(std::size_t(index));
    return faces::view_image(face);
}

// Plans a message's words with what this view knows: whether its spoilers are revealed, who the
// user is and which roles the open community has. Plain words skip all of that, since without
// runs, links or mentions there is nothing to hide, click or colour by role.
WordsPlan TimelineView::words_plan(std::int64_t id, const QString &text, const format::Formatting &formatting,
                                   const WordsStyle &style, bool pictures) const {
    const bool plain = formatting.runs.empty() && formatting.links.empty() && formatting.mentions.empty();
    // Plain words without pictures are the text as it stands: the reader's whole text is not converted
    // to UTF-8 and back.
    if (plain && !pictures) {
        WordsPlan plan;
        plan.text = text;
        return plan;
    }
    if (plain || !shell_)
        return plan_words(store::utf8(text), formatting, false, std::nullopt, nullptr, style, pictures);
    const store::Store &store = shell_->store();
    // Revealing goes by message: one click uncovers all the spoilers under this id. Roles are
    // passed as a pointer into the store, null when no community is open.
    return plan_words(store::utf8(text), formatting, !revealed(id), store.lists.connection.user_id,
                      store.community ? &store.community->roles : nullptr, style, pictures);
}

// Needs reading_ with its text set. Runs again whenever a spoiler of the message is revealed, and
// the pages must be set each time, since they are cut from the plan's text and runs.
void TimelineView::plan_reading() {
    const theme::Palette palette = theme::current().value_or(theme::Palette::dark());
    reading_->plan = words_plan(reading_->id, reading_->whole->text, reading_->whole->formatting,
                                words_style(palette, false), false);
    reader_pages_.set(reading_->plan.text, reading_->plan.runs);
}

// Opens the reader on the full text of the message or of what it forwards, as `part` says. Does
// nothing for an unknown part, a missing row, a message without a kept whole text, or a window
// without a QML engine.
void TimelineView::read_whole(int index, int part) {
    const auto which = ui::enum_of<Part>(part);
    const auto m = index < 0 || !which ? std::nullopt : message(std::size_t(index));
    if (!m)
        return;
    const bool forward = *which == Part::Forward;
    const store::Kept<store::WholeText> whole =
        forward ? (m->forward ? m->forward->whole : store::Kept<store::WholeText>{}) : m->whole;
    auto *root = shell_ ? ui::RootItem::of(shell_->window()) : nullptr;
    QQmlEngine *engine = root != nullptr ? qmlEngine(root) : nullptr;
    if (!whole || engine == nullptr)
        return;
    // The reading and its pages are ready before the dialog opens, since its QML may ask the view
    // for them while it is being created. The count gives this opening a number of its own.
    reading_ = Reading{m->id, whole, {}, ++readings_};
    plan_reading();
    if (!reader_)
        reader_ = std::make_unique<QQmlComponent>(
            engine, QUrl(QStringLiteral("qrc:/qt/qml/Wemb/Shell/Timeline/WholeText.qml")));
    QObject *dialog =
        root->dialogs()->open(reader_.get(), {{QStringLiteral("view"), QVariant::fromValue(this)}});
    // No dialog means no destroyed signal to clean up later, so the text is let go here.
    if (dialog == nullptr) {
        reading_.reset();
        reader_pages_.set({}, {});
        return;
    }
    // The whole text goes with its dialog, unless another reading took its place.
    connect(dialog, &QObject::destroyed, this, [this, opened = readings_] {
        // Compared by the opening's number, not by the message. If opening 3 is replaced by
        // opening 4 of the same message, the end of dialog 3 finds 4 here and leaves the text
        // alone.
        if (reading_ && reading_->opened == opened) {
            reading_.reset();
            reader_pages_.set({}, {});
        }
    });
}

void TimelineView::reader_clicked(int start) {
    if (!reading_)
        return;
    if (auto target = target_at(reading_->plan, start))
        act_on(*target, reading_->id);
}

// Carries out a click on words, from a bubble or from the reader; `id` is the message they belong
// to and matters to spoilers alone.
void TimelineView::act_on(const Target &target, std::int64_t id) {
    switch (target.kind) {
    case Target::Kind::Spoiler:
        revealed_.insert(id);
        // The reader keeps its own plan, which notify() does not renew. It is planned after the id
        // joins revealed_ and before the signal, so that listeners see the uncovered text.
        if (reading_ && reading_->id == id)
            plan_reading();
        notify();
        return;
    case Target::Kind::Link:
        follow(target.url);
        return;
    case Target::Kind::Concealed:
        // A concealed link that links::parse recognises is followed without a question; for the
        // rest the user is first shown both the text and the true address.
        if (links::parse(target.url))
            follow(target.url);
        else
            ask_open(QString::fromStdString(target.url), QString::fromStdString(target.shown));
        return;
    case Target::Kind::Person:
        hooks.write_to(target.user);
        return;
    }
}

void TimelineView::hover(const QString &id, bool entered) {
    if (const auto read = view_id(id))
        hover(*read, entered);
}

// One row at most is hovered. Enter and leave may come in either order: going from 5 to 6, if 6 is
// entered first, the late leave of 5 finds 6 hovered and changes nothing. Repeats return early and
// cause no redraw. An id of 0 is ignored, as such rows could not be told apart.
void TimelineView::hover(std::int64_t id, bool entered) {
    if (id == 0)
        return;
    if (entered) {
        if (hovered == id)
            return;
        hovered = id;
    } else {
        if (hovered != id)
            return;
        hovered.reset();
    }
    notify();
}

void TimelineView::open_sender(int index) {
    const auto m = index >= 0 ? message(std::size_t(index)) : std::nullopt;
    if (m && m->sender_id != 0 && hooks.open_person)
        hooks.open_person(m->sender_id);
}

// Toggles a message in the selection along with those that belong together with it. Works just
// while a selection is open, and leaves out rows with id 0.
void TimelineView::pick(int index) {
    if (!shell_ || index < 0 || !shell_->selection)
        return;
    const auto m = message(std::size_t(index));
    if (!m || m->id == 0)
        return;
    const auto ids = store::Lists::together(shell_->store().lists.messages, *m);
    auto &chosen = *shell_->selection;
    // Decided before the loop, which changes the set being asked about. With 1, 2 and 3 together
    // and 1 chosen, the first pick adds 2 and 3, and the next removes all three.
    const bool all =
        std::all_of(ids.begin(), ids.end(), [&](std::int64_t id) { return chosen.contains(id); });
    for (const auto id : ids)
        if (all)
            chosen.erase(id);
        else
            chosen.insert(id);
    shell_->repaint();
}

void TimelineView::jump_to_reply(int index) {
    if (!shell_ || index < 0)
        return;
    store::Store &store = shell_->store();
    // This is a copy, so the reply's data stays valid even though opening another chat below may
    // replace the store's messages.
    const auto m = message(std::size_t(index));
    if (!m || !m->reply || !store.open_chat)
        return;
    // A reply made in another chat opens that chat at the answered message.
    const std::int64_t chat = m->reply->conversation_id.value_or(*store.open_chat);
    // The chat must be open before the jump. Known dialogs are tried first, then sections of the
    // open community; a chat found in neither is reported and the view stays where it is.
    if (chat != *store.open_chat) {
        if (store.lists.find_chat(chat)) {
            shell_->open_chat(chat);
        } else if (store.community && store.community->section(chat)) {
            shell_->open_section(chat);
        } else {
            shell_->on_failure(store::text::tr("Диалог недоступен."));
            return;
        }
    }
    store.jump(chat, m->reply->id);
}

// Calls again from a call record. Expects hooks.start_call to be set; plan_of clears the row's
// call_back when it is not. A record without call details gives a voice call.
void TimelineView::call_back(int index) {
    if (!shell_ || index < 0)
        return;
    const store::Store &store = shell_->store();
    const auto m = message(std::size_t(index));
    if (!m || !m->service || m->service->type != "call")
        return;
    if (auto chat = call_target(store.lists, store.open_chat))
        hooks.start_call(*chat, m->service->call && m->service->call->video);
}

QVariantList TimelineView::menu(int index, quint64) const {
    QVariantList out;
    const auto m = index < 0 ? std::nullopt : message(std::size_t(index));
    if (!m || !m->key || !shell_)
        return out;
    std::optional<QString> reason;
    // The message says that sending failed, but the reason is kept in the queue, so it is looked
    // up there by key.
    for (const auto &q : shell_->store().lists.queue)
        if (q.key == *m->key)
            reason = q.error;
    for (const auto &entry : send_menu(*m, reason))
        out.push_back(item(entry, *m->key));
    return out;
}

// An unknown number, or the reason's own entry, matches neither branch and does nothing.
void TimelineView::send_chosen(int action, const QString &key) {
    const auto chosen = ui::enum_of<PendingAction>(action);
    if (chosen == PendingAction::Again)
        send_again(key);
    else if (chosen == PendingAction::Remove)
        take_back(key);
}

void TimelineView::send_again(const QString &key) {
    if (shell_)
        follow::Sends::of(*shell_).send_again(key.toStdString());
}

void TimelineView::take_back(const QString &key) {
    if (shell_)
        shell_->store().take_back(key.toStdString());
}

void TimelineView::follow(const std::string &url) {
    // Without the join preview a link of the service opens in the browser like any other.
    if (auto target = links::parse(url); target && hooks.join) {
        hooks.join(*target);
        return;
    }
    open_link(QString::fromStdString(url));
}

// Both strings go through visible(), which writes direction controls out: U+202E becomes
// "<U+202E>". Otherwise such a character could make the address read as another one in the very
// question about it.
QString link_warning(const QString &shown, const QString &url) {
    return store::text::fill(
        "Текст ссылки ({shown}) отличается от её назначения ({url}). Всё равно открыть?",
        {{"shown", wemb::text::visible(store::utf8(shown))}, {"url", wemb::text::visible(store::utf8(url))}});
}

// The component is loaded once and used for each later question. The dialog gets `url` unchanged,
// as the address to act on; the visible form is in `message` alone.
void TimelineView::ask_open(const QString &url, const QString &shown) {
    auto *root = shell_ ? ui::RootItem::of(shell_->window()) : nullptr;
    QQmlEngine *engine = root != nullptr ? qmlEngine(root) : nullptr;
    if (engine == nullptr)
        return;
    if (!warning_)
        warning_ = std::make_unique<QQmlComponent>(
            engine, QUrl(QStringLiteral("qrc:/qt/qml/Wemb/Shell/Timeline/LinkWarning.qml")));
    const QString text = link_warning(shown, url);
    root->dialogs()->open(warning_.get(), {{QStringLiteral("view"), QVariant::fromValue(this)},
                                           {QStringLiteral("url"), url},
                                           {QStringLiteral("message"), text}});
}

void TimelineView::open_link(const QString &url) {
    // Strict mode does not mend a malformed address: it becomes invalid, fails openable() and is
    // copied as it was written.
    const QUrl address(url, QUrl::StrictMode);
    if (!openable(address)) {
        // Another scheme is not opened: its address goes to the clipboard, for the user to judge.
        spdlog::info("a link that is not http or https was copied, not opened");
        // An empty address would wipe what the user has on the clipboard, so it is left out, along
        // with the notice.
        if (auto *clipboard = QGuiApplication::clipboard(); clipboard != nullptr && !url.isEmpty()) {
            clipboard->setText(url);
            if (shell_)
                shell_->on_done(store::text::tr("Ссылка скопирована"));
        }
        return;
    }
    hooks.open_url(address);
}

// Milliseconds since this key was first asked for, 0 at the first time, so that a row made anew
// can go on with its entrance where it was. First asked at 1000, a key gives 300 at 1300. At 3500
// it is 2500 old, is dropped, and counts as new with 0.
int TimelineView::entered_for(const QString &key) {
    const qint64 now = clock_.elapsed();
    std::erase_if(entrances_, [&](const auto &e) { return now - e.second > kEntranceKept; });
    // try_emplace leaves an existing time as it is: asking again does not restart or prolong the
    // entrance. Old entries go first, which also keeps the map small.
    const auto [at, fresh] = entrances_.try_emplace(key, now);
    return fresh ? 0 : int(now - at->second);
}

TimelineView *Timelines::of(QObject *shell) const {
    return entity_for_qml(shell, &TimelineView::of);
}

TimelineView *Timelines::thread(QObject *shell) const {
    return entity_for_qml(shell, &TimelineView::of_thread);
}

} // namespace wemb::shell::timeline
