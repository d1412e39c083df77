// One 512 × 512 frame of a built-in sticker drawn on the processor, and the sticker maker's cut-out
// with its outline.
#include "local-media/sticker_maker.hpp"
#include "local-media/stickers.hpp"
#include "runtime/bench/figure.hpp"

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

// Returns the shortest of the runs in milliseconds, as interruptions by other work can only
// lengthen a run. Each call gets its run number, from 0.
template <typename F> double best_ms(int runs, F &&f) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        f(i);
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

} // namespace

int main() {
    const auto sticker = wemb::stickers::composition("hooray");
    if (!sticker)
        return 1;
    double sum = 0;
    int frames = 0;
    // The lambda times the painting itself as well, because best_ms keeps only the minimum and the
    // figure below needs the mean.
    const double best = best_ms(150, [&](int i) {
        const auto start = Clock::now();
        const QImage picture = wemb::stickers::painted(*sticker, i, 512, std::nullopt);
        sum += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        frames += !picture.isNull();
    });
    char note[64];
    std::snprintf(note, sizeof note, "mean of %d, best %.2f ms", frames, best);
    // The mean is what is held to the limit of 4 ms; the best run appears only in the note.
    wemb_bench::figure("one 512x512 sticker frame", sum / frames, "ms", 4, wemb_bench::Aim::AtMost, note);

    using namespace wemb::sticker_maker;
    // GCC 12 warns falsely that the picture's pixels are read before they are made once this is inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    Maker maker{{kSide, kSide, std::vector<std::uint8_t>(std::size_t(kSide) * kSide * 4, 0)},
                Mask::kept(kSide, kSide)};
#pragma GCC diagnostic pop
    // Makes a disc of radius 190 around (256, 256) opaque by setting the fourth byte of each
    // pixel; the rest stays zero. Left of the centre the unsigned difference wraps, but its square
    // comes out right: x = 64 gives 36,864, the same as 192 squared.
    for (std::uint32_t y = 64; y < 448; ++y)
        for (std::uint32_t x = 64; x < 448; ++x)
            if ((x - 256) * (x - 256) + (y - 256) * (y - 256) < 190 * 190)
                maker.picture.pixels[(y * kSide + x) * 4 + 3] = 255;
    std::size_t kept = 0;
    // Adds up the output bytes over all 20 runs, so the printed size is the total and not that of
    // one picture.
    const double cut = best_ms(20, [&](int) { kept += maker.compose(true).pixels.size(); });
    std::printf("the cut-out of a 512x512 picture with its outline: best %.2f ms of 20 (made %zu bytes)\n",
                cut, kept);
    return wemb_bench::exit_status();
}
