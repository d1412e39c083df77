// A message text with its entity lists as a peer sends them: never a crash, and every range found lies
// within the text on character boundaries.
//
// Input: the text, a zero byte, then JSON {"entities": [...], "mentions": [...], "role_mentions": [...]}.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.hpp"
#include "text/format.hpp"

namespace {

namespace utf8 = wemb_base::utf8;

void require(bool condition) {
    if (!condition)
        std::abort();
}

void within(std::string_view text, std::size_t start, std::size_t end) {
    require(start <= end && end <= text.size());
    require(utf8::on_boundary(text, start) && utf8::on_boundary(text, end));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const auto cut = input.find('\0');
    const std::string_view text = input.substr(0, cut);
    // Texts reach the parser from JSON strings: always UTF-8.
    if (!utf8::valid(text))
        return 0;
    nlohmann::json lists = cut == std::string_view::npos
                               ? nlohmann::json()
                               : nlohmann::json::parse(input.substr(cut + 1), nullptr, false);
    if (lists.is_discarded())
        lists = nullptr;
    const nlohmann::json none;
    auto list = [&](const char *key) -> const nlohmann::json & {
        if (!lists.is_object())
            return none;
        const auto it = lists.find(key);
        return it == lists.end() ? none : *it;
    };
    const auto formatting =
        wemb::format::parse(text, list("entities"), list("mentions"), list("role_mentions"));
    for (const auto &run : formatting.runs)
        within(text, run.start, run.end);
    for (const auto &link : formatting.links) {
        within(text, link.start, link.end);
        require(!link.url.empty());
    }
    for (const auto &mention : formatting.mentions)
        within(text, mention.start, mention.end);
    for (const auto &link : wemb::format::find_domains(text))
        within(text, link.start, link.end);
    return 0;
}
