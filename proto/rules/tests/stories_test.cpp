#include <gtest/gtest.h>

#include "proto/codec.hpp"
#include "proto/rules/stories.hpp"

namespace wemb_proto::rules::stories {
namespace {

TEST(StoryRequests, IdsTravelAsDecimalStrings) {
    const auto view = view_request(104, 9001);
    EXPECT_EQ(view.fields().size(), 2u);
    EXPECT_EQ(view.fields().at("user_id").string_value(), "104");
    const auto &ids = view.fields().at("ids").list_value();
    ASSERT_EQ(ids.values_size(), 1);
    EXPECT_EQ(ids.values(0).string_value(), "9001");
    const auto read = read_request(-5, 123);
    EXPECT_EQ(read.fields().at("user_id").string_value(), "-5");
    EXPECT_EQ(read.fields().at("max_id").string_value(), "123");
    EXPECT_EQ(peer_request(7).fields().at("user_id").kind_case(), google::protobuf::Value::kStringValue);
    EXPECT_TRUE(encode(feed_request()).empty());
}

TEST(StoryRequests, AbsentListDiffersFromEmpty) {
    const auto reads = close_friends_request(std::nullopt);
    EXPECT_TRUE(reads.fields().empty());
    const auto empties = close_friends_request(std::vector<std::int64_t>{});
    ASSERT_TRUE(empties.fields().contains("user_ids"));
    EXPECT_EQ(empties.fields().at("user_ids").kind_case(), google::protobuf::Value::kListValue);
    EXPECT_NE(encode(reads), encode(empties));

    google::protobuf::Struct edit;
    EXPECT_TRUE(allow_sharing(edit));
    (*edit.mutable_fields())["allow_sharing"].set_bool_value(false);
    EXPECT_FALSE(allow_sharing(edit));
}

TEST(StoryForms, UnavailableThenSkipped) {
    v1::Story story;
    story.set_id(7);
    story.set_user_id(3);
    EXPECT_EQ(story_form(story), StoryForm::Full);
    story.set_skipped(false);
    EXPECT_EQ(story_form(story), StoryForm::Full);
    story.set_skipped(true);
    EXPECT_EQ(story_form(story), StoryForm::Skipped);
    story.clear_skipped();
    story.set_unavailable(true);
    EXPECT_EQ(story_form(story), StoryForm::Unavailable);
    EXPECT_EQ(encode(story), std::string("\x08\x07\x10\x03\xc8\x01\x01", 7));
}

} // namespace
} // namespace wemb_proto::rules::stories
