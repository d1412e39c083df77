// Opening the composer's sticker panel on its stickers tab with 200 stickers of the library (their
// pictures at hand) and the built-in set, to the first frame that shows the library, on the software
// renderer.
#include "runtime/bench/figure.hpp"
#include "shell/bench/frames.hpp"
#include "shell/stickers/panel.hpp"
#include "shell/tests/support.hpp"

#include <QApplication>
#include <QQuickItem>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace wemb::shell;
using Clock = std::chrono::steady_clock;
using bench::next_frame;
using testing::Json;

constexpr std::int64_t kMe = 7;
constexpr std::int64_t kChat = 100;
constexpr int kStickers = 200;

wemb::pictures::Shared picture(std::uint64_t id) {
    auto p = std::make_shared<wemb::pictures::Picture>();
    p->id = id;
    p->width = p->height = 128;
    p->bgra.assign(std::size_t(128) * 128 * 4, std::uint8_t(60 + id % 190));
    return p;
}

double open_panel() {
    testing::Window window({1280, 800});
    ShellContext context;
    context.window = window.window();
    testing::Offline offline(context);
    Json batch = testing::connected(kMe, Json::array({"stickers", "sticker_sets"}));
    batch["conversations"] = Json::array({{{"reset", Json::array({testing::chat_row(kChat, "Поток")})}}});
    offline.feed(batch);
    auto &store = *offline.store;
    wemb_proto::v1::StickerSetResult set;
    set.set_set("bench");
    set.set_title("Набор");
    for (int i = 0; i < kStickers; ++i) {
        auto *item = set.add_stickers();
        char file[33];
        std::snprintf(file, sizeof file, "%032x", i + 1);
        item->set_id(std::to_string(i));
        item->set_file(file);
        item->add_emoji("😀");
        store.photos["sticker:" + std::string(file)] = {wemb::store::PhotoState::State::Ready,
                                                        picture(std::uint64_t(i) + 1)};
    }
    store.take_library({set}, {}, 0);
    window.show(*offline.shell);
    offline.shell->open_chat(kChat);
    next_frame(*window.window());
    auto &h = window.harness;
    auto &panel = sticker_panel::Panel::of(*offline.shell);
    panel.choose_tab(int(sticker_panel::Panel::Tab::Stickers));
    testing::settle();
    next_frame(*window.window());

    const auto begin = Clock::now();
    panel.set_open(true);
    // The list makes the lines in sight: the set's first sticker is drawn once the tab is.
    const QString first = QStringLiteral("made-sticker-set-bench-0");
    do
        next_frame(*window.window());
    while (h.find(first) == nullptr);
    const double spent = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    panel.set_open(false);
    h.root()->setProperty("shell", QVariant());
    testing::settle();
    return spent;
}

} // namespace

int main(int argc, char **argv) {
    bench::offscreen_software();
    QApplication app(argc, argv);
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run)
        runs.push_back(open_panel());
    std::sort(runs.begin(), runs.end());
    std::printf("open the sticker panel with %d library stickers and the built-in set to its first drawn "
                "frame: median %.1f ms (aim: within 100 ms), best %.1f ms (5 runs, software renderer)\n",
                kStickers, runs[runs.size() / 2], runs.front());
    return wemb_bench::exit_status();
}
