#pragma once

// Named async runtimes and a blocking pool.

#include "runtime/task.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

namespace wemb_runtime {

// Names the calling thread "wemb-<role>", cut to the 15 characters the system keeps.
void name_this_thread(std::string_view role);

// The name the calling thread carries.
std::string this_thread_name();

// An io_context run by `threads` worker threads named "wemb-<role>".
class Runtime {
public:
    using Executor = asio::io_context::executor_type;

    static std::unique_ptr<Runtime> create(std::string_view role, std::size_t threads);
    // std::system_error when a thread cannot start; those that did are stopped first.
    Runtime(std::string_view role, std::size_t threads);
    Runtime(const Runtime &) = delete;
    Runtime &operator=(const Runtime &) = delete;
    // Stops and joins the workers; pending tasks are destroyed with the io_context.
    ~Runtime();

    Executor executor() noexcept { return context_.get_executor(); }
    // A strand of this runtime: handlers on it never run at the same time.
    asio::strand<Executor> make_strand() { return asio::make_strand(context_); }
    // Stops the loop; waiting tasks are no longer resumed. Idempotent, callable from any thread.
    void stop();
    // Stops the loop and waits for the step each worker is in to end. Not from a worker.
    void join();
    // True on one of this runtime's workers.
    bool running_in_this_thread() noexcept { return context_.get_executor().running_in_this_thread(); }

private:
    asio::io_context context_;
    std::optional<asio::executor_work_guard<Executor>> work_;
    std::vector<std::thread> threads_;
};

// A pool for blocking work; its threads are named "wemb-<role>". Destroy it before the runtimes whose
// tasks await it: the destructor lets queued work finish and delivers the results.
class BlockingPool {
public:
    // std::system_error when a thread cannot start; those that did are stopped first.
    BlockingPool(std::string_view role, std::size_t threads);
    BlockingPool(const BlockingPool &) = delete;
    BlockingPool &operator=(const BlockingPool &) = delete;
    ~BlockingPool();

    // Runs fn on the pool and resumes the caller on its own executor with fn's result; an exception
    // from fn comes back as a Failed TaskFailure. fn runs to its end even if the caller stops waiting.
    template <class F> asio::awaitable<std::expected<std::invoke_result_t<F &>, TaskFailure>> run(F fn) {
        using R = std::invoke_result_t<F &>;
        auto [tx, rx] = oneshot<std::expected<R, TaskFailure>>();
        waiting_.fetch_add(1);
        asio::post(pool_, [this, tx = std::move(tx), fn = std::move(fn)]() mutable {
            waiting_.fetch_sub(1);
            tx.send(detail::invoke_captured(fn));
        });
        auto r = co_await rx.recv();
        if (!r)
            co_return std::unexpected(TaskFailure{TaskFailure::Kind::Cancelled, "the blocking pool stopped"});
        co_return std::move(*r);
    }

    asio::thread_pool::executor_type executor() noexcept { return pool_.get_executor(); }
    // Tasks handed to run() that no thread has taken up yet.
    std::size_t waiting() const noexcept { return waiting_.load(); }

private:
    std::atomic<std::size_t> waiting_{0};
    asio::thread_pool pool_;
    std::vector<std::thread> threads_;
};

} // namespace wemb_runtime
