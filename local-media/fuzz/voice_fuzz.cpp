// A peer's voice message, in any bytes, through the media library's reader: the probe, then decoding
// at the player's rate as the player asks for it. Never a crash, a leak or an unbounded allocation.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "local-media/engine.hpp"

extern "C" std::optional<wemb::recorder::Probe> wemb_m4a_probe(const std::string &bytes);
extern "C" std::unique_ptr<wemb::recorder::Decoder> wemb_m4a_open(std::string bytes, int rate, int channels);

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

// Pieces read of one input: enough to pass the first frames of every seed.
constexpr int kPieces = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    if (const auto probe = wemb_m4a_probe(bytes))
        require(probe->channels >= 0 && probe->rate >= 0);
    auto decoder = wemb_m4a_open(bytes, 48000, 2);
    if (!decoder)
        return 0;
    std::vector<float> out;
    for (int i = 0; i < kPieces && decoder->more(out); ++i)
        require(out.size() % 2 == 0);
    return 0;
}
