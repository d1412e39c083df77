// The chat core's tests over the demo server: a caller on a thread of its own, an observer that
// records, and the lists as the front end would hold them.
#pragma once

#include "chat-core/core.hpp"
#include "demo/server.hpp"
#include "proto/codec.hpp"
#include "runtime/runtime.hpp"
#include "runtime/tests/support.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace wemb_core::chat::testing {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using wemb_runtime::testing::quiet_for;
using wemb_runtime::testing::wait_until;

// Runs one awaited core operation from a thread of the test's own.
class Caller {
public:
    // Starts the operation and gives its future; for operations that must run at the same time.
    template <class T> std::future<T> start(asio::awaitable<T> operation) {
        return asio::co_spawn(rt_.executor(), std::move(operation), asio::use_future);
    }
    template <class T> T wait(asio::awaitable<T> operation) {
        std::promise<T> promise;
        auto done = promise.get_future();
        asio::co_spawn(rt_.executor(), fulfil(std::move(operation), &promise), asio::detached);
        EXPECT_EQ(done.wait_for(20s), std::future_status::ready) << "the operation hung";
        return done.get();
    }

private:
    template <class T>
    static asio::awaitable<void> fulfil(asio::awaitable<T> operation, std::promise<T> *promise) {
        try {
            promise->set_value(co_await std::move(operation));
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    }
    wemb_runtime::Runtime rt_{"test", 1};
};

class Recorder final : public ChatObserver {
public:
    void changed() override {
        std::lock_guard lock(mutex_);
        ++changes_;
        wake_.notify_all();
    }
    void frame(v1::ServerFrame frame) override {
        std::lock_guard lock(mutex_);
        frames_.push_back(std::move(frame));
        wake_.notify_all();
    }
    std::uint64_t changes() {
        std::lock_guard lock(mutex_);
        return changes_;
    }
    // Waits until a frame satisfies the test; the limit only guards a hang.
    template <class F> bool saw_frame(F ok, std::chrono::milliseconds limit = 30s) {
        std::unique_lock lock(mutex_);
        return wake_.wait_for(lock, limit, [&] {
            for (const auto &f : frames_)
                if (ok(f))
                    return true;
            return false;
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t changes_ = 0;
    std::vector<v1::ServerFrame> frames_;
};

inline ChatConfig config_for(const std::filesystem::path &folder, const wemb_store::Key &key) {
    return ChatConfig{folder, "42", {}, std::nullopt, key};
}

inline std::shared_ptr<wemb_demo::DemoServer> demo(std::chrono::milliseconds answer_delay = 0ms) {
    wemb_demo::DemoOptions o;
    o.answer_delay = answer_delay;
    o.read_delay = 30ms;
    o.reply_delay = 10s; // no scripted answer during a test
    return std::make_shared<wemb_demo::DemoServer>(o);
}

// The lists as the front end holds them, kept by applying every batch's op records.
struct Mirror {
    std::vector<Json> conversations, archived, queue, history;
    std::optional<std::string> history_chat;
    Json connection;
    Json beyond;

    static void apply(std::vector<Json> &list, const Json &ops) {
        for (const auto &op : ops) {
            if (op.contains("reset")) {
                list.assign(op["reset"].begin(), op["reset"].end());
            } else if (op.contains("insert")) {
                const auto i = op["insert"]["index"].get<std::size_t>();
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), op["insert"]["row"]);
            } else if (op.contains("remove")) {
                list.erase(list.begin() +
                           static_cast<std::ptrdiff_t>(op["remove"]["index"].get<std::size_t>()));
            } else if (op.contains("update")) {
                list[op["update"]["index"].get<std::size_t>()] = op["update"]["row"];
            }
        }
    }
    // Every queue row a batch carried, also one that came and went between two pulls.
    std::vector<Json> queue_seen;

    void take(const std::string &text) {
        const auto batch = Json::parse(text);
        apply(conversations, batch["conversations"]);
        apply(archived, batch["archived"]);
        for (const auto &op : batch["queue"]) {
            if (op.contains("reset"))
                queue_seen.insert(queue_seen.end(), op["reset"].begin(), op["reset"].end());
            for (const char *kind : {"insert", "update"})
                if (op.contains(kind))
                    queue_seen.push_back(op[kind]["row"]);
        }
        apply(queue, batch["queue"]);
        if (!batch["history"].is_null()) {
            const auto &h = batch["history"];
            history_chat = h["conversation_id"].is_null()
                               ? std::nullopt
                               : std::optional(h["conversation_id"].get<std::string>());
            apply(history, h["messages"]);
        }
        connection = batch["connection"];
        beyond = batch["beyond"];
    }
};

// Pulls batches until the mirror satisfies the test; a pull reads the database, so they are spaced.
template <class F> bool pull_until(Caller &caller, ChatCore &core, Mirror &mirror, F ok) {
    bool broke = false;
    const bool held = wemb_runtime::testing::wait_until(
        [&] {
            auto batch = caller.wait(core.changes());
            EXPECT_TRUE(batch.has_value()) << (batch ? "" : batch.error().text());
            if (!batch) {
                broke = true;
                return true;
            }
            mirror.take(*batch);
            return ok(mirror);
        },
        30s, 10ms);
    return held && !broke;
}

inline std::string send_frame(std::int64_t chat, const std::string &key, const std::string &text) {
    v1::ClientFrame f;
    auto *send = f.mutable_send();
    send->set_conversation_id(chat);
    send->set_client_message_id(key);
    send->set_text(text);
    return wemb_proto::encode(f);
}

inline const Json *row_with_key(const std::vector<Json> &queue, const std::string &key) {
    for (const auto &row : queue)
        if (row["key"] == key)
            return &row;
    return nullptr;
}

} // namespace wemb_core::chat::testing
