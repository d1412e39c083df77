/*
 * Pins down how a space's data is read and how requests that change it are built or refused,
 * covering roles, sections, overrides, public names, creation, members and bans. The tests fill
 * protobuf messages by hand, pass them to a rule and compare fields, optionals or encoded bytes.
 * Builders that would change nothing, or that get input out of range, return an empty result
 * instead of a request. Many cases sit right at a limit or separate an absent field from an empty
 * or zero one, so changing a boundary or a presence check in the rules shows up here.
 */
#include <limits>

#include <gtest/gtest.h>

#include "proto/codec.hpp"
#include "proto/rules/spaces.hpp"

namespace wemb_proto::rules::spaces {
namespace {

// Leaves category_id absent unless one is given, so a test can tell no category from category 0.
v1::SpaceSection entry(std::int64_t id, std::string type,
                       std::optional<std::int64_t> category = std::nullopt) {
    v1::SpaceSection section;
    section.set_id(id);
    section.set_type(std::move(type));
    if (category) {
        section.set_category_id(*category);
    }
    return section;
}

// Flattens the request into comparable pairs and keeps presence: a place outside any category
// gives nullopt, not 0.
std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> places(const v1::SectionsOrderRequest &r) {
    std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> out;
    for (const auto &p : r.places()) {
        out.emplace_back(p.id(), p.has_category_id() ? std::optional(p.category_id()) : std::nullopt);
    }
    return out;
}

TEST(SpaceReading, RulesNotifyNamesAndAutomod) {
    v1::Space space;
    space.set_role("admin");
    // An admin counts as having accepted although nothing marks it; a plain member in the same
    // state does not.
    EXPECT_TRUE(rules_accepted(space));
    space.set_role("member");
    EXPECT_FALSE(rules_accepted(space));
    EXPECT_EQ(space_notify(space), Notify::All);
    space.set_notify("");
    EXPECT_EQ(space_notify(space), Notify::All);
    space.set_notify("mentions");
    EXPECT_EQ(space_notify(space), Notify::Mentions);
    // Names that are set but empty read as absent, so callers need one test instead of two.
    space.set_public_name("");
    EXPECT_FALSE(public_name(space));
    space.set_nickname("");
    EXPECT_FALSE(nickname(space));
    space.set_rules(" \n\t ");
    EXPECT_FALSE(rules_text(space));
    // Blanks decide only whether there is a text at all; a text with content comes back untrimmed.
    space.set_rules("  be kind ");
    EXPECT_EQ(rules_text(space), "  be kind ");

    EXPECT_FALSE(space.has_automod());
    // A negative limit is raised to 0 on reading, and a space without automod yields a default
    // message that encodes to no bytes.
    space.mutable_automod()->set_max_mentions(-4);
    const auto automod = automod_of(space);
    EXPECT_EQ(automod.max_mentions(), 0);
    EXPECT_EQ(encode(automod_of(v1::Space{})), "");
}

TEST(SpaceReading, RankAndRoles) {
    v1::Space space;
    for (const auto &[id, position, self] : {std::tuple{10, 3, false}, {11, 2, true}, {12, 1, true}}) {
        auto *role = space.add_roles();
        role->set_id(id);
        role->set_position(position);
        role->set_self_assignable(self);
    }
    EXPECT_EQ(reader_rank(space), 0);
    space.add_my_roles(11);
    space.add_my_roles(12);
    // Rank is the highest position among the reader's roles: 11 and 12 hold 2 and 1, giving 2.
    EXPECT_EQ(reader_rank(space), 2);
    // A role can be changed only from strictly above. Role 11 sits at position 2, level with the
    // reader, while role 12 at position 1 is below.
    EXPECT_FALSE(can_change_role(space, space.roles(1)));
    EXPECT_TRUE(can_change_role(space, space.roles(2)));
    space.set_role("owner");
    space.clear_my_roles();
    // The owner gets the largest int32 even with no roles, so no role position can exceed it.
    EXPECT_EQ(reader_rank(space), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(self_assignable_roles(space).size(), 2u);

    space.set_role("member");
    space.set_id(99);
    space.add_my_roles(10);
    space.add_my_roles(11);
    // The reader holds 10 and 11 and picks 12 and 10. Role 10 is not self-assignable, so it is
    // kept and not added again by the pick; 11 is self-assignable and was not picked, so it goes.
    const auto request = self_roles_request(space, 7, {12, 10});
    // Reads a flag of the request, despite looking like a setter. A repeated field has no presence
    // in protobuf, so the list alone could not tell empty from not given.
    EXPECT_TRUE(request.set_roles());
    // Kept roles that are not self-assignable first, then the picked self-assignable ones.
    EXPECT_EQ(std::vector<std::int64_t>(request.roles().begin(), request.roles().end()),
              (std::vector<std::int64_t>{10, 12}));
}

TEST(Sections, KindUnreadNotifyAndCategories) {
    auto kind_of = [](std::string type, std::optional<std::string> kind) {
        auto s = entry(1, std::move(type));
        if (kind) {
            s.set_kind(*kind);
        }
        return section_kind(s);
    };
    // The category type wins over any kind, an unknown or missing kind falls back to Text, and an
    // unknown type still has its kind read.
    EXPECT_EQ(kind_of("category", "voice"), SectionKind::Category);
    EXPECT_EQ(kind_of("section", "video"), SectionKind::Text);
    EXPECT_EQ(kind_of("section", std::nullopt), SectionKind::Text);
    EXPECT_EQ(kind_of("thing", "feed"), SectionKind::Feed);

    auto unread = [](std::optional<std::int64_t> last, std::optional<std::int64_t> read) {
        auto s = entry(1, "section");
        if (last) {
            s.set_last_id(*last);
        }
        if (read) {
            s.set_read_id(*read);
        }
        return section_unread(s);
    };
    // A section with messages and no read mark is unread; one without a last id never is, whatever
    // the read mark says.
    EXPECT_TRUE(unread(10, std::nullopt));
    EXPECT_FALSE(unread(std::nullopt, 5));
    EXPECT_FALSE(unread(5, 5));

    auto s = entry(1, "section");
    // An empty value reads as no setting of the section's own, yet it is allowed as a value to
    // send.
    s.set_notify("");
    EXPECT_FALSE(section_notify(s));
    EXPECT_TRUE(section_notify_allowed(""));
    EXPECT_FALSE(section_notify_allowed("loud"));

    v1::Space space;
    *space.add_sections() = entry(5, "category");
    const auto &list = space.sections();
    // The category must be present in the list: 5 is there, while 0 and 6 are not, so those
    // sections are laid out as if outside any category.
    EXPECT_EQ(layout_category(entry(1, "section", 5), list), 5);
    EXPECT_FALSE(layout_category(entry(1, "section", 0), list));
    EXPECT_FALSE(layout_category(entry(1, "section", 6), list));
}

TEST(Sections, VoiceRoomLimit) {
    auto room = entry(1, "section");
    room.set_kind("voice");
    room.mutable_call()->add_people();
    room.mutable_call()->add_people();
    // Two people are in the call. An unset limit never fills the room, a limit of 2 is reached at
    // exactly two, and passing true lifts the check.
    EXPECT_FALSE(voice_room_full(room, false)); // no limit
    room.set_user_limit(2);
    EXPECT_TRUE(voice_room_full(room, false));
    EXPECT_FALSE(voice_room_full(room, true));
    room.set_user_limit(3);
    EXPECT_FALSE(voice_room_full(room, false));
}

TEST(Sections, MovesKeepGroupsAndTheirOrder) {
    v1::Space space;
    space.set_id(1);
    *space.add_sections() = entry(100, "category");   // C
    *space.add_sections() = entry(2, "section", 100); // B
    *space.add_sections() = entry(4, "section", 100); // D
    *space.add_sections() = entry(1000, "section");   // A, outside any category
    // Section 4 swaps with 2 inside category 100. The request lists every place, not just the
    // moved one: sections outside any category first, although 1000 was added last, then each
    // category followed by its own sections.
    const auto moved = move_section(space, 4, true);
    ASSERT_TRUE(moved);
    using P = std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>>;
    EXPECT_EQ(places(*moved), (P{{1000, std::nullopt}, {100, std::nullopt}, {4, 100}, {2, 100}}));
    EXPECT_FALSE(move_section(space, 100, true));  // the first category
    EXPECT_FALSE(move_section(space, 100, false)); // the only category
    EXPECT_FALSE(move_section(space, 2, true));    // first of its group
    EXPECT_FALSE(move_section(space, 1000, false));

    *space.add_sections() = entry(200, "category");
    // The category moves as a block, so 2 and 4 follow 100 behind the empty category 200. They are
    // in their first order again because the earlier move only built a request and left the space
    // as it was.
    const auto down = move_section(space, 100, false);
    ASSERT_TRUE(down);
    EXPECT_EQ(places(*down),
              (P{{1000, std::nullopt}, {200, std::nullopt}, {100, std::nullopt}, {2, 100}, {4, 100}}));
}

// An override is identified by kind and id together: the role and the member both have id 9, and
// saving one must not touch the other.
TEST(Sections, OverrideListAfterOneTarget) {
    auto section = entry(1, "section");
    auto *role = section.add_overrides();
    role->set_target_kind("role");
    role->set_target_id(9);
    role->set_allow(1);
    auto *member = section.add_overrides();
    member->set_target_kind("member");
    member->set_target_id(9);
    // The old role entry is taken out and the new one appended, so the member moves to index 0.
    // With allow and deny both 0 nothing is appended and one entry remains.
    auto list = overrides_after_save(section, nullptr, "role", 9, 0, 4);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].target_kind(), "member");
    EXPECT_EQ(list[1].deny(), 4);
    EXPECT_EQ(overrides_after_save(section, nullptr, "role", 9, 0, 0).size(), 1u);

    auto category = entry(5, "category");
    // A synced section starts from its category's overrides, not its own. The category has none,
    // so the result is empty; the section's own list would have left role 9 behind.
    section.set_synced(true);
    section.set_category_id(5);
    EXPECT_TRUE(overrides_after_save(section, &category, "member", 9, 0, 0).empty());
}

TEST(PublicNames, FormsReduceToTheSameName) {
    for (const std::string_view text :
         {"my_club", "my_club/", "  https://web.example/c/my_club// ", "@@my_club", "/c/@my_club"}) {
        EXPECT_EQ(reduce_public_name(text), "my_club") << text;
    }
    // Five characters pass and four do not; 33 are too many, and a capital letter is refused here,
    // not lowered.
    EXPECT_TRUE(is_public_name("a_1_b"));
    EXPECT_FALSE(is_public_name("abcd"));
    EXPECT_FALSE(is_public_name("Abcde"));
    EXPECT_FALSE(is_public_name(std::string(33, 'a')));

    // Unlike the reduction above, this takes the hosts that count as the service's own. Scheme and
    // host are compared without regard to case, and the name is lowered before it is returned.
    const std::vector<std::string> hosts{"web.example"};
    EXPECT_EQ(community_link_name("https://web.example/c/My_Club", hosts), "my_club");
    EXPECT_EQ(community_link_name("http://WEB.example/c/my_club", hosts), "my_club");
    EXPECT_FALSE(community_link_name("https://other.example/c/my_club", hosts));
    EXPECT_FALSE(community_link_name("ftp://web.example/c/my_club", hosts));
    EXPECT_FALSE(community_link_name("https://web.example/join/my_club", hosts));
    EXPECT_FALSE(community_link_name("https://web.example/c/my", hosts));
    EXPECT_FALSE(community_link_name("https://web.example/c/my_club/x", hosts));
}

TEST(SpaceCreate, ClientFormAndServerCheck) {
    const auto key = new_uuid_v4();
    // Outer blanks are cut from title and name, the name is lowered, and a blank description is
    // left out instead of sent empty.
    const auto request = community_create("  Клуб  ", "  ", " My_Club ", key);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->kind(), "community");
    // The trailing underscore comes from protobuf, because template is a C++ keyword.
    EXPECT_EQ(request->template_(), "empty");
    EXPECT_EQ(request->title(), "Клуб");
    EXPECT_FALSE(request->has_about());
    EXPECT_EQ(request->public_name(), "my_club");
    EXPECT_FALSE(community_create(" ", "", std::nullopt, key));
    EXPECT_FALSE(community_create(std::string(129, 'x'), "", std::nullopt, key));
    // Both upper limits are inclusive: 128 for the title and 255 for the description. These
    // strings are plain ASCII, so the cases do not show whether bytes or characters are counted.
    EXPECT_TRUE(community_create(std::string(128, 'x'), std::string(255, 'y'), std::nullopt, key));
    EXPECT_FALSE(community_create("x", std::string(256, 'y'), std::nullopt, key));
    // An invalid public name refuses the whole request; it is not dropped silently.
    EXPECT_FALSE(community_create("x", "", "bad!", key));

    v1::SpaceCreateRequest received;
    received.set_title("t");
    received.set_kind("group");
    EXPECT_EQ(check_space_create(received).error().text, "Введите название и выберите тип сообщества.");
    // The check accepts more kinds than the form above builds, which is "community".
    received.set_kind("channel");
    EXPECT_TRUE(check_space_create(received));
}

TEST(Members, QueryMatchingAndPaging) {
    EXPECT_FALSE(members_query("   "));
    EXPECT_EQ(members_query("  Аня "), "Аня");
    // A long query is cut to 64 characters, not refused.
    EXPECT_EQ(members_query(std::string(70, 'x'))->size(), 64u);

    v1::SpaceMember member;
    member.set_name("@Anna");
    member.set_username("anna_k");
    EXPECT_TRUE(member_matches(member, "ANN"));
    EXPECT_TRUE(member_matches(member, "@ann"));   // the shown name holds it with its "@"
    EXPECT_TRUE(member_matches(member, "@@na_k")); // the username without the "@"
    EXPECT_FALSE(member_matches(member, "bob"));

    v1::SpaceMembersRequest first;
    first.set_space_id(3);
    first.set_query("a");
    v1::SpaceMembersResult page;
    EXPECT_FALSE(next_members_page(first, page));
    // Paging ends when the cursor is absent. An empty one still leads to another page, so testing
    // for an empty string would stop too early.
    page.set_next_cursor("");
    const auto next = next_members_page(first, page);
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->has_cursor());
}

TEST(Members, TimeoutsAndBansCapTheirEnd) {
    EXPECT_EQ(timeout_request(1, 2, 1000, 600)->timeout_until(), 1600u);
    // Only 295 seconds remain before the largest 32-bit value, so the end is capped there. A plain
    // 32-bit sum would wrap to 2418904, a moment long past.
    EXPECT_EQ(timeout_request(1, 2, 4294967000u, 2419200)->timeout_until(), 4294967295u);
    // The duration is checked too: 600 is accepted, 61 is not.
    EXPECT_FALSE(timeout_request(1, 2, 1000, 61));
    // The last two bytes are field 6 with an explicit 0. Lifting depends on that zero being
    // written, since an absent field would carry no end at all.
    EXPECT_EQ(encode(lift_timeout_request(1, 2)), std::string("\x08\x01\x10\x02\x30\x00", 6));
    v1::SpaceMember member;
    member.set_timeout_until(100);
    // The end is exclusive: at 100 the timeout is over, at 99 it still holds.
    EXPECT_FALSE(timed_out(member, 100));
    EXPECT_TRUE(timed_out(member, 99));

    EXPECT_EQ(ban_request(1, 2, 4294967000u, 604800)->until(), 4294967295u);
    // No duration leaves the end absent from the request, whereas an unaccepted one such as 3600
    // refuses it.
    EXPECT_FALSE(ban_request(1, 2, 0, std::nullopt)->has_until());
    EXPECT_FALSE(ban_request(1, 2, 0, 3600));

    v1::SpaceRemoveRequest removal;
    removal.set_until(50); // without a ban the end is not read
    EXPECT_FALSE(removal_ban(removal));
    removal.set_ban(false);
    EXPECT_FALSE(removal_ban(removal));
    removal.set_ban(true);
    removal.set_until(0);
    // The result is a present 0, so this is a ban; the cases above give nullopt, meaning a removal
    // without one.
    EXPECT_EQ(removal_ban(removal), 0u);

    v1::Space space;
    EXPECT_FALSE(may_list_banned(space));
    // Either bit is enough alone: set_rights replaces the value, so the admin case no longer
    // carries 0x40.
    space.set_rights(0x40);
    EXPECT_TRUE(may_list_banned(space));
    space.set_rights(kAdminRight);
    EXPECT_TRUE(may_list_banned(space));
}

TEST(Roles, EveryoneSaveMovesAndPositions) {
    // The id 5 fills both field 1 and field 2, so the role for everyone is addressed by the
    // space's own id. Permissions of 0 add no bytes.
    EXPECT_EQ(encode(everyone_permissions(5, 0)), std::string("\x08\x05\x10\x05", 4));
    v1::Space space;
    space.set_id(5);
    for (const auto id : {7, 8, 9}) {
        space.add_roles()->set_id(id);
    }
    const auto moved = move_role(space, 9, true);
    ASSERT_TRUE(moved);
    EXPECT_EQ(std::vector<std::int64_t>(moved->role_ids().begin(), moved->role_ids().end()),
              (std::vector<std::int64_t>{7, 9, 8}));
    EXPECT_FALSE(move_role(space, 7, true));
    EXPECT_FALSE(move_role(space, 9, false));

    // Positions count down from the list size, 3 to 1, so the first role ranks highest and the
    // last still stands above the 0 of a reader without roles.
    const auto positions = role_positions({7, 8, 9}, *moved);
    ASSERT_TRUE(positions);
    EXPECT_EQ(*positions, (std::vector<std::pair<std::int64_t, std::int32_t>>{{7, 3}, {9, 2}, {8, 1}}));
    v1::RolesOrderRequest stale;
    stale.add_role_ids(7);
    stale.add_role_ids(8);
    EXPECT_EQ(role_positions({7, 8, 9}, stale).error().text, "Список ролей изменился. Обновите его.");
    // The list is now 7, 8, 8: the right length but without 9, which a comparison of sizes alone
    // would let through.
    stale.add_role_ids(8);
    EXPECT_FALSE(role_positions({7, 8, 9}, stale)); // a repeat in place of a missing role
}

} // namespace
} // namespace wemb_proto::rules::spaces
