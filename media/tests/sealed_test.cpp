/*
 * Checks how attachment descriptors are parsed, how their secrets are remembered, and which links
 * may be fetched. Each parser test starts from one valid descriptor and changes a field, so a
 * result can be traced to that field. A successful parse returns the file's public details and
 * also records size, key and digest in shared state, which sealed() reads by object id and
 * forget() empties. The link tests at the end touch none of that state.
 */
#include "base/text.hpp"
#include "media/sealed.hpp"

#include <gtest/gtest.h>

#include "base/base64.hpp"

namespace wemb::sealed {
namespace {

using nlohmann::json;

const std::string object_id = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string thumb_id = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// Encodes n equal bytes. For n = 32 the text has 44 characters, the last being one '=' of padding;
// the key tests below cut and edit it by position.
std::string b64_of(std::size_t n, std::uint8_t fill) {
    return wemb_base::base64::encode(std::string(n, static_cast<char>(fill)));
}

json descriptor() {
    return json{{"object", object_id}, {"key", b64_of(32, 0x11)}, {"sha256", b64_of(32, 0x22)},
                {"size", 1000},        {"kind", "photo"},         {"mime", "image/jpeg"}};
}

// Sets one member of the valid descriptor, adding it if it is not there, and leaves the rest
// valid.
json with(const char *name, json value) {
    json d = descriptor();
    d[name] = std::move(value);
    return d;
}

// The default of 500 differs from the main file's 1000, so a lookup that returned the wrong entry
// would show.
json thumbnail(std::string id, json size = 500) {
    return json{
        {"object", std::move(id)}, {"key", b64_of(32, 0x33)}, {"sha256", b64_of(32, 0x44)}, {"size", size}};
}

class Sealed : public ::testing::Test {
protected:
    // Clears before as well as after, because the record outlives a single test and another suite
    // in the same program may have filled it.
    void SetUp() override { forget(); }
    void TearDown() override { forget(); }
};

TEST_F(Sealed, ReadsADescriptorAndRecordsItsSecrets) {
    json d = descriptor();
    d["name"] = "отпуск.jpg";
    d["width"] = 1280;
    d["height"] = 720;
    d["thumbnail"] = thumbnail(thumb_id);
    auto file = parse(d);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->object, object_id);
    EXPECT_EQ(file->kind, "photo");
    EXPECT_EQ(file->name, "отпуск.jpg");
    EXPECT_EQ(file->size, 1000u);
    EXPECT_EQ(file->width, 1280u);
    EXPECT_EQ(file->height, 720u);
    EXPECT_EQ(file->thumbnail, thumb_id);
    EXPECT_FALSE(file->round);

    // The entry was recorded under the lower-case id, so finding it by the upper-case form shows
    // that lookups ignore case.
    const std::string upper = wemb_base::ascii_upper(object_id);
    auto secrets = sealed(upper);
    ASSERT_TRUE(secrets);
    EXPECT_EQ(secrets->size, 1000u);
    EXPECT_EQ(secrets->key.bytes()[0], 0x11);
    EXPECT_EQ(secrets->sha256[31], 0x22);
    ASSERT_TRUE(sealed(thumb_id));
    EXPECT_EQ(sealed(thumb_id)->size, 500u);

    forget();
    EXPECT_FALSE(sealed(object_id));
    EXPECT_FALSE(sealed(thumb_id));
}

TEST_F(Sealed, RejectsDescriptorsThatBreakARule) {
    // Bounds are tried one step outside: 2^31 + 1 for the file, 262145 for the thumbnail, 31 and
    // 33 bytes for a key. The overflowing size is ten times 2^64, so it cannot fit in 64 bits. In
    // the non-canonical key the last character before '=' carries four data bits and two spare
    // ones; 'B' sets a spare bit, and the parser refuses that instead of ignoring it.
    const std::vector<std::pair<const char *, json>> rejected = {
        {"size 0", with("size", 0)},
        {"size 2^31 + 1", with("size", 2'147'483'649ull)},
        {"negative size", with("size", -5)},
        {"negative size text", with("size", "-5")},
        {"sign alone", with("size", "+")},
        {"empty size", with("size", "")},
        {"size with letters", with("size", "4x")},
        {"size overflow", with("size", "184467440737095516160")},
        {"fractional size", with("size", 42.5)},
        {"no size",
         [] {
             json d = descriptor();
             d.erase("size");
             return d;
         }()},
        {"key of 31 bytes", with("key", b64_of(31, 1))},
        {"key of 33 bytes", with("key", b64_of(33, 1))},
        {"key without padding", with("key", b64_of(32, 1).substr(0, 43))},
        {"non-canonical key", with("key", b64_of(32, 0).substr(0, 42) + "B=")},
        {"key with a line break", with("key", b64_of(32, 1).insert(20, "\n"))},
        {"digest of 31 bytes", with("sha256", b64_of(31, 1))},
        {"kind audio", with("kind", "audio")},
        {"kind missing",
         [] {
             json d = descriptor();
             d.erase("kind");
             return d;
         }()},
        {"object not a uuid", with("object", "../../etc/passwd")},
        {"object a number", with("object", 5)},
        {"mime of 128 characters", with("mime", std::string(128, 'a'))},
        {"name of 241 characters", with("name", std::string(241, 'n'))},
        {"waveform of 70", with("waveform", json(std::vector<int>(70, 1)))},
        {"thumbnail of the same object", with("thumbnail", thumbnail(object_id))},
        {"thumbnail too large", with("thumbnail", thumbnail(thumb_id, 262'145))},
        {"thumbnail without key", with("thumbnail",
                                       [] {
                                           json t = thumbnail(thumb_id);
                                           t.erase("key");
                                           return t;
                                       }())},
        {"not an object", json::array({1, 2})},
    };
    for (const auto &[what, d] : rejected) {
        EXPECT_FALSE(parse(d)) << what;
    }
    // Several rejected entries have a good object, key and digest, and one fails only inside its
    // thumbnail. Recording therefore has to wait until every check has passed.
    EXPECT_FALSE(sealed(object_id)) << "a rejected descriptor records nothing";
}

TEST_F(Sealed, AcceptsTheEdgesOfEachRule) {
    // The other side of the limits above. Sizes may be numbers or decimal text with a plus sign or
    // leading zeros, and a thumbnail that is not an object is accepted while a malformed thumbnail
    // object is not.
    const std::vector<std::pair<const char *, json>> accepted = {
        {"size 2^31", with("size", 2'147'483'648ull)},
        {"size with plus", with("size", "+42")},
        {"size with leading zeros", with("size", "0042")},
        {"mime of 127 Cyrillic characters", with("mime",
                                                 [] {
                                                     std::string s;
                                                     // Each letter takes two bytes in UTF-8, so the text
                                                     // is 254 bytes long. It passes because the limit of
                                                     // 127 counts characters.
                                                     for (int i = 0; i < 127; ++i)
                                                         s += "ж";
                                                     return s;
                                                 }())},
        {"mime not a string", with("mime", 5)},
        {"name of 240 characters", with("name", std::string(240, 'n'))},
        {"waveform of 64", with("waveform", json(std::vector<int>(64, 1)))},
        {"thumbnail of 262144", with("thumbnail", thumbnail(thumb_id, 262'144))},
        {"thumbnail not an object", with("thumbnail", "nothing")},
        {"thumbnail null", with("thumbnail", nullptr)},
    };
    for (const auto &[what, d] : accepted) {
        EXPECT_TRUE(parse(d)) << what;
    }
    EXPECT_EQ(parse(with("size", "+42"))->size, 42u);
    EXPECT_EQ(parse(with("size", "0042"))->size, 42u);
    // Optional fields of the wrong type come back absent; the descriptor as a whole still parses.
    EXPECT_FALSE(parse(with("thumbnail", "nothing"))->thumbnail);
    EXPECT_FALSE(parse(with("name", 7))->name);
}

TEST_F(Sealed, LenientFieldsBecomeAbsentOrClamped) {
    json d = descriptor();
    d["kind"] = "voice";
    // Zero, 20000 and 86400001 are all outside their ranges. Such values are dropped, not clamped
    // to the nearest bound.
    d["width"] = 0;
    d["height"] = 20'000;
    d["duration_ms"] = 86'400'001;
    // Samples are clamped one by one and keep their positions: 300 becomes 255, -1 becomes 0, and
    // text or a fraction becomes 0.
    d["waveform"] = json::array({300, -1, "loud", 2.5, 17});
    d["round"] = "yes";
    auto file = parse(d);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->width);
    EXPECT_FALSE(file->height);
    EXPECT_FALSE(file->duration_ms);
    EXPECT_EQ(file->waveform, (std::vector<std::uint8_t>{255, 0, 0, 0, 17}));
    EXPECT_FALSE(file->round);

    // The largest values that are kept: 16384 for the width and 24 hours in milliseconds for the
    // duration.
    d["width"] = 16'384;
    d["duration_ms"] = 86'400'000;
    d["round"] = true;
    file = parse(d);
    EXPECT_EQ(file->width, 16'384u);
    EXPECT_EQ(file->duration_ms, 86'400'000u);
    EXPECT_TRUE(file->round);
}

TEST_F(Sealed, UuidsInEveryUsualFormBecomeCanonical) {
    // Accepted are the hyphenated form, 32 bare digits, braces around the hyphenated form, and the
    // urn:uuid: prefix, each in either letter case.
    for (const char *text :
         {"0f8fad5b-d9cb-469f-a165-70867728950e", "0F8FAD5BD9CB469FA16570867728950E",
          "{0f8fad5b-d9cb-469f-a165-70867728950E}", "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e",
          "URN:UUID:0F8FAD5B-D9CB-469F-A165-70867728950E"}) {
        EXPECT_EQ(canonical_uuid(text), object_id) << text;
    }
    // The third text has the usual 36 characters but a hyphen in the wrong place, so length alone
    // is not enough. Braces around bare digits and braces after the urn prefix are refused too.
    for (const char *text :
         {"", "0f8fad5b-d9cb-469f-a165-70867728950", "0f8fad5bd9cb-469f-a165-70867728950e0",
          "0f8fad5b-d9cb-469f-a165-70867728950g", "{0f8fad5bd9cb469fa16570867728950e}",
          "0f8fad5b_d9cb_469f_a165_70867728950e", "urn:uuid:{0f8fad5b-d9cb-469f-a165-70867728950e}"}) {
        EXPECT_FALSE(canonical_uuid(text)) << text;
    }
    // parse() has to store the canonical id, or a lookup by the plain form would miss this entry.
    auto file = parse(with("object", "{0F8FAD5B-D9CB-469F-A165-70867728950E}"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->object, object_id);
    EXPECT_TRUE(sealed(object_id));
}

// The object id is the key of the record, so a second descriptor for the same object overwrites
// the first. The sizes 1000, 7 and 9 tell the three apart.
TEST_F(Sealed, ALaterDescriptorReplacesTheEntry) {
    ASSERT_TRUE(parse(descriptor()));
    ASSERT_TRUE(parse(with("size", 7)));
    EXPECT_EQ(sealed(object_id)->size, 7u);
    // Stories hand descriptors in ordered JSON.
    nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(with("size", 9).dump());
    ASSERT_TRUE(parse(ordered));
    EXPECT_EQ(sealed(object_id)->size, 9u);
}

TEST(Allowed, OnlyHttpsLinksToNamedHosts) {
    const std::vector<std::string> with_port = {"media.example.com:8443"};
    const std::vector<std::string> bare = {"media.example.com"};
    const std::vector<std::string> none;
    // An entry with a port matches only that port, and a link without one counts as 443, so it
    // fails against an entry for 8443. A bare entry accepts 443 and also 8443. The host must match
    // whole: a longer name that starts with it, or a path that contains it, does not count. User
    // details in the link refuse it even when host and port match, and port 99999 is beyond 65535.
    const std::vector<std::tuple<std::string, const std::vector<std::string> *, bool>> cases = {
        {"https://Media.Example.COM:8443/o/1?sig=x", &with_port, true},
        {"https://Media.Example.COM:8443/o/1?sig=x", &bare, true},
        {"https://media.example.com/o/1", &bare, true},
        {"https://media.example.com:443/o/1", &bare, true},
        {"https://media.example.com/o/1", &with_port, false},
        {"https://media.example.com:9000/o/1", &with_port, false},
        {"http://media.example.com:8443/o/1", &with_port, false},
        {"HTTPS://media.example.com/o/1", &bare, true},
        {"https://user@media.example.com:8443/o/1", &with_port, false},
        {"https://user:pw@media.example.com/o/1", &bare, false},
        {"https://media.example.com.evil.net/o/1", &bare, false},
        {"https://evil.net/media.example.com", &bare, false},
        {"https://media.example.com/o/1", &none, false},
        {"media.example.com/o/1", &bare, false},
        {"https:///o/1", &bare, false},
        {"https://media.example.com:99999/o/1", &bare, false},
        {"not a link", &bare, false},
    };
    for (const auto &[link, hosts, expected] : cases) {
        EXPECT_EQ(allowed(link, *hosts), expected) << link;
    }
    // An IPv6 host keeps its brackets in the list, which separates its own colons from the one
    // before the port.
    EXPECT_TRUE(allowed("https://[::1]:8443/x", std::vector<std::string>{"[::1]:8443"}));
}

} // namespace
} // namespace wemb::sealed
