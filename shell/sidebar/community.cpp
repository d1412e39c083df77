/*
 * Turns a community's stored state into what its sidebar shows: the rows of the channel list, the
 * reason a voice channel cannot be joined, and the menus of a section and of the community. Each
 * function works from the data passed in and keeps nothing between calls, so a changed store needs
 * a new call. Menu entries only describe choices: they carry an action and its arguments, with ids
 * as text, and the viewer's rights decide which are present.
 */
#include "shell/sidebar/community.hpp"

#include "model/store_text.hpp"
#include "proto/rules/space_rights.hpp"
#include "shell/communities/role_rights.hpp"
#include "shell/ids.hpp"

#include <algorithm>
#include <map>

namespace wemb::shell::sidebar {

using store::text::fill;
using store::text::tr;

namespace {

constexpr store::SpacePermissions kManageChannels = wemb_proto::rules::rights::kManageChannels;
constexpr store::SpacePermissions kKickBanTimeOut = wemb_proto::rules::rights::kKickBanTimeOut;
constexpr store::SpacePermissions kViewAuditLog = wemb_proto::rules::rights::kViewAuditLog;

// Kinds without an icon of their own get the hash sign. Categories do not come through here:
// `section_rows` gives them a chevron instead.
QString icon_of(store::SectionKind kind) {
    switch (kind) {
    case store::SectionKind::Feed:
        return QStringLiteral("megaphone");
    case store::SectionKind::Voice:
        return QStringLiteral("volume-2");
    default:
        return QStringLiteral("hash");
    }
}

// A section's id doubles as its chat id, so comparing it with `open_chat` marks the open row; an
// empty `open_chat` equals no id. The label looks at the kind first: a voice row is worded as
// joining, even when mentions wait in it.
SectionRow channel_row(const store::Section &s, std::optional<std::int64_t> open_chat) {
    SectionRow row;
    row.id = s.id;
    row.key = QStringLiteral("section-") + QString::number(s.id);
    row.name = s.name;
    row.icon = icon_of(s.kind);
    row.open = open_chat == s.id;
    row.unread = s.unread;
    row.voice = s.kind == store::SectionKind::Voice;
    // The badge stops at 99 while the label of a channel without voice gives the full number: 150
    // mentions show as "@99" but are spelled out as 150. With none the badge stays empty.
    if (s.unread_mentions >= 1)
        row.mentions = QLatin1Char('@') + QString::number(std::min<std::int64_t>(s.unread_mentions, 99));
    if (row.voice) {
        row.label = fill(wemb::i18n::tr("Войти в голосовой канал {name}"), {{"name", s.name.toStdString()}});
        // A limit of 0 means no limit, and then no occupancy is shown. Without a call the count is
        // 0, so a limit of 5 gives "0/5".
        if (s.user_limit != 0)
            // The server counts who is in the call; it lists only the first of them.
            row.occupancy = QStringLiteral("%1/%2").arg(s.call ? s.call->count : 0).arg(s.user_limit);
    } else if (s.unread_mentions >= 1) {
        row.label = fill(wemb::i18n::tr("{name}, упоминаний: {a0}"),
                         {{"name", s.name.toStdString()}, {"a0", std::to_string(s.unread_mentions)}});
    } else {
        row.label = s.name;
    }
    return row;
}

} // namespace

// Flattens the grouped sections into one list, each category row directly ahead of its channels.
// `hidden` is shared by the whole walk: a category sets it and the channels added after it obey
// it, so a group's category has to be added first.
std::vector<SectionRow> section_rows(const store::Community &community,
                                     const std::set<std::int64_t> &collapsed,
                                     std::optional<std::int64_t> open_chat) {
    // Points into `community.sections`, which outlives this call. Should an id occur twice,
    // `emplace` keeps the first section.
    std::map<std::int64_t, const store::Section *> by_id;
    for (const auto &s : community.sections)
        by_id.emplace(s.id, &s);
    std::vector<SectionRow> out;
    bool hidden = false;
    auto add = [&](std::int64_t id) {
        const auto it = by_id.find(id);
        if (it == by_id.end())
            return;
        const store::Section &s = *it->second;
        if (s.kind == store::SectionKind::Category) {
            hidden = collapsed.contains(s.id);
            SectionRow row;
            row.kind = SectionRow::Kind::Category;
            row.id = s.id;
            row.key = QStringLiteral("category-") + QString::number(s.id);
            row.name = s.name;
            row.collapsed = hidden;
            row.icon = hidden ? QStringLiteral("chevron-right") : QStringLiteral("chevron-down");
            row.label = s.name + QStringLiteral(", ") + (hidden ? tr("свёрнута") : tr("развёрнута"));
            out.push_back(std::move(row));
            return;
        }
        // A collapsed category still shows what needs attention. With channels A (read), B
        // (unread) and C (open) under it, the rows are the category, B and C.
        if (!hidden || s.unread || s.unread_mentions > 0 || open_chat == s.id)
            out.push_back(channel_row(s, open_chat));
    };
    for (const auto &group : channels::groups(community.sections)) {
        if (group.category)
            add(*group.category);
        for (const auto id : group.sections)
            add(id);
    }
    return out;
}

// Gives the untranslated text of the refusal, or null when nothing here stops the user. The order
// matters: a missing join right refuses even someone already inside, while being inside or holding
// the voice managing right is tested before the limit, so a full channel does not lock those
// people out.
const char *voice_refusal(const store::Section &section, bool inside) {
    namespace rights = wemb_proto::rules::rights;
    if (!roles::holds(section.rights, rights::kJoinVoice))
        return "Нет права входить в этот канал";
    if (inside || roles::holds(section.rights, rights::kManageVoice))
        return nullptr;
    // Full means that a limit is set, a call exists and its count has reached the limit: with a
    // limit of 5, 4 people leave room and 5 do not. The cast makes both sides of the comparison
    // unsigned.
    const bool full =
        section.user_limit != 0 && section.call && section.call->count >= std::uint32_t(section.user_limit);
    return full ? "Канал заполнен" : nullptr;
}

// The notification levels need no right, but are left out for voice channels and categories; the
// rest is for those who may manage channels. For anyone else the menu of a category or a voice
// channel comes back empty, which the caller has to expect.
std::vector<Entry> section_menu(const store::Community &community, const store::Section &section) {
    std::vector<Entry> menu;
    const bool category = section.kind == store::SectionKind::Category;
    const bool voice = section.kind == store::SectionKind::Voice;
    const QVariant id = view_text(section.id);
    auto heading = [&](const char *key, QString label) {
        Entry e;
        e.kind = Entry::Kind::Heading;
        e.id = QString::fromLatin1(key);
        e.text = std::move(label);
        menu.push_back(std::move(e));
    };
    if (!category && !voice) {
        heading("section-notify", tr("Уведомления"));
        struct Level {
            const char *key;
            const char *label;
            const char *word;
        };
        for (const Level &l :
             {Level{"default", "Как в сообществе", ""}, Level{"all", "Все сообщения", "all"},
              Level{"mentions", "Только упоминания", "mentions"}, Level{"none", "Ничего", "none"}}) {
            const QString word = QString::fromLatin1(l.word);
            Entry e = menu_item(QStringLiteral("section-notify-") + QString::fromLatin1(l.key), tr(l.label),
                                QString(), Action::SectionNotify,
                                {{QStringLiteral("section"), id}, {QStringLiteral("level"), word}});
            e.kind = Entry::Kind::Check;
            // `section.notify` is unset while the channel follows its community, which the empty
            // word stands for. So an unset value checks the first entry, and "mentions" checks the
            // third alone.
            e.checked = word.isEmpty() ? !section.notify.has_value() : section.notify == word;
            menu.push_back(std::move(e));
        }
    }
    if (!channels::may_manage(community))
        return menu;
    if (voice)
        heading("section-voice", tr("Голосовой канал"));
    else
        separate(menu);
    const QVariantMap args{{QStringLiteral("section"), id}};
    // Only whether a move exists is read from these two; the entries for moving stay in the menu
    // either way and pass that on as their last argument.
    const auto up = channels::moved(community.sections, section.id, true);
    const auto down = channels::moved(community.sections, section.id, false);
    if (category)
        menu.push_back(menu_item(QStringLiteral("section-add-channel"), tr("Добавить канал"),
                                 QStringLiteral("plus"), Action::AddChannel, args));
    menu.push_back(menu_item(QStringLiteral("section-edit"),
                             category ? tr("Изменить категорию") : tr("Изменить канал"),
                             QStringLiteral("pencil"), Action::EditSection, args));
    if (channels::may_override(community))
        menu.push_back(menu_item(QStringLiteral("section-permissions"),
                                 category ? tr("Права категории") : tr("Права канала"),
                                 QStringLiteral("shield"), Action::SectionPermissions, args));
    // Both directions share one action and are told apart by `up`, so each gets its own copy of
    // the arguments.
    QVariantMap higher = args;
    higher.insert(QStringLiteral("up"), true);
    menu.push_back(menu_item(QStringLiteral("section-up"), tr("Выше"), QStringLiteral("arrow-up"),
                             Action::MoveSection, higher, up.has_value()));
    QVariantMap lower = args;
    lower.insert(QStringLiteral("up"), false);
    menu.push_back(menu_item(QStringLiteral("section-down"), tr("Ниже"), QStringLiteral("arrow-down"),
                             Action::MoveSection, lower, down.has_value()));
    Entry remove =
        menu_item(QStringLiteral("section-delete"), category ? tr("Удалить категорию") : tr("Удалить канал"),
                  QStringLiteral("trash"), Action::AskDeleteSection, args);
    remove.kind = Entry::Kind::Destructive;
    menu.push_back(std::move(remove));
    return menu;
}

// Assembles the community's menu in groups. `photo` adds the removal of the photo for those who
// may edit, `channel_editor` allows the entries that create channels and categories, and `reports`
// adds the complaint entry, which an owner does not get. Ownership stands in for a missing right
// in the checks written out here.
std::vector<Entry> community_menu(const store::Community &community, bool reports, bool photo,
                                  bool channel_editor) {
    std::vector<Entry> menu;
    const QString level = community.notify.value_or(QStringLiteral("all"));
    Entry hearing =
        submenu(QStringLiteral("community-notify"), tr("Уведомления"),
                community.is_muted || level == u"none" ? QStringLiteral("bell-off") : QStringLiteral("bell"));
    // Appends to `hearing`, so its calls have to come before that submenu is moved into the menu.
    auto choice = [&](const char *id, QString label, bool checked, Action action, QVariant value) {
        Entry e = menu_item(QString::fromLatin1(id), std::move(label), QString(), action,
                            {{QStringLiteral("value"), value}});
        e.kind = Entry::Kind::Check;
        e.checked = checked;
        hearing.entries.push_back(std::move(e));
    };
    choice("notify-all", tr("Все сообщения"), level == u"all", Action::NotifyLevel, QStringLiteral("all"));
    choice("notify-mentions", tr("Только упоминания"), level == u"mentions", Action::NotifyLevel,
           QStringLiteral("mentions"));
    choice("notify-none", tr("Ничего"), level == u"none", Action::NotifyLevel, QStringLiteral("none"));
    hearing.entries.push_back(menu_separator());
    // The three switches carry the value to set, the opposite of the current one: while the
    // community is muted, the entry is checked and sends false. The levels above carry their own
    // name instead.
    choice("notify-muted", tr("Без звука"), community.is_muted, Action::NotifyMuted, !community.is_muted);
    choice("notify-everyone", tr("Не уведомлять об @все"), community.suppress_all, Action::NotifySuppressAll,
           !community.suppress_all);
    choice("notify-roles", tr("Не уведомлять о ролях"), community.suppress_roles, Action::NotifySuppressRoles,
           !community.suppress_roles);
    menu.push_back(std::move(hearing));
    separate(menu);

    const QVariantMap args{{QStringLiteral("community"), view_text(community.id)}};
    if (community.owner || roles::holds(community.rights, roles::kInvitePeople)) {
        menu.push_back(menu_item(QStringLiteral("community-invite"), tr("Пригласить"),
                                 QStringLiteral("user-plus"), Action::AskInvite, args));
        separate(menu);
    }
    if (channel_editor && (community.owner || roles::holds(community.rights, kManageChannels))) {
        menu.push_back(menu_item(QStringLiteral("community-new-channel"), tr("Новый канал"),
                                 QStringLiteral("plus"), Action::NewChannel, args));
        menu.push_back(menu_item(QStringLiteral("community-new-category"), tr("Новая категория"),
                                 QStringLiteral("folder-plus"), Action::NewCategory, args));
        separate(menu);
    }
    if (roles::may_manage(community))
        menu.push_back(menu_item(QStringLiteral("community-roles"), tr("Роли"), QStringLiteral("shield-user"),
                                 Action::ShowRoles, args));
    // Kept in a variable because it also opens the audit log further down, without the log's own
    // right.
    const bool edits = community.owner || roles::holds(community.rights, roles::kEditCommunity);
    if (edits) {
        menu.push_back(menu_item(QStringLiteral("community-edit"), tr("Изменить сообщество"),
                                 QStringLiteral("pencil"), Action::EditCommunity, args));
        menu.push_back(menu_item(QStringLiteral("community-photo"), tr("Сменить фото"),
                                 QStringLiteral("image"), Action::ChangeCommunityPhoto, args));
        if (photo)
            menu.push_back(menu_item(QStringLiteral("community-photo-remove"), tr("Удалить фото"),
                                     QStringLiteral("image-off"), Action::RemoveCommunityPhoto, args));
        menu.push_back(menu_item(QStringLiteral("community-rules"), tr("Правила"),
                                 QStringLiteral("scroll-text"), Action::EditRules, args));
        menu.push_back(menu_item(QStringLiteral("community-automod"), tr("Автомодерация"),
                                 QStringLiteral("shield"), Action::EditAutomod, args));
    }
    if (community.owner || roles::holds(community.rights, kKickBanTimeOut))
        menu.push_back(menu_item(QStringLiteral("community-banned"), tr("Заблокированные"),
                                 QStringLiteral("ban"), Action::ShowSpaceBanned, args));
    if (edits || roles::holds(community.rights, kViewAuditLog))
        menu.push_back(menu_item(QStringLiteral("community-audit"), tr("Журнал действий"),
                                 QStringLiteral("logs"), Action::ShowAudit, args));
    if (!community.roles_to_take().empty())
        menu.push_back(menu_item(QStringLiteral("community-my-roles"), tr("Мои роли"),
                                 QStringLiteral("users"), Action::PickRoles, args));
    menu.push_back(menu_item(QStringLiteral("community-nickname"), tr("Мой ник"), QStringLiteral("user-pen"),
                             Action::EditNickname, args));
    if (community.public_name && !community.public_name->isEmpty())
        menu.push_back(menu_item(QStringLiteral("community-copy-link"), tr("Скопировать ссылку"),
                                 QStringLiteral("link"), Action::CopyCommunityLink, args));
    // An owner is offered deletion in place of leaving, and the early return keeps the complaint
    // and leave entries out.
    if (community.owner) {
        separate(menu);
        Entry e = menu_item(QStringLiteral("community-delete"), tr("Удалить сообщество"),
                            QStringLiteral("trash"), Action::AskDeleteCommunity, args);
        e.kind = Entry::Kind::Destructive;
        menu.push_back(std::move(e));
        return menu;
    }
    if (reports) {
        Entry e = menu_item(QStringLiteral("community-report"), tr("Пожаловаться"), QString(),
                            Action::ReportCommunity, args);
        e.kind = Entry::Kind::Report;
        menu.push_back(std::move(e));
    }
    separate(menu);
    Entry e = menu_item(QStringLiteral("community-leave"), tr("Покинуть сообщество"),
                        QStringLiteral("log-out"), Action::AskLeaveCommunity, args);
    e.kind = Entry::Kind::Destructive;
    menu.push_back(std::move(e));
    return menu;
}

} // namespace wemb::shell::sidebar
