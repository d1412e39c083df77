#include "demo/operations/links.hpp"

#include "proto/rules/common.hpp"

#include "demo/settings.hpp"
#include "demo/state.hpp"

#include <boost/url/parse.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>

namespace wemb_demo::operations {

namespace {

bool starts_with(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}
bool ends_with(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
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

} // namespace

std::optional<std::string> first_link(std::string_view text) {
    std::int32_t i = 0;
    const auto n = static_cast<std::int32_t>(text.size());
    const auto *s = reinterpret_cast<const std::uint8_t *>(text.data());
    std::int32_t word_start = 0;
    auto take = [&](std::int32_t end) -> std::optional<std::string> {
        auto word = strip(text.substr(word_start, end - word_start));
        if (starts_with(word, "http://") || starts_with(word, "https://") ||
            word.find('.') != std::string_view::npos)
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
    std::string host(settings::kWebHost);
    if (auto url = boost::urls::parse_uri(text); url && url->has_authority() && !url->encoded_host().empty())
        host = wemb_proto::rules::unicode_lower(
            std::string_view(url->encoded_host().data(), url->encoded_host().size()));
    std::string_view short_host = host;
    if (short_host.size() > 3 && starts_with(short_host, "www."))
        short_host.remove_prefix(4);

    wemb_proto::v1::LinkPreview card;
    card.set_id(std::string(32, '0'));
    card.set_url(text);
    if (ends_with(host, settings::kUniversityDomain)) {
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
