#pragma once

// What the tests of every module share for coroutines, waits and files: an assertion a coroutine can
// make, running a coroutine to its end on an executor, waiting for a condition, letting time pass where
// only that shows that nothing more happens, and a temporary folder.

#include "runtime/runtime.hpp"
#include "runtime/tests/wait.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WEMB_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define WEMB_ASAN 1
#endif
#ifdef WEMB_ASAN
// The sanitizer's allocator: bytes of live allocations, without what it holds back in quarantine.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

// gtest's ASSERT_* return, which a coroutine cannot: this one fails the test and leaves the coroutine.
#define CO_ASSERT(cond)                                                                                      \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            ADD_FAILURE() << "failed: " #cond;                                                               \
            co_return;                                                                                       \
        }                                                                                                    \
    } while (0)

namespace wemb_runtime::testing {

// The bytes of the process's heap in use now (live allocations, whatever the allocator keeps aside).
inline std::size_t heap_in_use() {
#ifdef WEMB_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Runs a coroutine to its end on ex and gives its result; a hang fails after a bounded wait.
template <class Executor, class T>
T block_on(const Executor &ex, asio::awaitable<T> aw, std::chrono::seconds limit = std::chrono::seconds(10)) {
    auto fut = asio::co_spawn(ex, std::move(aw), asio::use_future);
    constexpr auto kLook = std::chrono::milliseconds(50);
    RunningDeadline guard(limit, kLook);
    while (fut.wait_for(kLook) != std::future_status::ready)
        if (guard.passed() && fut.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            throw std::runtime_error("coroutine did not finish in time");
    return fut.get();
}

// wait_until (runtime/tests/wait.hpp) for a coroutine: the looks are spaced by a timer on its own executor,
// so the code it waits for may run on that executor meanwhile.
template <class F>
asio::awaitable<bool> eventually(F done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    RunningDeadline guard(limit, std::chrono::milliseconds(2));
    asio::steady_timer timer(co_await asio::this_coro::executor);
    while (!done()) {
        if (guard.passed())
            co_return done();
        timer.expires_after(std::chrono::milliseconds(2));
        co_await timer.async_wait(asio::use_awaitable);
    }
    co_return true;
}

// Lets `d` pass before a test checks that something did not happen: no event marks an absence, so
// only time passing can show it. Keep `d` short; it is the one wait of this kind.
inline void quiet_for(std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
}

// quiet_for in a coroutine, which keeps its executor free meanwhile. A template, so that only the tests
// that call it compile it: g++ compiles an inline coroutine in every unit that includes its header.
template <class Duration> asio::awaitable<void> co_quiet_for(Duration d) {
    asio::steady_timer timer(co_await asio::this_coro::executor, d);
    co_await timer.async_wait(asio::use_awaitable);
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "wemb-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace wemb_runtime::testing
