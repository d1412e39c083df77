// Checks and builders for the requests that post, change and page through messages.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "proto/records.hpp"
#include "proto/rules/common.hpp"

namespace wemb_proto::rules::sending {

// The `features` of the connection's last `Ready`.
struct Features {
    std::vector<std::string> names;
    bool has(std::string_view feature) const;
};

constexpr std::size_t kMaxSelection = 100;

// A `send` as the client may make it: the gated fields only where the server lists their feature,
// a client message id of the version-4 form (required with `app` and `sticker`), at most one kind of
// content, an empty text with a poll, sticker or app, an app `start` of 1 to 64 [A-Za-z0-9_-], a
// sticker without `emoji`, runs that fit the text and a quote of at most 1024 UTF-16 units that
// qualifies a reply.
std::expected<void, RuleError> check_send(const v1::SendRequest &request, const Features &features);

// An album: 2 to 10 items, each with its own client message id and exactly one of the two upload ids
// or `file` (the latter only with "encrypted_media"); caption runs and quote as in `check_send`.
std::expected<void, RuleError> check_album(const v1::SendAlbumRequest &request, const Features &features);

// A forward of selected messages: 1 to 100 items, each with a fresh client message id.
std::expected<v1::ForwardMessagesRequest, RuleError>
forward_request(std::int64_t conversation_id, std::span<const std::int64_t> message_ids);

// Without "message_selection" a selection goes item by item: one `send` per item, in order, with the
// item's key and `forward_message_id`, everything else unset.
std::vector<v1::SendRequest> forward_one_by_one(const v1::ForwardMessagesRequest &request);

// 1 to 100 selected messages, each once.
std::expected<v1::DeleteMessagesRequest, RuleError> delete_request(std::span<const std::int64_t> message_ids,
                                                                   bool for_everyone);

// The category a `media` request asks for: an empty category is "media".
std::string_view media_category(const v1::MediaRequest &request);

// The cursor of the page after a `messages`, `media` or `search_messages` result: nothing when the
// result has no `next_cursor` or an empty one.
std::optional<std::string> next_cursor(const v1::MessagesResult &page);

// The ids a newest-page (asked without cursor and message) proves deleted: those held locally that lie
// between the page's smallest id and its newest and that the page lacks. An empty page proves nothing.
std::vector<std::int64_t> missing_from_newest_page(std::span<const std::int64_t> held,
                                                   const v1::MessagesResult &page);

} // namespace wemb_proto::rules::sending
