// The store over the real chat core and the demo server, on a real encrypted database in a temporary
// folder: the demo store, a wait on the event loop, and a step run inside the demo world.
#pragma once

#include "chat-core/runtime.hpp"
#include "demo/server.hpp"
#include "model/tests/store_fake.hpp"
#include "runtime/tests/wait.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace wemb::store::testing {

using namespace std::chrono_literals;

// Runs the event loop until the test holds, or fails after a generous hang guard.
template <class F> bool until(F ok, std::chrono::milliseconds limit = 30s) {
    return wemb_runtime::testing::hold_within(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return ok();
        },
        limit, [] { QThread::msleep(5); }, 25ms);
}

// Waits for what a task yields.
template <class T> std::optional<T> wait(const Answer<T> &answer) {
    auto box = std::make_shared<std::optional<T>>();
    answer.then(nullptr, [box](T v) { *box = std::move(v); });
    until([&] { return box->has_value(); });
    return std::move(*box);
}

struct DemoStore {
    QTemporaryDir dir;
    std::unique_ptr<Store> store;

    explicit DemoStore(std::chrono::milliseconds reply = 10s, std::chrono::milliseconds answer = 150ms) {
        app();
        wemb_demo::DemoOptions options;
        options.answer_delay = answer;
        options.read_delay = 30ms;
        options.reply_delay = reply;
        StoreContext context;
        context.watch_network = false;
        store = std::make_unique<Store>(
            bridge::DemoSource{dir.path().toStdString(), 1, options, wemb_demo::DemoServer::maker()},
            QStringLiteral("Тимофей"), std::move(context));
    }
    // The program's quit: the core shuts down and lets go of its database before the folder goes.
    ~DemoStore() {
        if (store)
            store->finish();
        store.reset();
    }
};

// Runs f on the demo world of the store's core.
template <class F> void with_world(Store &store, F f) {
    auto server = wemb_demo::DemoServer::of(store.core->real()->demo_server());
    std::promise<void> done;
    auto run = [](std::shared_ptr<wemb_demo::DemoServer> server, std::promise<void> *done,
                  F f) -> boost::asio::awaitable<void> {
        co_await server->with_state(f);
        done->set_value();
    };
    boost::asio::co_spawn(wemb_core::runtime::runtime().executor(), run(server, &done, std::move(f)),
                          boost::asio::detached);
    done.get_future().wait();
}

} // namespace wemb::store::testing
