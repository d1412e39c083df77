/*
 * Validates outgoing messages and albums, builds forward and delete requests, and interprets pages
 * of messages. `check_send` and `check_album` change nothing: they return the first broken rule,
 * and both use `check_quote` and the server's feature list. A forward gets its keys once, in
 * `forward_request`, and `forward_one_by_one` reuses them when the selection must go as separate
 * sends. The page helpers tell whether more can be loaded and which locally held messages have
 * vanished.
 */
#include "proto/rules/sending.hpp"

#include "base/utf8.hpp"

#include <algorithm>
#include <unordered_set>

#include "proto/rules/attachments.hpp"
#include "proto/rules/text_entities.hpp"

namespace wemb_proto::rules::sending {

namespace {

std::unexpected<RuleError> refuse(std::string text) {
    return std::unexpected(RuleError{std::move(text)});
}

// Both callers come here only when a quote is present, so an empty quote text is an error and not
// a sign that there is no quote.
std::expected<void, RuleError> check_quote(const v1::QuoteInput &quote, bool has_reply,
                                           const Features &features) {
    if (!features.has("quotes")) {
        return refuse("quotes are not supported by the server");
    }
    if (!has_reply) {
        return refuse("a quote needs the message it replies to");
    }
    // The length is counted in UTF-16 units, not bytes or characters: an emoji outside the basic
    // plane counts as 2 although it takes 4 bytes in UTF-8.
    const std::size_t units = wemb_base::utf8::utf16_length(quote.text());
    if (units == 0 || units > text::kMaxQuoteUnits) {
        return refuse("quote must take 1 to 1024 UTF-16 units");
    }
    return {};
}

} // namespace

bool Features::has(std::string_view feature) const {
    // Names must match exactly, case included; with an empty list every gated field is refused.
    return std::find(names.begin(), names.end(), feature) != names.end();
}

std::expected<void, RuleError> check_send(const v1::SendRequest &request, const Features &features) {
    // Each presence flag becomes 0 or 1, so the sum counts the kinds of content: a photo with a
    // poll gives 2 and is refused. Text is left out of the count, which lets a photo carry a
    // caption.
    const int contents = int{request.has_photo_upload_id()} + int{request.has_media_upload_id()} +
                         int{request.has_file()} + int{request.has_poll()} + int{request.has_sticker()} +
                         int{request.has_app()} + int{request.has_reply_to_story()} +
                         int{request.has_forward_message_id()};
    if (contents > 1) {
        return refuse("a message carries at most one kind of content");
    }
    const bool needs_key = request.has_app() || request.has_sticker();
    // An empty key is refused only where one is required, while a key that is given must be well
    // formed for every kind of message.
    if (request.client_message_id().empty() ? needs_key : !is_uuid_v4(request.client_message_id())) {
        return refuse("client message id must be a version-4 UUID");
    }
    if ((request.has_poll() || request.has_sticker() || request.has_app()) && !request.text().empty()) {
        return refuse("a poll, sticker or app goes without text");
    }
    if (request.has_app() && request.app().has_start() &&
        !attachments::start_param_valid(request.app().start())) {
        return refuse("app start parameter must be 1 to 64 of A-Z, a-z, 0-9, _ and -");
    }
    if (request.has_sticker()) {
        if (!features.has("stickers")) {
            return refuse("stickers are not supported by the server");
        }
        if (!request.sticker().emoji().empty()) {
            return refuse("a sticker is sent without its emoji");
        }
    }
    if (request.has_file() && !features.has("encrypted_media")) {
        return refuse("encrypted media is not supported by the server");
    }
    // Presence is tested, not the value, so even `silent` set to false needs the feature.
    if (request.has_silent() && !features.has("silent_messages")) {
        return refuse("silent messages are not supported by the server");
    }
    if (request.has_thread_id() && !features.has("threads")) {
        return refuse("threads are not supported by the server");
    }
    if (!request.entities().empty()) {
        // Support is checked before the runs, so a server without formatting yields that reason
        // even when the runs are malformed too.
        if (!features.has("formatting")) {
            return refuse("formatting is not supported by the server");
        }
        if (auto checked = text::check_outgoing_entities(request.text(), request.entities()); !checked) {
            return std::unexpected(checked.error());
        }
    }
    if (request.has_reply_to_conversation_id()) {
        if (!features.has("quotes")) {
            return refuse("replies across chats are not supported by the server");
        }
        // The chat id only qualifies `reply_to_id`; alone it names no message.
        if (!request.has_reply_to_id()) {
            return refuse("a reply's chat needs the message it replies to");
        }
    }
    if (request.has_quote()) {
        if (auto checked = check_quote(request.quote(), request.has_reply_to_id(), features); !checked) {
            return checked;
        }
    }
    return {};
}

std::expected<void, RuleError> check_album(const v1::SendAlbumRequest &request, const Features &features) {
    if (request.items_size() < 2 || request.items_size() > 10) {
        return refuse("an album holds 2 to 10 photos and videos");
    }
    std::unordered_set<std::string> keys;
    for (const auto &item : request.items()) {
        // The order matters: a malformed key is refused before it reaches the set, and a failed
        // insert means that an earlier item already uses this key.
        if (!is_uuid_v4(item.client_message_id()) || !keys.insert(item.client_message_id()).second) {
            return refuse("every album item needs its own version-4 UUID");
        }
        const int uploads =
            int{item.has_photo_upload_id()} + int{item.has_media_upload_id()} + int{item.has_file()};
        // Both extremes fail: an item without an upload gives 0, and one with a photo and a file
        // gives 2.
        if (uploads != 1) {
            return refuse("every album item names exactly one upload");
        }
        if (item.has_file() && !features.has("encrypted_media")) {
            return refuse("encrypted media is not supported by the server");
        }
    }
    if (!request.entities().empty()) {
        if (!features.has("formatting")) {
            return refuse("formatting is not supported by the server");
        }
        if (auto checked = text::check_outgoing_entities(request.text(), request.entities()); !checked) {
            return std::unexpected(checked.error());
        }
    }
    // One refusal covers two causes, a server without quotes and a chat id without its message.
    if (request.has_reply_to_conversation_id() && (!features.has("quotes") || !request.has_reply_to_id())) {
        return refuse("a reply's chat needs the reply and the server's quotes");
    }
    if (request.has_quote()) {
        return check_quote(request.quote(), request.has_reply_to_id(), features);
    }
    return {};
}

std::expected<v1::ForwardMessagesRequest, RuleError>
forward_request(std::int64_t conversation_id, std::span<const std::int64_t> message_ids) {
    if (message_ids.empty() || message_ids.size() > kMaxSelection) {
        return refuse("select 1 to 100 messages");
    }
    v1::ForwardMessagesRequest request;
    request.set_conversation_id(conversation_id);
    // Repeated ids are kept, and each item gets a key of its own, so the request has as many items
    // as the selection.
    for (const std::int64_t id : message_ids) {
        auto *item = request.add_items();
        item->set_message_id(id);
        item->set_client_message_id(new_uuid_v4());
    }
    return request;
}

std::vector<v1::SendRequest> forward_one_by_one(const v1::ForwardMessagesRequest &request) {
    std::vector<v1::SendRequest> sends;
    sends.reserve(static_cast<std::size_t>(request.items_size()));
    for (const auto &item : request.items()) {
        v1::SendRequest send;
        send.set_conversation_id(request.conversation_id());
        send.set_forward_message_id(item.message_id());
        // The key comes from the item and is not made anew, so a message has the same key whether
        // it goes in the batch or alone.
        send.set_client_message_id(item.client_message_id());
        sends.push_back(std::move(send));
    }
    return sends;
}

std::expected<v1::DeleteMessagesRequest, RuleError> delete_request(std::span<const std::int64_t> message_ids,
                                                                   bool for_everyone) {
    // The limit applies to the ids as given, before repeats are dropped, so 101 ids are refused
    // even if some are equal.
    if (message_ids.empty() || message_ids.size() > kMaxSelection) {
        return refuse("select 1 to 100 messages");
    }
    v1::DeleteMessagesRequest request;
    std::unordered_set<std::int64_t> seen;
    for (const std::int64_t id : message_ids) {
        if (seen.insert(id).second) {
            request.add_message_ids(id);
        }
    }
    request.set_for_everyone(for_everyone);
    return request;
}

// For a category that is not empty the view points into `request`, which must outlive it.
std::string_view media_category(const v1::MediaRequest &request) {
    return request.category().empty() ? std::string_view("media") : std::string_view(request.category());
}

std::optional<std::string> next_cursor(const v1::MessagesResult &page) {
    // An empty cursor counts as the end, so a caller that loops until nothing is returned does not
    // ask again with a blank cursor.
    if (!page.has_next_cursor() || page.next_cursor().empty()) {
        return std::nullopt;
    }
    return page.next_cursor();
}

std::vector<std::int64_t> missing_from_newest_page(std::span<const std::int64_t> held,
                                                   const v1::MessagesResult &page) {
    // Without this return, reading message 0 below would go out of range.
    if (page.messages().empty()) {
        return {};
    }
    std::unordered_set<std::int64_t> on_page;
    std::int64_t lowest = page.messages(0).id();
    // The smallest id is searched for, so the page may come in any order.
    for (const auto &message : page.messages()) {
        on_page.insert(message.id());
        lowest = std::min(lowest, message.id());
    }
    std::vector<std::int64_t> missing;
    // With a page of 40, 42 and 45 and held ids 38, 41 and 42, only 41 is reported: 42 is on the
    // page, and 38 lies below 40, where the page says nothing.
    for (const std::int64_t id : held) {
        // The newest page reaches up to the chat's newest message, so everything held above `lowest` is in
        // its stretch.
        if (id >= lowest && !on_page.contains(id)) {
            missing.push_back(id);
        }
    }
    return missing;
}

} // namespace wemb_proto::rules::sending
