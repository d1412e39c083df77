#include "demo/operations/links.hpp"

#include "proto/rules/common.hpp"

#include "demo/settings.hpp"
#include "demo/state.hpp"

#include <boost/url/parse.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace wemb_demo::operations {

namespace {

bool starts_with(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}
bool ends_with(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// "HTTPS://" is as good as "https://".
bool starts_with_scheme(std::string_view s, std::string_view scheme) {
    return s.size() >= scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), s.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// Strips the punctuation that surrounds a link in prose.
std::string_view strip(std::string_view word) {
    static constexpr std::array<std::string_view, 12> kMarks = {"(", ")", ",", ".", ";", ":",
                                                                "!", "?", "<", ">", "«", "»"};
    bool changed = true;
    while (changed && !word.empty()) {
        changed = false;
        for (auto mark : kMarks) {
            if (starts_with(word, mark)) {
                word.remove_prefix(mark.size());
                changed = true;
            }
            if (ends_with(word, mark)) {
                word.remove_suffix(mark.size());
                changed = true;
            }
        }
    }
    return word;
}

// The top-level domains of the addresses people write without "https://"; a file's name ("notes.txt")
// ends in something else.
constexpr std::array<std::string_view, 24> kDomains = {
    "ru",   "рф",   "su", "com", "org", "net", "edu", "gov", "io", "me", "app",    "dev",
    "info", "team", "co", "uk",  "de",  "eu",  "by",  "kz",  "ai", "tv", "online", "site"};

// A word written without a scheme that still names a site: dotted names of letters, digits and hyphens
// that end in a known domain, then perhaps a path. A path of its own ("/home/…") or a mail address is not.
bool bare_address(std::string_view word) {
    if (word.empty() || word.front() == '/' || word.find('@') != std::string_view::npos)
        return false;
    const std::string_view host = word.substr(0, word.find_first_of("/?#:"));
    if (host.find('.') == std::string_view::npos || host.front() == '.' || host.back() == '.')
        return false;
    std::size_t begin = 0;
    std::string_view last;
    while (begin <= host.size()) {
        const std::size_t dot = std::min(host.find('.', begin), host.size());
        const std::string_view label = host.substr(begin, dot - begin);
        if (label.empty() || label.front() == '-' || label.back() == '-')
            return false;
        for (const char c : label)
            // Bytes of a non-ASCII letter are let through: "тессар.рф".
            if (static_cast<unsigned char>(c) < 0x80 && !std::isalnum(static_cast<unsigned char>(c)) &&
                c != '-')
                return false;
        last = label;
        begin = dot + 1;
    }
    const std::string tld = wemb_proto::rules::unicode_lower(last);
    return std::find(kDomains.begin(), kDomains.end(), tld) != kDomains.end();
}

} // namespace

std::optional<std::string> first_link(std::string_view text) {
    std::int32_t i = 0;
    const auto n = static_cast<std::int32_t>(text.size());
    const auto *s = reinterpret_cast<const std::uint8_t *>(text.data());
    std::int32_t word_start = 0;
    auto take = [&](std::int32_t end) -> std::optional<std::string> {
        auto word = strip(text.substr(word_start, end - word_start));
        if (starts_with_scheme(word, "http://") || starts_with_scheme(word, "https://")) {
            const auto url = boost::urls::parse_uri(word);
            if (url && url->has_authority() && !url->encoded_host().empty())
                return std::string(word);
            return std::nullopt;
        }
        if (bare_address(word))
            return std::string(word);
        return std::nullopt;
    };
    while (i < n) {
        const std::int32_t at = i;
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c >= 0 && u_isUWhiteSpace(c)) {
            if (at > word_start)
                if (auto link = take(at))
                    return link;
            word_start = i;
        }
    }
    if (n > word_start)
        return take(n);
    return std::nullopt;
}

wemb_proto::v1::LinkPreview link_card(std::string_view link) {
    const std::string text = starts_with(wemb_proto::rules::unicode_lower(link), "http")
                                 ? std::string(link)
                                 : "https://" + std::string(link);
    // An address without a host names no site: its card is its own words, never the product's page.
    std::string host;
    if (auto url = boost::urls::parse_uri(text); url && url->has_authority() && !url->encoded_host().empty())
        host = wemb_proto::rules::unicode_lower(
            std::string_view(url->encoded_host().data(), url->encoded_host().size()));
    std::string_view short_host = host;
    if (short_host.size() > 3 && starts_with(short_host, "www."))
        short_host.remove_prefix(4);

    wemb_proto::v1::LinkPreview card;
    card.set_id(std::string(32, '0'));
    card.set_url(text);
    if (host.empty()) {
        card.set_site_name(std::string(link));
        card.set_title(std::string(link));
    } else if (ends_with(host, settings::kUniversityDomain)) {
        card.set_site_name("Тессар Ульмора");
        card.set_title(std::string(settings::kUniversityName));
        card.set_description("Расписание, новости и приём.");
    } else if (ends_with(host, settings::kProductDomain) || ends_with(host, settings::kMakerDomain)) {
        card.set_site_name("Wemb");
        card.set_title("Wemb — мессенджер для студентов");
        card.set_description("Чаты, друзья и учёба — в одном месте: расписание, БРС и карта кампуса.");
    } else {
        card.set_site_name(std::string(short_host));
        card.set_title("Страница на " + std::string(short_host));
    }
    return card;
}

} // namespace wemb_demo::operations
