// The group operations on a demo world, and one group change over the in-memory link.
#include "demo/operations/families.hpp"
#include "demo/tests/util.hpp"

#include <algorithm>
#include <functional>
#include <sstream>

namespace wemb_demo::testing::ops_groups {
namespace {

using operations::Outcome;
using state::Id;
using Fill = std::function<void(v1::ClientFrame &)>;

// The callable both selects the operation, by touching its mutable_...() field, and fills it in. A
// callable that does nothing yields a frame with no operation.
v1::ClientFrame frame_of(const Fill &fill) {
    v1::ClientFrame f;
    fill(f);
    return f;
}

// Changes are made directly in the world passed in. Tests that compare before and after therefore
// take their fingerprint before this call.
Outcome apply(state::State &world, const Fill &fill) {
    return operations::handle(world, frame_of(fill));
}

// Everything a group operation may touch, as one comparable text.

bool quiet(const Outcome &o) {
    return o.changes.empty() && o.calls.empty() && o.typing.empty() && o.effects.empty();
}

// Walks back from the end and decides on the chat's last message: if that one is an ordinary
// message the result is nullptr, even when older service messages exist. A non-null result thus
// also shows that nothing was written after it. The pointer leads into the message list, so do not
// keep it across an operation that adds or removes messages.
const v1::Message *last_service(const state::State &s, Id chat) {
    for (auto it = s.messages.rbegin(); it != s.messages.rend(); ++it)
        if (it->conversation_id() == chat)
            return it->has_service() ? &*it : nullptr;
    return nullptr;
}

// Meant for comparing before and after. Together with last_service it tells one service message
// from two, or a new one from an old one.
std::size_t services_in(const state::State &s, Id chat) {
    return std::count_if(s.messages.begin(), s.messages.end(), [&](const v1::Message &m) {
        return m.conversation_id() == chat && m.has_service();
    });
}

// The test framework builds a new fixture for each test, so a test may change its world freely and
// no order between tests matters.
class GroupsTest : public ::testing::Test {
protected:
    GroupsTest() : world(make_world(quiet_options())) {}

    // at() throws for an unknown id, which fails the test instead of silently adding an empty
    // group as operator[] would. The reference shows the live state, so it also sees later
    // changes.
    const state::GroupState &group(Id id) { return world.groups.at(id); }

    // A fresh group owned by the account with Rowan and Grimsworth (member rights 15).
    Id own_group() {
        // The id comes from the world's counter, so tests use the returned value and do not write
        // it out. The response is read without a check: if creation fails, the calling test cannot
        // go on sensibly.
        auto o = apply(world, [](auto &f) {
            auto *r = f.mutable_group_create();
            r->set_title("Свои");
            r->add_user_ids(102);
            r->add_user_ids(103);
        });
        return o.response->group_create().conversation().id();
    }

    // Returns a copy because the outcome ends with this function. An empty query leaves the field
    // unset, which asks for the whole list.
    v1::GroupMembersResult members(Id chat, std::string query = "") {
        auto o = apply(world, [&](auto &f) {
            f.mutable_group_members()->set_conversation_id(chat);
            if (!query.empty())
                f.mutable_group_members()->set_query(query);
        });
        return o.response->group_members();
    }

    state::State world;
};

// One row of the table below: a request that must be refused, and the exact code and text of the
// refusal. The name serves only to mark a failure.
struct Refusal {
    const char *name;
    Fill fill;
    std::int32_t code;
    std::string text;
};

TEST_F(GroupsTest, RefusalsChangeNothingAndPushNothing) {
    const std::string no_group = "Группа недоступна.";
    const std::string no_member = "Участник не найден.";
    const std::string owner = "Владельца нельзя исключить.";
    const std::string no_title = "Введите название группы.";
    const std::string slow = "Медленный режим: выключен, 10 или 30 секунд, 1, 5 или 15 минут, 1 час.";
    const std::vector<Refusal> table = {
        {"add to unknown group", [](auto &f) { f.mutable_group_add()->set_conversation_id(999); }, 404,
         no_group},
        {"remove in unknown group", [](auto &f) { f.mutable_group_remove()->set_conversation_id(999); }, 404,
         no_group},
        {"leave unknown group", [](auto &f) { f.mutable_group_leave()->set_conversation_id(201); }, 404,
         no_group},
        {"edit unknown group", [](auto &f) { f.mutable_group_edit()->set_conversation_id(999); }, 404,
         no_group},
        {"delete unknown group", [](auto &f) { f.mutable_group_delete()->set_conversation_id(999); }, 404,
         no_group},
        {"info of a dialog", [](auto &f) { f.mutable_group_info()->set_conversation_id(201); }, 404,
         no_group},
        {"members of unknown group", [](auto &f) { f.mutable_group_members()->set_conversation_id(999); },
         404, no_group},
        {"restrict in unknown group", [](auto &f) { f.mutable_restrict_member()->set_conversation_id(999); },
         404, no_group},
        {"moderate in unknown group", [](auto &f) { f.mutable_moderate_member()->set_conversation_id(999); },
         404, no_group},
        {"remove a non-member",
         [](auto &f) {
             // 107 is a person of the world but not a member of 206, so the refusal concerns
             // membership and not an unknown person.
             f.mutable_group_remove()->set_conversation_id(206);
             f.mutable_group_remove()->set_user_id(107);
         },
         404, no_member},
        {"role of a non-member",
         [](auto &f) {
             f.mutable_group_role()->set_conversation_id(206);
             f.mutable_group_role()->set_user_id(107);
             f.mutable_group_role()->set_role("admin");
         },
         404, no_member},
        {"remove the owner",
         [](auto &f) {
             f.mutable_group_remove()->set_conversation_id(206);
             f.mutable_group_remove()->set_user_id(103);
             // With the ban requested as well, the owner check has to come before the ban is
             // recorded.
             f.mutable_group_remove()->set_ban(true);
         },
         403, owner},
        {"moderate the owner",
         [](auto &f) {
             // This request breaks two rules, deleting all of the owner's messages and banning the
             // owner. The text about exclusion is expected, so the measure is checked before the
             // deletion, and nothing may have been deleted by then.
             auto *r = f.mutable_moderate_member();
             r->set_conversation_id(206);
             r->set_user_id(103);
             r->set_delete_all(true);
             r->set_action("ban");
         },
         403, owner},
        {"all of the owner's messages",
         [](auto &f) {
             // Without an action the same deletion is refused with its own text. Asking for a
             // report as well does not help.
             auto *r = f.mutable_moderate_member();
             r->set_conversation_id(206);
             r->set_user_id(103);
             r->set_delete_all(true);
             r->set_report(true);
         },
         403, "Сообщения владельца удаляются только по одному."},
        {"restrict the owner",
         [](auto &f) {
             // A single message may be named here, but the refused restriction stops the whole
             // request, so message 862 has to stay.
             auto *r = f.mutable_moderate_member();
             r->set_conversation_id(206);
             r->set_user_id(103);
             r->set_message_id(862);
             r->set_action("restrict");
         },
         403, "Владельца нельзя ограничить."},
        {"restrict an admin",
         [](auto &f) {
             // 101 is the account, an admin of this group. A restriction on an admin requires
             // taking the role away first.
             f.mutable_restrict_member()->set_conversation_id(206);
             f.mutable_restrict_member()->set_user_id(101);
         },
         403, "Сначала разжалуйте администратора."},
        {"restrict the owner",
         [](auto &f) {
             // This operation answers for the owner with the admin's text, while the moderation
             // request above has a text of its own.
             f.mutable_restrict_member()->set_conversation_id(206);
             f.mutable_restrict_member()->set_user_id(103);
         },
         403, "Сначала разжалуйте администратора."},
        {"create with a blank title",
         [](auto &f) {
             // A tab and a no-break space count as blank too. Trimming the ASCII space alone would
             // let this title through.
             f.mutable_group_create()->set_title(" \t\u00a0");
             f.mutable_group_create()->add_user_ids(102);
         },
         400, no_title},
        {"edit to a blank title",
         [](auto &f) {
             // The new description is valid on its own but must not be stored when the title next
             // to it is refused.
             f.mutable_group_edit()->set_conversation_id(206);
             f.mutable_group_edit()->set_title("  ");
             f.mutable_group_edit()->set_about("новое");
         },
         400, no_title},
        // The slow mode is checked before anything is written: the title stays too.
        {"edit with slow mode 45 and a title",
         [](auto &f) {
             auto *r = f.mutable_group_edit();
             r->set_conversation_id(206);
             r->set_title("Новое имя");
             r->set_slow_mode(45);
             r->set_about("новое");
         },
         400, slow},
        {"readers of an unknown message", [](auto &f) { f.mutable_readers()->set_message_id(5); }, 404,
         "Сообщение недоступно."},
        {"readers of a dialog message", [](auto &f) { f.mutable_readers()->set_message_id(902); }, 404,
         "Сообщение недоступно."},
        {"readers of another's message", [](auto &f) { f.mutable_readers()->set_message_id(861); }, 403,
         "Кто прочитал, видит только автор."},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        // A world of its own for every row, so a row that wrongly changed something cannot hide or
        // cause a failure in the next one.
        auto local = make_world(quiet_options());
        const auto before = fingerprint(local);
        auto o = apply(local, row.fill);
        ASSERT_TRUE(o.response && o.response->has_error());
        EXPECT_EQ(o.response->error().code(), row.code);
        EXPECT_EQ(o.response->error().message(), row.text);
        // These refusals consist of code and text; the optional reason stays unset.
        EXPECT_FALSE(o.response->error().has_reason());
        EXPECT_TRUE(quiet(o));
        // Equality with the state before the request is the main point of the table: checks have
        // to run ahead of the first write.
        EXPECT_EQ(fingerprint(local), before);
    }

    auto other = frame_of([](auto &f) { f.mutable_invite_links(); });
    // Goes to the group family directly, past the dispatcher, with an operation that is not one of
    // its own.
    auto refused = operations::groups::handle(world, other);
    ASSERT_TRUE(refused.response->has_error());
    EXPECT_EQ(refused.response->error().code(), 400);
    EXPECT_EQ(refused.response->error().message(), "В демонстрации это пока недоступно.");
}

TEST_F(GroupsTest, CreateKeepsKnownPeopleAndRemembersItsRequestId) {
    // Ids are given out by this counter. The test counts from its starting value and so does not
    // depend on how many messages the demo world has.
    const Id counter = world.last_message_id;
    auto o = apply(world, [](auto &f) {
        auto *r = f.mutable_group_create();
        r->set_title("  Походы  ");
        r->add_user_ids(104);
        r->add_user_ids(9999); // nobody
        r->add_user_ids(102);
        r->set_client_request_id("req-1");
    });
    ASSERT_TRUE(o.response && o.response->has_group_create());
    EXPECT_TRUE(quiet(o));
    const auto &result = o.response->group_create();
    // Creating a group takes two ids in a row: counter + 1 for the chat and counter + 2, written
    // below as id + 1, for the service message about it.
    const Id id = counter + 1;
    EXPECT_EQ(result.conversation().id(), id);
    // The unknown person 9999 is dropped without a word. The refused list is not where it appears.
    EXPECT_TRUE(result.refused().empty());
    EXPECT_EQ(result.conversation().name(), "Походы");
    EXPECT_EQ(result.conversation().kind(), "group");
    EXPECT_EQ(result.conversation().role(), "owner");
    EXPECT_EQ(result.conversation().rights(), 255);
    // The account, 104 and 102.
    EXPECT_EQ(result.conversation().member_count(), 3); // refreshed
    EXPECT_EQ(result.conversation().last_id(), id + 1);
    EXPECT_EQ(world.conversations.front().id(), id);

    const auto &g = group(id);
    // The creator comes first, then the people in the order of the request, not sorted by id. The
    // order matters later, when an owner leaves.
    EXPECT_EQ(g.members, (std::vector<Id>{101, 104, 102}));
    EXPECT_EQ(g.owner, 101);
    EXPECT_EQ(g.member_rights, 15);
    EXPECT_TRUE(g.history_visible);

    const auto *created = last_service(world, id);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->id(), id + 1);
    EXPECT_EQ(created->sender_id(), 101);
    EXPECT_EQ(created->created_at(), kClock);
    EXPECT_EQ(created->service().type(), "create");
    EXPECT_EQ(created->service().title(), "Походы");
    // The service message names those who were brought in. The creator is its sender and is not
    // repeated in the list.
    EXPECT_EQ(std::vector<Id>(created->service().users().begin(), created->service().users().end()),
              (std::vector<Id>{104, 102}));
    // Logged for catch-up.
    ASSERT_EQ(world.events[id].size(), 1u);
    // The creation is the new chat's first logged event, and its copy of the message lets a client
    // catch up on it.
    EXPECT_EQ(world.events[id][0].kind(), "message");
    EXPECT_EQ(world.events[id][0].message().id(), id + 1);

    // A repeat answers the first group and takes no id.
    const auto before = fingerprint(world);
    // The title differs from the first request, yet the same group comes back: the request id
    // alone decides. This lets a client repeat a request whose answer got lost without making a
    // second group.
    auto again = apply(world, [](auto &f) {
        f.mutable_group_create()->set_title("Другое");
        f.mutable_group_create()->set_client_request_id("req-1");
    });
    EXPECT_EQ(again.response->group_create().conversation().id(), id);
    EXPECT_EQ(again.response->group_create().conversation().name(), "Походы");
    EXPECT_EQ(fingerprint(world), before);

    // Without a request id every request makes a group; nobody known: the account alone.
    for (int i = 0; i < 2; ++i) {
        auto fresh = apply(world, [](auto &f) {
            f.mutable_group_create()->set_title("Пусто");
            f.mutable_group_create()->add_user_ids(5);
        });
        const Id made = fresh.response->group_create().conversation().id();
        // Two ids went to the first group and none to the repeat, so this loop begins at counter +
        // 3. Each group takes two, for itself and its service message, which puts the second at
        // counter + 5.
        EXPECT_EQ(made, counter + 3 + 2 * i);
        EXPECT_EQ(group(made).members, (std::vector<Id>{101}));
        EXPECT_TRUE(fresh.response->group_create().refused().empty());
    }
    // Only "req-1" is remembered. Requests without an id must not be stored under an empty one, or
    // the second would have been answered with the first one's group.
    EXPECT_EQ(world.group_requests.size(), 1u);
}

TEST_F(GroupsTest, AddRefusesTheBannedSkipsMembersAndAlwaysPushes) {
    // nullopt as the end of a ban means that it does not run out.
    world.groups.at(206).banned[105] = std::nullopt;
    const auto services = services_in(world, 206);
    auto o = apply(world, [](auto &f) {
        auto *r = f.mutable_group_add();
        r->set_conversation_id(206);
        // The five ids cover four outcomes: 105 is banned and refused, 102 is a member already and
        // 4242 is nobody, so both appear in neither list, and 107 and 108 are added.
        for (Id id : {105, 102, 107, 4242, 108})
            r->add_user_ids(id);
    });
    const auto &result = o.response->group_add();
    EXPECT_EQ(std::vector<Id>(result.added().begin(), result.added().end()), (std::vector<Id>{107, 108}));
    EXPECT_EQ(std::vector<Id>(result.refused().begin(), result.refused().end()), (std::vector<Id>{105}));
    // New members are appended in the order of the request. The refused 105 is not among them.
    EXPECT_EQ(group(206).members, (std::vector<Id>{103, 101, 102, 104, 106, 107, 108}));
    // Five members before and two added. The chat entry keeps its own count, which has to follow
    // the member list.
    EXPECT_EQ(world.find_conversation(206)->member_count(), 7);
    const auto *added = last_service(world, 206);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->service().type(), "add");
    // Both people share one service message, hence services + 1 below and not + 2.
    EXPECT_EQ(added->service().users_size(), 2);
    EXPECT_EQ(services_in(world, 206), services + 1);

    ASSERT_EQ(o.changes.size(), 1u);
    const auto &push = o.changes[0];
    EXPECT_EQ(push.event(), "message");
    EXPECT_EQ(push.conversation_id(), 206);
    // The push names no single message. It carries the pts of the last logged event, from which a
    // client can see how far behind it is.
    EXPECT_FALSE(push.has_message_id());
    EXPECT_EQ(push.pts(), world.events[206].back().pts());
    EXPECT_EQ(push.kind(), "message");

    // Nobody to add: no service message, still a push.
    auto none = apply(world, [](auto &f) {
        f.mutable_group_add()->set_conversation_id(206);
        f.mutable_group_add()->add_user_ids(105);
    });
    EXPECT_TRUE(none.response->group_add().added().empty());
    EXPECT_EQ(services_in(world, 206), services + 1);
    // The push goes out even though nobody was added, so a client must not take it as proof of a
    // new member.
    EXPECT_EQ(none.changes.size(), 1u);
}

TEST_F(GroupsTest, RemoveWithBanThenListAndUnban) {
    // Makes 102 an admin first, so that the removal has a rights entry to clean up. Left behind,
    // it would give the rights back should the person rejoin.
    world.groups.at(206).admins[102] = 3;
    auto o = apply(world, [](auto &f) {
        auto *r = f.mutable_group_remove();
        r->set_conversation_id(206);
        r->set_user_id(102);
        r->set_ban(true);
        // Zero stands for no end and is stored as such, which is why the listed ban has no until
        // below.
        r->set_until(0);
    });
    EXPECT_TRUE(o.response->has_group_remove());
    EXPECT_EQ(o.changes.size(), 1u);
    EXPECT_EQ(group(206).members, (std::vector<Id>{103, 101, 104, 106}));
    EXPECT_FALSE(group(206).admins.contains(102));
    const auto *removed = last_service(world, 206);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->service().type(), "remove");
    EXPECT_EQ(removed->service().user(), 102);

    auto listed = apply(world, [](auto &f) { f.mutable_group_banned()->set_conversation_id(206); });
    ASSERT_EQ(listed.response->group_banned().users_size(), 1);
    // This refers into listed, which is assigned anew further down. Do not use it past that point.
    const auto &user = listed.response->group_banned().users(0);
    EXPECT_EQ(user.id(), 102);
    EXPECT_EQ(user.name(), "Rowan Tilbury");
    EXPECT_FALSE(user.has_until());

    // A timed ban of a second member; the list comes in ascending id.
    apply(world, [](auto &f) {
        auto *r = f.mutable_group_remove();
        r->set_conversation_id(206);
        r->set_user_id(106);
        r->set_ban(true);
        r->set_until(kClock + 60);
    });
    // This removal sets no ban, so of the three people taken out only 102 and 106 may appear in
    // the list.
    apply(world, [](auto &f) {
        f.mutable_group_remove()->set_conversation_id(206);
        f.mutable_group_remove()->set_user_id(104); // no ban
    });
    listed = apply(world, [](auto &f) { f.mutable_group_banned()->set_conversation_id(206); });
    ASSERT_EQ(listed.response->group_banned().users_size(), 2);
    EXPECT_EQ(listed.response->group_banned().users(1).id(), 106);
    // The end of the ban is given back as the absolute time from the request, not as a remaining
    // duration.
    EXPECT_EQ(listed.response->group_banned().users(1).until(), kClock + 60);

    // Lifting a ban is answered but pushed to nobody, unlike the removal that imposed it.
    auto unban = apply(world, [](auto &f) {
        f.mutable_group_unban()->set_conversation_id(206);
        f.mutable_group_unban()->set_user_id(102);
    });
    EXPECT_TRUE(unban.response->has_group_unban());
    EXPECT_TRUE(quiet(unban));
    EXPECT_FALSE(group(206).banned.contains(102));

    // Unknown groups: an empty list and an empty answer.
    for (const Fill &fill :
         std::vector<Fill>{[](auto &f) { f.mutable_group_banned()->set_conversation_id(9); },
                           [](auto &f) { f.mutable_group_restricted()->set_conversation_id(9); },
                           [](auto &f) { f.mutable_group_unban()->set_conversation_id(9); }}) {
        auto answer = apply(world, fill);
        ASSERT_FALSE(answer.response->has_error());
        // The length byte of the empty record is zero and makes up the third byte. A single list
        // entry or other filled field would make the answer longer, so this proves it is empty for
        // all three operations alike.
        EXPECT_EQ(answer.response->ByteSizeLong(), 3u); // a two-byte tag and an empty record
    }
}

TEST_F(GroupsTest, OwnerLeavingHandsTheGroupOverAndInfoStillAnswers) {
    const Id chat = own_group();
    // Counted after the group is made, because creation itself writes a message.
    const auto messages = world.messages.size();
    auto o = apply(world, [&](auto &f) { f.mutable_group_leave()->set_conversation_id(chat); });
    EXPECT_TRUE(o.response->has_group_leave());
    ASSERT_EQ(o.changes.size(), 1u);
    EXPECT_EQ(o.changes[0].conversation_id(), chat);
    // The leaver is gone and the order of the others is kept. Ownership passes to 102, who now
    // stands first, so the group is not left without an owner.
    EXPECT_EQ(group(chat).members, (std::vector<Id>{102, 103}));
    EXPECT_EQ(group(chat).owner, 102);
    // The chat disappears from the account's list while the group lives on in world.groups for
    // those who remain.
    EXPECT_EQ(world.find_conversation(chat), nullptr);
    EXPECT_EQ(world.messages.size(), messages); // no service message

    auto info = apply(world, [&](auto &f) { f.mutable_group_info()->set_conversation_id(chat); });
    ASSERT_TRUE(info.response->has_group_info());
    // Name and slow mode are kept on the chat entry, which is gone by now, so the title is empty
    // and the slow mode is absent. Role and count come from the group itself. A lookup that relied
    // on the entry would fail here.
    EXPECT_EQ(info.response->group_info().title(), "");
    EXPECT_EQ(info.response->group_info().role(), "member");
    EXPECT_EQ(info.response->group_info().member_count(), 2);
    EXPECT_FALSE(info.response->group_info().has_slow_mode());
}

TEST_F(GroupsTest, RolesOwnerHandOverAndAdminRights) {
    // 206 is owned by Grimsworth (103); the account is an admin.
    auto o = apply(world, [](auto &f) {
        f.mutable_group_role()->set_conversation_id(206);
        f.mutable_group_role()->set_user_id(102);
        f.mutable_group_role()->set_role("owner");
    });
    EXPECT_TRUE(o.response->has_group_role());
    EXPECT_EQ(o.changes.size(), 1u);
    auto listed = members(206);
    // Returns a copy, or an empty Member if the id is not listed. The role is then "" and the
    // expectations fail with a readable message instead of reading past the list.
    auto find = [&](Id id) {
        for (const auto &m : listed.members())
            if (m.id() == id)
                return m;
        return v1::Member{};
    };
    EXPECT_EQ(find(102).role(), "owner");
    EXPECT_EQ(find(102).admin_rights(), 255);
    // The former owner stays on as an admin with full rights. A group has one owner, so the old
    // one must be moved to another role in the same step.
    EXPECT_EQ(find(103).role(), "admin");
    EXPECT_EQ(find(103).admin_rights(), 255);
    EXPECT_EQ(last_service(world, 206)->service().role(), "owner");

    // An admin without rights gets 127; a second "admin" only changes the rights.
    const auto services = services_in(world, 206);
    // Leaving the rights out and passing a number take different paths: with nullopt the field is
    // not set and the server picks the value.
    auto admin = [&](std::optional<std::int32_t> rights) {
        return apply(world, [&](auto &f) {
            auto *r = f.mutable_group_role();
            r->set_conversation_id(206);
            r->set_user_id(104);
            r->set_role("admin");
            if (rights)
                r->set_admin_rights(*rights);
        });
    };
    admin(std::nullopt);
    // 127 is 255 without the bit 128. The rights test below shows that this bit is needed to
    // appoint others, so an admin made by default cannot make more admins.
    EXPECT_EQ(group(206).admins.at(104), 127);
    // Being appointed is recorded apart from the rights, so both records have to be kept in step
    // when the role changes.
    EXPECT_TRUE(group(206).appointed.contains(104));
    EXPECT_EQ(services_in(world, 206), services + 1);
    EXPECT_EQ(last_service(world, 206)->service().user(), 104);
    auto again = admin(3);
    // Changing the rights of an existing admin is pushed but leaves no service message, since the
    // role itself is the same.
    EXPECT_EQ(again.changes.size(), 1u);
    EXPECT_EQ(group(206).admins.at(104), 3);
    EXPECT_EQ(services_in(world, 206), services + 1);

    // Back to member: out of the admins and the appointed.
    apply(world, [](auto &f) {
        f.mutable_group_role()->set_conversation_id(206);
        f.mutable_group_role()->set_user_id(104);
        f.mutable_group_role()->set_role("member");
    });
    EXPECT_FALSE(group(206).admins.contains(104));
    // A leftover entry here would treat a plain member as an appointed admin, so dismissal has to
    // clear both records.
    EXPECT_FALSE(group(206).appointed.contains(104));
    EXPECT_EQ(last_service(world, 206)->service().role(), "member");
}

TEST_F(GroupsTest, RolesAndRulesNeedTheRightsAndKeepTheOwner) {
    // 206 is owned by Grimsworth (103); the account is an admin whose rights each row sets.
    auto role = [](Id user, std::string name, std::optional<std::int32_t> rights) {
        // Captures by value, because the returned callable is stored in the table and used after
        // the call to role has ended.
        return [user, name, rights](v1::ClientFrame &f) {
            auto *r = f.mutable_group_role();
            r->set_conversation_id(206);
            r->set_user_id(user);
            r->set_role(name);
            if (rights)
                r->set_admin_rights(*rights);
        };
    };
    auto edit = [](auto set) {
        // The setter is copied into the callable for the same reason; the group id is filled in
        // here so that a row states just the field it tries to change.
        return [set](v1::ClientFrame &f) {
            f.mutable_group_edit()->set_conversation_id(206);
            set(*f.mutable_group_edit());
        };
    };
    // mine is the set of admin rights the account gets for the row. An empty refusal means that
    // the request has to succeed.
    struct Row {
        const char *name;
        std::int32_t mine;
        Fill fill;
        std::string refusal;
    };
    // Rights are bits. 4 | 64 = 68 lacks 128, so appointing and dismissing fail, even when the
    // account would dismiss itself. With 4 | 128 = 132 it may grant 4 but not 4 | 32 = 36, since
    // it lacks 32. The rows with 255 show that the owner is protected whatever rights one holds.
    // Slow mode fails with 4 and passes with 16.
    const std::vector<Row> rows{
        {"appoint without the right", 4 | 64, role(104, "admin", 4), "Недостаточно прав."},
        {"dismiss without the right", 4 | 64, role(101, "member", std::nullopt), "Недостаточно прав."},
        {"grant a right one lacks", 4 | 128, role(104, "admin", 4 | 32),
         "Нельзя выдать права, которых у вас нет."},
        {"grant what one holds", 4 | 128, role(104, "admin", 4), ""},
        {"dismiss the owner", 255, role(103, "member", std::nullopt), "Владельца нельзя разжаловать."},
        {"make the owner an admin", 255, role(103, "admin", 4), "Владельца нельзя разжаловать."},
        {"member rights without the right", 4 | 128, edit([](auto &r) { r.set_member_rights(3); }),
         "Недостаточно прав."},
        {"history without the right", 4, edit([](auto &r) { r.set_history_visible(false); }),
         "Недостаточно прав."},
        {"slow mode without the right", 4, edit([](auto &r) { r.set_slow_mode(30); }), "Недостаточно прав."},
        {"slow mode with the right", 16, edit([](auto &r) { r.set_slow_mode(30); }), ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        auto local = make_world(quiet_options());
        // Set before the fingerprint is taken, so this preparation is not mistaken for a change
        // made by the request.
        local.groups.at(206).admins[101] = row.mine;
        const auto before = fingerprint(local);
        auto o = apply(local, row.fill);
        ASSERT_TRUE(o.response);
        if (row.refusal.empty()) {
            EXPECT_FALSE(o.response->has_error());
            // Accepted rows do change the world, so the comparison with the earlier state below is
            // for refusals alone.
            continue;
        }
        ASSERT_TRUE(o.response->has_error());
        EXPECT_EQ(o.response->error().code(), 403);
        EXPECT_EQ(o.response->error().message(), row.refusal);
        EXPECT_EQ(fingerprint(local), before);
    }
}

TEST_F(GroupsTest, EditWritesAtMostOneServiceMessageAndAlwaysPushes) {
    const auto services = services_in(world, 206);
    auto o = apply(world, [](auto &f) {
        // All of these are changed by one request. A new title and a new photo would each deserve
        // a service message on their own, which makes this the case that tests the limit of one.
        auto *r = f.mutable_group_edit();
        r->set_conversation_id(206);
        r->set_title("  Группа 02-25 ");
        r->set_photo_upload_id("photo-2");
        r->set_slow_mode(30);
        r->set_about(" как есть ");
        r->set_member_rights(3);
        r->set_history_visible(false);
    });
    EXPECT_TRUE(o.response->has_group_edit());
    EXPECT_EQ(o.changes.size(), 1u);
    const auto *entry = world.find_conversation(206);
    // The title is trimmed while the description further down keeps its outer spaces: it is stored
    // exactly as sent.
    EXPECT_EQ(entry->name(), "Группа 02-25");
    EXPECT_EQ(entry->slow_mode(), 30u);
    EXPECT_EQ(entry->photo(), "photo-2"); // refreshed
    EXPECT_EQ(group(206).about, " как есть ");
    EXPECT_EQ(group(206).member_rights, 3);
    EXPECT_FALSE(group(206).history_visible);
    EXPECT_EQ(services_in(world, 206), services + 1);
    // When title and photo change together, the photo is the one reported.
    EXPECT_EQ(last_service(world, 206)->service().type(), "photo");
    // The removed mark stays unset for a new photo and tells it from a removal, which uses the
    // same type of message.
    EXPECT_FALSE(last_service(world, 206)->service().has_removed());

    // Slow mode 0 turns it off; only the about changes: no message, still a push.
    auto off = apply(world, [](auto &f) {
        f.mutable_group_edit()->set_conversation_id(206);
        f.mutable_group_edit()->set_slow_mode(0);
        f.mutable_group_edit()->set_about("");
    });
    EXPECT_EQ(off.changes.size(), 1u);
    // Zero is not stored as a value. The field is cleared, so a client sees the same state as in a
    // group that never had a slow mode.
    EXPECT_FALSE(world.find_conversation(206)->has_slow_mode());
    EXPECT_EQ(group(206).about, "");
    EXPECT_EQ(services_in(world, 206), services + 1);

    // A title alone; then the photo removed, and removing it again does nothing.
    apply(world, [](auto &f) {
        f.mutable_group_edit()->set_conversation_id(206);
        f.mutable_group_edit()->set_title("Третья");
    });
    EXPECT_EQ(last_service(world, 206)->service().type(), "title");
    // With the title changed alone, it gets the service message that the photo took in the first
    // edit.
    EXPECT_EQ(last_service(world, 206)->service().title(), "Третья");
    // The first pass removes the photo and writes a message, the second finds none to remove and
    // must not write another.
    for (int i = 0; i < 2; ++i)
        apply(world, [](auto &f) {
            f.mutable_group_edit()->set_conversation_id(206);
            f.mutable_group_edit()->set_remove_photo(true);
        });
    EXPECT_FALSE(group(206).photo.has_value());
    // One message for the combined edit, one for the title and one for the removed photo. The slow
    // mode, the description and the repeated removal add none.
    EXPECT_EQ(services_in(world, 206), services + 3);
    EXPECT_TRUE(last_service(world, 206)->service().removed());
}

TEST_F(GroupsTest, DeleteRemovesTheGroupItsEntryAndItsMessages) {
    // operator[] creates an empty log if there is none yet, so this also works for a group without
    // events.
    const auto log = world.events[206].size();
    auto o = apply(world, [](auto &f) { f.mutable_group_delete()->set_conversation_id(206); });
    EXPECT_TRUE(o.response->has_group_delete());
    ASSERT_EQ(o.changes.size(), 1u);
    // The push has to name the chat even though it no longer exists by then, otherwise clients
    // could not tell which one to drop.
    EXPECT_EQ(o.changes[0].conversation_id(), 206);
    EXPECT_FALSE(world.groups.contains(206));
    EXPECT_EQ(world.find_conversation(206), nullptr);
    EXPECT_TRUE(std::none_of(world.messages.begin(), world.messages.end(),
                             [](const v1::Message &m) { return m.conversation_id() == 206; }));
    // The event log is neither extended nor erased by the deletion. Only the group, its chat entry
    // and its messages go.
    EXPECT_EQ(world.events[206].size(), log);
    // Unlike a group one has left, a deleted one is unknown to the info request.
    auto later = apply(world, [](auto &f) { f.mutable_group_info()->set_conversation_id(206); });
    EXPECT_EQ(later.response->error().message(), "Группа недоступна.");
}

TEST_F(GroupsTest, InfoAsTheAccountSeesIt) {
    // The pair holds the rights that remain and the end of the restriction. It is placed on the
    // account, which is an admin at this point.
    world.groups.at(206).restricted[101] = {1, kClock + 600};
    world.find_conversation(206)->set_slow_mode(60);
    auto o = apply(world, [](auto &f) { f.mutable_group_info()->set_conversation_id(206); });
    const auto &info = o.response->group_info();
    EXPECT_EQ(info.id(), 206);
    EXPECT_EQ(info.title(), "Группа 01-25");
    EXPECT_EQ(info.about(), "Группа для учёбы");
    EXPECT_EQ(info.member_count(), 5);
    EXPECT_EQ(info.role(), "admin");
    // An admin's rights are shown in full although the restriction would leave just 1. The
    // restriction is reported beside them, not subtracted.
    EXPECT_EQ(info.rights(), 255);
    EXPECT_EQ(info.member_rights(), 7);
    EXPECT_TRUE(info.history_visible());
    EXPECT_TRUE(info.restricted());
    EXPECT_EQ(info.restricted_until(), kClock + 600);
    EXPECT_EQ(info.photo(), "demo-group");
    EXPECT_EQ(info.online(), 2);
    EXPECT_EQ(info.slow_mode(), 60u);

    // With presence hidden the online count must be left out altogether. A zero would claim that
    // nobody is there.
    world.presence_visible = false;
    // Without the admin entry the account falls back to the role of a member, and its rights
    // become the group's member rights, 7.
    world.groups.at(206).admins.erase(101);
    world.groups.at(206).restricted.clear();
    // Assigning o again replaces what info above refers to, so the checks below read the new
    // response directly.
    o = apply(world, [](auto &f) { f.mutable_group_info()->set_conversation_id(206); });
    EXPECT_FALSE(o.response->group_info().has_online());
    EXPECT_EQ(o.response->group_info().role(), "member");
    EXPECT_EQ(o.response->group_info().rights(), 7);
    EXPECT_FALSE(o.response->group_info().restricted());
}

TEST_F(GroupsTest, MembersFilterByNameOrUserNameAndCountAll) {
    // Keeps the order of the answer, which the paging checks depend on.
    auto ids = [](const v1::GroupMembersResult &r) {
        std::vector<Id> out;
        for (const auto &m : r.members())
            out.push_back(m.id());
        return out;
    };
    auto all = members(206);
    // This is the stored member order. The owner is first because the world stores it so; the ids
    // are not sorted.
    EXPECT_EQ(ids(all), (std::vector<Id>{103, 101, 102, 104, 106}));
    EXPECT_EQ(all.count(), 5);
    EXPECT_FALSE(all.has_next_cursor());
    const auto &me = all.members(1);
    EXPECT_EQ(me.name(), "Демьян");
    EXPECT_EQ(me.role(), "admin");
    EXPECT_EQ(me.admin_rights(), 255);
    // The account has no user name and an empty mobile account id here, but it is listed like the
    // others. A lookup that expects every member to be a known person would fail on it.
    EXPECT_FALSE(me.has_username());
    EXPECT_EQ(me.mobile_account_id(), "");
    EXPECT_EQ(all.members(2).mobile_account_id(), "102");
    EXPECT_EQ(all.members(0).role(), "owner");
    EXPECT_EQ(all.members(2).username(), "rowan");
    // A plain member reports zero admin rights. The group's member rights are not mixed in.
    EXPECT_EQ(all.members(2).admin_rights(), 0);
    EXPECT_FALSE(all.members(4).has_username()); // Oskar has none

    // "@ask" is only in Basil's user name; the name search folds case, Cyrillic too.
    auto by_handle = members(206, "@ask");
    EXPECT_EQ(ids(by_handle), (std::vector<Id>{104}));
    // The count stays that of the whole group and does not shrink to the one person found.
    EXPECT_EQ(by_handle.count(), 5);
    EXPECT_EQ(ids(members(206, "ДЕМ")), (std::vector<Id>{101}));
    EXPECT_EQ(ids(members(206, "BREN")), (std::vector<Id>{106}));
    EXPECT_TRUE(members(206, "@zzz").members().empty());

    // Asking for one member by id ignores the cursor. If "5" were applied as a position, the
    // answer would be empty.
    auto one = apply(world, [](auto &f) {
        f.mutable_group_members()->set_conversation_id(206);
        f.mutable_group_members()->set_user_id(104);
        f.mutable_group_members()->set_cursor("5");
    });
    EXPECT_EQ(ids(one.response->group_members()), (std::vector<Id>{104}));

    // Eight members come as a page of six and one of two; the query pages the same way.
    for (Id user : {105, 107, 108})
        world.groups.at(206).members.push_back(user);
    auto page = members(206);
    // 105 was appended to the five earlier members and takes the sixth and last place of the page.
    EXPECT_EQ(ids(page), (std::vector<Id>{103, 101, 102, 104, 106, 105}));
    ASSERT_TRUE(page.has_next_cursor());
    // Again the total, not the six on this page, so a client can show the size of the group before
    // loading the rest.
    EXPECT_EQ(page.count(), 8);
    auto rest = apply(world, [&](auto &f) {
        f.mutable_group_members()->set_conversation_id(206);
        // The cursor is passed back unread. Tests should not build one by hand, as its form
        // belongs to the server.
        f.mutable_group_members()->set_cursor(page.next_cursor());
    });
    EXPECT_EQ(ids(rest.response->group_members()), (std::vector<Id>{107, 108}));
    EXPECT_FALSE(rest.response->group_members().has_next_cursor());
}

TEST_F(GroupsTest, RestrictionsKeepTheGrantedRightsOrLiftThemselves) {
    const Id chat = own_group(); // member rights 15
    // rights are those the person keeps, not those taken away. Without until the field is left
    // unset, which is another way of asking for a restriction without an end.
    auto restrict = [&](Id user, std::int32_t rights, std::optional<std::uint32_t> until) {
        return apply(world, [&](auto &f) {
            auto *r = f.mutable_restrict_member();
            r->set_conversation_id(chat);
            r->set_user_id(user);
            r->set_rights(rights);
            if (until)
                r->set_until(*until);
        });
    };
    auto o = restrict(102, 1, kClock + 100);
    EXPECT_TRUE(o.response->has_restrict_member());
    // A restriction is not pushed to the links, in contrast to the moderation request below.
    EXPECT_TRUE(quiet(o));
    restrict(103, 0, 0u);           // until 0: for good
    restrict(107, 2, std::nullopt); // need not be a member
    EXPECT_EQ(group(chat).restricted.at(102),
              (std::pair<std::int32_t, std::optional<std::uint32_t>>{1, kClock + 100}));
    // The zero from the request is turned into "no end". Stored as a time, it would lie far in the
    // past and look expired.
    EXPECT_EQ(group(chat).restricted.at(103).second, std::nullopt);

    const auto listed = members(chat);
    // The member list shows the rights taken away: of the group's 15 the person keeps 1, which
    // leaves 14. The list of restricted people below gives the 1 that is kept, so the two numbers
    // must not be compared directly.
    EXPECT_EQ(listed.members(1).restricted_rights(), 14);
    EXPECT_EQ(listed.members(1).restricted_until(), kClock + 100);
    EXPECT_FALSE(listed.members(0).has_restricted_rights());

    auto restricted = apply(world, [&](auto &f) { f.mutable_group_restricted()->set_conversation_id(chat); });
    const auto &users = restricted.response->group_restricted().users();
    // Person 107 is included without being a member, and the entries come in ascending id.
    ASSERT_EQ(users.size(), 3);
    EXPECT_EQ(users[0].id(), 102);
    EXPECT_EQ(users[0].rights(), 1);
    EXPECT_EQ(users[0].name(), "Rowan Tilbury");
    EXPECT_FALSE(users[1].has_until());
    EXPECT_EQ(users[2].id(), 107);

    // All member rights (or more) kept: the restriction goes.
    restrict(102, 15, std::nullopt);
    restrict(103, 255, std::nullopt);
    EXPECT_FALSE(group(chat).restricted.contains(102));
    EXPECT_FALSE(group(chat).restricted.contains(103));
}

TEST_F(GroupsTest, ModerateDeletesOnlyThisGroupsMessagesAndActs) {
    // Rowan has one message in 206 (861) and dialog messages in 201; give him a service message too.
    world.messages.push_back([] {
        // This service message shows the difference between the two ways of deleting: deleting
        // everything spares it, naming its id does not.
        v1::Message m;
        m.set_id(870);
        m.set_conversation_id(206);
        m.set_sender_id(102);
        m.mutable_service()->set_type("join");
        return m;
    }());
    // Presets the group and the person, so that the callers state just the measure.
    auto moderate = [&](const std::function<void(v1::ModerateMemberRequest &)> &fill) {
        return apply(world, [&](auto &f) {
            auto *r = f.mutable_moderate_member();
            r->set_conversation_id(206);
            r->set_user_id(102);
            fill(*r);
        });
    };
    // A message id of another chat removes nothing there.
    auto elsewhere = moderate([](auto &r) { r.set_message_id(903); });
    // Message 903 belongs to a dialog. The id is matched together with the group, otherwise a
    // moderator could delete messages in other chats through it. The request is still answered and
    // pushed, with a count of zero.
    EXPECT_EQ(elsewhere.response->moderate_member().deleted(), 0);
    EXPECT_NE(world.find_message(903), nullptr);
    EXPECT_EQ(elsewhere.changes.size(), 1u);

    auto all = moderate([](auto &r) {
        r.set_delete_all(true);
        r.set_action("restrict");
        r.set_report(true);
    });
    // Of Rowan's messages just 861 qualifies: 870 is a service message and 903 is in another chat.
    // The count covers what was really deleted.
    EXPECT_EQ(all.response->moderate_member().deleted(), 1);
    EXPECT_TRUE(all.response->moderate_member().reported());
    EXPECT_EQ(world.find_message(861), nullptr);
    EXPECT_NE(world.find_message(870), nullptr); // service messages stay
    EXPECT_NE(world.find_message(903), nullptr);
    // No rights and no end were given, so nothing is kept and the restriction does not run out.
    EXPECT_EQ(group(206).restricted.at(102),
              (std::pair<std::int32_t, std::optional<std::uint32_t>>{0, std::nullopt}));

    // By id a service message goes too; "ban" takes the member out and keeps an admin entry.
    world.groups.at(206).admins[102] = 5;
    auto ban = moderate([](auto &r) {
        r.set_message_id(870);
        r.set_action("ban");
        r.set_until(kClock + 5);
    });
    EXPECT_EQ(ban.response->moderate_member().deleted(), 1);
    EXPECT_FALSE(ban.response->moderate_member().reported());
    // The end of the ban comes from this request. The ban is stored beside the earlier restriction
    // and does not depend on it.
    EXPECT_EQ(group(206).banned.at(102), kClock + 5);
    EXPECT_EQ(group(206).members, (std::vector<Id>{103, 101, 104, 106}));
    EXPECT_TRUE(group(206).admins.contains(102));
    // Down from five. Taking a member out has to refresh the count on the chat entry here too.
    EXPECT_EQ(world.find_conversation(206)->member_count(), 4);

    // "restrict" keeps even all rights, without the admin check.
    world.groups.at(206).admins[104] = 5;
    apply(world, [](auto &f) {
        auto *r = f.mutable_moderate_member();
        r->set_conversation_id(206);
        r->set_user_id(104);
        r->set_action("restrict");
        r->set_rights(255);
    });
    // The requested 255 is cut down to the group's member rights: 255 & 7 = 7. Although nothing is
    // taken away, the entry stays, whereas the plain restrict request would have lifted it.
    EXPECT_EQ(group(206).restricted.at(104).first, 7);

    // A moderator deletes one message of the owner like anyone's, with no measure.
    world.messages.push_back([] {
        // 103 owns the group. This message checks the narrow case that is allowed: one message
        // named by its id, with no ban and no restriction.
        v1::Message m;
        m.set_id(871);
        m.set_conversation_id(206);
        m.set_sender_id(103);
        m.set_text("от владельца");
        return m;
    }());
    auto owners = apply(world, [](auto &f) {
        auto *r = f.mutable_moderate_member();
        r->set_conversation_id(206);
        r->set_user_id(103);
        r->set_message_id(871);
        r->set_report(true);
    });
    ASSERT_TRUE(owners.response && owners.response->has_moderate_member());
    // The same request with delete_all is refused in the table of refusals. By id it deletes the
    // one message.
    EXPECT_EQ(owners.response->moderate_member().deleted(), 1);
    EXPECT_EQ(world.find_message(871), nullptr);
    EXPECT_EQ(group(206).owner, 103);
    // Reporting does not turn into a measure: the owner keeps the role and gets no restriction.
    EXPECT_FALSE(group(206).restricted.contains(103));
}

TEST_F(GroupsTest, MentionsAfterTheReadPosition) {
    auto mentions = [&] {
        auto o = apply(world, [](auto &f) { f.mutable_group_mentions()->set_conversation_id(206); });
        // A reference into the outcome, which ends with the lambda, so the ids are copied into a
        // vector before returning.
        const auto &ids = o.response->group_mentions().message_ids();
        return std::vector<Id>(ids.begin(), ids.end());
    };
    world.find_message(861)->add_mentions()->set_user_id(101); // before the read position 862
    EXPECT_EQ(mentions(), (std::vector<Id>{864}));
    // Without a read position nothing counts as read, so the earlier mention in 861 appears too.
    world.find_conversation(206)->clear_read_id();
    EXPECT_EQ(mentions(), (std::vector<Id>{861, 864}));
    world.find_message(863)->add_mentions()->set_user_id(101); // the account's own message
    // 863 names the account but was also written by it, and one's own messages do not count as
    // mentions.
    EXPECT_EQ(mentions(), (std::vector<Id>{861, 864}));
    // A chat that is no group still answers.
    auto dialog = apply(world, [](auto &f) { f.mutable_group_mentions()->set_conversation_id(4242); });
    EXPECT_TRUE(dialog.response->group_mentions().message_ids().empty());
}

TEST_F(GroupsTest, ReadersAppearAfterAMinute) {
    auto readers = [&](std::uint32_t age) {
        // Sets the age of the account's own message relative to kClock, the time the demo world
        // gives to new messages, so the result does not depend on the real clock.
        world.find_message(863)->set_created_at(kClock - age);
        auto o = apply(world, [](auto &f) { f.mutable_readers()->set_message_id(863); });
        std::vector<Id> ids;
        for (const auto &p : o.response->readers().readers()) {
            ids.push_back(p.id());
            // The name has to agree with what the world gives for the person, while the user name
            // is left out of this answer.
            EXPECT_EQ(p.name(), world.name_of(p.id()));
            EXPECT_FALSE(p.has_username());
        }
        return ids;
    };
    // Exactly sixty seconds is not enough and sixty-one is: the message must be older than a
    // minute.
    EXPECT_TRUE(readers(60).empty());
    // The author, 101, is not listed among the readers, and the order follows the group's member
    // list, not the ids.
    EXPECT_EQ(readers(61), (std::vector<Id>{103, 102, 104}));
    // The times are unsigned 32-bit numbers. Subtracting this one from kClock would wrap around to
    // 4294967196 and look very old, so the readers would appear. A message from the future has to
    // be treated as new.
    world.find_message(863)->set_created_at(kClock + 100); // in the future
    auto o = apply(world, [](auto &f) { f.mutable_readers()->set_message_id(863); });
    EXPECT_TRUE(o.response->readers().readers().empty());
}

// The runtime is a member of the fixture, so it outlives the server and the links, which are
// locals of the test body.
class GroupsLinkTest : public ::testing::Test {
protected:
    GroupsLinkTest() : rt("demo-groups", 2) {}
    wemb_runtime::Runtime rt;
};

TEST_F(GroupsLinkTest, AnAddIsAnsweredThenPushedToEveryLink) {
    DemoServer server(quiet_options());
    // Both links are opened before the request is sent. A link opened later could miss the push,
    // and the wait for it would not end as expected.
    auto a = run(rt, server.connect(boost::urls::url("wss://ignored.invalid/")));
    auto b = run(rt, server.connect(boost::urls::url("wss://ignored.invalid/")));
    ASSERT_TRUE(a && b);
    v1::ClientFrame add;
    add.set_id(41);
    add.mutable_group_add()->set_conversation_id(206);
    add.mutable_group_add()->add_user_ids(107);
    a->sender.send(frame_bytes(add));

    // The asker's first frame has to be the answer. If the push could overtake it, this check
    // would fail.
    auto answer = run(rt, next_frame(*a));
    ASSERT_TRUE(answer && answer->has_response());
    EXPECT_EQ(answer->response().id(), 41u);
    // Asserted and not merely expected, because the next line reads the first element.
    ASSERT_EQ(answer->response().group_add().added_size(), 1);
    EXPECT_EQ(answer->response().group_add().added(0), 107);
    // The push reaches the asker too, so a client has to cope with hearing of its own change
    // twice.
    for (auto *link : {&*a, &*b}) {
        auto pushed = run(rt, next_frame(*link));
        ASSERT_TRUE(pushed && pushed->has_changed());
        EXPECT_EQ(pushed->changed().event(), "message");
        EXPECT_EQ(pushed->changed().conversation_id(), 206);
        EXPECT_TRUE(pushed->changed().has_pts());
    }
    // The state belongs to the running server, so it is read through with_state. Just the number
    // leaves the callback; a reference to the members could change under the test.
    const auto members =
        run(rt, server.with_state([](state::State &s) { return s.groups.at(206).members.size(); }));
    // Five members from the start and the one added over the link, which shows that the request
    // changed the server's own world.
    EXPECT_EQ(members, 6u);
}

} // namespace
} // namespace wemb_demo::testing::ops_groups
