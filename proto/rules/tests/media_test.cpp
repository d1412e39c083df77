/*
 * Runs the media rules on hand-built protobuf messages and checks what they accept, drop or
 * refuse. The descriptor tests spoil a valid file one field at a time, so a refusal points at that
 * field. The upload tests build a plan from the server's result, then take byte ranges and status
 * requests from that plan; links, headers and the finish result are checked on their own. Tests
 * share no state: the helpers return a new message on each call.
 */
#include "proto/rules/media_descriptor.hpp"
#include "proto/rules/media_upload.hpp"

#include <gtest/gtest.h>

namespace wemb_proto::rules {
namespace {

// Baseline that meets the rules: a 32-byte key and hash, a UUID as object, a size in range and a
// known kind. It is returned by value, so a caller may damage its copy. If a rule gets stricter,
// update this first, or the refusals below will pass for the wrong reason.
v1::MediaFile good_file() {
    v1::MediaFile file;
    file.set_object("0b9f7e1c-2d3a-4b5c-8d6e-7f8091a2b3c4");
    file.set_key(std::string(32, 'k'));
    file.set_sha256(std::string(32, 's'));
    file.set_size(10);
    file.set_kind("photo");
    return file;
}

TEST(MediaDescriptor, UsableOnlyWithinBounds) {
    // The untouched file has to pass, otherwise the refusals in the table would prove nothing
    // about the field they spoil.
    EXPECT_TRUE(media::usable_media_file(good_file()));
    struct Case {
        const char *what;
        // A plain function pointer takes only lambdas without captures, so a case can depend on
        // nothing but the file it is given.
        void (*spoil)(v1::MediaFile &);
    };
    const Case bad[] = {
        {"31-byte key", [](v1::MediaFile &f) { f.set_key(std::string(31, 'k')); }},
        {"33-byte hash", [](v1::MediaFile &f) { f.set_sha256(std::string(33, 's')); }},
        {"size 0", [](v1::MediaFile &f) { f.set_size(0); }},
        {"size over 2 GiB", [](v1::MediaFile &f) { f.set_size(2147483649ULL); }},
        {"object not a UUID", [](v1::MediaFile &f) { f.set_object("../../etc/passwd"); }},
        {"kind audio", [](v1::MediaFile &f) { f.set_kind("audio"); }},
    };
    for (const auto &c : bad) {
        // A new file per case keeps the damage of one case out of the next.
        auto file = good_file();
        c.spoil(file);
        EXPECT_FALSE(media::usable_media_file(file)) << c.what;
    }
    auto largest = good_file();
    // 2147483648 is 2^31 bytes, exactly 2 GiB, and still passes; the refused case above is one
    // byte more.
    largest.set_size(2147483648ULL);
    EXPECT_TRUE(media::usable_media_file(largest));
}

TEST(MediaDescriptor, BadPartsAreDroppedNotTheFile) {
    auto file = good_file();
    file.set_placeholder(std::string(1025, 'p'));
    // The count of 64 is kept right on purpose: only the value 256 at index 3, one more than a
    // byte holds, makes the waveform unusable.
    for (int i = 0; i < 64; ++i) {
        file.add_waveform(i == 3 ? 256 : 1);
    }
    *file.mutable_thumbnail() = good_file();
    *file.mutable_thumbnail()->mutable_thumbnail() = good_file(); // a thumbnail inside a thumbnail
    // An optional part that breaks a rule disappears from the returned value, while the file stays
    // usable. Only the required fields, as spoiled in the test above, refuse the whole file.
    auto used = media::usable_media_file(file);
    ASSERT_TRUE(used);
    EXPECT_FALSE(used->has_placeholder());
    EXPECT_TRUE(used->waveform().empty());
    ASSERT_TRUE(used->has_thumbnail());
    // The inner thumbnail is valid by itself, so it is dropped for its depth: thumbnails go one
    // level down and no further.
    EXPECT_FALSE(used->thumbnail().has_thumbnail());

    // A 5-byte key spoils the thumbnail alone, so the outer file still comes back, now without it.
    file.mutable_thumbnail()->set_key("short");
    used = media::usable_media_file(file);
    ASSERT_TRUE(used);
    EXPECT_FALSE(used->has_thumbnail());
}

TEST(MediaDescriptor, Limits) {
    v1::MediaLimits limits;
    limits.set_photo(100);
    limits.set_single_upload(50);
    // The limit is inclusive: 100 of 100 passes, 101 does not.
    EXPECT_TRUE(media::within_limit(&limits, "photo", 100));
    EXPECT_FALSE(media::within_limit(&limits, "photo", 101));
    EXPECT_TRUE(media::within_limit(&limits, "video", 5000)); // not announced: the server decides
    // A null pointer is a legal argument and acts like a limit that was not announced.
    EXPECT_TRUE(media::within_limit(nullptr, "file", 5000));
    // An unknown kind is refused even at size 1; it must not fall into the "not announced" case,
    // which lets the size through.
    EXPECT_FALSE(media::within_limit(&limits, "audio", 1));
    // A file of exactly the single-upload limit still goes in one piece; parts begin one byte
    // above it.
    EXPECT_FALSE(media::uploads_in_parts(&limits, 50));
    EXPECT_TRUE(media::uploads_in_parts(&limits, 51));
}

// Takes the numbers as they are, even contradictory ones, so the table below can feed plan()
// answers that do not add up.
v1::MediaUploadResult parts_result(std::uint64_t part_size, std::uint32_t part_count) {
    v1::MediaUploadResult result;
    result.set_mode("parts");
    result.set_part_size(part_size);
    result.set_part_count(part_count);
    return result;
}

TEST(MediaUpload, PlanChecksTheServersNumbers) {
    struct Case {
        std::uint64_t size, part_size;
        std::uint32_t part_count;
        bool accepted;
    };
    // The part count must equal the size divided by the part size, rounded up. 10'000'001 over
    // 5'000'000 needs 3 parts, since 2 would leave one byte without a part, while 10'000'000 needs
    // exactly 2. A part size of 0 has to be refused before it is used as a divisor.
    const Case cases[] = {
        {10'000'001, 5'000'000, 3, true},
        {10'000'000, 5'000'000, 2, true},
        {10'000'000, 5'000'000, 3, false},
        {10'000'001, 5'000'000, 2, false},
        {10, 0, 1, false},
        {10, 5, 0, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(upload::plan(parts_result(c.part_size, c.part_count), c.size).has_value(), c.accepted)
            << c.size << "/" << c.part_size << "=" << c.part_count;
    }
    const auto plan = upload::plan(parts_result(5'000'000, 3), 10'000'001);
    ASSERT_TRUE(plan);
    // Part numbers start at 1 and the pair is offset and length. Part 3 begins at 2 * 5'000'000
    // and holds the single byte left over, not a full part.
    EXPECT_EQ(upload::part_range(*plan, 3), (std::pair<std::uint64_t, std::uint64_t>{10'000'000, 1}));
    EXPECT_EQ(upload::part_range(*plan, 1), (std::pair<std::uint64_t, std::uint64_t>{0, 5'000'000}));

    v1::MediaUploadResult single;
    single.set_mode("single");
    EXPECT_FALSE(upload::plan(single, 5)); // no link
    // Creating the submessage is enough: its presence is checked here, though no field in it is
    // set.
    single.mutable_single();
    EXPECT_EQ(upload::plan(single, 5)->mode, upload::Mode::Single);
    v1::MediaUploadResult stored;
    stored.set_mode("stored");
    EXPECT_EQ(upload::plan(stored, 5)->mode, upload::Mode::Stored);
    v1::MediaUploadResult other;
    other.set_mode("Single");
    EXPECT_FALSE(upload::plan(other, 5));
}

TEST(MediaUpload, StatusAsksAtMost64Numbers) {
    // One-byte parts make a plan whose numbers agree and which is long enough to need several
    // status requests.
    const auto plan = upload::plan(parts_result(1, 150), 150);
    ASSERT_TRUE(plan);
    // Each walk starts one past the end of the one before. From 11 a request covers 11 to 74,
    // which is 64 numbers; from 139 only 12 are left, so it stops at the last part, 150.
    const std::pair<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> walks[] = {
        {11, {11, 74}}, {75, {75, 138}}, {139, {139, 150}}};
    for (const auto &[from, range] : walks) {
        const auto request = upload::status_request("u", *plan, from);
        ASSERT_FALSE(request.numbers().empty());
        EXPECT_EQ(request.numbers(0), range.first);
        EXPECT_EQ(request.numbers(request.numbers_size() - 1), range.second);
        EXPECT_EQ(request.numbers_size(), static_cast<int>(range.second - range.first + 1));
    }
}

TEST(MediaUpload, LinksOnlyToMediaHostsOverHttps) {
    const std::vector<std::string> hosts = {"media.example.org", "store.example.org:8443"};
    struct Case {
        const char *url;
        bool ok;
    };
    // Scheme and host compare without regard to case, but the host must match as a whole, so a
    // longer name that begins with a listed host fails. The port belongs to the match: store needs
    // its 8443 and media accepts no 444. User info is refused even before a listed host.
    const Case cases[] = {
        {"https://media.example.org/o?sig=1", true},
        {"HTTPS://MEDIA.example.org/o", true},
        {"https://store.example.org:8443/o", true},
        {"http://media.example.org/o", false},
        {"https://user:pw@media.example.org/o", false},
        {"https://user@media.example.org/o", false},
        {"https://evil.example.org/o", false},
        {"https://media.example.org.evil.net/o", false},
        {"https://media.example.org:444/o", false},
        {"https://store.example.org/o", false},
        {"//media.example.org/o", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(upload::checked_link(c.url, hosts).has_value(), c.ok) << c.url;
    }
}

TEST(MediaUpload, HeadersAreSafeToSend) {
    v1::MediaLink link;
    (*link.mutable_headers())["x-amz-checksum"] = "abc";
    (*link.mutable_headers())["Content-Type"] = "application/octet-stream";
    const auto ok = upload::checked_headers(link);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->size(), 2u);
    // Host, length, transfer and connection headers are refused in whatever case they come. CR LF
    // in a value would end the header line and start another one. The value with a zero byte needs
    // its length of 3, because a plain literal would stop at "v".
    const std::pair<const char *, std::string> bad[] = {{"Host", "x"},
                                                        {"content-length", "1"},
                                                        {"Transfer-Encoding", "chunked"},
                                                        {"CONNECTION", "close"},
                                                        {"X-A", "v\r\nX-Injected: 1"},
                                                        {"X-B", std::string("v\0w", 3)},
                                                        {"Bad Name", "v"},
                                                        {"", "v"},
                                                        {"X:Y", "v"}};
    for (const auto &[name, value] : bad) {
        // The two good headers stay in the copy, so this shows that one bad header refuses the
        // whole set instead of being left out.
        v1::MediaLink spoiled = link;
        (*spoiled.mutable_headers())[name] = value;
        EXPECT_FALSE(upload::checked_headers(spoiled)) << name;
    }
}

TEST(MediaUpload, BeginFinishAndReadLinks) {
    const std::string uuid = "0b9f7e1c-2d3a-4b5c-8d6e-7f8091a2b3c4";
    EXPECT_TRUE(upload::begin_request(5, false, 10, std::string(32, 'h'), uuid));
    // A story is accepted with 0 as first argument and refused with 5, the value an ordinary
    // upload takes.
    const auto story = upload::begin_request(0, true, 10, std::string(32, 'h'), uuid);
    ASSERT_TRUE(story);
    EXPECT_EQ(story->purpose(), "story");
    EXPECT_FALSE(upload::begin_request(5, true, 10, std::string(32, 'h'), uuid));
    EXPECT_FALSE(upload::begin_request(5, false, 10, std::string(31, 'h'), uuid));
    EXPECT_FALSE(upload::begin_request(5, false, 10, std::string(32, 'h'), "not-a-uuid"));

    v1::MediaUploadFinishResult finish;
    finish.set_object("u1");
    // A finish result counts only when it names the object that was asked about.
    EXPECT_TRUE(upload::finished_object(finish, "u1"));
    EXPECT_FALSE(upload::finished_object(finish, "u2"));

    std::vector<std::string> objects;
    for (int i = 0; i < 250; ++i) {
        // 250 entries hold just 210 different names, as o0 to o39 come twice. With repeats removed
        // they split into 100, 100 and 10; with repeats kept, the third request would hold 50.
        objects.push_back("o" + std::to_string(i % 210));
    }
    const auto requests = upload::read_requests(objects);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].objects_size(), 10);

    const std::vector<std::string> hosts = {"media.example.org"};
    v1::MediaUrlsResult result;
    // The entries arrive in another order than they were asked for, so links have to be matched by
    // object and not by position.
    auto add = [&](std::string object, std::string url) {
        auto *entry = result.add_urls();
        entry->set_object(std::move(object));
        entry->set_url(std::move(url));
    };
    add("b", "https://media.example.org/b");
    add("a", "https://media.example.org/a");
    add("x", "https://media.example.org/x"); // not asked for
    add("c", "http://media.example.org/c");  // refused link
    const std::vector<std::string> asked = {"a", "b", "c", "d"};
    // Of the four asked for, c is refused for its scheme and d has no entry. Both are simply
    // absent from the map, so a caller must look a link up before using it.
    const auto links = upload::read_links(result, asked, hosts);
    EXPECT_EQ(links.size(), 2u);
    EXPECT_EQ(links.at("a"), "https://media.example.org/a");
    // The margin comes off the lifetime: 1000 + 300 - 30 = 1270. When the margin is longer than
    // the lifetime, 1000 + 20 - 30 would fall before the start, so the start itself is returned.
    EXPECT_EQ(upload::links_usable_until(1000, 300, 30), 1270u);
    EXPECT_EQ(upload::links_usable_until(1000, 20, 30), 1000u);
}

} // namespace
} // namespace wemb_proto::rules
