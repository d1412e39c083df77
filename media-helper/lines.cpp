/*
 * Gives the bytes left after the last LF as a final line, and turns one line into a command or a
 * fault, with the UTF-8 check made before the parse.
 */
#include "media-helper/lines.hpp"

#include "base/utf8.hpp"

namespace wemb_media {

std::optional<std::string> LineSplitter::finish() {
    if (std::exchange(skipping_, false) || pending_.empty())
        return std::nullopt;
    std::string last = std::move(pending_);
    pending_.clear();
    if (last.back() == '\r')
        last.pop_back();
    return last;
}

LineOutcome read_line(std::string_view line) {
    LineOutcome out;
    if (!wemb_base::utf8::valid(line)) {
        out.end = true;
        out.fault = "не понял: строка не в UTF-8, выход";
        return out;
    }
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    // A loop, so two marks in a row go as well.
    while (line.starts_with(bom))
        line.remove_prefix(bom.size());
    auto command = parse_command(line);
    if (!command)
        out.fault = "не понял: " + command.error();
    else
        out.command = std::move(*command);
    return out;
}

} // namespace wemb_media
