/*
 * Runs a coroutine test body on the runtime while the test's own thread waits, then ends the
 * outboxes and the client before it returns. connect() turns an accepted link into a Responder
 * whose loop runs beside the body, so the request log and the handler each have a mutex. Outboxes
 * share the harness's client, store and pool; run() keeps a reader per started outbox to wait for
 * its end.
 */
#include "sync/tests/support/harness.hpp"

#include "runtime/task.hpp"
#include "runtime/tests/wait.hpp"
#include "runtime/timeout.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <stdexcept>
#include <thread>

namespace wemb_sync::testing {

namespace {

// Longer than the short timers whose firing the tests rule out: the client's reconnect steps (20 ms at
// most), the engine's list gap and draft delay of most tests (20 and 60 ms) and the outbox's album
// item time-out (100 ms).
constexpr auto kQuiet = 150ms;

// Waits until every publisher of the cell is gone.
template <class T> asio::awaitable<void> closed(wemb_runtime::WatchReader<T> reader) {
    for (;;) {
        // Each published value starts a new 5 s limit; the loop ends when changed() yields false
        // or when a limit runs out.
        auto open = co_await wemb_runtime::with_timeout(reader.changed(), 5s);
        if (!open || !*open)
            co_return;
    }
}

} // namespace

wemb_store::Store open_test_store(const std::filesystem::path &folder) {
    auto store = wemb_store::Store::open(folder / "core.db", wemb_store::testing::test_key());
    if (!store)
        throw std::runtime_error("the test database did not open: " + store.error().message());
    return std::move(*store);
}

// Relies on the members' order of declaration: owned_ tests folder before dir_ moves it away, and
// store opens in the finished dir_. Destruction runs backwards, so the store member goes before a
// temporary folder does.
Database::Database(std::filesystem::path folder)
    : owned_(folder.empty() ? std::make_unique<TempDir>() : nullptr),
      dir_(owned_ ? owned_->path() : std::move(folder)), store(open_test_store(dir_)) {}

std::size_t Responder::count(v1::ClientFrame::OpCase op) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto &r : requests_)
        n += r.op_case() == op ? 1 : 0;
    return n;
}

bool Responder::push(const v1::Changed &changed) const {
    v1::ServerFrame frame;
    *frame.mutable_changed() = changed;
    return conn_.send(frame);
}

bool Responder::push_ready(std::int64_t user, const std::vector<std::string> &features) const {
    v1::ServerFrame frame;
    frame.mutable_ready()->set_user_id(user);
    for (const auto &f : features)
        frame.mutable_ready()->add_features(f);
    return conn_.send(frame);
}

asio::awaitable<void> Responder::serve() {
    for (;;) {
        auto frame = co_await conn_.read(60s);
        if (!frame)
            co_return;
        {
            // Logged before the handler runs and under a separate mutex: a test can see the
            // request through count() while the handler still blocks on it.
            std::lock_guard lock(mutex_);
            requests_.push_back(*frame);
        }
        // Not nullopt, which means withheld: once run() has cleared the handlers, a late request
        // still gets a reply.
        std::optional<v1::Response> answer = v1::Response();
        {
            // Held through the call, so that a cleared handler is never running afterwards.
            std::lock_guard calling(handler_mutex_);
            // A handler must not call set_handler() on its own responder, since the mutex is
            // already held here and is not recursive.
            if (handler_)
                answer = handler_(*frame);
        }
        if (!answer)
            continue;
        v1::ServerFrame reply;
        *reply.mutable_response() = std::move(*answer);
        // Set after the assignment above, which replaces the whole response; an id from the
        // handler is overwritten.
        reply.mutable_response()->set_id(frame->id());
        conn_.send(reply);
    }
}

wemb_net::client::Config fast_net_config() {
    wemb_net::client::Config c;
    c.capabilities = {"resume"};
    c.request_timeout = 2s;
    c.first_wait = 1ms;
    c.first_spread = 1ms;
    c.step_wait = 5ms;
    // quiet() counts on this cap: its 150 ms must outlast a reconnect step.
    c.max_wait = 20ms;
    c.jitter = 1ms;
    return c;
}

Harness::Harness(std::filesystem::path dir, std::size_t pool_threads)
    : runtime_("core", 2), ex(runtime_.executor()),
      pool(std::make_shared<wemb_runtime::BlockingPool>("db", pool_threads)), db(std::move(dir)) {
    outbox_config.folder = db.dir() / "outbox";
    // No test waits for a send's time-out to pass: long enough that an answer is never late, even
    // under ThreadSanitizer on a loaded machine, and short enough that a lost one ends the test.
    outbox_config.send_timeout = 60s;
    outbox_config.attachment_timeout = 60s;
    outbox_config.album_timeout = 60s;
    outbox_config.album_item_timeout = 100ms;
}

Harness::~Harness() {
    // Jobs and actors go with the runtime; the pool first delivers what it runs.
    pool.reset();
}

void Harness::run(std::function<asio::awaitable<void>(Harness &)> body) {
    // The coroutine of a lambda reads its captures through the closure object, so body has to stay
    // in this frame until the future is ready.
    auto done = asio::co_spawn(runtime_.make_strand(), body(*this), asio::use_future);
    ASSERT_EQ(done.wait_for(60s), std::future_status::ready) << "the test body hung";
    done.get();
    // The body's handlers are gone; links still open must not call into them.
    for (auto &r : responders_)
        r->set_handler(nullptr);
    auto outboxes = std::exchange(outboxes_, {});
    std::optional<wemb_runtime::WatchReader<wemb_net::client::Status>> status;
    if (client_) {
        // Copied before the reset, since the harness then has no other way to see the client end.
        status = client_->status;
        client_.reset();
    }
    // The lambda captures nothing: its closure dies with this statement, while its parameters are
    // moved into the coroutine's frame and last as long as that runs.
    auto ended = asio::co_spawn(
        runtime_.make_strand(),
        [](std::vector<wemb_runtime::WatchReader<bool>> outboxes,
           std::optional<wemb_runtime::WatchReader<wemb_net::client::Status>> status)
            -> asio::awaitable<void> {
            for (auto &outbox : outboxes)
                co_await closed(outbox);
            if (status)
                co_await closed(*status);
        }(std::move(outboxes), std::move(status)),
        asio::use_future);
    ASSERT_EQ(ended.wait_for(15s), std::future_status::ready) << "an outbox or the client did not end";
    ended.get();
}

wemb_net::client::ChatClient Harness::client(wemb_net::client::Config config) {
    // Only the config of the call that spawns the client counts. connect(), start_outbox() and
    // outbox_context() call this with the default, so a test with its own config must call it
    // before them.
    if (!client_)
        client_.emplace(wemb_net::client::ChatClient::spawn(ex, std::move(config), server, server));
    return *client_;
}

asio::awaitable<std::shared_ptr<Responder>> Harness::connect(std::vector<std::string> features,
                                                             Handler handler, std::int64_t user) {
    auto c = client();
    c.start();
    auto conn = co_await server->accept();
    if (!conn) {
        // The ASSERT macros of gtest use a plain return, which a coroutine cannot contain; hence a
        // recorded failure and a null result that the caller has to check.
        ADD_FAILURE() << "the client did not connect";
        co_return nullptr;
    }
    auto identify = co_await conn->read();
    if (!identify || !identify->has_identify()) {
        ADD_FAILURE() << "the client did not identify itself";
        co_return nullptr;
    }
    auto responder = std::make_shared<Responder>(std::move(*conn));
    responders_.push_back(responder);
    responder->set_handler(std::move(handler));
    wemb_runtime::spawn(
        ex, [](std::shared_ptr<Responder> r) -> asio::awaitable<void> { co_await r->serve(); }(responder));
    responder->push_ready(user, features);
    auto status = c.status;
    // Waits for a change in short looks, so that a look that took seconds shows a stop of the process.
    constexpr std::chrono::milliseconds kLook = 100ms;
    wemb_runtime::testing::RunningDeadline guard(10s, kLook);
    for (;;) {
        auto s = status.get();
        if (s.state == wemb_net::client::State::Connected && s.session)
            co_return responder;
        if (guard.passed())
            break;
        auto changed = co_await wemb_runtime::with_timeout(
            status.changed(), std::min<std::chrono::steady_clock::duration>(guard.left(), kLook));
        // An empty result is only a look that timed out, and the state is read again; false means
        // that the status has no publisher left, so no change can come.
        if (changed && !*changed)
            break;
    }
    ADD_FAILURE() << "the client did not reach the connected state";
    co_return nullptr;
}

std::vector<v1::ClientFrame> Harness::requests() const {
    std::vector<v1::ClientFrame> all;
    // Only the logs are locked, not responders_ itself, to which connect() adds: call this from
    // the body or after it has ended.
    for (const auto &r : responders_) {
        auto some = r->requests();
        all.insert(all.end(), some.begin(), some.end());
    }
    return all;
}

asio::awaitable<std::expected<send::Outbox, send::OutboxError>>
Harness::start_outbox(std::shared_ptr<send::Uploader> uploader) {
    auto box = co_await send::Outbox::start(client(), db.store, std::move(uploader), outbox_config, pool);
    // run() waits for the outboxes noted here; one that a test builds from outbox_context() is not
    // among them.
    if (box)
        outboxes_.push_back(box->alive());
    co_return box;
}

send::Context Harness::outbox_context(std::shared_ptr<send::Uploader> uploader) {
    return send::Context{client(), db.store, std::move(uploader), outbox_config, pool};
}

std::vector<wemb_store::outbox::Queued> Harness::queued() {
    auto r = db.read([](wemb_store::Connection &c) { return wemb_store::outbox::list(c); });
    // A failed read gives an empty list, which could satisfy a predicate of until_queued(), but
    // db.read() has failed the test by then.
    return r ? *r : std::vector<wemb_store::outbox::Queued>{};
}

asio::awaitable<bool>
Harness::until_queued(std::function<bool(const std::vector<wemb_store::outbox::Queued> &)> ok,
                      std::chrono::milliseconds limit) {
    return eventually([this, ok = std::move(ok)] { return ok(queued()); }, limit);
}

void run(std::function<asio::awaitable<void>(Harness &)> body) {
    Harness h;
    h.run(std::move(body));
}

asio::awaitable<bool> eventually(std::function<bool()> ok, std::chrono::milliseconds limit) {
    co_return co_await wemb_runtime::testing::eventually(std::move(ok), limit);
}

bool eventually_here(std::function<bool()> ok, std::chrono::milliseconds limit) {
    return wemb_runtime::testing::wait_until(std::move(ok), limit);
}

asio::awaitable<void> quiet() {
    co_await wemb_runtime::testing::co_quiet_for(kQuiet);
}

v1::Message message(std::int64_t chat, std::int64_t id, std::int64_t sender, std::string text) {
    v1::Message m;
    m.set_conversation_id(chat);
    m.set_id(id);
    m.set_sender_id(sender);
    m.set_text(std::move(text));
    // Time follows id, 10 giving 1010, so both sort alike; from id 4294966296 on the sum no longer
    // fits 32 bits and wraps.
    m.set_created_at(static_cast<std::uint32_t>(1000 + id));
    return m;
}

v1::Conversation conversation(std::int64_t id, std::optional<std::string> kind) {
    v1::Conversation c;
    c.set_id(id);
    if (kind)
        c.set_kind(*kind);
    return c;
}

} // namespace wemb_sync::testing
