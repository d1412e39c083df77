// The invitation card's states, for the sender and for the one invited.
#include "shell/timeline/cards/invite.hpp"

#include <gtest/gtest.h>

namespace wemb::shell::timeline {
namespace {

// The first flag is set in one state alone, the invited one's view before an answer, which also
// has no text or icon. The last flag follows "joined" on both sides; keeping the sender from
// opening is left to invite_plan.
TEST(Cards, InvitationStates) {
    struct Case {
        // nullopt means no answer yet, which the sender sees as waiting.
        std::optional<QString> answer;
        bool mine;
        InviteStatus status;
    } cases[] = {
        {std::nullopt, false, {true, "", "", false}},
        {std::nullopt, true, {false, "Ждёт ответа", "clock", false}},
        {"joined", false, {false, "Вы вступили", "circle-check", true}},
        {"requested", false, {false, "Заявка отправлена", "clock", false}},
        {"declined", false, {false, "Приглашение отклонено", "circle-x", false}},
        {"joined", true, {false, "Принято", "circle-check", true}},
        {"requested", true, {false, "Подана заявка", "clock", false}},
        {"", true, {false, "Отклонено", "circle-x", false}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(invite_status(c.answer, c.mine), c.status)
            << c.answer.value_or("none").toStdString() << c.mine;
}

} // namespace
} // namespace wemb::shell::timeline
