#include "apps-sandbox/json.hpp"

#include "base/hex.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace wemb::apps {

namespace {

// The code unit of the four hexadecimal digits at `at`, or none.
std::optional<unsigned> unit_at(std::string_view text, std::size_t at) {
    if (at + 4 > text.size())
        return std::nullopt;
    unsigned unit = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const int digit = wemb_base::hex::value_of(text[i]);
        if (digit < 0)
            return std::nullopt;
        unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return unit;
}

bool is_high(unsigned unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low(unsigned unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The text with each escaped surrogate half that has no partner written as \ufffd, which is as long;
// none when it has none. A backslash only stands in a string of valid JSON, so escapes are found
// without following the strings.
std::optional<std::string> paired(std::string_view text) {
    std::optional<std::string> out;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '\\')
            continue;
        if (text[i + 1] != 'u') {
            ++i; // the escaped character, a backslash perhaps
            continue;
        }
        const auto unit = unit_at(text, i + 2);
        if (!unit)
            continue;
        if (is_high(*unit) && text.substr(i + 6, 2) == "\\u") {
            if (const auto next = unit_at(text, i + 8); next && is_low(*next)) {
                i += 11;
                continue;
            }
        }
        if (is_high(*unit) || is_low(*unit)) {
            if (!out)
                out.emplace(text);
            out->replace(i + 2, 4, "fffd");
        }
        i += 5;
    }
    return out;
}

using Items = Json::object_t::Container;

// The places of a large object's keys, found by their hash in one flat table that copies no key.
class KeyIndex {
public:
    // The place of `key` among `items`; none when it is new, and it is then taken as the place at the end.
    std::optional<std::size_t> find_or_add(const Items &items, const std::string &key) {
        if (slots_.empty())
            for (std::size_t i = 0; i < items.size(); ++i)
                add(hash(items[i].first), i);
        const std::size_t h = hash(key);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot &slot = slots_[i];
            if (slot.at == 0)
                break;
            if (slot.hash == h && items[slot.at - 1].first == key)
                return slot.at - 1;
        }
        add(h, items.size());
        return std::nullopt;
    }

private:
    struct Slot {
        std::size_t hash = 0;
        std::size_t at = 0; // the place plus one; 0 for an empty slot
    };
    static std::size_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }
    void add(std::size_t h, std::size_t at) {
        // At most half full, so that a search ends soon.
        if ((used_ + 1) * 2 > slots_.size()) {
            std::vector<Slot> old = std::move(slots_);
            slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
            used_ = 0;
            for (const auto &slot : old)
                if (slot.at != 0)
                    put(slot);
        }
        put(Slot{h, at + 1});
    }
    void put(const Slot &slot) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = slot.hash & mask;
        while (slots_[i].at != 0)
            i = (i + 1) & mask;
        slots_[i] = slot;
        ++used_;
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// Builds the value as the parser reads it, the way nlohmann's own reader does, but with the nesting
// bounded and each large object's keys indexed.
class Builder {
public:
    explicit Builder(int levels) : levels_(levels) {}

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t &) { return put(Json(value)); }
    bool string(Json::string_t &value) { return put(Json(std::move(value))); }
    bool binary(Json::binary_t &value) { return put(Json::binary(std::move(value))); }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

    bool key(Json::string_t &key) {
        auto &level = open_.back();
        // The object's members as the vector they are: the map's own lookups and appends search the keys.
        auto &items = static_cast<Items &>(level.value->get_ref<Json::object_t &>());
        // A small object is searched; a large one keeps an index, so that n keys cost n, not n².
        constexpr std::size_t kSearched = 16;
        std::optional<std::size_t> at;
        if (items.size() < kSearched) {
            for (std::size_t i = 0; i < items.size() && !at; ++i)
                if (items[i].first == key)
                    at = i;
        } else {
            at = level.index.find_or_add(items, key);
        }
        if (!at) {
            items.emplace_back(std::move(key), Json());
            at = items.size() - 1;
        }
        slot_ = &items[*at].second;
        return true;
    }

    std::optional<Json> take() { return std::move(root_); }

private:
    struct Level {
        Json *value;
        KeyIndex index;
    };

    // Where the next value goes: the root, the end of the open array, or the place of the key just read.
    Json *place() {
        if (open_.empty()) {
            root_.emplace();
            return &*root_;
        }
        Json *container = open_.back().value;
        if (container->is_array()) {
            auto &items = container->get_ref<Json::array_t &>();
            items.emplace_back();
            return &items.back();
        }
        return std::exchange(slot_, nullptr);
    }
    bool put(Json value) {
        Json *at = place();
        if (!at)
            return false;
        *at = std::move(value);
        return true;
    }
    bool open(Json container) {
        if (static_cast<int>(open_.size()) >= levels_)
            return false;
        Json *at = place();
        if (!at)
            return false;
        *at = std::move(container);
        // Only the innermost open container grows, so the places of the outer ones stay.
        open_.push_back(Level{at, {}});
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    int levels_;
    std::optional<Json> root_;
    std::vector<Level> open_;
    Json *slot_ = nullptr;
};

} // namespace

std::optional<Json> read_json(std::string_view text, int levels) {
    const auto mended = paired(text);
    Builder builder(levels);
    if (!Json::sax_parse(mended ? std::string_view(*mended) : text, &builder))
        return std::nullopt;
    return builder.take();
}

} // namespace wemb::apps
