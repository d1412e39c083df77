// The open community: its loads (the newest answer wins), the changes that reload it, its
// administration, member and mention search, and the photos of groups and communities.
#include "model/tests/store_ops_support.hpp"
#include "proto/rules/audit_log.hpp"

#include <QSignalSpy>

namespace wemb::store {
namespace {

using namespace testing;

Community open_community(std::int64_t id) {
    v1::Space space;
    space.set_id(id);
    space.set_title("Клуб");
    return Community::from(space);
}

TEST(StoreCommunity, LoadsAndTheirFailures) {
    Ops f;
    f.store->load_community(402);
    expect_frame(f.sent(), "space_get { space_id: 402 }");
    EXPECT_FALSE(f.store->community_failed);
    f.answer(R"(space_get { id: 402 title: "Клуб" })");
    ASSERT_TRUE(f.store->community);
    EXPECT_EQ(f.store->community->title, "Клуб");
    EXPECT_EQ(f.store->community_revision, 1u);
    EXPECT_EQ(f.core().refreshes, 0) << "a load asks for no refresh";

    // A failed reload drops the copy that was shown.
    for (auto fail : std::vector<std::function<void()>>{
             [&] { f.fail("timeout"); }, [&] { f.refuse("Нет доступа"); }, [&] { f.answer("typing { }"); },
             [&] { f.reply_bytes(std::string("\xff")); }}) {
        f.store->community = open_community(402);
        f.store->load_community(402);
        fail();
        EXPECT_FALSE(f.store->community);
        EXPECT_TRUE(f.store->community_failed);
    }
    EXPECT_EQ(f.store->community_revision, 5u);
    f.store->load_community(402);
    EXPECT_FALSE(f.store->community_failed) << "the failure notice goes while the next load runs";
    EXPECT_FALSE(f.store->community);

    // Overlapping loads: only the answer to the newest is applied, in either order of arrival.
    f.core().requests.clear();
    f.store->load_community(402);
    auto older = std::move(f.core().requests.back());
    f.core().requests.pop_back();
    f.store->load_community(403);
    f.answer("space_get { id: 403 }");
    v1::ServerFrame late;
    late.mutable_response()->mutable_space_get()->set_id(402);
    older.done(wemb_proto::encode(late));
    settle();
    EXPECT_EQ(f.store->community->id, 403);

    f.store->load_community(404);
    older = std::move(f.core().requests.back());
    f.core().requests.pop_back();
    f.store->load_community(405);
    late.mutable_response()->mutable_space_get()->set_id(404);
    older.done(wemb_proto::encode(late));
    settle();
    EXPECT_EQ(f.store->community->id, 403) << "the older answer is dropped";
    f.answer("space_get { id: 405 }");
    EXPECT_EQ(f.store->community->id, 405);

    Fixture none;
    QSignalSpy changed(none.store.get(), &Store::changed);
    none.store->load_community(402);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(none.store->community_revision, 0u);
}

TEST(StoreCommunity, ChangesReloadTheCommunityOpenWhenTheyStarted) {
    struct Case {
        const char *what;
        std::function<Answer<Ack>(Store &)> call;
        std::string frame;
        QString failure;
        bool members;
    };
    Override all;
    all.target_kind = QStringLiteral("role");
    all.target_id = 9;
    all.allow = ~SpacePermissions{0};
    all.deny = 0x1'0000'0004;
    const std::vector<Case> cases = {
        {"overrides cut to 32 bits", [all](Store &s) { return s.set_permissions(7, {all}); },
         R"(section_permissions { space_id: 402 section_id: 7
            overrides { target_kind: "role" target_id: 9 allow: -1 deny: 4 } })",
         "Не удалось сохранить права", false},
        {"remove: no ban, no until",
         [](Store &s) { return s.remove_from_community(5, false, 1'800'000'000); },
         "space_remove { space_id: 402 user_id: 5 }", "Не удалось исключить", true},
        {"ban until", [](Store &s) { return s.remove_from_community(5, true, 1'800'000'000); },
         "space_remove { space_id: 402 user_id: 5 ban: true until: 1800000000 }", "Не удалось заблокировать",
         true},
        {"time-out", [](Store &s) { return s.time_out(5, 1'800'000'000); },
         "space_member { space_id: 402 user_id: 5 timeout_until: 1800000000 }", "Не удалось запретить писать",
         true},
        {"time-out lifted", [](Store &s) { return s.time_out(5, 0); },
         "space_member { space_id: 402 user_id: 5 timeout_until: 0 }", "Не удалось снять тайм-аут", true},
        {"nickname", [](Store &s) { return s.set_nickname(QStringLiteral("Тим")); },
         R"(space_edit { space_id: 402 nickname: "Тим" })", "Не удалось изменить ник", true},
        {"a role through the runner",
         [](Store &s) {
             return s.change_community(frame("role_delete { space_id: 402 role_id: 3 }"),
                                       QStringLiteral("Не удалось удалить роль"));
         },
         "role_delete { space_id: 402 role_id: 3 }", "Не удалось удалить роль", false},
    };
    for (const auto &c : cases) {
        Ops f;
        f.store->community = open_community(402);
        auto outcome = hold(c.call(*f.store));
        expect_frame(f.sent(), c.frame);
        f.store->community = open_community(403); // another community opened meanwhile
        f.answer("typing { }");
        ASSERT_TRUE(*outcome) << c.what;
        EXPECT_TRUE(**outcome) << c.what;
        EXPECT_EQ(f.core().refreshes, 0) << c.what;
        if (c.members) {
            expect_frame(f.sent(), "space_members { space_id: 402 }");
            f.core().requests.pop_back();
        }
        expect_frame(f.sent(), "space_get { space_id: 402 }");

        // An answer that does not read is no proof of the change: a failure, and no reload.
        f.core().requests.clear();
        outcome = hold(c.call(*f.store));
        f.reply_bytes(std::string("\xff\x01"));
        EXPECT_EQ((**outcome).error(), c.failure) << c.what;
        EXPECT_TRUE(f.core().requests.empty()) << c.what;
        outcome = hold(c.call(*f.store));
        f.fail("timeout");
        EXPECT_EQ((**outcome).error(), c.failure) << c.what;
        outcome = hold(c.call(*f.store));
        f.refuse("Нет прав");
        EXPECT_EQ((**outcome).error(), "Нет прав") << c.what;

        f.store->community.reset();
        outcome = hold(c.call(*f.store));
        EXPECT_EQ((**outcome).error(), "Нет соединения") << c.what;
        EXPECT_TRUE(f.core().requests.empty()) << c.what << ": nothing is sent without an open community";
    }
}

TEST(StoreCommunity, Administration) {
    Ops f;
    auto made = hold(f.store->create_space(QStringLiteral("Клуб"), QString(), "id-1", std::nullopt));
    expect_frame(f.sent(), R"(space_create { kind: "community" template: "empty" title: "Клуб"
                              client_request_id: "id-1" })");
    f.answer("space_create { id: 402 }");
    EXPECT_EQ(***made, 402);
    made = hold(f.store->create_space(QStringLiteral("Клуб"), QStringLiteral("О нас"), "id-2",
                                      QStringLiteral("club")));
    expect_frame(f.sent(), R"(space_create { kind: "community" template: "empty" title: "Клуб" about: "О нас"
                              public_name: "club" client_request_id: "id-2" })");
    f.answer("typing { }");
    EXPECT_EQ((**made).error(), "Не удалось создать сообщество. Проверьте соединение.");

    // Editing needs an open community; it is never sent for id 0.
    auto edited = hold(f.store->edit_community(QStringLiteral("Новое"), std::nullopt, QString()));
    EXPECT_EQ((**edited).error(), "Нет соединения");
    EXPECT_TRUE(f.core().requests.empty());
    f.store->community = open_community(402);
    edited = hold(f.store->edit_community(QStringLiteral("Новое"), std::nullopt, QString()));
    expect_frame(f.sent(), R"(space_edit { space_id: 402 title: "Новое" public_name: "" })");
    f.answer("typing { }");
    EXPECT_TRUE(**edited);
    expect_frame(f.sent(), "space_get { space_id: 402 }");
    f.answer("space_get { id: 402 }");

    auto banned = hold(f.store->space_banned(402));
    expect_frame(f.sent(), "space_banned { space_id: 402 }");
    f.answer("typing { }");
    EXPECT_TRUE((**banned)->empty()) << "another kind of answer is an empty list";
    banned = hold(f.store->space_banned(402));
    f.reply(v1::Response{});
    EXPECT_EQ((**banned).error(), "Не удалось загрузить список.");
    banned = hold(f.store->space_banned(402));
    f.answer("space_banned { users { id: 3 } }");
    EXPECT_EQ((**banned)->size(), 1u);

    struct Simple {
        std::function<Answer<Ack>(Store &)> call;
        std::string frame;
        QString failure;
        // Leaving and deleting list the communities again before they answer, so the rail drops it.
        bool relists = false;
    };
    for (const auto &c :
         std::vector<Simple>{{[](Store &s) { return s.delete_community(402); },
                              "space_delete { space_id: 402 }", "Не удалось удалить сообщество", true},
                             {[](Store &s) { return s.leave_community(402); },
                              "space_leave { space_id: 402 }", "Не удалось покинуть сообщество", true},
                             {[](Store &s) { return s.space_unban(402, 3); },
                              "space_unban { space_id: 402 user_id: 3 }", "Не удалось разблокировать"}}) {
        auto done = hold(c.call(*f.store));
        expect_frame(f.sent(), c.frame);
        f.answer("typing { }");
        if (c.relists) {
            EXPECT_FALSE(done->has_value()) << c.frame;
            expect_frame(f.sent(), "list { }");
            f.fail("timeout");
        }
        EXPECT_TRUE(**done) << c.frame;
        done = hold(c.call(*f.store));
        f.fail("timeout");
        EXPECT_EQ((**done).error(), c.failure);
        EXPECT_EQ(f.core().requests.size(), 0u) << "a failure lists nothing";
    }

    // Rules accepted after another community was opened mark nothing.
    auto accepted = hold(f.store->accept_rules());
    expect_frame(f.sent(), "space_accept_rules { space_id: 402 }");
    f.answer("typing { }");
    EXPECT_TRUE(**accepted);
    EXPECT_TRUE(f.store->community->rules_accepted);
    EXPECT_EQ(f.core().requests.size(), 0u) << "no reload after accepting";
    f.store->community = open_community(402);
    accepted = hold(f.store->accept_rules());
    f.store->community = open_community(403);
    f.answer("typing { }");
    EXPECT_FALSE(f.store->community->rules_accepted);
    accepted = hold(f.store->accept_rules());
    f.fail("timeout");
    EXPECT_EQ((**accepted).error(), "Не удалось принять правила");

    auto page = hold(f.store->audit(77));
    expect_frame(f.sent(), "space_audit { space_id: 403 before_id: 77 }");
    f.answer(R"(space_audit { entries { id: 76 action: "ban" } entries { id: 75 action: "kick" } })");
    EXPECT_EQ((**page)->size(), 2u);
    // A server's page of ten thousand entries, the newest with names of a megabyte: the page the
    // protocol allows, each name and the action cut to its line.
    page = hold(f.store->audit(std::nullopt));
    v1::Response hostile;
    const std::string name(1 << 20, 'n');
    for (int id = 10'000; id > 0; --id) {
        auto &e = *hostile.mutable_space_audit()->add_entries();
        e.set_id(id);
        e.set_actor_name(id == 10'000 ? name : "n");
        e.set_target_name(id == 10'000 ? name : "n");
        e.set_action(id == 10'000 ? name : "members");
    }
    // Its payload of ten thousand keys, a nested value of a thousand more and a megabyte's text: what
    // the lines read stays (the reason as its line, the nested value as present), the rest goes.
    auto &payload = *hostile.mutable_space_audit()->mutable_entries(0)->mutable_payload()->mutable_fields();
    payload["reason"].set_string_value(name);
    auto &nested = *payload["owner"].mutable_struct_value()->mutable_fields();
    for (int i = 0; i < 1'000; ++i)
        nested["k" + std::to_string(i)].set_number_value(i);
    for (int i = 0; i < 10'000; ++i)
        payload["key" + std::to_string(i)].set_number_value(i);
    f.reply(hostile);
    ASSERT_EQ((**page)->size(), std::size_t(wemb_proto::rules::audit::kPageSize));
    const auto &newest = (**page)->front();
    EXPECT_EQ(newest.id(), 10'000);
    const std::string cut = std::string(kLineCharacters, 'n') + "\u2026";
    EXPECT_EQ(newest.actor_name(), cut);
    EXPECT_EQ(newest.target_name(), cut);
    EXPECT_EQ(newest.action(), cut);
    ASSERT_TRUE(newest.has_payload());
    EXPECT_LE(newest.payload().fields_size(), 64);
    if (newest.payload().fields().count("owner")) {
        EXPECT_TRUE(wemb_proto::rules::audit::payload_text(newest, "owner").has_value());
        EXPECT_EQ(newest.payload().fields().at("owner").struct_value().fields_size(), 0);
    }
    if (newest.payload().fields().count("reason")) {
        EXPECT_EQ(newest.payload().fields().at("reason").string_value(), cut);
    }
    // What the page keeps is what it shows, not the room of the megabytes and keys it was cut from.
    std::size_t used = 0;
    for (const auto &e : ***page)
        used += e.SpaceUsedLong();
    EXPECT_LT(used, std::size_t(64) << 10);
    page = hold(f.store->audit(std::nullopt));
    f.refuse("Нет прав");
    EXPECT_FALSE(**page);
    f.store->community.reset();
    page = hold(f.store->audit(std::nullopt));
    EXPECT_FALSE(**page);
}

TEST(StoreCommunity, MentionCandidatesAndMemberSearch) {
    Ops f;
    f.batch({{"connection", connected(1)}});
    f.core().requests.clear();
    Community club = open_community(402);
    for (int i = 1; i <= 5; ++i) {
        CommunityRole role;
        role.id = 10 + i;
        role.name = i == 3 ? QStringLiteral("Модераторы") : QStringLiteral("Admins %1").arg(i);
        role.mentionable = i % 2 == 0;
        club.roles.push_back(role);
    }
    Section channel;
    channel.id = 7;
    const std::string page = R"(space_members { members { id: 2 name: "Б" } members { id: 1 name: "Я" }
        members { id: 3 } members { id: 4 } members { id: 5 } members { id: 6 } members { id: 8 } })";
    struct Case {
        const char *what;
        SpacePermissions rights;
        QString typed;
        std::string query;
        std::vector<std::int64_t> ids;
    };
    const std::vector<Case> cases = {
        {"no rights: only mentionable roles", 0, "Adm", R"(query: "Adm")", {-12, -14, 2, 3, 4, 5, 6}},
        {"mention everyone: any role", 0x2000, "Adm", R"(query: "Adm")", {-11, -12, -14, 2, 3, 4, 5, 6}},
        {"an administrator, nothing typed", 0x40000000, "", "", {0, -11, -12, -13, 2, 3, 4, 5, 6}},
    };
    for (const auto &c : cases) {
        channel.rights = c.rights;
        auto found = hold(f.store->find_in_community(club, channel, c.typed));
        expect_frame(f.sent(), "space_members { space_id: 402 " + c.query + " }");
        f.answer(page);
        ASSERT_TRUE(**found) << c.what;
        std::vector<std::int64_t> ids;
        for (const auto &m : ***found)
            ids.push_back(m.id);
        EXPECT_EQ(ids, c.ids) << c.what;
    }
    channel.rights = 0x2000;
    auto found = hold(f.store->find_in_community(club, channel, QString()));
    f.refuse("Нет прав");
    EXPECT_FALSE(**found) << "a failed search offers nothing, not even everyone";

    std::string cut;
    for (int i = 0; i < 64; ++i)
        cut += "я";
    struct Query {
        QString typed;
        std::string query;
    };
    for (const auto &q : std::vector<Query>{{"  Vodi  ", R"(query: "Vodi")"},
                                            {"   ", ""},
                                            {QString(100, QChar(u'я')), "query: \"" + cut + "\""}}) {
        auto people = hold(f.store->find_space_members(402, q.typed));
        expect_frame(f.sent(), "space_members { space_id: 402 " + q.query + " }");
        f.answer(page);
        EXPECT_EQ((**people)->size(), 7u) << "the reader and every member are kept";
    }
    auto people = hold(f.store->find_space_members(402, "x"));
    f.answer("typing { }");
    EXPECT_EQ((**people).error(), "Не удалось найти участников");
    people = hold(f.store->find_space_members(402, "x"));
    f.refuse("Нет прав");
    EXPECT_EQ((**people).error(), "Нет прав");
}

TEST(StoreCommunity, PhotosUploadThenEdit) {
    Ops f;
    auto removed = hold(f.store->set_photo_of(402, std::nullopt, true));
    EXPECT_TRUE(f.media->uploads.empty());
    expect_frame(f.sent(), "space_edit { space_id: 402 remove_photo: true }");
    f.answer("typing { }");
    EXPECT_TRUE(**removed);
    expect_frame(f.sent(), "space_get { space_id: 402 }"); // a community is reloaded
    f.core().requests.clear();

    auto set = hold(f.store->set_photo_of(5, std::string("jpeg"), false));
    EXPECT_TRUE(f.core().requests.empty()) << "the edit waits for the upload";
    ASSERT_EQ(f.media->uploads.size(), 1u);
    const auto [id, chat, bytes, done] = std::move(f.media->uploads.front());
    f.media->uploads.pop_front();
    EXPECT_EQ(chat, 5);
    EXPECT_EQ(bytes, "jpeg");
    EXPECT_EQ(id.size(), 36u);
    done({});
    settle();
    expect_frame(f.sent(), R"(group_edit { conversation_id: 5 photo_upload_id: ")" + id + R"(" })");
    f.answer("typing { }");
    EXPECT_TRUE(**set);
    EXPECT_TRUE(f.core().requests.empty()) << "a group is not reloaded";

    auto big = hold(f.store->set_photo_of(5, std::string("jpeg"), false));
    ASSERT_EQ(f.media->uploads.size(), 1u);
    EXPECT_NE(std::get<0>(f.media->uploads.front()), id) << "each upload has its own id";
    std::get<3>(f.media->uploads.front())(std::unexpected(QStringLiteral("Фото слишком большое")));
    f.media->uploads.clear();
    settle();
    EXPECT_EQ((**big).error(), "Фото слишком большое");
    EXPECT_TRUE(f.core().requests.empty());

    auto refused = hold(f.store->set_photo_of(402, std::nullopt, true));
    f.fail("timeout");
    EXPECT_EQ((**refused).error(), "Не удалось сменить фото");

    f.store->media.reset();
    auto none = hold(f.store->set_photo_of(402, std::nullopt, true));
    EXPECT_EQ((**none).error(), "Нет соединения");
    EXPECT_TRUE(f.core().requests.empty());
}

} // namespace
} // namespace wemb::store
