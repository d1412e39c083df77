// The conversation list: the server's whole list made the stored one, with drafts and event numbers.

#include "store/chats.hpp"
#include "sync/drafts.hpp"
#include "sync/engine.hpp"
#include "sync/engine_internal.hpp"
#include "sync/sync_state.hpp"

#include <vector>

namespace wemb_sync::engine {

using wemb_store::Connection;
namespace v1 = wemb_proto::v1;

namespace {

bool is_group(const v1::Conversation &c) {
    return c.has_kind() && c.kind() == "group";
}

// Holds the database half of a list answer, run through the store's pool. It carries its own
// copies of the engine's fields, because the job must not reach into state that belongs to the
// loop.
struct ListWrite {
    std::vector<v1::Conversation> conversations;
    std::optional<std::int64_t> focus;
    std::optional<std::int64_t> pass_chat;
    bool events = false;
    bool cloud_drafts = false;

    // The chat to catch up afterwards, if any.
    wemb_store::Result<std::optional<std::int64_t>> operator()(Connection &conn) const {
        WEMB_CHECK(wemb_store::chats::replace_list(conn, conversations));
        WEMB_CHECK(reading::merge_drafts(conn, conversations, focus, cloud_drafts));
        std::optional<std::int64_t> behind;
        for (const auto &c : conversations) {
            if (!is_group(c) || !c.has_pts())
                continue;
            auto stored = WEMB_TRY(state::number(conn, state::kPts, c.id()));
            const bool focused = focus == c.id();
            // Taking the listed number gives up the log entries before it. For the focused chat
            // that happens only when no number is stored or when a pass is about to load its page.
            // Otherwise the stored number stays, being where catch_up() starts: with 40 stored and
            // 45 listed, the row keeps 40.
            if (!focused || !stored || (pass_chat && pass_chat == focus)) {
                WEMB_CHECK(state::set_number(conn, state::kPts, c.id(), c.pts()));
            } else if (events && c.pts() > *stored) {
                // Only the focused chat gets here, so one id is enough to return.
                behind = c.id();
            }
        }
        return behind;
    }
};

} // namespace

asio::awaitable<Done> Engine::list(std::optional<std::int64_t> pass_chat) {
    v1::ClientFrame op;
    op.mutable_list();
    auto answer = co_await request(std::move(op));
    if (!answer)
        co_return std::unexpected(answer.error());
    if (!*answer || (*answer)->result_case() != v1::Response::kList)
        co_return std::unexpected(SyncError::bad_answer());
    auto &result = *(*answer)->mutable_list();

    ListWrite job;
    // Only the conversations are moved out of the answer; its spaces are still read after the
    // write.
    job.conversations.assign(std::make_move_iterator(result.mutable_conversations()->begin()),
                             std::make_move_iterator(result.mutable_conversations()->end()));
    groups.clear();
    for (const auto &c : job.conversations)
        if (is_group(c))
            groups.insert(c.id());
    job.focus = focus;
    job.pass_chat = pass_chat;
    job.events = events;
    job.cloud_drafts = cloud_drafts;

    auto behind = co_await store.write(*pool, std::move(job));
    if (!behind)
        co_return std::unexpected(SyncError::from(behind.error()));
    if (spaces_listed)
        spaces_listed(result.spaces());
    co_await schedule_dirty_drafts();
    // Waits for the list's write to finish, since catch_up() reads the number from the store
    // again.
    if (*behind)
        co_return co_await catch_up(**behind, false);
    co_return Done();
}

} // namespace wemb_sync::engine
