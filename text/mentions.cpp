#include "text/mentions.hpp"

#include <algorithm>
#include <limits>

#include "base/utf8.hpp"
#include "text/chars.hpp"
#include "text/utf16.hpp"

namespace wemb::mentions {

namespace {

struct Found {
    std::size_t start = 0;
    std::size_t end = 0;
    std::int64_t id = 0;
};

bool word_before(std::string_view text, std::size_t at) {
    const auto code = wemb_base::utf8::previous(text, at);
    return code.size > 0 && code.valid && text::chars::word(code.value);
}

bool word_after(std::string_view text, std::size_t at) {
    const auto code = wemb_base::utf8::next(text, at);
    return code.size > 0 && code.valid && text::chars::word(code.value);
}

std::int32_t capped(std::size_t units) {
    return static_cast<std::int32_t>(std::min<std::size_t>(units, std::numeric_limits<std::int32_t>::max()));
}

} // namespace

std::vector<wemb_proto::v1::Mention> find(std::string_view text, const std::vector<Pick> &picks) {
    std::vector<const Pick *> names;
    for (const auto &pick : picks) {
        // An id of 0 (or a role id that cannot be negated) names nobody.
        if (!pick.first.empty() && pick.second != 0 &&
            pick.second != std::numeric_limits<std::int64_t>::min()) {
            names.push_back(&pick);
        }
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const Pick *a, const Pick *b) { return a->first.size() > b->first.size(); });

    std::vector<Found> accepted;
    for (const Pick *pick : names) {
        const std::string_view name = pick->first;
        for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
            const std::size_t end = at + name.size();
            if (word_before(text, at) || word_after(text, end)) {
                continue;
            }
            const bool overlapping = std::any_of(accepted.begin(), accepted.end(), [&](const Found &other) {
                return at < other.end && other.start < end;
            });
            if (!overlapping) {
                accepted.push_back({at, end, pick->second});
            }
        }
    }
    std::sort(accepted.begin(), accepted.end(),
              [](const Found &a, const Found &b) { return a.start < b.start; });
    if (accepted.size() > kMaxMentions) {
        accepted.resize(kMaxMentions);
    }

    std::vector<wemb_proto::v1::Mention> records;
    records.reserve(accepted.size());
    for (const auto &found : accepted) {
        auto &record = records.emplace_back();
        const std::size_t offset = text::utf16::from_byte(text, found.start);
        record.set_offset(capped(offset));
        record.set_length(capped(text::utf16::from_byte(text, found.end) - offset));
        if (found.id > 0) {
            record.set_user_id(found.id);
        } else {
            record.set_user_id(0);
            record.set_role_id(-found.id);
        }
    }
    return records;
}

} // namespace wemb::mentions
