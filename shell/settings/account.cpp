/*
 * Turns session and sign-in data into display texts and plans, and runs the requests that change
 * them. Answers about sessions land in Devices, whose notify() raises a revision that makes the
 * views ask for a new plan. Change takes an e-mail change through two requests, the second needing
 * the state string returned by the first, while a password change takes one. Answers can arrive
 * after a dialog, the list or the shell is gone, so the handlers hold weak pointers and test them
 * before use.
 */
#include "shell/settings/account.hpp"

#include "model/store_text.hpp"
#include "shell/shell.hpp"
#include "text/phrases.hpp"
#include "ui/root.hpp"

#include <QDateTime>

namespace wemb::shell::account_settings {

using store::text::fill;

namespace {

// The number and its unit are filled in separately, so one template serves minutes, hours and
// days. With n = 5 and the minute forms the result is "5 минут назад".
QString counted(std::int64_t n, const char *one, const char *few, const char *many) {
    return fill("{value} {a0} назад",
                {{"value", std::to_string(n)}, {"a0", std::string(wemb::text::plural(n, one, few, many))}});
}

} // namespace

QString last_active(std::int64_t now, std::int64_t used) {
    // Wrapping cannot happen with times the service writes; a hostile one only saturates.
    const std::int64_t d = used < 0 && now > INT64_MAX + used   ? INT64_MAX
                           : used > 0 && now < INT64_MIN + used ? INT64_MIN
                                                                : now - used;
    // A session dated after `now` gives a negative difference and also counts as current. Minutes
    // start at 120 seconds, so the smallest count shown for them is 2.
    if (d <= 119)
        return store::text::tr("Сейчас");
    if (d < 3600)
        return counted(d / 60, "минуту", "минуты", "минут");
    // Division rounds down: 7300 seconds give 7300 / 3600 = 2, so "2 часа назад".
    if (d < 86400)
        return counted(d / 3600, "час", "часа", "часов");
    return counted(d / 86400, "день", "дня", "дней");
}

// The switch has no default, so a compiler can warn when a new method lacks a text. Unknown, or a
// value outside the enum, falls through to the text at the end.
QString method_text(people::LoginMethod method) {
    switch (method) {
    case people::LoginMethod::Email:
        return store::text::tr("Вход по почте");
    case people::LoginMethod::Ulmora:
        return store::text::tr("Вход через Ульмора");
    case people::LoginMethod::Import:
        return store::text::tr("Прежний вход");
    case people::LoginMethod::Device:
        return store::text::tr("Вход по коду");
    case people::LoginMethod::Unknown:
        break;
    }
    return store::text::tr("Способ входа не указан");
}

// Absent parts are skipped before joining, so no stray separator appears: a system "Linux" with an
// e-mail login and nothing else gives "Linux · Вход по почте". The method is always added, so the
// line is never empty.
QString details(const people::Device &device) {
    QStringList parts;
    if (device.app_version)
        parts << QStringLiteral("Wemb ") + *device.app_version;
    if (device.os_version)
        parts << *device.os_version;
    parts << method_text(device.login_method);
    if (device.location_city)
        parts << *device.location_city;
    return parts.join(QStringLiteral(" · "));
}

// One device has a sentence of its own because the template below is worded in the plural; any
// other count, zero included, goes into that template.
QString others_text(int others) {
    if (others == 1)
        return store::text::tr(
            "Будет завершён сеанс на одном другом устройстве. Это устройство останется в аккаунте.");
    return fill("Будут завершены сеансы на {others} других устройствах. Это устройство останется в аккаунте.",
                {{"others", std::to_string(others)}});
}

SessionsPlan sessions_plan(const std::optional<QList<people::Device>> &sessions,
                           const std::optional<QString> &failure, std::int64_t now) {
    SessionsPlan plan;
    // A list once received wins over a failure: a failed reload keeps showing the old sessions,
    // and Failed appears only when there has never been a list.
    if (!sessions) {
        plan.state = failure ? SessionsPlan::State::Failed : SessionsPlan::State::Loading;
        plan.failure = failure.value_or(QString());
        return plan;
    }
    plan.state = SessionsPlan::State::Listed;
    for (const auto &device : *sessions) {
        if (!device.current)
            ++plan.others;
        // Goes on instead of stopping, so that sessions past the limit are still counted in
        // `others`. With 60 sessions, one of them current, the plan has 50 rows and others = 59.
        if (plan.rows.size() >= qsizetype(kSessionRows))
            continue;
        DeviceRow row;
        row.id = device.id;
        row.title = device.title();
        row.current = device.current;
        row.activity =
            device.current ? store::text::tr("Это устройство") : last_active(now, device.last_used_at);
        row.details = details(device);
        plan.rows.push_back(QVariant::fromValue(row));
    }
    return plan;
}

AccountPlan account_plan(const people::AccountInfo *account) {
    AccountPlan plan;
    // Tests the pointer first, so a null account reads like one without an e-mail: "Не добавлена"
    // with the button "Добавить".
    const bool known = account && account->email;
    plan.email = known ? *account->email : store::text::tr("Не добавлена");
    plan.email_button = known ? store::text::tr("Изменить") : store::text::tr("Добавить");
    plan.password = account && account->has_password;
    return plan;
}

bool email_ready(const QString &email, const QString &password) {
    return !email.trimmed().isEmpty() && !password.isEmpty();
}

bool code_ready(const QString &code) {
    // Only the length is checked, not that the characters are digits: " 123456 " passes after
    // trimming, "12345" does not.
    return code.trimmed().toUtf8().size() == 6;
}

bool password_ready(const QString &current, const QString &next) {
    // Counts code points, not QString's UTF-16 units. Four emoji outside the basic plane have a
    // size() of 8 but count as 4 here, so they are too short.
    const auto characters = next.toUcs4().size();
    return !current.isEmpty() && characters >= 8 && characters <= 128;
}

// The argument is unused. It lets a QML binding depend on `revision` and run again after notify(),
// since the sessions and failure fields have no change signal of their own. The ages are therefore
// as old as the last evaluation.
QVariant Devices::plan(int) const {
    return QVariant::fromValue(sessions_plan(sessions, failure, QDateTime::currentSecsSinceEpoch()));
}

void load_devices(Shell &shell, Devices &devices) {
    auto *people = shell.people();
    if (!people)
        return;
    // The list keeps its entity until the answer is in, also when the window closed meanwhile.
    QPointer<Devices> target(&devices);
    shell.watch(people->devices(), [target](people::Pending<QList<people::Device>>::Outcome outcome) {
        if (!target)
            return;
        // Success does not clear an earlier failure; sessions_plan() looks at the sessions first,
        // so it no longer shows.
        if (outcome)
            target->sessions = std::move(*outcome);
        else
            target->failure = outcome.error();
        target->notify();
    });
}

void end(Shell &shell, Devices &devices, std::optional<QString> session_id) {
    auto *people = shell.people();
    if (!people)
        return;
    QPointer<Devices> target(&devices);
    QPointer<Shell> self(&shell);
    // Must be taken before the id is moved into the request below; the answer needs it to choose
    // between the two notices.
    const bool one = session_id.has_value();
    shell.watch(people->end_sessions(std::move(session_id)),
                [target, self, one](people::Pending<QList<people::Device>>::Outcome outcome) {
                    if (!self)
                        return;
                    // Unlike a failed load, this failure goes to the shell and not into `devices`,
                    // so the shown list stays as it was.
                    if (!outcome) {
                        self->on_failure(outcome.error());
                        return;
                    }
                    // The list may have gone with its window while the shell lives on; the notice
                    // below is still given.
                    if (target) {
                        target->sessions = std::move(*outcome);
                        target->notify();
                    }
                    notify(*self, one ? store::text::tr("Сессия завершена.")
                                      : store::text::tr("Все другие сессии завершены."));
                });
}

void notify(Shell &shell, const QString &text) {
    shell.on_done(text);
}

// --- The e-mail and password dialogs ------------------------------------------------------------------

Change::Change(Shell &shell, bool email, bool has_password, const QString &first, const QString &second,
               Devices *devices)
    : shell_(&shell), email_(email), has_password_(has_password), devices_(devices) {
    first_.set_placeholder(first);
    second_.set_placeholder(second);
    code_.set_placeholder(store::text::tr("Код из письма"));
    // Passes every edit on as changed(), the signal behind `ready`; without it the action button
    // would not follow the typing.
    for (auto *input : {&first_, &second_, &code_})
        connect(input, &TextInput::changed_by_user, this, &Change::changed);
    first_.focus();
}

Change::~Change() = default;

QString Change::title() const {
    if (!email_)
        return store::text::tr("Новый пароль");
    if (state)
        return store::text::tr("Код из письма");
    return has_password_ ? store::text::tr("Новая почта") : store::text::tr("Почта и пароль");
}

QString Change::note() const {
    if (!email_)
        return store::text::tr("Не меньше 8 символов. Остальные устройства выйдут из аккаунта.");
    // Shows the address trimmed, in the same form in which act() sends it.
    if (state)
        return fill("Отправили на {email}. Если письма нет, проверьте «Спам».",
                    {{"email", first_.text().trimmed().toStdString()}});
    return has_password_
               ? store::text::tr("На новую почту придёт код. Прежний адрес получит уведомление.")
               : store::text::tr("По этой почте и паролю вы будете входить в аккаунт. На почту придёт код. "
                                 "Пароль — не меньше 8 символов.");
}

// A running request blocks every step. Otherwise the rule follows the step: the two passwords, the
// code once `state` is set, or the e-mail with its password.
bool Change::ready() const {
    if (busy)
        return false;
    if (!email_)
        return password_ready(first_.text(), second_.text());
    if (state)
        return code_ready(code_.text());
    return email_ready(first_.text(), second_.text());
}

void Change::busy_on() {
    busy = true;
    error.reset();
    Q_EMIT changed();
}

// Leaves the inputs and `state` alone, so the user can correct the entry and repeat the same step;
// a wrong code does not lead back to the e-mail step.
void Change::failed(const QString &text) {
    busy = false;
    error = text;
    Q_EMIT changed();
}

void Change::close() {
    if (!shell_ || !dialog)
        return;
    // Closes only when this dialog is on top, because close(1) acts on the top of the stack and
    // would otherwise take away another dialog.
    if (auto *root = ui::RootItem::of(shell_->window()); root && root->dialogs()->top() == dialog)
        root->dialogs()->close(1);
}

void Change::act() {
    auto *people = shell_ ? shell_->people() : nullptr;
    // Asks ready() again, so a second call while a request runs does nothing.
    if (!people || !ready())
        return;
    QPointer<Change> self(this);
    // Captured apart from `self`: the dialog may be cancelled while the request runs, and the
    // closing notice then still needs the shell.
    QPointer<Shell> shell = shell_;
    if (!email_) {
        busy_on();
        // The passwords go into the request only; nothing here keeps or logs them.
        QPointer<Devices> devices = devices_;
        shell_->watch(people->change_password(first_.text(), second_.text()),
                      [self, shell, devices](people::Pending<void>::Outcome outcome) {
                          if (!shell)
                              return;
                          if (!outcome) {
                              if (self)
                                  self->failed(outcome.error());
                              return;
                          }
                          if (self)
                              self->close();
                          // The change signs the other devices out, so the session list is fetched
                          // again.
                          if (devices)
                              load_devices(*shell, *devices);
                          notify(*shell,
                                 store::text::tr("Пароль изменён. Остальные устройства вышли из аккаунта."));
                      });
        return;
    }
    if (!state) {
        busy_on();
        shell_->watch(people->change_email(first_.text().trimmed(), second_.text()),
                      [self](people::Pending<QString>::Outcome outcome) {
                          // Without the dialog nobody can enter the code, so the answer is dropped
                          // without a notice.
                          if (!self)
                              return;
                          if (!outcome) {
                              self->failed(outcome.error());
                              return;
                          }
                          self->busy = false;
                          // Setting `state` is what moves the dialog to the code step: title,
                          // note, ready() and the next act() all look at it. The signal comes last
                          // so that the views read the finished change.
                          self->state = std::move(*outcome);
                          self->code_.focus();
                          Q_EMIT self->changed();
                      });
        return;
    }
    busy_on();
    shell_->watch(people->confirm_email(*state, code_.text().trimmed()),
                  [self, shell](people::Pending<void>::Outcome outcome) {
                      if (!shell)
                          return;
                      if (!outcome) {
                          if (self)
                              self->failed(outcome.error());
                          return;
                      }
                      // `busy` stays set after success, so act() remains refused even if the
                      // dialog was not on top and stays open.
                      if (self)
                          self->close();
                      notify(*shell, store::text::tr("Почта изменена"));
                  });
}

} // namespace wemb::shell::account_settings
