// The envelope's rules that the connection, the sync engine, the chat core and the demo server share.
#include <utility>

#include <gtest/gtest.h>

#include "proto/codec.hpp"
#include "proto/envelope.hpp"
#include "proto/tests/hex.hpp"

namespace wemb_proto::envelope {
namespace {

using testing::to_hex;

TEST(Envelope, RequestNumbersSkipZeroAndWrap) {
    RequestNumbers numbers;
    EXPECT_EQ(numbers.next(), 1u);
    EXPECT_EQ(numbers.next(), 2u);
    for (std::uint32_t i = 3; i < 10; ++i) {
        numbers.next();
    }
    EXPECT_EQ(numbers.next(), 10u);

    RequestNumbers late(UINT32_MAX - 2);
    EXPECT_EQ(late.next(), UINT32_MAX - 1);
    EXPECT_EQ(late.next(), UINT32_MAX);
    EXPECT_EQ(late.next(), 1u);
    EXPECT_EQ(late.next(), 2u);

    const std::pair<std::uint32_t, std::uint32_t> after[] = {
        {0, 1}, {1, 2}, {41, 42}, {4294967294u, 4294967295u}, {4294967295u, 1}};
    for (auto [last, next] : after)
        EXPECT_EQ(RequestNumbers(last).next(), next) << last;
}

TEST(Envelope, FramesOfARequest) {
    v1::ClientFrame ping;
    ping.mutable_ping();
    EXPECT_EQ(to_hex(encode(request_frame(ping, 5))), "08 05 1A 00");
    EXPECT_EQ(operation_name(ping), "Ping");
    v1::ClientFrame search;
    search.mutable_search_messages();
    EXPECT_EQ(operation_name(search), "SearchMessages");
    EXPECT_EQ(operation_name(v1::ClientFrame()), "");

    const std::string_view apps[] = {"apps"};
    const v1::ClientFrame first = identify_with_ticket("t", apps);
    EXPECT_EQ(first.id(), kIdentifyId);
    EXPECT_TRUE(first.identify().has_ticket());
    EXPECT_FALSE(first.identify().has_resume());
    const v1::ClientFrame again = identify_with_resume("r", kDesktopCapabilities);
    EXPECT_FALSE(again.identify().has_ticket());
    EXPECT_EQ(again.identify().resume(), "r");
    EXPECT_EQ(again.identify().capabilities_size(), 12);
    EXPECT_EQ(again.identify().capabilities(0), "apps");
    EXPECT_EQ(again.identify().capabilities(11), "stories");

    v1::ClientFrame only_apps = identify_with_ticket("", apps);
    only_apps.mutable_identify()->clear_ticket();
    EXPECT_EQ(to_hex(encode(only_apps)), "12 06 1A 04 61 70 70 73");
}

TEST(Envelope, ResultMemberOfEachOperation) {
    EXPECT_EQ(result_member_for(v1::ClientFrame::kIdentify), nullptr);
    EXPECT_EQ(result_member_for(1), nullptr) << "the request number";
    EXPECT_EQ(result_member_for(5), nullptr);
    EXPECT_EQ(result_member_for(212), nullptr);
    ASSERT_NE(result_member_for(v1::ClientFrame::kSend), nullptr);
    EXPECT_EQ(result_member_for(v1::ClientFrame::kSend)->message_type()->name(), "MessageResult");
    EXPECT_EQ(result_member_for(v1::ClientFrame::kPing)->name(), "ping");
    EXPECT_EQ(result_member_for(v1::ClientFrame::kSpaceInviteAnswer)->name(), "space_invite_answer");
}

TEST(Envelope, FailureOfARefusedRequest) {
    v1::Error error;
    EXPECT_EQ(failure_message(error), "Не удалось выполнить запрос.");
    error.set_message("Нет доступа.");
    EXPECT_EQ(failure_message(error), "Нет доступа.");

    for (std::int32_t code : {1, 400, 404, 429, 499}) {
        EXPECT_TRUE(is_refusal(code)) << code;
    }
    for (std::int32_t code : {0, -1, 500, 503, INT32_MIN}) {
        EXPECT_FALSE(is_refusal(code)) << code;
    }
}

TEST(Envelope, WherePushesGo) {
    v1::ServerFrame changed;
    changed.mutable_changed();
    EXPECT_TRUE(is_push(changed));
    EXPECT_FALSE(reaches_store(changed)) << "changed without conversation_id";
    changed.mutable_changed()->set_conversation_id(0);
    EXPECT_TRUE(reaches_store(changed));

    v1::ServerFrame frame;
    frame.mutable_typing();
    EXPECT_TRUE(reaches_store(frame));
    frame.mutable_presence();
    EXPECT_TRUE(reaches_store(frame));
    frame.mutable_call();
    EXPECT_TRUE(reaches_store(frame));
    frame.mutable_response();
    EXPECT_FALSE(is_push(frame));
    frame.mutable_ready();
    EXPECT_FALSE(reaches_store(frame));
    frame.mutable_stories();
    EXPECT_FALSE(reaches_store(frame));
    frame.mutable_app_present();
    EXPECT_FALSE(reaches_store(frame));
    EXPECT_FALSE(reaches_store(v1::ServerFrame()));
}

TEST(Envelope, ReactionToClosed) {
    struct Case {
        std::optional<std::int32_t> code;
        bool resumed_before_ready;
        ClosedReaction reaction;
    };
    const Case cases[] = {
        {401, false, ClosedReaction::StopForGood}, {403, false, ClosedReaction::StopForGood},
        {400, false, ClosedReaction::StopForGood}, {402, false, ClosedReaction::Reconnect},
        {429, false, ClosedReaction::Reconnect},   {503, false, ClosedReaction::Reconnect},
        {0, false, ClosedReaction::Reconnect},     {std::nullopt, false, ClosedReaction::Reconnect},
        {403, true, ClosedReaction::FailedResume}, {std::nullopt, true, ClosedReaction::FailedResume},
    };
    for (const Case &c : cases) {
        v1::Closed closed;
        if (c.code) {
            closed.set_code(*c.code);
        }
        EXPECT_EQ(closed_reaction(closed, c.resumed_before_ready), c.reaction) << c.code.value_or(-999);
    }
    EXPECT_EQ(closed_reaction_text(ClosedReaction::StopForGood),
              "Доступ к чату закрыт. Переподключитесь или войдите снова.");
    EXPECT_EQ(closed_reaction_text(ClosedReaction::Reconnect), "Чат временно недоступен.");
    EXPECT_EQ(closed_reaction_text(ClosedReaction::FailedResume), "Нет соединения. Переподключаемся…");

    auto empty_frame =
        decode<v1::ServerFrame>(encode(closed_frame(kEmptyFrameCode, std::string(kEmptyFrameMessage))));
    ASSERT_TRUE(empty_frame);
    EXPECT_EQ(empty_frame->closed().code(), 400);
    EXPECT_EQ(empty_frame->closed().message(), "Пустой кадр.");
}

TEST(Envelope, ReadyFeatures) {
    v1::Ready ready;
    EXPECT_FALSE(has_feature(ready, "app_state"));
    ready.add_features("events");
    ready.add_features("app_state");
    EXPECT_TRUE(has_feature(ready, "app_state"));
    EXPECT_FALSE(has_feature(ready, "app"));
    EXPECT_TRUE(std::is_sorted(kDemoFeatures.begin(), kDemoFeatures.end()));
}

TEST(Envelope, SyncEngineReadsChanged) {
    EXPECT_EQ(seq_step(std::nullopt, 10).gap, false);
    EXPECT_EQ(seq_step(std::nullopt, 10).last, 10);
    EXPECT_FALSE(seq_step(10, 11).gap);
    const SeqStep jump = seq_step(10, 12);
    EXPECT_TRUE(jump.gap);
    EXPECT_EQ(jump.last, 12);
    EXPECT_TRUE(seq_step(10, 10).gap) << "a repeat is not the next one";
    EXPECT_TRUE(seq_step(10, 3).gap);
    EXPECT_EQ(seq_step(10, 0).last, 10) << "0 changes nothing";
    EXPECT_FALSE(seq_step(10, -5).gap);
    EXPECT_EQ(seq_step(std::nullopt, 0).last, std::nullopt);
    EXPECT_TRUE(seq_step(INT64_MAX, 1).gap);

    v1::Changed changed;
    EXPECT_EQ(changed_path(changed), ChangedPath::General) << "no event: a full sync";
    changed.set_event("message");
    EXPECT_EQ(changed_path(changed), ChangedPath::General) << "without the message";
    changed.mutable_message();
    EXPECT_EQ(changed_path(changed), ChangedPath::ApplyMessage);
    changed.set_event("read");
    changed.set_reader_id(7);
    EXPECT_EQ(changed_path(changed), ChangedPath::General) << "read_id missing";
    changed.set_read_id(100);
    EXPECT_EQ(changed_path(changed), ChangedPath::ApplyRead);
    changed.set_event("space");
    EXPECT_EQ(changed_path(changed), ChangedPath::ReloadList);
    changed.set_event("scheduled");
    EXPECT_EQ(changed_path(changed), ChangedPath::General);
}

} // namespace
} // namespace wemb_proto::envelope
