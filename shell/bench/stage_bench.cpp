// A voice room's stage with nine people, each with a camera, and one of them sharing a screen, every
// shared-memory block painted 30 times a second, drawn on the software renderer: the time from the
// room's own poll of the new frames (its timer on the shell's clock, which redraws the stage's pictures
// alone) to the drawn frame, and the window's processor time beside the painters, which stand for the call
// helper.
#include "calls/video.hpp"
#include "runtime/bench/figure.hpp"
#include "shell/bench/frames.hpp"
#include "shell/bench/one_chat.hpp"
#include "shell/calls/rooms.hpp"
#include "shell/tests/support.hpp"

#include <QApplication>
#include <QQuickItem>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

using namespace wemb::shell;
using bench::next_frame;
namespace in = wemb::calls::session::input;

constexpr std::int64_t kUser = 7;
constexpr std::int64_t kRoomChat = 100;
constexpr int kPeople = 9;
constexpr int kFrames = 300;

} // namespace

int main(int argc, char **argv) {
    bench::offscreen_software();
    QApplication app(argc, argv);
    bench::OneChat one(kUser, kRoomChat, "Созвон");
    auto &window = one.window;
    auto &offline = one.offline;
    Shell &shell = one.shell;

    // The user and eight others, every one with a camera at 640 × 360.
    auto v = testing::voice_room(wemb::calls::room::RoomPhase::Connected, kRoomChat, "Созвон",
                                 Place::chat(kRoomChat));
    // The second person shares a 720p screen, which the stage shows large above the grid.
    std::vector<wemb::calls::video::DemoScreen> blocks;
    std::vector<wemb::calls::media::event::Video> videos;
    const auto before = bench::threads();
    auto add = [&](const std::string &identity, std::string track, bool screen, std::uint32_t width,
                   std::uint32_t height) {
        auto block = wemb::calls::video::demo_screen(width, height);
        if (!block) {
            std::fprintf(stderr, "no shared memory for the videos\n");
            std::exit(1);
        }
        videos.push_back({identity, std::move(track), screen, block->name, block->size});
        blocks.push_back(std::move(*block));
    };
    for (int i = 0; i < kPeople; ++i) {
        const std::string identity = i == 0 ? *v.room.identity() : std::to_string(200 + i) + ":b";
        if (i > 0)
            v.room.step(in::PeerJoined{{}, identity});
        add(identity, "cam-" + std::to_string(i), false, 640, 360);
        if (i == 1)
            add(identity, "screen-1", true, 1280, 720);
    }
    std::set<pid_t> painters;
    for (const pid_t t : bench::threads())
        if (!before.contains(t))
            painters.insert(t);
    call::Live::of(shell).voice.emplace(std::move(v));
    // The videos arrive as the back-end announces them; each tick reads them as the room's polling does.
    auto &rooms = voice::Rooms::of(shell);
    for (auto &video : videos)
        rooms.apply(std::move(video));
    window.show(shell);
    shell.open_chat(kRoomChat);
    shell.stage_shown = true;
    shell.repaint();
    // The first frames lay the grid out for the measured area.
    for (int i = 0; i < 10; ++i) {
        voice::poll_feeds(call::Live::of(shell).voice->feeds);
        shell.repaint();
        next_frame(*window.window());
    }
    if (!window.harness.find("stage-8") || !window.harness.find("large-screen-1")) {
        std::fprintf(stderr, "the stage did not show its nine tiles and the screen\n");
        return 1;
    }

    const bench::Frames f = bench::run_ticks(*window.window(), *offline.clock, &rooms,
                                             &voice::Rooms::frames_changed, kFrames, painters);
    const auto within = std::count_if(f.ms.begin(), f.ms.end(), [](double ms) { return ms <= 12.0; });
    std::printf("a voice stage of %d camera tiles and a shared 720p screen at 30 frames a second, software "
                "renderer: median %.1f ms, 95th percentile %.1f ms, worst %.1f ms, %ld of %d within 12 ms; "
                "the window %.1f %% of a core\n",
                kPeople, f.at(0.5), f.at(0.95), f.ms.back(), long(within), kFrames, f.core_percent);
    for (auto &b : blocks)
        b.running->store(false);
    using wemb_bench::figure;
    figure("voice stage, 9 cameras and a screen: frame time 95th percentile", f.at(0.95), "ms", 12);
    figure("voice stage, 9 cameras and a screen: worst frame", f.ms.back(), "ms", 16);
    figure("voice stage, 9 cameras and a screen: the window's processor time", f.core_percent, "% of a core",
           20, wemb_bench::Aim::AtMost, "beside the painters that stand for the helper");
    window.harness.root()->setProperty("shell", QVariant());
    testing::settle();
    return wemb_bench::exit_status();
}
