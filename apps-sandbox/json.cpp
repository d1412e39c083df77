#include "apps-sandbox/json.hpp"

#include "base/hex.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <random>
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

// The key of the index's hash, drawn once for the process.
const std::array<std::uint64_t, 2> &secret() {
    static const std::array<std::uint64_t, 2> key = [] {
        // The system's random source (getrandom on Linux); the JSON reader needs no library of its own.
        std::array<std::uint8_t, 16> bytes{};
        std::random_device device;
        for (auto &b : bytes)
            b = static_cast<std::uint8_t>(device());
        std::array<std::uint64_t, 2> out{};
        for (std::size_t i = 0; i < bytes.size(); ++i)
            out[i / 8] |= std::uint64_t{bytes[i]} << (8 * (i % 8));
        return out;
    }();
    return key;
}

// SipHash-1-3 of the bytes under the process's key: without the key, no one can make keys that share
// a place, as they can under the standard library's fixed hash.
std::uint64_t keyed_hash(std::string_view bytes) {
    const auto &k = secret();
    std::uint64_t v0 = 0x736f6d6570736575ULL ^ k[0];
    std::uint64_t v1 = 0x646f72616e646f6dULL ^ k[1];
    std::uint64_t v2 = 0x6c7967656e657261ULL ^ k[0];
    std::uint64_t v3 = 0x7465646279746573ULL ^ k[1];
    const auto round = [&] {
        v0 += v1;
        v1 = std::rotl(v1, 13) ^ v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16) ^ v2;
        v0 += v3;
        v3 = std::rotl(v3, 21) ^ v0;
        v2 += v1;
        v1 = std::rotl(v1, 17) ^ v2;
        v2 = std::rotl(v2, 32);
    };
    const auto word = [&](std::size_t at, std::size_t n) {
        std::uint64_t w = 0;
        for (std::size_t i = 0; i < n; ++i)
            w |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
        return w;
    };
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        const std::uint64_t m = word(at, 8);
        v3 ^= m;
        round();
        v0 ^= m;
    }
    const std::uint64_t last = word(at, bytes.size() - at) | (std::uint64_t{bytes.size() & 0xff} << 56);
    v3 ^= last;
    round();
    v0 ^= last;
    v2 ^= 0xff;
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
}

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
    static std::size_t hash(std::string_view key) { return static_cast<std::size_t>(keyed_hash(key)); }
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
            if (items.size() >= kMostKeys)
                return false;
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
