/*
 * Drives the media cache through real files in a temporary directory, and the trim planner with
 * made-up entries. The central path is: content is generated and encrypted, begin reserves the key
 * and starts a .part file, write appends the encrypted bytes, finish checks them and gives the
 * file its final name, and open or joining hands back a reader that decrypts one segment at a
 * time. Tests then change files, times or keys behind the cache and check both the results and the
 * directory. Many offsets count on a 116-byte cache header in front of the encrypted container.
 */
#include "store/media_cache.hpp"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "runtime/tests/support.hpp"
#include "store/cache_trim.hpp"

namespace wemb::cache {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;
using wemb_runtime::testing::quiet_for;
using wemb_runtime::testing::wait_until;

// Repeatable bytes in which a misplaced read shows. The product i * 151 repeats every 256 bytes
// and i >> 11 moves the pattern on by one every 2,048, so with seed 1 byte 0 is 1, byte 1 is 152
// and byte 2,048 is 2.
std::vector<std::uint8_t> content_of(std::size_t n, std::uint8_t seed = 1) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 151 + seed + (i >> 11));
    }
    return bytes;
}

// Plain content next to its encrypted form: info goes to begin, stored goes to write. Reads are
// compared with content, file sizes with stored, which is longer: 1,000 bytes become 1,076.
struct Sealed {
    std::vector<std::uint8_t> content;
    wemb_media::Encrypted info;
    std::vector<std::uint8_t> stored;
};

Sealed seal(std::size_t n, std::uint8_t seed = 1) {
    auto content = content_of(n, seed);
    auto sealed = wemb_media::encrypt(content);
    return {std::move(content), std::move(sealed->first), std::move(sealed->second)};
}

// A file that cannot be opened gives an empty vector, just like an empty file, so absence is
// tested with fs::exists instead.
std::vector<std::uint8_t> slurp(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Writes past the cache, creating the folder if needed and truncating what stood there. The stream
// closes on return, so the bytes are in the file before the next cache call.
void spill(const fs::path &path, std::span<const std::uint8_t> bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Sets access and modification time alike; the cache takes the modification time as the last use.
// The count is split into seconds and the rest: 1,500,000,000 ns becomes 1 s and 500,000,000 ns.
// ASSERT_EQ needs a void function, and a failure ends this helper, not the calling test.
void set_modified(const fs::path &path, Clock::time_point when) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    const timespec at{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    const timespec times[2] = {at, at};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

Clock::time_point modified(const fs::path &path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

// Asks for the bytes from out.size() on until a read gives 0. A read stops at the end of a segment
// and may return less than the 10,000 asked for: the one at 60,000 gives 5,480 bytes and the next
// starts at 65,480. An error is recorded as a failure and ends the loop with what has come so far.
std::vector<std::uint8_t> read_all(Opened &opened) {
    std::vector<std::uint8_t> out;
    std::array<std::uint8_t, 10'000> buffer{};
    for (;;) {
        auto n = opened.read_at(out.size(), buffer);
        EXPECT_TRUE(n) << (n ? "" : n.error().message());
        if (!n || *n == 0) {
            return out;
        }
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
    }
}

// Each test gets its own directory and a cache two levels below it. TearDown drops the fixture's
// reference to the cache before the temporary directory goes with the other members.
class MediaCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = dir_.path() / "media" / "account";
        key_.fill(0x5a);
        cache_ = MediaCache::create(root_, key_);
        cache_->set_trim_delay(24h); // no trim runs behind a test's back unless it asks
    }
    void TearDown() override { cache_.reset(); }

    // Runs a whole write in one call. False covers a refused begin, a refused write and a failed
    // check in finish. finish is called on an rvalue, so the writer is used up by it.
    bool store(std::string_view key, Kind kind, const Sealed &s) {
        auto writer = cache_->begin(key, kind, s.info);
        if (!writer || !writer->write(s.stored)) {
            return false;
        }
        return std::move(*writer).finish();
    }

    wemb_runtime::testing::TempDir dir_;
    // Creating the cache makes no folder here, which lets a test check that mere lookups leave the
    // disk alone.
    fs::path root_;
    std::array<std::uint8_t, 32> key_{};
    std::shared_ptr<MediaCache> cache_;
};

TEST_F(MediaCacheTest, NamesFilesByHash) {
    // The names are the first 32 hex digits of SHA-256, half the digest. The second value starts
    // with 0, so it also shows that leading zeros are kept.
    EXPECT_EQ(hash("abc"), "ba7816bf8f01cfea414140de5dae2223");
    EXPECT_EQ(hash("\n"), "01ba4719c80b6fe911b091a7c05124b6");
    EXPECT_EQ(folder("/data", "42"), fs::path("/data/media") / hash("account:42"));
    EXPECT_EQ(cache_->file(Kind::Photo, "abc"), root_ / "photos" / "ba7816bf8f01cfea414140de5dae2223");
    const std::vector<std::pair<Kind, const char *>> folders = {
        {Kind::Photo, "photos"}, {Kind::Video, "videos"}, {Kind::Circle, "circles"},
        {Kind::Voice, "voice"},  {Kind::File, "files"},
    };
    for (auto [kind, name] : folders) {
        EXPECT_EQ(cache_->file(kind, "k").parent_path().filename(), name);
    }
}

TEST_F(MediaCacheTest, StoresAndReadsBackBySegments) {
    const Sealed s = seal(200'000);
    ASSERT_TRUE(store("photo:1", Kind::Photo, s));
    const fs::path path = cache_->file(Kind::Photo, "photo:1");
    const auto file = slurp(path);
    // The 116-byte header comes first: 8 bytes of magic, 12 of nonce, 80 of encrypted record and
    // 16 of tag. The container follows as write received it, so its byte n is at file offset 116 +
    // n. The tests that damage files count on these positions.
    ASSERT_EQ(file.size(), 116 + s.stored.size());
    EXPECT_EQ(std::string(file.begin(), file.begin() + 8), std::string("WEMBMC1\0", 8));
    EXPECT_TRUE(std::equal(s.stored.begin(), s.stored.end(), file.begin() + 116));
    EXPECT_FALSE(fs::exists(path.string() + ".part"));
    // The kind folder and the account folder both have mode 0700: full rights for the owner, none
    // for group and others.
    for (const fs::path &made : {path.parent_path(), root_}) {
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
    }

    auto opened = cache_->open("photo:1");
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->size(), s.content.size());
    EXPECT_EQ(read_all(*opened), s.content);

    std::array<std::uint8_t, 100> buffer{};
    // Segment 0 holds 65,480 bytes of content, so 65,479 is its last byte and the read gives 1
    // although 100 would fit. The caller has to ask again at 65,480, where segment 1 starts.
    EXPECT_EQ(*opened->read_at(65'479, buffer), 1u);
    EXPECT_EQ(buffer[0], s.content[65'479]);
    EXPECT_EQ(*opened->read_at(65'480, buffer), 100u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), s.content.begin() + 65'480));
    EXPECT_EQ(*opened->read_at(s.content.size() - 10, buffer), 10u) << "no padding after the content";
    // Reads at or past the end, and reads into an empty buffer, give 0 and no error. read_all
    // needs this to know that it is done.
    EXPECT_EQ(*opened->read_at(s.content.size(), buffer), 0u);
    EXPECT_EQ(*opened->read_at(s.content.size() + 5'000'000, buffer), 0u);
    EXPECT_EQ(*opened->read_at(0, std::span<std::uint8_t>()), 0u);
}

TEST_F(MediaCacheTest, MissingKeyCreatesNothing) {
    EXPECT_FALSE(cache_->open("never"));
    EXPECT_FALSE(cache_->joining("never"));
    EXPECT_FALSE(fs::exists(root_));
}

TEST_F(MediaCacheTest, DamagedRecordFilesAreRemovedByOpen) {
    const Sealed s = seal(70'000);
    struct Case {
        const char *what;
        std::function<void(std::vector<std::uint8_t> &)> damage;
    };
    // The positions follow the parts of the header: 8 and 19 are the ends of the nonce, 20 and 99
    // of the record, 100 and 115 of the tag, and 116 is the container's first byte. The last two
    // cases change no remaining byte, just the length, by one in either direction.
    const std::vector<Case> cases = {
        {"shortened to 100 bytes", [](auto &f) { f.resize(100); }},
        {"magic changed", [](auto &f) { f[3] ^= 1; }},
        {"nonce changed", [](auto &f) { f[8] ^= 1; }},
        {"nonce end changed", [](auto &f) { f[19] ^= 1; }},
        {"record changed", [](auto &f) { f[20] ^= 1; }},
        {"record end changed", [](auto &f) { f[99] ^= 1; }},
        {"tag changed", [](auto &f) { f[100] ^= 1; }},
        {"tag end changed", [](auto &f) { f[115] ^= 1; }},
        {"container header changed", [](auto &f) { f[116] ^= 1; }},
        {"container cut short", [](auto &f) { f.pop_back(); }},
        {"bytes appended", [](auto &f) { f.push_back(0); }},
    };
    ASSERT_TRUE(store("k", Kind::Video, s));
    const fs::path path = cache_->file(Kind::Video, "k");
    const auto good = slurp(path);
    for (const auto &c : cases) {
        // Starts from the intact bytes each time, since the open of the case before has deleted
        // the file.
        auto bad = good;
        c.damage(bad);
        spill(path, bad);
        EXPECT_FALSE(cache_->open("k")) << c.what;
        EXPECT_FALSE(fs::exists(path)) << c.what;
    }

    // Moved to the name of another key: the header only opens under its own key.
    spill(cache_->file(Kind::Video, "other"), good);
    EXPECT_FALSE(cache_->open("other"));
    EXPECT_FALSE(fs::exists(cache_->file(Kind::Video, "other")));

    // Another account's cache key.
    spill(path, good);
    std::array<std::uint8_t, 32> other_key{};
    // A second cache on the same root: file names do not depend on the cache key, so the file is
    // found and then fails to open under this key.
    auto foreign = MediaCache::create(root_, other_key);
    EXPECT_FALSE(foreign->open("k"));
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(MediaCacheTest, DamagedSegmentFailsItsReadAndDropsTheEntry) {
    const Sealed s = seal(200'000); // four segments
    ASSERT_TRUE(store("k", Kind::File, s));
    const fs::path path = cache_->file(Kind::File, "k");
    auto file = slurp(path);
    // 116 bytes of header plus 65,536 for the whole of segment 0 as stored lead to the start of
    // segment 1.
    file[116 + 65'536 + 500] ^= 0x40; // inside segment 1
    spill(path, file);

    auto opened = cache_->open("k");
    ASSERT_TRUE(opened) << "open reads only the headers";
    std::array<std::uint8_t, 100> buffer{};
    EXPECT_EQ(*opened->read_at(0, buffer), 100u);
    // Asks for 100 bytes from offset 10 of segment 1, which do not reach the changed byte at 500.
    // The read fails all the same, because a segment is checked as a whole before any of it is
    // given out.
    auto failed = opened->read_at(65'480 + 10, buffer);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), StoreError::io("a segment does not open"));
    // Content offset 131,000 is the first byte of segment 2: 65,480 in segment 0 plus 65,520 in
    // segment 1. Deleting the file takes away its name, while the reader's open file keeps the
    // data.
    EXPECT_EQ(*opened->read_at(65'480 + 65'520, buffer), 100u) << "other segments still read";
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), s.content.begin() + 65'480 + 65'520));
    EXPECT_FALSE(fs::exists(path)) << "a damaged object is fetched again next time";
    EXPECT_FALSE(cache_->open("k"));
}

TEST_F(MediaCacheTest, KeepsOneDecryptedSegment) {
    const Sealed s = seal(200'000);
    ASSERT_TRUE(store("k", Kind::File, s));
    const fs::path path = cache_->file(Kind::File, "k");
    auto opened = cache_->open("k");
    ASSERT_TRUE(opened);
    std::array<std::uint8_t, 10> buffer{};
    // Decrypts segment 1, content 65,480 to 130,999, and leaves it in the reader. The later read
    // at 70,100 falls in the same range.
    ASSERT_TRUE(opened->read_at(70'000, buffer));

    // Segment 1 changes on disk behind the reader: a second read of it does not decrypt again...
    auto file = slurp(path);
    file[116 + 65'536 + 3] ^= 1;
    const int fd = ::open(path.c_str(), O_WRONLY);
    // Overwrites one byte in place, so the change reaches the file that the reader has open. A new
    // file moved to this name would leave the reader on the old one.
    ASSERT_EQ(::pwrite(fd, file.data() + 116 + 65'536 + 3, 1, 116 + 65'536 + 3), 1);
    ::close(fd);
    EXPECT_TRUE(opened->read_at(70'100, buffer));
    // ...but after another segment it is read and checked anew.
    EXPECT_TRUE(opened->read_at(0, buffer));
    EXPECT_FALSE(opened->read_at(70'000, buffer));
}

TEST_F(MediaCacheTest, OpenSearchesKindsInOrderAndRefreshesUse) {
    const Sealed as_video = seal(1'000, 1);
    const Sealed as_photo = seal(2'000, 2);
    ASSERT_TRUE(store("k", Kind::Video, as_video));
    // Saved before the photo is stored, because that store deletes the video copy. Putting the
    // bytes back gives two kinds the same key, a state that finish itself does not leave behind.
    const auto video_file = slurp(cache_->file(Kind::Video, "k"));
    ASSERT_TRUE(store("k", Kind::Photo, as_photo));
    EXPECT_FALSE(fs::exists(cache_->file(Kind::Video, "k"))) << "finish removes the other kinds' copies";
    spill(cache_->file(Kind::Video, "k"), video_file);

    const fs::path photo = cache_->file(Kind::Photo, "k");
    set_modified(photo, Clock::now() - 48h);
    auto first = cache_->open("k");
    ASSERT_TRUE(first);
    EXPECT_EQ(read_all(*first), as_photo.content);
    EXPECT_GT(modified(photo), Clock::now() - 1h) << "opening marks the object as used";

    auto bytes = slurp(photo);
    // Byte 50 is inside the header's record, so open rejects the photo, deletes it and reports a
    // miss. The next open finds no photo and goes on to the video.
    bytes[50] ^= 1;
    spill(photo, bytes);
    EXPECT_FALSE(cache_->open("k")) << "a damaged first match is not skipped";
    EXPECT_FALSE(fs::exists(photo));
    auto second = cache_->open("k");
    ASSERT_TRUE(second);
    EXPECT_EQ(read_all(*second), as_video.content);
}

TEST_F(MediaCacheTest, FinishReplacesTheOtherKinds) {
    const Sealed s = seal(5'000);
    // Three junk bytes are no valid cache file, so finish has to remove these copies by name,
    // without having to open them.
    for (Kind kind : {Kind::Photo, Kind::Circle, Kind::Voice, Kind::File}) {
        spill(cache_->file(kind, "k"), std::vector<std::uint8_t>{1, 2, 3});
    }
    ASSERT_TRUE(store("k", Kind::Video, s));
    for (Kind kind : {Kind::Photo, Kind::Circle, Kind::Voice, Kind::File}) {
        EXPECT_FALSE(fs::exists(cache_->file(kind, "k"))) << folder_name(kind);
    }
    EXPECT_TRUE(fs::exists(cache_->file(Kind::Video, "k")));
}

TEST_F(MediaCacheTest, OneWriterPerKey) {
    const Sealed s = seal(5'000);
    {
        // The reservation is on the key alone: another kind is refused too, while another key is
        // free. Leaving the scope without finish must delete the .part file and give the key back,
        // or the stores below would be refused.
        auto writer = cache_->begin("k", Kind::Photo, s.info);
        ASSERT_TRUE(writer);
        EXPECT_FALSE(cache_->begin("k", Kind::Photo, s.info));
        EXPECT_FALSE(cache_->begin("k", Kind::Video, s.info));
        EXPECT_TRUE(cache_->begin("other", Kind::Photo, s.info));
    } // dropped unfinished
    EXPECT_FALSE(fs::exists(cache_->file(Kind::Photo, "k").string() + ".part"));
    EXPECT_FALSE(cache_->open("k"));
    ASSERT_TRUE(store("k", Kind::Photo, s));
    ASSERT_TRUE(store("k", Kind::Photo, s)) << "a later write replaces the file";
    {
        auto again = cache_->open("k");
        ASSERT_TRUE(again);
        EXPECT_EQ(read_all(*again), s.content);
    };
}

TEST_F(MediaCacheTest, WriteStopsAtTheStoredSize) {
    const Sealed s = seal(1'000); // 1,076 stored bytes
    auto writer = cache_->begin("k", Kind::Voice, s.info);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write(std::span(s.stored).first(s.stored.size() - 9)));
    // Ten bytes where nine fit: the write is refused whole and not cut to nine, so the .part file
    // stays at 116 + 1,067 = 1,183 bytes. The writer remains usable, and the right nine bytes
    // complete the object.
    auto over = writer->write(std::span(s.stored).last(10).first(10));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), StoreError::io("more than the object"));
    EXPECT_EQ(fs::file_size(cache_->file(Kind::Voice, "k").string() + ".part"), 116 + s.stored.size() - 9);
    ASSERT_TRUE(writer->write(std::span(s.stored).last(9)));
    EXPECT_TRUE(std::move(*writer).finish());
}

TEST_F(MediaCacheTest, FailedFinishDeletesThePartAndReleasesReaders) {
    const Sealed s = seal(200'000);
    auto wrong = s.stored;
    // One flipped bit leaves the length right, so write accepts the bytes and it takes the digest
    // check in finish to notice.
    wrong[90'000] ^= 1;
    const std::vector<std::pair<const char *, std::span<const std::uint8_t>>> cases = {
        {"too few bytes", std::span(s.stored).first(100'000)},
        {"wrong digest", wrong},
    };
    spill(cache_->file(Kind::Photo, "k"), std::vector<std::uint8_t>{9});
    for (const auto &[what, bytes] : cases) {
        auto writer = cache_->begin("k", Kind::Video, s.info);
        ASSERT_TRUE(writer) << what;
        ASSERT_TRUE(writer->write(bytes)) << what;
        auto joined = cache_->joining("k");
        ASSERT_TRUE(joined) << what;
        // A reader waiting for bytes that never come is released at once.
        auto waiting = std::async(std::launch::async, [&] { return joined->second->wait_for(1ull << 40); });
        EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout) << what;
        const auto started = std::chrono::steady_clock::now();
        // finish must come before waiting.get(), which blocks until the other thread returns; the
        // failure itself has to wake that thread.
        EXPECT_FALSE(std::move(*writer).finish()) << what;
        EXPECT_FALSE(waiting.get()) << what;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << what;
        std::array<std::uint8_t, 10> buffer{};
        // In the short case the end of the object is missing. In the other one all bytes have
        // arrived, so nothing is claimed about reading them.
        if (bytes.size() < s.stored.size()) {
            EXPECT_EQ(joined->first.read_at(s.content.size() - 5, buffer).error(),
                      StoreError::io("the object did not come"))
                << what;
        }
        EXPECT_FALSE(fs::exists(cache_->file(Kind::Video, "k").string() + ".part")) << what;
        EXPECT_FALSE(fs::exists(cache_->file(Kind::Video, "k"))) << what;
        EXPECT_TRUE(fs::exists(cache_->file(Kind::Photo, "k"))) << what << ": other kinds stay";
        EXPECT_FALSE(cache_->joining("k")) << what;
    }
}

TEST_F(MediaCacheTest, JoinedReaderFollowsTheWriter) {
    const Sealed s = seal(300'000); // five segments
    auto writer = cache_->begin("k", Kind::Video, s.info);
    ASSERT_TRUE(writer);
    EXPECT_FALSE(cache_->open("k")) << "not finished yet";

    // Joining before any byte: the reader waits for the container header.
    auto joining = std::async(std::launch::async, [&] { return cache_->joining("k"); });
    EXPECT_EQ(joining.wait_for(50ms), std::future_status::timeout);
    // Completes segment 0 and adds ten bytes of segment 1. The container header is part of that,
    // so joining can return, and the read at 100 needs nothing further.
    ASSERT_TRUE(writer->write(std::span(s.stored).first(65'536 + 10)));
    auto joined = joining.get();
    ASSERT_TRUE(joined);
    Opened &reader = joined->first;
    EXPECT_EQ(reader.size(), s.content.size());

    std::array<std::uint8_t, 1'000> buffer{};
    ASSERT_EQ(*reader.read_at(100, buffer), 1'000u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), s.content.begin() + 100));

    // A read past what is written waits for it, then gets the right bytes.
    const std::uint64_t far = 65'480 + 3 * 65'520 + 7;
    auto waiting = std::async(std::launch::async, [&] {
        std::array<std::uint8_t, 100> b{};
        auto n = reader.read_at(far, b);
        return std::make_pair(n, b);
    });
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    std::size_t at = 65'536 + 10;
    while (at < s.stored.size()) {
        // Steps of 30,000 end in the middle of segments, so the reader has to wait for a complete
        // segment and not just for the next write.
        const std::size_t n = std::min<std::size_t>(30'000, s.stored.size() - at);
        ASSERT_TRUE(writer->write(std::span(s.stored).subspan(at, n)));
        at += n;
    }
    auto [n, got] = waiting.get();
    ASSERT_TRUE(n) << n.error().message();
    ASSERT_EQ(*n, 100u);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), s.content.begin() + static_cast<std::ptrdiff_t>(far)));

    EXPECT_TRUE(std::move(*writer).finish());
    // wait_for counts bytes of the file, header included, and returns true for a length already
    // reached even though the writer is gone.
    EXPECT_TRUE(joined->second->wait_for(116 + s.stored.size()));
    EXPECT_FALSE(cache_->joining("k")) << "the key left the table";
    EXPECT_EQ(read_all(reader), s.content) << "the joined reader survives the move to the final name";
    {
        auto again = cache_->open("k");
        ASSERT_TRUE(again);
        EXPECT_EQ(read_all(*again), s.content);
    };
}

TEST_F(MediaCacheTest, JoinedReaderGivesUpWhenTheDownloadStalls) {
    cache_->set_stall_timeout(200ms);
    const Sealed s = seal(100'000);
    auto writer = cache_->begin("k", Kind::Video, s.info);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write(std::span(s.stored).first(65'536 + 100))); // segment 0 only
    auto joined = cache_->joining("k");
    ASSERT_TRUE(joined);
    std::array<std::uint8_t, 10> buffer{};
    const auto started = std::chrono::steady_clock::now();
    auto stalled = joined->first.read_at(90'000, buffer);
    // Allows 10 ms for rounding of clocks and timers. Offset 90,000 is in segment 1, of which 100
    // stored bytes have come.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 190ms);
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error(), StoreError::io("the object did not come"));
    // The timeout fails that one read and not the reader: segment 0 is complete and still opens.
    auto early = joined->first.read_at(10, buffer);
    ASSERT_TRUE(early) << early.error().message();
    EXPECT_EQ(*early, 10u);
}

TEST_F(MediaCacheTest, ListsEntriesInKindOrder) {
    EXPECT_TRUE(cache_->entries().empty()) << "no kind folders at all";
    const Sealed s = seal(100);
    ASSERT_TRUE(store("b", Kind::File, s));
    ASSERT_TRUE(store("a", Kind::Photo, s));
    ASSERT_TRUE(store("c", Kind::Video, s));
    auto writer = cache_->begin("d", Kind::Photo, s.info);
    ASSERT_TRUE(writer);
    // A directory or symlink in a kind folder is not listed, nor is a file in a folder that
    // belongs to no kind. Four entries remain: three objects and one .part file.
    fs::create_directories(root_ / "videos" / "nested");
    fs::create_symlink(cache_->file(Kind::Photo, "a"), root_ / "videos" / "link");
    spill(root_ / "elsewhere" / "x", std::vector<std::uint8_t>{1});

    const auto entries = cache_->entries();
    ASSERT_EQ(entries.size(), 4u);
    std::vector<Kind> kinds;
    for (const auto &e : entries) {
        kinds.push_back(e.kind);
    }
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Photo, Kind::Photo, Kind::Video, Kind::File}));
    const std::size_t parts =
        std::count_if(entries.begin(), entries.end(), [](const Entry &e) { return e.part; });
    EXPECT_EQ(parts, 1u);
    for (const auto &e : entries) {
        // begin writes the header at once, so a .part file without any content is already 116
        // bytes long.
        EXPECT_EQ(e.size, e.part ? 116u : 116 + s.stored.size());
    }

    cache_->erase();
    const auto left = cache_->entries();
    ASSERT_EQ(left.size(), 1u) << "erase leaves downloads in progress";
    EXPECT_TRUE(left[0].part);
    ASSERT_TRUE(writer->write(s.stored));
    EXPECT_TRUE(std::move(*writer).finish());
}

// The process's threads of this name. A detached trim thread of an earlier test may still be
// sleeping, so a test counts only the ones that were not there before.
std::set<std::string> threads_named(std::string_view name) {
    std::set<std::string> ids;
    for (const auto &task : fs::directory_iterator("/proc/self/task")) {
        // A thread may end between the listing and this read; line then stays empty and does not
        // match. Linux keeps at most 15 characters of a thread name, exactly the length of
        // wemb-cache-trim.
        std::ifstream comm(task.path() / "comm");
        std::string line;
        std::getline(comm, line);
        if (line == name)
            ids.insert(task.path().filename().string());
    }
    return ids;
}

Entry entry(std::string name, Clock::time_point modified, std::uint64_t size = 1, bool part = false) {
    return Entry{std::move(name), size, modified, part, Kind::Photo};
}

// Turns the planned indices into names and keeps their order, so the comparisons check the order
// of deletion too. A limit of 0 turns the size rule off, 0 days the age rule.
std::vector<std::string> doomed(const std::vector<Entry> &entries, Clock::time_point now, std::uint64_t limit,
                                std::uint32_t days) {
    std::vector<std::string> names;
    for (std::size_t i : plan_trim(entries, now, limit, days)) {
        names.push_back(entries[i].path.string());
    }
    return names;
}

TEST(CacheTrim, PartFilesOlderThanAnHourGo) {
    const Clock::time_point now = Clock::now();
    // The bound is strict: a .part file of exactly one hour stays, one a nanosecond older goes,
    // and a time in the future counts as fresh. With a limit of 1 the two-byte object goes, while
    // the fresh .part file of 2^40 bytes stays.
    const std::vector<Entry> entries = {
        entry("part-hour", now - 3'600s, 1, true),        entry("part-older", now - 3'600s - 1ns, 1, true),
        entry("part-future", now + 10h, 1, true),         entry("object-ancient", now - 24h * 3650, 2),
        entry("part-fresh", now - 10s, 1ull << 40, true),
    };
    EXPECT_EQ(doomed(entries, now, 0, 0), (std::vector<std::string>{"part-older"}));
    EXPECT_EQ(doomed(entries, now, 1, 0), (std::vector<std::string>{"part-older", "object-ancient"}))
        << "part files never count against the size limit";
}

TEST(CacheTrim, ObjectsUnusedLongerThanTheDaysToKeepGo) {
    const Clock::time_point now = Clock::now();
    const Clock::time_point cutoff = now - 7 * 24h;
    const std::vector<Entry> entries = {
        entry("at-cutoff", cutoff), entry("before", cutoff - 1ns),       entry("recent", now - 1h),
        entry("future", now + 1h),  entry("epoch", Clock::time_point{}),
    };
    // An object exactly at the cutoff stays. The age rule keeps the listing order, so "before"
    // comes ahead of the much older "epoch".
    EXPECT_EQ(doomed(entries, now, 0, 7), (std::vector<std::string>{"before", "epoch"}));
    EXPECT_TRUE(doomed(entries, now, 0, 0).empty());
    // 4,294,967,295 days are more nanoseconds than 64 bits hold, so this guards the cutoff against
    // overflow: nothing may count as too old.
    EXPECT_TRUE(doomed(entries, now, 0, std::numeric_limits<std::uint32_t>::max()).empty());
}

TEST(CacheTrim, LeastRecentlyUsedGoUntilTheCacheFits) {
    const Clock::time_point now = Clock::now();
    constexpr std::uint64_t mib = 1ull << 20;
    // 2,048 MiB in all. The age rule takes "old" and leaves 1,536; for a limit of 1,024 a and b go
    // too, which gives 1,280 and then 1,024, and equal to the limit is small enough. One byte less
    // takes c as well.
    const std::vector<Entry> entries = {
        entry("c", now - 3h, 256 * mib),         entry("a", now - 5h, 256 * mib),
        entry("old", now - 30 * 24h, 512 * mib), entry("b", now - 4h, 256 * mib),
        entry("tie-1", now - 2h, 256 * mib),     entry("tie-2", now - 2h, 256 * mib),
        entry("new", now - 1h, 256 * mib),
    };
    // 1.5 GiB left after the age rule; the limit is 1 GiB.
    EXPECT_EQ(doomed(entries, now, 1024 * mib, 7), (std::vector<std::string>{"old", "a", "b"}));
    EXPECT_EQ(doomed(entries, now, 1024 * mib + 1, 7), (std::vector<std::string>{"old", "a", "b"}));
    EXPECT_EQ(doomed(entries, now, 1024 * mib - 1, 7), (std::vector<std::string>{"old", "a", "b", "c"}));
    // After c there are 768 MiB left. One of two objects with the same time must go, and tie-1,
    // listed first, brings the total to exactly 512.
    EXPECT_EQ(doomed(entries, now, 512 * mib, 7), (std::vector<std::string>{"old", "a", "b", "c", "tie-1"}))
        << "equal times keep the listing order";
    EXPECT_EQ(doomed(entries, now, 2047 * mib, 0), (std::vector<std::string>{"old"}));
}

TEST_F(MediaCacheTest, TrimDeletesFromDisk) {
    const Sealed s = seal(1'000);
    const Clock::time_point now = Clock::now();
    ASSERT_TRUE(store("old", Kind::Photo, s));
    ASSERT_TRUE(store("mid", Kind::Voice, s));
    ASSERT_TRUE(store("new", Kind::File, s));
    set_modified(cache_->file(Kind::Photo, "old"), now - 10 * 24h);
    set_modified(cache_->file(Kind::Voice, "mid"), now - 2h);
    set_modified(cache_->file(Kind::File, "new"), now - 1h);
    auto live = cache_->begin("live", Kind::Video, s.info);
    ASSERT_TRUE(live);
    const fs::path stale = cache_->file(Kind::Circle, "stale").string() + ".part";
    spill(stale, std::vector<std::uint8_t>(10));
    set_modified(stale, now - 2h);

    cache_->set_keep_days(7);
    cache_->set_size_limit(116 + s.stored.size()); // room for one object
    // "old" falls to the seven days. "mid" and "new" are then 2 * 1,192 bytes against a limit of
    // 1,192, so "mid", used longer ago, goes. The stale .part file is past its hour, while the one
    // of "live" was written after now was taken.
    cache_->trim_at(now);
    EXPECT_FALSE(fs::exists(cache_->file(Kind::Photo, "old")));
    EXPECT_FALSE(fs::exists(cache_->file(Kind::Voice, "mid")));
    EXPECT_TRUE(fs::exists(cache_->file(Kind::File, "new")));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(cache_->file(Kind::Video, "live").string() + ".part"))
        << "a running download stays";
    ASSERT_TRUE(live->write(s.stored));
    EXPECT_TRUE(std::move(*live).finish());
}

TEST_F(MediaCacheTest, RemoveDeletesOneKeysObjectAndLeavesItsDownloadAndOthers) {
    const Sealed s = seal(1'000);
    ASSERT_TRUE(store("gone", Kind::Photo, s));
    ASSERT_TRUE(store("kept", Kind::Photo, s));
    // This key has a download and no finished object, so remove has nothing to delete for it and
    // must leave the .part file alone.
    auto running = cache_->begin("gone-too", Kind::Video, s.info);
    ASSERT_TRUE(running);
    auto reading = cache_->open("gone");
    ASSERT_TRUE(reading);
    cache_->remove("gone");
    cache_->remove("gone-too");
    cache_->remove("never-there");
    EXPECT_FALSE(fs::exists(cache_->file(Kind::Photo, "gone")));
    EXPECT_FALSE(cache_->open("gone"));
    EXPECT_EQ(read_all(*reading), s.content) << "a reader already open reads on";
    EXPECT_TRUE(cache_->open("kept"));
    EXPECT_TRUE(fs::exists(cache_->file(Kind::Video, "gone-too").string() + ".part"));
    ASSERT_TRUE(running->write(s.stored));
    EXPECT_TRUE(std::move(*running).finish());
}

TEST_F(MediaCacheTest, TrimRequestsCoalesceIntoOneRun) {
    // Long enough that the requests below and a look at the threads fit in it on a loaded machine.
    cache_->set_trim_delay(1s);
    const fs::path stale = cache_->file(Kind::Photo, "stale").string() + ".part";
    spill(stale, std::vector<std::uint8_t>(10));
    set_modified(stale, Clock::now() - 2h);

    // Taken before the first request, so that the new thread can be told from sleepers of earlier
    // tests.
    const auto earlier = threads_named("wemb-cache-trim");
    for (int i = 0; i < 10; ++i) {
        cache_->trim_soon();
    }
    // The new thread sleeps out the delay under its name, so it is seen before it ends.
    std::size_t named = 0;
    // The second condition ends the wait if the thread has already run and gone; named is then 0
    // and the check below reports it.
    wait_until([&] {
        const auto now = threads_named("wemb-cache-trim");
        named = static_cast<std::size_t>(std::count_if(
            now.begin(), now.end(), [&](const std::string &id) { return !earlier.contains(id); }));
        return named != 0 || cache_->trim_runs() != 0;
    });
    EXPECT_EQ(named, 1u) << "one trim thread, named";
    EXPECT_TRUE(wait_until([&] { return cache_->trim_runs() != 0; }));
    EXPECT_EQ(cache_->trim_runs(), 1u);
    EXPECT_FALSE(fs::exists(stale));
    quiet_for(500ms);
    EXPECT_EQ(cache_->trim_runs(), 1u) << "ten requests, one run";

    // A finished write asks for the next one.
    const Sealed s = seal(100);
    ASSERT_TRUE(store("k", Kind::Photo, s));
    EXPECT_TRUE(wait_until([&] { return cache_->trim_runs() != 1; }));
    EXPECT_EQ(cache_->trim_runs(), 2u);
}

} // namespace
} // namespace wemb::cache
