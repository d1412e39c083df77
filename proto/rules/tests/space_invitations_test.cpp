/*
 * Exercises the invitation rules from both ends: building and checking a request, sorting the
 * invitees on the server, and turning results into notes and cards. Plain functions map one
 * message to one value, while InviteAnswers keeps state per message id between a press and the
 * reply or failure that ends it. Several checks turn on presence rather than value, since a
 * conversation id of 0 and a choice of false are real answers. The server side reaches its data
 * through callbacks, so the sorting test stands in for storage with a local set and vector.
 */
#include <gtest/gtest.h>

#include "proto/codec.hpp"
#include "proto/rules/space_invitations.hpp"

namespace wemb_proto::rules::space_invitations {
namespace {

// The ids go in as a set, which gives the ascending order and drops the second 2 before the limit
// applies. Fifty ids pass and fifty-one are refused.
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
    // A received list is filled freely and can hold what the builder refuses, so it has its own
    // check. Ids 0 to 50 make 51 entries.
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
    // The first byte is the tag of field 1 and the second a length of zero, so the receiver still
    // counts one sent invitation.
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
    // An unrecognised answer reads as Declined; Waiting is kept for an absent one.
    invite.set_answer("later");
    EXPECT_EQ(card_answer(invite), CardAnswer::Declined);

    v1::SpaceInviteAnswerResult result;
    result.set_conversation_id(0);
    EXPECT_FALSE(community_to_open(result)); // no invite: nothing changes
    result.mutable_invite()->set_answer("declined");
    EXPECT_FALSE(community_to_open(result));
    result.mutable_invite()->set_answer("joined");
    // Compares the optional's content: conversation 0 is opened, which a plain truth test on the
    // id would miss.
    EXPECT_EQ(community_to_open(result), 0);
    result.clear_conversation_id();
    EXPECT_FALSE(community_to_open(result));
}

TEST(InviteCards, OneAnswerUnderWayPerMessage) {
    InviteAnswers answers;
    const auto first = answers.press(40, true);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->join());
    // The request for message 40 is still out, so this press changes the stored choice from join
    // to decline and returns no request.
    EXPECT_FALSE(answers.press(40, false)); // replaces the choice, sends nothing
    // The stored choice is false, meaning decline; nothing under way would be nullopt, as checked
    // after the reply.
    EXPECT_EQ(answers.under_way(40), false);
    const auto other = answers.press(41, false);
    ASSERT_TRUE(other);
    EXPECT_EQ(encode(*other), std::string("\x08\x29", 2)); // a decline is the message id alone

    v1::SpaceInviteInfo own; // the message as it was, without an answer
    v1::SpaceInviteAnswerResult joined;
    joined.mutable_invite()->set_answer("joined");
    joined.set_conversation_id(0);
    // The last local choice for 40 was decline, yet the reply says joined, and the reply decides
    // both the conversation to open and the card.
    EXPECT_EQ(answers.replied(40, joined), 0);
    EXPECT_EQ(answers.under_way(40), std::nullopt);
    EXPECT_EQ(answers.shown(40, own), CardAnswer::Joined);
    EXPECT_TRUE(answers.press(40, true)); // free again

    // Without a text from the server the general one is used; otherwise the server's text is
    // handed back. Either way message 41 can be pressed again.
    EXPECT_EQ(answers.failed(41, std::nullopt), kAnswerFailed);
    EXPECT_EQ(answers.shown(41, own), CardAnswer::Waiting);
    ASSERT_TRUE(answers.press(41, false));
    EXPECT_EQ(answers.failed(41, "На приглашение уже ответили."), "На приглашение уже ответили.");
    ASSERT_TRUE(answers.press(41, false));
    EXPECT_EQ(answers.replied(41, v1::SpaceInviteAnswerResult{}), std::nullopt); // no invite: nothing changes
    EXPECT_EQ(answers.shown(41, own), CardAnswer::Waiting);

    v1::SpaceInviteAnswerResult requested;
    requested.mutable_invite()->set_answer("requested");
    requested.set_conversation_id(9);
    ASSERT_TRUE(answers.press(42, true));
    // A conversation id is present, but only a joined invite opens one.
    EXPECT_EQ(answers.replied(42, requested), std::nullopt);
    EXPECT_EQ(answers.shown(42, own), CardAnswer::Requested);
}

TEST(SpaceInvite, ServerSortsEachPersonOnce) {
    // 1 member with a waiting invitation, 2 waiting, 3 and 5 reachable, 4 not.
    std::set<std::int64_t> waiting = {1, 2};
    std::vector<std::pair<std::int64_t, std::int64_t>> posted;
    const InviteeFacts facts{
        [](std::int64_t id) { return id == 1; },
        [&](std::int64_t id) { return waiting.contains(id); },
        [](std::int64_t id) -> std::optional<std::int64_t> {
            if (id == 3 || id == 5) {
                return id * 100;
            }
            return std::nullopt;
        },
        [&](std::int64_t user, std::int64_t chat) {
            posted.emplace_back(user, chat);
            // Posting makes the user count as waiting. The repeated 3 would therefore turn up in
            // pending if it were looked at twice, so the pending list of just 2 shows that repeats
            // are skipped.
            waiting.insert(user);
            return static_cast<std::int64_t>(posted.size()) + 1000;
        },
    };
    v1::SpaceInviteRequest request;
    request.set_space_id(8);
    for (const auto id : {5, 4, 3, 2, 1, 3}) {
        request.add_user_ids(id);
    }
    const auto result = sort_invitees(request, facts);
    ASSERT_TRUE(result);
    auto list = [](const auto &ids) { return std::vector<std::int64_t>(ids.begin(), ids.end()); };
    // Person 1 is also waiting, so membership has to be tested before the waiting invitation.
    EXPECT_EQ(list(result->members()), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(list(result->pending()), (std::vector<std::int64_t>{2}));
    EXPECT_EQ(list(result->refused()), (std::vector<std::int64_t>{4}));
    ASSERT_EQ(result->sent_size(), 2);
    // Sent entries follow the request, 5 before 3, not ascending ids.
    EXPECT_EQ(result->sent(0).user_id(), 5);
    EXPECT_EQ(result->sent(0).conversation_id(), 500);
    EXPECT_EQ(result->sent(0).message_id(), 1001);
    EXPECT_EQ(result->sent(1).user_id(), 3);
    EXPECT_EQ(posted.size(), 2u);

    // Six entries plus 45 make 51, though only 50 ids differ: the limit counts entries before
    // repeats are dropped.
    for (int i = 0; i < 45; ++i) {
        request.add_user_ids(100 + i);
    }
    EXPECT_EQ(request.user_ids_size(), 51);
    posted.clear();
    EXPECT_FALSE(sort_invitees(request, facts));
    EXPECT_TRUE(posted.empty()); // refused before anything goes out
}

} // namespace
} // namespace wemb_proto::rules::space_invitations
