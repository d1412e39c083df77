/*
 * Checks the story rules: requests built as protobuf Structs, the form in which a story is shown,
 * and the plan for uploading a file in parts. upload_plan validates the server's answer against
 * the file size and the current time; upload_part and content_range then work from the finished
 * plan and a part index. The remaining tests fix how absent, empty and false values differ, and
 * that debug text leaves signed links out.
 */
#include <gtest/gtest.h>

#include "proto/codec.hpp"
#include "proto/rules/stories.hpp"

namespace wemb_proto::rules::stories {
namespace {

// A number in a Struct is a double, exact for whole numbers only up to 2^53, so a larger 64-bit id
// could change on the way. Strings keep every digit and the sign.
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
    // No list produces no key, while an empty list produces the key with an empty list value.
    // Merging the two would make a call that only reads look like one that empties the list.
    const auto empties = close_friends_request(std::vector<std::int64_t>{});
    ASSERT_TRUE(empties.fields().contains("user_ids"));
    EXPECT_EQ(empties.fields().at("user_ids").kind_case(), google::protobuf::Value::kListValue);
    EXPECT_NE(encode(reads), encode(empties));

    google::protobuf::Struct edit;
    // Sharing is allowed unless the key is present and false.
    EXPECT_TRUE(allow_sharing(edit));
    (*edit.mutable_fields())["allow_sharing"].set_bool_value(false);
    EXPECT_FALSE(allow_sharing(edit));
}

TEST(StoryForms, UnavailableThenSkipped) {
    v1::Story story;
    story.set_id(7);
    story.set_user_id(3);
    EXPECT_EQ(story_form(story), StoryForm::Full);
    // An explicit false counts the same as an absent flag; presence alone must not turn the story
    // into a skipped one.
    story.set_skipped(false);
    EXPECT_EQ(story_form(story), StoryForm::Full);
    story.set_skipped(true);
    EXPECT_EQ(story_form(story), StoryForm::Skipped);
    story.clear_skipped();
    story.set_unavailable(true);
    EXPECT_EQ(story_form(story), StoryForm::Unavailable);
    // Id 7 and user 3 take two bytes each. The flag is field 25, whose tag 25 * 8 = 200 exceeds
    // 127 and so needs two bytes itself, followed by 1 for true.
    EXPECT_EQ(encode(story), std::string("\x08\x07\x10\x03\xc8\x01\x01", 7));
}

v1::StoryUploadResult upload(std::string url, std::uint32_t chunk, std::uint32_t expires) {
    v1::StoryUploadResult answer;
    answer.set_upload_id("up-1");
    answer.set_upload_url(std::move(url));
    answer.set_chunk(chunk);
    answer.set_expires_at(expires);
    return answer;
}

TEST(StoryUpload, PartsCoverTheFileInOrder) {
    // At 499 an answer that expires at 500 is still usable. 250 bytes in parts of 100 make three,
    // the last one 50 long.
    const auto plan = upload_plan(upload("https://media.example/up/1?sig=x", 100, 500), 250, 499);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->parts, 3u);
    EXPECT_EQ(upload_part(*plan, 0), (UploadPart{0, 100}));
    EXPECT_EQ(upload_part(*plan, 2), (UploadPart{200, 50}));
    // The end of a content range is inclusive: the part starts at 200 and has 50 bytes, so it ends
    // at 249.
    EXPECT_EQ(content_range(*plan, 2), "bytes 200-249/250");
    const auto exact = upload_plan(upload("https://media.example/up", 100, 0), 200, 4000000000u);
    ASSERT_TRUE(exact); // no expiry given
    // A size that divides evenly gets no empty extra part.
    EXPECT_EQ(exact->parts, 2u);
    EXPECT_EQ(content_range(*exact, 1), "bytes 100-199/200");
    // A part size far beyond the file is cut to it, leaving one part of one byte.
    const auto one = upload_plan(upload("https://media.example/up", 4294967295u, 0), 1, 0);
    EXPECT_EQ(one->parts, 1u);
    EXPECT_EQ(upload_part(*one, 0), (UploadPart{0, 1}));
    // With one-byte parts the byte count equals the part count, so this is exactly the most
    // allowed; the table below tries one more.
    EXPECT_TRUE(upload_plan(upload("https://m.example/u", 1, 0), kMostParts, 0));

    const struct {
        v1::StoryUploadResult answer;
        std::uint64_t bytes;
        const char *why;
    } refused[] = {
        {upload("http://media.example/up", 100, 0), 10, "plain http"},
        {upload("media.example/up", 100, 0), 10, "not absolute"},
        {upload("https:///up", 100, 0), 10, "no host"},
        {upload("", 100, 0), 10, "no address"},
        {upload("https://media.example/up", 0, 0), 10, "no part size"},
        {upload("https://media.example/up", 100, 499), 10, "expired at that moment"},
        {upload("https://media.example/up", 100, 0), 0, "empty file"},
        {upload("https://media.example/up", 1, 0), kMostParts + 1, "too many parts"},
        {v1::StoryUploadResult{}, 10, "no id"},
    };
    for (const auto &c : refused) {
        // Every case runs at 499, which matters for the row expiring at 499: the moment of expiry
        // already counts as expired.
        EXPECT_FALSE(upload_plan(c.answer, c.bytes, 499)) << c.why;
    }
    EXPECT_TRUE(part_accepted(204));
    EXPECT_FALSE(part_accepted(301));
    EXPECT_FALSE(part_accepted(500));
}

TEST(StoryUpload, SignedLinksNeverShowInDebugText) {
    // This local hides the helper function of the same name for the rest of the test.
    wemb_proto::v1::StoryUploadResult upload;
    upload.set_upload_url("https://media.example/up?sig=abc");
    wemb_proto::v1::HighlightCover cover;
    cover.set_poster("https://media.example/p?sig=abc");
    EXPECT_EQ(wemb_proto::debug_text(upload).find("sig="), std::string::npos);
    EXPECT_EQ(wemb_proto::debug_text(cover).find("sig="), std::string::npos);
}

} // namespace
} // namespace wemb_proto::rules::stories
