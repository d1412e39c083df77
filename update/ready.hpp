#pragma once

// What the update's callers hold on to: a verified installer that waits, where checks look, and how
// often. Free of the network headers, for the user interface's side.

#include "update/manifest.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace wemb::update {

// A verified installer waiting to run, with what it must still hash to when it starts.
struct Ready {
    std::string version;
    std::filesystem::path path;
    std::string sha256;
    std::uint64_t size = 0;
    bool operator==(const Ready &) const = default;
};

// Where a check looks and what it trusts: the build's values, or a test's.
struct Site {
    std::string manifest; // the address of the signed manifest
    std::string folder;   // the address prefix every installer must lie under
    wemb_update::Key key;
    std::string version; // the running program's

    static Site built_in();
};

// How often the running program checks.
struct Pace {
    std::chrono::steady_clock::duration first = std::chrono::seconds(20);
    // Counted from the end of each check, so checks never overlap.
    std::chrono::steady_clock::duration period = std::chrono::hours(6);
};

} // namespace wemb::update
