#pragma once

// The settings, shared context and upload interface of the send queue.

#include "net/client.hpp"
#include "proto/records.hpp"
#include "runtime/runtime.hpp"
#include "store/outbox.hpp"
#include "store/store.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

namespace wemb_sync::send {

namespace asio = boost::asio;

// A request as the queue holds it: a client frame with id 0 and its op set.
using Op = wemb_proto::v1::ClientFrame;
using Duration = std::chrono::nanoseconds;

struct OutboxConfig {
    // Attachments and the folders of entries live under it.
    std::filesystem::path folder;
    Duration send_timeout = std::chrono::seconds(45);
    Duration attachment_timeout = std::chrono::seconds(90);
    Duration album_timeout = std::chrono::seconds(60);
    Duration album_item_timeout = std::chrono::seconds(30);
    std::uint64_t queue_limit = 5;
    std::uint64_t max_jobs = 3;

    // How long to wait for the answer to this op.
    Duration timeout(const Op &op) const;
};

// One attachment to upload.
struct UploadJob {
    std::string key;
    std::string id;
    std::filesystem::path path;
    std::optional<std::string> meta;
    std::int64_t conversation_id = 0;
    wemb_store::outbox::UploadKind kind = wemb_store::outbox::UploadKind::Photo;
};

class UploadError {
public:
    // A later delivery may succeed: the entry waits.
    struct Retry {
        std::string text;
        bool operator==(const Retry &) const = default;
    };
    // The entry fails.
    struct Final {
        std::string text;
        bool operator==(const Final &) const = default;
    };
    using Value = std::variant<Retry, Final>;

    UploadError(Value v) : value_(std::move(v)) {}
    static UploadError retry(std::string text) { return UploadError(Retry{std::move(text)}); }
    static UploadError final_(std::string text) { return UploadError(Final{std::move(text)}); }

    bool is_retry() const { return std::holds_alternative<Retry>(value_); }
    const std::string &text() const {
        return std::visit([](const auto &v) -> const std::string & { return v.text; }, value_);
    }
    bool operator==(const UploadError &) const = default;

private:
    Value value_;
};

// A finished file the request must carry instead of the upload id; nothing when the upload id stays.
using UploadResult = std::expected<std::optional<wemb_proto::v1::MediaFile>, UploadError>;

// Must accept calls from several delivery jobs at once.
class Uploader {
public:
    virtual ~Uploader() = default;
    virtual asio::awaitable<UploadResult> upload(UploadJob job) = 0;
};

// Per entry, on how many links in a row the loss of the link ended its request; behind its own lock,
// so that every job may count.
class LinkBreaks {
public:
    // One more; the count so far.
    int add(const std::string &key) {
        std::lock_guard lock(mutex_);
        return ++counts_[key];
    }
    void forget(const std::string &key) {
        std::lock_guard lock(mutex_);
        counts_.erase(key);
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, int> counts_;
};

// Shared read-only by the actor and every job (the link breaks count under their own lock).
struct Context {
    wemb_net::client::ChatClient client;
    wemb_store::Store store;
    std::shared_ptr<Uploader> uploader;
    OutboxConfig config;
    std::shared_ptr<wemb_runtime::BlockingPool> pool;
    std::shared_ptr<LinkBreaks> breaks = std::make_shared<LinkBreaks>();
};

} // namespace wemb_sync::send
