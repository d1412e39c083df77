// The community family: lifecycle and joining, sections, roles, members, moderation and invitations,
// driven on a world directly and once over the in-memory link.
#include "demo/operations/families.hpp"
#include "demo/settings.hpp"
#include "demo/tests/util.hpp"
#include "proto/rules/space_rights.hpp"

#include <algorithm>
#include <functional>
#include <numeric>

namespace wemb_demo::operations::spaces {
// Declared by hand so that the tests can call it directly; name and parameter types must match the
// definition, or the test program does not link. It reduces what somebody typed to the bare public
// name, and PublicNamesAreReadFromEveryTypedForm holds the forms it must understand.
std::string public_name(std::string_view typed);
// Also declared for direct calls. It makes the reader a member of a public community by id: true
// when the reader is in it afterwards, also when they already were, and false for an id that is
// not known. The tests use it to get into 403 without an invitation or a join.
bool admit(State &state, Id space);
} // namespace wemb_demo::operations::spaces

namespace wemb_demo::testing::ops_spaces {
namespace {

using operations::Outcome;
using state::Id;
using Fill = std::function<void(v1::ClientFrame &)>;

// Everything a community operation may touch, so that a refusal can be shown to change nothing.

bool quiet(const Outcome &o) {
    // The response is deliberately left out of this test, so a refusal and a plain success both
    // count as quiet. Only the four lists that reach other clients or start further work are
    // looked at; a new list in Outcome has to be added here, or the refusal tests stop noticing
    // it.
    return o.changes.empty() && o.typing.empty() && o.calls.empty() && o.effects.empty();
}

// The reader of the demo world is 101. In 401 they are a plain member and 103 is the owner, 402 is
// their own community, and 403 is only public until they join it. Most tests pick the community by
// that difference, so a change of membership or ownership in the fixture world breaks them in many
// places.
class Spaces : public ::testing::Test {
protected:
    // Goes through the general operations::handle and not the family's own one, so the routing of
    // the request is tested as well. Refusals come back like any other outcome; the caller has to
    // look at the response itself.
    Outcome run_op(const Fill &fill) {
        v1::ClientFrame frame;
        fill(frame);
        return operations::handle(world, std::move(frame));
    }
    // Runs an operation that must succeed without pushes and gives its result.
    v1::Response ok(const Fill &fill) {
        // Uses EXPECT and not ASSERT throughout, because a fatal assertion returns without a value
        // and cannot stand in a function that gives a Response. Operations that push, such as
        // leaving, deleting a community, inviting or answering an invitation, must use run_op
        // instead, as the quiet check would fail for them.
        auto outcome = run_op(fill);
        EXPECT_TRUE(outcome.response.has_value());
        // The failed expectation above does not end the function, and reading an empty optional is
        // undefined, so an empty response is given. The caller's own checks then run on default
        // field values.
        if (!outcome.response)
            return {};
        EXPECT_FALSE(outcome.response->has_error()) << outcome.response->error().message();
        EXPECT_TRUE(quiet(outcome));
        return *outcome.response;
    }
    // Throws std::out_of_range when the reader has not joined the community, which gtest reports
    // as a failure of the test. The reference points into the current world, so it must be fetched
    // again after world is assigned anew.
    state::SpaceEntry &space(Id id) { return world.spaces.at(id); }
    // Gives the ids in stored order, categories included, without looking at the position field.
    // Tests of the order therefore check the list itself, and the positions separately.
    std::vector<Id> section_ids(Id id) {
        std::vector<Id> ids;
        for (const auto &s : space(id).space.sections())
            ids.push_back(s.id());
        return ids;
    }
    // All messages of the world lie in one list, told apart by their conversation. A section's id
    // is also the id of its conversation, so the same count serves for sections and for personal
    // chats.
    std::size_t messages_in(Id chat) {
        return static_cast<std::size_t>(
            std::count_if(world.messages.begin(), world.messages.end(),
                          [chat](const v1::Message &m) { return m.conversation_id() == chat; }));
    }

    // The world with the reader of 401 managing its channels, which the section operations need.
    static state::State managing() {
        // The right is added with an or, so whatever the reader could do before stays. Only 401
        // needs it, since 402 belongs to the reader. The right to manage roles is not given, which
        // one of the refusals depends on.
        auto w = make_world(quiet_options());
        auto &space = w.spaces.at(401).space;
        space.set_rights(space.rights() | wemb_proto::rules::rights::kManageChannels);
        return w;
    }

    // gtest builds a new fixture object for each test, so no test sees the changes of another.
    // Tests that loop over cases assign a new world themselves where the cases must not influence
    // each other.
    state::State world = make_world(quiet_options());
};

// ---- refusals -------------------------------------------------------------------------------------

struct Refusal {
    const char *label;
    Fill fill;
    // The code and the exact text are both compared, since the text is what the reader gets to
    // see.
    std::int32_t code;
    std::string text;
};

// Each row is one request that must be refused with exactly this code and text, without a reason,
// without pushes and without a trace in the world. Where a request could be refused on several
// grounds, the row also fixes which check comes first.
TEST_F(Spaces, RefusalsAnswerTheirCodeAndTextAndChangeNothing) {
    const std::string no_space = "Сообщество недоступно.";
    const std::vector<Refusal> cases = {
        {"create with a blank title",
         [](auto &f) {
             f.mutable_space_create()->set_kind("channel");
             // U+3000 is the ideographic space. A title of such characters counts as blank, so
             // trimming has to know more than the ASCII blanks.
             f.mutable_space_create()->set_title(" \u3000 ");
         },
         400, "Введите название и выберите тип сообщества."},
        {"create with a capitalised kind",
         [](auto &f) {
             // The title is fine here, so only the kind can be at fault: kinds are compared
             // exactly, and "Channel" is not "channel".
             f.mutable_space_create()->set_kind("Channel");
             f.mutable_space_create()->set_title("Клуб");
         },
         400, "Введите название и выберите тип сообщества."},
        {"get an unknown community", [](auto &f) { f.mutable_space_get()->set_space_id(999); }, 404,
         no_space},
        {"get a community that is only public", [](auto &f) { f.mutable_space_get()->set_space_id(403); },
         404, no_space},
        {"edit with a blank title and new rules",
         [](auto &f) {
             // The title is judged before anything is stored. Were the fields applied one after
             // the other, the new rules or the new description would already be in the community
             // when the blank title is refused, and the fingerprint would differ.
             auto *r = f.mutable_space_edit();
             r->set_space_id(401);
             r->set_title(" \t ");
             r->set_rules("Новые правила");
             r->set_about("другое");
         },
         400, "Введите название сообщества."},
        {"delete an unknown community", [](auto &f) { f.mutable_space_delete()->set_space_id(999); }, 404,
         no_space},
        {"leave a public community", [](auto &f) { f.mutable_space_leave()->set_space_id(403); }, 404,
         no_space},
        {"resolve in another letter case",
         [](auto &f) { f.mutable_space_resolve()->set_public_name("CyberClub"); }, 404,
         "Сообщество не найдено."},
        {"join an unknown name", [](auto &f) { f.mutable_space_join()->set_public_name("@nobody"); }, 404,
         "Сообщество не найдено."},
        {"save a section with a blank name",
         [](auto &f) {
             f.mutable_section_save()->set_space_id(401);
             f.mutable_section_save()->set_name("  ");
         },
         400, "Введите название канала."},
        {"save a section in an unknown community",
         [](auto &f) {
             f.mutable_section_save()->set_space_id(999);
             f.mutable_section_save()->set_name("x");
         },
         404, no_space},
        {"order that omits an entry",
         [](auto &f) {
             // 402 has the six entries 420 to 425, and 425 is left out. An order must name the
             // complete list, because a client with an outdated list would otherwise drop or
             // misplace a channel it has not heard of.
             auto *r = f.mutable_sections_order();
             r->set_space_id(402);
             for (Id id : {420, 421, 422, 423, 424})
                 r->add_places()->set_id(id);
         },
         409, "Список каналов изменился. Обновите его."},
        {"order with an unknown entry",
         [](auto &f) {
             // Six places for six entries, so the count agrees and only the ids show the
             // difference: 999 stands where 425 should. Comparing the sizes alone would let this
             // through.
             auto *r = f.mutable_sections_order();
             r->set_space_id(402);
             for (Id id : {420, 421, 422, 423, 424, 999})
                 r->add_places()->set_id(id);
         },
         409, "Список каналов изменился. Обновите его."},
        {"permissions of an unknown section",
         [](auto &f) {
             // 421 exists, but in 402, so a section is looked up only within the community that is
             // named. The reader also lacks the right to manage roles in 401; that the answer is
             // 404 and not 403 shows that the lookup comes before the check of the rights.
             f.mutable_section_permissions()->set_space_id(401);
             f.mutable_section_permissions()->set_section_id(421);
         },
         404, "Канал недоступен."},
        {"permissions from a member who manages neither channels nor roles",
         [](auto &f) {
             // This section does exist in 401. managing() has already given the right to manage
             // channels, so what is lacking here is the right to manage roles;
             // OverridesNeedTheRightsToManageChannelsAndRoles goes through the combinations.
             f.mutable_section_permissions()->set_space_id(401);
             f.mutable_section_permissions()->set_section_id(415);
         },
         403, "Недостаточно прав."},
        {"a level in another letter case",
         [](auto &f) {
             // 413 is a known section, so the refusal comes from the level alone. Levels are
             // compared exactly, in lower case.
             f.mutable_section_notify()->set_conversation_id(413);
             f.mutable_section_notify()->set_notify("All");
         },
         400, "Такого уровня уведомлений нет."},
        {"a level for a section of no joined community",
         [](auto &f) {
             // The level is valid, which leaves the section as the only ground for the refusal.
             // The request names no community, so the section has to be found among the joined
             // ones.
             f.mutable_section_notify()->set_conversation_id(431);
             f.mutable_section_notify()->set_notify("all");
         },
         404, "Канал не найден."},
        {"save a role in an unknown community", [](auto &f) { f.mutable_role_save()->set_space_id(999); },
         404, no_space},
        {"role order repeating one and omitting another",
         [](auto &f) {
             // Two ids for the two roles 4011 and 4012, so the count agrees, but 4012 is missing.
             // The comparison has to be one of the ids with their number of occurrences, or a role
             // would be doubled and another lost.
             f.mutable_roles_order()->set_space_id(401);
             f.mutable_roles_order()->add_role_ids(4011);
             f.mutable_roles_order()->add_role_ids(4011);
         },
         409, "Список ролей изменился. Обновите его."},
        {"role order with one role too few",
         [](auto &f) {
             f.mutable_roles_order()->set_space_id(401);
             f.mutable_roles_order()->add_role_ids(4012);
         },
         409, "Список ролей изменился. Обновите его."},
        // A member moves only roles below their own highest one: here they hold none.
        {"role order moving roles at or above the reader's own",
         [](auto &f) {
             // Both roles are named once each, so the list passes the comparison that stops the
             // two cases above, and the rank is what refuses it. An outdated list is thus answered
             // with 409 before anybody's rank is considered.
             f.mutable_roles_order()->set_space_id(401);
             f.mutable_roles_order()->add_role_ids(4012);
             f.mutable_roles_order()->add_role_ids(4011);
         },
         403, "Роли не ниже вашей переставить нельзя."},
        {"members of an unknown community", [](auto &f) { f.mutable_space_members()->set_space_id(999); },
         404, no_space},
        {"change somebody who is no member",
         [](auto &f) {
             f.mutable_space_member()->set_space_id(401);
             f.mutable_space_member()->set_user_id(108);
             f.mutable_space_member()->set_nickname("x");
         },
         404, "Участник не найден."},
        {"admin of an unknown community", [](auto &f) { f.mutable_space_admin()->set_space_id(999); }, 404,
         no_space},
        {"ban the owner",
         [](auto &f) {
             // 103 owns 401. The owner has an answer of their own here, different from the one for
             // lacking rights.
             f.mutable_space_remove()->set_space_id(401);
             f.mutable_space_remove()->set_user_id(103);
             f.mutable_space_remove()->set_ban(true);
         },
         403, "Владельца нельзя исключить."},
        {"accept the rules of an unknown community",
         [](auto &f) { f.mutable_space_accept_rules()->set_space_id(999); }, 404, no_space},
        {"automoderation with 51 mentions",
         [](auto &f) {
             // One above the limit; AutomoderationIsReplacedWholeAndLogged sends 50, the highest
             // value that is taken.
             f.mutable_space_automod()->set_space_id(402);
             f.mutable_space_automod()->set_max_mentions(51);
         },
         400, "Упоминаний — от 1 до 50."},
        {"automoderation with a negative limit",
         [](auto &f) {
             // The other end of the range. 0 is not refused, although the text names 1 as the
             // lowest number; AutomoderationIsReplacedWholeAndLogged stores it.
             f.mutable_space_automod()->set_space_id(402);
             f.mutable_space_automod()->set_max_mentions(-1);
         },
         400, "Упоминаний — от 1 до 50."},
        {"audit of a public community", [](auto &f) { f.mutable_space_audit()->set_space_id(403); }, 404,
         no_space},
        {"invite to an unknown community",
         [](auto &f) {
             f.mutable_space_invite()->set_space_id(999);
             f.mutable_space_invite()->add_user_ids(106);
         },
         404, no_space},
        {"invite 51 people",
         [](auto &f) {
             // 102 is a member of 401 already and is named fifty times, followed by one person who
             // could be invited. 50 + 1 = 51 entries are refused, so the limit counts the entries
             // of the request and not the different people, and it is checked before the first
             // invitation goes out.
             f.mutable_space_invite()->set_space_id(401);
             for (int i = 0; i < 50; ++i)
                 f.mutable_space_invite()->add_user_ids(102);
             f.mutable_space_invite()->add_user_ids(106); // would be sent
         },
         400, "Не больше 50 человек за раз."},
        {"answer an unknown message",
         [](auto &f) { f.mutable_space_invite_answer()->set_message_id(999999); }, 404,
         "Сообщение не найдено."},
        {"answer a message that invites nobody",
         [](auto &f) { f.mutable_space_invite_answer()->set_message_id(949); }, 400, "Это не приглашение."},
    };
    // The rows are independent of each other. A fatal assertion leaves the whole test, so the rows
    // after a request that is not refused at all are not run; a wrong code or text only marks its
    // own row.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        world = managing();
        // Taken after the world is renewed and before the request runs, so the comparison at the
        // end of the loop covers exactly this one request.
        const auto before = fingerprint(world);
        auto outcome = run_op(c.fill);
        ASSERT_TRUE(outcome.response && outcome.response->has_error());
        EXPECT_EQ(outcome.response->error().code(), c.code);
        EXPECT_EQ(outcome.response->error().message(), c.text);
        EXPECT_FALSE(outcome.response->error().has_reason());
        EXPECT_TRUE(quiet(outcome));
        EXPECT_EQ(fingerprint(world), before);
    }
}

// ---- lifecycle, public names and joining ----------------------------------------------------------

TEST_F(Spaces, CreatingTakesThreeIdsAndBuildsTheStartingSections) {
    // Communities, sections and messages draw their ids from one counter. The channel takes n + 1
    // for itself and n + 2 for its section, while n + 3 is used up without appearing; the
    // community that follows gets n + 4, its section n + 5 and its category n + 6.
    const Id n = world.last_message_id;
    auto channel = ok([](auto &f) {
        auto *r = f.mutable_space_create();
        r->set_kind("channel");
        r->set_title("  Новости клуба ");
    });
    ASSERT_TRUE(channel.has_space_create());
    const auto &c = channel.space_create();
    EXPECT_EQ(c.id(), n + 1);
    EXPECT_EQ(world.last_message_id, n + 3);
    EXPECT_EQ(c.kind(), "channel");
    EXPECT_EQ(c.title(), "Новости клуба");
    EXPECT_EQ(c.role(), "owner");
    EXPECT_EQ(c.owner_id(), 101);
    EXPECT_EQ(c.member_count(), 1);
    EXPECT_FALSE(c.has_public_name());
    ASSERT_EQ(c.sections_size(), 1);
    EXPECT_EQ(c.sections(0).id(), n + 2);
    EXPECT_EQ(c.sections(0).kind(), "feed");
    EXPECT_EQ(c.sections(0).name(), "Новости");
    // The full mask of an owner, the same value that TheMemberListShowsNicknamesRolesAndTheOwner
    // expects for the owner's admin rights.
    EXPECT_EQ(c.sections(0).rights(), 0x400FFFFF);
    EXPECT_FALSE(c.sections(0).has_category_id());
    EXPECT_EQ(space(n + 1).members, std::vector<Id>{101});
    // The feed conversation carries the id of the channel, n + 1, and not that of its section, n +
    // 2.
    const auto *feed = world.find_conversation(n + 1);
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->kind(), "channel");
    EXPECT_EQ(feed->name(), "Новости клуба");

    auto community = ok([](auto &f) {
        auto *r = f.mutable_space_create();
        r->set_kind("community");
        r->set_title("Клуб");
        r->set_about("О клубе");
        // The leading blank is intended: creating stores the public name untouched, while editing
        // trims it, see EditAppliesEachPresentField.
        r->set_public_name(" club_name");
    });
    const auto &m = community.space_create();
    EXPECT_EQ(m.id(), n + 4);
    EXPECT_EQ(m.public_name(), " club_name"); // as sent
    EXPECT_EQ(m.about(), "О клубе");
    ASSERT_EQ(m.sections_size(), 2);
    // The category comes first in the list although its id was drawn last. The order of the list,
    // not that of the ids, is what counts.
    EXPECT_EQ(m.sections(0).id(), n + 6);
    EXPECT_EQ(m.sections(0).type(), "category");
    EXPECT_EQ(m.sections(0).rights(), 0);
    EXPECT_EQ(m.sections(1).id(), n + 5);
    EXPECT_EQ(m.sections(1).kind(), "text");
    EXPECT_EQ(m.sections(1).name(), "Общий");
    EXPECT_EQ(m.sections(1).category_id(), n + 6);
    EXPECT_EQ(world.find_conversation(n + 4), nullptr); // only a channel has a feed conversation

    // The texts the server makes come in the reader's words.
    world.words = [](std::string_view russian) { return "<" + std::string(russian) + ">"; };
    // The hook set above puts every server text in angle brackets, so the expectations show that
    // both names went through it. With the hook unset, as for the two creations before, the
    // Russian texts are used as they are.
    const auto worded = ok([](auto &f) {
        auto *r = f.mutable_space_create();
        r->set_kind("community");
        r->set_title("Клуб");
    });
    EXPECT_EQ(worded.space_create().sections(0).name(), "<Текстовые каналы>");
    EXPECT_EQ(worded.space_create().sections(1).name(), "<Общий>");
    world.words = nullptr;

    // Deleting the channel takes its feed conversation along, and the push names it.
    const auto deleted = run_op([&](auto &f) { f.mutable_space_delete()->set_space_id(n + 1); });
    // Deleting tells the other clients, which is why it runs through run_op and not through ok.
    ASSERT_EQ(deleted.changes.size(), 1u);
    EXPECT_EQ(deleted.changes[0].event(), "space");
    EXPECT_EQ(deleted.changes[0].conversation_id(), n + 1);
    EXPECT_FALSE(world.spaces.contains(n + 1));
    EXPECT_EQ(world.find_conversation(n + 1), nullptr);
}

TEST_F(Spaces, ARepeatedCreationReturnsTheFirstCommunityButAnEmptyRequestIdIsNeverKept) {
    // Sends the same title each time, so two requests differ in nothing but the request id.
    auto create = [&](std::string request_id) {
        return ok([&](auto &f) {
            auto *r = f.mutable_space_create();
            r->set_kind("community");
            r->set_title("Клуб");
            r->set_client_request_id(request_id);
        });
    };
    const auto first = create("req-1").space_create().id();
    const auto counter = world.last_message_id;
    const auto spaces = world.spaces.size();
    // A client that repeats a request after a lost answer must not end up with two communities.
    // The repetition gets the first one back, draws no id from the counter and adds no entry to
    // the world.
    EXPECT_EQ(create("req-1").space_create().id(), first);
    EXPECT_EQ(world.last_message_id, counter);
    EXPECT_EQ(world.spaces.size(), spaces);

    // An empty request id stands for no id at all. If it were remembered, the second of these
    // creations would return the first; so both must differ, and the one remembered request is
    // still "req-1".
    EXPECT_NE(create("").space_create().id(), create("").space_create().id());
    EXPECT_EQ(world.space_requests.size(), 1u);
}

TEST_F(Spaces, EditAppliesEachPresentField) {
    // Set in the map only, so that the edit has an older nickname to replace.
    space(401).nicknames[101] = "старый";
    const auto pts = space(401).space.pts();
    // All fields go in one request, to show that each is handled by its own rule: the title, the
    // public name and the rules are trimmed, the nickname is kept as typed, and an empty
    // notification level clears the own setting.
    ok([](auto &f) {
        auto *r = f.mutable_space_edit();
        r->set_space_id(401);
        r->set_title("  Киберклуб 2 ");
        r->set_public_name("  @cyber ");
        r->set_photo_upload_id("upload-1");
        r->set_remove_photo(true);
        r->set_notify("");
        r->set_suppress_all(true);
        r->set_rules("   ");
        r->set_nickname(" Ник ");
    });
    // This reference is read again after the second edit. That works because an edit changes the
    // entry in place; it would not survive a new world or leaving the community.
    const auto &s = space(401).space;
    EXPECT_EQ(s.title(), "Киберклуб 2");
    EXPECT_EQ(s.public_name(), "@cyber"); // trimmed, nothing else
    EXPECT_FALSE(s.has_photo());          // removing wins over the new photo
    EXPECT_FALSE(s.has_notify());
    EXPECT_TRUE(s.suppress_all());
    EXPECT_FALSE(s.suppress_roles());
    EXPECT_FALSE(s.has_rules());
    EXPECT_FALSE(s.rules_accepted());
    EXPECT_EQ(s.nickname(), " Ник ");
    // The reader's own nickname is kept twice, in the community as shown to the reader and in the
    // map of all members' nicknames. Both have to change together, here and when it is removed
    // below.
    EXPECT_EQ(space(401).nicknames.at(101), " Ник ");
    // One request raises the counter by one, however many fields it carries.
    EXPECT_EQ(s.pts(), pts + 1);
    // The details, the rules and the own nickname: one entry each.
    ASSERT_EQ(space(401).audit.size(), 3u);
    EXPECT_EQ(space(401).audit[0].action(), "info");
    EXPECT_TRUE(space(401).audit[0].payload().fields().empty());
    // The reference points into the log, so it is used only up to the next edit, which appends to
    // that log.
    const auto &entry = space(401).audit[1];
    // Ids in the log start at 1, so the entry at index 1 has the id 2.
    EXPECT_EQ(entry.id(), 2);
    EXPECT_EQ(entry.action(), "info");
    EXPECT_EQ(entry.actor_id(), 101);
    EXPECT_EQ(entry.created_at(), kClock);
    ASSERT_EQ(entry.payload().fields().size(), 1u);
    // The payload holds the rules after trimming: three blanks were sent and an empty text is
    // logged, the same step that leaves the community without rules.
    EXPECT_EQ(entry.payload().fields().at("rules").string_value(), "");
    EXPECT_EQ(space(401).audit[2].action(), "member");
    EXPECT_EQ(space(401).audit[2].target_id(), 101);

    // The public name goes with an empty text, the nickname with an empty nickname; new rules need
    // accepting again.
    space(401).space.set_rules_accepted(true);
    // A blank public name is trimmed to nothing and removes the name. The nickname is not trimmed,
    // as the first edit showed, so it is removed by an empty text.
    ok([](auto &f) {
        auto *r = f.mutable_space_edit();
        r->set_space_id(401);
        r->set_public_name(" ");
        r->set_nickname("");
        r->set_rules(" Без спама ");
        r->set_notify("mentions");
    });
    EXPECT_FALSE(s.has_public_name());
    EXPECT_FALSE(s.has_nickname());
    EXPECT_FALSE(space(401).nicknames.contains(101));
    EXPECT_EQ(s.rules(), "Без спама");
    EXPECT_FALSE(s.rules_accepted());
    EXPECT_EQ(s.notify(), "mentions");
    EXPECT_EQ(s.title(), "Киберклуб 2"); // absent fields stay
    // Again three entries, for the details, the rules and the nickname: 3 + 3 = 6.
    EXPECT_EQ(space(401).audit.size(), 6u);

    // The own notification settings are no change of the community.
    ok([](auto &f) {
        // Only a setting of the reader is sent, which concerns nobody else in the community, so
        // the log must stay at six entries.
        f.mutable_space_edit()->set_space_id(401);
        f.mutable_space_edit()->set_suppress_roles(true);
    });
    EXPECT_EQ(space(401).audit.size(), 6u);
}

TEST_F(Spaces, PublicNamesAreReadFromEveryTypedForm) {
    // Covers blanks around the name, leading at signs, closing slashes, the path form and the full
    // link, each alone and mixed. All of them have to come down to the same bare name, or the same
    // community would be found by one form and missed by another.
    for (const char *typed : {"cyberclub", "@cyberclub", "@cyberclub/", " /c/cyberclub/ ",
                              "https://wemb.me/c/cyberclub", "https://wemb.me/c/@@cyberclub//"})
        EXPECT_EQ(operations::spaces::public_name(typed), "cyberclub") << typed;
    // The letter case is kept, which is why resolving "CyberClub" is refused as not found.
    EXPECT_EQ(operations::spaces::public_name("CyberClub"), "CyberClub");
    EXPECT_EQ(operations::spaces::public_name(" / "), "");
}

TEST_F(Spaces, ResolveShowsTheSectionsAndJoiningMovesAPublicCommunityIn) {
    auto club =
        ok([](auto &f) { f.mutable_space_resolve()->set_public_name("@cyberclub/"); }).space_resolve();
    EXPECT_EQ(club.space_id(), 401);
    EXPECT_TRUE(club.member());
    // The count is a number stored with the community and not the length of its member list, which
    // holds only the five people 101 to 105 here. Joining, removing and banning adjust this
    // number.
    EXPECT_EQ(club.member_count(), 1240);
    EXPECT_EQ(club.photo(), "demo-club");
    EXPECT_FALSE(club.has_online());
    // 401 has ten entries, and two of them, 410 and 416, are categories: 10 - 2 = 8. A category
    // shows up only as text on the sections it holds.
    ASSERT_EQ(club.sections_size(), 8); // categories are not listed
    EXPECT_EQ(club.sections(0).id(), 411);
    EXPECT_EQ(club.sections(0).kind(), "feed");
    EXPECT_EQ(club.sections(0).category(), "Текстовые каналы");
    EXPECT_EQ(club.sections(5).id(), 418);
    EXPECT_EQ(club.sections(5).category(), "Голосовые каналы");
    // A voice section without a call reports zero people.
    EXPECT_EQ(club.sections(5).voice_people(), 0);

    // A section without kind reads as text, one whose category is gone has none, a call counts people.
    auto &sections = *space(401).space.mutable_sections();
    // Indexes differ between the stored list and the answer, because the answer skips categories.
    // Stored entry 1 is 411, the first section listed; stored entry 6 is 417, which stands at 4 in
    // the answer since both categories come before it.
    sections[1].clear_kind();
    sections[1].set_category_id(999);
    sections[6].mutable_call()->set_participants(3);
    club = ok([](auto &f) { f.mutable_space_resolve()->set_public_name("cyberclub"); }).space_resolve();
    EXPECT_EQ(club.sections(0).kind(), "text");
    EXPECT_FALSE(club.sections(0).has_category());
    EXPECT_EQ(club.sections(4).voice_people(), 3);

    auto news =
        ok([](auto &f) { f.mutable_space_resolve()->set_public_name("https://wemb.me/c/wemb_news"); });
    // The reader can look at a community that is only public. Looking does not make them a member
    // and leaves the count at 5300.
    EXPECT_EQ(news.space_resolve().space_id(), 403);
    EXPECT_FALSE(news.space_resolve().member());
    EXPECT_EQ(news.space_resolve().member_count(), 5300);

    auto joined = ok([](auto &f) { f.mutable_space_join()->set_public_name("wemb_news"); });
    ASSERT_TRUE(joined.has_space_join());
    EXPECT_EQ(joined.space_join().id(), 403);
    EXPECT_EQ(joined.space_join().member_count(), 5301);
    // Joining moves the entry from the public communities to the joined ones and does not copy it,
    // so there is one place for its state. The reader is added at the end of the members, and 5300
    // becomes 5301.
    EXPECT_FALSE(world.public_spaces.contains("wemb_news"));
    EXPECT_EQ(space(403).members, (std::vector<Id>{107, 103, 106, 101}));
    news = ok([](auto &f) { f.mutable_space_resolve()->set_public_name("wemb_news"); });
    EXPECT_TRUE(news.space_resolve().member());
    EXPECT_EQ(news.space_resolve().member_count(), 5301);

    // Joining again changes nothing.
    const auto before = fingerprint(world);
    // The name is now found among the joined communities, so nobody is added or counted a second
    // time.
    EXPECT_EQ(
        ok([](auto &f) { f.mutable_space_join()->set_public_name("wemb_news"); }).space_join().member_count(),
        5301);
    EXPECT_EQ(fingerprint(world), before);
}

TEST_F(Spaces, AJoinedCommunityIsFoundBeforeAPublicOneAndTheLowerIdFirst) {
    // Makes a joined community with a public name that already exists; creating does not refuse a
    // name in use, so the lookup has to choose between the two.
    auto create = [&](const char *name) {
        return ok([&](auto &f) {
                   auto *r = f.mutable_space_create();
                   r->set_kind("community");
                   r->set_title("Двойник");
                   r->set_public_name(name);
               })
            .space_create()
            .id();
    };
    // Both communities named cyberclub are joined here. The new one got a higher id than 401, so
    // 401 is found.
    create("cyberclub");
    // Here the other one, 403, is only public. The joined twin wins although its id is higher, so
    // membership is decided before the order of the ids.
    const Id twin = create("wemb_news");
    EXPECT_EQ(ok([](auto &f) { f.mutable_space_resolve()->set_public_name("cyberclub"); })
                  .space_resolve()
                  .space_id(),
              401);
    EXPECT_EQ(ok([](auto &f) { f.mutable_space_resolve()->set_public_name("wemb_news"); })
                  .space_resolve()
                  .space_id(),
              twin);
}

TEST_F(Spaces, LeavingEndsTheCommunityForGoodAndTellsTheOtherClients) {
    // The reader's other clients have to hear that the community is gone, so this goes through
    // run_op.
    const auto left = run_op([](auto &f) { f.mutable_space_leave()->set_space_id(401); });
    ASSERT_TRUE(left.response && left.response->has_space_leave());
    ASSERT_EQ(left.changes.size(), 1u);
    EXPECT_EQ(left.changes[0].event(), "space");
    EXPECT_EQ(left.changes[0].conversation_id(), 401);
    // The entry is removed and does not go back to the public communities. That is why joining by
    // its public name afterwards finds nothing.
    EXPECT_FALSE(world.spaces.contains(401));
    auto outcome = run_op([](auto &f) { f.mutable_space_join()->set_public_name("cyberclub"); });
    ASSERT_TRUE(outcome.response->has_error());
    EXPECT_EQ(outcome.response->error().message(), "Сообщество не найдено.");
}

TEST_F(Spaces, AdmitTakesAPublicCommunityOnceAndRefusesAnUnknownOne) {
    // The second call finds the community already joined. It answers true as well, but neither
    // adds the reader again nor raises the count: 5300 + 1 = 5301, and 101 is listed once.
    EXPECT_TRUE(operations::spaces::admit(world, 403));
    EXPECT_TRUE(operations::spaces::admit(world, 403));
    EXPECT_EQ(space(403).space.member_count(), 5301);
    EXPECT_EQ(std::count(space(403).members.begin(), space(403).members.end(), 101), 1);
    EXPECT_FALSE(operations::spaces::admit(world, 999));

    // Already listed as a member: not listed twice, but counted once more.
    auto world2 = make_world(quiet_options());
    // Puts the reader into the list of a community that is still only public. The check for
    // duplicates concerns the list alone, so it stays at four people, while the count is raised on
    // each move into the joined communities.
    world2.public_spaces.at("wemb_news").members.push_back(101);
    EXPECT_TRUE(operations::spaces::admit(world2, 403));
    EXPECT_EQ(world2.spaces.at(403).members.size(), 4u);
    EXPECT_EQ(world2.spaces.at(403).space.member_count(), 5301);
}

// ---- sections and categories ----------------------------------------------------------------------

TEST_F(Spaces, ANewSectionTakesItsKindAndLandsAtTheEnd) {
    // kind is what the request sends, with nullopt for a field that is absent. type and
    // stored_kind are what the saved entry must show: a category is told by its type and has no
    // kind at all, and a request without kind becomes a text section.
    struct Case {
        std::optional<std::string> kind;
        std::string type;
        std::optional<std::string> stored_kind;
    };
    for (const auto &c : {Case{std::nullopt, "section", "text"}, Case{"category", "category", std::nullopt},
                          Case{"stage", "section", "stage"}}) {
        SCOPED_TRACE(c.kind.value_or("(none)"));
        // Each case compares the next id, the position and the change counter with values from
        // before, so each needs the world without the sections of the cases before it.
        world = managing();
        const Id n = world.last_message_id;
        const auto pts = space(401).space.pts();
        auto saved = ok([&](auto &f) {
                         auto *r = f.mutable_section_save();
                         r->set_space_id(401);
                         r->set_name("  новый ");
                         // Sent in all three cases and stored in all three, also for the new
                         // category.
                         r->set_category_id(416);
                         if (c.kind)
                             r->set_kind(*c.kind);
                     }).section_save();
        EXPECT_EQ(saved.id(), n + 1);
        EXPECT_EQ(world.last_message_id, n + 1);
        EXPECT_EQ(saved.type(), c.type);
        EXPECT_EQ(saved.has_kind(), c.stored_kind.has_value());
        if (c.stored_kind) {
            EXPECT_EQ(saved.kind(), *c.stored_kind);
        }
        EXPECT_EQ(saved.name(), "новый");
        // 401 already has ten entries, at the positions 0 to 9, so the new one gets 10.
        EXPECT_EQ(saved.position(), 10);
        EXPECT_EQ(saved.category_id(), 416);
        EXPECT_TRUE(saved.synced());
        // The mask shown for the section is that of a plain member. It lacks 0x10, although
        // managing() has given the reader the right to manage channels in the community.
        EXPECT_EQ(saved.rights(), 0x3DE07);
        EXPECT_FALSE(saved.has_topic());
        EXPECT_EQ(section_ids(401).back(), n + 1);
        EXPECT_EQ(space(401).space.pts(), pts + 1);
    }
}

TEST_F(Spaces, SavingAKnownIdChangesOnlyWhatIsSentAndAnUnknownIdIsCreatedAsIs) {
    world = managing();
    const Id n = world.last_message_id;
    auto saved = ok([](auto &f) {
                     auto *r = f.mutable_section_save();
                     r->set_space_id(401);
                     // No entry of 401 has this id. It is created under the id the client chose,
                     // and no id is drawn from the counter.
                     r->set_section_id(5000);
                     r->set_name("свой");
                 }).section_save();
    EXPECT_EQ(saved.id(), 5000);
    EXPECT_EQ(world.last_message_id, n);

    saved = ok([](auto &f) {
                auto *r = f.mutable_section_save();
                r->set_space_id(401);
                r->set_section_id(413);
                r->set_name(" болталка ");
                // Only the type follows this value. The kind from before stays underneath, which
                // the expectation of "text" below fixes.
                r->set_kind("category");
                r->set_topic("обо всём");
                r->set_slow_mode(30);
            }).section_save();
    EXPECT_EQ(saved.type(), "category");
    EXPECT_EQ(saved.kind(), "text"); // the old kind stays
    EXPECT_EQ(saved.name(), "болталка");
    EXPECT_EQ(saved.topic(), "обо всём");
    EXPECT_EQ(saved.slow_mode(), 30u);
    // The category, the read mark and the synced flag were not sent, so they must come through the
    // change as they were.
    EXPECT_EQ(saved.category_id(), 410);
    EXPECT_EQ(saved.read_id(), 953);
    EXPECT_TRUE(saved.synced());

    // The opposite case: the category, the kind and the synced flag are sent, so all of them
    // change, including a flag that is set to false and would get lost if false were taken for
    // absent.
    saved = ok([](auto &f) {
                auto *r = f.mutable_section_save();
                r->set_space_id(401);
                r->set_section_id(414);
                r->set_name("поиск");
                r->set_kind("voice");
                r->set_category_id(416);
                r->set_synced(false);
            }).section_save();
    EXPECT_EQ(saved.type(), "section");
    EXPECT_EQ(saved.kind(), "voice");
    EXPECT_EQ(saved.category_id(), 416);
    EXPECT_FALSE(saved.synced());
}

TEST_F(Spaces, DeletingASectionTakesItsMessagesAndACategoryLeavesItsSectionsWithoutOne) {
    // Deleting needs the right to manage channels, which a plain member of 401 does not have.
    world = managing();
    const auto pts = space(401).space.pts();
    // Makes sure that there are messages to lose; without them the zero below would prove nothing.
    ASSERT_EQ(messages_in(413), 6u);
    ok([](auto &f) {
        f.mutable_section_delete()->set_space_id(401);
        f.mutable_section_delete()->set_section_id(413);
    });
    EXPECT_EQ(messages_in(413), 0u);
    // The neighbouring section keeps its message, so the deletion goes by the section's own id.
    EXPECT_EQ(messages_in(414), 1u);
    EXPECT_EQ(section_ids(401), (std::vector<Id>{410, 411, 414, 415, 416, 417, 418, 419, 412}));

    ok([](auto &f) {
        f.mutable_section_delete()->set_space_id(401);
        f.mutable_section_delete()->set_section_id(410);
    });
    EXPECT_EQ(section_ids(401), (std::vector<Id>{411, 414, 415, 416, 417, 418, 419, 412}));
    // Its channels stay, without a category; another category's keep theirs.
    for (const auto &section : space(401).space.sections())
        EXPECT_TRUE(!section.has_category_id() || section.category_id() == 416) << section.id();
    EXPECT_FALSE(space(401).space.sections(0).has_category_id());

    // An id of no entry still counts as a change, and the chat of that id keeps its history.
    const auto dialog = messages_in(201);
    // The dialog must have a history, or its unchanged count would say nothing. 201 is a personal
    // chat and no section of 401, so the messages may be deleted only once the id is known to be
    // an entry of the community.
    ASSERT_GT(dialog, 0u);
    ok([](auto &f) {
        f.mutable_section_delete()->set_space_id(401);
        f.mutable_section_delete()->set_section_id(201);
    });
    EXPECT_EQ(messages_in(201), dialog);
    // Three requests, three steps, including the one whose id belonged to no entry.
    EXPECT_EQ(space(401).space.pts(), pts + 3);
}

TEST_F(Spaces, ReorderingNumbersTheEntriesAndMovesSectionsBetweenCategories) {
    const auto pts = space(402).space.pts();
    ok([](auto &f) {
        // The places replace the complete arrangement: their order becomes the order of the list,
        // and each one states the category of its entry. A place without a category takes the
        // section out of the one it was in, so a client has to repeat the category of every
        // section that should keep it.
        auto *r = f.mutable_sections_order();
        r->set_space_id(402);
        r->add_places()->set_id(423);
        auto *moved = r->add_places();
        moved->set_id(422);
        moved->set_category_id(423);
        r->add_places()->set_id(424); // no category from now on
        r->add_places()->set_id(420);
        auto *kept = r->add_places();
        kept->set_id(421);
        kept->set_category_id(420);
        auto *game = r->add_places();
        game->set_id(425);
        game->set_category_id(423);
    });
    EXPECT_EQ(section_ids(402), (std::vector<Id>{423, 422, 424, 420, 421, 425}));
    const auto &sections = space(402).space.sections();
    // The positions are counted anew from 0 without gaps, so the field agrees with the place in
    // the list.
    for (int i = 0; i < sections.size(); ++i)
        EXPECT_EQ(sections[i].position(), i);
    EXPECT_EQ(sections[1].category_id(), 423);
    EXPECT_FALSE(sections[2].has_category_id());
    EXPECT_EQ(space(402).space.pts(), pts + 1);
}

TEST_F(Spaces, PermissionsNotificationsAndWatching) {
    // Sends the complete list of overrides for section 422, one deny entry for each target.
    // Nothing is added to what is stored; the request replaces it.
    auto overrides = [&](std::vector<Id> targets) {
        return ok([&](auto &f) {
            auto *r = f.mutable_section_permissions();
            r->set_space_id(402);
            r->set_section_id(422);
            for (auto t : targets) {
                auto *o = r->add_overrides();
                o->set_target_kind("role");
                o->set_target_id(t);
                o->set_deny(1);
            }
        });
    };
    // The second target has the id of the community, which is the id of its everyone role. The
    // next call names only 4021, and exactly one override may be left; merging would leave two.
    overrides({4021, 402});
    overrides({4021});
    // The entry at index 2 is 422. The pointer is used over the following call, which works as
    // long as the calls change the section in place and nothing moves the entries.
    const auto *memes = &space(402).space.sections(2);
    ASSERT_EQ(memes->overrides_size(), 1);
    EXPECT_EQ(memes->overrides(0).target_id(), 4021);
    // Own overrides mean that the section no longer follows its category.
    EXPECT_FALSE(memes->synced());
    overrides({});
    EXPECT_EQ(memes->overrides_size(), 0);

    const auto pts = space(401).space.pts();
    // Gives a copy of section 413, which stands at index 2 of 401. An absent level and an empty
    // one are both sent, as both have to take the reader's own setting away.
    auto notify = [&](std::optional<std::string> level) {
        ok([&](auto &f) {
            f.mutable_section_notify()->set_conversation_id(413);
            if (level)
                f.mutable_section_notify()->set_notify(*level);
        });
        return space(401).space.sections(2);
    };
    EXPECT_EQ(notify("mentions").notify(), "mentions");
    EXPECT_FALSE(notify("").has_notify());
    EXPECT_EQ(notify("none").notify(), "none");
    EXPECT_FALSE(notify(std::nullopt).has_notify());
    // The level is a setting of the reader and not a change of the community, so its counter
    // stands still after all four requests.
    EXPECT_EQ(space(401).space.pts(), pts);

    // The second id belongs to no conversation: watching is noted without a lookup. A request
    // without the flag means false and ends the watching.
    for (Id id : {Id{413}, Id{987654}}) {
        ok([&](auto &f) {
            f.mutable_section_watch()->set_conversation_id(id);
            f.mutable_section_watch()->set_watching(true);
        });
        EXPECT_TRUE(world.watched.contains(id));
        ok([&](auto &f) { f.mutable_section_watch()->set_conversation_id(id); });
        EXPECT_FALSE(world.watched.contains(id));
    }
}

// ---- roles ----------------------------------------------------------------------------------------

TEST_F(Spaces, RolesAreSavedNewOrChanged) {
    const Id n = world.last_message_id;
    auto role = ok([](auto &f) {
                    // No name is sent, so the new role gets the server's default name. There are
                    // two roles already, and the new one takes position 3 above them.
                    f.mutable_role_save()->set_space_id(401);
                    f.mutable_role_save()->set_permissions(7);
                }).role_save();
    EXPECT_EQ(role.id(), n + 1);
    EXPECT_EQ(role.name(), "Новая роль");
    EXPECT_FALSE(role.has_color());
    EXPECT_EQ(role.position(), 3);
    EXPECT_EQ(role.permissions(), 7);
    EXPECT_FALSE(role.hoist() || role.mentionable() || role.self_assignable());
    EXPECT_EQ(space(401).space.roles(0).id(), n + 1) << "a new role stands highest";

    // A change without name keeps the name; without colour it clears the colour.
    role = ok([](auto &f) {
               // The absent fields are treated differently, as the expectations show: the name and
               // hoist keep their values, the colour is cleared. mentionable is sent as false and
               // has to be stored as such.
               auto *r = f.mutable_role_save();
               r->set_space_id(401);
               r->set_role_id(4011);
               r->set_permissions(0x10);
               r->set_mentionable(false);
           }).role_save();
    EXPECT_EQ(role.name(), "Модераторы");
    EXPECT_FALSE(role.has_color());
    EXPECT_EQ(role.permissions(), 0x10);
    EXPECT_TRUE(role.hoist());
    EXPECT_FALSE(role.mentionable());
    EXPECT_EQ(role.position(), 2);
    // Only the new role drew an id; changing 4011 leaves the counter at n + 1.
    EXPECT_EQ(world.last_message_id, n + 1);
}

TEST_F(Spaces, TheEveryoneRoleChangesOnlyItsPermissions) {
    auto save = [&](Id space_id) {
        return ok([&](auto &f) {
                   auto *r = f.mutable_role_save();
                   r->set_space_id(space_id);
                   // The everyone role has the id of its community, so the same number is sent
                   // twice. It is kept apart from the list of roles, and of the values sent here
                   // only the permissions may reach it.
                   r->set_role_id(space_id);
                   r->set_name("Все");
                   r->set_color(3);
                   r->set_permissions(0x201);
                   r->set_hoist(true);
               })
            .role_save();
    };
    auto everyone = save(401);
    EXPECT_EQ(everyone.id(), 401);
    EXPECT_EQ(everyone.name(), "@все");
    EXPECT_FALSE(everyone.has_color());
    EXPECT_FALSE(everyone.hoist());
    EXPECT_EQ(everyone.permissions(), 0x201);
    EXPECT_EQ(space(401).space.everyone().permissions(), 0x201);
    // Were the id looked up among the ordinary roles, it would not be found and a third role would
    // be added.
    EXPECT_EQ(space(401).space.roles_size(), 2);

    // A community may lack the everyone role. Saving it then creates it with its fixed name at
    // position 0, below all others.
    space(402).space.clear_everyone();
    everyone = save(402);
    EXPECT_EQ(everyone.name(), "@все");
    EXPECT_EQ(everyone.position(), 0);
    EXPECT_EQ(everyone.permissions(), 0x201);
    EXPECT_TRUE(space(402).space.has_everyone());
}

TEST_F(Spaces, DeletingARoleTakesItFromEveryMemberAndReorderingSortsTheRoles) {
    const auto pts = space(401).space.pts();
    ok([](auto &f) {
        f.mutable_role_delete()->set_space_id(401);
        f.mutable_role_delete()->set_role_id(4011);
    });
    ASSERT_EQ(space(401).space.roles_size(), 1);
    EXPECT_EQ(space(401).member_roles.at(105), std::vector<Id>{}); // the list stays, empty
    EXPECT_EQ(space(401).member_roles.at(104), std::vector<Id>{4012});
    ok([](auto &f) {
        f.mutable_role_delete()->set_space_id(401);
        f.mutable_role_delete()->set_role_id(777);
    });
    // The role 777 does not exist, yet deleting it counts as a change like the first deletion. The
    // log is stricter: EveryChangeOfACommunityIsLogged expects no entry for it.
    EXPECT_EQ(space(401).space.pts(), pts + 2);

    // In the owner's community a new role c above 4021 and another d above it, reordered as 4021, d, c.
    world = make_world(quiet_options());
    // Each new role goes to the top, so the list stands as d, c, 4021 before it is reordered. The
    // test uses 402, because a plain member without roles may not move any.
    const Id c = ok([](auto &f) { f.mutable_role_save()->set_space_id(402); }).role_save().id();
    const Id d = ok([](auto &f) { f.mutable_role_save()->set_space_id(402); }).role_save().id();
    ok([&](auto &f) {
        auto *r = f.mutable_roles_order();
        r->set_space_id(402);
        for (Id id : {Id{4021}, d, c})
            r->add_role_ids(id);
    });
    const auto &roles = space(402).space.roles();
    ASSERT_EQ(roles.size(), 3);
    EXPECT_EQ(roles[0].id(), 4021);
    // Positions count downwards, the first role in the list being the highest: with three roles
    // they are 3, 2 and 1. The sections count the other way, upwards from 0.
    EXPECT_EQ(roles[0].position(), 3);
    EXPECT_EQ(roles[1].id(), d);
    EXPECT_EQ(roles[1].position(), 2);
    EXPECT_EQ(roles[2].id(), c);
    EXPECT_EQ(roles[2].position(), 1);
}

// ---- members, time-outs and bans ------------------------------------------------------------------

TEST_F(Spaces, TheMemberListShowsNicknamesRolesAndTheOwner) {
    space(401).timeouts[102] = kClock + 60;
    std::erase(space(401).members, 103); // the owner is listed all the same
    auto page = ok([](auto &f) { f.mutable_space_members()->set_space_id(401); }).space_members();
    ASSERT_EQ(page.members_size(), 5);
    // The list has four people left after the erasure, and the owner makes five. The count follows
    // what is listed and not the 1240 stored with the community.
    EXPECT_EQ(page.count(), 5);
    EXPECT_FALSE(page.has_next_cursor());
    std::vector<Id> ids;
    for (const auto &m : page.members())
        ids.push_back(m.id());
    // The page is sorted by id. The stored list begins with 103 and 101, so its own order would
    // fail here.
    EXPECT_EQ(ids, (std::vector<Id>{101, 102, 103, 104, 105}));
    const auto &me = page.members(0);
    EXPECT_EQ(me.name(), "Демьян");
    EXPECT_EQ(me.role(), "member");
    EXPECT_EQ(me.admin_rights(), 0);
    EXPECT_EQ(page.members(1).timeout_until(), kClock + 60);
    EXPECT_EQ(page.members(1).username(), "rowan");
    EXPECT_EQ(page.members(1).mobile_account_id(), "102");
    const auto &owner = page.members(2);
    EXPECT_EQ(owner.role(), "owner");
    EXPECT_EQ(owner.admin_rights(), 0x400FFFFF);
    const auto &nicknamed = page.members(3);
    // The nickname takes the place of the name and is also sent on its own, so that a client can
    // tell that it is one.
    EXPECT_EQ(nicknamed.name(), "Бэз");
    EXPECT_EQ(nicknamed.nickname(), "Бэз");
    EXPECT_EQ(nicknamed.roles(0), 4012);
    EXPECT_FALSE(nicknamed.has_joined_at());
    EXPECT_FALSE(page.members(4).has_nickname());
    EXPECT_EQ(page.members(4).roles(0), 4011);
}

TEST_F(Spaces, TheMemberListIsSearchedByShownNameAndUsername) {
    struct Case {
        const char *query;
        std::vector<Id> found;
    };
    // The letter case is ignored, for Cyrillic as well, and leading at signs are dropped however
    // many there are. An empty query filters nothing and gives the complete list.
    for (const auto &c : {Case{"ROW", {102}}, Case{"@row", {102}}, Case{"@@ask", {104}}, Case{"бэз", {104}},
                          Case{"whitcombe", {}}, Case{"", {101, 102, 103, 104, 105}}}) {
        SCOPED_TRACE(c.query);
        auto page = ok([&](auto &f) {
                        f.mutable_space_members()->set_space_id(401);
                        f.mutable_space_members()->set_query(c.query);
                    }).space_members();
        std::vector<Id> ids;
        for (const auto &m : page.members())
            ids.push_back(m.id());
        EXPECT_EQ(ids, c.found);
        EXPECT_EQ(page.count(), static_cast<std::int32_t>(c.found.size()));
    }
}

TEST_F(Spaces, TheMemberListIsPagedByFifty) {
    auto &entry = space(402);
    // 120 people with the ids 1001 to 1120, so the boundaries of the pages can be read off the
    // ids.
    entry.members.resize(120);
    std::iota(entry.members.begin(), entry.members.end(), Id{1001});
    // The owner is listed even when missing from the members. With the old owner the list would
    // grow to 121 people and all the numbers below would shift, so the owner is made one of the
    // 120.
    entry.space.set_owner_id(1001);
    // The cursor is the last id of the page before, and a page holds the ids above it. The count
    // covers what is left from the cursor on and not the whole list: after 1050 there are 70
    // people, 50 on the page and 20 on the next.
    struct Page {
        const char *cursor;
        int size;
        int count;
        const char *next;
    };
    for (const auto &p :
         {Page{nullptr, 50, 120, "1050"}, Page{"1050", 50, 70, "1100"}, Page{"1100", 20, 20, nullptr},
          Page{"abc", 50, 120, "1050"}, Page{"+1110", 10, 10, nullptr}}) {
        // A cursor that is no number, such as "abc", starts from the beginning and is not refused.
        // A leading plus sign is accepted: "+1110" leaves the ten ids 1111 to 1120.
        SCOPED_TRACE(p.cursor ? p.cursor : "(none)");
        auto page = ok([&](auto &f) {
                        f.mutable_space_members()->set_space_id(402);
                        if (p.cursor)
                            f.mutable_space_members()->set_cursor(p.cursor);
                    }).space_members();
        EXPECT_EQ(page.members_size(), p.size);
        EXPECT_EQ(page.count(), p.count);
        EXPECT_EQ(page.has_next_cursor(), p.next != nullptr);
        if (p.next) {
            EXPECT_EQ(page.next_cursor(), p.next);
        }
    }
}

TEST_F(Spaces, AMemberGetsRolesANicknameAndATimeOut) {
    // Sends a change of 104 in 401. The two requests below build on each other, the second one
    // undoing the time-out of the first.
    auto change = [&](const Fill &more) {
        ok([&](auto &f) {
            f.mutable_space_member()->set_space_id(401);
            f.mutable_space_member()->set_user_id(104);
            more(f);
        });
    };
    const auto pts = space(401).space.pts();
    change([](auto &f) {
        f.mutable_space_member()->add_roles(4011); // ignored without set_roles
        f.mutable_space_member()->set_timeout_until(kClock + 600);
    });
    EXPECT_EQ(space(401).member_roles.at(104), std::vector<Id>{4012});
    EXPECT_EQ(space(401).timeouts.at(104), kClock + 600);
    // The nickname was not sent and stays; only an empty text, as in the next request, removes it.
    EXPECT_EQ(space(401).nicknames.at(104), "Бэз");
    change([](auto &f) {
        // The flag tells an empty list of roles from a request that does not concern roles, which
        // a repeated field cannot show by itself. The new list replaces the old one, and 9999 is
        // stored although no such role exists.
        f.mutable_space_member()->set_set_roles(true);
        f.mutable_space_member()->add_roles(4011);
        f.mutable_space_member()->add_roles(9999);
        f.mutable_space_member()->set_nickname("");
        // Zero ends the time-out, and the entry goes from the map instead of staying with a zero.
        f.mutable_space_member()->set_timeout_until(0);
    });
    EXPECT_EQ(space(401).member_roles.at(104), (std::vector<Id>{4011, 9999}));
    EXPECT_FALSE(space(401).timeouts.contains(104));
    EXPECT_FALSE(space(401).nicknames.contains(104));
    EXPECT_EQ(space(401).space.pts(), pts + 2);

    // The owner may be changed although the list does not hold them.
    std::erase(space(401).members, 103);
    ok([](auto &f) {
        f.mutable_space_member()->set_space_id(401);
        f.mutable_space_member()->set_user_id(103);
        f.mutable_space_member()->set_nickname("Хозяин");
    });
    EXPECT_EQ(space(401).nicknames.at(103), "Хозяин");

    // A channel's admin: any rights give the one-element list, none take it away.
    auto admin = [&](std::int32_t rights) {
        // Admin rights are kept as a list with the community's own id in the map of member roles,
        // whatever the number of the rights. 108 is no member of 401 and is taken all the same,
        // while the general change of a member refuses them.
        ok([&](auto &f) {
            f.mutable_space_admin()->set_space_id(401);
            f.mutable_space_admin()->set_user_id(108);
            f.mutable_space_admin()->set_rights(rights);
        });
    };
    admin(5);
    EXPECT_EQ(space(401).member_roles.at(108), std::vector<Id>{401});
    admin(0);
    // The entry itself has to go. This differs from deleting a role, which leaves an empty list
    // behind.
    EXPECT_FALSE(space(401).member_roles.contains(108));
}

TEST_F(Spaces, RemovingAndBanning) {
    const auto pts = space(401).space.pts();
    space(401).timeouts[105] = kClock + 60;
    ok([](auto &f) {
        f.mutable_space_remove()->set_space_id(401);
        f.mutable_space_remove()->set_user_id(105);
    });
    // Only the order of the remaining members is kept, which puts the owner 103 first.
    EXPECT_EQ(space(401).members, (std::vector<Id>{103, 101, 102, 104}));
    EXPECT_FALSE(space(401).member_roles.contains(105));
    EXPECT_TRUE(space(401).timeouts.contains(105)); // stays
    EXPECT_EQ(space(401).space.member_count(), 1239);
    EXPECT_TRUE(space(401).banned.empty());

    // Banning somebody who is no member bans for good and leaves the count alone.
    ok([](auto &f) {
        // An until of 0 means without end and is stored as an empty optional, so that no reader of
        // the map takes it for a time in the past.
        auto *r = f.mutable_space_remove();
        r->set_space_id(401);
        r->set_user_id(108);
        r->set_ban(true);
        r->set_until(0);
    });
    // at() throws when there is no entry, so this line checks both that the ban exists and that it
    // has no end.
    EXPECT_EQ(space(401).banned.at(108), std::nullopt);
    EXPECT_EQ(space(401).space.member_count(), 1239);
    ok([](auto &f) {
        auto *r = f.mutable_space_remove();
        r->set_space_id(401);
        r->set_user_id(102);
        r->set_ban(true);
        r->set_until(kClock + 3600);
    });
    EXPECT_EQ(space(401).banned.at(102), std::optional<std::uint32_t>(kClock + 3600));
    // 102 was a member, so the ban also removes them and lowers the count from 1239 to 1238. The
    // ban of 108 before had nobody to remove.
    EXPECT_EQ(space(401).space.member_count(), 1238);
    // The removal and both bans count as a change each, also the ban that left the member count
    // alone.
    EXPECT_EQ(space(401).space.pts(), pts + 3);
}

TEST_F(Spaces, TheBanListAndUnbanningNeverFail) {
    // A banned id that belongs to no known person, placed beside the 107 of the fixture. The list
    // must still show it, with a general name and without a username or an account.
    space(402).banned[999] = kClock;
    auto list = ok([](auto &f) { f.mutable_space_banned()->set_space_id(402); }).space_banned();
    ASSERT_EQ(list.users_size(), 2);
    EXPECT_EQ(list.users(0).id(), 107);
    EXPECT_EQ(list.users(0).name(), "Ingrid Vasko");
    EXPECT_EQ(list.users(0).username(), "ingrid_vasko");
    EXPECT_EQ(list.users(0).mobile_account_id(), "107");
    EXPECT_FALSE(list.users(0).has_global());
    EXPECT_EQ(list.users(1).name(), "Пользователь");
    EXPECT_FALSE(list.users(1).has_username() || list.users(1).has_mobile_account_id());

    const auto pts = space(402).space.pts();
    ok([](auto &f) {
        f.mutable_space_unban()->set_space_id(402);
        f.mutable_space_unban()->set_user_id(107);
    });
    EXPECT_FALSE(space(402).banned.contains(107));
    // Lifting a ban does not raise the change counter, unlike setting one, though it does leave an
    // entry in the log.
    EXPECT_EQ(space(402).space.pts(), pts);

    const auto before = fingerprint(world);
    // An unknown community is answered with success here and with an empty list below, not with
    // the 404 that most requests of this family give.
    auto none = ok([](auto &f) { f.mutable_space_unban()->set_space_id(999); });
    EXPECT_TRUE(none.has_space_unban());
    EXPECT_EQ(ok([](auto &f) { f.mutable_space_banned()->set_space_id(999); }).space_banned().users_size(),
              0);
    EXPECT_EQ(fingerprint(world), before);
}

// ---- rules, automoderation and the audit log ------------------------------------------------------

TEST_F(Spaces, RulesAreAcceptedAlsoWhereThereAreNone) {
    // The point of the test is a community without rules, so it stops if the fixture should ever
    // get some.
    ASSERT_FALSE(space(402).space.has_rules());
    const auto pts = space(402).space.pts();
    EXPECT_TRUE(
        ok([](auto &f) { f.mutable_space_accept_rules()->set_space_id(402); }).has_space_accept_rules());
    EXPECT_TRUE(space(402).space.rules_accepted());
    EXPECT_EQ(space(402).space.pts(), pts + 1);
}

TEST_F(Spaces, AutomoderationIsReplacedWholeAndLogged) {
    const auto pts = space(402).space.pts();
    ok([](auto &f) {
        auto *r = f.mutable_space_automod();
        // Words are trimmed, put in lower case, for Cyrillic as well, and left out when nothing
        // remains. Doubles are kept: the five texts become "spam", "spam" and "казино".
        r->set_space_id(402);
        for (const char *w : {" Spam ", "", "spam", "КАЗИНО", "  "})
            r->add_words(w);
        r->set_links(true);
        r->set_max_mentions(0);
    });
    const auto &automod = space(402).space.automod();
    EXPECT_EQ(std::vector<std::string>(automod.words().begin(), automod.words().end()),
              (std::vector<std::string>{"spam", "spam", "казино"}));
    EXPECT_TRUE(automod.links());
    EXPECT_FALSE(automod.invites()); // replaced, not merged
    EXPECT_EQ(automod.max_mentions(), 0);
    EXPECT_EQ(space(402).space.pts(), pts + 1);

    ok([](auto &f) {
        // The upper limit itself is accepted. This second request also gives the log another entry
        // of the account.
        f.mutable_space_automod()->set_space_id(402);
        f.mutable_space_automod()->set_max_mentions(50);
    });
    auto log = ok([](auto &f) { f.mutable_space_audit()->set_space_id(402); }).space_audit();
    // Four entries come from the fixture and two from the requests above. They are given newest
    // first, so the entry at index 0 has the highest id.
    ASSERT_EQ(log.entries_size(), 6);
    std::vector<Id> ids;
    for (const auto &e : log.entries())
        ids.push_back(e.id());
    EXPECT_EQ(ids, (std::vector<Id>{6, 5, 4, 3, 2, 1}));
    const auto &newest = log.entries(0);
    EXPECT_EQ(newest.action(), "automod");
    EXPECT_EQ(newest.actor_id(), 101);
    EXPECT_EQ(newest.actor_name(), settings::kMyName);
    EXPECT_EQ(newest.created_at(), kClock);
    // The payload is present but empty, so a client can read it without asking first whether it is
    // there.
    EXPECT_TRUE(newest.has_payload());
    EXPECT_EQ(newest.payload().fields().size(), 0u);
    EXPECT_FALSE(newest.has_target_id());
    EXPECT_FALSE(log.entries(3).has_actor_id()); // the fixture's automoderation entry
}

// Every change of a community by the account leaves one entry in its log, worded by its action, its
// payload and the member it concerned; a request that changes nothing leaves none.
TEST_F(Spaces, EveryChangeOfACommunityIsLogged) {
    // payload is the single field that the entry must hold, as key and text, and target the member
    // it concerned. Both are empty for an action that needs neither.
    struct Case {
        const char *label;
        Fill fill;
        const char *action;
        std::optional<std::pair<std::string, std::string>> payload{};
        std::optional<Id> target{};
    };
    // Prepares the request for one person, so that the cases add only the field they are about.
    auto member = [](Id user) {
        return [user](v1::ClientFrame &f) {
            f.mutable_space_member()->set_space_id(402);
            f.mutable_space_member()->set_user_id(user);
        };
    };
    // All cases run on one world and in this order, each on what the ones before have left.
    // Section 4290 and role 4029 are created, ordered and deleted again, and 104 gets a time-out
    // and admin rights before being removed. Moving a case can change whether its entry is written
    // and with what payload.
    const Case cases[] = {
        {"new channel",
         [](auto &f) {
             f.mutable_section_save()->set_space_id(402);
             // No entry has this id yet, so saving counts as adding; the next case saves the
             // existing 422 and is logged as a change.
             f.mutable_section_save()->set_section_id(4290);
             f.mutable_section_save()->set_name("новости");
         },
         "structure", std::pair{"added", "4290"}},
        {"changed channel",
         [](auto &f) {
             f.mutable_section_save()->set_space_id(402);
             f.mutable_section_save()->set_section_id(422);
             f.mutable_section_save()->set_name("мемасы");
         },
         "structure", std::pair{"changed", "422"}},
        {"permissions",
         [](auto &f) {
             f.mutable_section_permissions()->set_space_id(402);
             f.mutable_section_permissions()->set_section_id(421);
         },
         "structure", std::pair{"permissions", "421"}},
        {"order of the channels",
         [&](auto &f) {
             f.mutable_sections_order()->set_space_id(402);
             // Read when the request is filled and not when the table is built, so the list
             // includes the 4290 of the first case. Without it the order would be refused as
             // outdated.
             for (Id id : section_ids(402))
                 f.mutable_sections_order()->add_places()->set_id(id);
         },
         "structure"},
        {"deleted channel",
         [](auto &f) {
             f.mutable_section_delete()->set_space_id(402);
             f.mutable_section_delete()->set_section_id(4290);
         },
         "structure", std::pair{"removed", "4290"}},
        {"new role",
         [](auto &f) {
             f.mutable_role_save()->set_space_id(402);
             f.mutable_role_save()->set_role_id(4029);
         },
         "roles", std::pair{"added", "4029"}},
        {"changed role",
         [](auto &f) {
             f.mutable_role_save()->set_space_id(402);
             f.mutable_role_save()->set_role_id(4021);
             f.mutable_role_save()->set_name("Мастера");
         },
         "roles", std::pair{"changed", "4021"}},
        {"the everyone role",
         [](auto &f) {
             f.mutable_role_save()->set_space_id(402);
             // The everyone role goes by the id of the community, and saving it is logged as a
             // change, not as an addition.
             f.mutable_role_save()->set_role_id(402);
         },
         "roles", std::pair{"changed", "402"}},
        {"order of the roles",
         [](auto &f) {
             f.mutable_roles_order()->set_space_id(402);
             // Both roles have to be named, so this case relies on the 4029 created above and has
             // to come before its deletion.
             f.mutable_roles_order()->add_role_ids(4029);
             f.mutable_roles_order()->add_role_ids(4021);
         },
         "roles"},
        {"deleted role",
         [](auto &f) {
             f.mutable_role_delete()->set_space_id(402);
             f.mutable_role_delete()->set_role_id(4029);
         },
         "roles", std::pair{"removed", "4029"}},
        {"a member's roles",
         [&](auto &f) {
             member(102)(f);
             f.mutable_space_member()->set_set_roles(true);
             // For the roles of a member the payload holds only the key with an empty text; who
             // was concerned is in the target.
             f.mutable_space_member()->add_roles(4021);
         },
         "member", std::pair{"roles", ""}, 102},
        {"a member's nickname",
         [&](auto &f) {
             member(102)(f);
             f.mutable_space_member()->set_nickname("Ро");
         },
         "member", std::nullopt, 102},
        {"a time-out",
         [&](auto &f) {
             member(104)(f);
             // A time-out is logged under "rights" and not under "member" like the roles and the
             // nickname.
             f.mutable_space_member()->set_timeout_until(kClock + 600);
         },
         "rights", std::nullopt, 104},
        {"admin rights",
         [](auto &f) {
             f.mutable_space_admin()->set_space_id(402);
             f.mutable_space_admin()->set_user_id(104);
             f.mutable_space_admin()->set_rights(1);
         },
         "member", std::pair{"admin", ""}, 104},
        {"removal",
         [](auto &f) {
             f.mutable_space_remove()->set_space_id(402);
             f.mutable_space_remove()->set_user_id(104);
         },
         "members", std::nullopt, 104},
        {"ban",
         [](auto &f) {
             f.mutable_space_remove()->set_space_id(402);
             f.mutable_space_remove()->set_user_id(106);
             f.mutable_space_remove()->set_ban(true);
         },
         "members", std::pair{"banned", ""}, 106},
        {"unban",
         [](auto &f) {
             f.mutable_space_unban()->set_space_id(402);
             // 107 is banned in the fixture, so there is a ban to lift. The same request after the
             // table finds none.
             f.mutable_space_unban()->set_user_id(107);
         },
         "members", std::pair{"unbanned", ""}, 107},
        {"details",
         [](auto &f) {
             f.mutable_space_edit()->set_space_id(402);
             f.mutable_space_edit()->set_about("Теперь и по субботам");
         },
         "info"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const auto before = space(402).audit.size();
        ok(c.fill);
        // Exactly one entry more. This is fatal because the checks below read the last entry,
        // which would be that of an earlier case.
        ASSERT_EQ(space(402).audit.size(), before + 1);
        const auto &e = space(402).audit.back();
        EXPECT_EQ(e.action(), c.action);
        EXPECT_EQ(e.actor_id(), 101);
        EXPECT_EQ(e.created_at(), kClock);
        const auto &fields = e.payload().fields();
        ASSERT_EQ(fields.size(), c.payload ? 1u : 0u);
        if (c.payload) {
            EXPECT_EQ(fields.at(c.payload->first).string_value(), c.payload->second);
        }
        EXPECT_EQ(e.has_target_id(), c.target.has_value());
        if (c.target) {
            EXPECT_EQ(e.target_id(), *c.target);
            // The entry also holds the name of the target, so a client can word the line without
            // looking the person up.
            EXPECT_EQ(e.target_name(), world.name_of(*c.target));
        }
    }

    // Nothing changed, nothing logged: a second unban, a removal of a non-member, an unknown role.
    const auto before = space(402).audit.size();
    // 107 was unbanned and 104 removed by the table above, so both requests now find nothing to
    // do. Each is answered with success all the same; ok would report a refusal.
    ok([](auto &f) {
        f.mutable_space_unban()->set_space_id(402);
        f.mutable_space_unban()->set_user_id(107);
    });
    ok([](auto &f) {
        f.mutable_space_remove()->set_space_id(402);
        f.mutable_space_remove()->set_user_id(104);
    });
    ok([](auto &f) {
        f.mutable_role_delete()->set_space_id(402);
        f.mutable_role_delete()->set_role_id(777);
    });
    EXPECT_EQ(space(402).audit.size(), before);
}

TEST_F(Spaces, TheAuditLogIsReadNewestFirstInPagesOfFifty) {
    auto &entry = space(402);
    entry.audit.clear();
    // The log has just been emptied, so the entries get the ids 1 to 120, and the pages can be
    // checked by id.
    for (int i = 0; i < 120; ++i)
        entry.log(101, kClock, "info");
    // before is exclusive. Without it the page holds 120 down to 71; before 71 it holds 70 down to
    // 21; before 21 the last twenty; and before 1 there is nothing, which gives an empty page and
    // no error.
    struct Page {
        std::optional<Id> before;
        int size;
        Id first;
    };
    for (const auto &p : {Page{std::nullopt, 50, 120}, Page{71, 50, 70}, Page{21, 20, 20}, Page{1, 0, 0}}) {
        SCOPED_TRACE(p.before.value_or(-1));
        auto page = ok([&](auto &f) {
                        f.mutable_space_audit()->set_space_id(402);
                        if (p.before)
                            f.mutable_space_audit()->set_before_id(*p.before);
                    }).space_audit();
        ASSERT_EQ(page.entries_size(), p.size);
        if (p.size > 0) {
            EXPECT_EQ(page.entries(0).id(), p.first);
            // Ids fall by one from entry to entry, so the last one of a full first page is 120 -
            // 50 + 1 = 71.
            EXPECT_EQ(page.entries(p.size - 1).id(), p.first - p.size + 1);
        }
    }
}

// ---- invitations in personal chats ----------------------------------------------------------------

TEST_F(Spaces, EachInvitedPersonLandsInOneList) {
    // An open invitation of 105 to 402, and a group "chat" with 108 that is no personal chat.
    v1::Message open;
    // The message is put in by hand and has no answer set, which is what keeps the invitation
    // open. The counter of the ids is not touched, so the invitation sent below still gets n + 1.
    open.set_id(990);
    open.set_conversation_id(204);
    open.set_sender_id(101);
    open.mutable_invite()->set_space_id(402);
    open.mutable_invite()->set_recipient_id(105);
    world.messages.push_back(open);
    v1::Conversation group;
    group.set_id(299);
    group.set_kind("group");
    // Names 108 as the peer, so a search for a personal chat by peer alone would find this group
    // and post the invitation there.
    group.set_peer_id("108");
    world.conversations.push_back(group);

    const Id n = world.last_message_id;
    const auto seq = world.seq;
    const auto count = world.messages.size();
    auto outcome = run_op([](auto &f) {
        f.mutable_space_invite()->set_space_id(402);
        // 102 is a member, 105 has the open invitation from above, 103 can be invited and 108 has
        // no personal chat. The second 103 finds the invitation just sent to the first and
        // therefore lands among the pending, which gives 105 and 103 there and a single message
        // sent.
        for (Id id : {102, 105, 103, 108, 103})
            f.mutable_space_invite()->add_user_ids(id);
    });
    ASSERT_TRUE(outcome.response && outcome.response->has_space_invite());
    const auto &result = outcome.response->space_invite();
    EXPECT_EQ(std::vector<Id>(result.members().begin(), result.members().end()), std::vector<Id>{102});
    EXPECT_EQ(std::vector<Id>(result.pending().begin(), result.pending().end()), (std::vector<Id>{105, 103}));
    EXPECT_EQ(std::vector<Id>(result.refused().begin(), result.refused().end()), std::vector<Id>{108});
    ASSERT_EQ(result.sent_size(), 1);
    EXPECT_EQ(result.sent(0).user_id(), 103);
    EXPECT_EQ(result.sent(0).conversation_id(), 202);
    EXPECT_EQ(result.sent(0).message_id(), n + 1);

    // Five entries in the request, one new message: the people in the other three lists get none.
    EXPECT_EQ(world.messages.size(), count + 1);
    EXPECT_EQ(world.last_message_id, n + 1);
    const auto &posted = world.messages.back();
    EXPECT_EQ(posted.conversation_id(), 202);
    EXPECT_EQ(posted.sender_id(), 101);
    EXPECT_EQ(posted.created_at(), kClock);
    EXPECT_EQ(posted.text(), "https://wemb.me/join/DemoSpace402InviteLink");
    // The text ends with this same code, so a client that does not know invitations still shows a
    // usable link.
    EXPECT_EQ(posted.invite().code(), "DemoSpace402InviteLink");
    EXPECT_EQ(posted.invite().title(), "Настолки по пятницам");
    EXPECT_EQ(posted.invite().recipient_id(), 103);
    EXPECT_FALSE(posted.invite().has_photo() || posted.invite().has_answer());
    // The chat has to point to its new last message, or it would keep its old place and preview in
    // a list of chats.
    EXPECT_EQ(world.find_conversation(202)->last_id(), n + 1);

    ASSERT_EQ(outcome.changes.size(), 1u);
    const auto &change = outcome.changes[0];
    // The push carries the next number of the world's sequence, by which clients can notice that
    // they missed one.
    EXPECT_EQ(change.seq(), static_cast<std::int64_t>(seq) + 1);
    EXPECT_EQ(change.event(), "message");
    EXPECT_EQ(change.conversation_id(), 202);
    EXPECT_EQ(change.message_id(), n + 1);
    EXPECT_EQ(change.message().invite().recipient_id(), 103);
    EXPECT_TRUE(change.has_pts());
}

TEST_F(Spaces, FiftyPeopleMayBeInvitedAtOnceAndTheNewsCommunityHasItsOwnCode) {
    // 403 is only public at first, and one can invite only to a community that one has joined.
    ASSERT_TRUE(operations::spaces::admit(world, 403));
    auto outcome = run_op([](auto &f) {
        f.mutable_space_invite()->set_space_id(403);
        // One person to invite and forty-nine times the member 103 make exactly 50 entries, the
        // largest request that is accepted. The list of members is not freed of doubles, so it
        // comes back with 49 entries.
        f.mutable_space_invite()->add_user_ids(102);
        for (int i = 0; i < 49; ++i)
            f.mutable_space_invite()->add_user_ids(103); // a member
    });
    ASSERT_TRUE(outcome.response && outcome.response->has_space_invite());
    EXPECT_EQ(outcome.response->space_invite().members_size(), 49);
    ASSERT_EQ(outcome.changes.size(), 1u);
    EXPECT_EQ(world.messages.back().text(), "https://wemb.me/join/DemoInviteWembNews2026x");
    EXPECT_EQ(world.messages.back().invite().code(), "DemoInviteWembNews2026x");
}

TEST_F(Spaces, JoiningOnAnInvitationAdmitsAndPushesInviteThenSpace) {
    // Signed like the field of the push, so that the comparisons below do not mix signed and
    // unsigned numbers.
    const auto seq = static_cast<std::int64_t>(world.seq);
    auto answer = [&](bool join) {
        return run_op([&](auto &f) {
            // 845 is an unanswered invitation to 403 in chat 205, which the fixture world brings
            // along.
            f.mutable_space_invite_answer()->set_message_id(845);
            f.mutable_space_invite_answer()->set_join(join);
        });
    };
    auto joined = answer(true);
    ASSERT_TRUE(joined.response && joined.response->has_space_invite_answer());
    const auto &result = joined.response->space_invite_answer();
    EXPECT_EQ(result.invite().answer(), "joined");
    EXPECT_EQ(result.invite().space_id(), 403);
    // The answer names the community that was joined, so the client can open it at once.
    EXPECT_EQ(result.conversation_id(), 403);
    EXPECT_TRUE(world.spaces.contains(403));
    // The answer is also written into the stored message, on which the repeated and the opposite
    // answer below depend.
    EXPECT_EQ(world.find_message(845)->invite().answer(), "joined");
    // The invitation comes first and the community second, with consecutive numbers. Clients
    // receive them in this order.
    ASSERT_EQ(joined.changes.size(), 2u);
    const auto &invite = joined.changes[0];
    EXPECT_EQ(invite.seq(), seq + 1);
    EXPECT_EQ(invite.event(), "invite");
    EXPECT_EQ(invite.conversation_id(), 205);
    EXPECT_EQ(invite.message_id(), 845);
    EXPECT_FALSE(invite.has_message() || invite.has_pts() || invite.has_space_id());
    // From here to the end of the test this name hides the fixture's space(), so the entries are
    // reached through world instead.
    const auto &space = joined.changes[1];
    EXPECT_EQ(space.seq(), seq + 2);
    EXPECT_EQ(space.event(), "space");
    EXPECT_EQ(space.conversation_id(), 403);
    EXPECT_FALSE(space.has_message_id() || space.has_message() || space.has_pts());

    // The same answer again answers the same and pushes nothing; another answer is refused.
    const auto before = fingerprint(world);
    auto again = answer(true);
    ASSERT_TRUE(again.response && again.response->has_space_invite_answer());
    // Compares the encoded bytes, which covers every field of the answer at once. result points
    // into joined, which is still alive here.
    EXPECT_EQ(wemb_proto::encode(again.response->space_invite_answer()), wemb_proto::encode(result));
    EXPECT_TRUE(quiet(again));
    auto declined = answer(false);
    ASSERT_TRUE(declined.response && declined.response->has_error());
    EXPECT_EQ(declined.response->error().code(), 409);
    EXPECT_EQ(declined.response->error().message(), "На приглашение уже ответили.");
    EXPECT_EQ(fingerprint(world), before);
}

TEST_F(Spaces, DecliningPushesOnlyTheInvitation) {
    // The join flag is left unset, and that means declining. Nothing was joined, so the answer
    // names no conversation and there is no push about a community.
    auto outcome = run_op([](auto &f) { f.mutable_space_invite_answer()->set_message_id(845); });
    ASSERT_TRUE(outcome.response && outcome.response->has_space_invite_answer());
    EXPECT_EQ(outcome.response->space_invite_answer().invite().answer(), "declined");
    EXPECT_FALSE(outcome.response->space_invite_answer().has_conversation_id());
    ASSERT_EQ(outcome.changes.size(), 1u);
    EXPECT_EQ(outcome.changes[0].event(), "invite");
    EXPECT_FALSE(world.spaces.contains(403));
    // The community stays public, so the reader can still join it later by its name.
    EXPECT_TRUE(world.public_spaces.contains("wemb_news"));
}

TEST_F(Spaces, OnlyTheInvitedPersonAnswersAndAVanishedCommunityIsRefused) {
    // The reader invites 106, which makes a message that they sent but that is meant for somebody
    // else. It must be sent before its id is read from the counter in the next step.
    ASSERT_FALSE(run_op([](auto &f) {
                     f.mutable_space_invite()->set_space_id(401);
                     f.mutable_space_invite()->add_user_ids(106);
                 }).changes.empty());
    const Id sent = world.last_message_id;
    // Points the reader's own invitation to a community that does not exist, as if it had gone
    // since the invitation was sent.
    world.find_message(845)->mutable_invite()->set_space_id(999);
    struct Case {
        Id message;
        std::int32_t code;
        const char *text;
    };
    for (const auto &c :
         {Case{sent, 403, "Ответить может только приглашённый."}, Case{845, 404, "Сообщество недоступно."}}) {
        // The world is not renewed between the two cases. This works because each refusal is shown
        // here to change nothing.
        const auto before = fingerprint(world);
        auto outcome = run_op([&](auto &f) {
            f.mutable_space_invite_answer()->set_message_id(c.message);
            f.mutable_space_invite_answer()->set_join(true);
        });
        ASSERT_TRUE(outcome.response && outcome.response->has_error());
        EXPECT_EQ(outcome.response->error().code(), c.code);
        EXPECT_EQ(outcome.response->error().message(), c.text);
        EXPECT_TRUE(quiet(outcome));
        EXPECT_EQ(fingerprint(world), before);
    }
}

TEST_F(Spaces, OtherOperationsAreNotServedHere) {
    v1::ClientFrame frame;
    frame.mutable_ping();
    // Calls the handler of this family directly, past the general one, to reach its answer for a
    // request that belongs to another family.
    auto outcome = operations::spaces::handle(world, frame);
    ASSERT_TRUE(outcome.response && outcome.response->has_error());
    EXPECT_EQ(outcome.response->error().code(), 400);
    EXPECT_EQ(outcome.response->error().message(), "В демонстрации это пока недоступно.");
}

// ---- over the link --------------------------------------------------------------------------------

TEST(SpacesOverTheLink, AnInvitationAndAnAnswerArriveAsResponseThenPushes) {
    wemb_runtime::Runtime rt("demo-test", 2);
    // This test has a server of its own instead of the fixture's world, and the state it builds up
    // is seen only through frames.
    DemoServer server(quiet_options());
    auto link = run(rt, server.connect(boost::urls::url("wss://ignored.invalid/")));
    ASSERT_TRUE(link.has_value());
    // Takes the next frame, whatever it is. The order of the calls below therefore checks the
    // order on the link: were a push sent before its response, the response check would fail.
    auto next = [&] { return run(rt, next_frame(*link)); };

    v1::ClientFrame invite;
    invite.set_id(5);
    invite.mutable_space_invite()->set_space_id(401);
    invite.mutable_space_invite()->add_user_ids(106);
    link->sender.send(frame_bytes(invite));
    auto answered = next();
    ASSERT_TRUE(answered && answered->has_response());
    // The response repeats the id of its request, so a client can match the two; the pushes that
    // follow belong to no request.
    EXPECT_EQ(answered->response().id(), 5u);
    ASSERT_EQ(answered->response().space_invite().sent_size(), 1);
    const Id posted = answered->response().space_invite().sent(0).message_id();
    auto pushed = next();
    ASSERT_TRUE(pushed && pushed->has_changed());
    EXPECT_EQ(pushed->changed().event(), "message");
    EXPECT_EQ(pushed->changed().message_id(), posted);
    // The server is new, so its first push has the number 1.
    EXPECT_EQ(pushed->changed().seq(), 1);

    v1::ClientFrame answer;
    answer.set_id(6);
    answer.mutable_space_invite_answer()->set_message_id(845);
    answer.mutable_space_invite_answer()->set_join(true);
    link->sender.send(frame_bytes(answer));
    auto joined = next();
    ASSERT_TRUE(joined && joined->has_response());
    EXPECT_EQ(joined->response().id(), 6u);
    EXPECT_EQ(joined->response().space_invite_answer().conversation_id(), 403);
    // The same order as in JoiningOnAnInvitationAdmitsAndPushesInviteThenSpace, here after it has
    // passed the encoding and the link.
    for (const char *event : {"invite", "space"}) {
        auto change = next();
        ASSERT_TRUE(change && change->has_changed());
        EXPECT_EQ(change->changed().event(), event);
    }

    v1::ClientFrame get;
    get.set_id(7);
    get.mutable_space_get()->set_space_id(403);
    link->sender.send(frame_bytes(get));
    auto view = next();
    ASSERT_TRUE(view && view->has_response());
    // 5300 and the reader: the answer given before has changed the server's world for the requests
    // that follow.
    EXPECT_EQ(view->response().space_get().member_count(), 5301);
    EXPECT_FALSE(run(rt, next_item(*link, 100ms)).has_value()); // a read pushes nothing
}

TEST_F(Spaces, OverridesNeedTheRightsToManageChannelsAndRoles) {
    // The reader is a plain member of 401; only the reader's own mask changes from case to case.
    struct Case {
        const char *name;
        // This replaces the reader's complete mask. 0x3DE07 is the part that all but the last case
        // have in common, 0x10 adds managing channels and 0x80 managing roles. 0x40000000 alone is
        // enough, so the administrator's right has to stand for both.
        std::int32_t rights;
        bool taken;
    };
    const Case cases[] = {
        {"channels without roles", 0x3DE07 | 0x10, false},
        {"roles without channels", 0x3DE07 | 0x80, false},
        {"both", 0x3DE07 | 0x10 | 0x80, true},
        {"an administrator", 0x40000000, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, or an override that was taken once would still be there when
        // a later case is refused.
        world = make_world(quiet_options());
        space(401).space.set_rights(c.rights);
        auto outcome = run_op([](auto &f) {
            auto *r = f.mutable_section_permissions();
            r->set_space_id(401);
            r->set_section_id(415);
            auto *o = r->add_overrides();
            o->set_target_kind("member");
            o->set_target_id(104);
            o->set_allow(0x8);
        });
        ASSERT_TRUE(outcome.response);
        EXPECT_EQ(outcome.response->has_error(), !c.taken);
        if (!c.taken) {
            EXPECT_EQ(outcome.response->error().message(), "Недостаточно прав.");
        }
        // 415 stands at index 4. The override must be stored when the request is taken and be
        // absent when it is refused, so an error sent after the change would be noticed.
        EXPECT_EQ(space(401).space.sections(4).overrides_size(), c.taken ? 1 : 0);
    }
}

TEST_F(Spaces, SectionsChangeOnlyForThoseWhoManageChannels) {
    // A plain member of 401 may neither add, rename, delete nor order its channels; the right to
    // manage channels or the administrator right lets each through.
    struct Op {
        const char *name;
        // A plain function pointer, so the requests cannot capture the fixture. That is why the
        // order leaves its places empty here and the loop below fills them in from the world.
        void (*fill)(v1::ClientFrame &);
    };
    const Op ops[] = {
        {"save",
         [](v1::ClientFrame &f) {
             auto *r = f.mutable_section_save();
             r->set_space_id(401);
             r->set_section_id(415);
             r->set_name("переименован");
         }},
        {"delete",
         [](v1::ClientFrame &f) {
             auto *r = f.mutable_section_delete();
             r->set_space_id(401);
             r->set_section_id(415);
         }},
        {"order",
         [](v1::ClientFrame &f) {
             auto *r = f.mutable_sections_order();
             r->set_space_id(401);
         }},
    };
    for (const auto &op : ops)
        for (const auto rights : {0x3DE07, 0x3DE07 | 0x10, 0x40000000}) {
            // Each operation runs with three masks: that of a plain member, the same with 0x10 for
            // managing channels, and the administrator's right alone. Only the first may be
            // refused.
            SCOPED_TRACE(std::string(op.name) + " with rights " + std::to_string(rights));
            world = make_world(quiet_options());
            space(401).space.set_rights(rights);
            // The serialized community holds its sections with their names and order, so one
            // comparison shows that none of the three operations left a trace after a refusal.
            const auto before = space(401).space.SerializeAsString();
            auto outcome = run_op([&](auto &f) {
                op.fill(f);
                // The order lists every section, so that only the right can refuse it.
                if (f.has_sections_order())
                    for (const auto &section : space(401).space.sections())
                        f.mutable_sections_order()->add_places()->set_id(section.id());
            });
            ASSERT_TRUE(outcome.response);
            const bool refused = rights == 0x3DE07;
            EXPECT_EQ(outcome.response->has_error(), refused);
            if (refused) {
                EXPECT_EQ(outcome.response->error().message(), "Недостаточно прав.");
                EXPECT_EQ(space(401).space.SerializeAsString(), before);
            }
        }
}

} // namespace
} // namespace wemb_demo::testing::ops_spaces
