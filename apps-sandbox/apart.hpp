#pragma once

// Reading long texts apart from the threads that other work shares.

#include "apps-sandbox/json.hpp"
#include "runtime/runtime.hpp"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <type_traits>

namespace wemb::apps {

// A text longer than this is read apart: reading megabytes takes a while.
inline constexpr std::size_t kReadHere = 64 * 1024;

// The apps' own thread for reading long texts, so that the background runtime, which other work shares,
// never waits on one.
wemb_runtime::BlockingPool &reading_thread();

// `read()` on the reading thread, the caller resumed on its own executor; none once the thread has
// stopped. `read` runs to its end even when the caller is gone: it owns what it reads.
template <class F> boost::asio::awaitable<std::optional<std::invoke_result_t<F &>>> apart(F read) {
    auto r = co_await reading_thread().run(std::move(read));
    if (!r)
        co_return std::nullopt;
    co_return std::move(*r);
}

// read_json, apart when the text is long.
boost::asio::awaitable<std::optional<Json>> read_json_apart(std::string text, int levels);

} // namespace wemb::apps
