/*
 * Gathers changes from the database and the connection, and encodes them into one text when asked.
 * observe subscribes to the lists and spawns a Feed, whose loop folds each batch into the Pending
 * shared behind a lock and wakes the observer. A pull through changes swaps that Pending out and
 * encodes it; if this fails, start_over refills it with whole lists. show_from moves the view
 * cell, which the loop answers with a new window subscription. A list whose kept changes outgrow
 * it is subscribed anew, or, if that fails, left to the next pull by reset_owed.
 */
#include "chat-core/batch.hpp"
#include "chat-core/core.hpp"
#include "chat-core/history.hpp"
#include "chat-core/rows.hpp"

#include "runtime/select.hpp"
#include "store/chats.hpp"
#include "store/messages.hpp"
#include "store/outbox.hpp"

namespace wemb_core::chat {

namespace diff = wemb_store::diff;
using wemb_store::Connection;

namespace {

// A receiver that never yields, standing in for a window that is not subscribed or a list whose
// channel closed: select() treats a closed source as always ready.
template <class T> struct Quiet {
    // The sender is kept beside its receiver because dropping it would close the channel, and
    // select() would then return at once on every turn.
    Quiet() {
        auto [tx, rx] = wemb_runtime::unbounded<T>();
        sender.emplace(std::move(tx));
        receiver.emplace(std::move(rx));
    }
    std::optional<wemb_runtime::Sender<T>> sender;
    std::optional<wemb_runtime::Receiver<T>> receiver;
};

// One subscribed list as the loop sees it: its channel and its row count, without the rows. A
// default-built Source has no live channel and stays silent.
template <class T> struct Source {
    Source(wemb_runtime::Receiver<diff::Batch<T>> rx, std::size_t rows) : live(std::move(rx)), length(rows) {}
    Source() = default;
    // Once the live channel closes, the quiet one takes its place.
    void close() { live.reset(); }
    // Asked for on each turn of the loop, since close() and a renewal change which receiver is in
    // use.
    wemb_runtime::Receiver<diff::Batch<T>> &receiver() { return live ? *live : *quiet.receiver; }
    // From length 5, two inserts and a remove give 6; a Reset with 3 rows gives 3 whatever came
    // before. Other changes leave the count alone, and the check on Remove keeps the unsigned
    // count from wrapping below 0.
    void follow(const diff::Batch<T> &changes) {
        for (const auto &change : changes) {
            if (auto *reset = std::get_if<diff::Reset<T>>(&change))
                length = reset->rows.size();
            else if (std::holds_alternative<diff::Insert<T>>(change))
                ++length;
            else if (std::holds_alternative<diff::Remove>(change) && length > 0)
                --length;
        }
    }
    std::optional<wemb_runtime::Receiver<diff::Batch<T>>> live;
    Quiet<diff::Batch<T>> quiet;
    // The list's length after the changes taken from it.
    std::size_t length = 0;
    // What was kept of its changes outgrew the list: it is to be read anew, on a subscription of its own.
    bool owed = false;
};

} // namespace

// The observer task of one core.
class Feed {
public:
    // Of the first rows this takes just the counts; observe hands the rows themselves to Pending
    // before it builds the Feed.
    Feed(ChatCore core, wemb_store::live::Live<wemb_store::chats::ChatRow> list,
         wemb_store::live::Live<wemb_store::chats::ChatRow> archive,
         wemb_store::live::Live<wemb_store::outbox::Queued> queue)
        : core_(std::move(core)), list_(std::move(list.changes), list.rows.size()),
          archive_(std::move(archive.changes), archive.rows.size()),
          queue_(std::move(queue.changes), queue.rows.size()), list_observer_(std::move(list.observer)),
          archive_observer_(std::move(archive.observer)), queue_observer_(std::move(queue.observer)),
          stopped_(core_.stopped_.subscribe()), view_(core_.view_.subscribe()),
          chats_shown_(core_.chats_shown_.subscribe()), connection_(core_.client_.status),
          sync_(core_.sync_.status), events_(core_.client_.events()) {}

    // The coroutine's parameter owns the Feed, so the object lives as long as the task's frame and
    // goes with it.
    static asio::awaitable<void> run(std::unique_ptr<Feed> feed) { co_await feed->loop(); }

private:
    asio::awaitable<void> loop() {
        for (;;) {
            // The index of the result is the position in this argument list, so the cases below
            // must keep the same order.
            auto got = co_await wemb_runtime::select(stopped_, view_, list_.receiver(), archive_.receiver(),
                                                     queue_.receiver(), window_.receiver(), connection_,
                                                     sync_, events_, chats_shown_);
            switch (got.index()) {
            case 0:
                // Any change of the cell wakes this case; a closed cell or a true value ends the
                // task.
                if (!std::get<0>(got) || core_.stopped_.get())
                    co_return;
                break;
            case 1:
                if (!std::get<1>(got))
                    co_return;
                co_await view_changed();
                break;
            case 2:
                take(std::move(std::get<2>(got)), list_, &Pending::conversations);
                break;
            case 3:
                take(std::move(std::get<3>(got)), archive_, &Pending::archived);
                break;
            case 4:
                take(std::move(std::get<4>(got)), queue_, &Pending::queue);
                break;
            case 5:
                window_changed(std::move(std::get<5>(got)));
                break;
            case 6:
                if (!std::get<6>(got))
                    co_return;
                core_.observer_->changed();
                break;
            case 7:
                if (!std::get<7>(got))
                    co_return;
                core_.observer_->changed();
                break;
            case 8:
                if (!co_await event(std::move(std::get<8>(got))))
                    co_return;
                break;
            case 9:
                // A new length is not worked out from the changes at hand: both lists are marked
                // as owed, and renew_owed subscribes again with the new value.
                if (!std::get<9>(got))
                    co_return;
                // Both lists read anew at their new length.
                list_.owed = archive_.owed = true;
                break;
            }
            // Runs after each event that does not end the loop, so a list marked in this turn is
            // renewed before the next wait, without another signal.
            co_await renew_owed();
        }
    }

    // Folds one batch into the pending list that the member pointer selects, so one body serves
    // both chat lists and the queue. An empty optional means the channel closed: the source goes
    // quiet and the loop carries on with the others.
    template <class T>
    void take(std::optional<diff::Batch<T>> changes, Source<T> &source, Kept<T> Pending::*list) {
        if (!changes) {
            source.close();
            return;
        }
        // Done first because the batch is moved away below and over_cap needs the length after it.
        source.follow(*changes);
        if (auto pending = core_.pending()) {
            auto &kept = (***pending).*list;
            kept.keep(std::move(*changes));
            if (over_cap(kept, source.length)) {
                // The kept changes can go, as renew is about to put the list's full rows in their
                // place.
                kept = Kept<T>();
                source.owed = true;
            }
        }
        core_.observer_->changed();
    }

    // A list whose kept changes outgrew it is read anew with a subscription of its own: its first rows
    // and its later changes come from one registration, so that none is lost or taken twice.
    asio::awaitable<void> renew_owed() {
        // The shown length is read here, not when the list was marked, so the new subscription
        // uses the latest value.
        if (list_.owed) {
            const wemb_store::chats::ChatList chats{false, core_.chats_shown_.get()};
            co_await renew(list_, list_observer_, chats, &Pending::conversations);
        }
        if (archive_.owed) {
            const wemb_store::chats::ChatList archived{true, core_.chats_shown_.get()};
            co_await renew(archive_, archive_observer_, archived, &Pending::archived);
        }
        if (queue_.owed) {
            const wemb_store::outbox::Queue queue;
            co_await renew(queue_, queue_observer_, queue, &Pending::queue);
        }
        // view_changed replaces window_ with a new Source, which clears its owed mark as well.
        if (window_.owed)
            co_await view_changed();
    }

    template <class T, class Q>
    asio::awaitable<void> renew(Source<T> &source, std::shared_ptr<wemb_store::live::Refresh> &observer,
                                Q query, Kept<T> Pending::*list) {
        auto live = co_await core_.store_.observe(*runtime::pool(), query);
        if (!live) {
            // The next pull reads every list anew instead.
            source.owed = false;
            // Makes the next pull go through start_over. With owed cleared, the loop does not try
            // again on every event; the old subscription stays in place and goes on delivering.
            core_.pending_->reset_owed = true;
            core_.observer_->changed();
            co_return;
        }
        // Assigning drops the old channel with any batch still unread in it, so a change already
        // in the new rows is not applied a second time. The new Source also starts with owed
        // false.
        source = Source<T>(std::move(live->changes), live->rows.size());
        observer = std::move(live->observer);
        if (auto pending = core_.pending())
            ((***pending).*list).reset(std::move(live->rows));
        core_.observer_->changed();
    }

    asio::awaitable<void> view_changed() {
        // One copy serves the whole method, so the query, the history and window_chat_ agree even
        // if the cell changes during the wait; such a change wakes the loop again.
        const View view = core_.view_.get();
        std::optional<wemb_store::live::Live<v1::Message>> live;
        // A view without a window and a failed subscription end alike: live stays empty, and the
        // history goes out without rows.
        if (auto window = view.window()) {
            auto subscribed = co_await core_.store_.observe(*runtime::pool(), *window);
            if (subscribed)
                live.emplace(std::move(*subscribed));
        }
        // The old window's live query ends with its observer.
        window_ = Source<v1::Message>();
        window_observer_.reset();
        window_chat_.reset();
        HistoryChanges history;
        history.conversation_id = view.chat;
        if (live) {
            // Counted before the rows are moved into the history.
            const auto length = live->rows.size();
            history.messages.reset(std::move(live->rows));
            window_ = Source<v1::Message>(std::move(live->changes), length);
            window_observer_ = std::move(live->observer);
            window_chat_ = view.chat;
        }
        // The history is replaced, not added to, so that changes of the old window do not mix with
        // rows of the new one.
        if (auto pending = core_.pending())
            (***pending).history = std::move(history);
        core_.observer_->changed();
    }

    void window_changed(std::optional<diff::Batch<v1::Message>> changes) {
        if (!changes) {
            window_.close();
            return;
        }
        if (!window_chat_)
            return;
        // The count follows each batch, even one that keep_history turns down, since the
        // subscribed window did change.
        window_.follow(*changes);
        const View view = core_.view_.get();
        bool kept = false;
        if (auto pending = core_.pending()) {
            auto &history = (***pending).history;
            // The view may already have moved on, say to chat 8 while this window still belongs to
            // chat 5, so both ids are passed in. The result tells whether the batch was taken.
            kept = keep_history(history, view.chat, *window_chat_, std::move(*changes));
            // The oversized history is dropped whole; renew_owed rebuilds it through view_changed
            // in the same turn of the loop.
            if (kept && over_cap(history->messages, window_.length)) {
                history.reset();
                window_.owed = true;
            }
        }
        // A batch that was not taken leaves nothing new to pull, so nobody is woken.
        if (kept)
            core_.observer_->changed();
    }

    // False when the broadcast closed.
    asio::awaitable<bool> event(std::expected<wemb_net::client::Event, wemb_runtime::BroadcastError> item) {
        namespace ev = wemb_net::client::event;
        if (!item) {
            if (std::holds_alternative<wemb_runtime::Closed>(item.error()))
                co_return false;
            core_.observer_->changed(); // lost pushes: a wake-up only
            co_return true;
        }
        v1::ServerFrame frame;
        auto &e = *item;
        if (std::holds_alternative<ev::Ready>(e)) {
            // Awaited before the wake-up, so that a pull prompted by it comes after the refresh.
            co_await refresh_extras(core_);
            core_.observer_->changed();
            co_return true;
        }
        // These events go straight to the observer as frames. They bypass Pending, so they are not
        // merged and a later pull does not repeat them.
        if (auto *changed = std::get_if<ev::Changed>(&e)) {
            *frame.mutable_changed() = std::move(*changed->record);
        } else if (auto *typing = std::get_if<ev::Typing>(&e)) {
            *frame.mutable_typing() = std::move(typing->record);
        } else if (auto *presence = std::get_if<ev::Presence>(&e)) {
            *frame.mutable_presence() = std::move(presence->record);
        } else if (auto *stories = std::get_if<ev::Stories>(&e)) {
            *frame.mutable_stories() = std::move(*stories->record);
        } else if (auto *present = std::get_if<ev::AppPresent>(&e)) {
            *frame.mutable_app_present() = std::move(present->record);
        } else if (auto *call = std::get_if<ev::Call>(&e)) {
            *frame.mutable_call() = std::move(*call->record);
            // The frame goes out first, so the observer does not wait for refresh_calls; the
            // wake-up follows once that is done.
            core_.observer_->frame(std::move(frame));
            co_await refresh_calls(core_);
            core_.observer_->changed();
            co_return true;
        }
        core_.observer_->frame(std::move(frame));
        co_return true;
    }

    // Declared first and so built first: the readers below are subscribed through it.
    ChatCore core_;
    Source<wemb_store::chats::ChatRow> list_;
    Source<wemb_store::chats::ChatRow> archive_;
    Source<wemb_store::outbox::Queued> queue_;
    Source<v1::Message> window_;
    // Holding an observer keeps its live query running, so each must be replaced together with its
    // Source.
    std::shared_ptr<wemb_store::live::Refresh> list_observer_;
    std::shared_ptr<wemb_store::live::Refresh> archive_observer_;
    std::shared_ptr<wemb_store::live::Refresh> queue_observer_;
    std::shared_ptr<wemb_store::live::Refresh> window_observer_;
    // The chat of the subscribed window, which can lag behind the view's chat until view_changed
    // runs; empty while there is no window.
    std::optional<std::int64_t> window_chat_;
    wemb_runtime::WatchReader<bool> stopped_;
    wemb_runtime::WatchReader<View> view_;
    wemb_runtime::WatchReader<std::uint64_t> chats_shown_;
    wemb_runtime::WatchReader<wemb_net::client::Status> connection_;
    wemb_runtime::WatchReader<wemb_sync::engine::Status> sync_;
    wemb_runtime::Subscriber<wemb_net::client::Event> events_;
};

// All the subscriptions are made before the task is spawned, so a failure returns with no task
// running, and the earlier subscriptions end with the local values.
asio::awaitable<ChatResult<void>> ChatCore::observe() {
    auto &pool = *runtime::pool();
    // Read once, so that both chat lists start at the same length.
    const std::uint64_t shown = chats_shown_.get();
    auto list = co_await store_.observe(pool, wemb_store::chats::ChatList{false, shown});
    if (!list)
        co_return std::unexpected(ChatError::from(list.error()));
    auto archive = co_await store_.observe(pool, wemb_store::chats::ChatList{true, shown});
    if (!archive)
        co_return std::unexpected(ChatError::from(archive.error()));
    auto queue = co_await store_.observe(pool, wemb_store::outbox::Queue{});
    if (!queue)
        co_return std::unexpected(ChatError::from(queue.error()));
    // The rows are copied, because the Feed still takes its starting lengths from the originals
    // below.
    if (auto pending = this->pending()) {
        auto &p = ***pending;
        p.conversations.reset(list->rows);
        p.archived.reset(archive->rows);
        p.queue.reset(queue->rows);
    }
    // Subscribed before the task starts, so that a stop right after the opening is seen.
    auto stopped = stopped_.subscribe();
    auto feed = std::make_unique<Feed>(*this, std::move(*list), std::move(*archive), std::move(*queue));
    auto task = wemb_runtime::spawn(runtime::runtime().executor(), Feed::run(std::move(feed)));
    supervise(*this, std::move(task), std::move(stopped));
    co_return ChatResult<void>();
}

ChatResult<std::unique_ptr<PendingCell::Guard>> ChatCore::pending() const {
    return pending_->lock();
}

asio::awaitable<ChatResult<std::string>> ChatCore::changes() const {
    co_return co_await on_core(changes_on_runtime());
}

asio::awaitable<ChatResult<std::string>> ChatCore::changes_on_runtime() const {
    // Whole lists are still due from an earlier failure, so they are loaded before anything is
    // taken. If that fails again the flag stays set, and the next pull retries.
    if (pending_->reset_owed) {
        auto reset = co_await start_over();
        if (!reset)
            co_return std::unexpected(reset.error());
        pending_->reset_owed = false;
    }
    // The swap leaves an empty Pending for the Feed to go on filling, and the inner scope frees
    // the lock before the waits that encoding needs.
    Pending taken;
    {
        auto pending = this->pending();
        if (!pending)
            co_return std::unexpected(pending.error());
        std::swap(taken, ***pending);
    }
    auto text = co_await encode_changes(std::move(taken));
    if (text)
        co_return text;
    // The taken changes are lost; the next pull delivers the whole lists again.
    auto reset = co_await start_over();
    if (!reset) {
        // Owed until a pull manages it, so that the lists never drift from the database.
        pending_->reset_owed = true;
        co_return std::unexpected(reset.error());
    }
    // The encoding error is still what this pull returns; the lists just reloaded wait for the
    // next one.
    co_return text;
}

asio::awaitable<ChatResult<std::string>> ChatCore::encode_changes(Pending taken) const {
    // The keys are gathered while taken is whole; encode_sections consumes it further down.
    auto keys = queue_keys(taken.queue.changes());
    auto read =
        co_await batch_read(store_, *runtime::pool(), std::move(keys), view_.get(), chats_shown_.get());
    if (!read)
        co_return std::unexpected(ChatError::from(read.error()));
    auto sections = encode_sections(std::move(taken), read->uploads_by_key, chat::schema());
    if (!sections)
        co_return std::unexpected(sections.error());
    auto connection = connection_json();
    auto sync = sync_json();
    // Locked after the last co_await: a coroutine can resume on another thread, and a std::mutex
    // must be released by the thread that took it. The lock is held while write_batch reads the
    // folders and spaces.
    std::lock_guard lock(extras_->mutex);
    co_return write_batch(std::move(*sections), batch_cursor(*read), std::move(connection), std::move(sync),
                          extras_->value.folders, extras_->value.spaces, read->beyond);
}

// Replaces Pending with whole lists read from the database in a single job. The Feed's
// subscriptions are left as they are.
asio::awaitable<ChatResult<void>> ChatCore::start_over() const {
    struct Lists {
        std::vector<wemb_store::chats::ChatRow> chats;
        std::vector<wemb_store::chats::ChatRow> archived;
        std::vector<wemb_store::outbox::Queued> queue;
        std::vector<v1::Message> window;
    };
    // The cells are read here and passed by value, so the job works with one fixed view and
    // length.
    const View view = view_.get();
    const std::uint64_t shown = chats_shown_.get();
    auto job = [view, shown](Connection &conn) -> wemb_store::Result<Lists> {
        Lists lists;
        const wemb_store::chats::ChatList chats{false, shown}, archived{true, shown};
        lists.chats = WEMB_TRY(chats.run(conn));
        lists.archived = WEMB_TRY(archived.run(conn));
        lists.queue = WEMB_TRY(wemb_store::outbox::list(conn));
        if (auto window = view.window())
            lists.window = WEMB_TRY(window->run(conn));
        return lists;
    };
    auto read = co_await store_.read(*runtime::pool(), std::move(job));
    if (!read)
        co_return std::unexpected(ChatError::from(read.error()));
    auto pending = this->pending();
    if (!pending)
        co_return std::unexpected(pending.error());
    Pending fresh;
    fresh.conversations.reset(std::move(read->chats));
    fresh.archived.reset(std::move(read->archived));
    fresh.queue.reset(std::move(read->queue));
    HistoryChanges history;
    history.conversation_id = view.chat;
    // With a chat in view the messages are reset even if no rows were found, which replaces what
    // was shown before; without one the history carries no reset.
    if (view.chat)
        history.messages.reset(std::move(read->window));
    fresh.history = std::move(history);
    ***pending = std::move(fresh);
    co_return ChatResult<void>();
}

void ChatCore::show_from(std::int64_t chat, std::optional<std::int64_t> message) const {
    if (!message)
        return;
    // Under the cell's lock: only a step back in time for the focused chat wakes anybody.
    view_.update([&](View &view) {
        // With from at 500, message 400 moves it to 400, while 500 or 600 changes nothing; an
        // unset from takes any message. Another chat's request is ignored. Returning false tells
        // update that nothing changed.
        if (view.chat != chat || (view.from && *view.from <= *message))
            return false;
        view.from = message;
        return true;
    });
}

asio::awaitable<ChatResult<bool>> ChatCore::show_if_kept(std::int64_t chat, std::int64_t message) const {
    // The window then reaches the message with 20 older ones around it.
    auto job = [chat, message](Connection &conn) -> wemb_store::Result<std::optional<std::int64_t>> {
        // A message the store does not hold must not move the window. reveal takes the resulting
        // false as its cue to fetch an older page.
        if (!WEMB_TRY(wemb_store::messages::has(conn, chat, message)))
            return std::nullopt;
        return wemb_store::messages::before(conn, chat, message, 20);
    };
    auto found = co_await store_.read(*runtime::pool(), std::move(job));
    if (!found)
        co_return std::unexpected(ChatError::from(found.error()));
    if (!*found)
        co_return false;
    // True means the message is in the store. It is returned even when show_from changed nothing,
    // because the window already reached that far or another chat is in view.
    show_from(chat, **found);
    co_return true;
}

} // namespace wemb_core::chat
