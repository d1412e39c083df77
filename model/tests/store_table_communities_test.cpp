// The open community (its administration, members, notices and invitations), communities made, joined
// and left, and calls with the voice channels, each once through the real core over the demo server:
// its success in the store and the world, and one refusal. Communities and calls live in the core's
// memory, not in the database: these rows have no database effect to check but the invitation's
// message.
#include "model/tests/store_table_support.hpp"

namespace wemb::store::table {
namespace {

// Loads a community unless it is the open one.
void open_community(Bench &b, std::int64_t id) {
    if (b.s.community && b.s.community->id == id)
        return;
    b.s.load_community(id);
    EXPECT_TRUE(until([&] { return b.s.community && b.s.community->id == id; }, kBound));
}

const Section *general(const Bench &b) {
    return b.s.community ? b.s.community->section(kGeneral) : nullptr;
}

bool listed(const Store &s, std::int64_t space) {
    return std::any_of(s.lists.spaces.begin(), s.lists.spaces.end(),
                       [&](const SpaceRow &r) { return r.id == space; });
}

const Member *member_shown(const Store &s, std::int64_t id) {
    if (!s.members || s.members->loading)
        return nullptr;
    for (const auto &m : s.members->list)
        if (m.id == id)
            return &m;
    return nullptr;
}

v1::ClientFrame automod(std::int32_t mentions) {
    v1::ClientFrame op;
    op.mutable_space_automod()->set_space_id(kCircle);
    op.mutable_space_automod()->add_words("спам");
    op.mutable_space_automod()->set_max_mentions(mentions);
    return op;
}

TEST(StoreTable, Communities) {
    Bench b;
    const auto in_an_hour = static_cast<std::uint32_t>(QDateTime::currentSecsSinceEpoch() + 3600);
    const auto circle = [](Bench &b) { open_community(b, kCircle); };
    std::int64_t made = 0;
    const std::vector<Row> rows = {
        {.op = "load_community",
         .call = runs([](Store &s) { s.load_community(kCircle); }),
         .state =
             [](Bench &b) {
                 return b.s.community && b.s.community->id == kCircle && b.s.community->owner &&
                        !b.s.community_failed;
             },
         .refuse =
             [](Bench &b) {
                 b.s.load_community(kNoChat);
                 return quiet([&] { return b.s.community_failed && !b.s.community; });
             },
         .why = ""},
        {.op = "edit_community",
         .setup = circle,
         .call =
             [](Bench &b) {
                 return said(
                     b.s.edit_community(QStringLiteral("Настолки по субботам"), std::nullopt, std::nullopt));
             },
         .state =
             [](Bench &b) {
                 return b.s.community && b.s.community->title == QStringLiteral("Настолки по субботам");
             },
         .world = [](World &w) { return w.spaces[kCircle].space.title() == "Настолки по субботам"; },
         .refuse =
             [](Bench &b) {
                 return said(b.s.edit_community(QStringLiteral("  "), std::nullopt, std::nullopt));
             },
         .why = "Введите название сообщества."},
        {.op = "change_community",
         .call =
             [](Bench &b) {
                 return said(
                     b.s.change_community(automod(5), QStringLiteral("Не удалось сохранить автомодерацию")));
             },
         .state =
             [](Bench &b) {
                 return b.s.community && b.s.community->automod.words == std::vector<std::string>{"спам"};
             },
         .refuse =
             [](Bench &b) {
                 return said(
                     b.s.change_community(automod(60), QStringLiteral("Не удалось сохранить автомодерацию")));
             },
         .why = "Упоминаний — от 1 до 50."},
        // The demo takes the rules, and every change of the reader's nickname and notices.
        {.op = "accept_rules",
         .setup = circle,
         .call = [](Bench &b) { return said(b.s.accept_rules()); },
         .state = [](Bench &b) { return b.s.community && b.s.community->rules_accepted; },
         .world = [](World &w) { return w.spaces[kCircle].space.rules_accepted(); }},
        {.op = "set_permissions",
         .setup = circle,
         .call =
             [](Bench &b) {
                 return said(b.s.set_permissions(kGeneral, {Override{QStringLiteral("role"), 4021, 0, 1}}));
             },
         .state = [](Bench &b) { return general(b) && general(b)->overrides.size() == 1; },
         .refuse = [](Bench &b) { return said(b.s.set_permissions(12345, {})); },
         .why = "Канал недоступен."},
        {.op = "notify_section",
         .setup = circle,
         .call = runs([](Store &s) { s.notify_section(kGeneral, QStringLiteral("mentions")); }),
         .state =
             [](Bench &b) {
                 return general(b) &&
                        general(b)->notify == std::optional<QString>(QStringLiteral("mentions"));
             },
         .world =
             [](World &w) {
                 for (const auto &s : w.spaces[kCircle].space.sections())
                     if (s.id() == kGeneral)
                         return s.notify() == "mentions";
                 return false;
             },
         // Refused, the section shows its setting as it was.
         .refuse =
             [](Bench &b) {
                 Said out = b.heard([&] { b.s.notify_section(kGeneral, QStringLiteral("loud")); });
                 if (!general(b) || general(b)->notify != std::optional<QString>(QStringLiteral("mentions")))
                     out.wrong = "the setting was not put back";
                 return out;
             },
         .why = "Такого уровня уведомлений нет."},
        {.op = "change_hearing",
         .call = runs([](Store &s) { s.change_hearing({HearingChange::Muted{true}}); }),
         .state = [](Bench &b) { return b.s.community && b.s.community->is_muted; },
         .world = [](World &w) { return w.spaces[kCircle].muted; }},
        {.op = "set_nickname",
         .call = [](Bench &b) { return said(b.s.set_nickname(QStringLiteral("Ведущий"))); },
         .state =
             [](Bench &b) {
                 const auto *me = member_shown(b.s, kMe);
                 return me && me->name == QStringLiteral("Ведущий");
             },
         .world = [](World &w) { return w.spaces[kCircle].nicknames[w.me] == "Ведущий"; }},
        // Without an answer the mention list is absent; the demo answers every member search.
        {.op = "find_in_community",
         .setup = circle,
         .call =
             [](Bench &b) {
                 return b.none_or(
                     b.s.find_in_community(*b.s.community, *general(b), QStringLiteral("rowan")),
                     [](const std::vector<Member> &found) {
                         return std::any_of(found.begin(), found.end(),
                                            [](const Member &m) { return m.id == 102; });
                     },
                     "Rowan");
             }},
        {.op = "find_space_members",
         .call =
             [](Bench &b) {
                 return said(
                     b.s.find_space_members(kCircle, QString()),
                     [](const auto &found) { return found.size() == 4; }, "the four");
             },
         .refuse = [](Bench &b) { return said(b.s.find_space_members(kNoChat, QString())); },
         .why = "Сообщество недоступно."},
        {.op = "time_out",
         .setup = circle,
         .call = [&](Bench &b) { return said(b.s.time_out(104, in_an_hour)); },
         .state =
             [&](Bench &b) {
                 const auto *m = member_shown(b.s, 104);
                 return m && m->timeout_until == std::optional<std::uint32_t>(in_an_hour);
             },
         .world = [&](World &w) { return w.spaces[kCircle].timeouts[104] == in_an_hour; },
         .refuse = [&](Bench &b) { return said(b.s.time_out(999, in_an_hour)); },
         .why = "Участник не найден."},
        {.op = "remove_from_community",
         .call = [](Bench &b) { return said(b.s.remove_from_community(106, true, std::nullopt)); },
         .state = [](Bench &b) { return member_shown(b.s, kMe) && !member_shown(b.s, 106); },
         .world = [](World &w) { return w.spaces[kCircle].banned.contains(106); },
         .refuse = [](Bench &b) { return said(b.s.remove_from_community(kMe, false, std::nullopt)); },
         .why = "Владельца нельзя исключить."},
        // The demo lists the banned of any community, unbans in any and has no refusal of its log.
        {.op = "space_banned",
         .call =
             [](Bench &b) {
                 return said(
                     b.s.space_banned(kCircle), [](const auto &people) { return people.size() == 2; },
                     "106 and 107");
             }},
        {.op = "space_unban",
         .call = [](Bench &b) { return said(b.s.space_unban(kCircle, 106)); },
         .world = [](World &w) { return !w.spaces[kCircle].banned.contains(106); }},
        {.op = "audit",
         .call =
             [](Bench &b) {
                 return b.none_or(
                     b.s.audit(std::nullopt), [](const auto &entries) { return entries.size() >= 4; },
                     "the log");
             }},
        {.op = "invite_people",
         .call =
             [](Bench &b) {
                 return said(
                     b.s.invite_people({103}),
                     [](const QString &said) { return said == QStringLiteral("Приглашения отправлены"); },
                     "sent");
             },
         .stored =
             [](Db &db) {
                 auto m = db.last(kStudy);
                 return m.has_invite() && m.invite().space_id() == kCircle;
             },
         .refuse =
             [](Bench &b) {
                 std::vector<std::int64_t> crowd(51);
                 std::iota(crowd.begin(), crowd.end(), 2000);
                 return said(b.s.invite_people(crowd));
             },
         .why = "Не больше 50 человек за раз."},
        {.op = "set_photo_of",
         .call = [](Bench &b) { return said(b.s.set_photo_of(kCircle, std::nullopt, true)); },
         .state = [](Bench &b) { return b.s.community && !b.s.community->photo; },
         .world = [](World &w) { return !w.spaces[kCircle].space.has_photo(); },
         .refuse = [](Bench &b) { return said(b.s.set_photo_of(kNoChat, std::nullopt, true)); },
         .why = "Сообщество недоступно."},
        {.op = "look_up",
         .call =
             [](Bench &b) {
                 return said(
                     b.s.look_up(true, "wemb_news"),
                     [](const v1::Response &r) { return r.space_resolve().space_id() == 403; },
                     "the community");
             },
         .refuse = [](Bench &b) { return said(b.s.look_up(true, "no_such_name")); },
         .why = "Сообщество не найдено."},
        {.op = "join_by",
         .call =
             [](Bench &b) {
                 return said(
                     b.s.join_by(PublicName{"wemb_news"}),
                     [](const Joined &j) {
                         return j == Joined{403, true, false};
                     },
                     "the news joined");
             },
         .state = [](Bench &b) { return listed(b.s, 403); },
         .world = [](World &w) { return w.spaces.contains(403); },
         .refuse = [](Bench &b) { return said(b.s.join_by(PublicName{"no_such_name"})); },
         .why = "Сообщество не найдено."},
        {.op = "answer_invite",
         .call =
             [](Bench &b) {
                 return b.none_or(
                     b.s.answer_invite(845, true), [](std::int64_t space) { return space == 403; },
                     "the news");
             },
         .state = [](Bench &b) { return b.s.invite_answers[845] == QStringLiteral("joined"); },
         .world = [](World &w) { return w.find_message(845)->invite().answer() == "joined"; },
         .refuse = [](Bench &b) { return b.none_or(b.s.answer_invite(845, false)); },
         .why = "На приглашение уже ответили."},
        {.op = "create_space",
         .call =
             [&](Bench &b) {
                 return said(
                     b.s.create_space(QStringLiteral("Курс по алгоритмам"), QString(), *request_hex(),
                                      std::nullopt),
                     [&](std::int64_t id) { return (made = id) != 0; }, "a community");
             },
         .state = [&](Bench &b) { return listed(b.s, made); },
         .world = [&](World &w) { return w.spaces.contains(made); },
         .refuse =
             [](Bench &b) {
                 return said(b.s.create_space(QStringLiteral("  "), QString(), *request_hex(), std::nullopt));
             },
         .why = "Введите название и выберите тип сообщества."},
        {.op = "delete_community",
         .call = [&](Bench &b) { return said(b.s.delete_community(made)); },
         .state = [&](Bench &b) { return !listed(b.s, made); },
         .world = [&](World &w) { return !w.spaces.contains(made); },
         .refuse = [](Bench &b) { return said(b.s.delete_community(kNoChat)); },
         .why = "Сообщество недоступно."},
        {.op = "leave_community",
         .call = [](Bench &b) { return said(b.s.leave_community(kClub)); },
         .state = [](Bench &b) { return !listed(b.s, kClub); },
         .world = [](World &w) { return !w.spaces.contains(kClub); },
         .refuse = [](Bench &b) { return said(b.s.leave_community(kNoChat)); },
         .why = "Сообщество недоступно."},
    };
    run(b, rows);
}

TEST(StoreTable, Calls) {
    Bench b;
    std::string call, busy, room;
    std::vector<std::string> others;
    auto ended = [](World &w, const std::string &id, const std::string &why) {
        return w.calls[id].state() == "ended" && w.calls[id].end_reason() == why;
    };
    auto in_room = [](World &w, const std::string &id, const std::string &who) {
        const auto &people = w.calls[id].people();
        return std::any_of(people.begin(), people.end(),
                           [&](const v1::VoicePerson &p) { return p.id() == who; });
    };
    auto lounge = [](Bench &b) -> const VoiceCall * {
        const auto *s = b.s.community ? b.s.community->section(kLounge) : nullptr;
        return s && s->call ? &*s->call : nullptr;
    };
    const std::vector<Row> rows = {
        {.op = "call_start",
         .call =
             [&](Bench &b) {
                 return said(
                     b.s.call_start(kOskar, false),
                     [&](const auto &started) {
                         return !(call = started.first).empty() && started.second == "active";
                     },
                     "an active call");
             },
         .world = [&](World &w) { return w.calls[call].callee() == "106"; },
         .refuse = [](Bench &b) { return said(b.s.call_start(kNoChat, false)); },
         .why = "Чат недоступен."},
        {.op = "call_join",
         .call =
             [&](Bench &b) {
                 return said(
                     b.s.call_join(call), [](const v1::CallJoinResult &j) { return !j.token().empty(); },
                     "a token");
             },
         .refuse = [](Bench &b) { return said(b.s.call_join("no-such-call")); },
         .why = "Звонок недоступен."},
        // The demo ends, declines and leaves any call, those it does not know included.
        {.op = "call_finish",
         .call = runs([&](Store &s) { s.call_finish(call, false); }),
         .world = [&](World &w) { return ended(w, call, "hangup"); }},
        {.op = "call_busy",
         .setup =
             [&](Bench &b) {
                 auto started = wait(b.s.call_start(kRowan, true));
                 ASSERT_TRUE(started && *started);
                 busy = (*started)->first;
             },
         .call = runs([&](Store &s) { s.call_busy(busy); }),
         .world = [&](World &w) { return ended(w, busy, "busy"); }},
        {.op = "voice_start",
         .setup = [](Bench &b) { open_community(b, kCircle); },
         .call =
             [&](Bench &b) {
                 return said(
                     b.s.voice_start(kLounge),
                     [&](const VoiceCall &v) {
                         room = v.id.toStdString();
                         others.clear();
                         for (std::size_t i = 1; i < v.people.size(); ++i)
                             others.push_back(v.people[i].id.toStdString());
                         return v.people.size() == 3 && v.people.front().id == QStringLiteral("101");
                     },
                     "the account and two more");
             },
         .state = [&](Bench &b) { return lounge(b) && lounge(b)->id.toStdString() == room; },
         .refuse = [](Bench &b) { return said(b.s.voice_start(kNoChat)); },
         .why = "Чат недоступен."},
        {.op = "call_mute",
         .call = [&](Bench &b) { return said(b.s.call_mute(room, others[0], false)); },
         .refuse = [&](Bench &b) { return said(b.s.call_mute(room, "12345", false)); },
         .why = "Участника нет в этом канале."},
        {.op = "call_deafen",
         .call = [&](Bench &b) { return said(b.s.call_deafen(room, others[0], false)); },
         .refuse = [&](Bench &b) { return said(b.s.call_deafen(room, "12345", false)); },
         .why = "Участника нет в этом канале."},
        {.op = "call_move",
         .call = [&](Bench &b) { return said(b.s.call_move(room, others[0], kGame)); },
         .world =
             [&](World &w) {
                 return !in_room(w, room, others[0]) && in_room(w, "demo-voice-425", others[0]);
             },
         .refuse = [&](Bench &b) { return said(b.s.call_move(room, "12345", kGame)); },
         .why = "Участника нет в этом канале."},
        {.op = "call_kick",
         .call = [&](Bench &b) { return said(b.s.call_kick(room, others[1])); },
         .world = [&](World &w) { return !in_room(w, room, others[1]); },
         .refuse = [&](Bench &b) { return said(b.s.call_kick(room, "12345")); },
         .why = "Участника нет в этом канале."},
        {.op = "call_leave",
         .call = runs([&](Store &s) { s.call_leave(room); }),
         .state =
             [&](Bench &b) {
                 const auto *v = lounge(b);
                 return v && std::none_of(v->people.begin(), v->people.end(),
                                          [](const VoicePerson &p) { return p.id == QStringLiteral("101"); });
             },
         .world = [&](World &w) { return !in_room(w, room, "101"); }},
    };
    run(b, rows);
}

} // namespace
} // namespace wemb::store::table
