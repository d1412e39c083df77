#pragma once

// Texts of a given size for tests that feed hostile records.

#include <cstddef>
#include <string>
#include <string_view>

namespace wemb::testing {

// `part` again and again until the text holds at least `bytes` bytes.
inline std::string repeated(std::string_view part, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + part.size());
    while (out.size() < bytes)
        out += part;
    return out;
}

} // namespace wemb::testing
