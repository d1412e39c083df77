// Video blocks: sizes, names, the frame limits, the conversion against its formula, and a block that
// the program writes read back the way the client reads it.

#include "media-helper/loop.hpp"
#include "media-helper/tests/helper_process.hpp"
#include "media-helper/video.hpp"

#include "room/fake.hpp"
#include "runtime/tests/support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace wemb_media;
using wemb_media::testing::HelperProcess;
using namespace std::chrono_literals;

// BGRA of one pixel by the BT.601 limited-range integer formula.
std::array<std::uint8_t, 4> expected_pixel(int y, int u, int v) {
    const int y1 = int((std::uint32_t(y) * 257u * 18997u) >> 16) - 1160;
    auto clamp = [](int x) { return std::uint8_t(std::clamp(x, 0, 255)); };
    return {clamp((y1 + 128 * (u - 128)) >> 6), clamp((y1 - 25 * (u - 128) - 52 * (v - 128)) >> 6),
            clamp((y1 + 102 * (v - 128)) >> 6), 255};
}

TEST(Video, BlockSizesAndNames) {
    EXPECT_EQ(block_size_for(640, 360), 1152080u);
    EXPECT_EQ(block_size_for(1280, 720), 4608080u);
    EXPECT_EQ(block_size_for(1920, 1080), 10368080u);
    EXPECT_EQ(block_size_for(7680, 4320), 165888080u);
    EXPECT_EQ(block_name(4242, 7), "Local\\wemb-video-4242-7");
}

// The times at which an export writes frames that arrive at `arrivals` (in order), ending at `until`.
std::vector<std::chrono::microseconds> written(const std::vector<std::chrono::microseconds> &arrivals,
                                               std::chrono::microseconds until) {
    FramePacer pacer;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::chrono::microseconds> out;
    const auto write_due = [&](std::chrono::microseconds before) {
        for (auto due = pacer.due(); due && *due - start < before; due = pacer.due()) {
            const auto at = std::max(std::chrono::duration_cast<std::chrono::microseconds>(*due - start),
                                     out.empty() ? 0us : out.back());
            ASSERT_TRUE(pacer.take(start + at));
            out.push_back(at);
        }
    };
    auto frame = std::make_shared<const wemb_room::I420Frame>();
    for (const auto at : arrivals) {
        write_due(at);
        pacer.arrive(frame);
        if (pacer.take(start + at))
            out.push_back(at);
    }
    write_due(until);
    return out;
}

// Frames a source sends over ten seconds, spaced `period` apart, delayed on the way by `delay` give or
// take up to `jitter` and arriving in order, against what the export writes each second.
TEST(Video, ExportKeepsASteadyCadence) {
    struct Case {
        const char *what;
        std::chrono::microseconds period, delay, jitter;
        int low, high; // frames written per second
    };
    const Case cases[] = {
        {"30 fps", 33333us, 0us, 0us, 29, 31},
        {"30 fps, jittered", 33333us, 4000us, 4000us, 29, 31},
        {"the capture's 33 ms, jittered", 33000us, 3000us, 3000us, 29, 31},
        {"30 fps in bursts, 100 +- 50 ms on the way", 33333us, 100000us, 50000us, 29, 31},
        {"60 fps", 16667us, 1000us, 1000us, 29, 31},
        {"15 fps", 66667us, 2000us, 2000us, 14, 16},
    };
    for (const auto &c : cases) {
        std::uint32_t seed = 7;
        std::vector<std::chrono::microseconds> arrivals;
        for (auto at = 0us; at < 10s; at += c.period) {
            seed = seed * 1664525u + 1013904223u;
            const auto jitter = c.jitter.count()
                                    ? std::chrono::microseconds(seed % (2 * c.jitter.count() + 1)) - c.jitter
                                    : 0us;
            arrivals.push_back(std::max(at + c.delay + jitter, arrivals.empty() ? 0us : arrivals.back()));
        }
        std::vector<int> per_second(11, 0);
        for (const auto at : written(arrivals, 11s))
            ++per_second[std::size_t(at / 1s)];
        for (int second = 1; second < 10; ++second) // the first holds the delay's gap
            EXPECT_TRUE(per_second[second] >= c.low && per_second[second] <= c.high)
                << c.what << ": " << per_second[second] << " in second " << second;
    }
}

// A source that pauses starts a new cadence instead of a burst that catches up, and a frame that comes
// early waits for its turn; of many that come at once, the newest few are written.
TEST(Video, ExportDoesNotBurstAfterAPause) {
    using T = std::vector<std::chrono::microseconds>;
    EXPECT_EQ(written({0us, 10ms, 2s, 2s + 1ms, 2s + 20ms}, 3s), (T{0us, 25ms, 2s, 2s + 25ms, 2s + 58ms}));
    EXPECT_EQ(written(T(10, 1s), 2s).size(), 1 + FramePacer::kWaiting);
}

// Every (Y, U, V) on a grid, each 2 × 2 block of the frame with its own U and V.
TEST(Video, ConversionFollowsTheFormula) {
    std::vector<std::array<int, 3>> grid;
    for (int y = 0; y <= 255; y += 15)
        for (int u = 0; u <= 255; u += 17)
            for (int v = 0; v <= 255; v += 17)
                grid.push_back({y, u, v});
    const std::uint32_t blocks_wide = 64;
    const std::uint32_t width = blocks_wide * 2;
    const std::uint32_t height = std::uint32_t((grid.size() + blocks_wide - 1) / blocks_wide) * 2;
    auto frame = wemb_room::I420Frame::blank(width, height);
    for (std::size_t i = 0; i < grid.size(); ++i) {
        const auto bx = i % blocks_wide, by = i / blocks_wide;
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
                frame.y[(by * 2 + dy) * frame.stride_y + bx * 2 + dx] = std::uint8_t(grid[i][0]);
        frame.u[by * frame.stride_u + bx] = std::uint8_t(grid[i][1]);
        frame.v[by * frame.stride_v + bx] = std::uint8_t(grid[i][2]);
    }
    auto block = create_video_mapping(block_size_for(width, height));
    ASSERT_TRUE(block);
    write_frame(*block, frame);
    const std::uint8_t *px = block->bytes() + kVideoHeader;
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        const auto bx = i % blocks_wide, by = i / blocks_wide;
        const auto want = expected_pixel(grid[i][0], grid[i][1], grid[i][2]);
        const std::uint8_t *got = px + (by * 2 + 1) * width * 4 + (bx * 2 + 1) * 4;
        if (!std::equal(want.begin(), want.end(), got) && wrong++ < 5)
            ADD_FAILURE() << "Y " << grid[i][0] << " U " << grid[i][1] << " V " << grid[i][2] << ": "
                          << int(got[0]) << "," << int(got[1]) << "," << int(got[2]) << "," << int(got[3])
                          << " for " << int(want[0]) << "," << int(want[1]) << "," << int(want[2]);
    }
    EXPECT_EQ(wrong, 0u);
    std::uint64_t sequence;
    std::memcpy(&sequence, block->bytes() + 16, 8);
    EXPECT_EQ(sequence, 2u);
}

// The client's side: opens a block read-only and takes a complete frame.
struct Reader {
    explicit Reader(const std::string &mapping, std::uint64_t size) : size(size) {
        const std::string local = "Local\\";
        EXPECT_TRUE(mapping.starts_with(local + "wemb-video-"));
        name = "/" + mapping.substr(local.size());
        fd = ::shm_open(name.c_str(), O_RDONLY, 0);
        if (fd >= 0) {
            struct stat st {};
            ::fstat(fd, &st);
            mode = st.st_mode & 0777;
            view = static_cast<const std::uint8_t *>(::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0));
        }
    }
    ~Reader() {
        if (view)
            ::munmap(const_cast<std::uint8_t *>(view), size);
        if (fd >= 0)
            ::close(fd);
    }
    std::uint64_t sequence() const {
        return std::atomic_ref<std::uint64_t>(
                   *reinterpret_cast<std::uint64_t *>(const_cast<std::uint8_t *>(view) + 16))
            .load(std::memory_order_acquire);
    }
    std::uint32_t u32(std::size_t at) const {
        std::uint32_t v;
        std::memcpy(&v, view + at, 4);
        return v;
    }
    struct Frame {
        std::uint32_t width = 0, height = 0;
        std::vector<std::uint8_t> pixels;
    };
    // The frame after `last`, once one is complete.
    std::optional<Frame> take(std::uint64_t last, std::chrono::milliseconds limit = 30s) {
        std::optional<Frame> out;
        wemb_runtime::testing::wait_until(
            [&] {
                const auto s = sequence();
                if (s % 2 || s == last || std::memcmp(view, "BRV1", 4) != 0)
                    return false;
                Frame f{u32(4), u32(8), {}};
                if (u32(12) != f.width * 4 || 64 + std::uint64_t(u32(12)) * f.height > size)
                    return false;
                f.pixels.assign(view + 64, view + 64 + std::size_t(f.width) * 4 * f.height);
                if (sequence() != s)
                    return false;
                taken = s;
                out = std::move(f);
                return true;
            },
            limit);
        return out;
    }
    std::string name;
    std::uint64_t size;
    int fd = -1;
    unsigned mode = 0;
    const std::uint8_t *view = nullptr;
    std::uint64_t taken = 0;
};

void expect_synthetic(const Reader::Frame &f, std::uint32_t seed) {
    auto source = wemb_room::synthetic_frame(f.width, f.height, seed);
    std::size_t wrong = 0;
    for (std::uint32_t r = 0; r < f.height; ++r)
        for (std::uint32_t c = 0; c < f.width; ++c) {
            const auto want =
                expected_pixel(source.y[r * source.stride_y + c], source.u[(r / 2) * source.stride_u + c / 2],
                               source.v[(r / 2) * source.stride_v + c / 2]);
            wrong += !std::equal(want.begin(), want.end(), f.pixels.begin() + (r * f.width + c) * 4);
        }
    EXPECT_EQ(wrong, 0u) << f.width << "×" << f.height;
}

bool name_exists(const std::string &posix) {
    const int fd = ::shm_open(posix.c_str(), O_RDONLY, 0);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

TEST(Video, BlockWrittenByTheProgramIsReadBack) {
    HelperProcess h;
    h.line(R"({"do":"connect","url":"u","token":"t","microphone":false,"camera":false})");
    ASSERT_TRUE(h.wait_for([](auto &e) { return e["event"] == "connected"; }));
    h.control("video bob TR_cam");
    auto videos = [&] {
        std::vector<nlohmann::json> out;
        for (const auto &e : h.events())
            if (e["event"] == "video")
                out.push_back(e);
        return out;
    };
    h.control("frame TR_cam 0 10 1"); // a zero dimension: dropped
    // A frame inside the 33 ms of the one before is dropped, so each frame is sent until it shows.
    ASSERT_TRUE(wemb_runtime::testing::wait_until([&] {
        h.control("frame TR_cam 64 36 1");
        return wemb_runtime::testing::wait_until([&] { return videos().size() == 1; }, 50ms);
    }));
    auto first = videos()[0];
    const std::string prefix = "Local\\wemb-video-" + std::to_string(h.pid()) + "-";
    EXPECT_EQ(first["identity"], "bob");
    EXPECT_EQ(first["track"], "TR_cam");
    EXPECT_EQ(first["source"], "camera");
    EXPECT_EQ(first["mapping"], prefix + "0");
    EXPECT_EQ(first["size"], block_size_for(64, 36));
    // Keys in byte order on the wire.
    for (const auto &l : h.lines()) {
        if (l.find("\"video\"") != std::string::npos) {
            EXPECT_TRUE(l.starts_with(R"({"event":"video","identity":"bob","mapping":")")) << l;
        }
    }

    Reader reader(first["mapping"], first["size"]);
    ASSERT_NE(reader.view, nullptr);
    EXPECT_EQ(reader.mode, 0600u);
    auto frame = reader.take(0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 64u);
    EXPECT_EQ(frame->height, 36u);
    expect_synthetic(*frame, 1);

    // A smaller frame reuses the block; a larger one makes the next block and releases this one.
    std::optional<Reader::Frame> smaller;
    ASSERT_TRUE(wemb_runtime::testing::wait_until([&] {
        h.control("frame TR_cam 32 18 2");
        smaller = reader.take(reader.taken, 50ms);
        return smaller && smaller->width == 32;
    }));
    EXPECT_EQ(smaller->width, 32u);
    expect_synthetic(*smaller, 2);
    ASSERT_TRUE(wemb_runtime::testing::wait_until([&] {
        h.control("frame TR_cam 128 72 3");
        return wemb_runtime::testing::wait_until([&] { return videos().size() == 2; }, 50ms);
    }));
    EXPECT_EQ(videos().size(), 2u);
    auto second = videos()[1];
    EXPECT_EQ(second["mapping"], prefix + "1");
    EXPECT_EQ(second["size"], block_size_for(128, 72));
    EXPECT_FALSE(name_exists(reader.name));
    Reader larger(second["mapping"], second["size"]);
    auto big = larger.take(0);
    ASSERT_TRUE(big);
    expect_synthetic(*big, 3);

    // The end of the track: "video_gone", then the block goes.
    h.control("end TR_cam");
    ASSERT_TRUE(h.wait_for_line(R"({"event":"video_gone","track":"TR_cam"})"));
    ASSERT_TRUE(wemb_runtime::testing::wait_until([&] { return !name_exists(larger.name); }));
    h.line(R"({"do":"quit"})");
    EXPECT_EQ(h.wait_exit(), 0);
}

// Leaving the room cancels the remote exports: their blocks go, and no "video_gone" is written for them.
TEST(Video, LeavingCancelsExportsWithoutAnEvent) {
    HelperProcess h;
    h.line(R"({"do":"connect","url":"u","token":"t","microphone":false,"camera":false})");
    ASSERT_TRUE(h.wait_for([](auto &e) { return e["event"] == "connected"; }));
    h.control("video ann TR_a");
    std::optional<nlohmann::json> video;
    ASSERT_TRUE(wemb_runtime::testing::wait_until([&] {
        h.control("frame TR_a 16 16 4");
        return wemb_runtime::testing::wait_until(
            [&] {
                for (const auto &e : h.events())
                    if (e["event"] == "video")
                        video = e;
                return video.has_value();
            },
            50ms);
    }));
    const std::string name = "/" + video->at("mapping").get<std::string>().substr(6);
    h.line(R"({"do":"disconnect"})");
    ASSERT_TRUE(wemb_runtime::testing::wait_until([&] { return !name_exists(name); }));
    h.line(R"({"do":"quit"})");
    ASSERT_EQ(h.wait_exit(), 0);
    for (const auto &e : h.events())
        EXPECT_NE(e["event"], "video_gone");
}

// A track said to be gone just as its export takes a frame: the stop reaches the export at its next wait,
// after it has written the frame, and still nothing is said of the track after its "video_gone".
TEST(Video, NothingIsSaidOfATrackAfterItIsGone) {
    asio::io_context io;
    auto [frames_in, frame_rx] = wemb_runtime::unbounded<std::shared_ptr<const wemb_room::I420Frame>>();
    auto [event_tx, event_rx] = wemb_runtime::unbounded<Event>();
    frames_in.send(std::make_shared<const wemb_room::I420Frame>(wemb_room::synthetic_frame(16, 16, 1)));
    auto gate = std::make_shared<VideoGate>();
    const ExportTask task{
        wemb_runtime::spawn(io.get_executor(),
                            export_video("TR_a", "ann",
                                         std::make_shared<wemb_room::FrameStream>(std::move(frame_rx)),
                                         "camera", event_tx, gate)),
        gate};
    task.end(event_tx, "TR_a");
    io.run_for(300ms);
    std::vector<std::string> said;
    while (auto e = event_rx.try_recv())
        said.push_back((*e)["event"]);
    EXPECT_EQ(said, std::vector<std::string>{"video_gone"});
    // A stream that then ends says nothing again.
    EXPECT_FALSE(gate->end(event_tx, "TR_a"));
}

TEST(Video, StaleBlocksOfEndedHelpersAreRemovedAtStart) {
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string stale = "/wemb-video-" + std::to_string(gone) + "-0";
    const std::string demo = "/wemb-video-demo-" + std::to_string(gone) + "-3";
    const std::string alive = "/wemb-video-" + std::to_string(::getpid()) + "-99";
    for (const auto &name : {stale, demo, alive}) {
        const int fd = ::shm_open(name.c_str(), O_CREAT | O_RDWR, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    HelperProcess h;
    ASSERT_TRUE(h.wait_for_line(R"({"event":"ready"})"));
    EXPECT_FALSE(name_exists(stale));
    EXPECT_FALSE(name_exists(demo));
    EXPECT_TRUE(name_exists(alive));
    ::shm_unlink(alive.c_str());
    h.line(R"({"do":"quit"})");
    EXPECT_EQ(h.wait_exit(), 0);
}

// Process ids come round again: the blocks an ended process with this one's id left are passed over,
// and removed at the next start.
TEST(Video, BlocksLeftUnderThisProcesssIdArePassedOverAndRemoved) {
    auto first = create_video_mapping(4096);
    ASSERT_TRUE(first);
    const auto number = std::stoul(first->name().substr(first->name().rfind('-') + 1));
    std::vector<std::string> left;
    for (std::uint32_t n = 1; n <= 40; ++n) {
        left.push_back("/" + block_name(std::uint32_t(::getpid()), std::uint32_t(number + n)).substr(6));
        const int fd = ::shm_open(left.back().c_str(), O_CREAT | O_RDWR, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    auto block = create_video_mapping(4096);
    ASSERT_TRUE(block) << "the names left are passed over";
    EXPECT_EQ(block->name(), block_name(std::uint32_t(::getpid()), std::uint32_t(number + 41)));
    block.reset();
    first.reset();
    remove_stale_blocks();
    for (const auto &name : left)
        EXPECT_FALSE(name_exists(name)) << name;
}

} // namespace
