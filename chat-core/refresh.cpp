#include "chat-core/core.hpp"

#include "proto/cut.hpp"
#include "proto/rules/folders.hpp"
#include "store/messages.hpp"

#include <algorithm>

namespace wemb_core::chat {

std::vector<Json> folders_json(const Schema &schema,
                               const google::protobuf::RepeatedPtrField<v1::Folder> &folders) {
    namespace rules = wemb_proto::rules::folders;
    std::vector<Json> out;
    for (const v1::Folder &folder : folders) {
        if (out.size() == rules::kMaxFolders)
            break;
        v1::Folder kept = folder;
        if (std::size_t(kept.conversation_ids_size()) > rules::kMaxChats)
            kept.mutable_conversation_ids()->Truncate(int(rules::kMaxChats));
        if (auto json = proto_json(schema, kept))
            out.push_back(std::move(*json));
    }
    return out;
}

std::vector<Json> spaces_json(const Schema &schema,
                              const google::protobuf::RepeatedPtrField<v1::SpaceSummary> &spaces) {
    std::vector<Json> out;
    for (const v1::SpaceSummary &space : spaces) {
        if (out.size() == kSpacesKept)
            break;
        if (auto json = proto_json(schema, space))
            out.push_back(std::move(*json));
    }
    return out;
}

ActiveCalls kept_calls(const google::protobuf::RepeatedPtrField<v1::CallInfo> &calls, std::size_t held) {
    namespace rules = wemb_proto::rules::calls;
    ActiveCalls out;
    out.total = std::max(held, std::size_t(calls.size()));
    out.kept.reserve(std::min(out.total, ActiveCalls::kKept));
    for (const v1::CallInfo &call : calls) {
        if (out.kept.size() == ActiveCalls::kKept)
            break;
        ActiveCall &kept = out.kept.emplace_back();
        kept.id = call.id();
        wemb_proto::cut_line(kept.id);
        kept.id.shrink_to_fit();
        kept.chat = rules::call_chat(call);
        kept.kind = rules::call_kind(call);
        kept.video = call.video();
        kept.people = rules::people_count(call);
        kept.started_at = call.started_at();
    }
    return out;
}

ActiveCalls ChatCore::active_calls() const {
    std::lock_guard lock(extras_->mutex);
    return extras_->value.calls;
}

namespace {

bool connected(const wemb_net::client::ChatClient &client) {
    auto status = client.status;
    return status.get().state == wemb_net::client::State::Connected;
}

ChatError sync_failure(const wemb_sync::engine::SyncError &error) {
    return ChatError(error.text(), true);
}

} // namespace

asio::awaitable<ChatResult<void>> ChatCore::refresh() const {
    co_return co_await on_core(refresh_on_runtime());
}

asio::awaitable<ChatResult<void>> ChatCore::refresh_on_runtime() const {
    auto done = co_await sync_.refresh();
    if (!done)
        co_return std::unexpected(sync_failure(done.error()));
    co_await refresh_extras(*this);
    observer_->changed();
    co_return ChatResult<void>();
}

asio::awaitable<void> refresh_extras(ChatCore core) {
    if (!connected(core.client_))
        co_return;
    // The communities are not asked for here: they come with the sync engine's list, which every
    // refresh and every ready runs.
    v1::ClientFrame folders;
    folders.mutable_folders();
    auto foldered = co_await core.client_.request(std::move(folders));
    const Schema &schema = chat::schema();
    {
        std::lock_guard lock(core.extras_->mutex);
        auto &extras = core.extras_->value;
        if (foldered && *foldered && (*foldered)->has_folders())
            extras.folders = folders_json(schema, (*foldered)->folders().folders());
    }
    co_await refresh_calls(std::move(core));
}

asio::awaitable<void> refresh_calls(ChatCore core) {
    if (!connected(core.client_))
        co_return;
    {
        std::lock_guard lock(core.extras_->mutex);
        if (!core.extras_->value.calls_switch)
            co_return;
    }
    v1::ClientFrame active;
    active.mutable_call_active();
    // Cut where the frame is decoded: a server's list of a hundred thousand calls is counted, not built.
    // (Made before the co_await: g++ 12 cannot keep a braced list across one.)
    std::vector<wemb_proto::Cap> caps(1, wemb_proto::cap_of<v1::CallActiveResult>(
                                             v1::CallActiveResult::kCallsFieldNumber, ActiveCalls::kKept));
    auto answer = co_await core.client_.request_capped(std::move(active), std::move(caps));
    const auto &outcome = answer.outcome;
    if (!outcome || !*outcome || !(*outcome)->has_call_active())
        co_return;
    auto calls = kept_calls((*outcome)->call_active().calls(), answer.held.empty() ? 0 : answer.held[0]);
    std::lock_guard lock(core.extras_->mutex);
    core.extras_->value.calls = std::move(calls);
}

asio::awaitable<ChatResult<bool>> ChatCore::older(std::int64_t chat) const {
    co_return co_await on_core(older_on_runtime(chat));
}

asio::awaitable<ChatResult<bool>> ChatCore::older_on_runtime(std::int64_t chat) const {
    const View view = view_.get();
    struct Counts {
        std::uint64_t total = 0;
        std::uint64_t shown = 0;
    };
    auto count = [view, chat](wemb_store::Connection &conn) -> wemb_store::Result<Counts> {
        Counts c;
        c.total = WEMB_TRY(wemb_store::messages::count(conn, chat, std::nullopt));
        c.shown = WEMB_TRY(view.shown(conn, chat));
        return c;
    };
    auto counts = co_await store_.read(*runtime::pool(), std::move(count));
    if (!counts)
        co_return std::unexpected(ChatError::from(counts.error()));
    // Older messages are stored already: the window only needs to reach them.
    bool more = true;
    if (counts->total <= counts->shown) {
        auto page = co_await sync_.older(chat);
        if (!page)
            co_return std::unexpected(sync_failure(page.error()));
        more = *page;
    }
    const std::uint64_t shown = counts->shown;
    auto start = [chat, shown](wemb_store::Connection &conn) {
        return wemb_store::messages::nth_newest(conn, chat, shown + 100);
    };
    auto from = co_await store_.read(*runtime::pool(), std::move(start));
    if (!from)
        co_return std::unexpected(ChatError::from(from.error()));
    show_from(chat, *from);
    co_return more;
}

} // namespace wemb_core::chat
