#pragma once

// The command pipe's lines: a byte stream cut at LF, and one line read into a command.

#include "media-helper/commands.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace wemb_media {

// Cuts a byte stream into lines at LF; a line keeps no LF and no final CR. A line longer than
// kLongestLine is not kept: it is reported once as it passes the limit, and its bytes up to its LF go.
class LineSplitter {
public:
    // Far beyond any command the client writes: the largest, the key boxes of a big room, take kilobytes.
    static constexpr std::size_t kLongestLine = 1 << 20;

    // Adds bytes; the complete lines among them go to `line`, in order, and each line over the limit
    // to `too_long`.
    template <class F, class G> void feed(std::string_view bytes, F &&line, G &&too_long) {
        while (!bytes.empty()) {
            const auto lf = bytes.find('\n');
            const auto part = bytes.substr(0, lf);
            if (!skipping_ && pending_.size() + part.size() > kLongestLine) {
                skipping_ = true;
                pending_.clear();
                too_long();
            }
            if (lf == std::string_view::npos) {
                if (!skipping_)
                    pending_.append(part);
                return;
            }
            bytes.remove_prefix(lf + 1);
            if (std::exchange(skipping_, false))
                continue;
            pending_.append(part);
            if (!pending_.empty() && pending_.back() == '\r')
                pending_.pop_back();
            line(std::string_view(pending_));
            pending_.clear();
        }
    }
    // The bytes after the last LF, as a last line; nothing when there are none or they were too long.
    std::optional<std::string> finish();

private:
    std::string pending_;
    bool skipping_ = false; // within a line over the limit
};

// What one line makes: a command, a fault to trace, or the end of input (bytes that are not UTF-8, with
// its fault).
struct LineOutcome {
    std::optional<Command> command;
    std::optional<std::string> fault;
    bool end = false;
};
LineOutcome read_line(std::string_view line);

} // namespace wemb_media
