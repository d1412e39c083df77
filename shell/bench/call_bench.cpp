// A one-to-one video call over the whole window: the other person's camera at 720p and the own preview,
// each shared-memory block painted 30 times a second, drawn on the software renderer: the time from the
// call's own poll of the new frames (its timer on the shell's clock) to the drawn frame, and the window's
// processor time beside the painters, which stand for the call helper.
#include "calls/video.hpp"
#include "runtime/bench/figure.hpp"
#include "shell/bench/frames.hpp"
#include "shell/bench/one_chat.hpp"
#include "shell/calls/calls.hpp"
#include "shell/tests/support.hpp"

#include <QApplication>
#include <QQuickItem>

#include <cstdio>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace wemb::shell;
using bench::next_frame;
namespace session = wemb::calls::session;

constexpr std::int64_t kUser = 7;
constexpr std::int64_t kOther = 8;
constexpr int kFrames = 300;

} // namespace

int main(int argc, char **argv) {
    bench::offscreen_software();
    QApplication app(argc, argv);
    bench::OneChat one(kUser, kOther, "Собеседник");
    auto &window = one.window;
    auto &offline = one.offline;
    Shell &shell = one.shell;

    // The call got through: the own identity is known, the peer's camera and the own one are on.
    session::Session s(session::CallPhase::Active, "call-1", std::to_string(kOther), true);
    s.handle(session::input::Joined{std::to_string(kUser) + ":a"});
    s.take_effects();
    auto &live = call::Live::of(shell);
    live.call.emplace(std::move(s));
    live.call->peer = std::to_string(kOther);
    live.call->chat_id = kOther;
    live.call->peer_name = QStringLiteral("Собеседник");

    const auto before = bench::threads();
    std::vector<wemb::calls::video::DemoScreen> blocks;
    std::vector<wemb::calls::media::event::Video> videos;
    for (const auto &[identity, track, width, height] :
         {std::tuple{std::to_string(kOther) + ":b", "cam-peer", 1280u, 720u},
          std::tuple{std::to_string(kUser) + ":a", "cam-own", 640u, 360u}}) {
        auto block = wemb::calls::video::demo_screen(width, height);
        if (!block) {
            std::fprintf(stderr, "no shared memory for the videos\n");
            return 1;
        }
        videos.push_back({identity, track, false, block->name, block->size});
        blocks.push_back(std::move(*block));
    }
    std::set<pid_t> painters;
    for (const pid_t t : bench::threads())
        if (!before.contains(t))
            painters.insert(t);

    auto &calls = call::Calls::of(shell);
    for (auto &video : videos)
        calls.apply(std::move(video));
    window.show(shell);
    shell.repaint();
    // The screen's view loads with the first pictures; then a few frames lay it out.
    auto shown = [&] {
        const auto plan = calls.screen();
        return plan.video && !plan.preview_track.isEmpty() && testing::shown(window.harness, "call-video") &&
               testing::shown(window.harness, "call-preview");
    };
    // In real time too, so that each step has new frames to draw.
    for (int i = 0; i < 10 || (i < 150 && !shown()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
        offline.clock->advance(std::chrono::milliseconds(33));
        shell.repaint();
        next_frame(*window.window());
    }
    if (!shown()) {
        std::fprintf(stderr, "the call screen did not show the video and the preview\n");
        return 1;
    }

    const bench::Frames f = bench::run_ticks(*window.window(), *offline.clock, &calls,
                                             &call::Calls::frames_changed, kFrames, painters);
    std::printf("a one-to-one call with the peer's camera at 720p30 and the own preview, software renderer: "
                "median %.1f ms, 95th percentile %.1f ms, worst %.1f ms; the window %.1f %% of a core\n",
                f.at(0.5), f.at(0.95), f.ms.back(), f.core_percent);
    for (auto &b : blocks)
        b.running->store(false);
    using wemb_bench::figure;
    figure("call screen, 720p30 video and preview: frame time 95th percentile", f.at(0.95), "ms", 8);
    figure("call screen, 720p30 video and preview: the window's processor time", f.core_percent,
           "% of a core", 20, wemb_bench::Aim::AtMost, "beside the painters that stand for the helper");
    live.call.reset();
    window.harness.root()->setProperty("shell", QVariant());
    testing::settle();
    return wemb_bench::exit_status();
}
