// The dispatcher's table and the outcome helpers.
#include "demo/operations/families.hpp"
#include "demo/tests/util.hpp"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>

#include <set>

namespace wemb_demo::testing {
namespace {

using operations::Outcome;

// Every operation the schema knows, each as a frame holding its default request.
std::vector<std::pair<int, v1::ClientFrame>> every_operation() {
    std::vector<std::pair<int, v1::ClientFrame>> all;
    const auto *op = v1::ClientFrame::descriptor()->FindOneofByName("op");
    for (int i = 0; i < op->field_count(); ++i) {
        v1::ClientFrame frame;
        frame.GetReflection()->MutableMessage(&frame, op->field(i));
        all.emplace_back(op->field(i)->number(), std::move(frame));
    }
    return all;
}

TEST(DemoDispatch, EveryOperationIsRoutedAndTheNotOfferedOnesAreRefused) {
    const std::set<int> not_offered = {2,   103, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115,
                                       116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 150, 184,
                                       185, 187, 188, 193, 194, 196, 206, 207, 208, 209};
    ASSERT_EQ(not_offered.size(), 34u);
    const auto all = every_operation();
    ASSERT_EQ(all.size(), 175u);
    auto world = make_world(quiet_options());
    for (const auto &[number, frame] : all) {
        SCOPED_TRACE(number);
        const auto seq = world.seq;
        const auto messages = world.messages.size();
        auto outcome = operations::handle(world, frame);
        ASSERT_TRUE(outcome.response.has_value());
        const auto &r = *outcome.response;
        if (not_offered.contains(number)) {
            ASSERT_TRUE(r.has_error());
            EXPECT_EQ(r.error().code(), 400);
            EXPECT_EQ(r.error().message(), "В демонстрации это пока недоступно.");
            EXPECT_FALSE(r.error().has_reason());
            EXPECT_FALSE(r.error().has_retry_after());
            EXPECT_TRUE(outcome.changes.empty() && outcome.effects.empty() && outcome.calls.empty() &&
                        outcome.typing.empty());
            EXPECT_EQ(world.seq, seq);
            EXPECT_EQ(world.messages.size(), messages);
        } else if (number == 3 || number == 4) {
            EXPECT_EQ(static_cast<int>(r.result_case()), number);
            EXPECT_EQ(r.ByteSizeLong(), 2u); // the empty record alone
        } else {
            // Answered by its family's handler, never by the refusal of the not offered ones; a result
            // that is not a refusal is of the operation's own kind.
            EXPECT_FALSE(r.has_error() && r.error().message() == operations::kNotOffered);
            if (!r.has_error()) {
                // read_all answers with the read result.
                EXPECT_EQ(static_cast<int>(r.result_case()), number == 21 ? 20 : number);
            }
        }
    }
}

TEST(DemoDispatch, OutcomeHelpers) {
    const auto gone = operations::missing("Сообщение недоступно.");
    ASSERT_TRUE(gone.response && gone.response->has_error());
    EXPECT_EQ(gone.response->error().code(), 404);
    EXPECT_EQ(gone.response->error().message(), "Сообщение недоступно.");
    EXPECT_FALSE(gone.response->error().has_reason());

    v1::Changed a, b;
    a.set_seq(1);
    b.set_seq(2);
    auto chained = operations::empty(v1::Response::kPin).changed(a).changed(b);
    ASSERT_EQ(chained.changes.size(), 2u);
    EXPECT_EQ(chained.changes[0].seq(), 1);
    EXPECT_EQ(chained.changes[1].seq(), 2);
    EXPECT_TRUE(chained.response->has_pin());

    auto frame = operations::response(0, chained.response);
    ASSERT_TRUE(frame && frame->has_response());
    EXPECT_EQ(frame->response().id(), 0u);
    EXPECT_TRUE(frame->response().has_pin());
    EXPECT_TRUE(chained.response->has_pin()); // the outcome stays intact
    EXPECT_FALSE(operations::response(5, std::nullopt).has_value());

    auto world = make_world(quiet_options());
    world.name_hidden = true;
    const auto view = operations::privacy(world);
    EXPECT_EQ(view.call_privacy, "everyone");
    EXPECT_TRUE(view.name_hidden);
    EXPECT_TRUE(view.presence_visible);
}

} // namespace
} // namespace wemb_demo::testing
