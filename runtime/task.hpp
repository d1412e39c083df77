#pragma once

// Spawned tasks with a captured outcome. An exception that escapes a task becomes its failure; it never
// reaches the runtime. Dropping the JoinHandle detaches the task: it runs to its end and its result is
// discarded. abort() asks the task to stop (terminal cancellation at its next wait).

#include "runtime/oneshot.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <exception>
#include <expected>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace wemb_runtime {

// Why a task has no result.
struct TaskFailure {
    enum class Kind {
        Failed,    // an exception escaped; what holds its what()
        Cancelled, // aborted, or destroyed with its runtime before it finished
    };
    Kind kind;
    std::string what;
};

namespace detail {

// The failure an escaped exception stands for.
TaskFailure failure_from(std::exception_ptr e, bool aborted);

template <class F> std::expected<std::invoke_result_t<F &>, TaskFailure> invoke_captured(F &fn) {
    using R = std::invoke_result_t<F &>;
    try {
        if constexpr (std::is_void_v<R>) {
            fn();
            return {};
        } else {
            return fn();
        }
    } catch (...) {
        return std::unexpected(failure_from(std::current_exception(), false));
    }
}

// Owned by the running task only, so that nothing of its runtime outlives the runtime.
struct AbortState {
    explicit AbortState(asio::any_io_executor ex) : executor(std::move(ex)) {}
    asio::any_io_executor executor;
    asio::cancellation_signal signal;
    bool aborted = false;  // touched only on the task's strand
    bool finished = false; // touched only on the task's strand
};

template <class T>
asio::awaitable<void> run_task(asio::awaitable<T> task, OneshotSender<std::expected<T, TaskFailure>> tx,
                               std::shared_ptr<AbortState> abort) {
    std::optional<std::expected<T, TaskFailure>> outcome;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome.emplace();
        } else {
            outcome.emplace(co_await std::move(task));
        }
    } catch (...) {
        outcome.emplace(std::unexpect, failure_from(std::current_exception(), abort->aborted));
    }
    abort->finished = true;
    tx.send(std::move(*outcome));
}

template <class E> struct IsStrand : std::false_type {};
template <class E> struct IsStrand<asio::strand<E>> : std::true_type {};

} // namespace detail

// The handle of a spawned task; move-only. Awaitable from any executor.
template <class T> class JoinHandle {
public:
    using Outcome = std::expected<T, TaskFailure>;

    JoinHandle(JoinHandle &&) noexcept = default;
    JoinHandle &operator=(JoinHandle &&) noexcept = default;

    // Waits for the task's outcome; call once (a second call gives a Cancelled failure).
    asio::awaitable<Outcome> join() {
        auto r = co_await rx_.recv();
        co_return unpack(std::move(r));
    }

    // The outcome if the task has finished; nullopt while it runs.
    std::optional<Outcome> try_join() {
        auto r = rx_.try_recv();
        if (!r)
            return std::nullopt;
        return unpack(std::move(*r));
    }

    // Asks the task to stop; it ends with a Cancelled failure unless it finishes first. Does nothing
    // once the task is gone; do not call it while the task's runtime is being destroyed.
    void abort() const {
        auto a = abort_.lock();
        if (!a)
            return;
        asio::post(a->executor, [weak = abort_] {
            auto a = weak.lock();
            if (!a || a->finished)
                return;
            a->aborted = true;
            a->signal.emit(asio::cancellation_type::terminal);
        });
    }

    // select() protocol.
    using Item = Outcome;
    std::optional<Item> select_take() { return try_join(); }
    template <class Token> auto select_wait(Token &&token) {
        return rx_.select_wait(std::forward<Token>(token));
    }

private:
    template <class Executor, class U> friend JoinHandle<U> spawn(const Executor &, asio::awaitable<U>);

    JoinHandle(OneshotReceiver<Outcome> rx, std::weak_ptr<detail::AbortState> abort)
        : rx_(std::move(rx)), abort_(std::move(abort)) {}

    static Outcome unpack(std::expected<Outcome, Dropped> r) {
        if (!r)
            return std::unexpected(
                TaskFailure{TaskFailure::Kind::Cancelled, "the task ended before it finished"});
        return std::move(*r);
    }

    OneshotReceiver<Outcome> rx_;
    std::weak_ptr<detail::AbortState> abort_;
};

// Starts task on its own strand of executor (a strand is used as it is) and returns its handle.
template <class Executor, class T> JoinHandle<T> spawn(const Executor &executor, asio::awaitable<T> task) {
    asio::any_io_executor ex;
    if constexpr (detail::IsStrand<Executor>::value)
        ex = executor;
    else
        ex = asio::make_strand(executor);
    auto [tx, rx] = oneshot<std::expected<T, TaskFailure>>();
    auto abort = std::make_shared<detail::AbortState>(ex);
    std::weak_ptr<detail::AbortState> weak = abort;
    auto slot = abort->signal.slot();
    asio::co_spawn(ex, detail::run_task<T>(std::move(task), std::move(tx), abort),
                   asio::bind_cancellation_slot(slot, [abort](std::exception_ptr) {}));
    return JoinHandle<T>(std::move(rx), std::move(weak));
}

} // namespace wemb_runtime
