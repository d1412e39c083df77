#pragma once

// Percent-encoding of bytes in text ("%" and two upper-case hexadecimal digits a byte). Which bytes
// are escaped is the caller's rule: each use (a URL's path, a query, a form) has its own set.

#include <string>
#include <string_view>

namespace wemb_base::percent {

// Appends `text` to `out`, each byte for which `escaped(byte)` holds as "%XX".
template <class Escaped> void append_encoded(std::string &out, std::string_view text, Escaped escaped) {
    constexpr char kUpper[] = "0123456789ABCDEF";
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        if (escaped(c)) {
            out += '%';
            out += kUpper[c >> 4];
            out += kUpper[c & 0xF];
        } else {
            out += byte;
        }
    }
}

// `text` with each "%" and two digits (either case) turned into its byte; a "%" that two digits do
// not follow stays as it is.
std::string decode(std::string_view text);

} // namespace wemb_base::percent
