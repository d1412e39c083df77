/*
 * Keeps one draft row per chat in step between this device and the server. A local edit is stored
 * by the DraftWriter task, which then tells the engine loop; the loop gives the chat a due time
 * and later uploads the row. Text, a dirty flag and the server's time decide who wins: a listed
 * draft is merged only into a clean, older row, and an upload's answer cleans the row only while
 * it still holds the text that was sent. Because edits go on during an upload, each step reads the
 * row afresh.
 */
#include "sync/drafts.hpp"

#include "proto/rules/common.hpp"
#include "proto/rules/conversations.hpp"
#include "store/drafts.hpp"

#include <algorithm>

namespace wemb_sync::reading {

using wemb_store::drafts::Draft;

wemb_store::Result<void> merge_drafts(wemb_store::Connection &conn,
                                      std::span<const wemb_proto::v1::Conversation> listed,
                                      std::optional<std::int64_t> focus, bool cloud_drafts) {
    if (!cloud_drafts)
        return {};
    for (const auto &c : listed) {
        if (!c.has_draft_at())
            continue;
        auto server_ms = wemb_proto::rules::conversations::draft_millis(c.draft_at());
        if (!server_ms)
            continue;
        auto local = WEMB_TRY(wemb_store::drafts::get(conn, c.id()));
        // An equal time counts as already known: with 2000 stored, a listed 2000 is skipped and
        // 2001 goes on.
        if (local && (local->dirty || local->changed_at >= *server_ms))
            continue;
        const std::string server_text = c.has_draft() ? c.draft() : std::string();
        Draft row{c.id(), server_text, false, *server_ms};
        // The user may be typing in this chat, so the server's text must not replace theirs. The
        // row still takes the server's time, and it ends clean if both texts are equal.
        if (focus && *focus == c.id() && local && !wemb_proto::rules::is_blank(local->text)) {
            row.text = local->text;
            row.dirty = local->text != server_text;
        }
        WEMB_CHECK(wemb_store::drafts::set(conn, row));
    }
    return {};
}

wemb_store::Result<void> store_local_draft(wemb_store::Connection &conn, std::int64_t chat,
                                           std::string text) {
    auto stored = WEMB_TRY(wemb_store::drafts::get(conn, chat));
    // The device's clock is kept out of changed_at, which is compared with server times only. With
    // 0 a new row is older than any later server draft, and the dirty flag alone protects it from
    // the merge.
    return wemb_store::drafts::set(conn, Draft{chat, std::move(text), true, stored ? stored->changed_at : 0});
}

wemb_store::Result<void> settle_refused(wemb_store::Connection &conn, std::int64_t chat,
                                        const std::string &sent) {
    auto stored = WEMB_TRY(wemb_store::drafts::get(conn, chat));
    // Another text means an edit came in after the upload began; it stays dirty and gets its own
    // try.
    if (!stored || stored->text != sent)
        return {};
    stored->dirty = false;
    return wemb_store::drafts::set(conn, *stored);
}

wemb_store::Result<bool> settle_saved(wemb_store::Connection &conn, std::int64_t chat,
                                      const std::string &sent, std::int64_t server_ms) {
    auto stored = WEMB_TRY(wemb_store::drafts::get(conn, chat));
    if (!stored)
        return false;
    if (stored->text == sent)
        stored->dirty = false;
    // A list merged during the upload may already have stored a later time; with 5000 stored and
    // 4000 answered, 5000 stays, so that the older draft cannot be merged again.
    stored->changed_at = std::max(stored->changed_at, server_ms);
    WEMB_CHECK(wemb_store::drafts::set(conn, *stored));
    return stored->dirty;
}

} // namespace wemb_sync::reading

// The engine's draft steps: what is due, the upload and the settling of its answer.

#include "base/utf8.hpp"
#include "proto/rules/conversations.hpp"
#include "runtime/select.hpp"
#include "sync/engine.hpp"
#include "sync/engine_internal.hpp"

namespace wemb_sync::engine {

// Stores edits one after another in a task of its own, so that an edit need not wait while the
// loop is busy with a request.
asio::awaitable<void> DraftWriter::run(DraftWriter writer) {
    for (;;) {
        auto got = co_await wemb_runtime::select(writer.edits, writer.engine);
        if (got.index() == 0) {
            auto &edit = std::get<0>(got);
            if (!edit)
                co_return;
            co_await writer.take(std::move(*edit));
            continue;
        }
        if (std::get<1>(got))
            continue;
        // The loop has ended: nothing is uploaded any more, yet an edit handed over before is kept.
        for (;;) {
            auto queued = writer.edits.try_recv();
            if (!queued)
                co_return;
            co_await writer.take(std::move(*queued));
        }
    }
}

asio::awaitable<void> DraftWriter::take(DraftCommand command) {
    if (auto *flush = std::get_if<command::FlushDraft>(&command)) {
        // A flush travels in the same queue as the edits so that it reaches the loop after their
        // DraftKept. The other way round, DraftKept would put the due time back to a full delay.
        loop.send(*flush);
        co_return;
    }
    auto &edit = std::get<command::SetDraft>(command);
    auto job = [chat = edit.chat, text = std::move(edit.text)](wemb_store::Connection &conn) {
        return reading::store_local_draft(conn, chat, text);
    };
    auto stored = co_await store.write(*pool, std::move(job));
    if (!stored) {
        edit.reply.send(std::unexpected(SyncError::store(stored.error().message())));
        co_return;
    }
    // The loop hears of the edit before its caller does, so that what the caller asks next (leaving the
    // chat, say) finds the upload scheduled.
    loop.send(command::DraftKept{edit.chat, engine_now(time)});
    edit.reply.send(Done());
}

// Makes each dirty row due at once, also one whose delay is still running. This is how drafts left
// over from a lost link or an earlier run are found again after a list. A failed read changes
// nothing, as the rows stay dirty.
asio::awaitable<void> Engine::schedule_dirty_drafts() {
    if (!cloud_drafts)
        co_return;
    auto job1 = [](wemb_store::Connection &conn) { return wemb_store::drafts::dirty(conn); };
    auto dirty = co_await store.read(*pool, std::move(job1));
    if (!dirty)
        co_return;
    const auto at = now();
    for (const auto &d : *dirty)
        drafts_due[d.conversation_id] = at;
}

asio::awaitable<void> Engine::upload_draft(std::int64_t chat) {
    drafts_due.erase(chat);
    if (!ready || !cloud_drafts)
        co_return;
    auto job2 = [chat](wemb_store::Connection &conn) { return wemb_store::drafts::get(conn, chat); };
    auto row = co_await store.read(*pool, std::move(job2));
    if (!row || !*row || !(*row)->dirty)
        co_return;
    // The text as sent is kept for the settling, which compares it with the row as it is by then.
    const std::string sent = (*row)->text;

    // A draft the server cannot take stays on this device, no longer waiting for an upload: one that
    // is not UTF-8 (stored by an older version) never goes out, since the server ends the link on such
    // a frame; one on which the link ended several times in a row is given up the same way.
    auto settle_refused = [this, chat, sent]() -> asio::awaitable<void> {
        auto job3 = [chat, sent](wemb_store::Connection &conn) {
            return reading::settle_refused(conn, chat, sent);
        };
        auto settled = co_await store.write(*pool, std::move(job3));
        if (!settled)
            detail::log().warn("a refused draft could not be settled error=\"{}\"",
                               settled.error().message());
    };
    if (!wemb_base::utf8::valid(sent)) {
        detail::log().warn("a draft stays on this device without upload reason=\"not UTF-8\"");
        co_await settle_refused();
        co_return;
    }

    wemb_proto::v1::ClientFrame op;
    op.mutable_save_draft()->set_conversation_id(chat);
    op.mutable_save_draft()->set_text(sent);
    auto outcome = co_await client.request(std::move(op));
    if (!outcome && outcome.error().is<wemb_net::error::RequestError::Interrupted>()) {
        auto &breaks = draft_breaks[chat];
        // The count belongs to one text: after an edit it starts again from 0. Below the limit the
        // row simply stays dirty, and the next list makes it due again.
        if (breaks.first != sent)
            breaks = {sent, 0};
        if (++breaks.second >= kLinkBreaks) {
            draft_breaks.erase(chat);
            detail::log().warn("a draft stays on this device without upload reason=\"the link ended on it "
                               "every time\"");
            co_await settle_refused();
        }
        co_return;
    }
    draft_breaks.erase(chat);
    if (!outcome) {
        const auto *server = outcome.error().server();
        // Only codes 400 to 499 count as a refusal of this text. After a 503, or an error that did
        // not come from the server, the row stays dirty for a later try.
        if (!server || server->code() < 400 || server->code() > 499)
            co_return;
        co_await settle_refused();
        co_return;
    }
    if (!*outcome || (*outcome)->result_case() != wemb_proto::v1::Response::kSaveDraft)
        co_return;
    auto server_ms = wemb_proto::rules::conversations::draft_millis((*outcome)->save_draft().draft_at());
    if (!server_ms)
        co_return;
    auto job4 = [chat, sent, ms = *server_ms](wemb_store::Connection &conn) {
        return reading::settle_saved(conn, chat, sent, ms);
    };
    auto settled = co_await store.write(*pool, std::move(job4));
    if (!settled) {
        detail::log().warn("a saved draft could not be settled error=\"{}\"", settled.error().message());
        co_return;
    }
    // True means the text changed during the upload, so the newer one is due after the usual
    // delay.
    if (*settled)
        drafts_due[chat] = now() + draft_delay;
}

} // namespace wemb_sync::engine
