/*
 * Reads reply and thread data out of received messages, and builds the requests that create
 * threads and that schedule, edit, delete or send waiting messages. The readers return an empty
 * optional or a null pointer when there is nothing to show, while the builders return the first
 * broken rule as a RuleError. Times are compared with a `now` that the caller passes in, so no
 * clock is read here. Formatting runs go through the shared check in `text`, whose error is handed
 * on unchanged.
 */
#include "proto/rules/replies.hpp"

#include "base/text.hpp"

#include <algorithm>
#include <unordered_set>

#include "proto/rules/text_entities.hpp"

namespace wemb_proto::rules::replies {

namespace {
std::unexpected<RuleError> refuse(std::string text) {
    return std::unexpected(RuleError{std::move(text)});
}
} // namespace

std::optional<ReplyTarget> reply_target(const v1::Message &message) {
    if (!message.has_reply_to_id()) {
        return std::nullopt;
    }
    ReplyTarget target{message.reply_to_id(), std::nullopt};
    // The other chat is filled in only when the preview names one that differs from the message's
    // own. A preview naming the same chat gives the same target as no preview, so equal targets
    // compare equal.
    if (message.has_reply_preview() && message.reply_preview().has_conversation_id() &&
        message.reply_preview().conversation_id() != message.conversation_id()) {
        target.other_conversation_id = message.reply_preview().conversation_id();
    }
    return target;
}

std::optional<QuotedPart> quoted_part(const v1::ReplyPreview &preview) {
    if (!preview.quote()) {
        return std::nullopt;
    }
    // A quote without an offset is taken to start at 0.
    return QuotedPart{preview.text(), preview.has_quote_offset() ? preview.quote_offset() : 0};
}

bool archive_after_allowed(std::int32_t seconds) {
    return seconds == 86400 || seconds == 259200 || seconds == 604800;
}

std::expected<v1::ThreadCreateRequest, RuleError> thread_create(std::int64_t conversation_id,
                                                                std::int64_t message_id,
                                                                std::string_view title,
                                                                std::optional<std::int32_t> archive_after) {
    const std::string trimmed(wemb_base::trim(title));
    if (trimmed.empty()) {
        return refuse("a thread needs a title");
    }
    // Leaving the time out is allowed, and the field then stays unset in the request.
    if (archive_after && !archive_after_allowed(*archive_after)) {
        return refuse("archive time must be a day, three days or a week");
    }
    v1::ThreadCreateRequest request;
    request.set_conversation_id(conversation_id);
    request.set_message_id(message_id);
    request.set_title(trimmed);
    if (archive_after) {
        request.set_archive_after(*archive_after);
    }
    return request;
}

std::vector<v1::ThreadInfo> threads_by_liveliness(const v1::ThreadsResult &result) {
    std::vector<v1::ThreadInfo> threads(result.threads().begin(), result.threads().end());
    // The stable sort is what keeps ties in the server's order. Threads with times 50, none and 70
    // come out as 70, 50, none.
    std::stable_sort(threads.begin(), threads.end(), [](const v1::ThreadInfo &a, const v1::ThreadInfo &b) {
        if (a.has_last_at() != b.has_last_at()) {
            return a.has_last_at();
        }
        // Two threads without a time must compare false both ways, or the ordering would be
        // inconsistent; the `has_last_at` test ensures that.
        return a.has_last_at() && a.last_at() > b.last_at();
    });
    return threads;
}

// The result points into `result` and is valid only as long as that object; it is null when the
// root is not among the messages, so callers must test it.
const v1::Message *thread_root(const v1::ThreadsResult &result, const v1::ThreadInfo &thread) {
    for (const auto &message : result.messages()) {
        if (message.id() == thread.root_id()) {
            return &message;
        }
    }
    return nullptr;
}

std::expected<v1::ScheduleMessageRequest, RuleError> schedule(const v1::SendRequest &send,
                                                              std::uint32_t send_at, std::uint32_t now) {
    // Testing for presence refuses a field that is set at all, whatever its value. A plain
    // `reply_to_id` is not in the list and passes.
    if (send.has_forward_message_id() || send.has_photo_upload_id() || send.has_media_upload_id() ||
        send.has_poll() || send.has_reply_to_story() || send.has_app() || send.has_sticker() ||
        send.has_file() || send.has_quote() || send.has_reply_to_conversation_id() || send.has_thread_id()) {
        return refuse("a scheduled message holds text only");
    }
    if (send.text().empty()) {
        return refuse("a scheduled message needs text");
    }
    if (!is_uuid_v4(send.client_message_id())) {
        return refuse("client message id must be a version-4 UUID");
    }
    // Runs refer to places in the text, so they are checked against the very words that will be
    // sent.
    if (auto checked = text::check_outgoing_entities(send.text(), send.entities()); !checked) {
        return std::unexpected(checked.error());
    }
    if (send_at <= now) {
        return refuse("the time to send has passed");
    }
    // The whole send is copied into the request, so the fields not refused above, such as the
    // reply and the client message id, travel along unchanged.
    v1::ScheduleMessageRequest request;
    *request.mutable_message() = send;
    request.set_send_at(send_at);
    return request;
}

std::expected<v1::ScheduledEditRequest, RuleError> scheduled_edit(std::int64_t conversation_id,
                                                                  std::int64_t id,
                                                                  const ScheduledChange &change,
                                                                  std::uint32_t now) {
    if (!change.text && !change.send_at) {
        return refuse("nothing to change");
    }
    // Runs and mentions belong to particular words, so without new text there is nothing here to
    // check them against.
    if (!change.text && (!change.entities.empty() || !change.mentions.empty())) {
        return refuse("formatting and mentions change only with the words");
    }
    v1::ScheduledEditRequest request;
    request.set_conversation_id(conversation_id);
    request.set_message_id(id);
    if (change.text) {
        // An absent text leaves the words as they are, whereas a present but empty one would erase
        // them and is refused.
        if (change.text->empty()) {
            return refuse("a scheduled message needs text");
        }
        request.set_text(*change.text);
        // The runs are copied first because the check reads them from the request; if it fails,
        // the partly built request is dropped.
        for (const auto &run : change.entities) {
            *request.add_entities() = run;
        }
        if (auto checked = text::check_outgoing_entities(*change.text, request.entities()); !checked) {
            return std::unexpected(checked.error());
        }
        for (const auto &mention : change.mentions) {
            *request.add_mentions() = mention;
        }
    }
    if (change.send_at) {
        // A new time equal to `now` is refused, as in `schedule`.
        if (*change.send_at <= now) {
            return refuse("the time to send has passed");
        }
        request.set_send_at(*change.send_at);
    }
    return request;
}

std::expected<v1::ScheduledIdsRequest, RuleError> scheduled_ids(std::int64_t conversation_id,
                                                                std::span<const std::int64_t> ids) {
    v1::ScheduledIdsRequest request;
    request.set_conversation_id(conversation_id);
    std::unordered_set<std::int64_t> seen;
    for (const std::int64_t id : ids) {
        // `insert` reports whether the id was new, so repeats are skipped and the first appearance
        // sets the order.
        if (seen.insert(id).second) {
            request.add_ids(id);
        }
    }
    // The limit applies to distinct ids: 150 ids with 60 different ones pass. Empty input is
    // caught here as well.
    if (request.ids().empty() || request.ids_size() > 100) {
        return refuse("name 1 to 100 waiting messages");
    }
    return request;
}

} // namespace wemb_proto::rules::replies
