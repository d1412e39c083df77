#include "update/json.hpp"

#include <set>
#include <vector>

namespace wemb_update::json {

namespace {

struct Frame {
    bool object = false;
    bool in_array = false;         // this value lies inside an array, however deep
    std::vector<std::string> path; // of an object outside arrays
    std::string key;               // the latest key of an object
    std::set<std::string> keys;
};

} // namespace

std::optional<Json> read(std::string_view text, std::size_t depth, const Distinct &distinct) {
    // The JSON library skips a byte-order mark; the format has none.
    if (text.starts_with("\xEF\xBB\xBF"))
        return std::nullopt;
    std::vector<Frame> frames;
    bool bad = false;
    auto open = [&](bool object, int level) {
        if (static_cast<std::size_t>(level) >= depth) {
            bad = true;
            return;
        }
        Frame f;
        f.object = object;
        f.in_array = !frames.empty() && (!frames.back().object || frames.back().in_array);
        if (object && !f.in_array)
            for (const auto &outer : frames)
                f.path.push_back(outer.key);
        frames.push_back(std::move(f));
    };
    auto callback = [&](int level, Json::parse_event_t event, Json &parsed) {
        // Once the document is refused nothing more is looked at or kept: each frame copies the keys
        // above it, which past the depth grew with the square of the nesting.
        if (bad)
            return false;
        switch (event) {
        case Json::parse_event_t::object_start:
            open(true, level);
            break;
        case Json::parse_event_t::array_start:
            open(false, level);
            break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end:
            if (!frames.empty())
                frames.pop_back();
            break;
        case Json::parse_event_t::key: {
            if (frames.empty())
                break;
            auto &f = frames.back();
            f.key = parsed.get<std::string>();
            if (!f.in_array && !f.keys.insert(f.key).second && distinct(f.path, f.key))
                bad = true;
            break;
        }
        case Json::parse_event_t::value:
            break;
        }
        return !bad;
    };
    Json out = Json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/false);
    if (bad || out.is_discarded())
        return std::nullopt;
    return out;
}

bool root_keys(std::span<const std::string> path, std::string_view) {
    return path.empty();
}

const Json *member(const Json &record, std::string_view key) {
    auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
}

} // namespace wemb_update::json
