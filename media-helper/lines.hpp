#pragma once

// The command pipe's lines: a byte stream cut at LF, and one line read into a command.

#include "media-helper/commands.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace wemb_media {

// Cuts a byte stream into lines at LF; a line keeps no LF and no final CR.
class LineSplitter {
public:
    // Adds bytes; the complete lines among them go to `line`, in order.
    template <class F> void feed(std::string_view bytes, F &&line) {
        while (!bytes.empty()) {
            auto lf = bytes.find('\n');
            if (lf == std::string_view::npos) {
                pending_.append(bytes);
                return;
            }
            pending_.append(bytes.substr(0, lf));
            bytes.remove_prefix(lf + 1);
            if (!pending_.empty() && pending_.back() == '\r')
                pending_.pop_back();
            line(std::string_view(pending_));
            pending_.clear();
        }
    }
    // The bytes after the last LF, as a last line; nothing when there are none.
    std::optional<std::string> finish();

private:
    std::string pending_;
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
