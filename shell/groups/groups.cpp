/*
 * Runs the group actions of the window: the group menu, the member card, the members column and
 * the questions asked before leaving, deleting or removing. Menu clicks come back through
 * chosen(), which either opens a dialog or sends a request to the store; what a dialog confirms
 * ends in part_with_group(), remove_member() or leave_after(). The card and the column are not
 * stored but planned anew from the store and the shell whenever they are needed. The entity
 * remembers only which member and place the card is for, which removal is being asked about, and
 * the column's lines for QML. Answers arrive later, so callbacks check that the shell or the
 * entity still exists before using it.
 */
#include "shell/groups/groups.hpp"

#include "shell/faces.hpp"
#include "ui-tools/picture_decode.hpp"

#include "model/faces.hpp"
#include "model/store_text.hpp"
#include "shell/attach/photo.hpp"
#include "shell/dialog_files.hpp"
#include "shell/entity.hpp"
#include "shell/groups/admin/admin.hpp"
#include "shell/groups/admin/invites.hpp"
#include "shell/groups/ask.hpp"
#include "shell/ids.hpp"
#include "shell/newchat/newchat.hpp"
#include "shell/shell.hpp"
#include "text/i18n.hpp"
#include "ui/enums.hpp"
#include "ui/root.hpp"

#include <QQmlEngine>
#include <QQuickItem>
#include <QThreadPool>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace wemb::shell::group {

namespace {

QString filled(const char *pattern, const QString &name) {
    return QString::fromStdString(wemb::i18n::fill(wemb::i18n::tr(pattern), {{"name", name.toStdString()}}));
}

// The first visible item of that name under `item`.
QQuickItem *item_named(QQuickItem *item, const QString &name) {
    if (item == nullptr || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = item_named(child, name))
            return found;
    return nullptr;
}

} // namespace

// An entry shows when the chat's rights allow it and, for the management entries, when its view is
// switched on. A plain member with no rights and nothing unread gets mute, report where the server
// offers it, and leave. Join requests need both the right to add members and the admin role, while
// an owner passes every rights check.
std::vector<menus::Entry> menu(const store::Chat &chat, bool reports, const Views &views) {
    const bool owner = chat.is_owner;
    const bool admin = owner || chat.is_admin;
    const bool can_edit = owner || (chat.rights & kEditProfile) != 0;
    const bool can_add = owner || (chat.rights & kAddMembers) != 0;
    // The id travels through QML as text, since a JavaScript number holds integers exactly only up
    // to 2^53; chosen() turns it back into a number.
    const QVariantMap args{{QStringLiteral("chat"), view_text(chat.id)}, {QStringLiteral("name"), chat.name}};
    std::vector<menus::Entry> out;
    auto item = [&](bool when, const char *id, const char *label, const char *icon, Action action,
                    menus::Entry::Kind kind = menus::Entry::Kind::Action) {
        if (!when)
            return;
        menus::Entry e = menus::menu_item(QString::fromLatin1(id), store::text::tr(label),
                                          QString::fromLatin1(icon), action, args);
        e.kind = kind;
        out.push_back(std::move(e));
    };
    item(can_edit && views.edit, "group-edit", "Изменить группу", "pencil", Action::Edit);
    item(can_add && views.add, "group-add", "Добавить участников", "user-plus", Action::Add);
    item(can_edit && views.permissions, "group-permissions", "Разрешения", "lock", Action::Permissions);
    item(admin && views.admins, "group-admins", "Администраторы", "shield", Action::Admins);
    item(can_add && views.links, "group-links", "Ссылки-приглашения", "link", Action::Links);
    item(can_add && admin && views.requests, "group-requests", "Заявки на вступление", "user-check",
         Action::Requests);
    // Without a management entry above, there is nothing to separate, and the menu would begin
    // with a line.
    if (can_edit || can_add || admin)
        menus::separate(out);
    item(chat.unread > 0, "group-read", "Пометить как прочитанное", "check-check", Action::Read);
    item(true, "group-mute", chat.is_muted ? "Включить звук" : "Выключить звук",
         chat.is_muted ? "bell" : "bell-off", Action::Mute);
    item(reports && !owner, "group-report", "Пожаловаться", "", Action::Report, menus::Entry::Kind::Report);
    menus::separate(out);
    item(true, "group-leave", "Покинуть группу", "log-out", Action::Leave, menus::Entry::Kind::Destructive);
    item(owner, "group-delete", "Удалить группу", "trash", Action::Delete, menus::Entry::Kind::Destructive);
    return out;
}

// --- The entity ----------------------------------------------------------------------------------

Groups::Groups(Shell &shell)
    : ui::Entity(&shell), shell_(&shell),
      lines_({{"line", [](const members::Line &l) { return QVariant::fromValue(l); }}}) {
    setObjectName(QStringLiteral("groups"));
    // Keeps an open card in step with the member list, and closes it once its member is gone.
    connect(&shell.store(), &store::Store::changed, this, &Groups::follow_card);
    // An open card follows the shell too (the direct chat being asked for).
    connect(&shell, &ui::Entity::changed, this, [this] {
        follow_column();
        if (card_)
            notify();
    });
    follow_column();
}

Groups::~Groups() = default;

Groups &Groups::of(Shell &shell) {
    return entity_of<Groups>(shell);
}

Views Groups::views() const {
    Views views;
    views.edit = true;
    views.add = true;
    views.permissions = true;
    views.admins = true;
    views.links = true;
    views.requests = true;
    return views;
}

// The menu hangs on the visible item named "group-menu"; when none is in sight, nothing opens.
void Groups::open_menu(const store::Chat &chat) {
    if (!shell_)
        return;
    QQuickWindow *window = shell_->window();
    QQuickItem *button =
        window != nullptr ? item_named(window->contentItem(), QStringLiteral("group-menu")) : nullptr;
    if (button == nullptr)
        return;
    const bool reports = shell_->store().lists.connection.has("reports");
    QObject *menu =
        popup(QStringLiteral("GroupMenu.qml"), button,
              {{QStringLiteral("entries"), ui::menu_entries(group::menu(chat, reports, views()))}});
    // A QML function with untyped parameters takes QVariants, so each argument is wrapped as one.
    // The offsets 0 and the button's height put the menu directly below the button.
    if (menu != nullptr)
        QMetaObject::invokeMethod(menu, "openAt", Q_ARG(QVariant, QVariant::fromValue(button)),
                                  Q_ARG(QVariant, 0), Q_ARG(QVariant, button->height()));
}

// Returns null when `near` has no QML engine, the window is gone or the file does not load; the
// caller then opens nothing. The properties are set between beginCreate and completeCreate, so
// they are in place before the popup's completion handlers run.
QObject *Groups::popup(const QString &file, QQuickItem *near, QVariantMap properties) {
    QQmlEngine *engine = qmlEngine(near);
    QQuickWindow *window = shell_ ? shell_->window() : nullptr;
    if (engine == nullptr || window == nullptr)
        return nullptr;
    QQmlComponent &component = component_of(components_, *engine, QStringLiteral("groups"), file);
    properties.insert(QStringLiteral("groups"), QVariant::fromValue(this));
    QObject *made = component.beginCreate(qmlContext(near));
    if (made == nullptr) {
        std::fprintf(stderr, "%s does not load: %s\n", qPrintable(file), qPrintable(component.errorString()));
        return nullptr;
    }
    component.setInitialProperties(made, properties);
    // Placed in window coordinates; kept by this entity while open, and it destroys itself once closed.
    made->setProperty("parent", QVariant::fromValue(window->contentItem()));
    made->setParent(this);
    // JavaScript ownership is what lets QML call destroy() on the popup. The parent set above
    // keeps the garbage collector from taking it earlier.
    QQmlEngine::setObjectOwnership(made, QQmlEngine::JavaScriptOwnership);
    component.completeCreate();
    return made;
}

// QML passes the action as a plain number; one that matches no Action is ignored.
void Groups::chosen(int action, const QVariantMap &args) {
    if (const auto known = ui::enum_of<Action>(action))
        chosen(*known, args);
}

void Groups::chosen(Action action, const QVariantMap &args) {
    if (!shell_)
        return;
    Shell &shell = *shell_;
    const std::int64_t chat = args.value(QStringLiteral("chat")).toLongLong();
    const QString name = args.value(QStringLiteral("name")).toString();
    // The quick actions send their request and go on; a failure comes back as the store's event.
    auto mark = [&](store::ChatFlag flag) {
        if (const store::Chat *row = shell.store().lists.find_chat(chat))
            shell.store().set_chat_flag(row->id, flag, menus::chat_mark(flag, *row));
    };
    switch (action) {
    case Action::Edit:
        return edit_group(chat, name);
    case Action::Add:
        return add_group_members(chat);
    case Action::Permissions:
        return group_admin::show_permissions(shell, chat);
    case Action::Admins:
        return group_admin::show_admins(shell, chat);
    case Action::Links:
        return group_invites::show_links(shell, chat);
    case Action::Requests:
        return group_invites::show_requests(shell, chat);
    case Action::Leave:
        return ask_leave_group(chat, name);
    case Action::Delete:
        return ask_delete_group(chat, name);
    case Action::Report:
        return shell.store().complain(std::nullopt, chat,
                                      args.value(QStringLiteral("reason")).toString().toStdString());
    case Action::Read:
        return mark(store::ChatFlag::Read);
    case Action::Mute:
        return mark(store::ChatFlag::Muted);
    }
}

// Acts on the chat and user that ask_remove_member() stored when it opened the dialog; the dialog
// itself only tells whether to ban.
void Groups::remove_chosen(bool ban) {
    if (!shell_)
        return;
    if (auto *root = ui::RootItem::of(shell_->window()))
        root->dialogs()->close_top();
    remove_member(removing_.first, removing_.second, ban);
}

void Groups::remove_cancel() {
    if (shell_)
        if (auto *root = ui::RootItem::of(shell_->window()))
            root->dialogs()->close_top();
}

QVariant Groups::face(const QString &account) const {
    if (!shell_ || account.isEmpty())
        return {};
    const QImage image = shell_->person_face(account);
    return faces::view_image(image);
}

// The callers check shell_ first. The pointer leads into the store's own list, so it is to be used
// at once and not kept.
const store::Member *Groups::card_member() const {
    if (const auto &loaded = shell_->store().members)
        for (const auto &m : loaded->list)
            if (m.id == card_user_)
                return &m;
    return nullptr;
}

// The number is not read here. A QML binding that passes a changing value is evaluated again with
// each change, and so picks up the new face.
QVariant Groups::card_face(quint64) const {
    if (!shell_)
        return {};
    std::optional<QString> given;
    if (const store::Member *m = card_member())
        given = m->mobile_account_id;
    return faces::view_image(shell_->user_face(card_user_, given));
}

// The user and place are stored before card_plan() is called because it reads them. Without a
// plan, as when the list of another place is loaded, no card is made.
void Groups::open_card(const members::Line &line, QQuickItem *row) {
    if (!shell_ || row == nullptr || line.heading || shell_->open().kind == Place::Kind::Nothing)
        return;
    close_card();
    card_user_ = line.user;
    card_chat_ = shell_->open().id;
    if (!card_plan())
        return;
    QObject *card = popup(QStringLiteral("MemberCard.qml"), row,
                          {{QStringLiteral("anchorItem"), QVariant::fromValue(row)}});
    if (card == nullptr)
        return;
    // Stored only once the popup exists, so card_ being set means there is a card to follow and to
    // close.
    card_ = card;
    QMetaObject::invokeMethod(card, "open");
}

// Empty when the loaded list belongs to another place than the card, or no longer holds the card's
// member; follow_card() takes that as the sign to close. The chat or community is filled in only
// while the card's place is the open one.
std::optional<members::CardPlan> Groups::card_plan() const {
    if (!shell_)
        return std::nullopt;
    const store::Store &store = shell_->store();
    const auto &loaded = store.members;
    if (!loaded || loaded->conversation_id != card_chat_)
        return std::nullopt;
    members::CardInput in;
    if (shell_->open().is_chat(card_chat_))
        in.chat = store.lists.find_chat(card_chat_);
    else if (shell_->open().is_community(card_chat_) && store.community && store.community->id == card_chat_)
        in.community = &*store.community;
    in.me = store.lists.connection.user_id;
    in.writing_to = shell_->writing_to;
    // The time has to fit 32 unsigned bits: -5 becomes 0 and 4294967296 becomes 4294967295. A bare
    // cast would wrap, turning -5 into 4294967291, a moment far in the future.
    in.now = std::uint32_t(
        std::clamp<std::int64_t>(shell_->wall_now(), 0, std::numeric_limits<std::uint32_t>::max()));
    people::Place place;
    if (in.community)
        place.community = in.community->id;
    in.name = [&](const store::Member &m) {
        return people::name(store, shell_->people(), m.id, m.name, place);
    };
    if (const store::Member *m = card_member())
        return members::card(*m, in);
    return std::nullopt;
}

// Without a plan QML gets an empty CardPlan, so its bindings still have an object to read from.
QVariant Groups::card(quint64) const {
    return QVariant::fromValue(card_plan().value_or(members::CardPlan{}));
}

void Groups::card_write() {
    const std::int64_t user = card_user_;
    close_card();
    if (shell_)
        shell_->routes().write_to(user);
}

void Groups::card_profile() {
    const std::int64_t user = card_user_;
    close_card();
    if (shell_)
        shell_->routes().open_person(user);
}

// The plan is made again at the click, so a right to remove that was lost since the card was drawn
// stops the question here.
void Groups::card_remove() {
    const auto plan = card_plan();
    close_card();
    if (shell_ && plan && plan->remove)
        ask_remove_member(card_chat_, card_user_, plan->name);
}

// Goes on only if the number is a known action and the member can still be moderated by the plan
// of this moment. Lifting a time-out is sent at once; the other three actions ask first.
void Groups::card_act(int action) {
    const auto chosen = ui::enum_of<CardAction>(action);
    const auto plan = card_plan();
    close_card();
    if (!shell_ || !plan || !plan->moderate || !chosen)
        return;
    switch (*chosen) {
    case CardAction::TimeOut:
        return ask_time_out(card_user_, plan->name);
    case CardAction::LiftTimeOut:
        return lift_time_out(card_user_, plan->name);
    case CardAction::Kick:
        return ask_remove_from_community(card_user_, plan->name);
    case CardAction::Ban:
        return ask_ban(card_user_, plan->name);
    }
}

void Groups::follow_card() {
    if (card_.isNull() || !shell_)
        return;
    const auto &loaded = shell_->store().members;
    // A list still loading keeps the card as it is; a fresh list without the member closes it.
    if (loaded && loaded->loading)
        return;
    if (!card_plan()) {
        close_card();
        if (auto *root = ui::RootItem::of(shell_->window()))
            root->toasts()->push(shell_->open().kind == Place::Kind::Chat
                                     ? store::text::tr("Участника уже нет в группе.")
                                     : store::text::tr("Участника уже нет в сообществе."),
                                 ui::Toasts::Kind::Info);
        return;
    }
    notify();
}

void Groups::close_card() {
    if (QObject *card = card_.data()) {
        // Cleared before the popup is told to close, so a change signalled during the closing
        // finds no card and does not close it twice.
        card_.clear();
        QMetaObject::invokeMethod(card, "close");
    }
}

// Picks the roles that get sections: the admins' role for a group, the community's own roles once
// the loaded community is the open one, and none otherwise. Until those roles are there, the
// members are listed without role sections.
members::ColumnPlan Groups::column_plan() const {
    if (!shell_)
        return {};
    const store::Store &store = shell_->store();
    const Place &open = shell_->open();
    // ColumnInput holds pointers, so whatever they point to has to outlive the call below; that is
    // why the empty list is static and the admins are a named local.
    static const std::vector<store::CommunityRole> none;
    const std::vector<store::CommunityRole> admins = members::group_roles();
    members::ColumnInput in;
    in.members = &store.members;
    in.target = open.id;
    in.roles = &none;
    if (open.kind == Place::Kind::Chat)
        in.roles = &admins;
    else if (open.kind == Place::Kind::Community && store.community && store.community->id == open.id)
        in.roles = &store.community->roles;
    in.now = std::uint32_t(
        std::clamp<std::int64_t>(shell_->wall_now(), 0, std::numeric_limits<std::uint32_t>::max()));
    // One name per person and place: one's own as just renamed, a member's nickname in the community.
    people::Place place;
    // Set from the open place and not from the loaded community, so nicknames are looked up for
    // the right community even before its details have arrived.
    if (open.kind == Place::Kind::Community)
        place.community = open.id;
    in.name = [&](const store::Member &m) {
        return people::name(store, shell_->people(), m.id, m.name, place);
    };
    in.account = [&](const store::Member &m) {
        return people::account(store, shell_->people(), m.id, m.mobile_account_id);
    };
    return members::column_plan(in);
}

QVariant Groups::column(quint64) const {
    return QVariant::fromValue(column_plan());
}

// While the members are hidden the lines are left as they are, which spares planning a column
// nobody sees.
void Groups::follow_column() {
    if (!shell_ || !shell_->members_shown)
        return;
    // Lines are matched by id, such as "member-42" or "members-7"; the two prefixes keep a user
    // and a role with the same number apart.
    lines_.take(column_plan().lines, [](const members::Line &l) { return l.id.toStdString(); });
}

// The id passed in counts only while no place is open; otherwise the open place decides whose
// members are fetched.
void Groups::toggle_members(std::int64_t id) {
    if (!shell_)
        return;
    Shell &shell = *shell_;
    // The button follows what shows: the members go when they are in sight, else they come, whatever
    // column was over them, also where the window is too narrow for them to come by themselves.
    if (shell.layout().column == Column::Members) {
        shell.members_shown = false;
        // Both flags have to go, the lasting wish to show members and the mark that they were
        // asked for in a narrow window.
        shell.members_asked = false;
    } else {
        shell.close_search();
        shell.shared_shown = false;
        shell.peer_shown = false;
        shell.members_shown = true;
        // Marks a request made while the window is narrower than kMembersWidth; at that width or
        // above, members_shown is enough.
        shell.members_asked = shell.viewport_width() < kMembersWidth;
        ask_members(shell.open().kind == Place::Kind::Nothing ? id : shell.open().id,
                    shell.open().kind == Place::Kind::Chat);
    }
    shell.repaint();
}

// Asks the store only when there is no list, when the list is another place's, or when the last
// load failed; a list already there or on its way is kept. The kind is compared as well as the id,
// so group 7 and community 7 are not mistaken for one another.
void Groups::ask_members(std::int64_t id, bool in_group) {
    if (!shell_)
        return;
    store::Store &store = shell_->store();
    const auto &m = store.members;
    if (!m || m->conversation_id != id || m->group != in_group || m->failed)
        store.start_members(id, in_group);
}

// Asks for the first page again with the same search text, so a failed search is repeated as that
// search.
void Groups::members_retry() {
    if (!shell_ || shell_->open().kind == Place::Kind::Nothing)
        return;
    store::Store &store = shell_->store();
    const QString query = store.members ? store.members->query : QString();
    store.ask_members(shell_->open().id, query, false);
}

void Groups::members_more() {
    if (!shell_ || shell_->open().kind == Place::Kind::Nothing)
        return;
    // The plan is made anew at the click: a footer that has become inactive sends nothing, and
    // footer_more tells whether to fetch the next page or the first one again.
    const auto plan = column_plan();
    if (!plan.footer_active)
        return;
    store::Store &store = shell_->store();
    store.ask_members(shell_->open().id, store.members->query, plan.footer_more);
}

QObject *Groups::open_dialog(const QString &file, QVariantMap properties, const QString &folder) {
    if (!shell_)
        return nullptr;
    // Every dialog opened here can call back through "groups"; insert() replaces a value the
    // caller gave under that key.
    properties.insert(QStringLiteral("groups"), QVariant::fromValue(this));
    return shell::open_dialog(shell_->window(), components_, folder, file, properties);
}

void Groups::ask_delete_group(qint64 chat, const QString &name) {
    if (!shell_)
        return;
    // The question may outlast this entity, so its callback holds a QPointer and does nothing once
    // the entity is gone.
    ask(shell_->window(), {filled("Удалить группу «{name}» для всех?", name),
                           store::text::tr("Сообщения и вложения группы удалятся у всех участников."),
                           store::text::tr("Удалить для всех"), true, [self = QPointer<Groups>(this), chat] {
                               if (self)
                                   self->part_with_group(chat, true);
                           }});
}

// The shared end of leaving and deleting; `remove` set means the group is deleted for everyone and
// not just left.
void Groups::part_with_group(std::int64_t chat, bool remove) {
    if (shell_)
        leave_after(shell_->store().leave_group(chat, remove), Place::chat(chat));
}

void Groups::ask_remove_member(qint64 chat, qint64 user, const QString &name) {
    // Kept here because the dialog is given only a title; remove_chosen() reads the pair when the
    // answer comes.
    removing_ = {chat, user};
    open_dialog(QStringLiteral("RemoveMemberDialog.qml"),
                {{QStringLiteral("title"),
                  QString::fromStdString(wemb::i18n::fill(wemb::i18n::tr("Исключить {name} из группы?"),
                                                          {{"name", name.toStdString()}}))}});
}

void Groups::remove_member(std::int64_t chat, std::int64_t user, bool ban) {
    if (!shell_)
        return;
    shell_->store().remove_from_group(chat, user, ban).then(this, [this, chat](store::Ack ack) {
        if (!shell_)
            return;
        if (!ack)
            shell_->on_failure(ack.error());
        else
            shell_->store().start_members(chat, true);
    });
}

// Passes on the members already known to be in the group. A list narrowed by a search or belonging
// to another place is not used, and then the set is empty; even a fitting list holds only the
// pages loaded so far, so the set may be incomplete.
void Groups::add_group_members(qint64 chat) {
    if (!shell_)
        return;
    std::set<std::int64_t> members;
    if (const auto &loaded = shell_->store().members;
        loaded && loaded->group && loaded->conversation_id == chat && loaded->query.isEmpty())
        for (const auto &m : loaded->list)
            members.insert(m.id);
    new_chat::open(*shell_, chat, std::move(members));
}

void Groups::ask_leave_group(qint64 chat, const QString &name) {
    ask(shell_->window(), {filled("Покинуть группу «{name}»?", name),
                           store::text::tr("Вернуться можно будет только по приглашению."),
                           store::text::tr("Покинуть"), true, [self = QPointer<Groups>(this), chat] {
                               if (self)
                                   self->part_with_group(chat, false);
                           }});
}

void Groups::ask_leave_community() {
    const store::Store &store = shell_->store();
    if (!store.community)
        return;
    // The id is copied so that the confirmed answer leaves the community that was asked about,
    // even if another one has been opened meanwhile.
    const std::int64_t community = store.community->id;
    QString name;
    for (const auto &space : store.lists.spaces)
        if (space.id == community)
            name = space.title;
    ask(shell_->window(), {filled("Покинуть «{name}»?", name), std::nullopt, store::text::tr("Покинуть"),
                           true, [self = QPointer<Groups>(this), community] {
                               if (self && self->shell_)
                                   self->leave_after(self->shell_->store().leave_community(community),
                                                     Place::community(community));
                           }});
}

void Groups::leave_after(store::Answer<store::Ack> task, Place target) {
    task.then(this, [this, target](store::Ack ack) {
        if (!shell_)
            return;
        if (!ack) {
            shell_->on_failure(ack.error());
            return;
        }
        // Goes home only if the place just left is still the open one; someone who has moved on to
        // another chat while waiting stays there.
        if (shell_->open() == target)
            shell_->go_home();
    });
}

// Gives QML the same Groups entity that C++ code reaches through Groups::of().
Groups *GroupViews::of(QObject *shell) const {
    return entity_for_qml(shell, [](Shell &s) { return &Groups::of(s); });
}

} // namespace wemb::shell::group
