/*
 * Asks for the term of a community sanction and sends the sanction to the store. The ask methods
 * hand ask_term() their labelled choices and an action; a Terms object keeps these for the dialog,
 * and a choice closes the dialog before the action runs. Seconds become an end time through ends()
 * when the choice is made, not when the dialog opens. The actions hold a guarded shell pointer and
 * do nothing once the shell is gone; a refused request comes back through told() as a toast.
 */
#include "shell/groups/moderation.hpp"

#include "model/store.hpp"
#include "model/store_text.hpp"
#include "shell/groups/groups.hpp"
#include "shell/shell.hpp"
#include "ui/root.hpp"

#include <QQmlEngine>

#include <algorithm>
#include <limits>

namespace wemb::shell::member_moderation {

// The sum is made in 64 bits, so it cannot wrap before it is capped: now 4294967290 plus 60 gives
// 4294967350, which is cut to 4294967295. A negative now counts as 0.
std::uint32_t ends(std::int64_t now, std::uint32_t seconds) {
    constexpr std::int64_t most = std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(std::min(std::clamp<std::int64_t>(now, 0, most) + std::int64_t(seconds), most));
}

Terms::Terms(QString title, QString text, std::vector<Choice> choices, bool danger,
             std::function<void(std::optional<std::uint32_t>)> action, std::function<void()> close)
    : title(std::move(title)), text(std::move(text)), danger(danger), choices_(std::move(choices)),
      action_(std::move(action)), close_(std::move(close)) {}

QStringList Terms::labels() const {
    QStringList out;
    for (const auto &c : choices_)
        out << c.first;
    return out;
}

void Terms::choose(int index) {
    // An empty action_ means a choice or a cancel has already happened, so a second click neither
    // closes another dialog nor repeats the request.
    if (index < 0 || std::size_t(index) >= choices_.size() || !action_)
        return;
    // The action and its seconds move to locals before close_(), because this object is a child of
    // the dialog and may go with it; no member is read after the close.
    auto action = std::exchange(action_, nullptr);
    const auto seconds = choices_[std::size_t(index)].second;
    close_();
    action(seconds);
}

void Terms::cancel() {
    // Dropping the action first makes a later choose() return early.
    action_ = nullptr;
    close_();
}

} // namespace wemb::shell::member_moderation

namespace wemb::shell {

namespace {

QString named(const char *pattern, const QString &name) {
    return store::text::fill(pattern, {{"name", name.toStdString()}});
}

// A moderation request's outcome: a failure shows as a toast, success shows nothing.
void told(Shell &shell, store::Answer<store::Ack> task) {
    task.then(&shell, [shell = &shell](store::Ack ack) {
        if (!ack)
            shell->on_failure(ack.error());
    });
}

} // namespace

void group::Groups::ask_term(const QString &title, const QString &text, std::vector<TermChoice> choices,
                             bool danger, std::function<void(std::optional<std::uint32_t>)> action) {
    if (!shell_)
        return;
    QPointer<QQuickWindow> window = shell_->window();
    auto terms = std::make_unique<member_moderation::Terms>(title, text, std::move(choices), danger,
                                                            std::move(action), [window] {
                                                                if (auto *root = ui::RootItem::of(window))
                                                                    root->dialogs()->close_top();
                                                            });
    // The engine must not collect the object: the unique_ptr owns it until the dialog exists and
    // frees it when opening fails, and afterwards the dialog does as its parent.
    QQmlEngine::setObjectOwnership(terms.get(), QQmlEngine::CppOwnership);
    QObject *dialog = open_dialog(QStringLiteral("TermDialog.qml"),
                                  {{QStringLiteral("terms"), QVariant::fromValue(terms.get())}});
    if (dialog != nullptr)
        terms.release()->setParent(dialog);
}

void group::Groups::ask_time_out(std::int64_t user, const QString &name) {
    ask_term(named("Тайм-аут для {name}", name),
             store::text::tr("Будет читать каналы, но не сможет писать, ставить реакции и говорить."),
             {{store::text::tr("1 минута"), 60},
              {store::text::tr("10 минут"), 600},
              {store::text::tr("1 час"), 3600},
              {store::text::tr("1 день"), 86400},
              {store::text::tr("1 неделя"), 604800},
              {store::text::tr("28 дней"), 2419200}},
             false, [shell = shell_, user](std::optional<std::uint32_t> seconds) {
                 // With the clock at 1000000, "10 минут" sends 1000600 as the end.
                 if (shell)
                     told(*shell, shell->store().time_out(
                                      user, member_moderation::ends(shell->wall_now(), seconds.value_or(0))));
             });
}

void group::Groups::lift_time_out(std::int64_t user, const QString &) {
    // Lifting uses the same request as setting a time-out, with 0 in place of an end time.
    if (shell_)
        told(*shell_, shell_->store().time_out(user, 0));
}

void group::Groups::ask_remove_from_community(std::int64_t user, const QString &name) {
    // The only choice carries no seconds, so the term dialog serves as a plain confirmation here.
    ask_term(named("Исключить {name}?", name), store::text::tr("Вернуться можно по ссылке-приглашению."),
             {{store::text::tr("Исключить"), std::nullopt}}, true,
             [shell = shell_, user](std::optional<std::uint32_t>) {
                 if (shell)
                     told(*shell, shell->store().remove_from_community(user, false, std::nullopt));
             });
}

void group::Groups::ask_ban(std::int64_t user, const QString &name) {
    ask_term(named("Заблокировать {name}?", name),
             store::text::tr("Участника исключат, и вернуться не получится, пока блокировка действует."),
             {{store::text::tr("На 1 день"), 86400},
              {store::text::tr("На 1 неделю"), 604800},
              {store::text::tr("Навсегда"), 0}},
             true, [shell = shell_, user](std::optional<std::uint32_t> seconds) {
                 if (!shell)
                     return;
                 std::optional<std::uint32_t> until;
                 // The 0 of "Навсегда" must leave `until` empty; passed through ends() it would
                 // give the present moment as the end of the ban.
                 if (seconds && *seconds != 0)
                     until = member_moderation::ends(shell->wall_now(), *seconds);
                 told(*shell, shell->store().remove_from_community(user, true, until));
             });
}

} // namespace wemb::shell
