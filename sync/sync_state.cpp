#include "sync/sync_state.hpp"

#include "base/utf8.hpp"

#include "store/sync_state.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <limits>

namespace wemb_sync::state {

std::string key(std::string_view name, std::int64_t chat) {
    std::string k(name);
    k += '/';
    k += std::to_string(chat);
    return k;
}

std::string encode_ids(std::span<const std::int64_t> ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i)
            out += ',';
        out += std::to_string(ids[i]);
    }
    out += ']';
    return out;
}

std::optional<std::vector<std::int64_t>> decode_ids(std::string_view bytes) {
    auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded() || !json.is_array())
        return std::nullopt;
    std::vector<std::int64_t> ids;
    ids.reserve(json.size());
    for (const auto &v : json) {
        if (v.is_number_integer() && !v.is_number_unsigned()) {
            ids.push_back(v.get<std::int64_t>());
        } else if (v.is_number_unsigned()) {
            auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return std::nullopt;
            ids.push_back(static_cast<std::int64_t>(u));
        } else {
            return std::nullopt;
        }
    }
    return ids;
}

Result<std::optional<std::string>> cursor(Connection &conn, std::int64_t chat) {
    auto value = WEMB_TRY(wemb_store::sync_state::get(conn, key("cursor", chat)));
    if (!value || !wemb_base::utf8::valid(*value))
        return std::optional<std::string>();
    return value;
}

Result<void> set_cursor(Connection &conn, std::int64_t chat, const std::optional<std::string> &cursor) {
    auto k = key("cursor", chat);
    if (!cursor || cursor->empty())
        return wemb_store::sync_state::remove(conn, k);
    return wemb_store::sync_state::put(conn, k, *cursor);
}

Result<std::optional<std::int64_t>> number(Connection &conn, std::string_view name, std::int64_t chat) {
    auto value = WEMB_TRY(wemb_store::sync_state::get(conn, key(name, chat)));
    if (!value || value->size() != 8)
        return std::optional<std::int64_t>();
    std::uint64_t u = 0;
    for (int i = 7; i >= 0; --i)
        u = (u << 8) | static_cast<unsigned char>((*value)[static_cast<std::size_t>(i)]);
    return std::optional<std::int64_t>(static_cast<std::int64_t>(u));
}

Result<void> set_number(Connection &conn, std::string_view name, std::int64_t chat,
                        std::optional<std::int64_t> value) {
    auto k = key(name, chat);
    if (!value)
        return wemb_store::sync_state::remove(conn, k);
    auto u = static_cast<std::uint64_t>(*value);
    std::string bytes(8, '\0');
    for (std::size_t i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    return wemb_store::sync_state::put(conn, k, bytes);
}

Result<std::vector<std::int64_t>> stale(Connection &conn, std::int64_t chat) {
    auto value = WEMB_TRY(wemb_store::sync_state::get(conn, key("stale", chat)));
    if (!value)
        return std::vector<std::int64_t>();
    return decode_ids(*value).value_or(std::vector<std::int64_t>());
}

Result<void> add_stale(Connection &conn, std::int64_t chat, std::int64_t id) {
    auto ids = WEMB_TRY(stale(conn, chat));
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(id);
    return wemb_store::sync_state::put(conn, key("stale", chat), encode_ids(ids));
}

Result<void> remove_stale(Connection &conn, std::int64_t chat, std::span<const std::int64_t> ids) {
    auto kept = WEMB_TRY(stale(conn, chat));
    std::erase_if(kept, [&](std::int64_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); });
    auto k = key("stale", chat);
    if (kept.empty())
        return wemb_store::sync_state::remove(conn, k);
    return wemb_store::sync_state::put(conn, k, encode_ids(kept));
}

} // namespace wemb_sync::state
