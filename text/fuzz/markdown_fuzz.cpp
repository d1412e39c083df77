// The composer's marks over any text: never a crash, UTF-8 in gives UTF-8 out, entities lie within the
// result, and the kept stretches come in order without overlapping.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.hpp"
#include "text/markdown.hpp"

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    if (!wemb_base::utf8::valid(input))
        return 0;
    const auto parsed = wemb::markdown::parse(input);
    require(wemb_base::utf8::valid(parsed.text));
    require(parsed.units == wemb_base::utf8::utf16_length(parsed.text));
    for (const auto &entity : parsed.entities) {
        require(entity.offset() >= 0 && entity.length() > 0);
        require(std::uint64_t(entity.offset()) + std::uint64_t(entity.length()) <= parsed.units);
    }
    std::size_t input_at = 0, output_at = 0;
    for (const auto &kept : parsed.kept) {
        require(kept.start >= input_at && kept.start < kept.end && kept.end <= input.size());
        require(kept.output >= output_at && kept.output + (kept.end - kept.start) <= parsed.text.size());
        input_at = kept.end;
        output_at = kept.output + (kept.end - kept.start);
    }
    return 0;
}
