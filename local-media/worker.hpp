// A thread fed by an unbounded mailbox: senders never block, the thread waits for its next message with
// a time limit, and dropping the handle closes the mailbox and joins the thread, so that a sound device
// is never left in use while the process goes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

namespace wemb::sound {

template <class T> class Mailbox {
public:
    struct Closed {};
    // GCC 12 warns falsely that the unset payload of an empty optional, expected or variant is read
    // once it is moved inline.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    // The next message, none when `deadline` passed first, or Closed. Without a deadline the thread
    // sleeps until a message or the close comes.
    std::variant<std::optional<T>, Closed>
    next(std::optional<std::chrono::steady_clock::time_point> deadline) {
        std::unique_lock hold(lock_);
        const auto woken = [&] { return closed_ || !queue_.empty(); };
        if (deadline)
            ready_.wait_until(hold, *deadline, woken);
        else
            ready_.wait(hold, woken);
        if (closed_)
            return Closed{};
        if (queue_.empty())
            return std::optional<T>();
        T message = std::move(queue_.front());
        queue_.pop_front();
        return std::optional<T>(std::move(message));
    }
#pragma GCC diagnostic pop
    void send(T message) {
        std::lock_guard hold(lock_);
        queue_.push_back(std::move(message));
        ready_.notify_all();
    }
    void close() {
        std::lock_guard hold(lock_);
        closed_ = true;
        ready_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<T> queue_;
    bool closed_ = false;
};

template <class T> class Worker {
public:
    Worker() = default;
    // Starts `run(mailbox)` on a new thread; without a thread the messages go nowhere.
    template <class Run> static Worker start(Run run) {
        Worker w;
        w.mailbox_ = std::make_shared<Mailbox<T>>();
        try {
            w.thread_ = std::thread([run = std::move(run), box = w.mailbox_]() mutable { run(*box); });
        } catch (const std::system_error &) {
        }
        return w;
    }
    Worker(Worker &&) noexcept = default;
    Worker &operator=(Worker &&other) noexcept {
        if (this != &other) {
            stop();
            mailbox_ = std::move(other.mailbox_);
            thread_ = std::move(other.thread_);
        }
        return *this;
    }
    ~Worker() { stop(); }

    void send(T message) const {
        if (mailbox_)
            mailbox_->send(std::move(message));
    }

private:
    void stop() {
        if (mailbox_)
            mailbox_->close();
        if (thread_.joinable())
            thread_.join();
    }

    std::shared_ptr<Mailbox<T>> mailbox_;
    std::thread thread_;
};

} // namespace wemb::sound
