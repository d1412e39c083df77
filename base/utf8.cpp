/*
 * Checks, decodes, repairs and encodes UTF-8. lead_of holds the rules for the first two bytes of a
 * sequence, and both valid and next rely on it, so they agree on what is well formed. The other
 * reading functions walk the text through next, adding the size it returns to their offset. That
 * size is at least 1 before the end of the text, which is what makes their loops finish.
 */
#include "base/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace wemb_base::utf8 {

namespace {

// The length of the sequence that `lead` starts and the allowed range of its second byte; 0 for a
// byte that starts none (a continuation byte, an overlong lead, or one beyond U+10FFFF).
struct Lead {
    std::size_t size;
    // Both bounds are 0 when size is 0 or 1, as there is no second byte to check.
    unsigned char low;
    unsigned char high;
};

constexpr Lead lead_of(unsigned char c) {
    if (c < 0x80)
        return {1, 0, 0};
    if (c >= 0xC2 && c <= 0xDF)
        return {2, 0x80, 0xBF};
    if (c == 0xE0)
        return {3, 0xA0, 0xBF}; // no overlong forms
    // Must come before the E1 to EF test, which would also match ED and let surrogates through.
    if (c == 0xED)
        return {3, 0x80, 0x9F}; // no surrogates
    if (c >= 0xE1 && c <= 0xEF)
        return {3, 0x80, 0xBF};
    if (c == 0xF0)
        return {4, 0x90, 0xBF}; // no overlong forms
    if (c == 0xF4)
        return {4, 0x80, 0x8F}; // nothing above U+10FFFF
    if (c >= 0xF1 && c <= 0xF3)
        return {4, 0x80, 0xBF};
    return {0, 0, 0};
}

bool continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

} // namespace

bool valid(std::string_view text) {
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII, eight bytes at a time.
        while (i + 8 <= n) {
            // memcpy reads the eight bytes at any alignment. The mask tests the top bit of each
            // byte, so byte order does not matter.
            std::uint64_t chunk;
            std::memcpy(&chunk, s + i, 8);
            if (chunk & 0x8080808080808080ull)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        // Reached for the last bytes when fewer than eight remain, and for ASCII ahead of a
        // non-ASCII byte in the same eight.
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        const Lead lead = lead_of(s[i]);
        // The length test must stand before the reads of s[i + 1]; it also covers the reads in the
        // loop below.
        if (lead.size == 0 || n - i < lead.size || s[i + 1] < lead.low || s[i + 1] > lead.high)
            return false;
        for (std::size_t k = 2; k < lead.size; ++k) {
            if (!continuation(s[i + k]))
                return false;
        }
        i += lead.size;
    }
    return true;
}

CodePoint next(std::string_view text, std::size_t at) {
    if (at >= text.size())
        return {kReplacement, 0, false};
    const auto *s = reinterpret_cast<const unsigned char *>(text.data()) + at;
    const std::size_t n = text.size() - at;
    const Lead lead = lead_of(s[0]);
    if (lead.size == 1)
        return {s[0], 1, true};
    if (lead.size == 0)
        return {kReplacement, 1, false};
    // The maximal subpart: the lead and every following byte that can still continue it.
    std::size_t taken = 1;
    // The bytes E2 82 41 give an invalid step of size 2, leaving 41 to be decoded next. With E0 80
    // the second byte is out of range, so the step is 1 and 80 becomes an invalid step of its own.
    if (n > 1 && s[1] >= lead.low && s[1] <= lead.high) {
        ++taken;
        while (taken < lead.size && taken < n && continuation(s[taken]))
            ++taken;
    }
    if (taken < lead.size)
        return {kReplacement, taken, false};
    // The shift leaves the payload bits of the lead: 0x1F, 0x0F or 0x07 for sizes 2, 3 and 4. For
    // E2 82 AC the value goes 0x2, 0x82, 0x20AC.
    char32_t value = s[0] & (0x7F >> lead.size);
    for (std::size_t k = 1; k < lead.size; ++k)
        value = (value << 6) | (s[k] & 0x3F);
    return {value, lead.size, true};
}

CodePoint previous(std::string_view text, std::size_t end) {
    if (end > text.size())
        end = text.size();
    if (end == 0)
        return {kReplacement, 0, false};
    // A sequence is at most four bytes: try each start that would end exactly here.
    const std::size_t earliest = end > 4 ? end - 4 : 0;
    for (std::size_t start = end - 1;; --start) {
        const auto c = static_cast<unsigned char>(text[start]);
        if (!continuation(c)) {
            const CodePoint cp = next(text, start);
            // next sees the text beyond end too, so a sequence that end cuts through comes out too
            // long and is refused. A truncated sequence ending exactly here is returned as invalid
            // with its full size, as it is when reading forwards.
            if (start + cp.size == end)
                return cp;
            break;
        }
        // Testing before the decrement also keeps start from wrapping below 0.
        if (start == earliest)
            break;
    }
    return {kReplacement, 1, false};
}

std::string replace_invalid(std::string_view text) {
    if (valid(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) {
        const CodePoint cp = next(text, i);
        // The flag decides, not the value: a U+FFFD already in the text is valid and is copied as
        // it stands.
        if (cp.valid)
            out.append(text.substr(i, cp.size));
        else
            append(out, kReplacement);
        i += cp.size;
    }
    return out;
}

void append(std::string &out, char32_t code) {
    // Replaced before the size is chosen, so the branches below see only encodable values. U+20AC
    // takes the three-byte branch and gives E2 82 AC.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = kReplacement;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::size_t length(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count)
        i += next(text, i).size;
    return count;
}

std::string_view first(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    // Moves by whole steps, so the cut never splits a valid sequence.
    for (std::size_t taken = 0; taken < count && at < text.size(); ++taken)
        at += next(text, at).size;
    return text.substr(0, at);
}

std::size_t utf16_length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const CodePoint cp = next(text, i);
        // Code points from 0x10000 up need a surrogate pair, so F0 9F 98 80 (U+1F600) counts as 2.
        units += cp.value >= 0x10000 ? 2 : 1;
        i += cp.size;
    }
    return units;
}

} // namespace wemb_base::utf8
