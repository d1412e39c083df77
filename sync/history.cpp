// Message pages of one chat: the newest page reconciled with what is stored, stale messages fetched
// again, and older history page by page.

#include "store/messages.hpp"
#include "sync/engine.hpp"
#include "sync/engine_internal.hpp"
#include "sync/sync_state.hpp"

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

namespace wemb_sync::engine {

using wemb_store::Connection;
namespace v1 = wemb_proto::v1;

namespace {

bool has_next(const v1::MessagesResult &page) {
    return page.has_next_cursor() && !page.next_cursor().empty();
}

std::optional<std::string> next_cursor(const v1::MessagesResult &page) {
    if (!has_next(page))
        return std::nullopt;
    return page.next_cursor();
}

wemb_store::Result<void> store_newest(Connection &conn, std::int64_t chat, const v1::MessagesResult &page) {
    const bool beginning = !has_next(page);
    auto top = WEMB_TRY(state::number(conn, state::kTop, chat));
    std::vector<v1::Message> messages(page.messages().begin(), page.messages().end());
    const bool gap = WEMB_TRY(wemb_store::messages::reconcile_page(conn, chat, messages, top, beginning));
    std::optional<std::int64_t> new_top = top;
    if (!messages.empty()) {
        new_top = messages.front().id();
        for (const auto &m : messages)
            new_top = std::max(*new_top, m.id());
    }
    WEMB_CHECK(state::set_number(conn, state::kTop, chat, new_top));
    if (top && !gap && !beginning) {
        // The stored history joins the new page: its cursor still leads further back.
        auto stored = WEMB_TRY(state::cursor(conn, chat));
        if (!stored)
            WEMB_CHECK(state::set_cursor(conn, chat, next_cursor(page)));
    } else {
        WEMB_CHECK(state::set_cursor(conn, chat, next_cursor(page)));
    }
    return {};
}

} // namespace

asio::awaitable<std::expected<v1::MessagesResult, SyncError>>
Engine::messages(std::int64_t chat, std::optional<std::string> cursor, std::optional<std::int64_t> around) {
    v1::ClientFrame op;
    auto *req = op.mutable_messages();
    req->set_conversation_id(chat);
    if (cursor)
        req->set_cursor(*cursor);
    if (around)
        req->set_message_id(*around);
    auto answer = co_await request(std::move(op));
    if (!answer)
        co_return std::unexpected(answer.error());
    if (!*answer || (*answer)->result_case() != v1::Response::kMessages)
        co_return std::unexpected(SyncError::bad_answer());
    co_return std::move(*(*answer)->mutable_messages());
}

asio::awaitable<Done> Engine::page(std::int64_t chat) {
    auto newest = co_await messages(chat, std::nullopt, std::nullopt);
    if (!newest)
        co_return std::unexpected(newest.error());
    auto job1 = [chat, page = std::move(*newest)](Connection &conn) {
        return store_newest(conn, chat, page);
    };
    auto stored = co_await store.write(*pool, std::move(job1));
    if (!stored)
        co_return std::unexpected(SyncError::from(stored.error()));
    loaded.insert(chat);

    auto job2 = [chat](Connection &conn) { return state::stale(conn, chat); };
    auto stale = co_await store.read(*pool, std::move(job2));
    if (!stale)
        co_return std::unexpected(SyncError::from(stale.error()));
    std::vector<std::int64_t> done;
    Done outcome;
    for (auto id : *stale) {
        auto around = co_await messages(chat, std::nullopt, id);
        if (!around) {
            outcome = std::unexpected(around.error());
            break;
        }
        std::optional<v1::Message> found;
        for (auto &m : *around->mutable_messages())
            if (m.id() == id) {
                found = std::move(m);
                break;
            }
        auto job3 = [chat, id, found](Connection &conn) -> wemb_store::Result<void> {
            if (found) {
                const v1::Message list[] = {*found};
                return wemb_store::messages::save(conn, list);
            }
            const std::int64_t ids[] = {id};
            return wemb_store::messages::remove(conn, chat, ids);
        };
        auto fixed = co_await store.write(*pool, std::move(job3));
        if (!fixed) {
            outcome = std::unexpected(SyncError::from(fixed.error()));
            break;
        }
        done.push_back(id);
    }
    // After a failure every id stays listed, so the next page fetches them all again.
    if (!outcome)
        co_return outcome;
    if (!done.empty()) {
        auto step1 = [chat, done](Connection &conn) { return state::remove_stale(conn, chat, done); };
        auto removed = co_await store.write(*pool, std::move(step1));
        if (!removed)
            co_return std::unexpected(SyncError::from(removed.error()));
    }
    co_await mark_read();
    co_return Done();
}

namespace {

std::size_t cursor_key(std::string_view cursor) {
    return std::hash<std::string_view>{}(cursor);
}

// The chat's cursor, and whether a newest page of it was stored in an earlier run (its "top" stays).
struct Kept {
    std::optional<std::string> cursor;
    bool topped = false;
};

wemb_store::Result<Kept> kept(Connection &conn, std::int64_t chat) {
    Kept k;
    k.cursor = WEMB_TRY(state::cursor(conn, chat));
    k.topped = WEMB_TRY(state::number(conn, state::kTop, chat)).has_value();
    return k;
}

} // namespace

asio::awaitable<std::expected<bool, SyncError>> Engine::older(std::int64_t chat) {
    auto job4 = [chat](Connection &conn) { return kept(conn, chat); };
    auto stored = co_await store.read(*pool, std::move(job4));
    if (!stored)
        co_return std::unexpected(SyncError::from(stored.error()));
    if (!stored->cursor && !stored->topped && !loaded.contains(chat)) {
        // No cursor because nothing was loaded yet, not because the history is complete: the newest
        // page comes first (offline, its request says so), and its cursor tells whether older remains.
        auto paged = co_await page(chat);
        if (!paged)
            co_return std::unexpected(paged.error());
        auto job6 = [chat](Connection &conn) { return state::cursor(conn, chat); };
        auto after = co_await store.read(*pool, std::move(job6));
        if (!after)
            co_return std::unexpected(SyncError::from(after.error()));
        co_return after->has_value();
    }
    if (!stored->cursor)
        co_return false;
    // A cursor not left by this walk's last page starts a walk of its own: the cursors of an earlier
    // walk may come again once a newest page has led back to them.
    const auto from = cursor_key(*stored->cursor);
    if (auto &walk = walks[chat]; walk.followed.empty() || walk.last != from)
        walk = Walk{from, {from}};
    auto page = co_await messages(chat, *stored->cursor, std::nullopt);
    if (!page)
        co_return std::unexpected(page.error());
    const bool more = has_next(*page);
    if (more) {
        // A page that leads to a cursor already followed, or brings nothing and leads on, would be
        // asked for again and again: the paging ends here, and the stored cursor stays as it was.
        auto &walk = walks[chat];
        const auto next = cursor_key(page->next_cursor());
        if (page->messages().empty() || !walk.followed.insert(next).second)
            co_return std::unexpected(SyncError::request(std::string(kHistoryLoops)));
        walk.last = next;
    }
    auto job5 = [chat, page = std::move(*page)](Connection &conn) -> wemb_store::Result<void> {
        std::vector<v1::Message> list(page.messages().begin(), page.messages().end());
        WEMB_CHECK(wemb_store::messages::save(conn, list));
        return state::set_cursor(conn, chat, next_cursor(page));
    };
    auto saved = co_await store.write(*pool, std::move(job5));
    if (!saved)
        co_return std::unexpected(SyncError::from(saved.error()));
    if (!more) {
        loaded.insert(chat);
        walks.erase(chat);
    }
    co_return more;
}

} // namespace wemb_sync::engine
