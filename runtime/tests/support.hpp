#pragma once

// What the tests of every module share for coroutines and files: an assertion a coroutine can make,
// running a coroutine to its end on an executor, and a temporary folder.

#include "runtime/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>
#include <system_error>

// gtest's ASSERT_* return, which a coroutine cannot: this one fails the test and leaves the coroutine.
#define CO_ASSERT(cond)                                                                                      \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            ADD_FAILURE() << "failed: " #cond;                                                               \
            co_return;                                                                                       \
        }                                                                                                    \
    } while (0)

namespace wemb_runtime::testing {

// Runs a coroutine to its end on ex and gives its result; a hang fails after a bounded wait.
template <class Executor, class T>
T block_on(const Executor &ex, asio::awaitable<T> aw, std::chrono::seconds limit = std::chrono::seconds(10)) {
    auto fut = asio::co_spawn(ex, std::move(aw), asio::use_future);
    if (fut.wait_for(limit) != std::future_status::ready)
        throw std::runtime_error("coroutine did not finish in time");
    return fut.get();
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
