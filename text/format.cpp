#include "text/format.hpp"

#include <algorithm>
#include <limits>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "proto/rules/common.hpp"
#include "text/chars.hpp"
#include "text/json_number.hpp"
#include "text/utf16.hpp"

namespace wemb::format {

namespace {

// At most this many runs, links (marked and found together) and mentions are read from one message: the
// rest of a hostile list stays plain text.
constexpr std::size_t kMaxSpans = 1000;

using wemb_base::utf8::next;
using wemb_base::utf8::previous;

bool is_mark(char32_t c) {
    switch (c) {
    case U'!':
    case U',':
    case U'.':
    case U'?':
    case U':':
    case U';':
    case U')':
    case U'\u2026':
    case U'\u00BB':
    case U'"':
    case U'\'':
        return true;
    default:
        return false;
    }
}

// Where an address with a scheme stops: white space, "<", ">", a straight double quote or a guillemet.
bool ends_address(char32_t c) {
    return wemb_base::is_white_space(c) || c == U'<' || c == U'>' || c == U'"' || c == U'\u00AB' ||
           c == U'\u00BB';
}

// Opening marks a bare domain may stand behind.
bool opens_word(char32_t c) {
    return c == U'(' || c == U'[' || c == U'\u00AB' || c == U'"' || c == U'\'';
}

std::string canonical(std::string_view text) {
    std::string form = wemb_proto::rules::unicode_lower(wemb_base::trim(text));
    std::string_view view = form;
    if (view.starts_with("https://")) {
        view.remove_prefix(8);
    } else if (view.starts_with("http://")) {
        view.remove_prefix(7);
    }
    if (view.starts_with("www.")) {
        view.remove_prefix(4);
    }
    while (view.ends_with('/')) {
        view.remove_suffix(1);
    }
    return std::string(view);
}

bool overlaps(std::size_t start, std::size_t end, std::size_t other_start, std::size_t other_end) {
    return start < other_end && other_start < end;
}

// A host label of a bare domain: letters, digits and inner "-".
bool good_label(std::string_view label) {
    if (label.empty() || label.front() == '-' || label.back() == '-') {
        return false;
    }
    for (std::size_t at = 0; at < label.size();) {
        const auto code = next(label, at);
        if (!code.valid || (code.value != U'-' && !text::chars::alphanumeric(code.value))) {
            return false;
        }
        at += code.size;
    }
    return true;
}

// The last label: 2 to 6 lower-case letters.
bool good_top_label(std::string_view label) {
    std::size_t letters = 0;
    for (std::size_t at = 0; at < label.size(); ++letters) {
        const auto code = next(label, at);
        if (!code.valid || !text::chars::lower_letter(code.value)) {
            return false;
        }
        at += code.size;
    }
    return letters >= 2 && letters <= 6;
}

bool is_domain(std::string_view word) {
    // Most words have no dot and so are no domain: they go before any closer look.
    if (word.find('.') == std::string_view::npos || word.find("://") != std::string_view::npos ||
        word.find('@') != std::string_view::npos) {
        return false;
    }
    const std::size_t host_end = std::min(word.find_first_of("/?:#"), word.size());
    const std::string_view host = word.substr(0, host_end);
    if (host_end < word.size() && word[host_end] == ':') {
        const std::string_view rest = word.substr(host_end + 1);
        const std::string_view port = rest.substr(0, std::min(rest.find_first_of("#/?"), rest.size()));
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
    }
    std::size_t labels = 0;
    std::string_view label;
    for (std::size_t start = 0;; ++labels) {
        const std::size_t dot = host.find('.', start);
        label = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!good_label(label)) {
            return false;
        }
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return labels >= 1 && good_top_label(label);
}

template <class Json> const Json *member(const Json &object, const char *name) {
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

// An item's [offset, offset + length) in UTF-16 units; none without both numbers.
template <class Json> std::optional<std::pair<std::uint64_t, std::uint64_t>> units_of(const Json &item) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    const Json *offset = member(item, "offset");
    const Json *length = member(item, "length");
    if (offset == nullptr || length == nullptr) {
        return std::nullopt;
    }
    const auto first = json::unsigned_at_most(*offset, kMax);
    const auto count = json::unsigned_at_most(*length, kMax);
    if (!first || !count) {
        return std::nullopt;
    }
    return std::pair{*first, *count > kMax - *first ? kMax : *first + *count};
}

// Intervals that do not overlap, in order: whether one of them meets [start, end).
bool meets(const std::vector<std::pair<std::size_t, std::size_t>> &sorted, std::size_t start,
           std::size_t end) {
    const auto it = std::partition_point(sorted.begin(), sorted.end(),
                                         [&](const auto &range) { return range.second <= start; });
    return it != sorted.end() && overlaps(start, end, it->first, it->second);
}

// The ranges as intervals in order, those that overlap or touch joined into one.
std::vector<std::pair<std::size_t, std::size_t>>
joined(std::vector<std::pair<std::size_t, std::size_t>> ranges) {
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (const auto &range : ranges) {
        if (!out.empty() && range.first <= out.back().second) {
            out.back().second = std::max(out.back().second, range.second);
        } else {
            out.push_back(range);
        }
    }
    return out;
}

// A link's text as the warning before it quotes it: its first kShownBytes bytes, cut on a character.
constexpr std::size_t kShownBytes = 1024;
std::string shown_text(std::string_view shown) {
    if (shown.size() <= kShownBytes) {
        return std::string(shown);
    }
    std::size_t end = kShownBytes;
    while (end > 0 && !wemb_base::utf8::on_boundary(shown, end)) {
        --end;
    }
    return std::string(shown.substr(0, end)) + "\u2026";
}

template <class Json> std::optional<std::int64_t> id_at(const Json &item, const char *name) {
    const Json *value = member(item, name);
    return value == nullptr ? std::nullopt : json::number(*value);
}

std::optional<Kind> kind_of(std::string_view type) {
    if (type == "bold") {
        return Kind::Bold;
    }
    if (type == "italic") {
        return Kind::Italic;
    }
    if (type == "underline") {
        return Kind::Underline;
    }
    if (type == "strikethrough") {
        return Kind::Strikethrough;
    }
    if (type == "code" || type == "pre") {
        return Kind::Code;
    }
    if (type == "spoiler") {
        return Kind::Spoiler;
    }
    if (type == "blockquote") {
        return Kind::Blockquote;
    }
    return std::nullopt;
}

} // namespace

std::size_t without_last_mark(std::string_view text, std::size_t start, std::size_t end) {
    end = std::min(end, text.size());
    if (start >= end) {
        return end;
    }
    const std::string_view range = text.substr(start, end - start);
    auto opening = static_cast<std::size_t>(std::count(range.begin(), range.end(), '('));
    auto closing = static_cast<std::size_t>(std::count(range.begin(), range.end(), ')'));
    while (end > start) {
        const auto code = previous(text, end);
        if (!code.valid || !is_mark(code.value)) {
            break;
        }
        if (code.value == U')') {
            if (opening >= closing) {
                break;
            }
            --closing;
        }
        end -= code.size;
    }
    return std::max(end, start);
}

bool concealed(std::string_view shown, std::string_view url) {
    return canonical(shown) != canonical(url);
}

namespace {

// Hands the "http://" and "https://" addresses of `text` to `take`, in text order, while it says yes.
template <class Take> void scan_links(std::string_view text, Take take) {
    std::size_t position = 0;
    // The next occurrence of each scheme, found again only once passed.
    std::size_t secure = text.find("https://");
    std::size_t plain = text.find("http://");
    while (position < text.size()) {
        if (secure != std::string_view::npos && secure < position) {
            secure = text.find("https://", position);
        }
        if (plain != std::string_view::npos && plain < position) {
            plain = text.find("http://", position);
        }
        const std::size_t start = std::min(secure, plain);
        if (start == std::string_view::npos) {
            break;
        }
        const std::size_t scheme = start == secure ? 8 : 7;
        std::size_t end = start;
        while (end < text.size()) {
            const auto code = next(text, end);
            if (code.valid && ends_address(code.value)) {
                break;
            }
            end += code.size;
        }
        end = without_last_mark(text, start, end);
        if (end > start + scheme &&
            text.substr(start + scheme, end - start - scheme).find('.') != std::string_view::npos &&
            !take(Link{std::string(text.substr(start, end - start)), std::nullopt, start, end})) {
            return;
        }
        position = std::max(end, start + 1);
    }
}

// The code point at byte `at`, an ASCII one read in place: every word of every message is split here.
wemb_base::utf8::CodePoint code_at(std::string_view text, std::size_t at) {
    if (at < text.size()) {
        if (const auto byte = static_cast<unsigned char>(text[at]); byte < 0x80) {
            return {byte, 1, true};
        }
    }
    return next(text, at);
}

// Hands the bare domain names of `text` to `take`, in text order, while it says yes.
template <class Take> void scan_domains(std::string_view text, Take take) {
    // A domain has a dot: a text without one has none, and a word without one is none.
    if (text.find('.') == std::string_view::npos) {
        return;
    }
    std::size_t at = 0;
    while (at < text.size()) {
        // One word: the characters up to the next white space.
        std::size_t word_end = at;
        bool dotted = false;
        while (word_end < text.size()) {
            const auto code = code_at(text, word_end);
            if (code.valid && wemb_base::is_white_space(code.value)) {
                break;
            }
            dotted = dotted || code.value == U'.';
            word_end += code.size;
        }
        if (dotted) {
            std::size_t start = at;
            while (start < word_end) {
                const auto code = next(text, start);
                if (!code.valid || !opens_word(code.value)) {
                    break;
                }
                start += code.size;
            }
            const std::size_t end = without_last_mark(text, start, word_end);
            if (start < end && is_domain(text.substr(start, end - start)) &&
                !take(Link{"http://" + std::string(text.substr(start, end - start)), std::nullopt, start,
                           end})) {
                return;
            }
        }
        // Past the word and the white space after it.
        at = word_end;
        while (at < text.size()) {
            const auto code = code_at(text, at);
            if (!code.valid || !wemb_base::is_white_space(code.value)) {
                break;
            }
            at += code.size;
        }
    }
}

// One list item whose range is read, before its UTF-16 offsets become byte offsets.
struct Item {
    enum class What { Mention, Run, Link } what = What::Run;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    MentionSpan mention;
    Kind kind = Kind::Bold;
    const std::string *url = nullptr;
};

// Every link a scan finds.
template <class Scan> std::vector<Link> every_link(std::string_view text, Scan scan) {
    std::vector<Link> links;
    scan(text, [&](Link link) {
        links.push_back(std::move(link));
        return true;
    });
    return links;
}

} // namespace

std::vector<Link> find_links(std::string_view text) {
    return every_link(text, [](std::string_view t, auto take) { scan_links(t, take); });
}

std::vector<Link> find_domains(std::string_view text) {
    return every_link(text, [](std::string_view t, auto take) { scan_domains(t, take); });
}

template <class Json>
Formatting parse(std::string_view text, const Json &entities, const Json &mentions,
                 const Json &role_mentions) {
    Formatting out;
    if (text.empty()) {
        return out;
    }
    using What = Item::What;
    std::vector<Item> items;
    std::size_t counts[3] = {};
    auto add = [&](Item item, const Json &from) {
        std::size_t &count = counts[static_cast<int>(item.what)];
        if (count == kMaxSpans) {
            return;
        }
        const auto units = units_of(from);
        if (!units) {
            return;
        }
        ++count;
        item.first = units->first;
        item.last = units->second;
        items.push_back(std::move(item));
    };
    // Each list is read only up to its bound: what lies beyond stays plain text.
    auto full = [&](What what) { return counts[static_cast<int>(what)] == kMaxSpans; };
    if (role_mentions.is_array()) {
        for (const Json &item : role_mentions) {
            if (full(What::Mention)) {
                break;
            }
            if (!item.is_object()) {
                continue;
            }
            const auto role = id_at(item, "role_id");
            if (role && *role > 0) {
                add({What::Mention, 0, 0, MentionSpan{role, 0, 0, 0}}, item);
            }
        }
    }
    if (mentions.is_array()) {
        for (const Json &item : mentions) {
            if (full(What::Mention)) {
                break;
            }
            if (!item.is_object()) {
                continue;
            }
            MentionSpan span{std::nullopt, 0, 0, 0};
            if (const auto role = id_at(item, "role_id"); role && *role > 0) {
                span.role_id = role;
            } else {
                span.user_id = id_at(item, "user_id").value_or(0);
            }
            if (span.role_id || span.user_id != 0) {
                add({What::Mention, 0, 0, span}, item);
            }
        }
    }
    if (entities.is_array()) {
        for (const Json &item : entities) {
            if (full(What::Run) && full(What::Link)) {
                break;
            }
            if (!item.is_object()) {
                continue;
            }
            const Json *type = member(item, "type");
            if (type == nullptr || !type->is_string()) {
                continue;
            }
            const auto &name = type->template get_ref<const std::string &>();
            if (const auto kind = kind_of(name)) {
                add({What::Run, 0, 0, {}, *kind}, item);
                continue;
            }
            if (name != "text_link") {
                continue;
            }
            const Json *url = member(item, "url");
            if (url == nullptr || !url->is_string()) {
                continue;
            }
            const auto &address = url->template get_ref<const std::string &>();
            if (address.starts_with("https://") || address.starts_with("http://")) {
                add({What::Link, 0, 0, {}, Kind::Bold, &address}, item);
            }
        }
    }

    // All offsets become byte offsets in one pass over the text.
    std::vector<std::uint64_t> units;
    units.reserve(items.size() * 2);
    for (const auto &item : items) {
        units.push_back(item.first);
        units.push_back(item.last);
    }
    const std::vector<std::size_t> bytes = text::utf16::to_bytes(text, units);
    // Comparing a link's text with its address reads that text; links that overlap could make it read
    // the message many times over, so past one message's worth the rest count as concealed.
    std::size_t compared = text.size();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::size_t start = bytes[2 * i];
        const std::size_t end = bytes[2 * i + 1];
        if (start >= end) {
            continue;
        }
        auto &item = items[i];
        switch (item.what) {
        case What::Mention:
            item.mention.start = start;
            item.mention.end = end;
            out.mentions.push_back(item.mention);
            break;
        case What::Run:
            out.runs.push_back({start, end, item.kind});
            break;
        case What::Link: {
            const std::string_view shown = text.substr(start, end - start);
            Link link{*item.url, std::nullopt, start, end, true};
            const bool checked = shown.size() <= compared;
            if (checked) {
                compared -= shown.size();
            }
            if (!checked || concealed(shown, *item.url)) {
                link.shown = shown_text(shown);
            }
            out.links.push_back(std::move(link));
            break;
        }
        }
    }

    // Found addresses do not overlap what the lists mark, nor each other.
    std::vector<std::pair<std::size_t, std::size_t>> marked;
    marked.reserve(out.links.size() + out.mentions.size());
    for (const auto &link : out.links) {
        marked.emplace_back(link.start, link.end);
    }
    for (const auto &span : out.mentions) {
        marked.emplace_back(span.start, span.end);
    }
    marked = joined(std::move(marked));
    std::vector<std::pair<std::size_t, std::size_t>> found;
    auto take = [&](Link link) {
        if (out.links.size() == kMaxSpans) {
            return false;
        }
        if (!meets(marked, link.start, link.end) && !meets(found, link.start, link.end)) {
            found.emplace_back(link.start, link.end);
            out.links.push_back(std::move(link));
        }
        return true;
    };
    scan_links(text, take);
    // The domains come in text order again: the addresses found so far join the marked ranges.
    marked.insert(marked.end(), found.begin(), found.end());
    marked = joined(std::move(marked));
    found.clear();
    scan_domains(text, take);
    return out;
}

template Formatting parse(std::string_view, const nlohmann::json &, const nlohmann::json &,
                          const nlohmann::json &);
template Formatting parse(std::string_view, const nlohmann::ordered_json &, const nlohmann::ordered_json &,
                          const nlohmann::ordered_json &);

} // namespace wemb::format
