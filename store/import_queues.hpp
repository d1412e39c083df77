// One-time import of the send queues that older apps left as files into the outbox table. Nothing in
// the queue folder is changed; the caller decides from the report whether to remove it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/outbox.hpp"
#include "store/store.hpp"

namespace wemb_store::import {

struct Imported {
    std::vector<std::string> added;
    std::vector<std::string> present;
    // (entry name, reason); the name is empty when it is not valid UTF-8.
    std::vector<std::pair<std::string, std::string>> unreadable;
};

struct Found {
    std::string key;
    std::int64_t conversation_id = 0;
    outbox::OutboxFormat format = outbox::OutboxFormat::Phone;
    outbox::OutboxStatus status = outbox::OutboxStatus::Sending;
    std::optional<std::string> error;
    std::int64_t queued_at = 0;
    std::string manifest;
    std::optional<std::string> files;
    // (source file, name in the target folder)
    std::vector<std::pair<std::filesystem::path, std::string>> attachments;
};

using Reason = std::string;
template <class T> using Read = std::expected<T, Reason>;

// Imports every entry of the queue folder into the outbox, copying attachments below `outbox_folder`.
Result<Imported> import_outbox(const Store &store, const std::filesystem::path &queue,
                               const std::filesystem::path &outbox_folder);

// Helpers, one per rule.
Read<Found> phone(const std::filesystem::path &folder, std::string_view name);
Read<Found> desktop(const std::filesystem::path &file, std::string_view name);
Read<nlohmann::ordered_json> read_json(const std::filesystem::path &path, std::uint64_t limit);
Read<std::int64_t> conversation(const nlohmann::ordered_json &object, std::string_view member);
std::optional<std::string> string(const nlohmann::ordered_json &object);
std::optional<std::int64_t> millis(const nlohmann::ordered_json &object, std::string_view member);
std::vector<std::string> strings(const nlohmann::ordered_json &value);
std::string encode_uri_component(std::string_view text);
// 1 to 64 ASCII letters, digits and "-".
bool is_key(std::string_view text);

} // namespace wemb_store::import
