// Threads of a community chat: the open thread with its page, the thread list, creating and editing a
// thread, the open thread's sends still in the outbox and the summary under a root message.
#include "model/store_ops_detail.hpp"

#include "chat-core/history.hpp"

#include <limits>
#include <unordered_map>

namespace wemb::store {

// Messages go through their JSON form to become rows, in the order given. One that fails either
// step is skipped and doesn't count toward the limit: with a limit of 2 and three messages whose
// first doesn't convert, the second and third come back.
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

// The thread list as it is read on the core's thread.
struct ThreadsPage {
    // The same type as the list's own items, so load_threads can move the whole page into the
    // list.
    decltype(threads::List::items) items;
    // How many threads the answer held, which may be more than items has after the cut.
    std::size_t held = 0;
};

// The pointer leads into the vector given and holds only until that vector changes; null when no
// row has the id.
const Message *loaded(const std::vector<Message> &messages, std::int64_t id) {
    for (const auto &m : messages)
        if (m.id == id)
            return &m;
    return nullptr;
}

} // namespace

// The summary comes from thread_summaries first and from the root's row in the loaded chat second.
// With neither, the thread opens without one and thread_arrived fills it in from the root message.
void Store::open_thread(std::int64_t chat, std::int64_t root) {
    std::optional<threads::Summary> summary;
    if (auto it = thread_summaries.find(root); it != thread_summaries.end())
        summary = it->second;
    else if (const Message *m = loaded(lists.messages, root))
        summary = m->thread;
    // Replaces the whole state, so rows, cursor and loading flag of the thread open before are
    // gone. Answers still on their way for a different thread then fail the test at the top of
    // thread_arrived.
    thread = threads::Open{{}, std::move(summary), chat, root, threads::Load::Loading};
    // Must follow the assignment above, as thread_pending reads the open thread. This is the
    // starting count that follow_thread_queue compares with.
    thread_queued = thread_pending().size();
    load_thread();
    notify();
}

void Store::load_thread() {
    load_thread_page(std::nullopt);
}

// True only when a request went out. It needs a cursor, a thread in the Ready state and no older
// page already on its way.
bool Store::load_older_thread() {
    if (!core || !thread || !thread->older || thread->loading_older || thread->state != threads::Load::Ready)
        return false;
    // Set before the request, so repeated calls ask for the same page once; thread_arrived clears
    // it on success and on failure.
    thread->loading_older = true;
    load_thread_page(thread->older);
    return true;
}

// Serves both directions: without a cursor it reads the newest page, with one the page before it.
void Store::load_thread_page(std::optional<std::string> cursor) {
    if (!core || !thread)
        return;
    // Copied now, because another thread may be open when the answer comes; thread_arrived
    // compares them with the open one.
    const auto chat = thread->chat, root = thread->root;
    const bool older = cursor.has_value();
    v1::ClientFrame op;
    op.mutable_messages()->set_conversation_id(chat);
    op.mutable_messages()->set_thread_id(root);
    if (cursor)
        op.mutable_messages()->set_cursor(*cursor);
    // A page is cut and made rows on the core's thread: a thread of ten thousand replies costs the UI
    // thread what the page it keeps does.
    using Page = std::optional<std::pair<std::vector<Message>, std::optional<std::string>>>;
    auto read = [](bridge::ChatResult<std::string> reply) -> Page {
        static const wemb_proto::Cap caps[] = {
            wemb_proto::cap_of<v1::MessagesResult>(v1::MessagesResult::kMessagesFieldNumber, kThreadPage)};
        auto result = capped_result(reply, caps);
        if (!result || !result->record.has_messages())
            return std::nullopt;
        const auto &page = result->record.messages();
        // An empty cursor counts as none, so load_older_thread doesn't ask for a page that isn't
        // there.
        std::optional<std::string> before;
        if (page.has_next_cursor() && !page.next_cursor().empty())
            before = page.next_cursor();
        return std::pair(converted(page.messages()), std::move(before));
    };
    request(std::move(op), read_there(std::move(read), here<Page>([this, chat, root, older](Page page) {
                                          if (!page) {
                                              thread_arrived(chat, root, std::nullopt, std::nullopt, older);
                                              return;
                                          }
                                          thread_arrived(chat, root, std::move(page->first),
                                                         std::move(page->second), older);
                                      })));
}

// Merges a page into the open thread. A missing page means the read failed, `before` is the cursor
// that came with the page, and `older` tells which end of the thread it belongs to.
void Store::thread_arrived(std::int64_t chat, std::int64_t root, std::optional<std::vector<Message>> page,
                           std::optional<std::string> before, bool older) {
    if (!thread || thread->chat != chat || thread->root != root)
        return;
    if (older)
        thread->loading_older = false;
    if (!page) {
        // A failed refresh keeps the rows on show, and a failed older page keeps its cursor and
        // can be asked for again. Only a first load with nothing to show becomes Failed.
        if (!older && thread->messages.empty())
            thread->state = threads::Load::Failed;
        notify();
        return;
    }
    std::vector<Message> kept;
    // Rows that are neither the root nor its replies are dropped here.
    for (auto &m : *page)
        if (m.id == root || m.thread_id == root)
            kept.push_back(std::move(m));
    // The page's rows go in before the held ones, which decides which copy of a duplicate survives
    // below.
    if (older) {
        for (auto &m : thread->messages)
            kept.push_back(std::move(m));
    } else {
        // The newest page again (the thread changed): the older pages loaded before it stay, and so
        // does the cursor that goes on from them.
        std::int64_t oldest = std::numeric_limits<std::int64_t>::max();
        // With replies 5, 8, 9 and 12 held and 8, 12 and 15 in the new page, oldest is 8: 5 stays,
        // 9 is dropped as the page no longer has it, and the result is 5, 8, 12, 15. A page
        // without replies leaves oldest at the maximum, so every held reply stays.
        for (const auto &m : kept)
            if (m.id != root)
                oldest = std::min(oldest, m.id);
        bool stayed = false;
        for (auto &m : thread->messages)
            if (m.id != root && m.id < oldest) {
                kept.push_back(std::move(m));
                stayed = true;
            }
        // The page's own cursor would go back over rows already held; the old one goes on from the
        // oldest of them.
        if (stayed)
            before = thread->older;
    }
    // Stable, so of two rows with one id the one added first, the page's newer copy, comes first
    // and is the one std::unique keeps.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Message &a, const Message &b) { return a.id < b.id; });
    kept.erase(std::unique(kept.begin(), kept.end(),
                           [](const Message &a, const Message &b) { return a.id == b.id; }),
               kept.end());
    // A refresh doesn't carry the held root over, so when the page lacks it the root is taken from
    // the chat's loaded rows and put in front.
    if (kept.empty() || kept.front().id != root)
        if (const Message *m = loaded(lists.messages, root))
            kept.insert(kept.begin(), *m);
    // A thread that keeps all it may asks for no older page; the root stays, the oldest replies go.
    if (kept.size() > kThreadKept) {
        // Skips the root when it is in front. With a limit of 10, a root and 12 replies make 13
        // rows, so the three oldest replies go and the root stays with the newest nine.
        const auto from = kept.begin() + (kept.front().id == root ? 1 : 0);
        kept.erase(from, from + std::ptrdiff_t(kept.size() - kThreadKept));
        before.reset();
    }
    // The root's own row carries the thread's summary. It has to be taken over before the unread
    // count is tested below.
    for (const auto &m : kept)
        if (m.id == root) {
            if (m.thread) {
                thread_summaries[root] = *m.thread;
                thread->summary = m.thread;
            }
            break;
        }
    thread->messages = std::move(kept);
    thread->older = std::move(before);
    thread->state = threads::Load::Ready;
    // Newly loaded replies count as read up to the last one. Older pages don't, nor does a thread
    // that shows only its root. The answer to this edit only updates the summary and loads no
    // page, so it doesn't lead back here.
    if (!older && thread->summary && thread->summary->unread > 0 && !thread->messages.empty() &&
        thread->messages.back().id != root) {
        v1::ThreadEditRequest read;
        read.set_read_message_id(thread->messages.back().id);
        edit_thread(chat, root, std::move(read));
    }
    notify();
}

// Listing closes the open thread. Asking again for the list already shown keeps its items on
// screen while the answer is awaited; a different chat or archive setting starts an empty one.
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
    // The list has no pages: what the column keeps is cut where it is decoded and made rows there, its
    // roots paired with their threads by id.
    auto read = [](bridge::ChatResult<std::string> reply) -> std::optional<ThreadsPage> {
        // The order matters: held[0] below is the count for the first cap, the threads.
        static const wemb_proto::Cap caps[] = {
            wemb_proto::cap_of<v1::ThreadsResult>(v1::ThreadsResult::kThreadsFieldNumber, kThreadsKept),
            wemb_proto::cap_of<v1::ThreadsResult>(v1::ThreadsResult::kMessagesFieldNumber, kThreadsKept)};
        auto result = capped_result(reply, caps);
        if (!result || !result->record.has_threads())
            return std::nullopt;
        const auto &list = result->record.threads();
        std::unordered_map<std::int64_t, Message> roots;
        for (auto &m : converted(list.messages()))
            roots.emplace(m.id, std::move(m));
        ThreadsPage page;
        // Never less than the threads actually read, so the count can't fall below the rows shown.
        page.held = std::max(result->held[0], std::size_t(list.threads_size()));
        page.items.reserve(std::size_t(list.threads_size()));
        for (const auto &info : list.threads()) {
            auto found = roots.find(info.root_id());
            // A thread whose root message isn't among the answer's messages is still listed,
            // without a root row.
            page.items.emplace_back(threads::of_info(info),
                                    found != roots.end() ? std::optional(found->second) : std::nullopt);
        }
        return page;
    };
    request(std::move(op),
            read_there(std::move(read), here<std::optional<ThreadsPage>>(
                                            [this, chat, archived](std::optional<ThreadsPage> page) {
                                                // The column may have moved to another chat or to
                                                // the archive meanwhile. The summaries are still
                                                // taken then, as they are keyed by root, but the
                                                // items are not.
                                                const bool same = thread_list && thread_list->chat == chat &&
                                                                  thread_list->archived == archived;
                                                if (!page) {
                                                    if (same && thread_list->items.empty())
                                                        thread_list->state = threads::Load::Failed;
                                                    notify();
                                                    return;
                                                }
                                                // Has to run before the items are moved into the
                                                // list below.
                                                for (const auto &item : page->items)
                                                    thread_summaries[item.first.root] = item.first;
                                                if (same) {
                                                    thread_list->items = std::move(page->items);
                                                    thread_list->held = page->held;
                                                    thread_list->state = threads::Load::Ready;
                                                }
                                                notify();
                                            })));
}

// On success the new thread is opened before the answer completes, so whoever waits for it finds
// the thread already open.
Answer<Ack> Store::create_thread(std::int64_t chat, std::int64_t message, const QString &title) {
    if (!core)
        return failed(text::tr("Нет соединения"));
    v1::ClientFrame op;
    auto &r = *op.mutable_thread_create();
    r.set_conversation_id(chat);
    r.set_message_id(message);
    r.set_title(utf8(title));
    Answer<Ack> out;
    // Read where the answer arrives: the UI thread gets the new thread's summary.
    using Made = Result<threads::Summary>;
    auto read = [failure =
                     text::tr("Не удалось создать ветку")](bridge::ChatResult<std::string> reply) -> Made {
        auto answer = read_answer(reply, failure);
        // A refusal keeps its own words; an answer of another kind gets the general ones.
        if (!answer || !answer->has_thread_create())
            return std::unexpected(answer ? failure : answer.error());
        return threads::of_info(answer->thread_create());
    };
    request(std::move(op), read_there(std::move(read), here<Made>([this, out, chat, message](Made made) {
                                          if (!made) {
                                              out.complete(std::unexpected(std::move(made.error())));
                                              return;
                                          }
                                          // Stored first, because open_thread looks the summary up
                                          // under this id: the message becomes the thread's root.
                                          thread_summaries[message] = std::move(*made);
                                          open_thread(chat, message);
                                          out.complete({});
                                      })));
    return out;
}

// The caller fills in only what changes; the chat and root are set here over anything the request
// already holds.
void Store::edit_thread(std::int64_t chat, std::int64_t root, v1::ThreadEditRequest change) {
    if (!core)
        return;
    // Read before the request is moved away. Marking as read happens without the user asking, so
    // its failure is not reported.
    const bool quiet = change.has_read_message_id();
    v1::ClientFrame op;
    *op.mutable_thread_edit() = std::move(change);
    op.mutable_thread_edit()->set_conversation_id(chat);
    op.mutable_thread_edit()->set_root_id(root);
    // Read where the answer arrives: the UI thread gets the thread's summary.
    auto read = [](bridge::ChatResult<std::string> reply) -> std::optional<threads::Summary> {
        auto result = result_or_none(reply);
        if (!result || !result->has_thread_edit())
            return std::nullopt;
        return threads::of_info(result->thread_edit());
    };
    request(std::move(op),
            read_there(std::move(read), here<std::optional<threads::Summary>>(
                                            [this, root, quiet](std::optional<threads::Summary> edited) {
                                                if (!edited) {
                                                    if (!quiet)
                                                        Q_EMIT failure(text::tr("Не удалось изменить ветку"));
                                                    return;
                                                }
                                                auto summary = std::move(*edited);
                                                if (thread && thread->root == root)
                                                    thread->summary = summary;
                                                thread_summaries[root] = std::move(summary);
                                                notify();
                                            })));
}

// Makes rows from the outbox entries of the open thread, in queue order. They carry the send's key
// and no id is set on them.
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

// A reply has no thread of its own. The cached summary wins over the one in the message's row, as
// edits and refreshes write to the cache and leave the row as it was.
std::optional<threads::Summary> Store::thread_of(const Message &message) const {
    if (message.thread_id)
        return std::nullopt;
    if (auto it = thread_summaries.find(message.id); it != thread_summaries.end())
        return it->second;
    return message.thread;
}

// A count lower than last time means a send has left the outbox, so the newest page is read to
// show it. Going from 2 to 1 loads; going from 1 to 2 only remembers the new count.
void Store::follow_thread_queue() {
    if (!thread)
        return;
    const auto count = thread_pending().size();
    if (count < thread_queued)
        load_thread();
    thread_queued = count;
}

} // namespace wemb::store
