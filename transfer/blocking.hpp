// Disk and decryption work of the media facade: a pool beside the background runtime, so that its
// one worker is never held by a file or a cipher.
#pragma once

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "runtime/runtime.hpp"

namespace wemb::media {

// The process-wide pool, threads named "wemb-media-io"; built on first use and kept.
std::shared_ptr<wemb_runtime::BlockingPool> pool();

// Runs a job that gives an optional value on the pool; a job that fails counts as no value.
template <class F> boost::asio::awaitable<std::invoke_result_t<F &>> blocking(F job) {
    auto done = co_await pool()->run(std::move(job));
    if (!done) {
        co_return std::nullopt;
    }
    co_return std::move(*done);
}

} // namespace wemb::media
