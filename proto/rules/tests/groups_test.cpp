/*
 * Checks group roles, member paging, creation, edits, restrictions, moderation and pins, mostly by
 * building a request and reading back its fields, the plan made from it or its encoded bytes. The
 * byte comparisons fix the wire form, including which fields are left out. For repeated creation a
 * small in-memory Server joins the rules in the order they need: look the key up, make the group,
 * then remember the key. Its key store and its chats are separate, so a remembered group can be
 * gone.
 */
#include <map>

#include <gtest/gtest.h>

#include "proto/codec.hpp"
#include "proto/rules/groups.hpp"
#include "proto/tests/hex.hpp"

namespace wemb_proto::rules::groups {
namespace {

using wemb_proto::testing::to_hex;

TEST(GroupRoles, UnknownWordsAreNeitherOwnerNorStaff) {
    EXPECT_EQ(group_role("owner"), GroupRole::Owner);
    // Role words match by exact case, so "Admin" is as unknown as "moderator" and brings no staff
    // rights.
    EXPECT_EQ(group_role("Admin"), GroupRole::Other);
    EXPECT_TRUE(is_staff(GroupRole::Admin));
    EXPECT_FALSE(is_staff(group_role("moderator")));
    // The second argument holds the admin's rights and the third the rights of plain members. The
    // owner gets 255 whatever those two are. An unknown role gives nullopt, which a caller can
    // tell apart from a role with zero rights.
    EXPECT_EQ(rights_for_role(GroupRole::Owner, 3, 5), 255);
    EXPECT_EQ(rights_for_role(GroupRole::Admin, 3, 5), 3);
    EXPECT_EQ(rights_for_role(GroupRole::Member, 3, 5), 5);
    EXPECT_EQ(rights_for_role(GroupRole::Other, 3, 5), std::nullopt);
}

TEST(MemberPaging, FollowsTheCursorUntilItIsAbsentOrEmpty) {
    const auto first = first_members_page(5, "an");
    EXPECT_FALSE(first.has_cursor());
    EXPECT_FALSE(first.has_user_id());
    v1::GroupMembersResult page;
    page.set_next_cursor("opaque:2");
    // The next request copies the chat and the query from the previous one and takes the cursor
    // from the page unchanged. Without the query, later pages would list people the search had
    // left out.
    const auto next = next_members_page(first, page);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->conversation_id(), 5);
    EXPECT_EQ(next->query(), "an");
    EXPECT_EQ(next->cursor(), "opaque:2");
    // An empty cursor ends the paging just like an absent one. If it were sent on, the loop would
    // have no end condition for such an answer.
    page.set_next_cursor("");
    EXPECT_FALSE(next_members_page(*next, page));
    page.clear_next_cursor();
    EXPECT_FALSE(next_members_page(*next, page));
    EXPECT_FALSE(first_members_page(5, "").has_query());
}

TEST(MemberLookup, FindsOnlyTheAskedPerson) {
    const auto lookup = member_lookup(5, 0);
    EXPECT_TRUE(lookup.has_user_id()); // a set 0 is a person too
    v1::GroupMembersResult page;
    // The page holds 8 while 7 was asked for. The lookup compares ids and does not simply take the
    // first entry, so a page with other people gives nullptr.
    page.add_members()->set_id(8);
    EXPECT_EQ(find_member(page, 7), nullptr);
    ASSERT_NE(find_member(page, 8), nullptr);
}

TEST(GroupCreate, RefusesBlankTitlesAndMalformedKeys) {
    const std::int64_t people[] = {2, 3};
    // The no-break space and the tab count as blank too, so this title has no visible character.
    EXPECT_FALSE(group_create(" \u00a0\t", people, ""));
    EXPECT_FALSE(group_create("Team", people, "not-a-uuid"));
    const auto request = group_create("Team", people, "");
    ASSERT_TRUE(request);
    // The ids travel packed. After field 1 with the four letters of the title comes 12 02 02 03:
    // field 2, two bytes long, holding people 2 and 3.
    EXPECT_EQ(request->user_ids_size(), 2);
    // An empty key leaves field 3 out.
    EXPECT_EQ(to_hex(encode(*request)), "0A 04 54 65 61 6D 12 02 02 03");
    // An answer without a conversation is read as no group made, even though the call itself
    // returned.
    EXPECT_FALSE(created_conversation(v1::GroupCreateResult{}));
}

TEST(GroupEdit, ClientChecks) {
    // Each row changes one thing on an edit that otherwise has just its chat id, so a failing name
    // points to a single rule. Slow mode is held to certain periods, so 20 is refused while 0 and
    // 3600 pass. A title may be absent but not blank, whereas about may be empty. remove_photo may
    // be absent or true, and it excludes a new upload.
    const struct {
        const char *name;
        void (*fill)(v1::GroupEditRequest &);
        bool ok;
    } cases[] = {
        {"only the id", [](v1::GroupEditRequest &) {}, true},
        {"slow mode 0", [](v1::GroupEditRequest &e) { e.set_slow_mode(0); }, true},
        {"slow mode 3600", [](v1::GroupEditRequest &e) { e.set_slow_mode(3600); }, true},
        {"slow mode 20", [](v1::GroupEditRequest &e) { e.set_slow_mode(20); }, false},
        {"blank title", [](v1::GroupEditRequest &e) { e.set_title("  "); }, false},
        {"empty about", [](v1::GroupEditRequest &e) { e.set_about(""); }, true},
        {"remove_photo false", [](v1::GroupEditRequest &e) { e.set_remove_photo(false); }, false},
        {"photo and removal",
         [](v1::GroupEditRequest &e) {
             e.set_photo_upload_id("x");
             e.set_remove_photo(true);
         },
         false},
    };
    for (const auto &c : cases) {
        v1::GroupEditRequest edit;
        edit.set_conversation_id(1);
        c.fill(edit);
        EXPECT_EQ(check_group_edit(edit).has_value(), c.ok) << c.name;
    }
    EXPECT_TRUE(check_group_edit(set_group_photo(1, "u")));
    EXPECT_TRUE(check_group_edit(remove_group_photo(1)));
}

TEST(GroupRoleAndRemoval, RightsOnlyWithAdminAndUntilOnlyWithBan) {
    // Rights given with Member make the request invalid; they are not silently dropped. Other is
    // no role one can assign. For Admin the value goes through unchanged, even -1 with all bits
    // set.
    EXPECT_FALSE(group_role_request(1, 2, GroupRole::Member, 7));
    EXPECT_FALSE(group_role_request(1, 2, GroupRole::Other, std::nullopt));
    const auto admin = group_role_request(1, 2, GroupRole::Admin, -1);
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->admin_rights(), -1);
    // Without a ban the end time of 100 is left out and the request is still built. A ban without
    // an end time leaves the field unset.
    const auto plain = group_remove_request(1, 2, false, 100);
    EXPECT_FALSE(plain.has_ban());
    EXPECT_FALSE(plain.has_until());
    const auto ban = group_remove_request(1, 2, true, std::nullopt);
    EXPECT_TRUE(ban.ban());
    EXPECT_FALSE(ban.has_until());
}

TEST(Restrictions, KeptRightsAndLifting) {
    // The kept rights are the bits both values share: 0xff and 0x0f give 0x0f, while 5 and 0 give
    // 0. A restriction lifts when the kept rights equal the full member rights. So 0 against 0
    // lifts, since nothing is taken away, but 0 against 7 does not.
    const struct {
        std::int32_t rights, member_rights, kept;
        bool lifts;
    } cases[] = {
        {1, 3, 1, false}, {-1, 3, 3, true}, {0xff, 0x0f, 0x0f, true},
        {0, 0, 0, true},  {5, 0, 0, true},  {0, 7, 0, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(kept_rights(c.rights, c.member_rights), c.kept) << c.rights;
        EXPECT_EQ(restriction_lifts(c.rights, c.member_rights), c.lifts) << c.rights;
    }
    EXPECT_EQ(measure_end(std::nullopt), std::nullopt);
    // An end of 0 means the same as no end, so code after this sees one form of an unlimited
    // measure.
    EXPECT_EQ(measure_end(0u), std::nullopt);
    EXPECT_EQ(measure_end(9u), 9u);
}

TEST(Moderation, PlansEachStep) {
    v1::ModerateMemberRequest request;
    request.set_conversation_id(5);
    request.set_user_id(7);
    auto plan = moderation_plan(request, 3);
    EXPECT_FALSE(plan.delete_all);
    EXPECT_FALSE(plan.message_id);
    EXPECT_EQ(plan.measure, Measure::None);
    // A plan with nothing done leaves the result's fields out, so it encodes to no bytes at all.
    EXPECT_EQ(to_hex(encode(moderation_result(0, plan))), "");

    request.set_message_id(9);
    request.set_delete_all(true);
    // The restriction comes without rights on purpose: a missing value must not fall back to the
    // member rights of 3.
    request.set_action("restrict");
    request.set_until(0);
    request.set_report(true);
    plan = moderation_plan(request, 3);
    EXPECT_TRUE(plan.delete_all);
    EXPECT_FALSE(plan.message_id); // all of them, each once
    EXPECT_EQ(plan.measure, Measure::Restrict);
    EXPECT_EQ(plan.kept_rights, 0); // no rights given keeps none
    EXPECT_FALSE(plan.until);

    // The request is reused, so delete_all and report remain set from the step above. The last
    // result relies on that report flag.
    request.set_action("ban");
    request.set_rights(1);
    request.set_until(50);
    plan = moderation_plan(request, 3);
    EXPECT_EQ(plan.measure, Measure::Ban);
    EXPECT_EQ(plan.until, 50u);

    // Action words match by exact case, and an unknown one yields a plan without a measure, not an
    // error. This plan is not stored, so the result below still uses the one for the ban.
    request.set_action("Ban");
    EXPECT_EQ(moderation_plan(request, 3).measure, Measure::None);

    // The count is wider than the result's int32 field, so five billion is capped at 2147483647
    // and cannot wrap to a wrong number.
    const auto result = moderation_result(5'000'000'000ull, plan);
    EXPECT_EQ(result.deleted(), 2147483647);
    EXPECT_TRUE(result.reported());
}

TEST(Pins, ClassifiesRequestsAndWritesTheKnownBytes) {
    // The third argument of pin_request adds field 4 (20 01). Unpinning leaves field 3 out and
    // does not write a false, and 30 01 is field 6, which stands for all messages.
    EXPECT_EQ(to_hex(encode(pin_request(5, 9, false, false))), "08 05 10 09 18 01");
    EXPECT_EQ(to_hex(encode(pin_request(5, 9, true, false))), "08 05 10 09 18 01 20 01");
    EXPECT_EQ(to_hex(encode(unpin_request(5, 9))), "08 05 10 09");
    EXPECT_EQ(to_hex(encode(unpin_all_request(5))), "08 05 30 01");

    EXPECT_EQ(pin_action(unpin_all_request(5), false)->kind, PinKind::UnpinAll);
    EXPECT_EQ(pin_action(unpin_request(5, 9), false)->kind, PinKind::Unpin);
    // Neither a pin, nor a message, nor the flag for all: this is a valid request that does
    // nothing, unlike the contradictory one below, which is refused.
    v1::PinMessageRequest nothing;
    nothing.set_conversation_id(5);
    EXPECT_EQ(pin_action(nothing, false)->kind, PinKind::Nothing);
    auto pin_all = unpin_all_request(5);
    pin_all.set_pinned(true); // a pin that names no message
    EXPECT_FALSE(pin_action(pin_all, false));
    const auto only_me = pin_request(5, 9, false, true);
    EXPECT_FALSE(pin_action(only_me, false)->only_me); // a group pins for everyone
    EXPECT_TRUE(pin_action(only_me, true)->only_me);
}

// The serving side of one creation: what it answers for `request`, with `groups` the chats that exist.
struct Server {
    // Maps a sender and a request key to the group made for them. Entries stay when the group is
    // erased from the map below.
    CreationKeys keys;
    std::map<std::int64_t, v1::Conversation> groups;
    std::int64_t next = 100;

    std::expected<v1::GroupCreateResult, RuleError> create(const v1::GroupCreateRequest &request,
                                                           std::int64_t sender) {
        // This must run before anything is made, or a retry would leave a second group. The outer
        // expected carries a refusal, and the inner optional the id of the earlier group; hence
        // the test on *repeat and the read through **repeat.
        const auto repeat = creation_repeat(request, sender, keys);
        if (!repeat) {
            return std::unexpected(repeat.error());
        }
        if (*repeat) {
            // The remembered group may have been deleted since. The null pointer passes that on,
            // and repeat_answer then gives an answer without a conversation.
            const auto found = groups.find(**repeat);
            return repeat_answer(found == groups.end() ? nullptr : &found->second);
        }
        v1::Conversation made;
        made.set_id(next++);
        made.set_name(request.title());
        groups[made.id()] = made;
        // The key is remembered once the group has its id, since that id is what a repeat looks
        // up. With an empty key a later request still counts as new.
        keys.remember(sender, request.client_request_id(), made.id());
        v1::GroupCreateResult result;
        *result.mutable_conversation() = made;
        return result;
    }
};

TEST(GroupCreation, RepeatedKeysNameTheFirstGroup) {
    const std::string key = "6f9619ff-8b86-4011-b42d-00c04fc964ff";
    const std::int64_t people[] = {5, 6};
    Server server;
    const auto first = server.create(*group_create("Team", people, key), 1);
    ASSERT_TRUE(first && first->has_conversation());
    const auto id = first->conversation().id();

    // Another title and other people: still the same group, nobody added, nothing refused.
    server.groups[id].set_name("Renamed");
    // The request is built with no people and 9 is added afterwards, so both title and people
    // differ from the first one while the key stays the same.
    auto repeat = *group_create("Other", std::span<const std::int64_t>{}, key);
    repeat.add_user_ids(9);
    const auto again = server.create(repeat, 1);
    ASSERT_TRUE(again && again->has_conversation());
    EXPECT_EQ(again->conversation().id(), id);
    EXPECT_EQ(again->conversation().name(), "Renamed"); // the chat as it is now
    EXPECT_TRUE(again->refused().empty());
    EXPECT_EQ(server.groups.size(), 1u);

    // The title is checked first, on a repeat too.
    repeat.set_title(" 	");
    EXPECT_FALSE(server.create(repeat, 1));

    // Someone else's request with the same key is not a repeat.
    const auto stranger = server.create(*group_create("Team", people, key), 2);
    ASSERT_TRUE(stranger && stranger->has_conversation());
    EXPECT_NE(stranger->conversation().id(), id);

    // The remembered group is gone: no chat, which the client counts as a failed creation.
    server.groups.erase(id);
    const auto gone = server.create(*group_create("Team", people, key), 1);
    // The key is still taken, so the retry succeeds as a call but makes no replacement group.
    ASSERT_TRUE(gone);
    EXPECT_FALSE(gone->has_conversation());
    EXPECT_FALSE(created_conversation(*gone));
    EXPECT_EQ(encode(*gone), "");

    // Without a key every request makes a group.
    const auto before = server.groups.size();
    const auto plain = *group_create("Team", people, "");
    // Both calls run, because && skips the second one just when the first has failed, and then the
    // check fails anyway.
    EXPECT_TRUE(server.create(plain, 1) && server.create(plain, 1));
    EXPECT_EQ(server.groups.size(), before + 2);
}

} // namespace
} // namespace wemb_proto::rules::groups
