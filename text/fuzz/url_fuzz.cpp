// Any text as a web address: never a crash, and an address that parses serialises to a text that
// parses to the same address again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/url.hpp"

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const auto url = wemb::url::parse(input);
    if (!url)
        return 0;
    require(url->scheme == "http" || url->scheme == "https");
    require(!url->host.empty());
    const auto again = wemb::url::parse(url->href());
    require(again.has_value() && *again == *url);
    return 0;
}
