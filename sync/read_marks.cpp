#include "sync/read_marks.hpp"

#include "proto/codec.hpp"
#include "proto/records.hpp"
#include "store/chats.hpp"

#include <algorithm>
#include <limits>

namespace wemb_sync::reading {

wemb_store::Result<void> apply_read(wemb_store::Connection &conn, std::int64_t chat, std::int64_t reader,
                                    std::int64_t read_id, std::int64_t me, bool recount) {
    auto stored = WEMB_TRY(wemb_store::chats::get(conn, chat));
    if (!stored)
        return {};
    auto &c = *stored;
    const bool own = reader == me;
    if (own) {
        if (c.has_read_id() && c.read_id() >= read_id)
            return {};
        c.set_read_id(read_id);
    } else {
        if (c.has_peer_read_id() && c.peer_read_id() >= read_id)
            return {};
        c.set_peer_read_id(read_id);
    }
    if (own && recount) {
        auto stmt =
            WEMB_TRY(conn.prepare_cached("SELECT data FROM messages WHERE conversation_id = ?1 AND id > ?2"));
        WEMB_CHECK(stmt.bind(chat, read_id));
        std::uint64_t count = 0;
        for (;;) {
            if (!WEMB_TRY(stmt.step()))
                break;
            auto data = WEMB_TRY(stmt.blob_view(0));
            auto message = wemb_proto::decode<wemb_proto::v1::Message>(data);
            if (!message)
                return wemb_store::fail(wemb_store::StoreError::corrupt(message.error().text()));
            if (message->sender_id() != reader)
                ++count;
        }
        if (count <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) &&
            static_cast<std::int64_t>(count) < c.unread())
            c.set_unread(static_cast<std::int32_t>(count));
    }
    return wemb_store::chats::upsert(conn, c);
}

std::optional<std::int64_t> read_target(std::optional<std::int64_t> top, bool can_mark_read,
                                        std::optional<std::int64_t> seen,
                                        std::optional<std::int64_t> marked) {
    if (!top)
        return std::nullopt;
    std::int64_t target = *top;
    if (!can_mark_read) {
        if (!seen)
            return std::nullopt;
        target = std::min(*seen, *top);
    }
    if (target <= 0)
        return std::nullopt;
    if (marked && *marked >= target)
        return std::nullopt;
    return target;
}

} // namespace wemb_sync::reading

// The engine's step: tell the server how far the focused chat is read, then keep it locally.

#include "sync/engine.hpp"
#include "sync/engine_internal.hpp"
#include "sync/sync_state.hpp"

namespace wemb_sync::engine {

asio::awaitable<void> Engine::mark_read() {
    if (!ready || !active || !focus)
        co_return;
    const auto chat = *focus;
    auto job1 = [chat](wemb_store::Connection &conn) { return state::number(conn, state::kTop, chat); };
    auto top = co_await store.read(*pool, std::move(job1));
    if (!top)
        co_return;
    auto seen_it = seen.find(chat);
    auto marked_it = marked.find(chat);
    auto target = reading::read_target(
        *top, can_mark_read,
        seen_it == seen.end() ? std::nullopt : std::optional<std::int64_t>(seen_it->second),
        marked_it == marked.end() ? std::nullopt : std::optional<std::int64_t>(marked_it->second));
    if (!target)
        co_return;

    wemb_proto::v1::ClientFrame op;
    op.mutable_read()->set_conversation_id(chat);
    op.mutable_read()->set_message_id(*target);
    auto answer = co_await request(std::move(op));
    if (!answer || !*answer || (*answer)->result_case() != wemb_proto::v1::Response::kRead)
        co_return;

    auto &entry = marked[chat];
    entry = std::max(entry, *target);
    auto job2 = [chat, target = *target, me = me](wemb_store::Connection &conn) {
        return reading::apply_read(conn, chat, me, target, me, true);
    };
    auto kept = co_await store.write(*pool, std::move(job2));
    if (!kept)
        detail::log().warn("a confirmed read could not be kept error=\"{}\"", kept.error().message());
}

} // namespace wemb_sync::engine
