// Catch-up of one group chat from the server's event log, one transaction per page.

#include "proto/rules/catch_up.hpp"
#include "store/messages.hpp"
#include "sync/engine.hpp"
#include "sync/engine_internal.hpp"
#include "sync/sync_state.hpp"

#include <vector>

namespace wemb_sync::engine {

using wemb_store::Connection;
namespace v1 = wemb_proto::v1;

std::optional<std::int64_t> payload_id(const v1::DifferenceEvent &event, std::string_view key) {
    if (!event.has_payload())
        return std::nullopt;
    const auto &fields = event.payload().fields();
    auto it = fields.find(std::string(key));
    if (it == fields.end())
        return std::nullopt;
    return wemb_proto::rules::catch_up::payload_id(it->second);
}

namespace {

// Applies one page of the log to the chat and records where it ends. Messages of other chats in the
// answer are not the chat's and are left alone.
wemb_store::Result<void> apply_page(Connection &conn, std::int64_t chat, const v1::DifferenceResult &page) {
    for (const auto &event : page.events()) {
        const auto &kind = event.kind();
        if (kind == "message" || kind == "edit" || kind == "reaction") {
            if (!event.has_message() || event.message().conversation_id() != chat)
                continue;
            const v1::Message list[] = {event.message()};
            WEMB_CHECK(wemb_store::messages::save(conn, list));
        } else if (kind == "delete") {
            std::vector<std::int64_t> ids(event.message_ids().begin(), event.message_ids().end());
            WEMB_CHECK(wemb_store::messages::remove(conn, chat, ids));
        } else if (kind == "purge") {
            auto user = payload_id(event, "user");
            auto up_to = payload_id(event, "up_to");
            if (user && up_to)
                WEMB_CHECK(wemb_store::messages::purge(conn, chat, *user, *up_to));
        }
    }
    return state::set_number(conn, state::kPts, chat, page.pts());
}

} // namespace

asio::awaitable<Done> Engine::catch_up(std::int64_t chat) {
    auto job1 = [chat](Connection &conn) { return state::number(conn, state::kPts, chat); };
    auto stored = co_await store.read(*pool, std::move(job1));
    if (!stored)
        co_return std::unexpected(SyncError::from(stored.error()));
    if (!*stored) {
        pass_due = true;
        co_return Done();
    }
    begin();
    std::int64_t pts = **stored;
    for (;;) {
        v1::ClientFrame op;
        op.mutable_difference()->set_conversation_id(chat);
        op.mutable_difference()->set_pts(pts);
        auto answer = co_await request(std::move(op));
        if (!answer)
            co_return std::unexpected(answer.error());
        if (!*answer || (*answer)->result_case() != v1::Response::kDifference)
            co_return std::unexpected(SyncError::bad_answer());
        v1::DifferenceResult page = std::move(*(*answer)->mutable_difference());

        if (page.too_long()) {
            auto step1 = [chat](Connection &conn) {
                return state::set_number(conn, state::kPts, chat, std::nullopt);
            };
            auto forgot = co_await store.write(*pool, std::move(step1));
            if (!forgot)
                co_return std::unexpected(SyncError::from(forgot.error()));
            pass_due = true;
            finish(false);
            co_return Done();
        }
        // A page that says more follows but does not move past what was asked would be asked for again
        // and again; the chat is reloaded whole instead.
        if (page.more() && page.pts() <= pts) {
            pass_due = true;
            co_return std::unexpected(SyncError::bad_answer());
        }

        auto job2 = [chat, page](Connection &conn) { return apply_page(conn, chat, page); };
        auto applied = co_await store.write(*pool, std::move(job2));
        if (!applied)
            co_return std::unexpected(SyncError::from(applied.error()));
        if (!page.more())
            break;
        pts = page.pts();
    }
    finish(false);
    list_soon();
    co_await mark_read();
    co_return Done();
}

} // namespace wemb_sync::engine
