// A message text's styled runs, links and mentions as byte ranges of its UTF-8 text, read from the
// entity lists that travel with it (offsets in UTF-16 units), plus the links the sender did not mark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wemb::format {

enum class Kind { Bold, Italic, Underline, Strikethrough, Code, Spoiler, Blockquote };

struct Run {
    std::size_t start = 0;
    std::size_t end = 0;
    Kind kind = Kind::Bold;
    bool operator==(const Run &) const = default;
};

struct Link {
    std::string url;
    // The text shown in place of the address, only when it does not show that address: the views ask
    // before opening such a link.
    std::optional<std::string> shown;
    std::size_t start = 0;
    std::size_t end = 0;
    // The sender gave the link its own target (a marked link), rather than an address found in the text.
    bool own_target = false;
    bool operator==(const Link &) const = default;
};

struct MentionSpan {
    std::optional<std::int64_t> role_id;
    std::size_t start = 0;
    std::size_t end = 0;
    std::int64_t user_id = 0; // 0 for a role
    bool operator==(const MentionSpan &) const = default;
};

struct Formatting {
    std::vector<Run> runs;
    // Entity links in entity order, then found "http(s)://" addresses, then found bare domains.
    std::vector<Link> links;
    // Role mentions first, then mentions, each in list order.
    std::vector<MentionSpan> mentions;
    bool operator==(const Formatting &) const = default;
};

// The formatting of `text` from its entity, mention and role-mention lists (each used only when it is
// a JSON array; pass null for a list there is none of). Malformed items are skipped; never fails.
template <class Json>
Formatting parse(std::string_view text, const Json &entities, const Json &mentions,
                 const Json &role_mentions);
extern template Formatting parse(std::string_view, const nlohmann::json &, const nlohmann::json &,
                                 const nlohmann::json &);
extern template Formatting parse(std::string_view, const nlohmann::ordered_json &,
                                 const nlohmann::ordered_json &, const nlohmann::ordered_json &);

// The end of [start, end) after trailing punctuation is cut off; a closing parenthesis stays while the
// range holds at least as many opening ones.
std::size_t without_last_mark(std::string_view text, std::size_t start, std::size_t end);

// Whether a link's shown text hides its address: their forms without blanks at the ends, letter case,
// scheme, "www." and trailing "/" differ.
bool concealed(std::string_view shown, std::string_view url);

// The "http://" and "https://" addresses of `text`, in text order.
std::vector<Link> find_links(std::string_view text);

// The bare domain names of `text` ("example.com/path"), each linked with "http://" in front.
std::vector<Link> find_domains(std::string_view text);

} // namespace wemb::format
