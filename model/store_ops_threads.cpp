// Threads of a community chat: the open thread with its page, the thread list, creating and editing a
// thread, the open thread's sends still in the outbox and the summary under a root message.
#include "model/store_ops_detail.hpp"

#include "chat-core/history.hpp"

namespace wemb::store {

std::vector<Message> converted(const google::protobuf::RepeatedPtrField<v1::Message> &messages,
                               std::size_t limit) {
    std::vector<Message> out;
    for (const auto &m : messages) {
        if (out.size() >= limit)
            break;
        auto json = wemb_core::chat::message_json(m);
        if (!json)
            continue;
        if (auto row = message(*json))
            out.push_back(std::move(*row));
    }
    return out;
}

namespace {

const Message *loaded(const std::vector<Message> &messages, std::int64_t id) {
    for (const auto &m : messages)
        if (m.id == id)
            return &m;
    return nullptr;
}

} // namespace

void Store::open_thread(std::int64_t chat, std::int64_t root) {
    std::optional<threads::Summary> summary;
    if (auto it = thread_summaries.find(root); it != thread_summaries.end())
        summary = it->second;
    else if (const Message *m = loaded(lists.messages, root))
        summary = m->thread;
    thread = threads::Open{{}, std::move(summary), chat, root, threads::Load::Loading};
    thread_queued = thread_pending().size();
    load_thread();
    notify();
}

void Store::load_thread() {
    if (!core || !thread)
        return;
    const auto chat = thread->chat, root = thread->root;
    v1::ClientFrame op;
    op.mutable_messages()->set_conversation_id(chat);
    op.mutable_messages()->set_thread_id(root);
    request(std::move(op), here<bridge::ChatResult<std::string>>([this, chat, root](auto reply) {
                auto result = result_or_none(reply);
                std::optional<v1::MessagesResult> page;
                if (result && result->has_messages())
                    page = std::move(*result->mutable_messages());
                thread_arrived(chat, root, std::move(page));
            }));
}

void Store::thread_arrived(std::int64_t chat, std::int64_t root, std::optional<v1::MessagesResult> result) {
    if (!thread || thread->chat != chat || thread->root != root)
        return;
    if (!result) {
        if (thread->messages.empty())
            thread->state = threads::Load::Failed;
        notify();
        return;
    }
    std::vector<Message> kept;
    for (auto &m : converted(result->messages()))
        if (m.id == root || m.thread_id == root)
            kept.push_back(std::move(m));
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Message &a, const Message &b) { return a.id < b.id; });
    kept.erase(std::unique(kept.begin(), kept.end(),
                           [](const Message &a, const Message &b) { return a.id == b.id; }),
               kept.end());
    if (kept.empty() || kept.front().id != root)
        if (const Message *m = loaded(lists.messages, root))
            kept.insert(kept.begin(), *m);
    for (const auto &m : kept)
        if (m.id == root) {
            if (m.thread) {
                thread_summaries[root] = *m.thread;
                thread->summary = m.thread;
            }
            break;
        }
    thread->messages = std::move(kept);
    thread->state = threads::Load::Ready;
    if (thread->summary && thread->summary->unread > 0 && !thread->messages.empty() &&
        thread->messages.back().id != root) {
        v1::ThreadEditRequest read;
        read.set_read_message_id(thread->messages.back().id);
        edit_thread(chat, root, std::move(read));
    }
    notify();
}

void Store::load_threads(std::int64_t chat, bool archived) {
    thread.reset();
    if (thread_list && thread_list->chat == chat && thread_list->archived == archived)
        thread_list->state = thread_list->items.empty() ? threads::Load::Loading : threads::Load::Ready;
    else
        thread_list = threads::List{{}, chat, archived, threads::Load::Loading};
    notify();
    if (!core)
        return;
    v1::ClientFrame op;
    op.mutable_threads()->set_conversation_id(chat);
    if (archived)
        op.mutable_threads()->set_archived(true);
    request(std::move(op), here<bridge::ChatResult<std::string>>([this, chat, archived](auto reply) {
                auto result = result_or_none(reply);
                const bool same =
                    thread_list && thread_list->chat == chat && thread_list->archived == archived;
                if (!result || !result->has_threads()) {
                    if (same && thread_list->items.empty())
                        thread_list->state = threads::Load::Failed;
                    notify();
                    return;
                }
                const auto roots = converted(result->threads().messages());
                decltype(threads::List::items) items;
                for (const auto &info : result->threads().threads()) {
                    auto summary = threads::of_info(info);
                    thread_summaries[summary.root] = summary;
                    const Message *m = loaded(roots, info.root_id());
                    items.emplace_back(std::move(summary), m ? std::optional(*m) : std::nullopt);
                }
                if (same) {
                    thread_list->items = std::move(items);
                    thread_list->state = threads::Load::Ready;
                }
                notify();
            }));
}

Answer<Ack> Store::create_thread(std::int64_t chat, std::int64_t message, const QString &title) {
    if (!core)
        return failed(text::tr("Нет соединения"));
    v1::ClientFrame op;
    auto &r = *op.mutable_thread_create();
    r.set_conversation_id(chat);
    r.set_message_id(message);
    r.set_title(utf8(title));
    Answer<Ack> out;
    request(std::move(op), here<bridge::ChatResult<std::string>>([this, out, chat, message](auto reply) {
                auto answer = read_answer(reply, text::tr("Не удалось создать ветку"));
                if (!answer || !answer->has_thread_create()) {
                    out.complete(
                        std::unexpected(answer ? text::tr("Не удалось создать ветку") : answer.error()));
                    return;
                }
                thread_summaries[message] = threads::of_info(answer->thread_create());
                open_thread(chat, message);
                out.complete({});
            }));
    return out;
}

void Store::edit_thread(std::int64_t chat, std::int64_t root, v1::ThreadEditRequest change) {
    if (!core)
        return;
    const bool quiet = change.has_read_message_id();
    v1::ClientFrame op;
    *op.mutable_thread_edit() = std::move(change);
    op.mutable_thread_edit()->set_conversation_id(chat);
    op.mutable_thread_edit()->set_root_id(root);
    request(std::move(op), here<bridge::ChatResult<std::string>>([this, root, quiet](auto reply) {
                auto result = result_or_none(reply);
                if (!result || !result->has_thread_edit()) {
                    if (!quiet)
                        Q_EMIT failure(text::tr("Не удалось изменить ветку"));
                    return;
                }
                auto summary = threads::of_info(result->thread_edit());
                if (thread && thread->root == root)
                    thread->summary = summary;
                thread_summaries[root] = std::move(summary);
                notify();
            }));
}

std::vector<Message> Store::thread_pending() const {
    std::vector<Message> out;
    if (!thread)
        return out;
    for (const auto &q : lists.queue) {
        if (q.conversation_id != thread->chat || q.thread_id != thread->root)
            continue;
        Message m;
        m.thread_id = q.thread_id;
        m.text = q.text;
        m.sticker = q.sticker;
        m.key = q.key;
        m.sender_id = lists.connection.user_id.value_or(0);
        m.created_at = q.queued_at;
        m.delivery = q.failed ? Delivery::Failed : Delivery::Sending;
        out.push_back(std::move(m));
    }
    return out;
}

std::optional<threads::Summary> Store::thread_of(const Message &message) const {
    if (message.thread_id)
        return std::nullopt;
    if (auto it = thread_summaries.find(message.id); it != thread_summaries.end())
        return it->second;
    return message.thread;
}

void Store::follow_thread_queue() {
    if (!thread)
        return;
    const auto count = thread_pending().size();
    if (count < thread_queued)
        load_thread();
    thread_queued = count;
}

} // namespace wemb::store
