// A task of the UI thread: work elsewhere (the core's threads, the background runtime) posts its results
// back through the task, and once the task is dropped a late result is dropped with it.
#pragma once

#include <functional>
#include <memory>

#include "ui/clock.hpp"

class QObject;

namespace wemb::ui {

namespace detail {
struct TaskLink;
}

class Task {
public:
    // The guard lives on the thread that makes the task (the UI thread).
    Task();
    ~Task();
    Task(Task &&other) noexcept;
    Task &operator=(Task &&other) noexcept;
    Task(const Task &) = delete;
    Task &operator=(const Task &) = delete;

    // What another thread keeps to post results; copies are cheap and outliving the task is safe.
    class Poster {
    public:
        // Queues `fn` to run on the task's thread; false, and `fn` is dropped, once the task is gone.
        bool post(std::function<void()> fn) const;

    private:
        friend class Task;
        std::shared_ptr<detail::TaskLink> link_;
    };

    Poster poster() const;
    bool post(std::function<void()> fn) const { return poster().post(std::move(fn)); }
    // Runs `fn` after `delay` on the clock in force, unless the task is dropped first.
    void after(Millis delay, std::function<void()> fn) const;

    bool alive() const;
    // The object whose life bounds the task's results (a context for connections and timers).
    QObject *guard() const;
    // Drops every result still on its way; the task is dead from now on.
    void drop();

private:
    std::shared_ptr<detail::TaskLink> link_;
};

} // namespace wemb::ui
