/*
 * Undoes percent-encoding in one pass, copying whatever is no complete escape.
 */
#include "base/percent.hpp"

#include "base/hex.hpp"

namespace wemb_base::percent {

std::string decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Both digits must lie inside the text. Output is not read again, so "%2541" gives "%41".
        const int high = at + 2 < text.size() && text[at] == '%' ? hex::value_of(text[at + 1]) : -1;
        const int low = high >= 0 ? hex::value_of(text[at + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high << 4 | low);
            at += 2;
        } else {
            out += text[at];
        }
    }
    return out;
}

} // namespace wemb_base::percent
