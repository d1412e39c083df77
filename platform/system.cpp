#include "platform/system.hpp"

namespace wemb::system {

std::expected<void, std::string> hide_from_capture(bool on) {
    if (!on)
        return {};
    return std::unexpected(std::string("this platform cannot keep windows out of screen captures"));
}

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace wemb::system
