/*
 * Checks the reading side of shared-memory video against real writers. Most tests start the stub
 * helper in a process of its own, have it create a block and write frames by command, then open
 * the announced block through a Feed and compare what take() delivers. The rest use demo blocks
 * painted by a thread, whose pixels can be computed again and compared. Whole frames are read
 * inside take() itself, so a test can expect them at once; frames for a smaller view come from the
 * frame thread, so those takes are polled with wait_until. Commands to the stub are acknowledged
 * through the same event queue that announces blocks, so events have to be consumed in the order
 * the commands were sent.
 */
#include "calls/video.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "calls/process.hpp"
#include "calls/tests/media_support.hpp"

namespace wemb::calls::testing {
namespace {

using namespace std::chrono_literals;
using namespace media;
using video::Feed;
using video::Reader;
using wemb_runtime::testing::wait_until;
using ojson = nlohmann::ordered_json;

// The stub helper as the writer of video blocks in a process of its own.
struct Writer {
    std::shared_ptr<process::ProcessMedia> helper;
    Events events;

    static Writer start() {
        ::setenv("WEMB_MEDIA", WEMB_CALLS_STUB, 1);
        // The environment belongs to the whole test program, so stub settings left by another test
        // are cleared before the helper starts.
        for (const char *v : {"WEMB_STUB_RECORD", "WEMB_STUB_SAY", "WEMB_STUB_ENV", "WEMB_STUB_STAY",
                              "WEMB_STUB_EXIT", "WEMB_STUB_ECHO"})
            ::unsetenv(v);
        auto helper = process::ProcessMedia::start();
        EXPECT_TRUE(helper);
        // Fetched before the return, because the braces are evaluated left to right and the helper
        // pointer is already empty once it has been moved into the first member.
        auto events = helper->events();
        return Writer{std::move(helper), std::move(events)};
    }
    // Waits for the helper to end, for at most a minute, so that one test's process does not
    // normally run on into the next test.
    ~Writer() {
        if (helper) {
            helper->disconnect();
            helper->ended().wait_for(60s);
        }
    }

    // A new block; the event announcing it.
    event::Video block(std::uint64_t size, std::optional<std::uint64_t> announce = std::nullopt,
                       std::optional<std::string> name = std::nullopt) {
        // The size is the object's real one. Passing announce makes the event state a different
        // size, and passing name creates the object under that name instead of one the reader
        // accepts.
        ojson c{{"do", "block"}, {"size", size}};
        if (announce)
            c["announce"] = *announce;
        if (name)
            c["name"] = *name;
        helper->send(c);
        auto e = next_event(events);
        EXPECT_TRUE(e && std::holds_alternative<event::Video>(*e));
        // With no event the result is an empty Video, whose size of 0 Reader::open refuses, so the
        // caller's next check fails too.
        return e ? std::get<event::Video>(*e) : event::Video{};
    }
    // Sends a command and waits until the writer has carried it out.
    void run(const ojson &command) {
        helper->send(command);
        auto e = next_event(events);
        // The stub reports a finished command as a PeerLeft event carrying "ack". Once it has
        // arrived the write is in shared memory, and a test may take the frame without waiting.
        EXPECT_TRUE(e && *e == MediaEvent(event::PeerLeft{"ack"}));
    }
    // With finish false the sequence stays odd, which marks a frame still being written, until a
    // "finish" command completes it.
    void frame(std::uint32_t w, std::uint32_t h, int fill, bool finish = true) {
        run({{"do", "frame"}, {"width", w}, {"height", h}, {"fill", fill}, {"finish", finish}});
    }
};

// Compares the fourth byte of each pixel too, so it suits whole frames copied byte for byte from
// the stub's fill. An image without bytes passes, which is why sizes are checked separately.
bool uniform(const QImage &image, std::uint8_t value) {
    const auto *bits = image.constBits();
    for (qsizetype i = 0; i < image.sizeInBytes(); ++i)
        if (bits[i] != value)
            return false;
    return true;
}

// Every pixel of one colour: no part of another frame in it.
bool one_colour(const QImage &image) {
    // Compares colour channels against the top left pixel and leaves out the fourth byte. A copy
    // that mixed two fills would differ somewhere from that corner.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qRgb(qRed(image.pixel(x, y)), qGreen(image.pixel(x, y)), qBlue(image.pixel(x, y))) !=
                qRgb(qRed(image.pixel(0, 0)), qGreen(image.pixel(0, 0)), qBlue(image.pixel(0, 0))))
                return false;
    return true;
}

// A block that cannot be opened leaves feed.reader empty, and take() then returns false for good;
// tests therefore assert the reader first where that could be mistaken for a missing frame.
Feed feed_of(const event::Video &v) {
    Feed feed;
    feed.identity = v.identity;
    feed.track = v.track;
    feed.reopen(v.mapping, v.size);
    return feed;
}

TEST(Video, OnlyBlocksOfOurNameAndOfTheirAnnouncedSizeOpen) {
    auto writer = Writer::start();
    const auto block = writer.block(4096);
    EXPECT_TRUE(Reader::open(block.mapping, 4096));
    // A size below the object's is accepted: open() asks that the object hold at least the given
    // size and that the size exceed the 64 byte header.
    EXPECT_TRUE(Reader::open(block.mapping, 65)) << "one pixel byte is enough to open";
    EXPECT_FALSE(Reader::open(block.mapping, 64)) << "a header alone";
    EXPECT_FALSE(Reader::open(block.mapping, 4097)) << "larger than the object";
    EXPECT_FALSE(Reader::open(block.mapping, ~std::uint64_t(0)));

    // An object of another name exists, but is not ours to read.
    const std::string other = "wemb-calls-other-" + std::to_string(writer.helper->pid());
    writer.block(4096, std::nullopt, other);
    // Refused by the prefix check, before any attempt to open the object, although the object
    // exists and is large enough.
    EXPECT_FALSE(Reader::open("Local\\" + other, 4096));
    std::string name = block.mapping;
    // The 17 characters are the prefix "Local\wemb-video-", 6 up to the backslash and 11 after it.
    // Each is changed in turn, by case where it has one, so a comparison that ignored case would
    // be caught; the backslash and dashes become underscores.
    for (std::size_t i = 0; i < 17; ++i) {
        std::string changed = name;
        changed[i] = char(std::islower(changed[i]) ? std::toupper(changed[i]) : std::tolower(changed[i]));
        if (changed[i] == name[i])
            changed[i] = '_';
        EXPECT_FALSE(Reader::open(changed, 4096)) << changed;
    }
    EXPECT_FALSE(Reader::open("Local\\wemb-video", 4096));
    // This name has the right prefix, so it is the search for a slash in the rest that refuses it.
    EXPECT_FALSE(Reader::open("Local\\wemb-video-../../" + name.substr(6), 4096));

    // The writer's object is smaller than it says: reading it whole would end this program with SIGBUS.
    const auto undersized = writer.block(4096, 1 << 20);
    // The announced size is 1048576 bytes and the object has 4096, so the fstat comparison in
    // open() refuses it before anything is mapped.
    EXPECT_FALSE(Reader::open(undersized.mapping, undersized.size));
}

TEST(Video, AFrameIsTakenWhenItIsWholeAndNew) {
    auto writer = Writer::start();
    // Room for exactly one 16 × 8 frame: a 64 byte header and 512 bytes of pixels.
    auto feed = feed_of(writer.block(64 + 16 * 8 * 4));
    ASSERT_TRUE(feed.reader);
    EXPECT_FALSE(feed.take()) << "nothing written yet";

    writer.frame(16, 8, 7, false);
    EXPECT_FALSE(feed.take()) << "the writer is in the middle of the frame";
    writer.run({{"do", "finish"}});
    ASSERT_TRUE(feed.take());
    EXPECT_EQ(feed.width, 16u);
    EXPECT_EQ(feed.height, 8u);
    EXPECT_EQ(feed.image.size(), QSize(16, 8));
    EXPECT_TRUE(uniform(feed.image, 7));
    EXPECT_FALSE(feed.take()) << "the same frame again";

    writer.frame(16, 8, 9);
    ASSERT_TRUE(feed.take());
    EXPECT_TRUE(uniform(feed.image, 9));

    // A new block for the stream starts over.
    auto next = writer.block(64 + 4 * 4 * 4);
    // Sequences count from the start again in a new block. Were seen kept, a frame of the new
    // block whose sequence happened to equal the old one would be taken for a repeat and skipped.
    feed.reopen(next.mapping, next.size);
    EXPECT_EQ(feed.seen, 0u);
    writer.frame(4, 4, 3);
    ASSERT_TRUE(feed.take());
    EXPECT_EQ(feed.image.size(), QSize(4, 4));
}

// A new frame is written over an earlier picture once every copy of it went, never over a held one.
TEST(Video, APictureNoViewHoldsIsWrittenOverAndAHeldOneNever) {
    auto writer = Writer::start();
    auto feed = feed_of(writer.block(64 + 16 * 8 * 4));
    ASSERT_TRUE(feed.reader);
    writer.frame(16, 8, 1);
    ASSERT_TRUE(feed.take());
    // Copying a QImage shares its pixels, so the buffer cannot return to the feed's FrameBuffers
    // while this copy lives. Addresses are read with constBits(), since bits() on a shared image
    // would first make a copy of its own.
    const QImage held = feed.image;
    const uchar *first = held.constBits();
    writer.frame(16, 8, 2);
    ASSERT_TRUE(feed.take());
    const uchar *second = feed.image.constBits();
    EXPECT_NE(second, first);
    // The third frame comes while the feed still shows the second; the fourth takes the second's memory.
    writer.frame(16, 8, 3);
    // Storing the third picture drops the last reference to the second, and give_back() puts that
    // buffer on the free list, where the fourth frame finds it.
    ASSERT_TRUE(feed.take());
    writer.frame(16, 8, 4);
    ASSERT_TRUE(feed.take());
    EXPECT_EQ(feed.image.constBits(), second) << "the second picture, which nothing holds, is written over";
    EXPECT_TRUE(uniform(feed.image, 4));
    EXPECT_TRUE(uniform(held, 1)) << "a held picture keeps its frame";
}

TEST(Video, HeadersThatDoNotFitTheBlockAreNeverShown) {
    struct Row {
        const char *why;
        ojson frame;
    };
    // The block holds 8 rows of 32 bytes. Nine rows need 288 bytes, more than the 256 there are.
    // In 32 bits 0x40000002 × 4 becomes 8 and matches the stride, and 0x10000 rows of 0x10000
    // bytes become 0, which would fit any block; the reader multiplies in 64 bits, so both are
    // refused.
    const std::vector<Row> rows = {
        {"wrong magic", {{"width", 8}, {"height", 8}, {"magic", "BRV2"}}},
        {"stride not width × 4", {{"width", 8}, {"height", 8}, {"stride", 36}}},
        {"width × 4 wraps to the stride in 32 bits", {{"width", 0x40000002u}, {"height", 8}, {"stride", 8}}},
        {"more rows than the block holds", {{"width", 8}, {"height", 9}}},
        {"height × stride wraps to 0 in 32 bits",
         {{"width", 0x4000u}, {"height", 0x10000u}, {"stride", 0x10000u}}},
        {"no pixels", {{"width", 0}, {"height", 8}}},
    };
    auto writer = Writer::start();
    auto feed = feed_of(writer.block(64 + 8 * 8 * 4));
    writer.frame(8, 8, 5);
    ASSERT_TRUE(feed.take());
    for (const auto &row : rows) {
        ojson c = row.frame;
        c["do"] = "frame";
        // Differs from the 5 of the good frame, so pixels taken from a refused frame would show in
        // the image.
        c["fill"] = 6;
        writer.run(c);
        EXPECT_FALSE(feed.take()) << row.why;
        EXPECT_TRUE(uniform(feed.image, 5)) << "the last good frame stays: " << row.why;
    }
    // A refused header leaves the feed's seen as it was, so the next sound frame is still taken.
    writer.frame(8, 8, 4);
    ASSERT_TRUE(feed.take());
    EXPECT_TRUE(uniform(feed.image, 4));
}

// Whole frames read by the UI's poll, and frames scaled by the frame thread for a smaller view.
TEST(Video, FramesRewrittenWhileTheyAreReadAreNeverShownTorn) {
    // An empty size makes take() copy whole frames on this thread. With 64 × 64 the frame thread
    // halves 256 to 128 to 64, reading straight from the memory being rewritten.
    for (const QSize within : {QSize(), QSize(64, 64)}) {
        auto writer = Writer::start();
        constexpr std::uint32_t side = 256;
        auto feed = feed_of(writer.block(64 + side * side * 4));
        // Set directly rather than through a claim. take() replaces this size only when the
        // revision of the feed's sizes moves, and no view claims one here.
        feed.show_within(within);
        writer.run({{"do", "churn"}, {"width", side}, {"height", side}});
        int taken = 0, torn = 0;
        ASSERT_TRUE(wait_until([&] {
            for (int i = 0; i < 50; ++i) {
                // A false take is expected here: the sequence may be odd, already seen, or changed
                // while the copy was made, in which case the copy is thrown away.
                if (!feed.take())
                    continue;
                ++taken;
                if (!one_colour(feed.image))
                    ++torn;
                EXPECT_EQ(feed.image.width(), within.isEmpty() ? int(side) : 64);
                // An odd sequence belongs to an unfinished frame, so a taken one has to be even.
                EXPECT_EQ(feed.seen % 2, 0u);
            }
            return taken >= 30;
        })) << within.width();
        EXPECT_EQ(torn, 0) << "of " << taken << " within " << within.width();
    }
}

// A stream its views show small is read by the frame thread, at that size and in its shape, never
// larger than it came; the UI's take only hands the frame over, once; a new block is followed.
TEST(Video, AShownStreamComesAtTheSizeItIsShown) {
    auto writer = Writer::start();
    auto feed = feed_of(writer.block(64 + 64 * 32 * 4));
    writer.frame(64, 32, 7);
    feed.show_within(QSize(16, 16));
    ASSERT_TRUE(wait_until([&] { return feed.take(); }));
    // 64 × 32 fitted into 16 × 16 keeps its shape and becomes 16 × 8, reached by two halvings.
    EXPECT_EQ(feed.image.size(), QSize(16, 8));
    EXPECT_TRUE(one_colour(feed.image));
    EXPECT_EQ(qBlue(feed.image.pixel(0, 0)), 7);
    EXPECT_FALSE(feed.take()) << "the same frame again";

    writer.frame(64, 32, 9);
    ASSERT_TRUE(wait_until([&] { return feed.take(); }));
    EXPECT_EQ(qBlue(feed.image.pixel(15, 7)), 9);

    feed.show_within(QSize(128, 128));
    // No new frame was written. Changing the size sets the frame thread's last read sequence back
    // to 0, so it reads the current frame once more.
    ASSERT_TRUE(wait_until([&] { return feed.take(); })) << "the frame shown now, at the new size";
    EXPECT_EQ(feed.image.size(), QSize(64, 32));
    EXPECT_EQ(qBlue(feed.image.pixel(63, 31)), 9);

    auto next = writer.block(64 + 32 * 32 * 4);
    // The next take gives the frame thread a reader of the new block and drops any frame still
    // waiting from the old one, so the blue of 5 below can only come from the new block.
    feed.reopen(next.mapping, next.size);
    feed.show_within(QSize(8, 8));
    writer.frame(32, 32, 5);
    ASSERT_TRUE(wait_until([&] { return feed.take(); }));
    EXPECT_EQ(feed.image.size(), QSize(8, 8));
    EXPECT_EQ(qBlue(feed.image.pixel(4, 4)), 5);

    feed.show_within({});
    writer.frame(32, 32, 3);
    // Without a shown size the feed no longer uses the frame thread, and the write was
    // acknowledged, so a single take has to succeed.
    ASSERT_TRUE(feed.take()) << "whole frames, read by the take itself";
    EXPECT_EQ(feed.image.size(), QSize(32, 32));
}

// The views' claims: the largest shown size counts, a view shown without a size asks for whole frames,
// and a hidden or destroyed view no longer counts; the feed follows at its next take.
TEST(Video, AStreamIsReadAtTheLargestSizeItsViewsShowItAt) {
    // Held by a shared_ptr because claim() hands each claim a shared reference to the sizes
    // object.
    auto sizes = std::make_shared<video::Sizes>();
    EXPECT_TRUE(sizes->within().isEmpty()) << "no view: whole frames";
    auto tile = sizes->claim();
    EXPECT_TRUE(sizes->within().isEmpty()) << "a claim counts once it shows";
    tile.show(QSize(320, 180));
    EXPECT_EQ(sizes->within(), QSize(320, 180));
    std::uint64_t revision = sizes->revision();
    {
        auto full = sizes->claim();
        full.show(QSize(1280, 720));
        EXPECT_EQ(sizes->within(), QSize(1280, 720));
        full.hide();
        EXPECT_EQ(sizes->within(), QSize(320, 180)) << "hidden";
        full.show(QSize(1280, 720));
        // The move leaves the old claim without a sizes object, so its destructor at the end of
        // the block withdraws nothing.
        auto moved = std::move(full);
        EXPECT_EQ(sizes->within(), QSize(1280, 720)) << "a moved claim is still the view's";
    }
    EXPECT_EQ(sizes->within(), QSize(320, 180)) << "destroyed";
    EXPECT_GT(sizes->revision(), revision);
    revision = sizes->revision();
    auto other = sizes->claim();
    other.show(QSize(100, 300));
    EXPECT_EQ(sizes->within(), QSize(320, 300)) << "each side at its largest";
    other.show(QSize(300, 100));
    // The revision moves when the combined size changes: 320 × 180 became 320 × 300 with the first
    // show, and went back to 320 × 180 with the second.
    EXPECT_EQ(sizes->revision(), revision + 2);
    other.show({});
    EXPECT_TRUE(sizes->within().isEmpty()) << "a view without a size";
    tile.show(QSize(64, 64));
    EXPECT_TRUE(sizes->within().isEmpty());
    {
        // A claim may outlive its feed's sizes' other holders.
        auto late = sizes->claim();
        // The claims keep the sizes object alive, so showing and destroying one still works after
        // this pointer is gone.
        sizes.reset();
        late.show(QSize(8, 8));
    }

    auto writer = Writer::start();
    auto feed = feed_of(writer.block(64 + 64 * 32 * 4));
    writer.frame(64, 32, 7);
    auto small = feed.sizes->claim();
    small.show(QSize(16, 16));
    ASSERT_TRUE(wait_until([&] { return feed.take(); }));
    EXPECT_EQ(feed.image.size(), QSize(16, 8));
    // Optional so that the claim can be destroyed at a chosen point, as when a view closes, while
    // the smaller one stays.
    std::optional<video::Sizes::Claim> large(feed.sizes->claim());
    large->show(QSize(32, 32));
    ASSERT_TRUE(wait_until([&] { return feed.take(); })) << "the shown frame again, larger";
    EXPECT_EQ(feed.image.size(), QSize(32, 16));
    large.reset();
    ASSERT_TRUE(wait_until([&] { return feed.take(); }));
    EXPECT_EQ(feed.image.size(), QSize(16, 8));
}

// A frame read small is the whole frame made small: within rounding the smooth scaling of the whole
// frame, at sizes reached by halving, by halving and sampling, and by sampling alone.
TEST(Video, AFrameReadSmallIsTheWholeFrameMadeSmall) {
    // Rows of a width that leaves pixels after the last four.
    auto block = video::demo_screen(644, 362);
    ASSERT_TRUE(block);
    // Stops the painter on every way out of the test, including a failed ASSERT, which returns
    // early.
    struct Stop {
        std::shared_ptr<std::atomic<bool>> running;
        ~Stop() { running->store(false); }
    } stop{block->running};
    auto reader = Reader::open(block->name, block->size);
    ASSERT_TRUE(reader);
    // From 644 × 362, the first size halves twice to 161 × 90 and is then sampled to 160 × 90. The
    // second halves once to 322 × 181 and is sampled to 197 × 111. The third is less than a
    // halving away and is sampled directly to 500 × 281.
    for (const QSize within : {QSize(160, 90), QSize(197, 111), QSize(500, 300)}) {
        std::optional<video::Frame> small, whole;
        ASSERT_TRUE(wait_until([&] {
            // The painter goes on between the two reads, so they are repeated until both carry the
            // same sequence; otherwise the bar would have moved between the pictures compared.
            small = video::read_frame_within(*reader, 0, within);
            whole = video::read_frame(*reader, 0);
            return small && whole && small->sequence == whole->sequence;
        }));
        const QSize size = small->image.size();
        EXPECT_TRUE(size.width() <= within.width() && size.height() <= within.height()) << within.width();
        EXPECT_TRUE(size.width() >= within.width() - 1 || size.height() >= within.height() - 1);
        const QImage expected = whole->image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        double sum = 0;
        int most = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = small->image.pixel(x, y), b = expected.pixel(x, y);
                for (const int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                    sum += std::abs(d);
                    most = std::max(most, std::abs(d));
                }
            }
        // The mean difference per colour channel, over three channels a pixel.
        EXPECT_LT(sum / (3.0 * size.width() * size.height()), 3.0) << within.width();
        EXPECT_LT(most, 96) << "only at the bar's edges " << within.width();
    }
}

TEST(Video, TheDemoPaintingHasItsBarAndGradient) {
    std::vector<std::uint8_t> pixels(640 * 360 * 4);
    auto at = [&](std::uint32_t x, std::uint32_t y) {
        const auto *p = &pixels[(std::size_t(y) * 640 + x) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    video::paint_demo(pixels.data(), 640, 360, 0);
    EXPECT_EQ(at(0, 0), (std::array{255, 255, 255, 255}));
    EXPECT_EQ(at(39, 359), (std::array{255, 255, 255, 255}));
    // The bar covers pixels up to 39 from its centre, here x = 0, so x = 40 is the first of the
    // gradient: 40 × 255 / 640 is 15 in whole numbers.
    EXPECT_EQ(at(40, 0), (std::array{15, 0, 0, 255}));
    EXPECT_EQ(at(639, 359), (std::array{254, 127, 0, 255}));
    // Frame 90: the bar's centre is at 720 mod 640 = 80; the red byte is 180 / 3.
    video::paint_demo(pixels.data(), 640, 360, 90);
    // The bar runs from 80 - 39 = 41 to 80 + 39 = 119, so x = 40 and x = 120 below already show
    // the gradient.
    EXPECT_EQ(at(41, 10)[0], 255);
    EXPECT_EQ(at(119, 10)[0], 255);
    EXPECT_EQ(at(40, 180), (std::array{15, 63, 60, 255}));
    EXPECT_EQ(at(120, 0), (std::array{47, 0, 60, 255}));
}

TEST(Video, ADemoBlockIsReadLikeTheHelpersAndGoesWhenStopped) {
    auto screen = video::demo_screen(640, 360);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->name.starts_with("Local\\wemb-video-demo-" + std::to_string(::getpid()) + "-"));
    EXPECT_EQ(screen->size, 640u * 360 * 4 + 64);
    auto second = video::demo_screen(8, 8);
    ASSERT_TRUE(second);
    EXPECT_NE(second->name, screen->name);
    second->running->store(false);
    // Names an ended process with this id left (ids come round again) are passed over, not failed on.
    const std::string base = second->name.substr(6, second->name.rfind('-') - 5);
    // The number follows the last dash of the name, and base keeps everything between "Local\" and
    // that dash, the dash included.
    const auto number = std::stoul(second->name.substr(second->name.rfind('-') + 1));
    std::vector<std::string> left;
    // These are the numbers the next demo block would try first, so it has to go on to number + 4.
    for (unsigned long n = number + 1; n <= number + 3; ++n) {
        left.push_back("/" + base + std::to_string(n));
        const int fd = ::shm_open(left.back().c_str(), O_CREAT | O_RDWR, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    auto third = video::demo_screen(8, 8);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->name, "Local\\" + base + std::to_string(number + 4));
    third->running->store(false);
    // The demo code removes just the paths it recorded as its own, so these objects must still
    // exist, and the test removes them itself.
    for (const auto &name : left) {
        const int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
        EXPECT_GE(fd, 0) << name << " is someone else's and stays";
        ::close(fd);
        ::shm_unlink(name.c_str());
    }

    Feed feed;
    feed.reopen(screen->name, screen->size);
    ASSERT_TRUE(feed.reader);
    ASSERT_TRUE(wait_until([&] { return feed.take(); }));
    // The painter's k-th frame ends with sequence 2(k + 1).
    ASSERT_GE(feed.seen, 2u);
    std::vector<std::uint8_t> expected(640 * 360 * 4);
    // A sequence of 6, for example, belongs to frame 2, counted from 0. The check for at least 2
    // above keeps the subtraction from wrapping around.
    video::paint_demo(expected.data(), 640, 360, feed.seen / 2 - 1);
    EXPECT_EQ(std::memcmp(feed.image.constBits(), expected.data(), expected.size()), 0);

    screen->running->store(false);
    // Polled because the painter looks at the flag once per frame and sleeps 33 ms in between; it
    // unmaps the block and removes its name after leaving the loop.
    EXPECT_TRUE(wait_until([&] { return !Reader::open(screen->name, screen->size); }))
        << "the stopped painter removes its block";
    // What was mapped stays readable to whoever has it open.
    EXPECT_EQ(feed.reader->view()[0], 'B');
}

TEST(Video, ADemoBlockStillPaintedAtExitIsRemoved) {
    int names[2];
    ASSERT_EQ(::pipe(names), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto screen = video::demo_screen(64, 64);
        const std::string name = screen ? screen->name : "";
        (void)!::write(names[1], name.data(), name.size());
        // std::exit runs the exit handlers, and one of them removes the demo blocks still listed.
        // The painter thread is never told to stop, so nothing else would remove this one.
        std::exit(0);
    }
    ::close(names[1]);
    std::string name;
    char buffer[256];
    // Reads until end of file, which comes once the child has ended and this process has closed
    // its own copy of the writing end.
    for (ssize_t n; (n = ::read(names[0], buffer, sizeof buffer)) > 0;)
        name.append(buffer, std::size_t(n));
    ::close(names[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An empty name would also fail to open, so the name is checked first; otherwise the last
    // expectation could pass without a block ever having been made.
    ASSERT_TRUE(name.starts_with("Local\\wemb-video-demo-" + std::to_string(child) + "-")) << name;
    EXPECT_FALSE(Reader::open(name, 64 * 64 * 4 + 64)) << "left behind by a process that has ended";
}

} // namespace
} // namespace wemb::calls::testing
