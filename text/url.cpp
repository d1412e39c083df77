/*
 * Turns the text of an http or https address into a normalized Url, and a Url back into text.
 * parse cleans the input, then cuts it from left to right into scheme, authority, path, query and
 * fragment. The host goes through parse_host, which ends in an IPv6 literal, a dotted IPv4 address
 * or an ASCII domain; the other text parts are percent-encoded, each with its own Set. Url::href
 * only joins the parts and encodes nothing, so it relies on them being in the form parse leaves.
 * The one piece of shared state is the ICU handle in uts46, opened on first use.
 */
#include "text/url.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include <unicode/uidna.h>

#include "base/hex.hpp"
#include "base/percent.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace wemb::url {

namespace {

// --- percent-encoding ------------------------------------------------------------------------------

enum class Set { Fragment, SpecialQuery, Path, Userinfo };

// '%' is in no set, so an escape already in the text, such as "%20", is not picked for encoding a
// second time.
bool encoded_in(unsigned char c, Set set) {
    // This takes in control characters, DEL and every byte of a multi-byte UTF-8 character.
    if (c < 0x20 || c > 0x7E) {
        return true;
    }
    const bool query = c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    switch (set) {
    case Set::Fragment:
        // '#' is left out: the fragment starts after the first one, so later ones are ordinary
        // text.
        return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case Set::SpecialQuery:
        return query || c == '\'';
    case Set::Path:
        return query || c == '?' || c == '`' || c == '{' || c == '}';
    case Set::Userinfo:
        // These delimiters would otherwise move the borders of the user name, password or host
        // when href is parsed again. The range from '[' to '^' also covers the backslash and ']'.
        return query || c == '?' || c == '`' || c == '{' || c == '}' || c == '/' || c == ':' || c == ';' ||
               c == '=' || c == '@' || (c >= '[' && c <= '^') || c == '|';
    }
    return false;
}

// Appends to out and keeps what is already there.
void encode(std::string &out, std::string_view text, Set set) {
    wemb_base::percent::append_encoded(out, text, [set](unsigned char c) { return encoded_in(c, set); });
}

using wemb_base::hex::value_of;

// --- IPv4 ------------------------------------------------------------------------------------------

std::vector<std::string_view> split_dots(std::string_view text) {
    // The parts are views into text, which must outlive them. There is at least one part, even for
    // empty text, so callers may use parts.back(); "1.2." gives "1", "2" and an empty part.
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

// A number of an IPv4 address: decimal, "0x" hexadecimal or "0" octal; values past 2^32 count as too
// large without overflowing.
std::optional<std::uint64_t> ipv4_number(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    int radix = 10;
    // A prefix with no digits after it counts as zero, so "0x" is 0. A single "0" is too short for
    // the octal branch and stays decimal.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        radix = 16;
        text.remove_prefix(2);
    } else if (text.size() >= 2 && text[0] == '0') {
        radix = 8;
        text.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = value_of(c);
        // value_of also knows hexadecimal digits, so the radix check is what refuses "08" or "1f".
        if (digit < 0 || digit >= radix) {
            return std::nullopt;
        }
        // The cap of 2^40 is above anything ipv4 accepts, so a capped value is still refused
        // there, and 2^40 * 16 + 15 is far from overflowing 64 bits.
        value = std::min<std::uint64_t>(value * static_cast<std::uint64_t>(radix) +
                                            static_cast<std::uint64_t>(digit),
                                        std::uint64_t{1} << 40);
    }
    return value;
}

// Decides whether a host has to be an IPv4 address. One trailing dot is ignored, so "1.2.3.4."
// counts.
bool ends_in_number(std::string_view host) {
    auto parts = split_dots(host);
    if (parts.back().empty()) {
        if (parts.size() == 1) {
            return false;
        }
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    // Digits alone are enough, even when they are no valid number: "a.08" ends in a number, and
    // ipv4 then refuses it instead of letting it pass as a domain.
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) {
        return true;
    }
    return ipv4_number(last).has_value();
}

// Takes one to four numbers, the last of which fills all the bytes that remain: "127.1" becomes
// 127.0.0.1.
std::optional<std::string> ipv4(std::string_view host) {
    auto parts = split_dots(host);
    if (parts.back().empty() && parts.size() > 1) {
        parts.pop_back();
    }
    if (parts.size() > 4) {
        return std::nullopt;
    }
    std::vector<std::uint64_t> numbers;
    for (const auto part : parts) {
        const auto number = ipv4_number(part);
        if (!number) {
            return std::nullopt;
        }
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) {
            return std::nullopt;
        }
    }
    // With n numbers the last one has 5 - n bytes: below 2^32 for one number, below 2^24 for two,
    // below 256 for four.
    if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) {
        return std::nullopt;
    }
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        // The first number goes to the top byte, so i = 0 shifts by 24 bits.
        address += numbers[i] << (8 * (3 - i));
    }
    return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// --- IPv6 ------------------------------------------------------------------------------------------

std::optional<std::array<std::uint16_t, 8>> ipv6(std::string_view input) {
    // The zeros matter: pieces skipped by "::" are never written, and the IPv4 tail builds on the
    // value already there.
    std::array<std::uint16_t, 8> address{};
    std::size_t piece = 0;
    // Index of the first piece after "::"; empty while none has been seen.
    std::optional<std::size_t> compress;
    std::size_t at = 0;
    // Reads past the end give '\0', which is no digit, colon or dot, so the lookahead below needs
    // no bounds checks.
    auto c = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
    if (c(at) == ':') {
        if (c(at + 1) != ':') {
            return std::nullopt;
        }
        at += 2;
        // The "::" itself takes up one piece, so it stands for at least one zero.
        compress = ++piece;
    }
    while (at < input.size()) {
        if (piece == 8) {
            return std::nullopt;
        }
        // The colon that ends a piece is consumed further down, so one found here is the second of
        // a "::", which may occur once.
        if (c(at) == ':') {
            if (compress) {
                return std::nullopt;
            }
            ++at;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // Four digits fill 16 bits. A fifth is left unread and fails the separator check below.
        while (length < 4 && value_of(c(at)) >= 0) {
            value = value * 16 + static_cast<unsigned>(value_of(c(at)));
            ++at;
            ++length;
        }
        if (c(at) == '.') {
            // An IPv4 address in the last two pieces.
            if (length == 0 || piece > 6) {
                return std::nullopt;
            }
            // The digits were read as hexadecimal, so step back and read them again as decimal.
            at -= length;
            int seen = 0;
            while (at < input.size()) {
                if (seen > 0) {
                    if (c(at) != '.' || seen >= 4) {
                        return std::nullopt;
                    }
                    ++at;
                }
                if (c(at) < '0' || c(at) > '9') {
                    return std::nullopt;
                }
                std::optional<unsigned> part;
                while (c(at) >= '0' && c(at) <= '9') {
                    const unsigned digit = static_cast<unsigned>(c(at) - '0');
                    // A digit after a leading zero is refused: "0" is fine, "01" is not.
                    if (part && *part == 0) {
                        return std::nullopt;
                    }
                    part = part ? *part * 10 + digit : digit;
                    if (*part > 255) {
                        return std::nullopt;
                    }
                    ++at;
                }
                // Two numbers share a piece: 192 and then 168 give 192 * 256 + 168, or 0xC0A8.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *part);
                ++seen;
                if (seen == 2 || seen == 4) {
                    ++piece;
                }
            }
            if (seen != 4) {
                return std::nullopt;
            }
            break;
        }
        if (c(at) == ':') {
            ++at;
            // A single colon at the end is an error; in "1::" there is still the second colon to
            // read, so it passes.
            if (at >= input.size()) {
                return std::nullopt;
            }
        } else if (at < input.size()) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    // Moves the pieces after "::" to the end, last one first. "1::2" is held as 1, 0, 2 with
    // compress at 2 and piece at 3, so one swap exchanges places 2 and 7.
    if (compress) {
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

std::string ipv6_text(const std::array<std::uint16_t, 8> &address) {
    // The first longest run of two or more zero pieces is written as "::".
    std::size_t best = 8;
    // Starting at 1 rules out a lone zero, and the strict comparison below keeps the first of
    // equally long runs. If no run qualifies, best stays 8, which no index reaches.
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t j = i;
        while (j < 8 && address[j] == 0) {
            ++j;
        }
        if (j - i > best_length) {
            best = i;
            best_length = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    std::string out = "[";
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == best) {
            // After an earlier piece its ':' is already written, so one more completes the "::";
            // at the start both are needed.
            out += i == 0 ? "::" : ":";
            i += best_length - 1;
            continue;
        }
        std::string piece;
        // Works from the lowest digit up and inserts each in front, so there are no leading zeros;
        // the empty check makes zero come out as "0".
        for (std::uint16_t value = address[i]; value != 0 || piece.empty(); value >>= 4) {
            piece.insert(piece.begin(), wemb_base::hex::digit(value));
        }
        out += piece;
        if (i != 7) {
            out += ':';
        }
    }
    return out + "]";
}

// --- domains ---------------------------------------------------------------------------------------

bool forbidden_in_domain(unsigned char c) {
    if (c <= 0x20 || c == 0x7F) {
        return true;
    }
    // The host has been decoded once by now, so a '%' still here, as from "%2541", is refused and
    // not decoded again.
    constexpr std::string_view kForbidden = "#%/:<>?@[\\]^|";
    return kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

const UIDNA *uts46() {
    // Opened once, on the first call, and kept for the life of the process. If opening fails the
    // null stays too, and later calls do not retry.
    static const UIDNA *const kIdna = [] {
        UErrorCode status = U_ZERO_ERROR;
        const UIDNA *idna =
            uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                UIDNA_NONTRANSITIONAL_TO_UNICODE,
                            &status);
        return U_SUCCESS(status) ? idna : nullptr;
    }();
    return kIdna;
}

// Domain to ASCII without the strict checks (no hyphen rules, no DNS lengths), as the URL Standard has it.
std::optional<std::string> domain_to_ascii(const std::string &domain) {
    // Plain ASCII needs only lowercasing, unless a label starts with "xn--": such labels go
    // through ICU to be checked. Lowercasing comes first so that "XN--" is recognized.
    const bool ascii = std::all_of(domain.begin(), domain.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii) {
        std::string lower = wemb_base::ascii_lower(domain);
        bool punycode = false;
        for (const auto label : split_dots(lower)) {
            punycode = punycode || label.starts_with("xn--");
        }
        if (!punycode) {
            return lower;
        }
    }
    const UIDNA *idna = uts46();
    // The length limit also keeps both sizes passed to ICU well inside 32 bits: the buffer is at
    // most 4096 * 4 + 64 = 16448 bytes.
    if (idna == nullptr || domain.size() > 4096) {
        return std::nullopt;
    }
    std::string out(domain.size() * 4 + 64, '\0');
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const std::int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<std::int32_t>(domain.size()), out.data(),
                               static_cast<std::int32_t>(out.size()), &info, &status);
    constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                       UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                       UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    // ICU reports faults of the name in info.errors and not in status, so both have to be looked
    // at. A result too long for the buffer shows up as a failed status.
    if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0 || length <= 0) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Returns the host in its final form, or nothing if it is not valid.
std::optional<std::string> parse_host(std::string_view input) {
    if (input.starts_with('[')) {
        if (!input.ends_with(']') || input.size() < 2) {
            return std::nullopt;
        }
        const auto address = ipv6(input.substr(1, input.size() - 2));
        return address ? std::optional(ipv6_text(*address)) : std::nullopt;
    }
    const auto ascii = domain_to_ascii(wemb_base::utf8::replace_invalid(wemb_base::percent::decode(input)));
    if (!ascii || ascii->empty() || std::any_of(ascii->begin(), ascii->end(), [](char c) {
            return forbidden_in_domain(static_cast<unsigned char>(c));
        })) {
        return std::nullopt;
    }
    // There is no way back to a domain from here: "a.1" fails as an IPv4 address and so fails as a
    // host.
    if (ends_in_number(*ascii)) {
        return ipv4(*ascii);
    }
    return ascii;
}

bool alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Resolves dot segments and encodes the rest. The result starts with '/', and an empty path gives
// "/".
std::string path_of(std::string_view raw) {
    // A copy of its own, since backslashes are replaced in it and the segments below are views
    // into it.
    std::string text(raw);
    std::replace(text.begin(), text.end(), '\\', '/');
    std::string_view rest = text;
    if (rest.starts_with('/')) {
        rest.remove_prefix(1);
    }
    // The escaped forms count as dots too, so "%2E%2e" climbs one level just as ".." does.
    auto single_dot = [](std::string_view s) { return s == "." || wemb_base::equal_ascii_nocase(s, "%2e"); };
    auto double_dot = [](std::string_view s) {
        return s == ".." || wemb_base::equal_ascii_nocase(s, ".%2e") ||
               wemb_base::equal_ascii_nocase(s, "%2e.") || wemb_base::equal_ascii_nocase(s, "%2e%2e");
    };
    std::vector<std::string> segments;
    for (std::size_t start = 0;;) {
        const std::size_t slash = rest.find('/', start);
        const bool last = slash == std::string_view::npos;
        const std::string_view segment = rest.substr(start, last ? std::string_view::npos : slash - start);
        if (double_dot(segment)) {
            // A ".." at the root has nothing to remove and is dropped.
            if (!segments.empty()) {
                segments.pop_back();
            }
            // A final dot segment leaves an empty one behind to keep the closing slash: "/a/b/.."
            // becomes "/a/".
            if (last) {
                segments.emplace_back();
            }
        } else if (single_dot(segment)) {
            if (last) {
                segments.emplace_back();
            }
        } else {
            std::string encoded;
            encode(encoded, segment, Set::Path);
            segments.push_back(std::move(encoded));
        }
        if (last) {
            break;
        }
        start = slash + 1;
    }
    std::string path;
    for (const auto &segment : segments) {
        path += '/';
        path += segment;
    }
    return path.empty() ? "/" : path;
}

} // namespace

std::string Url::href() const {
    std::string out = scheme + "://";
    // A password without a user name is still written, as ":password@".
    if (!username.empty() || !password.empty()) {
        out += username;
        if (!password.empty()) {
            out += ':' + password;
        }
        out += '@';
    }
    out += host;
    if (port) {
        out += ':' + std::to_string(*port);
    }
    out += path;
    // Present but empty differs from absent: the first keeps a bare '?', the second writes
    // nothing. The fragment works the same way.
    if (query) {
        out += '?' + *query;
    }
    if (fragment) {
        out += '#' + *fragment;
    }
    return out;
}

std::expected<Url, Error> parse(std::string_view text) {
    // Outer C0 controls and spaces go, and tabs and line breaks anywhere.
    std::string input;
    {
        const std::string valid = wemb_base::utf8::replace_invalid(text);
        std::string_view view = valid;
        while (!view.empty() && static_cast<unsigned char>(view.front()) <= 0x20) {
            view.remove_prefix(1);
        }
        while (!view.empty() && static_cast<unsigned char>(view.back()) <= 0x20) {
            view.remove_suffix(1);
        }
        for (const char c : view) {
            // Done before anything is split, so a line break inside the scheme or host does not
            // cut it in two.
            if (c != '\t' && c != '\n' && c != '\r') {
                input.push_back(c);
            }
        }
    }

    if (input.empty() || !alpha(input.front())) {
        return std::unexpected(Error::NoScheme);
    }
    // The first character is already known to be a letter. "example.com:80" passes this scan with
    // "example.com" as its scheme and ends as OtherScheme, while "example.com/a" has no colon here
    // and gives NoScheme.
    std::size_t colon = 1;
    while (colon < input.size() && (alpha(input[colon]) || (input[colon] >= '0' && input[colon] <= '9') ||
                                    input[colon] == '+' || input[colon] == '-' || input[colon] == '.')) {
        ++colon;
    }
    if (colon >= input.size() || input[colon] != ':') {
        return std::unexpected(Error::NoScheme);
    }
    Url url;
    url.scheme = wemb_base::ascii_lower(std::string_view(input).substr(0, colon));
    if (url.scheme != "http" && url.scheme != "https") {
        return std::unexpected(Error::OtherScheme);
    }

    std::string_view rest = std::string_view(input).substr(colon + 1);
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) {
        rest.remove_prefix(1);
    }
    // A backslash ends the authority just as '/' does. When nothing is found, npos is cut down to
    // the size of the rest.
    const std::size_t authority_end = std::min(rest.find_first_of("/\\?#"), rest.size());
    std::string_view authority = rest.substr(0, authority_end);
    rest.remove_prefix(authority_end);

    // The last '@' is the border: in "a@b@c" the host is "c" and the user name becomes "a%40b".
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userinfo = authority.substr(0, at);
        const std::size_t split = userinfo.find(':');
        encode(url.username, userinfo.substr(0, split), Set::Userinfo);
        if (split != std::string_view::npos) {
            encode(url.password, userinfo.substr(split + 1), Set::Userinfo);
        }
        authority.remove_prefix(at + 1);
    }

    // The port follows the first ":" outside brackets.
    std::size_t port_colon = std::string_view::npos;
    // Colons between brackets belong to an IPv6 literal and must not start the port.
    bool bracket = false;
    for (std::size_t i = 0; i < authority.size(); ++i) {
        if (authority[i] == '[') {
            bracket = true;
        } else if (authority[i] == ']') {
            bracket = false;
        } else if (authority[i] == ':' && !bracket) {
            port_colon = i;
            break;
        }
    }
    const std::string_view host = authority.substr(0, port_colon);
    if (host.empty()) {
        return std::unexpected(Error::Host);
    }
    if (port_colon != std::string_view::npos) {
        const std::string_view digits = authority.substr(port_colon + 1);
        std::uint32_t port = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') {
                return std::unexpected(Error::Port);
            }
            port = port * 10 + static_cast<std::uint32_t>(c - '0');
            // Checked after each digit, so port is at most 65535 before the next multiplication
            // and cannot overflow, however many digits follow.
            if (port > 65535) {
                return std::unexpected(Error::Port);
            }
        }
        const std::uint32_t default_port = url.scheme == "https" ? 443 : 80;
        if (!digits.empty() && port != default_port) {
            url.port = static_cast<std::uint16_t>(port);
        }
    }
    const auto parsed_host = parse_host(host);
    if (!parsed_host) {
        return std::unexpected(Error::Host);
    }
    url.host = *parsed_host;

    const std::size_t hash = rest.find('#');
    // The '?' is looked for only before the '#', since one after it is part of the fragment.
    const std::size_t question = rest.substr(0, hash).find('?');
    url.path = path_of(rest.substr(0, std::min(question, hash)));
    if (question != std::string_view::npos) {
        std::string query;
        // For "?q#f" the '?' is at 0 and the '#' at 2, so the length is 2 - 0 - 1 = 1, which is
        // "q".
        encode(query,
               rest.substr(question + 1,
                           hash == std::string_view::npos ? std::string_view::npos : hash - question - 1),
               Set::SpecialQuery);
        url.query = std::move(query);
    }
    if (hash != std::string_view::npos) {
        std::string fragment;
        encode(fragment, rest.substr(hash + 1), Set::Fragment);
        url.fragment = std::move(fragment);
    }
    return url;
}

} // namespace wemb::url
