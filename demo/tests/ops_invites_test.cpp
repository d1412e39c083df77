// Invite links, codes, joining and join requests on a demo world, and one round over the link.
#include "demo/operations/families.hpp"
#include "demo/tests/util.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <sstream>

// Declared by the invite handler's file; no shared header names it yet.
namespace wemb_demo::operations::invites {
// The definition sits in another source file, so the compiler cannot compare the two. A different
// namespace or parameter type there would show up only as a link error.
std::string space_code(state::Id space);
}

namespace wemb_demo::testing::ops_invites {
namespace {

using operations::Outcome;
using state::Id;
using Fill = std::function<void(v1::ClientFrame &)>;

// A group the account is not in, with a chat list entry so that its links resolve.
constexpr Id kOutside = 250;

// Builds one frame, lets the caller choose the operation in it and hands it to the common entry
// point. The world is taken by reference, so what one call changes is seen by the next call in the
// same test.
Outcome apply(state::State &world, const Fill &fill) {
    v1::ClientFrame f;
    fill(f);
    return operations::handle(world, std::move(f));
}

// Looks at the outcome's four side lists and says nothing about the response. A refusal can be
// quiet as well as a success, so tests check the response separately.
bool quiet(const Outcome &o) {
    return o.changes.empty() && o.calls.empty() && o.typing.empty() && o.effects.empty();
}

// GoogleTest builds a new fixture object for each test, so links, members and counters made in one
// test never reach the next.
class InvitesTest : public ::testing::Test {
protected:
    // The added group needs both halves under the same id: the chat list entry gives a preview its
    // title, the group state gives its text, photo and member count. The account, 101, is left out
    // of the members on purpose, so that joining has something to do.
    InvitesTest() : world(make_world(quiet_options())) {
        v1::Conversation entry;
        entry.set_id(kOutside);
        entry.set_kind("group");
        entry.set_name("Шахматы");
        world.conversations.push_back(entry);
        state::GroupState g;
        g.members = {102, 103};
        g.owner = 102;
        g.about = "Партии по средам";
        g.photo = "chess";
        world.groups[kOutside] = g;
    }

    // An empty std::function tests as false, so save(206) sends the chat id alone and the new link
    // gets no title, limits or approval.
    Outcome save(Id chat, const std::function<void(v1::InviteSaveRequest &)> &fill = {}) {
        return apply(world, [&](auto &f) {
            auto *r = f.mutable_invite_save();
            r->set_conversation_id(chat);
            if (fill)
                fill(*r);
        });
    }
    // Without an invite id the field stays unset, which is not the same as sending zero: "primary"
    // and "reset" then pick a link themselves, while "revoke" and "delete" are refused.
    Outcome action(Id chat, std::string what, std::optional<Id> invite = std::nullopt) {
        return apply(world, [&](auto &f) {
            auto *r = f.mutable_invite_action();
            r->set_conversation_id(chat);
            r->set_action(what);
            if (invite)
                r->set_invite_id(*invite);
        });
    }
    // The text is sent exactly as given, whether it is a bare code, a full address or something
    // padded with spaces. Cutting it down to the code is the handler's work, and that is what the
    // tests exercise.
    Outcome resolve(std::string text) {
        return apply(world, [&](auto &f) { f.mutable_invite_resolve()->set_code(text); });
    }
    Outcome join(std::string text) {
        return apply(world, [&](auto &f) { f.mutable_invite_join()->set_code(text); });
    }
    // Copies the links out, because the response they live in ends with this call. An unset
    // protobuf field reads as an empty message, so a refusal would look like an empty list here.
    std::vector<v1::InviteLink> links(Id chat, std::optional<bool> revoked = std::nullopt) {
        auto o = apply(world, [&](auto &f) {
            f.mutable_invite_links()->set_conversation_id(chat);
            if (revoked)
                f.mutable_invite_links()->set_revoked(*revoked);
        });
        const auto &list = o.response->invite_links().links();
        return {list.begin(), list.end()};
    }

    state::State world;
};

// One row of the refusal table. Rows are filled by position, so the order of the fields matters;
// the name serves only the trace printed when a row fails.
struct Refusal {
    const char *name;
    Fill fill;
    std::int32_t code;
    std::string text;
};

// The rows run one after another on the same world. That works because each row must leave the
// world as it found it.
TEST_F(InvitesTest, RefusalsChangeNothing) {
    // There are two wordings for a missing link: this one answers operations that name a link by
    // id, the next one answers a code that leads nowhere.
    const std::string no_invite = "Приглашение недоступно.";
    const std::string invalid = "Приглашение недействительно.";
    const std::vector<Refusal> table = {
        {"save in an unknown group", [](auto &f) { f.mutable_invite_save()->set_conversation_id(999); }, 404,
         "Группа недоступна."},
        {"edit an unknown link",
         [](auto &f) {
             f.mutable_invite_save()->set_conversation_id(206);
             f.mutable_invite_save()->set_invite_id(77);
             f.mutable_invite_save()->set_title("x");
         },
         404, no_invite},
        {"an unknown action",
         [](auto &f) {
             // Differs from the real action by its capital letter alone, so the row also shows
             // that action names are compared with their case.
             f.mutable_invite_action()->set_conversation_id(206);
             f.mutable_invite_action()->set_action("Primary");
         },
         400, "Неизвестное действие с приглашением."},
        // No links are made for a group that does not exist.
        {"primary in an unknown group",
         [](auto &f) {
             f.mutable_invite_action()->set_conversation_id(999);
             f.mutable_invite_action()->set_action("primary");
         },
         404, "Группа недоступна."},
        {"reset in an unknown group",
         [](auto &f) {
             f.mutable_invite_action()->set_conversation_id(999);
             f.mutable_invite_action()->set_action("reset");
         },
         404, "Группа недоступна."},
        {"revoke without a link",
         [](auto &f) {
             f.mutable_invite_action()->set_conversation_id(206);
             f.mutable_invite_action()->set_action("revoke");
         },
         404, no_invite},
        {"delete without a link",
         [](auto &f) {
             f.mutable_invite_action()->set_conversation_id(206);
             f.mutable_invite_action()->set_action("delete");
         },
         404, no_invite},
        {"who joined by an unknown link", [](auto &f) { f.mutable_invite_joined()->set_invite_id(5); }, 404,
         no_invite},
        {"resolve nonsense", [](auto &f) { f.mutable_invite_resolve()->set_code("  nope/ "); }, 404, invalid},
        {"join nonsense", [](auto &f) { f.mutable_invite_join()->set_code(""); }, 404, invalid},
        {"join a community that is nowhere",
         [](auto &f) { f.mutable_invite_join()->set_code("DemoSpace404InviteLink"); }, 404, invalid},
        {"decide in an unknown group",
         [](auto &f) {
             // Asking for all requests does not get round the check of the group: it is refused
             // before anyone is decided on.
             f.mutable_join_request_decide()->set_conversation_id(999);
             f.mutable_join_request_decide()->set_all(true);
         },
         404, "Группа недоступна."},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        // Taken anew for each row, so that a row which changes the world fails under its own name
        // and does not spoil the comparison for the rows after it.
        const auto before = fingerprint(world);
        auto o = apply(world, row.fill);
        // Stops the test here if there is no error, since the code and text read below would then
        // come from an empty message.
        ASSERT_TRUE(o.response && o.response->has_error());
        EXPECT_EQ(o.response->error().code(), row.code);
        EXPECT_EQ(o.response->error().message(), row.text);
        EXPECT_TRUE(quiet(o));
        EXPECT_EQ(fingerprint(world), before);
    }
    // Looking a group up with operator[] would leave an empty list of links behind for 999. The
    // check uses contains, which does not create the entry itself.
    EXPECT_FALSE(world.invite_links.contains(999));

    v1::ClientFrame other;
    other.mutable_group_info()->set_conversation_id(206);
    // Calls the invite family directly with a frame of another family, which the common entry
    // point is not involved in, to reach the answer it gives for operations it does not know.
    auto refused = operations::invites::handle(world, other);
    EXPECT_EQ(refused.response->error().code(), 400);
    EXPECT_EQ(refused.response->error().message(), "В демонстрации это пока недоступно.");
}

TEST_F(InvitesTest, CodesNameTheClubCommunitiesOrNothing) {
    // Two communities with negative ids have to exist, or the rows with a minus sign would be
    // refused even if the number was read correctly. The braces give both list elements the type
    // Id, which the loop needs to deduce one type.
    for (Id id : {Id{-7}, std::numeric_limits<Id>::min()}) {
        state::SpaceEntry entry;
        entry.space.set_id(id);
        entry.space.set_title("Тень");
        world.public_spaces["shadow" + std::to_string(id)] = entry;
    }
    const std::string min = std::to_string(std::numeric_limits<Id>::min());
    // An empty second value means the code must be refused. The first row loses its spaces,
    // address and slashes and leaves the bare club code. One plus sign is accepted, but "+-402" is
    // not. 9223372036854775808 is one above the largest signed 64-bit number; a reader that let it
    // wrap round would arrive at the lowest one, which is a community in this world, and the row
    // would resolve.
    const std::vector<std::pair<std::string, std::optional<Id>>> table = {
        {" \thttps://wemb.me/join/TrieQkajshGyicxqml9865c// ", 299},
        {"TrieQkajshGyicxqml9865c", 299},
        {"trieqkajshgyicxqml9865c", std::nullopt}, // codes keep their case
        {"DemoInviteWembNews2026x", 403},
        {"https://wemb.me/join/DemoSpace402InviteLink/", 402},
        {"DemoSpace+402InviteLink", 402},
        {"DemoSpace-7InviteLink", -7},
        {"DemoSpace" + min + "InviteLink", std::numeric_limits<Id>::min()},
        {"DemoSpace403InviteLink", 403},
        {"DemoSpaceInviteLink", std::nullopt},
        {"DemoSpace-InviteLink", std::nullopt},
        {"DemoSpace+-402InviteLink", std::nullopt},
        {"DemoSpace 402InviteLink", std::nullopt},
        {"DemoSpace402InviteLinkx", std::nullopt},
        {"DemoSpace99999999999999999999InviteLink", std::nullopt},
        {"DemoSpace9223372036854775808InviteLink", std::nullopt},
        {"DemoSpace404InviteLink", std::nullopt},
    };
    for (const auto &[text, expected] : table) {
        SCOPED_TRACE(text);
        auto o = resolve(text);
        // Holds for refused and resolved codes alike: a preview tells nobody anything.
        EXPECT_TRUE(quiet(o));
        if (!expected) {
            ASSERT_TRUE(o.response->has_error());
            EXPECT_EQ(o.response->error().message(), "Приглашение недействительно.");
            continue;
        }
        ASSERT_TRUE(o.response->has_invite_resolve());
        EXPECT_EQ(o.response->invite_resolve().conversation_id(), *expected);
    }

    // The club is known by its code alone and is not in the groups yet. The answer carries the
    // code without the slash that was sent with it.
    const auto club = resolve("TrieQkajshGyicxqml9865c/").response->invite_resolve();
    EXPECT_EQ(club.code(), "TrieQkajshGyicxqml9865c");
    EXPECT_EQ(club.title(), "Олимпиадный клуб");
    EXPECT_EQ(club.about(), "Задачи, разборы и командные турниры.");
    EXPECT_EQ(club.member_count(), 18);
    EXPECT_FALSE(club.member() || club.requested() || club.requires_approval());
    // Photo and kind are left unset, not sent as empty strings, so a client can tell that there
    // are none.
    EXPECT_FALSE(club.has_photo() || club.has_kind());

    const auto games = resolve("DemoSpace402InviteLink").response->invite_resolve();
    // The account already belongs to 402, so the preview says so. Title and kind are compared with
    // the world's record and not with fixed texts, which keeps the test valid if the demo data
    // changes.
    EXPECT_TRUE(games.member());
    EXPECT_EQ(games.title(), world.spaces.at(402).space.title());
    EXPECT_EQ(games.kind(), world.spaces.at(402).space.kind());
    EXPECT_FALSE(games.has_photo());
}

TEST_F(InvitesTest, ACommunitysOwnCodeLeadsBackToIt) {
    EXPECT_EQ(operations::invites::space_code(403), "DemoInviteWembNews2026x");
    EXPECT_EQ(operations::invites::space_code(402), "DemoSpace402InviteLink");
    // No community -3 exists here: the function takes just the id and builds the code from it
    // without asking whether anything stands behind it.
    EXPECT_EQ(operations::invites::space_code(-3), "DemoSpace-3InviteLink");
    // The way back must work for both kinds of code, the special one of 403 and the ones that
    // spell out the id.
    for (Id id : {401, 402, 403}) {
        auto o = resolve(operations::invites::space_code(id));
        ASSERT_TRUE(o.response->has_invite_resolve());
        EXPECT_EQ(o.response->invite_resolve().conversation_id(), id);
    }
}

TEST_F(InvitesTest, JoiningTheNewsCommunityByItsCode) {
    // Read before joining, because the join takes this entry out of the public communities and
    // at() would throw afterwards.
    const auto count = world.public_spaces.at("wemb_news").space.member_count();
    auto before = resolve("https://wemb.me/join/DemoInviteWembNews2026x").response->invite_resolve();
    EXPECT_EQ(before.conversation_id(), 403);
    EXPECT_FALSE(before.member());
    EXPECT_EQ(before.title(), "Wemb: новости и идеи");
    EXPECT_EQ(before.member_count(), count);
    EXPECT_EQ(before.kind(), world.public_spaces.at("wemb_news").space.kind());

    // Joining moves the community from the public map, keyed by name, to the account's own map,
    // keyed by id, and appends 101 to its members. Both must happen, or it would be listed twice
    // or nowhere.
    auto joined = join(" DemoInviteWembNews2026x ");
    EXPECT_TRUE(quiet(joined));
    EXPECT_EQ(joined.response->invite_join().conversation_id(), 403);
    EXPECT_EQ(joined.response->invite_join().state(), "joined");
    EXPECT_FALSE(world.public_spaces.contains("wemb_news"));
    ASSERT_TRUE(world.spaces.contains(403));
    EXPECT_EQ(world.spaces.at(403).members.back(), 101);

    auto after = resolve("DemoInviteWembNews2026x").response->invite_resolve();
    EXPECT_TRUE(after.member());
    EXPECT_EQ(after.member_count(), count + 1);
    // The second attempt uses the other spelling of the same community's code. It is answered
    // "member", and neither the stored count nor the member list grows again.
    auto again = join("DemoSpace403InviteLink");
    EXPECT_EQ(again.response->invite_join().state(), "member");
    EXPECT_EQ(world.spaces.at(403).space.member_count(), count + 1);
    EXPECT_EQ(std::count(world.spaces.at(403).members.begin(), world.spaces.at(403).members.end(), 101), 1);
}

TEST_F(InvitesTest, SavingMakesAndEditsLinks) {
    // Links take their ids from the same counter as messages, so it is read before saving. With
    // the counter at 1000, the first link becomes 1001 with the code "DemoInvite1001x".
    const Id counter = world.last_message_id;
    auto made = save(206, [](auto &r) {
        // The title keeps its outer spaces. Zero and a negative number both stand for no limit,
        // and the fields are then left unset in the link instead of holding 0 or -1.
        r.set_title(" Для первокурсников ");
        r.set_expires_at(0);
        r.set_usage_limit(-1);
        r.set_client_request_id("same");
    });
    EXPECT_TRUE(quiet(made));
    // A reference into the outcome above, so that outcome must stay a named variable for as long
    // as the link is read.
    const auto &link = made.response->invite_save().link();
    const Id id = counter + 1;
    EXPECT_EQ(link.id(), id);
    EXPECT_EQ(link.code(), "DemoInvite" + std::to_string(id) + "x");
    EXPECT_EQ(link.url(), "https://wemb.me/join/DemoInvite" + std::to_string(id) + "x");
    EXPECT_EQ(link.title(), " Для первокурсников ");
    EXPECT_EQ(link.created_by(), 101);
    EXPECT_EQ(link.creator_name(), "Демьян");
    EXPECT_EQ(link.created_at(), kClock);
    EXPECT_FALSE(link.has_expires_at());
    EXPECT_FALSE(link.has_usage_limit());
    EXPECT_FALSE(link.requires_approval() || link.revoked() || link.primary());
    EXPECT_EQ(link.usage_count(), 0);

    // The request id is not remembered: a second link.
    auto second = save(206, [](auto &r) {
        r.set_client_request_id("same");
        r.set_expires_at(kClock + 3600);
        r.set_usage_limit(5);
        r.set_requires_approval(true);
    });
    const auto &other = second.response->invite_save().link();
    EXPECT_EQ(other.id(), id + 1);
    EXPECT_FALSE(other.has_title());
    EXPECT_EQ(other.expires_at(), kClock + 3600);
    EXPECT_EQ(other.usage_limit(), 5);
    EXPECT_TRUE(other.requires_approval());

    // An edit changes only what it names.
    auto edited = save(206, [&](auto &r) {
        r.set_invite_id(id + 1);
        r.set_expires_at(0);
        r.set_usage_limit(0);
    });
    const auto &now = edited.response->invite_save().link();
    EXPECT_EQ(now.id(), id + 1);
    EXPECT_FALSE(now.has_expires_at());
    EXPECT_FALSE(now.has_usage_limit());
    EXPECT_TRUE(now.requires_approval());
    EXPECT_EQ(now.code(), other.code());
    edited = save(206, [&](auto &r) {
        r.set_invite_id(id + 1);
        // An empty title is stored as a title that is present and empty, unlike the zero limits,
        // which are removed.
        r.set_title("");
        r.set_requires_approval(false);
    });
    EXPECT_TRUE(edited.response->invite_save().link().has_title());
    EXPECT_FALSE(edited.response->invite_save().link().requires_approval());
    // Two saves took one number each and the two edits took none.
    EXPECT_EQ(world.last_message_id, id + 1);
    EXPECT_EQ(links(206).size(), 2u);
}

TEST_F(InvitesTest, ActionsOnLinks) {
    // "primary" with no links makes one and answers it.
    const Id counter = world.last_message_id;
    auto primary = action(206, "primary");
    const auto first = primary.response->invite_action().link();
    EXPECT_EQ(first.id(), counter + 1);
    // Links made by "primary" have another form of code than saved ones: "DemoGroup", the id,
    // "InviteLink".
    EXPECT_EQ(first.code(), "DemoGroup" + std::to_string(counter + 1) + "InviteLink");
    EXPECT_EQ(first.url(), "https://wemb.me/join/" + first.code());
    EXPECT_TRUE(first.primary());
    EXPECT_EQ(first.creator_name(), "Демьян");
    EXPECT_EQ(first.created_at(), kClock);
    // Again: the same link, nothing new.
    EXPECT_EQ(action(206, "primary").response->invite_action().link().id(), first.id());
    EXPECT_EQ(links(206).size(), 1u);

    const Id extra = save(206).response->invite_save().link().id();
    // The mark moves and is never held by two links: the list, in order of creation, shows it gone
    // from the first and set on the second.
    EXPECT_TRUE(action(206, "primary", extra).response->invite_action().link().primary());
    auto listed = links(206);
    EXPECT_FALSE(listed[0].primary());
    EXPECT_TRUE(listed[1].primary());

    // An unknown id is refused before any mark moves.
    auto unknown = action(206, "primary", 4242);
    EXPECT_EQ(unknown.response->error().message(), "Приглашение недоступно.");
    listed = links(206);
    EXPECT_FALSE(listed[0].primary());
    EXPECT_TRUE(listed[1].primary());

    // Revoked links stay listed; a reset brings one back with a new code and the same id.
    auto revoked = action(206, "revoke", first.id());
    EXPECT_TRUE(revoked.response->invite_action().link().revoked());
    EXPECT_EQ(links(206).size(), 2u);
    // Asking for revoked links narrows the list, but asking with false does not: it returns both
    // links, just as a request without the filter does.
    EXPECT_EQ(links(206, true).size(), 1u);
    EXPECT_EQ(links(206, false).size(), 2u);
    EXPECT_TRUE(resolve(first.code()).response->has_error());

    // Read just before the reset, which draws a fresh number for the code while the link keeps its
    // id. If the counter stands at 1002, link 1001 gets the code "DemoGroup1003InviteLink" and its
    // former code stops resolving.
    const Id before_reset = world.last_message_id;
    // Copied by value, because the outcome is a temporary that is gone at the end of this line.
    auto reset = action(206, "reset", first.id()).response->invite_action().link();
    EXPECT_EQ(reset.id(), first.id());
    EXPECT_FALSE(reset.revoked());
    EXPECT_EQ(reset.code(), "DemoGroup" + std::to_string(before_reset + 1) + "InviteLink");
    EXPECT_EQ(reset.url(), "https://wemb.me/join/" + reset.code());
    EXPECT_TRUE(resolve(first.code()).response->has_error());
    EXPECT_EQ(resolve(reset.code()).response->invite_resolve().conversation_id(), 206);

    // "reset" without an id resets the primary link.
    auto reset_primary = action(206, "reset").response->invite_action().link();
    // Revoking and resetting the first link did not move the primary mark, so the reset without an
    // id lands on the extra link.
    EXPECT_EQ(reset_primary.id(), extra);

    // Deletions answer no link.
    action(206, "revoke", extra);
    // Removes the extra link alone: the reset above took the revoked mark off the first one, so it
    // survives.
    auto cleared = action(206, "delete_revoked");
    EXPECT_FALSE(cleared.response->invite_action().has_link());
    EXPECT_EQ(links(206).size(), 1u);
    auto deleted = action(206, "delete", first.id());
    EXPECT_TRUE(deleted.response->has_invite_action());
    EXPECT_FALSE(deleted.response->invite_action().has_link());
    EXPECT_TRUE(links(206).empty());
    EXPECT_FALSE(action(206, "delete", first.id()).response->has_error()); // already gone
    EXPECT_TRUE(links(4242).empty());
}

TEST_F(InvitesTest, JoiningAGroupByLinkWithAndWithoutApproval) {
    // The order of these two saves matters, since the test later reaches into the stored list by
    // position: the link with approval is at 0, the open one at 1.
    const auto approval =
        save(kOutside, [](auto &r) { r.set_requires_approval(true); }).response->invite_save().link();
    // Expired and used up: still resolves and still lets the account in.
    const auto open = save(kOutside,
                           [](auto &r) {
                               r.set_expires_at(kClock - 10);
                               r.set_usage_limit(1);
                           })
                          .response->invite_save()
                          .link();
    // Brings the count up to the limit, one use out of one. It is written into the world directly
    // because joining does not count uses.
    world.invite_links[kOutside][1].set_usage_count(1);

    auto preview = resolve(approval.url()).response->invite_resolve();
    EXPECT_EQ(preview.conversation_id(), kOutside);
    EXPECT_EQ(preview.code(), approval.code());
    EXPECT_EQ(preview.title(), "Шахматы");
    EXPECT_EQ(preview.about(), "Партии по средам");
    EXPECT_EQ(preview.photo(), "chess");
    EXPECT_EQ(preview.member_count(), 2);
    EXPECT_TRUE(preview.requires_approval());
    EXPECT_FALSE(preview.member() || preview.requested() || preview.has_kind());

    // Asking twice gets the same answer and leaves a single request, as the size check below
    // shows.
    for (int i = 0; i < 2; ++i) {
        auto asked = join(approval.code());
        EXPECT_TRUE(quiet(asked));
        EXPECT_EQ(asked.response->invite_join().conversation_id(), kOutside);
        EXPECT_EQ(asked.response->invite_join().state(), "requested");
    }
    const auto &requests = world.groups.at(kOutside).join_requests;
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].id(), 101);
    EXPECT_EQ(requests[0].name(), "Демьян");
    EXPECT_EQ(requests[0].requested_at(), kClock);
    // The request does not say which link it came through. Approval later has to work out a link
    // by itself when it counts the use.
    EXPECT_FALSE(requests[0].has_invite_id());
    EXPECT_TRUE(resolve(approval.code()).response->invite_resolve().requested());

    auto cancel =
        apply(world, [](auto &f) { f.mutable_join_request_cancel()->set_conversation_id(kOutside); });
    EXPECT_TRUE(cancel.response->has_join_request_cancel());
    EXPECT_TRUE(world.groups.at(kOutside).join_requests.empty());
    // Cancelling in an unknown chat is answered as a success, whereas deciding on requests there
    // is refused.
    auto nowhere = apply(world, [](auto &f) { f.mutable_join_request_cancel()->set_conversation_id(4242); });
    EXPECT_TRUE(nowhere.response->has_join_request_cancel());

    // The whole entry is kept as text, so that any field the join touched would show up in the
    // comparison below.
    const auto entry = world.find_conversation(kOutside)->ShortDebugString();
    auto in = join(open.code());
    EXPECT_EQ(in.response->invite_join().state(), "joined");
    EXPECT_TRUE(quiet(in));
    EXPECT_EQ(world.groups.at(kOutside).members, (std::vector<Id>{102, 103, 101}));
    EXPECT_EQ(world.find_conversation(kOutside)->ShortDebugString(), entry); // the chat list is not touched
    // Joining directly leaves the usage count alone; only the approval of a request raises it.
    EXPECT_EQ(world.invite_links[kOutside][1].usage_count(), 1);
    EXPECT_TRUE(resolve(open.code()).response->invite_resolve().member());
    // Membership is looked at before approval, so a member who follows this link is not turned
    // into a requester again.
    EXPECT_EQ(join(approval.code()).response->invite_join().state(), "member");
    EXPECT_TRUE(world.groups.at(kOutside).join_requests.empty());

    // Without a chat list entry the group's links resolve no more.
    std::erase_if(world.conversations, [](const v1::Conversation &c) { return c.id() == kOutside; });
    EXPECT_TRUE(resolve(open.code()).response->has_error());
}

TEST_F(InvitesTest, JoinRequestsAreListedAndDecided) {
    // 206 has requests from Ingrid (107) and Mx. Static (105); the account is an admin.
    world.groups.at(206).join_requests[0].set_invite_id(77);
    auto listed = [&](std::optional<Id> invite, Id chat = 206) {
        auto o = apply(world, [&](auto &f) {
            f.mutable_join_requests()->set_conversation_id(chat);
            if (invite)
                f.mutable_join_requests()->set_invite_id(*invite);
        });
        std::vector<Id> ids;
        for (const auto &r : o.response->join_requests().requests())
            ids.push_back(r.id());
        return ids;
    };
    EXPECT_EQ(listed(std::nullopt), (std::vector<Id>{107, 105}));
    EXPECT_EQ(listed(77), (std::vector<Id>{107}));
    EXPECT_TRUE(listed(78).empty());
    EXPECT_TRUE(listed(std::nullopt, 4242).empty());

    auto approve = apply(world, [](auto &f) {
        auto *r = f.mutable_join_request_decide();
        r->set_conversation_id(206);
        // 999 never asked to join. Such an id is passed over and appears in neither list of the
        // answer, and it does not stop the approval of 107.
        r->add_user_ids(999);
        r->add_user_ids(107);
        r->set_approve(true);
    });
    EXPECT_TRUE(quiet(approve));
    const auto &result = approve.response->join_request_decide();
    EXPECT_EQ(std::vector<Id>(result.approved().begin(), result.approved().end()), (std::vector<Id>{107}));
    EXPECT_TRUE(result.refused().empty());
    EXPECT_EQ(world.groups.at(206).members.back(), 107);
    EXPECT_EQ(world.find_conversation(206)->pending_requests(), 1); // refreshed
    EXPECT_EQ(listed(std::nullopt), (std::vector<Id>{105}));

    // Everyone refused: the list empties and nobody joins.
    world.groups.at(206).join_requests.push_back(world.groups.at(206).join_requests[0]);
    world.groups.at(206).join_requests[1].set_id(108);
    auto refuse = apply(world, [](auto &f) {
        f.mutable_join_request_decide()->set_conversation_id(206);
        f.mutable_join_request_decide()->set_all(true);
        f.mutable_join_request_decide()->set_approve(false);
    });
    const auto &refused = refuse.response->join_request_decide();
    EXPECT_EQ(std::vector<Id>(refused.refused().begin(), refused.refused().end()),
              (std::vector<Id>{105, 108}));
    EXPECT_TRUE(refused.approved().empty());
    EXPECT_TRUE(world.groups.at(206).join_requests.empty());
    // Six counts 107, approved above; the two refusals added nobody.
    EXPECT_EQ(world.groups.at(206).members.size(), 6u);
}

TEST_F(InvitesTest, WhoJoinedByALink) {
    const auto link = save(206).response->invite_save().link();
    auto joined = [&](Id invite) {
        // The request names no chat, so the handler has to find the group from the link id alone.
        auto o = apply(world, [&](auto &f) { f.mutable_invite_joined()->set_invite_id(invite); });
        std::vector<Id> ids;
        for (const auto &p : o.response->invite_joined().users())
            ids.push_back(p.id());
        return ids;
    };
    EXPECT_TRUE(joined(link.id()).empty()); // nobody used it
    // Nothing records who used a link. The answer is derived from the count: the last two members
    // of the group, newest first, here 106 and 104.
    world.invite_links[206][0].set_usage_count(2);
    EXPECT_EQ(joined(link.id()), (std::vector<Id>{106, 104}));
    // Someone without a record counts and is left out; the account is never listed.
    world.groups.at(206).members.push_back(555);
    world.groups.at(206).members.push_back(101);
    // Going back from the end, the account is skipped without being counted, 555 takes one of the
    // two places and is left out for lack of a record, and 106 takes the other. 104 is no longer
    // reached.
    EXPECT_EQ(joined(link.id()), (std::vector<Id>{106}));
    auto person = apply(world, [&](auto &f) { f.mutable_invite_joined()->set_invite_id(link.id()); });
    EXPECT_EQ(person.response->invite_joined().users(0).name(), "Oskar Brennholt");

    // An approved request counts for the link it names, else for the newest link that asks for approval.
    const auto asking =
        save(206, [](auto &r) { r.set_requires_approval(true); }).response->invite_save().link();
    // Approves one person. The request then leaves the list, so position 0 names the next person
    // at the second call below.
    auto decide = [&](Id user) {
        apply(world, [&](auto &f) {
            f.mutable_join_request_decide()->set_conversation_id(206);
            f.mutable_join_request_decide()->add_user_ids(user);
            f.mutable_join_request_decide()->set_approve(true);
        });
    };
    // The first request names the older link, raising its count from 2 to 3. The second names
    // none, so its use goes to the link with approval, from 0 to 1.
    world.groups.at(206).join_requests[0].set_invite_id(link.id());
    decide(world.groups.at(206).join_requests[0].id());
    EXPECT_EQ(world.invite_links[206][0].usage_count(), 3);
    decide(world.groups.at(206).join_requests[0].id());
    EXPECT_EQ(world.invite_links[206][1].id(), asking.id());
    EXPECT_EQ(world.invite_links[206][1].usage_count(), 1);
    EXPECT_EQ(joined(asking.id()), (std::vector<Id>{105}));

    // Links outlive their group, but list nobody.
    apply(world, [](auto &f) { f.mutable_group_delete()->set_conversation_id(206); });
    // The link is still found, so this is an empty answer and not the refusal that an unknown link
    // id gets.
    auto gone = apply(world, [&](auto &f) { f.mutable_invite_joined()->set_invite_id(link.id()); });
    ASSERT_TRUE(gone.response->has_invite_joined());
    EXPECT_TRUE(gone.response->invite_joined().users().empty());
    EXPECT_EQ(links(206).size(), 2u);
}

TEST_F(InvitesTest, JoiningTheOlympiadClubMakesItOnce) {
    // The second round is answered "joined" again, not "member" as in other groups, yet it must
    // not add a second chat or reset the list.
    for (int i = 0; i < 2; ++i) {
        auto o = join("https://wemb.me/join/TrieQkajshGyicxqml9865c");
        EXPECT_TRUE(quiet(o));
        EXPECT_EQ(o.response->invite_join().conversation_id(), 299);
        EXPECT_EQ(o.response->invite_join().state(), "joined");
    }
    EXPECT_EQ(std::count_if(world.conversations.begin(), world.conversations.end(),
                            [](const v1::Conversation &c) { return c.id() == 299; }),
              1);
    const auto &entry = world.conversations.back();
    EXPECT_EQ(entry.id(), 299);
    EXPECT_EQ(entry.kind(), "group");
    EXPECT_EQ(entry.name(), "Олимпиадный клуб");
    EXPECT_EQ(entry.member_count(), 4); // refreshed
    EXPECT_EQ(entry.role(), "member");
    const auto &club = world.groups.at(299);
    EXPECT_EQ(club.members, (std::vector<Id>{101, 102, 103, 104}));
    EXPECT_EQ(club.owner, 103);
    EXPECT_EQ(club.about, "Задачи, разборы и командные турниры.");
    EXPECT_EQ(club.member_rights, 15);
    // The club's preview does not follow the world.
    auto preview = resolve("TrieQkajshGyicxqml9865c").response->invite_resolve();
    // The preview is fixed: it still says 18 people and not a member, although the world now holds
    // a group of four with the account in it.
    EXPECT_FALSE(preview.member());
    EXPECT_EQ(preview.member_count(), 18);
}

// Owns the runtime that drives the asynchronous calls. The server and link are locals of the test
// body, so they are destroyed before it.
class InvitesLinkTest : public ::testing::Test {
protected:
    InvitesLinkTest() : rt("demo-invites", 2) {}
    wemb_runtime::Runtime rt;
};

TEST_F(InvitesLinkTest, ASavedLinkResolvesOverTheLinkWithoutPushes) {
    DemoServer server(quiet_options());
    // Names under .invalid are reserved and never resolve, so the connection must be made inside
    // the process without looking up the host.
    auto link = run(rt, server.connect(boost::urls::url("wss://ignored.invalid/")));
    ASSERT_TRUE(link);
    v1::ClientFrame save;
    // The response repeats the frame's id. Different ids for the two requests show that each
    // answer belongs to its own question.
    save.set_id(3);
    save.mutable_invite_save()->set_conversation_id(206);
    save.mutable_invite_save()->set_requires_approval(true);
    link->sender.send(frame_bytes(save));
    auto saved = run(rt, next_frame(*link));
    ASSERT_TRUE(saved && saved->has_response());
    EXPECT_EQ(saved->response().id(), 3u);
    const auto url = saved->response().invite_save().link().url();

    v1::ClientFrame look;
    look.set_id(4);
    // The extra slash checks that the address is cut down on this path as well.
    look.mutable_invite_resolve()->set_code(url + "/");
    link->sender.send(frame_bytes(look));
    auto preview = run(rt, next_frame(*link));
    ASSERT_TRUE(preview && preview->has_response());
    EXPECT_EQ(preview->response().id(), 4u);
    EXPECT_EQ(preview->response().invite_resolve().conversation_id(), 206);
    EXPECT_TRUE(preview->response().invite_resolve().member());
    EXPECT_TRUE(preview->response().invite_resolve().requires_approval());
    // A pass waits the full 100 ms. A push between the two answers would already have failed
    // above, where the next frame had to be a response.
    EXPECT_FALSE(run(rt, next_item(*link, 100ms)).has_value()); // no push follows
}

} // namespace
} // namespace wemb_demo::testing::ops_invites
