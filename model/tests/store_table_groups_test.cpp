// The group operations, the members column and the invite links, each once through the real core over
// the demo server: its success in the store, the database and the world, and one refusal.
#include "model/tests/store_table_support.hpp"

namespace wemb::store::table {
namespace {

bool has_member(const std::vector<v1::Member> &list, std::int64_t id) {
    return std::any_of(list.begin(), list.end(), [id](const v1::Member &m) { return m.id() == id; });
}

const char *const kNoGroup = "Группа недоступна.";

TEST(StoreTable, Groups) {
    Bench b;
    std::int64_t made = 0;
    const std::string photo = "group-photo-bytes";
    auto members_of = [&](Db &db, std::int32_t count) { return db.chat(kGroup).member_count() == count; };
    const std::vector<Row> rows = {
        // The message mentioning the account, unread before the account writes here: the jump leads there.
        {.op = "next_mention",
         .setup = [](Bench &b) { b.show(kGroup); },
         .call = runs([](Store &s) { s.next_mention(kGroup); }),
         .state = [](Bench &b) { return b.s.highlight == std::optional<std::int64_t>(864); }},
        {.op = "group_info",
         .call =
             [](Bench &b) {
                 return said(
                     b.s.group_info(kGroup),
                     [](const v1::GroupInfo &g) { return g.about() == "Группа для учёбы"; },
                     "the group's about");
             },
         .refuse = [](Bench &b) { return said(b.s.group_info(kNoChat)); },
         .why = kNoGroup},
        {.op = "group_people",
         .call =
             [](Bench &b) {
                 return said(
                     b.s.group_people(kGroup),
                     [](const auto &list) { return list.size() == 5 && has_member(list, 104); }, "the five");
             },
         .refuse = [](Bench &b) { return said(b.s.group_people(kNoChat)); },
         .why = kNoGroup},
        {.op = "group_member",
         .call =
             [](Bench &b) {
                 return said(
                     b.s.group_member(kGroup, 103), [](const auto &m) { return m && m->role() == "owner"; },
                     "the owner");
             },
         .refuse = [](Bench &b) { return said(b.s.group_member(kNoChat, 103)); },
         .why = kNoGroup},
        {.op = "edit_group",
         .call =
             [](Bench &b) {
                 return said(b.s.edit_group(kGroup, QStringLiteral("Группа 01-26"),
                                            QStringLiteral("Группа 01-25"), QStringLiteral("Учёба и сессия"),
                                            QStringLiteral("Группа для учёбы")));
             },
         .state = [](Bench &b) { return b.row(kGroup).name == QStringLiteral("Группа 01-26"); },
         .stored = [](Db &db) { return db.chat(kGroup).name() == "Группа 01-26"; },
         .world = [](World &w) { return w.groups[kGroup].about == "Учёба и сессия"; },
         .refuse =
             [](Bench &b) {
                 return said(b.s.edit_group(kGroup, QStringLiteral("  "), QStringLiteral("Группа 01-26"),
                                            QString(), QString()));
             },
         .why = "Введите название группы.",
         .kept = [](Db &db) { return db.chat(kGroup).name() == "Группа 01-26"; }},
        {.op = "set_group_rules",
         .call = [](Bench &b) { return said(b.s.set_group_rules(kGroup, 3, false)); },
         .world =
             [](World &w) {
                 return w.groups[kGroup].member_rights == 3 && !w.groups[kGroup].history_visible;
             },
         .refuse = [](Bench &b) { return said(b.s.set_group_rules(kNoChat, 3, false)); },
         .why = kNoGroup},
        {.op = "set_slow_mode",
         .call = [](Bench &b) { return said(b.s.set_slow_mode(kGroup, 30)); },
         .stored = [](Db &db) { return db.chat(kGroup).slow_mode() == 30; },
         .refuse = [](Bench &b) { return said(b.s.set_slow_mode(kGroup, 7)); },
         .why = "Медленный режим: выключен, 10 или 30 секунд, 1, 5 или 15 минут, 1 час.",
         .kept = [](Db &db) { return db.chat(kGroup).slow_mode() == 30; }},
        {.op = "set_auto_delete",
         .call = [](Bench &b) { return said(b.s.set_auto_delete(kGroup, 86400)); },
         .state = [](Bench &b) { return b.row(kGroup).auto_delete == 86400u; },
         .stored = [](Db &db) { return db.chat(kGroup).auto_delete() == 86400u; },
         .refuse = [](Bench &b) { return said(b.s.set_auto_delete(kGroup, 5)); },
         .why = "Автоудаление: выключено, 1 день, 1 неделя или 1 месяц.",
         .kept = [](Db &db) { return db.chat(kGroup).auto_delete() == 86400u; }},
        {.op = "add_to_group",
         .call =
             [](Bench &b) {
                 return said(
                     b.s.add_to_group(kGroup, {108}), [](const auto &refused) { return refused.empty(); },
                     "none refused");
             },
         .state = [](Bench &b) { return b.row(kGroup).member_count == 6; },
         .stored = [&](Db &db) { return members_of(db, 6); },
         .refuse = [](Bench &b) { return said(b.s.add_to_group(kNoChat, {108})); },
         .why = kNoGroup},
        {.op = "remove_from_group",
         .call = [](Bench &b) { return said(b.s.remove_from_group(kGroup, 108, true)); },
         .state = [](Bench &b) { return b.row(kGroup).member_count == 5; },
         .stored = [&](Db &db) { return members_of(db, 5); },
         .world = [](World &w) { return w.groups[kGroup].banned.contains(108); },
         .refuse = [](Bench &b) { return said(b.s.remove_from_group(kGroup, 103, false)); },
         .why = "Владельца нельзя исключить.",
         .kept = [&](Db &db) { return members_of(db, 5); }},
        // The demo lists the banned and the restricted of any group, and unbans in any: no refusal.
        {.op = "group_banned",
         .call =
             [](Bench &b) {
                 return said(
                     b.s.group_banned(kGroup),
                     [](const auto &list) { return list.size() == 1 && list.front().id() == 108; }, "108");
             }},
        {.op = "unban",
         .call = [](Bench &b) { return said(b.s.unban(kGroup, 108)); },
         .world = [](World &w) { return w.groups[kGroup].banned.empty(); }},
        {.op = "set_group_role",
         .call = [](Bench &b) { return said(b.s.set_group_role(kGroup, 102, "admin", 1)); },
         .world = [](World &w) { return w.groups[kGroup].admins.contains(102); },
         .refuse = [](Bench &b) { return said(b.s.set_group_role(kGroup, 103, "member", std::nullopt)); },
         .why = "Владельца нельзя разжаловать."},
        {.op = "restrict",
         .call = [](Bench &b) { return said(b.s.restrict(kGroup, 104, 1, std::nullopt)); },
         .world = [](World &w) { return w.groups[kGroup].restricted.contains(104); },
         .refuse = [](Bench &b) { return said(b.s.restrict(kGroup, 102, 1, std::nullopt)); },
         .why = "Сначала разжалуйте администратора."},
        {.op = "group_restricted",
         .call =
             [](Bench &b) {
                 return said(
                     b.s.group_restricted(kGroup),
                     [](const auto &list) { return list.size() == 1 && list.front().id() == 104; }, "104");
             }},
        {.op = "find_mentions",
         .call =
             [](Bench &b) {
                 return b.none_or(
                     b.s.find_mentions(kGroup, QStringLiteral("Rowan")),
                     [](const auto &found) { return found.size() == 1 && found.front().id == 102; },
                     "Rowan alone");
             },
         .refuse = [](Bench &b) { return b.none_or(b.s.find_mentions(kNoChat, QString())); },
         .why = ""},
        {.op = "readers",
         .call =
             [](Bench &b) {
                 return b.none_or(
                     b.s.readers(863),
                     [](const auto &page) { return page.people.size() == 3 && page.count == 3; }, "three");
             },
         // The server's "Кто прочитал, видит только автор." does not reach the user: the list is absent.
         .refuse = [](Bench &b) { return b.none_or(b.s.readers(864)); },
         .why = ""},
        {.op = "moderate",
         .setup = [](Bench &b) { EXPECT_TRUE(until([&] { return b.db.has_message(kGroup, 864); }, kBound)); },
         .call =
             [](Bench &b) {
                 return said(
                     b.s.moderate(kGroup, 106, 864, true, Restriction{0}, std::nullopt, false),
                     [](std::int32_t deleted) { return deleted == 1; }, "one deleted");
             },
         .state = [](Bench &b) { return !b.shown([](const Message &m) { return m.id == 864; }); },
         .stored = [](Db &db) { return !db.has_message(kGroup, 864); },
         .world = [](World &w) { return w.groups[kGroup].restricted.contains(106); },
         .refuse =
             [](Bench &b) { return said(b.s.moderate(kGroup, 103, 865, true, Ban{}, std::nullopt, false)); },
         .why = "Владельца нельзя исключить.",
         .kept = [](Db &db) { return db.has_message(kGroup, 865); }},
        // A moderator may delete one message of the owner, but not sweep them all; the refusal says so.
        {.op = "moderate all of the owner's",
         .refuse =
             [](Bench &b) {
                 return said(b.s.moderate(kGroup, 103, 865, true, std::monostate{}, std::nullopt, false));
             },
         .why = "Сообщения владельца удаляются только по одному.",
         .kept = [](Db &db) { return db.has_message(kGroup, 865); }},
        {.op = "moderate one of the owner's",
         .call =
             [](Bench &b) {
                 return said(
                     b.s.moderate(kGroup, 103, 865, false, std::monostate{}, std::nullopt, true),
                     [](std::int32_t deleted) { return deleted == 1; }, "one deleted");
             },
         .state = [](Bench &b) { return !b.shown([](const Message &m) { return m.id == 865; }); },
         .stored = [](Db &db) { return !db.has_message(kGroup, 865); },
         .world = [](World &w) { return w.groups[kGroup].owner == 103 && w.groups[kGroup].banned.empty(); }},
        {.op = "set_photo_of",
         .call = [&](Bench &b) { return said(b.s.set_photo_of(kGroup, photo, false)); },
         .state =
             [](Bench &b) {
                 const auto &p = b.row(kGroup).photo;
                 return p && *p != QStringLiteral("demo-group");
             },
         .stored = [](Db &db) { return db.chat(kGroup).photo() != "demo-group"; },
         .refuse = [](Bench &b) { return said(b.s.set_photo_of(kNoChat, std::nullopt, false)); },
         .why = kNoGroup},
        {.op = "create_group",
         .call =
             [&](Bench &b) {
                 return said(
                     b.s.create_group(QStringLiteral("Курсовая"), {102}, *request_hex()),
                     [&](const auto &got) { return (made = got.first) != 0 && got.second.empty(); },
                     "a group");
             },
         .state = [&](Bench &b) { return b.s.lists.find_chat(made) != nullptr; },
         .stored = [&](Db &db) { return db.chat(made).name() == "Курсовая"; },
         .refuse =
             [](Bench &b) { return said(b.s.create_group(QStringLiteral(" "), {102}, *request_hex())); },
         .why = "Введите название группы."},
        {.op = "leave_group",
         .call = [&](Bench &b) { return said(b.s.leave_group(made, false)); },
         .state = [&](Bench &b) { return b.s.lists.find_chat(made) == nullptr; },
         .stored = [&](Db &db) { return !db.has_chat(made); },
         .world = [&](World &w) { return w.find_conversation(made) == nullptr; },
         .refuse = [](Bench &b) { return said(b.s.leave_group(kNoChat, true)); },
         .why = kNoGroup},
    };
    run(b, rows);
}

TEST(StoreTable, Members) {
    Bench b;
    const std::vector<Row> rows = {
        {.op = "start_members",
         .call = runs([](Store &s) { s.start_members(kGroup, true); }),
         .state =
             [](Bench &b) {
                 const auto &m = b.s.members;
                 return m && m->group && !m->loading && !m->failed && m->list.size() == 5 &&
                        m->cursor.has_value() == false;
             },
         .refuse =
             [](Bench &b) {
                 b.s.start_members(kNoChat, true);
                 return quiet([&] { return b.s.members && b.s.members->failed; });
             },
         .why = ""},
        {.op = "ask_members",
         .setup = [](Bench &b) { b.s.start_members(kGroup, true); },
         .call = runs([](Store &s) { s.ask_members(kGroup, QStringLiteral("rowan"), false); }),
         .state =
             [](Bench &b) {
                 const auto &m = b.s.members;
                 return m && !m->loading && m->list.size() == 1 && m->list.front().id == 102;
             },
         .refuse =
             [](Bench &b) {
                 b.s.ask_members(kNoChat, QStringLiteral("rowan"), false);
                 return quiet([&] { return b.s.members && b.s.members->failed; });
             },
         .why = ""},
        {.op = "app_members",
         .call =
             [](Bench &b) {
                 return said(
                     b.s.app_members(kGroup, std::nullopt, false),
                     [](const AppPage &page) {
                         return page.first.size() == 5 &&
                                std::none_of(page.first.begin(), page.first.end(), [](const AppMember &m) {
                                    return m.mobile_account_id.has_value();
                                });
                     },
                     "five without account ids");
             },
         .refuse = [](Bench &b) { return said(b.s.app_members(kNoChat, std::nullopt, true)); },
         .why = "Чат недоступен."},
    };
    run(b, rows);
}

TEST(StoreTable, Invites) {
    Bench b;
    std::int64_t invite = 0;
    std::string code;
    std::int64_t joined = 0;
    auto titled = [](const std::vector<v1::InviteLink> &links, std::int64_t *id) {
        for (const auto &l : links)
            if (l.title() == "Для старост")
                return *id = l.id(), true;
        return false;
    };
    const std::vector<Row> rows = {
        {.op = "primary_invite",
         .call =
             [&](Bench &b) {
                 return said(
                     b.s.primary_invite(kGroup),
                     [&](const auto &link) { return link && !(code = link->code()).empty(); },
                     "the main link");
             },
         .refuse = [](Bench &b) { return said(b.s.primary_invite(kNoChat)); },
         .why = kNoGroup},
        {.op = "save_invite",
         .call =
             [](Bench &b) {
                 return said(b.s.save_invite(kGroup, std::nullopt, QStringLiteral("Для старост"),
                                             std::nullopt, 5, false, *request_hex()));
             },
         .world = [&](World &w) { return titled(w.invite_links[kGroup], &invite); },
         .refuse =
             [](Bench &b) {
                 return said(
                     b.s.save_invite(kGroup, 12345, QStringLiteral("Нет такой"), std::nullopt, 0, false, ""));
             },
         .why = "Приглашение недоступно."},
        // The demo lists the links and the join requests of any chat: no refusal.
        {.op = "invite_links",
         .call =
             [&](Bench &b) {
                 return said(
                     b.s.invite_links(kGroup, false),
                     [&](const auto &links) {
                         std::int64_t id = 0;
                         return titled(links, &id) && id == invite;
                     },
                     "the saved link");
             }},
        {.op = "invite_joined",
         .call =
             [&](Bench &b) {
                 return said(
                     b.s.invite_joined(invite), [](const auto &people) { return people.empty(); },
                     "nobody yet");
             },
         .refuse = [](Bench &b) { return said(b.s.invite_joined(12345)); },
         .why = "Приглашение недоступно."},
        {.op = "invite_action",
         .call = [&](Bench &b) { return said(b.s.invite_action(kGroup, invite, "revoke")); },
         .world =
             [&](World &w) {
                 for (const auto &l : w.invite_links[kGroup])
                     if (l.id() == invite)
                         return l.revoked();
                 return false;
             },
         .refuse = [&](Bench &b) { return said(b.s.invite_action(kGroup, invite, "renew")); },
         .why = "Неизвестное действие с приглашением."},
        {.op = "join_requests",
         .call =
             [](Bench &b) {
                 return said(
                     b.s.join_requests(kGroup), [](const auto &list) { return list.size() == 2; }, "two");
             }},
        {.op = "decide_requests",
         .call =
             [](Bench &b) {
                 return said(
                     b.s.decide_requests(kGroup, {107}, false, true),
                     [](const auto &refused) { return refused.empty(); }, "none refused");
             },
         .state = [](Bench &b) { return b.row(kGroup).member_count == 6; },
         .stored =
             [](Db &db) {
                 auto c = db.chat(kGroup);
                 return c.member_count() == 6 && c.pending_requests() == 1;
             },
         .refuse = [](Bench &b) { return said(b.s.decide_requests(kNoChat, {105}, false, true)); },
         .why = kNoGroup,
         .kept = [](Db &db) { return db.chat(kGroup).pending_requests() == 1; }},
        // The demo takes back a request that is not there, as the request is gone either way.
        {.op = "cancel_join_request", .call = [](Bench &b) { return said(b.s.cancel_join_request(kGroup)); }},
        {.op = "look_up",
         .call =
             [&](Bench &b) {
                 return said(
                     b.s.look_up(false, code),
                     [](const v1::Response &r) { return r.invite_resolve().conversation_id() == kGroup; },
                     "the group");
             },
         .refuse = [](Bench &b) { return said(b.s.look_up(false, "NoSuchCode")); },
         .why = "Приглашение недействительно."},
        {.op = "join_by",
         .call =
             [&](Bench &b) {
                 return said(
                     b.s.join_by(InviteCode{"TrieQkajshGyicxqml9865c"}),
                     [&](const Joined &j) {
                         return (joined = j.conversation_id) != 0 && !j.community && !j.requested;
                     },
                     "the club joined");
             },
         .state = [&](Bench &b) { return b.s.lists.find_chat(joined) != nullptr; },
         .stored = [&](Db &db) { return db.has_chat(joined); },
         .refuse = [](Bench &b) { return said(b.s.join_by(InviteCode{"NoSuchCode"})); },
         .why = "Приглашение недействительно."},
    };
    run(b, rows);
}

} // namespace
} // namespace wemb::store::table
