/*
 * Covers a sticker's way from upload to use: the server's upload answer becomes an HTTP request,
 * the reply yields a file name, and that name goes into a picture path or the request that creates
 * or extends a set. Each step checks what it receives and returns either a value or a refusal.
 * Upload failures carry a text for the user, and the tests compare it exactly. Requests are
 * protobuf Structs, so their keys are checked by hand where a typed message would fix them.
 */
#include <gtest/gtest.h>

#include "proto/codec.hpp"
#include "proto/rules/sticker_ops.hpp"

namespace wemb_proto::rules::stickers {
namespace {

// Token and side are the same for all tests; only the path and the size limit vary.
v1::StickerUploadResult answer(std::string path, std::int32_t max_bytes) {
    v1::StickerUploadResult result;
    result.set_token("Zq9secret");
    result.set_path(std::move(path));
    result.set_max_bytes(max_bytes);
    result.set_side(512);
    return result;
}

TEST(StickerUpload, SizeAndPathChecks) {
    constexpr std::string_view kBase = "https://media.example";
    // The limit is inclusive: 100 bytes against 100 pass, 101 do not.
    const auto exact = upload_request(answer("/stickers/upload/abc", 100), 100, kBase);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->url, "https://media.example/stickers/upload/abc");
    EXPECT_EQ(exact->method, "PUT");
    EXPECT_EQ(exact->content_type, "image/png");
    EXPECT_EQ(upload_request(answer("/stickers/upload/abc", 100), 101, kBase).error().text, kPictureTooLarge);
    // A negative limit acts as 0, so one byte is too large while an empty picture still fits.
    EXPECT_EQ(upload_request(answer("/stickers/upload/abc", -5), 1, kBase).error().text, kPictureTooLarge);
    EXPECT_TRUE(upload_request(answer("/stickers/upload/abc", -5), 0, kBase));
    EXPECT_TRUE(upload_request(answer("/stickers/upload/", 10), 1, "https://media.example/"));

    // The path is appended to the base address, so it must stay under /stickers/upload/ exactly as
    // written. The list covers a prefix without its slash, parent steps in plain or percent form,
    // backslashes, queries, fragments, doubled slashes, line breaks and full addresses.
    for (const std::string_view bad :
         {"/stickers/upload", "/stickers/uploadx/a", "/stickers/upload/../../admin", "/stickers/upload/a..b",
          "/stickers/upload/%2e%2e/x", "/stickers/upload/%2E./x", "/stickers/upload/a\\b",
          "/stickers/upload/a?x=1", "/stickers/upload/a#f", "/stickers/upload//evil.example",
          "/stickers/upload/a\r\nHost: x", "", "https://evil.example/stickers/upload/a"}) {
        const auto result = upload_request(answer(std::string(bad), 100), 1, kBase);
        ASSERT_FALSE(result) << bad;
        // One byte is well under the limit of 100, so the general text shows that the path caused
        // the refusal, not the size.
        EXPECT_EQ(result.error().text, kUploadFailed) << bad;
    }
}

TEST(StickerUpload, ReadsTheReply) {
    EXPECT_EQ(upload_reply(200, R"({"file":"3f2a"})"), "3f2a");
    // Only status 200 with a non-empty string as file succeeds; even 201 with a good body fails.
    // On an error status the server's message is shown if it is a non-empty string in an object,
    // otherwise the general text.
    const struct {
        int status;
        std::string_view body;
        std::string_view text;
    } failures[] = {
        {200, R"({"file":""})", kUploadFailed},
        {200, R"({"file":5})", kUploadFailed},
        {200, "not json", kUploadFailed},
        {201, R"({"file":"x"})", kUploadFailed},
        {413, R"({"message":"Слишком большой файл"})", "Слишком большой файл"},
        {500, R"({"message":""})", kUploadFailed},
        {500, R"(["message"])", kUploadFailed},
    };
    for (const auto &f : failures) {
        const auto reply = upload_reply(f.status, f.body);
        ASSERT_FALSE(reply) << f.body;
        EXPECT_EQ(reply.error().text, f.text) << f.body;
    }
}

TEST(StickerPictures, OnlySafeFileNames) {
    EXPECT_EQ(picture_path("3f2a9c"), "/stickers/file/3f2a9c.png");
    // The name becomes one path segment, so separators, percent signs, query and fragment marks
    // and control characters give no path at all.
    for (const std::string_view bad :
         {"", "../secret", "a/b", "a%2Fb", "a?x", "a#x", "%2e%2e", "a\\b", "a\tb"}) {
        EXPECT_FALSE(picture_path(bad)) << bad;
    }
}

TEST(StickerRequests, ObjectsHoldExactlyTheirKeys) {
    const auto create = set_create_request("Мои", "f1", {"😀", "🎉"});
    ASSERT_TRUE(create);
    // Counting the keys catches an extra one that the lookups below would not notice.
    EXPECT_EQ(create->fields().size(), 2u);
    EXPECT_EQ(create->fields().at("title").string_value(), "Мои");
    const auto &stickers = create->fields().at("stickers").list_value();
    ASSERT_EQ(stickers.values_size(), 1);
    const auto &one = stickers.values(0).struct_value();
    EXPECT_EQ(one.fields().at("file").string_value(), "f1");
    EXPECT_EQ(one.fields().at("emoji").list_value().values_size(), 2);

    const auto add = add_request("mine", "f2", {"😀"});
    ASSERT_TRUE(add);
    EXPECT_EQ(add->fields().size(), 3u);
    EXPECT_FALSE(add->fields().contains("title"));
    EXPECT_EQ(add->fields().at("set").string_value(), "mine");

    // A sticker needs at least one emoji and a file name; four emoji are too many.
    EXPECT_FALSE(add_request("mine", "f2", {}));
    EXPECT_FALSE(add_request("mine", "f2", {"a", "b", "c", "d"}));
    EXPECT_FALSE(add_request("mine", "", {"a"}));
    EXPECT_TRUE(encode(empty_request()).empty());
    const auto favorite = favorite_request("s1", false);
    // The key is written even when false, since at() needs it to exist.
    EXPECT_FALSE(favorite.fields().at("on").bool_value());
}

TEST(StickerResults, FeatureAndFavouritesAndCover) {
    v1::Ready ready;
    EXPECT_FALSE(sticker_sets_offered(ready));
    ready.add_features("sticker_sets");
    EXPECT_TRUE(sticker_sets_offered(ready));
    v1::StickerFavorite favorite;
    favorite.set_set("a");
    favorite.set_id("1");
    EXPECT_TRUE(favorite_matches(favorite, "a", "1"));
    // Ids count within their set, so the same id in another set is a different sticker.
    EXPECT_FALSE(favorite_matches(favorite, "b", "1"));
    v1::StickerSetResult set;
    set.set_cover("");
    EXPECT_EQ(encode(set), std::string("\x22\x00", 2)); // an empty cover is kept apart from none
    // The token and the end of the path hold the same string, so one search shows that neither
    // reaches the debug text.
    const auto text = debug_text(answer("/stickers/upload/Zq9secret", 1));
    EXPECT_EQ(text.find("Zq9secret"), std::string::npos) << text;
}

} // namespace
} // namespace wemb_proto::rules::stickers
