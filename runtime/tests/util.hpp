#pragma once

#include "runtime/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

namespace wemb_runtime::testing {

// Runs a coroutine to its end on ex and gives its result; a hang fails after a bounded wait.
template <class Executor, class T> T block_on(const Executor &ex, asio::awaitable<T> aw) {
    auto fut = asio::co_spawn(ex, std::move(aw), asio::use_future);
    if (fut.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        throw std::runtime_error("coroutine did not finish in time");
    return fut.get();
}

} // namespace wemb_runtime::testing
