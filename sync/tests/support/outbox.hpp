#pragma once

// What the outbox tests add to the sync harness: a runtime of their own to run a coroutine body on,
// an outbox over the harness's database and client settings, and a server whose responder may withhold
// an answer.

#include "net/client.hpp"
#include "net/tests/scripted_server.hpp"
#include "proto/codec.hpp"
#include "runtime/runtime.hpp"
#include "runtime/timeout.hpp"
#include "store/outbox.hpp"
#include "store/store.hpp"
#include "store/tests/support.hpp"
#include "sync/send_actor.hpp"
#include "sync/tests/support/harness.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>

namespace wemb_sync::send::testing {

namespace asio = boost::asio;
namespace v1 = wemb_proto::v1;
using namespace std::chrono_literals;

using wemb_store::testing::TempDir;
using wemb_store::testing::test_key;

// "0000000n-0000-4000-8000-00000000000n"-style keys that pass the key check.
inline std::string key(int n) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08x-0000-4000-8000-%012x", n, n);
    return buf;
}

inline Op text_send(std::int64_t chat, const std::string &k, std::string text = "hi") {
    Op op;
    auto *s = op.mutable_send();
    s->set_conversation_id(chat);
    s->set_client_message_id(k);
    s->set_text(std::move(text));
    return op;
}

inline v1::Message message_for(std::int64_t chat, std::int64_t id, const std::string &k) {
    v1::Message m;
    m.set_id(id);
    m.set_conversation_id(chat);
    m.set_client_message_id(k);
    m.set_text("m");
    return m;
}

inline wemb_store::outbox::Upload
upload_of(std::string id, std::string file,
          wemb_store::outbox::UploadKind kind = wemb_store::outbox::UploadKind::Media,
          std::optional<std::string> meta = std::nullopt) {
    wemb_store::outbox::Upload u;
    u.id = std::move(id);
    u.kind = kind;
    u.file = std::move(file);
    u.meta = std::move(meta);
    return u;
}

inline Outgoing outgoing_of(Op op, std::vector<wemb_store::outbox::Upload> uploads = {},
                            std::optional<std::string> manifest = std::nullopt) {
    Outgoing out;
    out.op = std::move(op);
    out.uploads = std::move(uploads);
    out.manifest = std::move(manifest);
    return out;
}

// The server's answer to one request: a response frame, or nothing to withhold it.
using Responder = std::function<std::optional<v1::Response>(const v1::ClientFrame &)>;

inline v1::Response ack_send(const v1::ClientFrame &f, std::int64_t id) {
    v1::Response r;
    *r.mutable_send()->mutable_message() =
        message_for(f.send().conversation_id(), id, f.send().client_message_id());
    return r;
}

inline v1::Response refuse(int code, std::string text) {
    v1::Response r;
    r.mutable_error()->set_code(code);
    r.mutable_error()->set_message(std::move(text));
    return r;
}

// A runtime, a pool, a database and a client whose server answers through a responder.
class Harness {
public:
    explicit Harness(std::filesystem::path dir = {}, std::size_t pool_threads = 2)
        : owned_(dir.empty() ? std::make_unique<TempDir>() : nullptr),
          dir_(owned_ ? owned_->path() : std::move(dir)), runtime_("core", 2),
          pool_(std::make_shared<wemb_runtime::BlockingPool>("outbox-pool", pool_threads)) {
        store_.emplace(wemb_sync::testing::open_test_store(dir_));
        config.folder = dir_ / "outbox";
        config.send_timeout = 2s;
        config.attachment_timeout = 2s;
        config.album_timeout = 2s;
        config.album_item_timeout = 100ms;
    }

    ~Harness() {
        // Jobs and the actor go with the runtime; the pool first delivers what it runs.
        pool_.reset();
    }

    // Runs the body on the runtime and waits for it.
    // Runs the body on the runtime and waits for it, then for the actors it started and the client to
    // end: a task still running when the runtime goes would outlive its timers.
    void run(std::function<asio::awaitable<void>(Harness &)> body) {
        auto done = asio::co_spawn(runtime_.make_strand(), body(*this), asio::use_future);
        ASSERT_EQ(done.wait_for(30s), std::future_status::ready) << "the test body hung";
        done.get();
        std::vector<wemb_runtime::WatchReader<bool>> actors = std::move(actors_);
        actors_.clear();
        std::optional<wemb_runtime::WatchReader<wemb_net::client::Status>> status;
        if (client_) {
            status = client_->status;
            client_.reset();
        }
        auto ended = asio::co_spawn(
            runtime_.make_strand(),
            [](std::vector<wemb_runtime::WatchReader<bool>> actors,
               std::optional<wemb_runtime::WatchReader<wemb_net::client::Status>> status)
                -> asio::awaitable<void> {
                for (auto &actor : actors)
                    for (;;) {
                        auto open = co_await wemb_runtime::with_timeout(actor.changed(), 5s);
                        if (!open || !*open)
                            break;
                    }
                if (status)
                    for (;;) {
                        auto open = co_await wemb_runtime::with_timeout(status->changed(), 5s);
                        if (!open || !*open)
                            break;
                    }
            }(std::move(actors), std::move(status)),
            asio::use_future);
        ASSERT_EQ(ended.wait_for(15s), std::future_status::ready) << "an actor did not end";
        ended.get();
    }

    wemb_net::client::Config client_config() const { return wemb_sync::testing::fast_net_config(); }

    // A client that is not started: it stays offline.
    wemb_net::client::ChatClient client() {
        if (!client_)
            client_.emplace(
                wemb_net::client::ChatClient::spawn(runtime_.executor(), client_config(), server_, server_));
        return *client_;
    }

    // Starts the client, accepts its link, answers ready with `features` and then answers every
    // request through `responder` until the link closes.
    asio::awaitable<bool> connect(std::vector<std::string> features, Responder responder) {
        auto c = client();
        c.start();
        auto conn = co_await server_->accept();
        if (!conn)
            co_return false;
        auto identify = co_await conn->read();
        if (!identify || !identify->has_identify())
            co_return false;
        v1::ServerFrame ready;
        ready.mutable_ready()->set_user_id(42);
        for (auto &f : features)
            ready.mutable_ready()->add_features(f);
        conn->send(ready);
        auto shared = std::make_shared<wemb_net::testing::ServerConn>(std::move(*conn));
        asio::co_spawn(runtime_.executor(), serve(shared, std::move(responder)), asio::detached);
        conns_.push_back(shared);
        // Wait until the client says it is connected.
        auto reader = c.status;
        for (int i = 0; i < 500; ++i) {
            auto s = reader.get();
            if (s.state == wemb_net::client::State::Connected && s.session)
                co_return true;
            co_await wemb_runtime::with_timeout(reader.changed(), 10ms);
        }
        co_return false;
    }

    // Every request the server received, in order.
    std::vector<v1::ClientFrame> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    asio::awaitable<std::expected<Outbox, OutboxError>> start(std::shared_ptr<Uploader> uploader = nullptr) {
        auto box = co_await Outbox::start(client(), *store_, std::move(uploader), config, pool_);
        if (box)
            actors_.push_back(box->alive());
        co_return box;
    }

    Context context(std::shared_ptr<Uploader> uploader = nullptr) {
        return Context{client(), *store_, std::move(uploader), config, pool_};
    }

    template <class F> auto write(F f) { return store_->write_blocking(std::move(f)); }
    template <class F> auto read(F f) { return store_->read_blocking(std::move(f)); }

    std::vector<wemb_store::outbox::Queued> rows() {
        auto r = read([](wemb_store::Connection &c) { return wemb_store::outbox::list(c); });
        return r ? *r : std::vector<wemb_store::outbox::Queued>{};
    }

    // Waits until `ok` holds of the rows, or the limit passes.
    asio::awaitable<bool> until(std::function<bool(const std::vector<wemb_store::outbox::Queued> &)> ok,
                                std::chrono::milliseconds limit = 5s) {
        return wemb_sync::testing::eventually([this, ok = std::move(ok)] { return ok(rows()); }, limit);
    }

    static asio::awaitable<void> sleep(std::chrono::milliseconds d) { return wemb_sync::testing::sleep(d); }

    const std::filesystem::path &dir() const { return dir_; }
    wemb_store::Store &store() { return *store_; }
    wemb_runtime::BlockingPool &pool() { return *pool_; }
    const std::shared_ptr<wemb_runtime::BlockingPool> &pool_handle() const { return pool_; }
    wemb_runtime::Runtime &runtime() { return runtime_; }
    const std::shared_ptr<wemb_net::testing::ScriptedServer> &server() const { return server_; }

    OutboxConfig config;

private:
    std::vector<wemb_runtime::WatchReader<bool>> actors_;
    asio::awaitable<void> serve(std::shared_ptr<wemb_net::testing::ServerConn> conn, Responder responder) {
        for (;;) {
            auto frame = co_await conn->read(60s);
            if (!frame)
                co_return;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(*frame);
            }
            if (auto answer = responder(*frame)) {
                answer->set_id(frame->id());
                v1::ServerFrame out;
                *out.mutable_response() = std::move(*answer);
                conn->send(out);
            }
        }
    }

    // A folder of its own, or the one an earlier harness left, which stays.
    std::unique_ptr<TempDir> owned_;
    std::filesystem::path dir_;
    wemb_runtime::Runtime runtime_;
    std::shared_ptr<wemb_runtime::BlockingPool> pool_;
    std::optional<wemb_store::Store> store_;
    std::shared_ptr<wemb_net::testing::ScriptedServer> server_ =
        std::make_shared<wemb_net::testing::ScriptedServer>();
    std::optional<wemb_net::client::ChatClient> client_;
    std::vector<std::shared_ptr<wemb_net::testing::ServerConn>> conns_;
    mutable std::mutex mutex_;
    std::vector<v1::ClientFrame> requests_;
};

// An uploader whose answers the test sets per upload id; counts its calls.
class FakeUploader : public Uploader {
public:
    std::function<UploadResult(const UploadJob &)> answer = [](const UploadJob &) { return UploadResult{}; };
    std::atomic<int> calls{0};
    std::mutex mutex;
    std::vector<std::string> ids;

    asio::awaitable<UploadResult> upload(UploadJob job) override {
        ++calls;
        {
            std::lock_guard lock(mutex);
            ids.push_back(job.id);
        }
        co_return answer(job);
    }
};

} // namespace wemb_sync::send::testing
