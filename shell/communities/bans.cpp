/*
 * Shows who is banned from a community and lifts bans after a confirmation. One optional result
 * drives the list: empty while loading, then either the people or an error text, and the state,
 * rows and failure text are all read from it. Lifting a ban ends in a new fetch, so the list
 * changes by what the server answers and not by a local removal.
 */
#include "shell/communities/bans.hpp"

#include "model/store.hpp"
#include "model/store_text.hpp"
#include "shell/groups/admin/dialogs.hpp"
#include "shell/groups/ask.hpp"
#include "text/i18n.hpp"
#include "ui/palette.hpp"

#include <algorithm>

namespace wemb::shell::order {

BannedRow banned_row(const wemb_proto::v1::Person &person) {
    // A username or account the person lacks leaves its field empty; the "@" is added only to a
    // username that exists.
    BannedRow row;
    row.id = person.id();
    row.face = theme::person_index(person.id());
    row.key = QStringLiteral("space-unban-") + QString::number(person.id());
    row.name = store::line_text(person.name());
    if (person.has_username())
        row.username = QLatin1Char('@') + store::line_text(person.username());
    if (person.has_mobile_account_id())
        row.account = store::line_text(person.mobile_account_id());
    return row;
}

Banned::Banned(Shell &shell, std::int64_t space) : space(space), shell_(&shell) {}

QString Banned::failure_text() const {
    const auto *text = result ? std::get_if<QString>(&*result) : nullptr;
    return text ? *text : QString();
}

Banned::State Banned::listed() const {
    // No result yet means loading, and only a result without people means failure, so an empty
    // list is told apart from both.
    if (!result)
        return State::Loading;
    const auto *people = std::get_if<std::vector<wemb_proto::v1::Person>>(&*result);
    if (people == nullptr)
        return State::Failed;
    return people->empty() ? State::Empty : State::Ready;
}

QVariantList Banned::rows() const {
    QVariantList out;
    if (const auto *people = result ? std::get_if<std::vector<wemb_proto::v1::Person>>(&*result) : nullptr)
        for (const auto &p : *people)
            out.push_back(QVariant::fromValue(banned_row(p)));
    return out;
}

void Banned::redraw() {
    follow(listed(), failure_text(), shown_.differ(*this));
}

void Banned::fetch() {
    if (!shell_)
        return;
    QPointer<Banned> self(this);
    shell_->store().space_banned(space).then(
        group_admin::home(shell_), [self](store::Result<std::vector<wemb_proto::v1::Person>> people) {
            if (!self)
                return;
            // An error takes the place of the people, so a failed refresh turns a filled list into
            // the failed state.
            if (people)
                self->result = std::move(*people);
            else
                self->result = people.error();
            self->redraw();
        });
}

void Banned::load() {
    // Dropping the result first puts the list back to loading. Calling fetch alone, as unban does,
    // keeps the old rows on show until the answer comes.
    result.reset();
    redraw();
    fetch();
}

void Banned::ask_unban(const BannedRow &row) {
    const qint64 id = row.id;
    if (!shell_)
        return;
    const auto *people = result ? std::get_if<std::vector<wemb_proto::v1::Person>>(&*result) : nullptr;
    if (people == nullptr)
        return;
    // The row is only a drawn copy, so its id is looked up in the current result; a person no
    // longer listed gets no question. The name in the question comes from the entry found.
    const auto person = std::find_if(people->begin(), people->end(),
                                     [&](const wemb_proto::v1::Person &p) { return p.id() == id; });
    if (person == people->end())
        return;
    // Copied out because the answer to the question may come after a fetch has replaced the people
    // and ended the life of `person`.
    const std::int64_t user = person->id();
    group::ask(shell_->window(),
               {QString::fromStdString(
                    wemb::i18n::fill(wemb::i18n::tr("Разблокировать {name}?"), {{"name", person->name()}})),
                store::text::tr("Сможет вернуться по ссылке-приглашению или по имени сообщества."),
                store::text::tr("Разблокировать"), false, [self = QPointer<Banned>(this), user] {
                    if (self)
                        self->unban(user);
                }});
}

void Banned::unban(std::int64_t person) {
    QPointer<Banned> self(this);
    // Held apart from the list, so a refusal can still be reported after the list itself has
    // closed.
    QPointer<Shell> shell = shell_;
    shell_->store().space_unban(space, person).then(group_admin::home(shell_), [self, shell](store::Ack ack) {
        if (!ack)
            group_exceptions::told(shell, ack.error());
        // Runs after a refusal too, so the list shows what the server holds in either case.
        if (self)
            self->fetch();
    });
}

void Banned::close() {
    group_admin::close_top(shell_);
}

void show_space_banned(Shell &shell) {
    const auto &c = shell.store().community;
    if (!c)
        return;
    // The list is filled only if the dialog really opened, as `opened` may return null.
    if (Banned *banned = group_admin::opened(shell, std::make_unique<Banned>(shell, c->id),
                                             QStringLiteral("BannedList.qml"), QStringLiteral("banned"),
                                             QStringLiteral("communities")))
        banned->reload();
}

} // namespace wemb::shell::order
