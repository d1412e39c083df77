// Work that must not run on the UI thread: it runs on the thread pool and its result comes back to the
// UI thread while the task that started it lives.
#pragma once

#include "ui-tools/clock.hpp"

#include <QThreadPool>

#include <memory>
#include <utility>

namespace wemb::shell {

// Runs `work` on the pool and hands its result to `done` on the UI thread while `task` lives.
template <class Work, class Done> void off_thread(const store::Task &task, Work work, Done done) {
    auto guard = task.guard();
    QThreadPool::globalInstance()->start([guard, work = std::move(work), done = std::move(done)]() mutable {
        auto result = std::make_shared<decltype(work())>(work());
        guard->post([done = std::move(done), result]() mutable { done(std::move(*result)); });
    });
}

} // namespace wemb::shell
