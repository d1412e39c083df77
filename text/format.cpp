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
    if (word.find("://") != std::string_view::npos || word.find('@') != std::string_view::npos) {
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
    std::vector<std::string_view> labels;
    for (std::size_t start = 0;;) {
        const std::size_t dot = host.find('.', start);
        labels.push_back(
            host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    if (labels.size() < 2 || !std::all_of(labels.begin(), labels.end(), good_label)) {
        return false;
    }
    return good_top_label(labels.back());
}

template <class Json> const Json *member(const Json &object, const char *name) {
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

// The byte range of an item's [offset, offset + length) in UTF-16 units; none without both numbers.
template <class Json>
std::optional<std::pair<std::size_t, std::size_t>> range_of(std::string_view text, const Json &item) {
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
    const std::uint64_t last = *count > kMax - *first ? kMax : *first + *count;
    const std::size_t start = text::utf16::to_byte(text, *first);
    const std::size_t end = text::utf16::to_byte(text, last);
    if (start >= end) {
        return std::nullopt;
    }
    return std::pair{start, end};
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

std::vector<Link> find_links(std::string_view text) {
    std::vector<Link> links;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t secure = text.find("https://", position);
        const std::size_t plain = text.find("http://", position);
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
            text.substr(start + scheme, end - start - scheme).find('.') != std::string_view::npos) {
            links.push_back({std::string(text.substr(start, end - start)), std::nullopt, start, end});
        }
        position = std::max(end, start + 1);
    }
    return links;
}

std::vector<Link> find_domains(std::string_view text) {
    std::vector<Link> links;
    std::size_t at = 0;
    while (at < text.size()) {
        // One word: the characters up to the next white space.
        std::size_t word_end = at;
        while (word_end < text.size()) {
            const auto code = next(text, word_end);
            if (code.valid && wemb_base::is_white_space(code.value)) {
                break;
            }
            word_end += code.size;
        }
        std::size_t start = at;
        while (start < word_end) {
            const auto code = next(text, start);
            if (!code.valid || !opens_word(code.value)) {
                break;
            }
            start += code.size;
        }
        const std::size_t end = without_last_mark(text, start, word_end);
        if (start < end && is_domain(text.substr(start, end - start))) {
            links.push_back(
                {"http://" + std::string(text.substr(start, end - start)), std::nullopt, start, end});
        }
        // Past the word and the white space after it.
        at = word_end;
        while (at < text.size()) {
            const auto code = next(text, at);
            if (!code.valid || !wemb_base::is_white_space(code.value)) {
                break;
            }
            at += code.size;
        }
    }
    return links;
}

template <class Json>
Formatting parse(std::string_view text, const Json &entities, const Json &mentions,
                 const Json &role_mentions) {
    Formatting out;
    if (text.empty()) {
        return out;
    }
    if (role_mentions.is_array()) {
        for (const Json &item : role_mentions) {
            if (!item.is_object()) {
                continue;
            }
            const auto range = range_of(text, item);
            const auto role = id_at(item, "role_id");
            if (range && role && *role > 0) {
                out.mentions.push_back({role, range->first, range->second, 0});
            }
        }
    }
    if (mentions.is_array()) {
        for (const Json &item : mentions) {
            if (!item.is_object()) {
                continue;
            }
            const auto range = range_of(text, item);
            if (!range) {
                continue;
            }
            MentionSpan span{std::nullopt, range->first, range->second, 0};
            if (const auto role = id_at(item, "role_id"); role && *role > 0) {
                span.role_id = role;
            } else {
                span.user_id = id_at(item, "user_id").value_or(0);
            }
            if (span.role_id || span.user_id != 0) {
                out.mentions.push_back(span);
            }
        }
    }
    if (entities.is_array()) {
        for (const Json &item : entities) {
            if (!item.is_object()) {
                continue;
            }
            const Json *type = member(item, "type");
            if (type == nullptr || !type->is_string()) {
                continue;
            }
            const auto range = range_of(text, item);
            if (!range) {
                continue;
            }
            const auto &name = type->template get_ref<const std::string &>();
            if (const auto kind = kind_of(name)) {
                out.runs.push_back({range->first, range->second, *kind});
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
            if (!address.starts_with("https://") && !address.starts_with("http://")) {
                continue;
            }
            const std::string_view shown = text.substr(range->first, range->second - range->first);
            Link link{address, std::nullopt, range->first, range->second, true};
            if (concealed(shown, address)) {
                link.shown = std::string(shown);
            }
            out.links.push_back(std::move(link));
        }
    }
    auto add_found = [&out](std::vector<Link> found) {
        for (auto &link : found) {
            const bool taken =
                std::any_of(out.links.begin(), out.links.end(),
                            [&](const Link &other) {
                                return overlaps(link.start, link.end, other.start, other.end);
                            }) ||
                std::any_of(out.mentions.begin(), out.mentions.end(), [&](const MentionSpan &span) {
                    return overlaps(link.start, link.end, span.start, span.end);
                });
            if (!taken) {
                out.links.push_back(std::move(link));
            }
        }
    };
    add_found(find_links(text));
    add_found(find_domains(text));
    return out;
}

template Formatting parse(std::string_view, const nlohmann::json &, const nlohmann::json &,
                          const nlohmann::json &);
template Formatting parse(std::string_view, const nlohmann::ordered_json &, const nlohmann::ordered_json &,
                          const nlohmann::ordered_json &);

} // namespace wemb::format
