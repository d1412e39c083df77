#include <gtest/gtest.h>

#include "proto/codec.hpp"
#include "proto/rules/space_invitations.hpp"

namespace wemb_proto::rules::space_invitations {
namespace {

TEST(SpaceInvite, AscendingUniqueAndAtMostFifty) {
    const auto request = invite_request(3, {9, 2, 5, 2});
    ASSERT_TRUE(request);
    EXPECT_EQ(std::vector<std::int64_t>(request->user_ids().begin(), request->user_ids().end()),
              (std::vector<std::int64_t>{2, 5, 9}));
    std::set<std::int64_t> fifty;
    for (int i = 1; i <= 50; ++i) {
        fifty.insert(i);
    }
    EXPECT_TRUE(invite_request(3, fifty));
    fifty.insert(51);
    EXPECT_FALSE(invite_request(3, fifty));
    v1::SpaceInviteRequest received;
    for (int i = 0; i < 51; ++i) {
        received.add_user_ids(i);
    }
    EXPECT_EQ(check_invite_request(received).error().text, "Не больше 50 человек за раз.");
}

TEST(SpaceInvite, OneNotePerAnswer) {
    v1::SpaceInviteResult result;
    EXPECT_EQ(invite_note(result), "Они уже в сообществе или уже приглашены");
    result.add_sent();
    EXPECT_EQ(encode(result), std::string("\x0a\x00", 2)); // an all-zero entry is still written
    EXPECT_EQ(invite_note(result), "Приглашения отправлены");
    result.add_refused(4);
    EXPECT_EQ(invite_note(result), "Не всем: некоторые не принимают сообщения от вас");
}

TEST(SpaceInviteAnswer, CardsAndWhatToOpen) {
    v1::SpaceInviteInfo invite;
    EXPECT_EQ(card_answer(invite), CardAnswer::Waiting);
    invite.set_answer("requested");
    EXPECT_EQ(card_answer(invite), CardAnswer::Requested);
    invite.set_answer("later");
    EXPECT_EQ(card_answer(invite), CardAnswer::Declined);

    v1::SpaceInviteAnswerResult result;
    result.set_conversation_id(0);
    EXPECT_FALSE(community_to_open(result)); // no invite: nothing changes
    result.mutable_invite()->set_answer("declined");
    EXPECT_FALSE(community_to_open(result));
    result.mutable_invite()->set_answer("joined");
    EXPECT_EQ(community_to_open(result), 0);
    result.clear_conversation_id();
    EXPECT_FALSE(community_to_open(result));
}

} // namespace
} // namespace wemb_proto::rules::space_invitations
