#include "shell/groups/admin/admin.hpp"
#include "shell/groups/admin/dialogs.hpp"
#include "shell/groups/admin/exceptions.hpp"

#include "model/store.hpp"
#include "model/store_text.hpp"
#include "shell/groups/ask.hpp"
#include "shell/groups/groups.hpp"
#include "shell/ids.hpp"
#include "shell/shell.hpp"
#include "text/phrases.hpp"
#include "ui/palette.hpp"
#include "ui/root.hpp"

#include <QQmlEngine>

#include <algorithm>
#include <chrono>

namespace wemb::shell::group_admin {

namespace {

using namespace std::chrono_literals;

constexpr auto kSearchPause = 250ms;

QString q(const std::string &s) {
    return QString::fromStdString(s);
}

} // namespace

Person person(const v1::Member &member, const QString &name, const QString &subtitle, bool clickable) {
    Person p;
    p.user = member.id();
    p.key = view_text(member.id());
    p.face = theme::person_index(member.id());
    p.name = name;
    p.initials = q(member.name());
    if (!subtitle.isEmpty())
        p.subtitle = subtitle;
    else if (member.has_username())
        p.subtitle = QLatin1Char('@') + q(member.username());
    p.account = q(member.mobile_account_id());
    p.label = p.subtitle.isEmpty() ? name : name + QStringLiteral(", ") + p.subtitle;
    p.clickable = clickable;
    return p;
}

// --- The admins list ---------------------------------------------------------------------------------

Admins::Admins(Shell &shell, std::int64_t chat, Viewer viewer) : chat(chat), viewer(viewer), shell_(&shell) {
    connect(&shell.store(), &store::Store::changed, this, &Admins::redraw);
}

Admins::State Admins::listed() const {
    if (members)
        return State::Ready;
    return failure ? State::Failed : State::Loading;
}

void Admins::load() {
    if (shell_)
        load_admins_in(*shell_, *this);
}

std::vector<Person> Admins::people() const {
    std::vector<Person> out;
    if (!members)
        return out;
    for (const auto &m : *members) {
        const bool mine = m.id() == viewer.my_id;
        const QString subtitle = m.role() == "owner"   ? store::text::tr("Владелец")
                                 : m.appointed_by_me() ? store::text::tr("Назначен(а) вами")
                                                       : store::text::tr("Администратор");
        out.push_back(person(m, mine ? store::text::tr("Вы") : q(m.name()), subtitle, may_edit(viewer, m)));
    }
    return out;
}

QVariantList Admins::rows() const {
    return variants(people());
}

void Admins::took(store::Result<std::vector<v1::Member>> answer) {
    if (!answer) {
        failure = answer.error();
    } else {
        members = admins_of(std::move(*answer));
        failure.reset();
    }
    // The rows draw the photos that are there; ask for the missing ones once per load.
    if (members && shell_)
        for (const auto &m : *members)
            if (!m.mobile_account_id().empty())
                shell_->person_face(q(m.mobile_account_id()));
    redraw();
}

void load_admins_in(Shell &shell, Admins &admins) {
    QPointer<Admins> self(&admins);
    shell.store()
        .group_people(admins.chat)
        .then(home(&shell), [self](store::Result<std::vector<v1::Member>> r) {
            if (self)
                self->took(std::move(r));
        });
}

void Admins::add() {
    if (!shell_ || !can_add())
        return;
    auto picker = std::make_unique<Picker>(*shell_, *this);
    Picker *made =
        opened(*shell_, std::move(picker), QStringLiteral("AdminPicker.qml"), QStringLiteral("picker"));
    if (made != nullptr) {
        made->search(QString());
        made->search_input()->focus();
    }
}

void Admins::open(const Person &row) {
    const qint64 user = row.user;
    if (!shell_ || !members)
        return;
    for (const auto &m : *members)
        if (m.id() == user && may_edit(viewer, m)) {
            auto editor = std::make_unique<Editor>(*shell_, chat, viewer, m, this);
            opened(*shell_, std::move(editor), QStringLiteral("AdminEditor.qml"), QStringLiteral("editor"));
            return;
        }
}

// --- The admin picker --------------------------------------------------------------------------------

Picker::Picker(Shell &shell, Admins &admins)
    : shell_(&shell), admins_(&admins), search_(std::make_unique<TextInput>()) {
    search_->set_placeholder(store::text::tr("Поиск участников"));
    connect(search_.get(), &TextInput::changed_by_user, this, [this] { search(search_->text().trimmed()); });
    connect(&shell.store(), &store::Store::changed, this, &Picker::redraw);
}

Picker::~Picker() = default;

Picker::State Picker::listed() const {
    if (!candidates)
        return State::Loading;
    return people().empty() ? State::Empty : State::Ready;
}

void Picker::load() {
    search(search_->text().trimmed());
}

QString Picker::note() const {
    return search_->text().trimmed().isEmpty() ? store::text::tr("Все участники уже администраторы")
                                               : store::text::tr("Никого не нашлось.");
}

std::vector<Person> Picker::people() const {
    std::vector<Person> out;
    if (!candidates || !admins_)
        return out;
    for (const auto &m : candidates_of(*candidates, admins_->viewer.my_id))
        out.push_back(person(m, q(m.name()), QString(), true));
    return out;
}

QVariantList Picker::rows() const {
    return variants(people());
}

std::unique_ptr<store::Task> search_members(Shell &shell, std::int64_t chat, const QString &text,
                                            std::function<void(std::vector<v1::Member>)> took) {
    // The store's search starts at once; the answer of a typed text is taken only after the pause, and
    // dropping the task drops both.
    auto task = std::make_unique<store::Task>();
    struct Pending {
        std::optional<store::Result<std::vector<v1::Member>>> answer;
        bool paused = false;
        std::function<void(std::vector<v1::Member>)> took;
    };
    auto pending = std::make_shared<Pending>();
    pending->paused = text.isEmpty();
    pending->took = std::move(took);
    auto land = [pending] {
        if (!pending->paused || !pending->answer)
            return;
        pending->took(*pending->answer ? std::move(**pending->answer) : std::vector<v1::Member>{});
    };
    shell.store()
        .group_people(chat, text.isEmpty() ? std::nullopt : std::optional(text))
        .then(task->context(), [pending, land](store::Result<std::vector<v1::Member>> r) {
            pending->answer = std::move(r);
            land();
        });
    if (!pending->paused)
        task->after(*shell.context().clock, kSearchPause, [pending, land] {
            pending->paused = true;
            land();
        });
    return task;
}

void Picker::search(const QString &text) {
    if (!shell_ || !admins_)
        return;
    QPointer<Picker> self(this);
    task_ = search_members(*shell_, admins_->chat, text, [self](std::vector<v1::Member> found) {
        if (!self)
            return;
        self->candidates = std::move(found);
        self->redraw();
    });
}

void Picker::choose(const Person &row) {
    const qint64 user = row.user;
    if (!shell_ || !admins_ || !candidates)
        return;
    for (const auto &m : candidates_of(*candidates, admins_->viewer.my_id))
        if (m.id() == user) {
            Shell *shell = shell_;
            Admins *admins = admins_;
            const v1::Member chosen = m;
            close_top(shell);
            auto editor = std::make_unique<Editor>(*shell, admins->chat, admins->viewer, chosen, admins);
            opened(*shell, std::move(editor), QStringLiteral("AdminEditor.qml"), QStringLiteral("editor"));
            return;
        }
}

// --- The admin rights editor -------------------------------------------------------------------------

Editor::Editor(Shell &shell, std::int64_t chat, Viewer viewer, v1::Member member, Admins *admins)
    : chat(chat), viewer(viewer), member(std::move(member)), is_new(this->member.role() != "admin"),
      rights(starting_rights(viewer, this->member)), shell_(&shell), admins_(admins) {
    connect(&shell.store(), &store::Store::changed, this, &Editor::redraw);
}

int Editor::face() const {
    return theme::person_index(member.id());
}

QString Editor::title() const {
    return is_new ? store::text::tr("Новый администратор") : store::text::tr("Права администратора");
}

QString Editor::standing() const {
    return is_new ? store::text::tr("Участник") : store::text::tr("Администратор");
}

std::vector<Switch> Editor::rows() const {
    std::vector<Switch> out;
    const std::int32_t allowed = grantable(viewer);
    for (const auto &r : ADMIN_RIGHTS)
        out.push_back({QStringLiteral("admin-right-%1").arg(r.bit), store::text::tr(r.label),
                       (rights & r.bit) != 0, !busy && (allowed & r.bit) != 0, r.bit});
    return out;
}

QVariantList Editor::switches() const {
    return variants(rows());
}

QString Editor::note() const {
    return (rights & kAddAdmins) != 0
               ? store::text::tr("Сможет назначать администраторов с теми же или меньшими правами.")
               : store::text::tr("Администратор всегда может писать и отправлять вложения. Права, которых "
                                 "нет у вас, выдать нельзя.");
}

void Editor::toggle(int bit, bool on) {
    // Only a right the viewer holds may be given or taken away.
    if (busy || (grantable(viewer) & bit) == 0)
        return;
    rights = with_bit(rights, bit, on);
    redraw();
}

void Editor::save() {
    if (can_save())
        apply_role("admin", rights);
}

void Editor::demote() {
    if (!busy && !is_new)
        apply_role("member", std::nullopt);
}

void Editor::cancel() {
    close_top(shell_);
}

void Editor::apply_role(const std::string &role, std::optional<std::int32_t> mask) {
    if (!shell_)
        return;
    busy = true;
    redraw();
    QPointer<Editor> self(this);
    QPointer<Shell> shell = shell_;
    QPointer<Admins> admins = admins_;
    const std::int64_t group = chat;
    shell_->store()
        .set_group_role(chat, member.id(), role, mask)
        .then(home(shell_), [self, shell, admins, group](store::Ack ack) {
            if (self) {
                self->busy = false;
                self->redraw();
            }
            if (!shell)
                return;
            if (!ack) {
                toast(shell, ack.error(), ui::Toasts::Kind::Error);
                return;
            }
            // The editor is the topmost dialog while its answer is awaited: nothing opens above it.
            if (self)
                close_top(shell);
            shell->store().start_members(group, true);
            if (admins)
                load_admins_in(*shell, *admins);
        });
}

void Editor::ask_hand_over() {
    if (!shell_ || busy || !hand_over_shown())
        return;
    QPointer<Editor> self(this);
    QPointer<Shell> shell = shell_;
    QPointer<Admins> admins = admins_;
    const std::int64_t group = chat;
    const std::int64_t user = member.id();
    group::ask(shell_->window(),
               {store::text::fill("Передать группу {name}?", {{"name", member.name()}}),
                store::text::tr("Новый владелец получит все права, а вы останетесь администратором."),
                store::text::tr("Передать"), true, [self, shell, admins, group, user] {
                    if (!shell)
                        return;
                    // The confirm has closed; the editor beneath goes too, the admins list stays.
                    if (self)
                        close_top(shell);
                    shell->store()
                        .set_group_role(group, user, "owner", std::nullopt)
                        .then(home(shell), [shell, admins, group](store::Ack ack) {
                            if (!shell)
                                return;
                            if (!ack) {
                                toast(shell, ack.error(), ui::Toasts::Kind::Error);
                                return;
                            }
                            shell->store().start_members(group, true);
                            if (admins)
                                load_admins_in(*shell, *admins);
                        });
                }});
}

// --- The permissions dialog --------------------------------------------------------------------------

Rules::Rules(Shell &shell, std::int64_t chat, Viewer viewer) : chat(chat), viewer(viewer), shell_(&shell) {
    // The timer follows the chat's row in the store.
    connect(&shell.store(), &store::Store::changed, this, &Rules::redraw);
}

Rules::State Rules::listed() const {
    if (info)
        return State::Ready;
    return error ? State::Failed : State::Loading;
}

void Rules::load() {
    if (shell_)
        load_rules(*shell_, *this);
}

std::vector<Switch> Rules::rows() const {
    std::vector<Switch> out;
    const std::int32_t mask = info ? info->member_rights() : 0;
    for (const auto &r : MEMBER_RIGHTS)
        out.push_back({QStringLiteral("member-right-%1").arg(r.bit), store::text::tr(r.label),
                       (mask & r.bit) == r.bit, may_change(viewer), r.bit});
    return out;
}

QVariantList Rules::switches() const {
    return variants(rows());
}

namespace {

template <std::size_t N>
QVariantList options(const std::array<Preset, N> &presets, const char *prefix, std::uint32_t current) {
    std::vector<Option> out;
    for (const auto &p : presets)
        out.push_back({QString::fromLatin1(prefix) + QString::number(p.seconds), store::text::tr(p.label),
                       p.seconds == current, double(p.seconds)});
    return variants(out);
}

} // namespace

QVariantList Rules::slow_modes() const {
    return options(SLOW_MODES, "slow-", slow());
}

std::uint32_t Rules::timer() const {
    const store::Chat *row = shell_ ? shell_->store().lists.find_chat(chat) : nullptr;
    return row != nullptr ? row->auto_delete.value_or(0) : 0;
}

bool Rules::timers_shown() const {
    return may_change(viewer) && shell_ && shell_->store().lists.connection.has("auto_delete");
}

QVariantList Rules::timer_options() const {
    return options(TIMERS, "auto-delete-", timer());
}

void load_rules(Shell &shell, Rules &rules) {
    QPointer<Rules> self(&rules);
    shell.store().group_info(rules.chat).then(home(&shell), [self](store::Result<v1::GroupInfo> r) {
        if (!self)
            return;
        if (r)
            self->info = std::move(*r);
        else
            self->error = r.error();
        self->redraw();
    });
}

void Rules::flip(int bit, bool on) {
    if (!info || !may_change(viewer))
        return;
    change_rules(with_bit(info->member_rights(), bit, on), std::nullopt);
}

void Rules::set_history(bool visible) {
    if (info && may_change(viewer))
        change_rules(std::nullopt, visible);
}

void Rules::change_rules(std::optional<std::int32_t> mask, std::optional<bool> history) {
    if (!shell_)
        return;
    const auto before = info;
    if (info) {
        if (mask)
            info->set_member_rights(*mask);
        if (history)
            info->set_history_visible(*history);
    }
    redraw();
    QPointer<Rules> self(this);
    QPointer<Shell> shell = shell_;
    shell_->store()
        .set_group_rules(chat, mask, history)
        .then(home(shell_), [self, shell, before](store::Ack ack) {
            if (ack)
                return;
            if (self) {
                self->info = before;
                self->redraw();
            }
            toast(shell, ack.error(), ui::Toasts::Kind::Error);
        });
}

void Rules::set_slow(double value) {
    if (!shell_ || !may_change(viewer) || value < 0 ||
        value > double(std::numeric_limits<std::int32_t>::max()))
        return;
    const auto seconds = std::uint32_t(value);
    std::optional<std::uint32_t> before;
    if (info && info->has_slow_mode())
        before = info->slow_mode();
    if (info)
        info->set_slow_mode(seconds);
    redraw();
    QPointer<Rules> self(this);
    QPointer<Shell> shell = shell_;
    shell_->store()
        .set_slow_mode(chat, std::int32_t(seconds))
        .then(home(shell_), [self, shell, before](store::Ack ack) {
            if (ack)
                return;
            if (self && self->info) {
                if (before)
                    self->info->set_slow_mode(*before);
                else
                    self->info->clear_slow_mode();
                self->redraw();
            }
            toast(shell, ack.error(), ui::Toasts::Kind::Error);
        });
}

void Rules::set_timer(double value) {
    if (!shell_ || !timers_shown() || value < 0 || value > double(std::numeric_limits<std::uint32_t>::max()))
        return;
    QPointer<Shell> shell = shell_;
    // Nothing changes here: the selected row follows the chat's row once the server changed it.
    shell_->store().set_auto_delete(chat, std::uint32_t(value)).then(home(shell_), [shell](store::Ack ack) {
        if (!ack)
            toast(shell, ack.error(), ui::Toasts::Kind::Error);
    });
}

void Rules::show_removed() {
    if (!shell_ || !may_moderate(viewer))
        return;
    Removed *made = opened(*shell_, std::make_unique<Removed>(*shell_, chat),
                           QStringLiteral("RemovedUsers.qml"), QStringLiteral("removed"));
    if (made != nullptr)
        load_removed(*shell_, *made);
}

void Rules::show_exceptions() {
    if (shell_ && may_moderate(viewer))
        group_exceptions::show_exceptions(*shell_, chat);
}

// --- The removed users -------------------------------------------------------------------------------

Removed::Removed(Shell &shell, std::int64_t chat) : chat(chat), shell_(&shell) {
    connect(&shell.store(), &store::Store::changed, this, &Removed::redraw);
}

Removed::State Removed::listed() const {
    if (!list)
        return State::Loading;
    if (std::holds_alternative<QString>(*list))
        return State::Failed;
    return std::get<0>(*list).empty() ? State::Empty : State::Ready;
}

void Removed::load() {
    if (shell_)
        load_removed(*shell_, *this);
}

QString Removed::failure_text() const {
    return list && std::holds_alternative<QString>(*list) ? std::get<QString>(*list) : QString();
}

QVariantList Removed::rows() const {
    std::vector<Person> out;
    if (!list || !std::holds_alternative<std::vector<v1::BannedUser>>(*list))
        return {};
    const auto now = shell_ ? text::LocalTime::of(shell_->wall_now()) : text::LocalTime::of(0);
    for (const auto &b : std::get<0>(*list)) {
        v1::Member m;
        m.set_id(b.id());
        m.set_name(b.name());
        m.set_mobile_account_id(b.mobile_account_id());
        const QString until =
            b.has_until() ? store::text::fill("Заблокирован(а) {a0}", {{"a0", text::until(b.until(), now)}})
                          : QString();
        out.push_back(person(m, q(b.name()), until, false));
    }
    return variants(out);
}

void load_removed(Shell &shell, Removed &removed) {
    QPointer<Removed> self(&removed);
    shell.store()
        .group_banned(removed.chat)
        .then(home(&shell), [self](store::Result<std::vector<v1::BannedUser>> r) {
            if (!self)
                return;
            if (r)
                self->list = std::move(*r);
            else
                self->list = r.error();
            self->redraw();
        });
}

void Removed::unban(const Person &row) {
    const qint64 user = row.user;
    if (!shell_ || !list || !std::holds_alternative<std::vector<v1::BannedUser>>(*list))
        return;
    QString name;
    std::optional<std::int64_t> id;
    for (const auto &b : std::get<0>(*list))
        if (b.id() == user) {
            id = b.id();
            name = q(b.name());
        }
    if (!id)
        return;
    QPointer<Removed> self(this);
    QPointer<Shell> shell = shell_;
    shell_->store().unban(chat, *id).then(home(shell_), [self, shell, name](store::Ack ack) {
        toast(shell,
              ack ? store::text::fill("{name} может снова вступить в группу.", {{"name", name.toStdString()}})
                  : ack.error(),
              ui::Toasts::Kind::Info);
        if (self && shell)
            load_removed(*shell, *self);
    });
}

// --- Opening the dialogs -----------------------------------------------------------------------------

void show_admins(Shell &shell, std::int64_t chat) {
    const Viewer viewer =
        viewer_of(shell.store().lists.find_chat(chat), shell.store().lists.connection.user_id);
    Admins *made = opened(shell, std::make_unique<Admins>(shell, chat, viewer),
                          QStringLiteral("AdminsDialog.qml"), QStringLiteral("admins"));
    if (made != nullptr)
        load_admins_in(shell, *made);
}

void show_permissions(Shell &shell, std::int64_t chat) {
    const Viewer viewer =
        viewer_of(shell.store().lists.find_chat(chat), shell.store().lists.connection.user_id);
    Rules *made = opened(shell, std::make_unique<Rules>(shell, chat, viewer),
                         QStringLiteral("PermissionsDialog.qml"), QStringLiteral("rules"));
    if (made != nullptr)
        load_rules(shell, *made);
}

} // namespace wemb::shell::group_admin
