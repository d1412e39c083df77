/*
 * Turns events into output lines and queues them for the writer, making control characters in
 * trace text visible first.
 */
#include "media-helper/events.hpp"

namespace wemb_media {

std::string event_line(const Event &event) {
    // Invalid UTF-8 becomes U+FFFD instead of making dump throw, and line breaks inside strings
    // are escaped, so the LF added below is the only one.
    std::string line = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    line.push_back('\n');
    return line;
}

void emit_event(const EventSender &events, Event event) {
    events.send(std::move(event));
}

std::string printable(std::string_view text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    auto escape = [&](unsigned code) {
        out += "\\u00";
        out.push_back(digits[code >> 4]);
        out.push_back(digits[code & 0xF]);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) {
            escape(b);
        } else if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            escape(static_cast<unsigned char>(text[++i])); // U+0080 to U+009F
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

void trace(const EventSender &events, std::string_view text) {
    emit_event(events, Event{{"event", "trace"}, {"text", printable(text)}});
}

} // namespace wemb_media
