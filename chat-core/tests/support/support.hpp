// Small fixtures of the chat core's tests: a real database in a temporary folder and records.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include "chat-core/json_mapping.hpp"
#include "proto/records.hpp"
#include "store/store.hpp"
#include "store/tests/support.hpp"

namespace wemb_core::chat::testing {

using wemb_store::testing::TempDir;

// An encrypted database in its own temporary folder.
class Database {
public:
    Database();
    wemb_store::Store &store() { return *store_; }

    // Runs f on the writer inside one transaction or fails the test.
    template <class F> void write(F &&f) {
        auto done = store_->write_blocking(
            [&](wemb_store::Connection &conn) -> wemb_store::Result<void> { return f(conn); });
        ASSERT_TRUE(done) << done.error().message();
    }
    template <class F> auto read(F &&f) { return store_->read_blocking(std::forward<F>(f)); }

private:
    TempDir dir_;
    std::optional<wemb_store::Store> store_;
};

// The value of a result, or a failed test.
template <class T> T ok(ChatResult<T> result) {
    if (!result) {
        ADD_FAILURE() << result.error().message;
        return T{};
    }
    return std::move(*result);
}

// A schema of another descriptor set, kept for the life of the process: the codec keeps a decoding plan
// per descriptor, so a pool that decoded anything must not go away.
const Schema *other_schema(const std::string &descriptor_set);

// The embedded descriptor set after edit(file) on each file; files for which it returns false are left out.
std::string descriptor_set_with(const std::function<bool(google::protobuf::FileDescriptorProto &)> &edit);

wemb_proto::v1::Conversation conversation(std::int64_t id, std::optional<std::uint32_t> last_at = {});
wemb_proto::v1::Message message(std::int64_t chat, std::int64_t id, std::string text = "");

} // namespace wemb_core::chat::testing
