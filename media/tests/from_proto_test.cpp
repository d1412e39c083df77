/*
 * Fills a protobuf media record, turns it into attachment JSON, and feeds that JSON to the
 * descriptor parser. The exact text is compared, so field order, base64 and null handling are all
 * pinned. The same record is used twice, first with a size the parser refuses and then with one it
 * accepts.
 */
#include "media/from_proto.hpp"

#include <gtest/gtest.h>

#include "media/sealed.hpp"

namespace wemb::sealed {
namespace {

TEST(FromProto, RecordBecomesAttachmentJsonThatParsesBack) {
    wemb_proto::v1::MediaFile file;
    file.set_object("0F8FAD5B-D9CB-469F-A165-70867728950E");
    file.set_key(std::string(32, '\x11'));
    file.set_sha256(std::string(32, '\x22'));
    // Larger than 32 bits can hold. The JSON carries it as decimal text, "5000000000".
    file.set_size(5'000'000'000ull);
    file.set_kind("video");
    file.set_mime("video/mp4");
    file.set_name("clip.mp4");
    file.set_width(640);
    file.set_duration_ms(1500);
    // The waveform, the round flag and the name are set here but do not appear in the expected
    // text below.
    file.add_waveform(3);
    file.set_round(true);
    auto *thumb = file.mutable_thumbnail();
    thumb->set_object("7c9e6679-7425-40de-944b-e07fc1f90ae7");
    thumb->set_key(std::string(32, '\x33'));
    thumb->set_sha256(std::string(32, '\x44'));
    thumb->set_size(900);
    thumb->set_kind("photo");
    thumb->set_mime("image/jpeg");

    const auto json = from_proto::json(file);
    EXPECT_EQ(
        json.dump(),
        R"({"object":"0F8FAD5B-D9CB-469F-A165-70867728950E","key":"ERERERERERERERERERERERERERERERERERERERERERE=",)"
        R"("sha256":"IiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiI=","size":"5000000000","kind":"video",)"
        R"("mime":"video/mp4","width":640,"height":null,"duration_ms":1500,)"
        R"("thumbnail":{"object":"7c9e6679-7425-40de-944b-e07fc1f90ae7",)"
        R"("key":"MzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzM=",)"
        R"("sha256":"REREREREREREREREREREREREREREREREREREREREREQ=","size":"900","kind":"photo",)"
        R"("mime":"image/jpeg","width":null,"height":null,"duration_ms":null}})");

    // Over the file bound: the descriptor is refused; within it, it reads back.
    EXPECT_FALSE(parse(json));
    // Only the size changes, which shows that the size alone caused the refusal.
    file.set_size(1234);
    auto parsed = parse(from_proto::json(file));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->object, "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(parsed->size, 1234u);
    EXPECT_EQ(parsed->thumbnail, "7c9e6679-7425-40de-944b-e07fc1f90ae7");
    EXPECT_FALSE(parsed->name) << "the name is not carried over";
    EXPECT_FALSE(from_proto::json(*thumb).contains("thumbnail"));
    // The successful parse recorded secrets in shared state, and this test has no fixture to clear
    // them.
    forget();
}

} // namespace
} // namespace wemb::sealed
