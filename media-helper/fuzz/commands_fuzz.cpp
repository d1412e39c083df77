// The command pipe as the client writes it, in any bytes: cut into lines in pieces of any size, each
// line read into a command or a fault, never a crash.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "media-helper/lines.hpp"

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

void read(std::string_view line) {
    const auto outcome = wemb_media::read_line(line);
    // A command or a fault to say; the end of input always says why.
    require(outcome.command.has_value() != outcome.fault.has_value());
    require(!outcome.end || outcome.fault.has_value());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte sets the size of the pieces the pipe delivers.
    const std::size_t piece = data[0] % 64 + 1;
    std::string_view rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    wemb_media::LineSplitter splitter;
    while (!rest.empty()) {
        const auto chunk = rest.substr(0, piece);
        rest.remove_prefix(chunk.size());
        splitter.feed(
            chunk,
            [](std::string_view line) {
                require(line.find('\n') == std::string_view::npos);
                require(line.size() <= wemb_media::LineSplitter::kLongestLine);
                read(line);
            },
            [] {});
    }
    if (auto last = splitter.finish())
        read(*last);
    return 0;
}
