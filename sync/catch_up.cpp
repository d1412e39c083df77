// Catch-up of one group chat from the server's event log, one transaction per page.

#include "proto/rules/catch_up.hpp"
#include "store/messages.hpp"
#include "sync/engine.hpp"
#include "sync/engine_internal.hpp"
#include "sync/read_marks.hpp"
#include "sync/sync_state.hpp"

#include <variant>
#include <vector>

namespace wemb_sync::engine {

using wemb_store::Connection;
namespace v1 = wemb_proto::v1;

namespace {

namespace catch_up = wemb_proto::rules::catch_up;

// Applies what one page of the log asks and records where it ends. Messages of other chats in the
// answer are not the chat's and are left alone.
wemb_store::Result<void> apply_page(Connection &conn, std::int64_t chat, const catch_up::Step &step,
                                    std::int64_t me, bool recount) {
    for (const auto &action : step.actions) {
        if (const auto *store = std::get_if<catch_up::StoreMessage>(&action)) {
            if (store->message.conversation_id() != chat)
                continue;
            const v1::Message list[] = {store->message};
            WEMB_CHECK(wemb_store::messages::save(conn, list));
        } else if (const auto *remove = std::get_if<catch_up::RemoveMessages>(&action)) {
            WEMB_CHECK(wemb_store::messages::remove(conn, chat, remove->ids));
        } else if (const auto *purge = std::get_if<catch_up::PurgeMessages>(&action)) {
            WEMB_CHECK(wemb_store::messages::purge(conn, chat, purge->user, purge->up_to));
        } else if (const auto *read = std::get_if<catch_up::ReadMark>(&action)) {
            WEMB_CHECK(reading::apply_read(conn, chat, read->reader_id, read->read_id, me, recount));
        }
    }
    return state::set_number(conn, state::kPts, chat, step.pts);
}

} // namespace

asio::awaitable<Done> Engine::catch_up(std::int64_t chat, bool relist) {
    auto job1 = [chat](Connection &conn) { return state::number(conn, state::kPts, chat); };
    auto stored = co_await store.read(*pool, std::move(job1));
    if (!stored)
        co_return std::unexpected(SyncError::from(stored.error()));
    if (!*stored) {
        pass_due = true;
        co_return Done();
    }
    begin();
    v1::DifferenceRequest asked;
    asked.set_conversation_id(chat);
    asked.set_pts(**stored);
    for (;;) {
        v1::ClientFrame op;
        *op.mutable_difference() = asked;
        auto answer = co_await request(std::move(op));
        if (!answer)
            co_return std::unexpected(answer.error());
        if (!*answer || (*answer)->result_case() != v1::Response::kDifference)
            co_return std::unexpected(SyncError::bad_answer());
        // A page that says more follows but does not move past what was asked would be asked for again
        // and again; the chat is reloaded whole instead.
        auto step = catch_up::on_answer(asked, (*answer)->difference());
        if (!step) {
            pass_due = true;
            co_return std::unexpected(SyncError::bad_answer());
        }
        if (step->reload) {
            // Too far behind, or an entry that cannot be read: the number is forgotten and the chat
            // loaded again whole.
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
        auto job2 = [chat, page = *step, me = me, recount = focus == chat](Connection &conn) {
            return apply_page(conn, chat, page, me, recount);
        };
        auto applied = co_await store.write(*pool, std::move(job2));
        if (!applied)
            co_return std::unexpected(SyncError::from(applied.error()));
        if (!step->next)
            break;
        asked = std::move(*step->next);
    }
    finish(false);
    // A list that says the chat is further on than its log reaches would otherwise start the next
    // catch-up, and that the next list, for as long as the server keeps saying so.
    if (relist)
        list_soon();
    co_await mark_read();
    co_return Done();
}

} // namespace wemb_sync::engine
