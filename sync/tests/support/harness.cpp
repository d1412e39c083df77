#include "sync/tests/support/harness.hpp"

#include "runtime/task.hpp"
#include "runtime/timeout.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_future.hpp>

#include <array>
#include <cstdlib>
#include <stdexcept>

namespace wemb_sync::testing {

wemb_store::Store open_test_store(const std::filesystem::path &folder) {
    auto store = wemb_store::Store::open(folder / "core.db", wemb_store::testing::test_key());
    if (!store)
        throw std::runtime_error("the test database did not open: " + store.error().message());
    return std::move(*store);
}

TempStore::TempStore() : store(open_test_store(dir.path())) {}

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
            std::lock_guard lock(mutex_);
            requests_.push_back(*frame);
        }
        v1::ServerFrame reply;
        reply.mutable_response()->set_id(frame->id());
        {
            // Held through the call, so that a cleared handler is never running afterwards.
            std::lock_guard calling(handler_mutex_);
            if (handler_)
                handler_(*frame, *reply.mutable_response());
        }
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
    c.max_wait = 20ms;
    c.jitter = 1ms;
    return c;
}

wemb_net::client::ChatClient Fixture::client() {
    auto c = wemb_net::client::ChatClient::spawn(ex, fast_net_config(), server, server);
    clients.push_back(c.status);
    return c;
}

asio::awaitable<std::shared_ptr<Responder>> Fixture::connect(wemb_net::client::ChatClient &client,
                                                             std::int64_t user,
                                                             std::vector<std::string> features,
                                                             Handler handler) {
    client.start();
    auto conn = co_await server->accept();
    if (!conn) {
        ADD_FAILURE() << "the client did not connect";
        co_return nullptr;
    }
    auto identify = co_await conn->read();
    EXPECT_TRUE(identify && identify->has_identify());
    auto responder = std::make_shared<Responder>(std::move(*conn));
    responders.push_back(responder);
    responder->set_handler(std::move(handler));
    wemb_runtime::spawn(
        ex, [](std::shared_ptr<Responder> r) -> asio::awaitable<void> { co_await r->serve(); }(responder));
    responder->push_ready(user, features);
    auto status = client.status;
    co_await eventually([&] { return status.get().state == wemb_net::client::State::Connected; });
    co_return responder;
}

void run(std::function<asio::awaitable<void>(Fixture &)> body) {
    auto pool = std::make_shared<wemb_runtime::BlockingPool>("db", 2);
    {
        wemb_runtime::Runtime rt("core", 2);
        Fixture fx{rt.executor(), pool, {}, std::make_shared<wemb_net::testing::ScriptedServer>(), {}, {}};
        auto done = asio::co_spawn(rt.make_strand(), body(fx), asio::use_future);
        ASSERT_EQ(done.wait_for(20s), std::future_status::ready) << "the test body hung";
        done.get();
        // The body's scripts are gone; links still open must not call into them.
        for (auto &weak : fx.responders)
            if (auto r = weak.lock())
                r->set_handler(nullptr);
        auto ended = asio::co_spawn(
            rt.make_strand(),
            [](Fixture &f) -> asio::awaitable<void> {
                for (auto &r : f.clients)
                    for (;;) {
                        auto open = co_await wemb_runtime::with_timeout(r.changed(), 5s);
                        if (!open || !*open)
                            break;
                    }
            }(fx),
            asio::use_future);
        ASSERT_EQ(ended.wait_for(10s), std::future_status::ready) << "a client did not end";
    }
}

asio::awaitable<void> sleep(std::chrono::milliseconds d) {
    asio::steady_timer t(co_await asio::this_coro::executor, d);
    co_await t.async_wait(asio::use_awaitable);
}

asio::awaitable<bool> eventually(std::function<bool()> ok, std::chrono::milliseconds limit) {
    auto give_up = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (ok())
            co_return true;
        if (std::chrono::steady_clock::now() >= give_up)
            co_return false;
        co_await sleep(2ms);
    }
}

v1::Message message(std::int64_t chat, std::int64_t id, std::int64_t sender, std::string text) {
    v1::Message m;
    m.set_conversation_id(chat);
    m.set_id(id);
    m.set_sender_id(sender);
    m.set_text(std::move(text));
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
