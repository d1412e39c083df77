#include <gtest/gtest.h>

#include "proto/rules/invites.hpp"

namespace wemb_proto::rules::invites {
namespace {

TEST(InviteActions, ExactWordsOnlyAndLinksWhereNeeded) {
    EXPECT_EQ(invite_action("delete_revoked"), InviteAction::DeleteRevoked);
    EXPECT_EQ(invite_action("Revoke"), std::nullopt);
    EXPECT_FALSE(invite_action_request(5, InviteAction::Revoke, std::nullopt));
    EXPECT_FALSE(invite_action_request(5, InviteAction::Delete, std::nullopt));
    EXPECT_TRUE(invite_action_request(5, InviteAction::Primary, std::nullopt));
    const auto reset = invite_action_request(5, InviteAction::Reset, 9);
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->action(), "reset");
    v1::InviteActionRequest received;
    received.set_action("revoke");
    EXPECT_FALSE(check_invite_action(received));
    received.set_invite_id(0);
    EXPECT_EQ(check_invite_action(received), InviteAction::Revoke);
}

TEST(LinkState, DecidedInOrderRevokedExpiredFull) {
    auto link = [](bool revoked, std::optional<std::uint32_t> expires, std::optional<std::int32_t> limit,
                   std::int32_t used) {
        v1::InviteLink l;
        l.set_revoked(revoked);
        if (expires) {
            l.set_expires_at(*expires);
        }
        if (limit) {
            l.set_usage_limit(*limit);
        }
        l.set_usage_count(used);
        return l;
    };
    const struct {
        v1::InviteLink link;
        LinkState state;
    } cases[] = {
        {link(false, std::nullopt, std::nullopt, 1000), LinkState::Active},
        {link(false, 100, std::nullopt, 0), LinkState::Expired}, // at the moment itself
        {link(false, 101, std::nullopt, 0), LinkState::Active},  // the second before
        {link(false, std::nullopt, 3, 3), LinkState::Full},
        {link(false, std::nullopt, 0, 50), LinkState::Active},
        {link(false, std::nullopt, -1, 50), LinkState::Active},
        {link(true, 50, 1, 1), LinkState::Revoked},
        {link(false, 50, 1, 1), LinkState::Expired},
        {link(false, 4294967295u, std::nullopt, 0), LinkState::Active},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(link_state(c.link, 100), c.state) << c.link.ShortDebugString();
    }
}

TEST(LinkSave, NewLinksAndChanges) {
    v1::InviteSaveRequest create;
    create.set_expires_at(0);
    create.set_usage_limit(-1);
    v1::InviteLink fresh;
    fresh.set_usage_count(4);
    apply_new_link(fresh, create);
    EXPECT_FALSE(fresh.has_expires_at());
    EXPECT_FALSE(fresh.has_usage_limit());
    EXPECT_FALSE(fresh.has_title());
    EXPECT_EQ(fresh.usage_count(), 0);

    v1::InviteLink link;
    link.set_title("old");
    link.set_expires_at(500);
    link.set_usage_limit(10);
    link.set_requires_approval(true);
    v1::InviteSaveRequest keep;
    keep.set_invite_id(1);
    apply_link_change(link, keep);
    EXPECT_EQ(link.expires_at(), 500u);
    EXPECT_EQ(link.usage_limit(), 10);
    v1::InviteSaveRequest change;
    change.set_invite_id(1);
    change.set_title("");
    change.set_expires_at(0);
    change.set_usage_limit(0);
    change.set_requires_approval(false);
    apply_link_change(link, change);
    EXPECT_TRUE(link.has_title());
    EXPECT_EQ(link.title(), "");
    EXPECT_FALSE(link.has_expires_at());
    EXPECT_FALSE(link.has_usage_limit());
    EXPECT_FALSE(link.requires_approval());

    change.set_client_request_id("6f9619ff-8b86-4011-b42d-00c04fc964ff");
    EXPECT_FALSE(check_invite_save(change));
    change.clear_invite_id();
    EXPECT_TRUE(check_invite_save(change));
}

TEST(InviteCode, BareCodeAndFullAddressesAgree) {
    const std::string_view code = "AbCdEfGhIjKlMnOpQrSt";
    for (const std::string_view text :
         {"AbCdEfGhIjKlMnOpQrSt", "https://s.example/join/AbCdEfGhIjKlMnOpQrSt",
          "  https://s.example/join/AbCdEfGhIjKlMnOpQrSt//\u00a0", "\tAbCdEfGhIjKlMnOpQrSt/"}) {
        EXPECT_EQ(invite_code(text), code) << text;
    }
    EXPECT_EQ(invite_code("https://s.example/join/abc?x=1"), "abc?x=1"); // nothing else is removed
    EXPECT_EQ(invite_code(""), "");
    EXPECT_TRUE(is_invite_code(code));
    EXPECT_FALSE(is_invite_code("short"));
    EXPECT_FALSE(is_invite_code("AbCdEfGhIjKlMnOpQrS-"));
}

TEST(Joining, PreviewFlagsReadInOrder) {
    v1::InvitePreview preview;
    EXPECT_EQ(join_outcome(preview), JoinOutcome::Joined);
    preview.set_requires_approval(true);
    EXPECT_EQ(join_outcome(preview), JoinOutcome::WouldRequest);
    preview.set_requested(true);
    EXPECT_EQ(join_outcome(preview), JoinOutcome::Requested);
    preview.set_member(true);
    EXPECT_EQ(join_outcome(preview), JoinOutcome::Member);
    EXPECT_FALSE(joined_state_is_member("requested"));
    EXPECT_TRUE(joined_state_is_member("welcomed"));
}

TEST(JoinDecisions, CoverInWaitingOrder) {
    std::vector<v1::JoinRequest> waiting(3);
    waiting[0].set_id(9);
    waiting[1].set_id(7);
    waiting[2].set_id(8);
    auto ids = [](const auto &list) { return std::vector<std::int64_t>(list.begin(), list.end()); };
    const auto anyone = [](std::int64_t) { return true; };

    v1::JoinRequestDecideRequest some;
    some.add_user_ids(7);
    some.add_user_ids(9);
    some.add_user_ids(42); // no request: decided nowhere
    some.set_all(false);
    some.set_approve(true);
    auto decision = decide_join_requests(waiting, some, [](std::int64_t id) { return id != 7; });
    EXPECT_EQ(ids(decision.result.approved()), (std::vector<std::int64_t>{9}));
    EXPECT_EQ(ids(decision.result.refused()), (std::vector<std::int64_t>{7}));
    ASSERT_EQ(decision.still_waiting.size(), 1u);
    EXPECT_EQ(decision.still_waiting[0].id(), 8);

    v1::JoinRequestDecideRequest decline_all;
    decline_all.set_all(true);
    decision = decide_join_requests(waiting, decline_all, anyone);
    EXPECT_TRUE(decision.result.approved().empty());
    EXPECT_EQ(ids(decision.result.refused()), (std::vector<std::int64_t>{9, 7, 8}));
    EXPECT_TRUE(decision.still_waiting.empty());
}

} // namespace
} // namespace wemb_proto::rules::invites
