#include "base/text.hpp"
#include "base/utf8.hpp"
#include "demo/operations/families.hpp"
#include "demo/operations/message_family.hpp"

#include <algorithm>

namespace wemb_demo::operations::threads {

namespace {

constexpr std::string_view kBadTitle = "Название ветки — от 1 до 100 символов.";
constexpr std::size_t kMaxTitle = 100;
constexpr std::size_t kMaxThreads = 100;
constexpr std::uint32_t kDefaultArchive = 86400;

// The trimmed title, or nothing when it is empty or too long.
std::optional<std::string> title_of(std::string_view text) {
    std::string title(wemb_base::trim(text));
    const auto length = wemb_base::utf8::length(title);
    if (length < 1 || length > kMaxTitle)
        return std::nullopt;
    return title;
}

bool allowed_archive(std::int64_t seconds) {
    return seconds == 86400 || seconds == 259200 || seconds == 604800;
}

Outcome thread_info(const State &state, Id root, v1::ThreadInfo *(v1::Response::*member)()) {
    v1::Response r;
    if (auto thread = info(state, root))
        *(r.*member)() = std::move(*thread);
    return Outcome::of(std::move(r));
}

Outcome create(State &state, const v1::ThreadCreateRequest &request) {
    auto title = title_of(request.title());
    if (!title)
        return error(400, std::string(kBadTitle));
    const auto *root = state.find_message(request.message_id());
    if (!root)
        return missing("Сообщение не найдено.");
    if (root->conversation_id() != request.conversation_id() || root->has_thread_id() ||
        !state.space_of_section(root->conversation_id()))
        return error(400, "Ветку можно начать только с сообщения текстового канала.");
    if (state.threads.contains(root->id()))
        return error(409, "У этого сообщения уже есть ветка.");

    state::ThreadState thread;
    thread.title = std::move(*title);
    thread.created_by = state.me;
    thread.conversation_id = root->conversation_id();
    for (const Id follower : {state.me, root->sender_id()})
        if (follower >= 1)
            thread.followers.insert(follower);
    thread.archive_after = request.has_archive_after() && allowed_archive(request.archive_after())
                               ? static_cast<std::uint32_t>(request.archive_after())
                               : kDefaultArchive;
    const Id id = root->id();
    state.threads[id] = std::move(thread);
    return thread_info(state, id, &v1::Response::mutable_thread_create);
}

Outcome edit(State &state, const v1::ThreadEditRequest &request) {
    auto it = state.threads.find(request.root_id());
    if (it == state.threads.end() || it->second.conversation_id != request.conversation_id())
        return missing("Ветка не найдена.");
    std::optional<std::string> title;
    if (request.has_title()) {
        title = title_of(request.title());
        if (!title)
            return error(400, std::string(kBadTitle));
    }

    auto &thread = it->second;
    if (title)
        thread.title = std::move(*title);
    if (request.has_archive_after() && allowed_archive(request.archive_after()))
        thread.archive_after = static_cast<std::uint32_t>(request.archive_after());
    if (request.has_archived())
        thread.archived = request.archived();
    if (request.has_locked() && request.locked() != thread.locked) {
        thread.locked = request.locked();
        if (auto *space = state.joined_space_of_section(thread.conversation_id))
            space->log(state.me, state.now(), thread.locked ? "thread_locked" : "thread_unlocked");
    }
    if (request.has_following()) {
        if (request.following())
            thread.followers.insert(state.me);
        else
            thread.followers.erase(state.me);
    }
    if (request.has_read_message_id())
        thread.read_id = std::max<Id>(thread.read_id.value_or(0), request.read_message_id());
    return thread_info(state, request.root_id(), &v1::Response::mutable_thread_edit);
}

Outcome list(const State &state, const v1::ThreadsRequest &request) {
    const bool archived = request.has_archived() && request.archived();
    std::vector<v1::ThreadInfo> found;
    for (const auto &[root, thread] : state.threads)
        if (thread.conversation_id == request.conversation_id() && thread.archived == archived)
            if (auto one = info(state, root))
                found.push_back(std::move(*one));
    std::stable_sort(found.begin(), found.end(), [](const v1::ThreadInfo &a, const v1::ThreadInfo &b) {
        return (a.has_last_at() ? a.last_at() : 0u) > (b.has_last_at() ? b.last_at() : 0u);
    });
    if (found.size() > kMaxThreads)
        found.resize(kMaxThreads);

    v1::Response r;
    auto *result = r.mutable_threads();
    for (auto &thread : found) {
        if (const auto *root = state.find_message(thread.root_id()))
            *result->add_messages() = state.enriched(*root);
        *result->add_threads() = std::move(thread);
    }
    return Outcome::of(std::move(r));
}

} // namespace

Outcome handle(State &state, v1::ClientFrame &operation) {
    using Op = v1::ClientFrame::OpCase;
    switch (operation.op_case()) {
    case Op::kThreadCreate:
        return create(state, operation.thread_create());
    case Op::kThreadEdit:
        return edit(state, operation.thread_edit());
    case Op::kThreads:
        return list(state, operation.threads());
    default:
        return error(400, std::string(kNotOffered));
    }
}

} // namespace wemb_demo::operations::threads
