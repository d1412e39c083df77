#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include "runtime/tests/support.hpp"
#include "store/key.hpp"
#include "store/store.hpp"

namespace wemb_store::testing {

using wemb_runtime::testing::TempDir;

Key test_key(std::uint8_t seed = 1);

// The bytes of a file, empty when it does not exist.
std::string file_bytes(const std::filesystem::path &path);

// Records the messages that one log target writes while it lives.
class LogCapture {
public:
    explicit LogCapture(const std::string &target);
    ~LogCapture();
    std::vector<std::string> messages() const;
    std::size_t count(const std::string &prefix) const;

private:
    class Sink;
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<Sink> sink_;
    spdlog::level::level_enum level_;
};

// The value of a result, or a failed test and a default value.
template <class T> T value(Result<T> result) {
    if (!result) {
        ADD_FAILURE() << result.error().message();
        if constexpr (!std::is_void_v<T>)
            return T{};
        else
            return;
    }
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// The batch waiting on a live query's channel, if any.
template <class T> std::optional<diff::Batch<T>> next(live::Live<T> &live) {
    auto batch = live.changes.try_recv();
    if (!batch)
        return std::nullopt;
    return std::move(*batch);
}

// Opens a store or fails the test.
Store open_store(const std::filesystem::path &path, const Key &key = test_key());

// Runs a statement of fixed text on the connection or fails the test.
void exec(Connection &conn, const char *sql);
// The single integer a query yields.
std::int64_t scalar(Connection &conn, const char *sql);

} // namespace wemb_store::testing
