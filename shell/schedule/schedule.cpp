/*
 * Lets the user pick a later moment for a message and manage the messages already planned. From
 * the send menu, Scheduling opens a picker whose When state checks the choice again on every
 * change; the confirmed moment goes to send_later, which empties the composer and passes the words
 * to the store. Planned messages sit in a Listing that load fills and act loads again once a row
 * action is answered. Answers and picker callbacks may arrive after the shell, dialog or list is
 * gone, so they hold guarded, weak or shared pointers. A Listing needs its self pointer set before
 * it loads or acts.
 */
#include "shell/schedule/schedule.hpp"

#include "model/store_text.hpp"
#include "shell/entity.hpp"
#include "shell/ids.hpp"
#include "shell/mentions.hpp"
#include "shell/menus.hpp"
#include "shell/shell.hpp"
#include "text/phrases.hpp"
#include "ui/dialogs.hpp"
#include "ui/enums.hpp"
#include "ui/root.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>

namespace wemb::shell {

namespace scheduled {

// --- The day and time picker ---------------------------------------------------------------------

When::When(Ask ask, std::function<std::int64_t()> now, QObject *parent)
    : ui::Entity(parent), ask_(std::move(ask)), now_(std::move(now)) {
    // dates_ and labels_ are built together and share their indexes, so day_ points into both.
    // They stay as built while the picker is open; only the check follows the clock.
    const Date today = local_date(now_());
    dates_ = days_from(today, ask_.days);
    for (const auto &d : dates_)
        labels_.push_back(day_label(d, today));
    day_ = index_of(dates_, local_date(ask_.initial));
    // Only hour and minute are kept: an initial moment of 11:15:20 opens as 11:15, so the checked
    // moment can lie up to 59 seconds before ask_.initial.
    const text::LocalTime initial = text::LocalTime::of(ask_.initial);
    hour_ = initial.hour;
    minute_ = initial.minute;
    // Fills check_ before anything reads it; until then the choice counts as invalid.
    redraw();
}

// Both parts are padded to two digits: hour 7 and minute 5 give "07:05", a form that set_time
// reads back.
QString When::time() const {
    return QStringLiteral("%1:%2").arg(hour_, 2, 10, QLatin1Char('0')).arg(minute_, 2, 10, QLatin1Char('0'));
}

// Maps the label back to its index in labels_, which is also the index in dates_. The first match
// wins, so the labels must differ from each other; the year in a later year's label keeps the same
// day and month apart.
void When::choose_day(const QString &label) {
    const auto at = labels_.indexOf(label);
    day_ = at < 0 ? 0 : int(at);
    redraw();
}

// Takes one or two digits for the hour and exactly two for the minute, with blanks around them: "
// 7:05 " sets 7 and 5, "7:5" fails the pattern and "25:00" the range test. Hour and minute change
// together or not at all.
void When::set_time(const QString &text) {
    static const QRegularExpression kTime(QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})\\s*$"));
    const auto match = kTime.match(text);
    if (match.hasMatch()) {
        const int h = match.captured(1).toInt();
        const int m = match.captured(2).toInt();
        if (h < 24 && m < 60) {
            hour_ = h;
            minute_ = m;
        }
    }
    // Runs after a rejected text too, so that whatever shows the time is notified and can go back
    // to the kept value.
    redraw();
}

void When::redraw() {
    // day_ stays within dates_ because index_of and choose_day both fall back to 0. In an empty
    // list even 0 points at nothing, hence today's date.
    const Date date = dates_.empty() ? local_date(now_()) : dates_[std::size_t(day_)];
    check_ = check(date, hour_, minute_, now_(), ask_.lead);
    notify();
}

void When::done() {
    if (!check_.valid)
        return;
    // The moment of the last redraw: the choice is not checked again at the click.
    const std::uint32_t t = check_.t;
    // The moment and the callback are copied to locals first: closing can destroy the dialog and
    // this state with it, as its child, so no member may be read after close().
    auto callback = ask_.callback;
    if (close)
        close();
    if (callback)
        callback(t);
}

void When::cancel() {
    if (close)
        close();
}

void choose_when(Shell &shell, When::Ask ask) {
    // The dialog may outlive the shell (a sign-out while it is open): the clock then is the system's.
    auto *state = new When(std::move(ask), [owner = QPointer<Shell>(&shell)] {
        return owner ? owner->wall_now() : text::LocalTime::now().unix;
    });
    // The state has no parent yet when it is handed to QML; without this the engine could take
    // ownership and collect it while C++ still uses it.
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    QObject *dialog = Scheduling::of(shell).open_dialog(
        QStringLiteral("WhenDialog.qml"), {{QStringLiteral("when"), QVariant::fromValue(state)}});
    // With no dialog there is no parent to delete the state, so it is freed by hand. The callback
    // is then never called.
    if (dialog == nullptr) {
        delete state;
        return;
    }
    // The state lives as long as its dialog.
    state->setParent(dialog);
    // Guarded pointers, because the state can be asked to close after the shell or the dialog has
    // gone.
    QPointer<Shell> owner(&shell);
    QPointer<QObject> shown(dialog);
    state->close = [owner, shown] {
        if (!owner || !shown)
            return;
        // close_top takes whichever dialog is topmost, so it is called only while that is this
        // picker; another dialog opened above it stays.
        if (auto *root = ui::RootItem::of(owner->window()); root && root->dialogs()->top() == shown)
            root->dialogs()->close_top();
    };
}

// A moment equal to now counts as passed: with now at 4000, a send_at of 5000 stays 5000, while
// 4000 gives 7600. A send_at of 0, used for a message no longer listed, also lands an hour ahead.
std::int64_t move_initial(std::uint32_t send_at, std::int64_t now) {
    return std::int64_t(send_at) > now ? std::int64_t(send_at) : now + 3600;
}

// --- The scheduled messages dialog ---------------------------------------------------------------

Listing::Listing(Shell &shell, std::int64_t chat, bool reminders)
    : shell_(&shell), chat_(chat), reminders_(reminders) {}

QString Listing::title() const {
    return store::text::tr(reminders_ ? "Напоминания" : "Отложенные сообщения");
}

QString Listing::empty_text() const {
    return store::text::tr(reminders_ ? "Напоминаний нет. Нажмите правой кнопкой на «Отправить», чтобы "
                                        "напомнить себе о сообщении позже."
                                      : "Отложенных сообщений нет. Нажмите правой кнопкой на «Отправить», "
                                        "чтобы отправить сообщение позже.");
}

QVariantList Listing::rows() const {
    QVariantList out;
    // messages_ keeps its old content through a retry or a failed load, so the state decides
    // whether rows are shown, not the vector.
    if (state_ != State::Loaded)
        return out;
    // One moment for every row of this drawing.
    const text::LocalTime now =
        text::LocalTime::of(shell_ ? shell_->wall_now() : text::LocalTime::now().unix);
    for (const auto &m : messages_) {
        QString when = QString::fromStdString(text::scheduled(m.send_at(), now));
        if (m.has_silent() && m.silent())
            when += store::text::tr(" · без звука");
        QString failure;
        if (m.has_error() && !m.error().empty())
            failure = store::text::fill("Не отправлено: {error}", {{"error", m.error()}});
        // The id travels as text because QML numbers are doubles, exact for integers only up to
        // 2^53. It comes back as text through row_chosen and confirmed_delete.
        out.push_back(QVariantMap{{QStringLiteral("id"), view_text(m.id())},
                                  {QStringLiteral("when"), when},
                                  {QStringLiteral("text"), QString::fromStdString(m.text())},
                                  {QStringLiteral("failure"), failure}});
    }
    return out;
}

void Listing::set_loaded(std::vector<v1::ScheduledMessage> messages) {
    messages_ = std::move(messages);
    failure_.clear();
    state_ = State::Loaded;
    notify();
}

// Leaves messages_ alone; rows() hides them until a load succeeds.
void Listing::set_failed(QString text) {
    failure_ = std::move(text);
    state_ = State::Failed;
    notify();
}

// Drops to Empty before asking, so the old rows or failure disappear at once. load dereferences
// its list, so self must still be set, as it is from show_scheduled until the dialog is destroyed.
void Listing::retry() {
    if (!shell_)
        return;
    state_ = State::Empty;
    notify();
    load(*shell_, self);
}

QVariantList Listing::row_menu() const {
    auto entry = [](const char *name, RowAction action, const char *text, const char *icon) {
        return menus::menu_item(QStringLiteral("scheduled-") + QString::fromLatin1(name),
                                store::text::tr(text), QString::fromLatin1(icon), action);
    };
    return ui::menu_entries({entry("now", RowAction::Now, "Отправить сейчас", "send"),
                             entry("move", RowAction::Move, "Изменить время", "calendar-clock"),
                             entry("delete", RowAction::Delete, "Удалить", "trash")});
}

// The entry for QML: an unknown action number or an id that does not parse is ignored.
void Listing::row_chosen(int action, const QString &message) {
    const auto chosen = ui::enum_of<RowAction>(action);
    if (const auto id = view_id(message); id && chosen)
        row_chosen(*chosen, *id);
}

void Listing::row_chosen(RowAction action, std::int64_t message) {
    if (!shell_)
        return;
    Shell &shell = *shell_;
    const auto at =
        std::find_if(messages_.begin(), messages_.end(), [&](const auto &m) { return m.id() == message; });
    if (action == RowAction::Now) {
        // The last argument picks between the two outcomes of one store call: true sends now,
        // false (see confirmed_delete) drops the message.
        act(shell, shell.store().scheduled_now_or_never(chat_, message, true), self);
    } else if (action == RowAction::Delete) {
        // Nothing is deleted yet; the confirmation gets this listing and the id, and the deletion
        // itself runs in confirmed_delete.
        Scheduling::of(shell).open_dialog(QStringLiteral("ScheduledConfirm.qml"),
                                          {{QStringLiteral("listing"), QVariant::fromValue(this)},
                                           {QStringLiteral("message"), view_text(message)}});
    } else if (action == RowAction::Move) {
        const std::uint32_t send_at = at == messages_.end() ? 0 : at->send_at();
        // The picker's callback holds the list weakly and copies chat and message instead of using
        // `this`: if the list is gone by the time a moment is confirmed, nothing is rescheduled.
        std::weak_ptr<Listing> list = self;
        const std::int64_t chat = chat_;
        QPointer<Shell> owner(&shell);
        choose_when(shell, When::Ask{store::text::tr("Изменить время"), store::text::tr("Сохранить"), 367,
                                     move_initial(send_at, shell.wall_now()), 0,
                                     [owner, list, chat, message](std::uint32_t t) {
                                         auto held = list.lock();
                                         if (!owner || !held)
                                             return;
                                         act(*owner, owner->store().reschedule(chat, message, t), held);
                                     }});
    }
}

void Listing::confirmed_delete(const QString &message) {
    if (const auto id = view_id(message))
        confirmed_delete(*id);
}

void Listing::confirmed_delete(std::int64_t message) {
    if (!shell_)
        return;
    // Expects the confirmation to be the topmost dialog, since close_top does not ask which one it
    // closes.
    if (auto *root = ui::RootItem::of(shell_->window()))
        root->dialogs()->close_top();
    act(*shell_, shell_->store().scheduled_now_or_never(chat_, message, false), self);
}

// The continuation shares ownership of the list, so the list outlives its dialog until the answer
// has been stored.
void load(Shell &shell, const std::shared_ptr<Listing> &list) {
    shell.store()
        .scheduled_messages(list->chat())
        .then(&shell, [list](store::Result<std::vector<v1::ScheduledMessage>> result) {
            if (result)
                list->set_loaded(std::move(*result));
            else
                list->set_failed(std::move(result.error()));
        });
}

void act(Shell &shell, store::Answer<store::Ack> answer, const std::shared_ptr<Listing> &list) {
    QPointer<Shell> owner(&shell);
    answer.then(&shell, [owner, list](store::Ack ack) {
        if (!owner)
            return;
        if (!ack)
            owner->on_failure(ack.error());
        // Loads after a failure as well, since the list may no longer match what the store holds.
        // The state is not reset as in retry, so the present rows stay visible until the new
        // result arrives.
        load(*owner, list);
    });
}

SendMenu send_menu_of(bool content, bool editing, bool tray_empty, const std::vector<std::string> &features,
                      bool saved) {
    auto has = [&](std::string_view f) {
        return std::find(features.begin(), features.end(), f) != features.end();
    };
    SendMenu out;
    // Attachments do not rule out a silent send, but they do rule out a later one: send_later
    // schedules text alone and returns when the tray holds something.
    out.silent = content && !editing && has("silent_messages");
    out.later = content && !editing && tray_empty && has("scheduled_messages");
    out.saved = saved;
    return out;
}

} // namespace scheduled

// --- The shell's part --------------------------------------------------------------------------------

scheduled::Scheduling::Scheduling(Shell &shell) : QObject(&shell), shell_(shell) {}

scheduled::Scheduling &scheduled::Scheduling::of(Shell &shell) {
    return entity_of<Scheduling>(shell);
}

scheduled::Scheduling *scheduled::ScheduleViews::of(QObject *shell) const {
    return entity_for_qml(shell, [](Shell &s) { return &Scheduling::of(s); });
}

QObject *scheduled::Scheduling::open_dialog(const QString &file, const QVariantMap &properties) {
    auto *root = ui::RootItem::of(shell_.window());
    // Null means nothing was opened, for want of a window root or its engine; callers then have to
    // release the state they prepared.
    QQmlEngine *engine = root != nullptr ? qmlEngine(root) : nullptr;
    if (engine == nullptr)
        return nullptr;
    // One component a file, kept as long as the shell.
    auto *component = findChild<QQmlComponent *>(file, Qt::FindDirectChildrenOnly);
    if (component == nullptr) {
        component =
            new QQmlComponent(engine, QUrl(QStringLiteral("qrc:/qt/qml/Wemb/Shell/Schedule/") + file), this);
        // The object name is the key of the findChild lookup above; without it each opening would
        // create another component.
        component->setObjectName(file);
    }
    QVariantMap with = properties;
    with.insert(QStringLiteral("shell"), QVariant::fromValue(&shell_));
    return root->dialogs()->open(component, with);
}

void scheduled::Scheduling::show_scheduled(qint64 chat) {
    const store::Chat *row = shell_.store().lists.find_chat(chat);
    auto list = std::make_shared<scheduled::Listing>(shell_, chat, row != nullptr && row->is_saved);
    // A deliberate cycle: the list owns itself, so it lives on after this function returns. Every
    // way out has to reset self, or the list is never freed.
    list->self = list;
    // The shared pointers delete the list; the QML engine must not do so as well.
    QQmlEngine::setObjectOwnership(list.get(), QQmlEngine::CppOwnership);
    scheduled::load(shell_, list);
    QObject *dialog = open_dialog(QStringLiteral("ScheduledDialog.qml"),
                                  {{QStringLiteral("listing"), QVariant::fromValue(list.get())}});
    if (dialog == nullptr) {
        list->self.reset();
        return;
    }
    // The dialog holds the list while it is open; loads and actions hold it while they run.
    auto *holder = new QObject(dialog);
    // The holder is the dialog's child, so it goes when the dialog does and breaks the cycle. The
    // lambda's own copy keeps the list alive during the reset.
    QObject::connect(holder, &QObject::destroyed, [list]() mutable { list->self.reset(); });
}

QVariantList scheduled::Scheduling::send_menu(const QString &chat) const {
    const auto chat_id = view_id(chat);
    return chat_id ? send_menu(*chat_id) : QVariantList();
}

QVariantList scheduled::Scheduling::send_menu(std::int64_t chat) const {
    const store::Chat *row = shell_.store().lists.find_chat(chat);
    ComposerPresence *composer = shell_.composer_state();
    if (composer == nullptr)
        return {};
    // Text of blanks alone is no content, but a filled tray is, even without text.
    const bool content = !shell_.composer()->text().trimmed().isEmpty() || !composer->tray_empty();
    const auto menu = scheduled::send_menu_of(
        content, std::holds_alternative<Edit>(composer->composing()), composer->tray_empty(),
        shell_.store().lists.connection.features, row != nullptr && row->is_saved);
    std::vector<menus::Entry> out;
    if (menu.silent)
        out.push_back(menus::menu_item(QStringLiteral("send-menu-silent"),
                                       store::text::tr("Отправить без звука"), QStringLiteral("bell-off"),
                                       SendAction::Silent));
    if (menu.later)
        out.push_back(menus::menu_item(QStringLiteral("send-menu-later"),
                                       store::text::tr(menu.saved ? "Напомнить" : "Отправить позже"),
                                       QStringLiteral("clock"), SendAction::Later));
    return ui::menu_entries(out);
}

void scheduled::Scheduling::send_menu_chosen(int action, const QString &chat) {
    const auto chosen = ui::enum_of<SendAction>(action);
    if (const auto id = view_id(chat); id && chosen)
        send_menu_chosen(*chosen, *id);
}

void scheduled::Scheduling::send_menu_chosen(SendAction action, std::int64_t chat) {
    ComposerPresence *composer = shell_.composer_state();
    if (action == SendAction::Silent && composer != nullptr)
        composer->send_with(chat, true);
    else if (action == SendAction::Later)
        ask_send_later(chat);
}

void scheduled::Scheduling::ask_send_later(qint64 chat) {
    const store::Chat *row = shell_.store().lists.find_chat(chat);
    const bool saved = row != nullptr && row->is_saved;
    // The picker can outlive this object, so its callback checks a guarded pointer before
    // scheduling.
    QPointer<Scheduling> self(this);
    scheduled::choose_when(shell_,
                           scheduled::When::Ask{store::text::tr(saved ? "Напомнить" : "Отправить позже"),
                                                store::text::tr(saved ? "Напомнить" : "Отправить"), 367,
                                                shell_.wall_now() + 3600, 0, [self, chat](std::uint32_t t) {
                                                    if (self)
                                                        self->send_later(t, chat);
                                                }});
}

void scheduled::Scheduling::send_later(std::uint32_t t, std::int64_t chat) {
    ComposerPresence *composer = shell_.composer_state();
    TextInput &input = *shell_.composer();
    const QString text = input.text().trimmed();
    // Checked again although the menu already did: the picker was open in between, and the text
    // may have been emptied or a file attached.
    if (composer == nullptr || text.isEmpty() || !composer->tray_empty())
        return;
    input.set_text(QString());
    // Takes the picked mentions out and leaves an empty list, so they cannot carry over into the
    // next text.
    const std::vector<Picked> picked = std::exchange(composer->picked_mentions(), {});
    composer->end_mention();
    std::optional<std::int64_t> reply_to;
    if (const auto *reply = std::get_if<Reply>(&composer->composing())) {
        // The id is copied before set_composing, which replaces the very value `reply` points
        // into.
        reply_to = reply->message;
        composer->set_composing(std::monostate{});
    }
    store::Store &s = shell_.store();
    store::Words words;
    words.text = store::utf8(text);
    words.mentions = mentions_in(words.text, picked);
    words.reply_to = reply_to;
    words = store::Words::formatted(std::move(words), s.lists.connection.has("formatting"));
    // The text has left the composer, so the chat's draft is emptied with it.
    s.save_draft(chat, QString());
    shell_.stop_typing();
    QPointer<Shell> self(&shell_);
    s.schedule(chat, std::move(words), t).then(this, [self, text](store::Ack ack) {
        if (ack || !self)
            return;
        // A text typed in the meantime is never overwritten.
        if (self->composer()->text().trimmed().isEmpty())
            self->composer()->set_text(text, int(text.size()));
        self->on_failure(ack.error());
        self->repaint();
    });
    shell_.repaint();
}

} // namespace wemb::shell
