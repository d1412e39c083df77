#include "model/store.hpp"
#include "model/store_ops_detail.hpp"

#include "base/handed.hpp"
#include "chat-core/runtime.hpp"
#include "media/sealed.hpp"
#include "proto/codec.hpp"
#include "ui-tools/colors.hpp"

#include <QCoreApplication>
#include <QThreadPool>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

namespace wemb::store {

namespace {

constexpr auto kRestartWindow = std::chrono::seconds(600);
// How many frames one turn takes, and for how long, before it lets the event loop run.
constexpr std::size_t kFramesPerTurn = 256;
constexpr auto kFrameTurn = std::chrono::milliseconds(4);
// A batch that changes the history and the chat lists by at least this many records or rows each is
// applied in two parts, a frame apart.
constexpr std::size_t kSplitRecords = 64;
// Long enough for the window to draw a frame: each part's rows are made in a frame of their own.
constexpr auto kFrameApart = std::chrono::milliseconds(16);
// The longest the history waits for the window's next frame: a hidden window, or one that the chat
// lists' part left as it was, draws none.
constexpr auto kFrameLongest = std::chrono::milliseconds(100);

// The records of a section of op records, a reset counted by its rows.
std::size_t records(const Json &ops) {
    if (!ops.is_array())
        return 0;
    std::size_t n = 0;
    for (const auto &op : ops) {
        const Json *reset = op.is_object() ? &at(op, "reset") : nullptr;
        n += reset && reset->is_array() ? reset->size() : 1;
    }
    return n;
}

// Takes the history out of a long batch that changes the chat lists too, with its ready rows and the
// batch's cursor; none for any other batch. The records keep their places: the ready rows still name
// them.
std::shared_ptr<Batch> split_history(Batch &batch) {
    if (!batch.json.is_object())
        return nullptr;
    const Json &history = at(batch.json, "history");
    if (!history.is_object() || records(at(history, "messages")) < kSplitRecords ||
        records(at(batch.json, "conversations")) + records(at(batch.json, "archived")) < kSplitRecords)
        return nullptr;
    Json part = Json::object();
    // Left as null, which no list reads: the other sections stay where they are.
    part["history"] = std::move(batch.json["history"]);
    if (const Json &cursor = at(batch.json, "cursor"); !cursor.is_null())
        part["cursor"] = cursor;
    return std::make_shared<Batch>(std::move(part), std::move(batch.history));
}
// The views are told of a stream of changes at most this often: each telling has them all read again.
constexpr auto kStreamNotify = std::chrono::milliseconds(50);

enum Role : int {
    IdRole = Qt::UserRole + 1,
    KeyRole,
    NameRole,
    TextRole,
    UnreadRole,
    MutedRole,
    PinnedRole,
    GroupRole,
    OnlineRole,
    LastAtRole,
    SenderRole,
    SenderNameRole,
    TimeRole,
    DeliveryRole,
    PendingKeyRole,
    MentionsRole,
};

QHash<int, QByteArray> chat_roles() {
    return {{IdRole, "id"},         {KeyRole, "key"},       {NameRole, "name"},        {TextRole, "preview"},
            {UnreadRole, "unread"}, {MutedRole, "muted"},   {PinnedRole, "pinned"},    {GroupRole, "group"},
            {OnlineRole, "online"}, {LastAtRole, "lastAt"}, {MentionsRole, "mentions"}};
}

QHash<int, QByteArray> message_roles() {
    return {{IdRole, "id"},
            {KeyRole, "key"},
            {TextRole, "text"},
            {SenderRole, "senderId"},
            {SenderNameRole, "senderName"},
            {TimeRole, "time"},
            {DeliveryRole, "delivery"},
            {PendingKeyRole, "pendingKey"}};
}

QVariant chat_data(const Chat &c, std::optional<std::int64_t> me, int role) {
    switch (role) {
    case IdRole:
        return QVariant::fromValue<qint64>(c.id);
    case KeyRole:
        return QStringLiteral("row-%1").arg(c.id);
    case NameRole:
    case Qt::DisplayRole:
        return c.name;
    case TextRole:
        return Lists::preview(me, c);
    case UnreadRole:
        return QVariant::fromValue<qint64>(c.unread);
    case MutedRole:
        return c.is_muted;
    case PinnedRole:
        return c.is_pinned;
    case GroupRole:
        return c.is_group;
    case OnlineRole:
        return c.peer_online;
    case LastAtRole:
        return c.last_at ? QVariant::fromValue<quint32>(*c.last_at) : QVariant();
    case MentionsRole:
        return QVariant::fromValue<qint64>(c.unread_mentions);
    default:
        return {};
    }
}

QVariant message_data(const Message &m, int role) {
    switch (role) {
    case IdRole:
        return QVariant::fromValue<qint64>(m.id);
    case KeyRole:
        return m.key ? QStringLiteral("row-") + qtext(*m.key) : QStringLiteral("row-%1").arg(m.id);
    case TextRole:
    case Qt::DisplayRole:
        return m.text;
    case SenderRole:
        return QVariant::fromValue<qint64>(m.sender_id);
    case SenderNameRole:
        return m.sender_name ? QVariant(*m.sender_name) : QVariant();
    case TimeRole:
        return QVariant::fromValue<quint32>(m.created_at);
    case DeliveryRole:
        return static_cast<int>(m.delivery);
    case PendingKeyRole:
        return m.key ? QVariant(qtext(*m.key)) : QVariant();
    default:
        return {};
    }
}

} // namespace

// The connection task of one generation: the change loop and the frame loop of an installed core.
struct Store::Connect : std::enable_shared_from_this<Store::Connect> {
    std::uint64_t generation = 0;
    Store *store = nullptr;
    // The store owns the core; a task whose core was dropped has nothing left to pull.
    std::weak_ptr<bridge::Core> core;
    std::shared_ptr<bridge::Wake> wake;
    std::shared_ptr<bridge::Frames> frames;
    bool pulling = false;
    bool ended = false;

    // One pull per wake-up; notices that come during a pull leave one wake-up for the next round.
    void woken() {
        if (ended || pulling)
            return;
        if (!wake->take()) {
            if (wake->closed())
                ended = true;
            return;
        }
        auto held = core.lock();
        if (!held) {
            ended = true;
            return;
        }
        pulling = true;
        auto to_ui = store->here<std::shared_ptr<Batch>>(
            [self = shared_from_this()](std::shared_ptr<Batch> batch) { self->pulled(std::move(batch)); });
        // A batch is read where the core hands it over, not on the UI thread: a peer's long record
        // costs the window nothing to parse, a long history nothing to convert.
        held->changes([to_ui = std::move(to_ui)](bridge::ChatResult<std::string> text) {
            std::shared_ptr<Batch> batch;
            if (text) {
                auto parsed = Json::parse(*text, nullptr, false);
                if (!parsed.is_discarded())
                    batch = std::make_shared<Batch>(Batch::prepared(std::move(parsed)));
            }
            to_ui(std::move(batch));
        });
    }

    void pulled(std::shared_ptr<Batch> batch) {
        if (ended) {
            pulling = false;
            return;
        }
        // A long batch of both kinds is applied in two parts, the chat lists first: each list changes
        // whole within its turn, the views hear of the first as of a stream, and input, timers and a
        // frame come between, so that the window does not make the rows of both in one frame. No pull
        // starts before the history is in.
        if (auto history = batch ? split_history(*batch) : nullptr) {
            if (!apply(std::move(batch), true))
                return;
            auto held = std::make_shared<std::shared_ptr<Batch>>(std::move(history));
            after_frame([weak = weak_from_this(), held] {
                if (auto t = weak.lock())
                    t->pulled_rest(std::exchange(*held, nullptr));
            });
            return;
        }
        pulling = false;
        // The core has more already: the views are told as of a stream.
        if (apply(std::move(batch), wake->waiting()))
            woken();
    }

    // Where the window tells of its frames, the next pull waits for the frame that makes the history's
    // rows too: its chat lists would otherwise be made in that same frame.
    void pulled_rest(std::shared_ptr<Batch> history) {
        if (ended || !apply(std::move(history), wake->waiting())) {
            pulling = false;
            return;
        }
        if (!store->next_frame) {
            pulling = false;
            woken();
            return;
        }
        after_frame([weak = weak_from_this()] {
            if (auto t = weak.lock()) {
                t->pulling = false;
                t->woken();
            }
        });
    }

    // Runs `then` once, at the window's next frame or after the longest wait, whichever comes first;
    // without word of the window's frames, a frame's time on.
    void after_frame(std::function<void()> then) {
        if (!store->next_frame) {
            store->wait(kFrameApart, std::move(then));
            return;
        }
        auto once = std::make_shared<std::function<void()>>(std::move(then));
        auto run = [once] {
            if (auto fn = std::exchange(*once, nullptr))
                fn();
        };
        store->next_frame(run);
        store->wait(kFrameLongest, run);
    }

    // False once the store's generation moved on.
    bool apply(std::shared_ptr<Batch> batch, bool more) {
        const bool applied =
            !batch || store->apply_batch(batch->json, generation, &batch->history, &batch->chats, more);
        // A large batch is let go off the UI thread too.
        if (batch)
            QThreadPool::globalInstance()->start(
                wemb_base::handed([batch = std::move(batch)]() mutable { batch.reset(); }));
        if (!applied)
            ended = true;
        return applied;
    }

    // A turn takes a bounded number of frames, for a few milliseconds at most: the core refills the
    // channel from its own thread, so an emptied channel does not end a flood. The views hear once of
    // what the turn's frames changed.
    void frames_ready() {
        if (ended)
            return;
        const auto until = std::chrono::steady_clock::now() + kFrameTurn;
        std::size_t taken = 0;
        bool more = false;
        while (!ended) {
            if (taken == kFramesPerTurn ||
                (taken % 16 == 0 && taken > 0 && std::chrono::steady_clock::now() >= until)) {
                more = true;
                break;
            }
            auto frame = frames->take();
            if (!frame) {
                if (frames->closed())
                    ended = true;
                break;
            }
            ++taken;
            if (!store->take_frame(*frame, generation))
                ended = true;
        }
        if (taken > 0)
            store->frames_taken();
        // The rest waits behind whatever came meanwhile: input, timers, a pulled batch.
        if (more && !ended)
            store->guard_->post([weak = weak_from_this()] {
                if (auto t = weak.lock())
                    t->frames_ready();
            });
    }
};

namespace {

// An opened bridge on its way to the store: its core is stopped unless the store installs it.
struct Arriving {
    bridge::Opened opened;
    bool taken = false;
    explicit Arriving(bridge::Opened o) : opened(std::move(o)) {}
    ~Arriving() {
        if (!taken && opened && opened->core)
            opened->core->stop();
    }
};

} // namespace

Store::Store(bridge::Source source_in, QString name_in, StoreContext context, QObject *parent)
    : QObject(parent), source(std::move(source_in)), clock_(std::move(context.clock)),
      opener_(std::move(context.opener)), animations_(std::move(context.animations)), guard_(Guard::of(this)),
      voice_(std::move(context.voice)), clip_player_(std::move(context.clip_player)),
      decode_(std::move(context.decode)), face_scale_(context.face_scale), retire_(std::move(context.retire)),
      routed_(std::move(context.routed)), media_limits_(std::move(context.media_limits)) {
    if (context.voice_player)
        voice_ = context.voice_player([guard = guard_, this](player::Update update) {
            guard->post([this, update = std::move(update)] { player_update(update); });
        });
    if (!name_in.isEmpty())
        name = std::move(name_in);
    auto me = [this] { return lists.connection.user_id; };
    chats_model_ = new RowsModel(
        chat_roles(), [this] { return lists.chats.size(); },
        [this, me](std::size_t row, int role) { return chat_data(lists.chats[row], me(), role); }, this);
    timeline_model_ = new TimelineModel(
        message_roles(),
        [this](std::size_t row, int role) {
            if (row < lists.messages.size())
                return message_data(lists.messages[row], role);
            auto m = lists.row(row);
            return m ? message_data(*m, role) : QVariant();
        },
        this);
    spaces_model_ = new RowsModel(
        {{IdRole, "id"}, {NameRole, "title"}, {TextRole, "lastText"}, {UnreadRole, "unread"}},
        [this] { return lists.spaces.size(); },
        [this](std::size_t row, int role) -> QVariant {
            const auto &s = lists.spaces[row];
            switch (role) {
            case IdRole:
                return QVariant::fromValue<qint64>(s.id);
            case NameRole:
            case Qt::DisplayRole:
                return s.title;
            case TextRole:
                return s.last_text;
            case UnreadRole:
                return s.unread;
            default:
                return {};
            }
        },
        this);
    lists.watchers = {chats_model_, nullptr, nullptr, spaces_model_, nullptr, timeline_model_};
    start_followers(context.watch_network);
    connect();
}

Store::~Store() {
    guard_->release();
    // Decodes under way would only be dropped.
    stop_photos();
    if (core)
        core->stop();
    // The callers' callbacks run later, on the application, not inside this destructor.
    if (QCoreApplication *app = QCoreApplication::instance())
        for (auto &[id, fail] : unanswered_)
            QMetaObject::invokeMethod(app, std::move(fail), Qt::QueuedConnection);
}

void Store::notify() {
    soon_.reset();
    ++revision_;
    Q_EMIT changed();
}

void Store::notify_soon() {
    if (soon_)
        return;
    const auto now = clock_->now();
    if (!soon_told_ || *soon_told_ > now || now - *soon_told_ >= kStreamNotify) {
        soon_told_ = now;
        notify();
        return;
    }
    soon_ = std::make_unique<Task>();
    soon_->after(*clock_, *soon_told_ + kStreamNotify - now, [this] {
        soon_told_ = clock_->now();
        notify();
    });
}

// --- Opening and reopening -----------------------------------------------------------------------

void Store::connect() {
    ++generation;
    auto task = std::make_shared<Connect>();
    task->generation = generation;
    task->store = this;
    opener_(source, [guard = guard_, task](bridge::Opened opened) {
        auto arriving = std::make_shared<Arriving>(std::move(opened));
        guard->post([task, arriving] { task->store->arrived(arriving->opened, arriving->taken, task); });
    });
}

void Store::arrived(bridge::Opened &opened, bool &taken, std::shared_ptr<Connect> task) {
    if (!opened) {
        if (task->generation != generation)
            return;
        if (link.state == Link::State::Open)
            stopped = true;
        else
            link = Link{Link::State::Failed, opened.error()};
        notify();
        return;
    }
    if (task->generation != generation)
        return; // the arriving core is stopped as it goes
    taken = true;
    bridge::Bridge &bridge = *opened;
    link = Link{Link::State::Open, {}};
    core = bridge.core;
    media = bridge.media;
    if (media) {
        const auto [bytes, days] = media_limits_();
        media->keep_within(bytes, days);
    }
    closing = std::move(bridge.closing);
    wake = bridge.wake;
    task->core = bridge.core;
    task->wake = bridge.wake;
    task->frames = bridge.frames;
    connection_ = task;
    core->can_mark_read(placed && open_chat && !scrolled_away);
    core->focus(open_chat);
    core->chat_active(open_chat.has_value());
    notify();

    core->start();
    core->set_active(true);
    core->app_active(true);
    const auto gen = task->generation;
    core->stopped(here<std::optional<std::string>>([this, gen](std::optional<std::string> text) {
        if (text)
            core_stopped(*text, gen);
    }));
    std::weak_ptr<Connect> weak = task;
    bridge.frames->listen([guard = guard_, weak] {
        guard->post([weak] {
            if (auto t = weak.lock())
                t->frames_ready();
        });
    });
    bridge.wake->listen([guard = guard_, weak] {
        guard->post([weak] {
            if (auto t = weak.lock())
                t->woken();
        });
    });
}

void Store::core_stopped(const std::string &text, std::uint64_t gen) {
    spdlog::error("chat core stopped: {}", text);
    if (gen != generation)
        return;
    const auto now = clock_->now();
    std::erase_if(restarts, [&](Instant at) { return at <= now && now - at >= kRestartWindow; });
    if (restarts.size() > 2) {
        stopped = true;
        notify();
        return;
    }
    restarts.push_back(now);
    spdlog::warn("the chat stopped; opening it again");
    reopen();
}

void Store::reopen() {
    if (auto old = std::exchange(core, nullptr))
        old->stop();
    connection_.reset();
    media.reset();
    wemb::sealed::forget();
    colors::forget();
    closing.reset();
    wake.reset();
    ready = false;
    notify();
    connect();
}

void Store::retry() {
    stopped = false;
    reopen();
}

bool Store::finish(std::chrono::milliseconds limit) {
    if (!core)
        return true;
    // The writes complete on the core's threads, so this thread may wait for them without its loop.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!writes_->idle() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool written = writes_->idle();
    if (!written)
        spdlog::error("the quit went on with a draft or a message not yet kept");

    // Every hold of the core goes before the shutdown waits for the database to be let go, those in
    // answers queued for this thread included: the store takes nothing in from here on, and its queued
    // calls are let go without running.
    guard_->release();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    auto real = core->real();
    ++generation;
    core->stop();
    core.reset();
    connection_.reset();
    media.reset();
    closing.reset();
    if (auto w = std::exchange(wake, nullptr))
        w->close();
    if (!real)
        return written;

    auto result = std::make_shared<std::promise<bool>>();
    auto closed = result->get_future();
    auto body = [](wemb_core::chat::ChatCore core,
                   std::shared_ptr<std::promise<bool>> result) -> boost::asio::awaitable<void> {
        result->set_value(co_await wemb_core::chat::ChatCore::shutdown(std::move(core)));
    };
    boost::asio::co_spawn(wemb_core::runtime::runtime().executor(), body(std::move(*real), result),
                          boost::asio::detached);
    real.reset();
    const bool shut =
        closed.wait_until(std::chrono::steady_clock::now() + limit) == std::future_status::ready &&
        closed.get();
    if (!shut)
        spdlog::error("the chat core did not let go of its database in time");
    return written && shut;
}

// --- Requests ------------------------------------------------------------------------------------

void Store::request(v1::ClientFrame op, std::function<void(bridge::ChatResult<std::string>)> done) {
    op.set_id(0);
    core->request(wemb_proto::encode(op), std::move(done));
}

Answer<ActResult> Store::act(v1::ClientFrame op, QString failure) {
    Answer<ActResult> answer;
    if (!core) {
        answer.complete(std::unexpected(text::tr("Нет соединения")));
        return answer;
    }
    // Kept until the answer settles: a store that goes first completes it with the failure.
    const std::uint64_t id = ++act_serial_;
    unanswered_.emplace(id, [answer, failure] { answer.complete(std::unexpected(failure)); });
    auto settle = [this, id, answer](ActResult result) {
        unanswered_.erase(id);
        answer.complete(std::move(result));
    };
    auto held = core;
    // Decoded where the answer arrives, not on the UI thread; a refusal without words would show as an
    // empty toast, so the caller's text stands in for it.
    auto read = [failure](bridge::ChatResult<std::string> reply) { return read_answer(reply, failure); };
    request(std::move(op),
            read_there(std::move(read), here<ActResult>([this, settle, held](ActResult result) {
                           if (!result) {
                               settle(std::move(result));
                               return;
                           }
                           // Held once, not copied with each hand-over: an answer may hold megabytes.
                           auto kept = std::make_shared<ActResult>(std::move(result));
                           held->refresh(here<bridge::ChatResult<void>>(
                               [settle, kept](bridge::ChatResult<void>) { settle(std::move(*kept)); }));
                       })));
    return answer;
}

void Store::perform(v1::ClientFrame op, QString failure) {
    if (!core)
        return;
    // Read where the answer arrives: an answer of megabytes costs the UI thread only its refusal's words.
    auto read = [failure](bridge::ChatResult<std::string> reply) { return refused_text(reply, failure); };
    request(std::move(op),
            read_there(std::move(read), here<std::optional<QString>>([this](std::optional<QString> text) {
                           if (text)
                               Q_EMIT this->failure(*text);
                       })));
}

// --- The batch follow-up -------------------------------------------------------------------------

bool Store::apply_batch(const Json &batch, std::uint64_t gen, std::vector<ReadyRows<Message>> *converted,
                        std::vector<ReadyRows<Chat>> *chats, bool more) {
    if (gen != generation)
        return false;
    const std::string state_before = lists.connection.state;
    // The last message times of the chat rows the batch replaces, as they were before it; only those of
    // chats someone types in matter, so that a long batch reads its rows again only if one does.
    struct LastAt : ListWatcher {
        LastAt(const std::vector<Chat> &list, ListWatcher *next, const live::Live &live)
            : list(list), next(next), live(live) {}
        void before(const ListChange &change) override {
            const auto *splice = std::get_if<Splice>(&change);
            if (!live.typists.empty())
                for (std::size_t i = splice ? splice->start : 0; i < (splice ? splice->end : list.size());
                     ++i)
                    if (live.typists.contains(list[i].id))
                        was.emplace(list[i].id, list[i].last_at);
            if (next)
                next->before(change);
        }
        void after(const ListChange &change) override {
            if (next)
                next->after(change);
        }
        const std::vector<Chat> &list;
        ListWatcher *next;
        const live::Live &live;
        std::unordered_map<std::int64_t, std::optional<std::uint32_t>> was;
    } last_at(lists.chats, lists.watchers.chats, live);
    struct Restore {
        ListWatcher *&slot;
        ListWatcher *held;
        ~Restore() { slot = held; }
    };

    const auto early = lists.early_history;
    std::vector<ListChange> timeline;
    {
        const Restore restore{lists.watchers.chats, last_at.next};
        lists.watchers.chats = &last_at;
        timeline = lists.apply(batch, converted, chats);
    }
    // Rows the core is slow to read: the chat it named shows empty after a while, as it said.
    if (lists.early_history && lists.early_history != early)
        wait(early_rows, [this, chat = lists.early_history] {
            if (lists.early_history != chat)
                return;
            lists.early_history.reset();
            lists.show_history(chat);
            timeline_model_->show_tail(0, lists.pending_entries().size());
            notify();
        });

    if (media)
        media->session(!lists.connection.media_hosts.empty() && lists.connection.has("encrypted_media"),
                       lists.connection.media_hosts);

    const auto now = clock_->now();
    // A row whose last message time changed is one the batch brought.
    if (!last_at.was.empty())
        each_place(lists.chats_brought, [&](std::size_t i) {
            const Chat &c = lists.chats[i];
            if (const auto it = last_at.was.find(c.id); it != last_at.was.end() && it->second != c.last_at)
                live.typed(c.id, c.last_sender_id, false, now);
        });

    const std::string &state = lists.connection.state;
    bool dropped = false;
    if (state != state_before && state == "connected") {
        load_friends();
        load_stories();
        std::erase_if(photos, [](const auto &p) { return p.second.state == PhotoState::State::Failed; });
    }

    for (auto &n : std::exchange(lists.notices, {}))
        Q_EMIT notice(n.title, n.text, n.chat);

    const auto pending = lists.pending_entries().size();
    if (lists.messages.size() + pending != timeline_model_->rows())
        timeline_model_->show_tail(lists.messages.size(), pending);

    if (state == "connected") {
        if (!ready)
            send_watch(watched_section, true);
        ready = true;
    } else {
        if (ready) {
            live = live::Live{};
            dropped = true;
        }
        ready = false;
    }

    // Rows the batch left as they were already show the live presences, unless those were dropped.
    lay_presence(now, !dropped);
    place_unread();
    follow_pins();
    follow_thread_queue();
    want_colors();

    if (following && !scrolled_away && placed)
        seen_to_end();

    const bool reset = lists.history_replaced ||
                       std::any_of(timeline.begin(), timeline.end(),
                                   [](const ListChange &c) { return std::holds_alternative<Reset>(c); });
    if (reset) {
        auto position = [&](std::optional<std::int64_t> id) -> std::optional<std::size_t> {
            if (!id)
                return std::nullopt;
            for (std::size_t i = 0; i < lists.messages.size(); ++i)
                if (lists.messages[i].id == *id)
                    return i;
            return std::nullopt;
        };
        if (auto i = position(jump_to)) {
            following = false;
            Q_EMIT reveal_row(static_cast<int>(*i));
            scrolled_away = true;
            mark_pending = false;
            if (core)
                core->can_mark_read(false);
            settle_away();
        } else if (auto j = mark_pending ? position(unread_mark) : std::nullopt) {
            following = false;
            Q_EMIT row_to_top(static_cast<int>(*j));
            scrolled_away = true;
        }
    }
    try_jump();
    forget_deleted_media();
    if (more)
        notify_soon();
    else
        notify();
    return gen == generation;
}

// --- Frames --------------------------------------------------------------------------------------

bool Store::apply_frame(const v1::ServerFrame &frame, std::uint64_t gen) {
    const bool current = take_frame(frame, gen);
    frames_taken();
    return current;
}

bool Store::take_frame(const v1::ServerFrame &frame, std::uint64_t gen) {
    if (gen != generation)
        return false;
    const auto now = clock_->now();
    switch (frame.frame_case()) {
    case v1::ServerFrame::kChanged: {
        const auto &c = frame.changed();
        if (c.has_conversation_id()) {
            thread_chat_changed(c.conversation_id());
            preview_chat_changed(c.conversation_id(), c.event());
        }
        if (c.has_conversation_id() && c.has_message_id() && c.event() == "deleted")
            message_deleted(c.conversation_id(), c.message_id());
        break;
    }
    case v1::ServerFrame::kTyping: {
        const auto &t = frame.typing();
        if (lists.connection.user_id && *lists.connection.user_id == t.user_id())
            break;
        // Only who types is shown, and in which order: a sole typist's renewal changes neither.
        const auto chat = live.typists.find(t.conversation_id());
        const bool was = chat != live.typists.end() && chat->second.contains(t.user_id());
        const bool alone = chat == live.typists.end() || chat->second.size() <= std::size_t(was);
        live.typed(t.conversation_id(), t.user_id(), t.typing(), now);
        frame_run_.timed = true;
        frame_run_.shown = frame_run_.shown || was != t.typing() || !alone;
        break;
    }
    case v1::ServerFrame::kPresence: {
        const auto &p = frame.presence();
        const auto user = p.user_id();
        const bool offline_seen = p.has_seen_at() && !p.online();
        if (offline_seen) {
            if (auto it = live.presences.find(user); it != live.presences.end() && it->second.online)
                live.went_offline(user, now);
        } else {
            live.back_online(user);
        }
        live.presences[user] =
            live::Presence{p.online(), offline_seen ? std::optional(p.seen_at()) : std::nullopt};
        frame_run_.users.insert(user);
        frame_run_.timed = true;
        break;
    }
    case v1::ServerFrame::kCall:
        if (frame.call().has_call() && frame.call().call().kind() == "voice")
            voice_news(frame.call().call(), frame.call().event());
        Q_EMIT call_news(frame.call());
        break;
    default:
        break;
    }
    return gen == generation;
}

void Store::frames_taken() {
    const FrameRun run = std::exchange(frame_run_, {});
    const bool laid = !run.users.empty() && lay_presence_of(clock_->now(), run.users);
    if (run.timed)
        follow_live();
    if (laid || run.shown)
        notify_soon();
}

// --- Presence and typing marks -------------------------------------------------------------------

bool Store::lay_one(Chat &c, Instant now) const {
    bool online_shown = c.listed_presence.online;
    std::optional<std::uint32_t> seen = c.listed_presence.seen_at;
    if (auto it = live.presences.find(*c.peer); it != live.presences.end()) {
        online_shown = it->second.online;
        seen = it->second.seen_at;
        if (!online_shown)
            if (auto mark = live.offline_since.find(*c.peer);
                mark != live.offline_since.end() &&
                (mark->second > now || now - mark->second < live::Live::offline_grace)) {
                online_shown = true;
                seen = std::nullopt;
            }
    }
    if (c.peer_online == online_shown && c.peer_seen_at == seen)
        return false;
    c.peer_online = online_shown;
    c.peer_seen_at = seen;
    return true;
}

void Store::lay_presence(Instant now, bool brought) {
    // A row comes showing the presence it was listed with: only a live one changes it.
    if (brought && live.presences.empty())
        return;
    auto lay = [&](std::vector<Chat> &rows, RowsModel *model, const std::vector<Stretch> &stretches) {
        const std::vector<Stretch> all{{0, rows.size()}};
        each_place(brought ? stretches : all, [&](std::size_t i) {
            if (!rows[i].peer || !lay_one(rows[i], now))
                return;
            if (!brought)
                ++presences_laid;
            if (model)
                model->touched(i, i);
        });
    };
    lay(lists.chats, chats_model_, lists.chats_brought);
    lay(lists.archived, nullptr, lists.archived_brought);
}

bool Store::lay_presence_of(Instant now, const std::set<std::int64_t> &users) {
    if (users.empty())
        return false;
    auto &places = peer_places_;
    const auto stamp = std::tuple{lists.chat_batches, lists.chats.data(), lists.chats.size(),
                                  lists.archived.data(), lists.archived.size()};
    // The rows of each peer, found again once a batch changed either list.
    if (places.stamp != stamp) {
        places.at.clear();
        for (const bool archived : {false, true}) {
            const auto &rows = archived ? lists.archived : lists.chats;
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (rows[i].peer)
                    places.at.emplace(*rows[i].peer, std::pair{archived, i});
        }
        places.stamp = stamp;
    }
    bool laid = false;
    for (const std::int64_t user : users) {
        const auto [first, last] = places.at.equal_range(user);
        for (auto it = first; it != last; ++it) {
            const auto [archived, i] = it->second;
            auto &rows = archived ? lists.archived : lists.chats;
            if (i >= rows.size() || rows[i].peer != user || !lay_one(rows[i], now))
                continue;
            laid = true;
            ++presences_laid;
            if (!archived)
                chats_model_->touched(i, i);
        }
    }
    return laid;
}

void Store::follow_live() {
    const auto next = live.next_expiry();
    if (!next) {
        live_timer.reset();
        live_due_.reset();
        return;
    }
    // The wait already set comes first; it sets the next one as it runs.
    if (live_timer && live_due_ && *live_due_ <= *next)
        return;
    live_timer = std::make_unique<Task>();
    live_due_ = *next;
    const auto now = clock_->now();
    const auto wait =
        (*next > now ? *next - now : std::chrono::nanoseconds(0)) + std::chrono::milliseconds(50);
    live_timer->after(*clock_, wait, [this] {
        live_due_.reset();
        const auto at = clock_->now();
        const auto gone = live.expire(at);
        const bool laid = lay_presence_of(at, gone.users);
        follow_live();
        if (laid || !gone.chats.empty())
            notify_soon();
    });
}

} // namespace wemb::store
