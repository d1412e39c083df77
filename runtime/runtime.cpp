/*
 * Starts and ends the worker threads behind an event loop and a blocking pool, with small helpers
 * for task failures and select. The loop's workers share one io_context, which is stopped before
 * they are joined, so handlers still queued are not run. The pool instead finishes its queued work
 * before its threads are joined.
 */
#include "runtime/runtime.hpp"

#include <boost/system/system_error.hpp>

#include <pthread.h>
#include <random>

namespace wemb_runtime {

void name_this_thread(std::string_view role) {
    std::string name = "wemb-";
    name.append(role);
    // The prefix leaves 10 characters of role; pthread_setname_np fails on a longer name rather
    // than cutting it.
    name.resize(std::min<std::size_t>(name.size(), 15));
    pthread_setname_np(pthread_self(), name.c_str());
}

std::string this_thread_name() {
    char buf[16] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return buf;
}

std::unique_ptr<Runtime> Runtime::create(std::string_view role, std::size_t threads) {
    return std::make_unique<Runtime>(role, threads);
}

Runtime::Runtime(std::string_view role, std::size_t threads)
    : context_(static_cast<int>(threads == 0 ? 1 : threads)), work_(context_.get_executor()) {
    if (threads == 0)
        threads = 1;
    threads_.reserve(threads);
    try {
        for (std::size_t i = 0; i < threads; ++i) {
            threads_.emplace_back([this, role = std::string(role)] {
                name_this_thread(role);
                context_.run();
            });
        }
    } catch (...) {
        // The destructor does not run when a constructor throws, and destroying a joinable
        // std::thread would terminate the process.
        join(); // a thread that cannot start ends those that did
        throw;
    }
}

Runtime::~Runtime() {
    join();
}

void Runtime::join() {
    // The work guard keeps run() from returning by itself, so the joins would block without this.
    stop();
    for (auto &t : threads_)
        if (t.joinable())
            t.join();
}

void Runtime::stop() {
    context_.stop();
}

BlockingPool::BlockingPool(std::string_view role, std::size_t threads) : pool_(0) {
    // The pool's own threads would be joined unstopped, for good, when one of them fails to start: these
    // are started here and join it, and a failure stops those that did.
    const std::size_t n = threads == 0 ? 1 : threads;
    threads_.reserve(n);
    try {
        for (std::size_t i = 0; i < n; ++i)
            threads_.emplace_back([this, role = std::string(role)] {
                name_this_thread(role);
                pool_.attach();
            });
    } catch (...) {
        pool_.stop();
        for (auto &t : threads_)
            t.join();
        throw;
    }
}

BlockingPool::~BlockingPool() {
    pool_.wait(); // the queued work first
    for (auto &t : threads_)
        t.join();
}

namespace detail {

TaskFailure failure_from(std::exception_ptr e, bool aborted) {
    // Tested first, so e may be null for an aborted task; otherwise it must hold an exception.
    if (aborted)
        return {TaskFailure::Kind::Cancelled, "the task was aborted"};
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &ex) {
        return {TaskFailure::Kind::Failed, ex.what()};
    } catch (...) {
        return {TaskFailure::Kind::Failed, "unknown exception"};
    }
}

std::size_t random_start(std::size_t n) {
    // One generator per thread, so callers need no lock.
    thread_local std::minstd_rand gen{std::random_device{}()};
    // Both bounds are inclusive: n = 3 gives 0, 1 or 2. n must be at least 1, since 0 - 1 wraps
    // around.
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(gen);
}

} // namespace detail
} // namespace wemb_runtime
