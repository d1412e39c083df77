#include "text/audit.hpp"

#include "proto/rules/audit_log.hpp"
#include "text/i18n.hpp"
#include "text/shown.hpp"

namespace wemb::audit {

namespace {

namespace rules = wemb_proto::rules::audit;
using i18n::fill;
using i18n::Own;
using i18n::tr;
using Kind = rules::LineKind;

// The name of the row with `id` in the language's quotes; the empty text when there is no id or no such
// row.
std::string named(std::optional<std::int64_t> id, std::span<const Named> rows) {
    if (!id) {
        return {};
    }
    for (const auto &row : rows) {
        if (row.id == *id) {
            return fill(tr("«{name}»"), {{"name", Own{text::isolated(row.name)}}});
        }
    }
    return {};
}

std::string_view reason(Kind kind) {
    switch (kind) {
    case Kind::StoppedMentions:
        return tr("слишком много упоминаний");
    case Kind::StoppedInvites:
        return tr("приглашение");
    case Kind::StoppedWords:
        return tr("запрещённое слово");
    case Kind::StoppedLinks:
        return tr("ссылка");
    default:
        return tr("правила");
    }
}

} // namespace

std::optional<std::string> field(const wemb_proto::v1::SpaceAuditEntry &entry, std::string_view key) {
    return rules::payload_text(entry, key);
}

bool has(const wemb_proto::v1::SpaceAuditEntry &entry) {
    return field(entry, "changed").has_value();
}

std::string line(const wemb_proto::v1::SpaceAuditEntry &entry, std::span<const Named> roles,
                 std::span<const Named> sections, std::optional<std::int64_t> me) {
    // The names are the community's members' own: isolated, so that they cannot turn the line around.
    const bool own = me && entry.has_actor_id() && entry.actor_id() == *me;
    const std::string who = own                      ? std::string(tr("Вы"))
                            : entry.has_actor_name() ? text::isolated(entry.actor_name())
                                                     : std::string(tr("Участник"));
    const std::string whom =
        entry.has_target_name() ? text::isolated(entry.target_name()) : std::string(tr("участника"));
    const rules::AuditLine kind = rules::audit_line(entry);
    const std::string role = named(kind.id, roles);
    std::string section = named(kind.id, sections);
    auto section_or_chat = [&section] { return section.empty() ? std::string(tr("чат")) : section; };

    switch (kind.kind) {
    case Kind::InfoOwner:
        return fill(tr("Сообщество перешло к участнику {whom}"), {{"whom", Own{whom}}});
    case Kind::InfoRules:
        return fill(tr("{who} изменил(а) правила"), {{"who", Own{who}}});
    case Kind::InfoDetails:
        return fill(tr("{who} изменил(а) сведения о сообществе"), {{"who", Own{who}}});
    case Kind::RoleAdded:
        return fill(tr("{who} создал(а) роль {a0}"), {{"who", Own{who}}, {"a0", Own{role}}});
    case Kind::RoleRemoved:
        return fill(tr("{who} удалил(а) роль"), {{"who", Own{who}}});
    case Kind::RoleChanged:
        return fill(tr("{who} изменил(а) роль {a0}"), {{"who", Own{who}}, {"a0", Own{role}}});
    case Kind::RolesOrdered:
        return fill(tr("{who} изменил(а) порядок ролей"), {{"who", Own{who}}});
    case Kind::Timeout:
        return fill(tr("{who} изменил(а) тайм-аут: {whom}"), {{"who", Own{who}}, {"whom", Own{whom}}});
    case Kind::MemberRoles:
        return fill(tr("{who} изменил(а) роли: {whom}"), {{"who", Own{who}}, {"whom", Own{whom}}});
    case Kind::MemberAdmin:
        return fill(tr("{who} изменил(а) права администратора: {whom}"),
                    {{"who", Own{who}}, {"whom", Own{whom}}});
    case Kind::MemberNickname:
        return fill(tr("{who} изменил(а) ник: {whom}"), {{"who", Own{who}}, {"whom", Own{whom}}});
    case Kind::MemberBanned:
        return fill(tr("{who} заблокировал(а): {whom}"), {{"who", Own{who}}, {"whom", Own{whom}}});
    case Kind::MemberUnbanned:
        return fill(tr("{who} разблокировал(а): {whom}"), {{"who", Own{who}}, {"whom", Own{whom}}});
    case Kind::MemberRemoved:
        return fill(tr("{who} исключил(а): {whom}"), {{"who", Own{who}}, {"whom", Own{whom}}});
    case Kind::AutomodChanged:
        return fill(tr("{who} изменил(а) автомодерацию"), {{"who", Own{who}}});
    case Kind::StoppedWords:
    case Kind::StoppedLinks:
    case Kind::StoppedInvites:
    case Kind::StoppedMentions:
    case Kind::StoppedRules:
        return fill(tr("Автомодерация остановила сообщение: {whom}, {reason}"),
                    {{"whom", Own{whom}}, {"reason", Own{reason(kind.kind)}}});
    case Kind::SectionAdded:
        return fill(tr("{who} добавил(а) {a0}"), {{"who", Own{who}}, {"a0", Own{section_or_chat()}}});
    case Kind::SectionRemoved:
        return fill(tr("{who} удалил(а) чат"), {{"who", Own{who}}});
    case Kind::SectionPermissions:
        return fill(tr("{who} изменил(а) права {a0}"), {{"who", Own{who}}, {"a0", Own{section}}});
    case Kind::SectionChanged:
        return fill(tr("{who} изменил(а) {a0}"), {{"who", Own{who}}, {"a0", Own{section_or_chat()}}});
    case Kind::SectionsOrdered:
        return fill(tr("{who} изменил(а) порядок чатов"), {{"who", Own{who}}});
    case Kind::ThreadLocked:
        return fill(tr("{who} закрыл(а) ветку"), {{"who", Own{who}}});
    case Kind::ThreadUnlocked:
        return fill(tr("{who} открыл(а) ветку"), {{"who", Own{who}}});
    case Kind::MessageDeleted:
        if (section.empty()) {
            return fill(tr("{who} удалил(а) сообщение: {whom}"), {{"who", Own{who}}, {"whom", Own{whom}}});
        }
        return fill(tr("{who} удалил(а) сообщение: {whom} в {place}"),
                    {{"who", Own{who}}, {"whom", Own{whom}}, {"place", Own{section}}});
    case Kind::Other:
        break;
    }
    return who + ": " + text::visible(entry.action());
}

std::string_view icon(const wemb_proto::v1::SpaceAuditEntry &entry) {
    const std::string &action = entry.action();
    if (action == "roles") {
        return "users";
    }
    if (action == "rights") {
        return "clock";
    }
    if (action == "automod") {
        return "flag";
    }
    if (action == "members") {
        return "hand";
    }
    if (action == "structure") {
        return "hash";
    }
    if (action == "thread_locked" || action == "thread_unlocked") {
        return "lock";
    }
    if (action == "message_deleted") {
        return "trash";
    }
    return "pencil";
}

std::optional<std::string> time(const wemb_proto::v1::SpaceAuditEntry &entry, const text::LocalTime &now) {
    if (!entry.has_created_at()) {
        return std::nullopt;
    }
    return text::row_time(entry.created_at(), now);
}

} // namespace wemb::audit
