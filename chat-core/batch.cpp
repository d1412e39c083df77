#include "chat-core/batch.hpp"

#include "base/utf8.hpp"

#include <variant>

#include "chat-core/history.hpp"
#include "chat-core/rows.hpp"
#include "store/messages.hpp"
#include "store/sync_state.hpp"

namespace wemb_core::chat {

namespace diff = wemb_store::diff;
using wemb_store::outbox::Queued;

std::vector<std::string> queue_keys(const diff::Batch<Queued> &changes) {
    std::vector<std::string> keys;
    for (const auto &change : changes) {
        if (const auto *reset = std::get_if<diff::Reset<Queued>>(&change)) {
            for (const auto &row : reset->rows)
                keys.push_back(row.key);
        } else if (const auto *insert = std::get_if<diff::Insert<Queued>>(&change)) {
            keys.push_back(insert->row.key);
        } else if (const auto *update = std::get_if<diff::Update<Queued>>(&change)) {
            keys.push_back(update->row.key);
        }
    }
    return keys;
}

wemb_store::Result<BatchRead> batch_read_blocking(wemb_store::Connection &conn,
                                                  const std::vector<std::string> &keys, const View &view,
                                                  std::uint64_t chats_shown) {
    BatchRead out;
    for (const auto &key : keys) {
        if (out.uploads_by_key.contains(key))
            continue;
        auto uploads = WEMB_TRY(wemb_store::outbox::uploads(conn, key));
        out.uploads_by_key.emplace(key, std::move(uploads));
    }
    if (chats_shown != kAllChats) {
        const auto past = [&](std::uint64_t stored) {
            return stored > chats_shown ? stored - chats_shown : 0;
        };
        out.beyond.chats = past(WEMB_TRY(wemb_store::chats::listed(conn, false)));
        out.beyond.archived = past(WEMB_TRY(wemb_store::chats::listed(conn, true)));
    }
    if (!view.chat)
        return out;
    const std::int64_t chat = *view.chat;
    auto cursor = WEMB_TRY(wemb_store::sync_state::get(conn, "cursor/" + std::to_string(chat)));
    if (cursor && wemb_base::utf8::valid(*cursor))
        out.focus_cursor = std::move(*cursor);
    const auto stored = WEMB_TRY(wemb_store::messages::count(conn, chat, std::nullopt));
    const auto shown = WEMB_TRY(view.shown(conn, chat));
    out.more_kept = stored > shown;
    return out;
}

// Not a coroutine itself: as `co_return co_await store.read(...)`, g++ 12 destroyed the captured keys
// twice (seen under ASan).
boost::asio::awaitable<wemb_store::Result<BatchRead>> batch_read(const wemb_store::Store &store,
                                                                 wemb_runtime::BlockingPool &pool,
                                                                 std::vector<std::string> keys, View view,
                                                                 std::uint64_t shown) {
    return store.read(pool, [keys = std::move(keys), view, shown](wemb_store::Connection &conn) {
        return batch_read_blocking(conn, keys, view, shown);
    });
}

std::optional<std::string> batch_cursor(const BatchRead &read) {
    if (read.focus_cursor)
        return read.focus_cursor;
    if (read.more_kept)
        return std::string("kept");
    return std::nullopt;
}

ChatResult<Sections> encode_sections(Pending pending, const UploadsByKey &uploads, const Schema &schema) {
    auto chat_row = [&](const wemb_store::chats::ChatRow &row) { return chat_row_json(schema, row); };
    Sections out;
    auto conversations = operations(std::move(pending.conversations).release(), chat_row);
    if (!conversations)
        return std::unexpected(std::move(conversations).error());
    out.conversations = std::move(*conversations);
    auto archived = operations(std::move(pending.archived).release(), chat_row);
    if (!archived)
        return std::unexpected(std::move(archived).error());
    out.archived = std::move(*archived);
    auto queue = operations(std::move(pending.queue).release(),
                            [&](const Queued &row) { return queued_row_json(uploads, schema, row); });
    if (!queue)
        return std::unexpected(std::move(queue).error());
    out.queue = std::move(*queue);
    auto history = history_json(std::move(pending.history), schema);
    if (!history)
        return std::unexpected(std::move(history).error());
    out.history = std::move(*history);
    return out;
}

std::string write_batch(Sections sections, const std::optional<std::string> &cursor, Json connection,
                        Json sync, std::span<const Json> folders,
                        const std::optional<std::vector<Json>> &spaces, Beyond beyond) {
    Json batch = Json::object();
    batch["conversations"] = std::move(sections.conversations);
    batch["archived"] = std::move(sections.archived);
    batch["queue"] = std::move(sections.queue);
    batch["history"] = sections.history ? std::move(*sections.history) : Json(nullptr);
    batch["cursor"] = cursor ? Json(*cursor) : Json(nullptr);
    batch["connection"] = std::move(connection);
    batch["sync"] = std::move(sync);
    Json folder_list = Json::array();
    for (const auto &folder : folders)
        folder_list.push_back(folder);
    batch["folders"] = std::move(folder_list);
    if (spaces) {
        Json space_list = Json::array();
        for (const auto &space : *spaces)
            space_list.push_back(space);
        batch["spaces"] = std::move(space_list);
    } else {
        batch["spaces"] = nullptr;
    }
    batch["beyond"] = Json{{"chats", beyond.chats}, {"archived", beyond.archived}};
    return batch.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace wemb_core::chat
