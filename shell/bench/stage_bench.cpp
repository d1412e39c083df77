// A voice room's stage with nine people, each with a camera whose shared-memory block is painted 30 times
// a second, drawn on the software renderer: the time from the room's own poll of the new frames (its
// timer on the shell's clock, which redraws the stage alone) to the drawn frame.
#include "calls/video.hpp"
#include "shell/bench/frames.hpp"
#include "shell/calls/rooms.hpp"
#include "shell/tests/support.hpp"

#include <QApplication>
#include <QQuickItem>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using namespace wemb::shell;
using Clock = std::chrono::steady_clock;
using bench::next_frame;
using testing::Json;
namespace in = wemb::calls::session::input;

constexpr std::int64_t kUser = 7;
constexpr std::int64_t kRoomChat = 100;
constexpr int kPeople = 9;
constexpr int kFrames = 150;

} // namespace

int main(int argc, char **argv) {
    bench::offscreen_software();
    QApplication app(argc, argv);
    testing::Window window({1280, 800});
    ShellContext context;
    context.window = window.window();
    testing::Offline offline(context);
    Json batch = testing::connected(kUser, Json::array());
    batch["conversations"] =
        Json::array({{{"reset", Json::array({testing::chat_row(kRoomChat, "Созвон")})}}});
    offline.feed(batch);
    Shell &shell = *offline.shell;

    // The user and eight others, every one with a camera at 640 × 360.
    auto v = testing::voice_room(wemb::calls::room::RoomPhase::Connected, kRoomChat, "Созвон",
                                 Place::chat(kRoomChat));
    std::vector<wemb::calls::video::DemoScreen> blocks;
    std::vector<wemb::calls::media::event::Video> videos;
    for (int i = 0; i < kPeople; ++i) {
        const std::string identity = i == 0 ? *v.room.identity() : std::to_string(200 + i) + ":b";
        if (i > 0)
            v.room.step(in::PeerJoined{{}, identity});
        auto block = wemb::calls::video::demo_screen(640, 360);
        if (!block) {
            std::fprintf(stderr, "no shared memory for the videos\n");
            return 1;
        }
        videos.push_back({identity, "cam-" + std::to_string(i), false, block->name, block->size});
        blocks.push_back(std::move(*block));
    }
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
    if (!window.harness.find("stage-8")) {
        std::fprintf(stderr, "the stage did not show its nine tiles\n");
        return 1;
    }

    // A tick whose poll found no new frame draws nothing and is not counted; the clock runs the events
    // after each timer, so the frame is often drawn before it returns.
    bool polled = false;
    int swaps = 0;
    QObject::connect(&rooms, &wemb::ui::Entity::changed, [&] { polled = true; });
    QObject::connect(window.window(), &QQuickWindow::frameSwapped, [&] { ++swaps; });
    std::vector<double> frames;
    auto tick = Clock::now();
    for (int ticks = 0; int(frames.size()) < kFrames; ++ticks) {
        if (ticks > 4 * kFrames) {
            std::fprintf(stderr, "the cameras' frames stopped coming\n");
            return 1;
        }
        tick += std::chrono::milliseconds(33);
        std::this_thread::sleep_until(tick);
        polled = false;
        swaps = 0;
        const auto begin = Clock::now();
        offline.clock->advance(std::chrono::milliseconds(33));
        if (!polled)
            continue;
        if (swaps == 0)
            next_frame(*window.window());
        frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    }
    for (auto &b : blocks)
        b.running->store(false);
    std::sort(frames.begin(), frames.end());
    const auto within = std::count_if(frames.begin(), frames.end(), [](double f) { return f <= 12.0; });
    std::printf(
        "a voice stage of %d camera tiles at 30 frames a second: median %.1f ms, 95th percentile %.1f "
        "ms, worst %.1f ms, %ld of %d within 12 ms (aim: frames within 12 ms; software renderer)\n",
        kPeople, frames[frames.size() / 2], frames[frames.size() * 95 / 100], frames.back(), long(within),
        kFrames);
    window.harness.root()->setProperty("shell", QVariant());
    testing::settle();
    return 0;
}
