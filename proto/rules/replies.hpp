// Rules of replies, threads and scheduled messages on the client's side.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "proto/records.hpp"
#include "proto/rules/common.hpp"

namespace wemb_proto::rules::replies {

// Where the answered message of a reply lives: in this chat, or in another one that the preview names.
struct ReplyTarget {
    std::int64_t message_id = 0;
    std::optional<std::int64_t> other_conversation_id;
    bool operator==(const ReplyTarget &) const = default;
};
std::optional<ReplyTarget> reply_target(const v1::Message &message);

// The quoted part that a preview shows: the words and where they start, or nothing for a plain reply.
struct QuotedPart {
    std::string text;
    std::int32_t offset = 0;
    bool operator==(const QuotedPart &) const = default;
};
std::optional<QuotedPart> quoted_part(const v1::ReplyPreview &preview);

// 86400, 259200 and 604800 seconds.
bool archive_after_allowed(std::int32_t seconds);

std::expected<v1::ThreadCreateRequest, RuleError> thread_create(std::int64_t conversation_id,
                                                                std::int64_t message_id,
                                                                std::string_view title,
                                                                std::optional<std::int32_t> archive_after);

// A thread list, liveliest first: the latest `last_at` first, threads without `last_at` last; ties keep
// the server's order.
std::vector<v1::ThreadInfo> threads_by_liveliness(const v1::ThreadsResult &result);

// The root message of `thread` among the result's messages, found by `root_id`.
const v1::Message *thread_root(const v1::ThreadsResult &result, const v1::ThreadInfo &thread);

// A `schedule_message` of text only: the send may carry text, runs, mentions, a reply, `silent`,
// the chat and a client message id (version 4, required here, since a repeat must be harmless);
// `send_at` must lie after `now`.
std::expected<v1::ScheduleMessageRequest, RuleError> schedule(const v1::SendRequest &send,
                                                              std::uint32_t send_at, std::uint32_t now);

// New words (with their runs and mentions, which replace the old ones together) and/or a new time.
// Runs and mentions given without words are refused rather than silently ignored.
struct ScheduledChange {
    std::optional<std::string> text;
    std::vector<v1::TextEntity> entities;
    std::vector<v1::Mention> mentions;
    std::optional<std::uint32_t> send_at;
};
std::expected<v1::ScheduledEditRequest, RuleError> scheduled_edit(std::int64_t conversation_id,
                                                                  std::int64_t id,
                                                                  const ScheduledChange &change,
                                                                  std::uint32_t now);

// `scheduled_delete` and `scheduled_send_now`: 1 to 100 ids of one chat, each once.
std::expected<v1::ScheduledIdsRequest, RuleError> scheduled_ids(std::int64_t conversation_id,
                                                                std::span<const std::int64_t> ids);

} // namespace wemb_proto::rules::replies
