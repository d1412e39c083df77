/*
 * Derives what a chat row needs from conversation records: its kind, peer, draft, photo key and
 * place in the list. The functions keep no state and only read their arguments. Absent or
 * malformed fields come out as an empty optional instead of an error. chat_list returns pointers
 * into the given list, so that list must outlive the rows and stay unchanged.
 */
#include "proto/rules/conversations.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "proto/rules/common.hpp"

namespace wemb_proto::rules::conversations {

ChatKind chat_kind(const v1::Conversation &chat) {
    if (!chat.has_kind()) {
        return chat.is_saved() ? ChatKind::Saved : ChatKind::Personal;
    }
    if (chat.kind() == "group") {
        return ChatKind::Group;
    }
    if (chat.kind() == "channel") {
        return ChatKind::Channel;
    }
    return ChatKind::Other;
}

std::optional<std::int64_t> peer_user_id(const v1::Conversation &chat) {
    if (chat_kind(chat) != ChatKind::Personal) {
        return std::nullopt;
    }
    const std::string &digits = chat.peer_id();
    // parse_decimal_id would also take a sign, so "+42" must be stopped here; the check after it
    // drops "0" and values past int64.
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const auto id = parse_decimal_id(digits);
    if (!id || *id <= 0) {
        return std::nullopt;
    }
    return id;
}

std::optional<std::int64_t> draft_millis(double draft_at) {
    // The largest time whose milliseconds still fit an int64.
    constexpr double kLatest = 9223372036854776.0;
    if (!std::isfinite(draft_at) || draft_at < 0 || draft_at > kLatest) {
        return std::nullopt;
    }
    const double millis = std::round(draft_at * 1000.0);
    // At the limit itself the product rounds to 2^63, one past the int64 maximum, and casting that
    // would be undefined. Such a value becomes the maximum instead.
    if (millis >= 9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(millis);
}

std::optional<Draft> draft(const v1::Conversation &chat) {
    if (!chat.has_draft() || chat.draft().empty()) {
        return std::nullopt;
    }
    Draft out{chat.draft(), std::nullopt};
    if (chat.has_draft_at()) {
        // A time that draft_millis refuses leaves at_ms empty but keeps the text.
        out.at_ms = draft_millis(chat.draft_at());
    }
    return out;
}

std::optional<std::string> photo_cache_key(const v1::Conversation &chat) {
    if (!chat.has_photo() || !is_plain_name(chat.photo())) {
        return std::nullopt;
    }
    return chat.photo();
}

std::vector<const v1::Conversation *> chat_list(const v1::ListResult &list, bool archived) {
    std::vector<const v1::Conversation *> rows;
    for (const auto &chat : list.conversations()) {
        if (chat.is_archived() == archived) {
            rows.push_back(&chat);
        }
    }
    // Two chats without last_at compare equal both ways, as do equal times, and the stable sort
    // then keeps the server's order.
    std::stable_sort(rows.begin(), rows.end(), [](const v1::Conversation *a, const v1::Conversation *b) {
        if (a->is_pinned() != b->is_pinned()) {
            return a->is_pinned();
        }
        if (a->has_last_at() != b->has_last_at()) {
            return a->has_last_at();
        }
        return a->has_last_at() && a->last_at() > b->last_at();
    });
    return rows;
}

std::vector<std::int64_t> dropped_chats(std::span<const std::int64_t> stored, const v1::ListResult &list) {
    std::unordered_set<std::int64_t> listed;
    // Archived chats count as listed too, so archiving a chat does not drop it.
    for (const auto &chat : list.conversations()) {
        listed.insert(chat.id());
    }
    std::vector<std::int64_t> out;
    for (const std::int64_t id : stored) {
        if (!listed.contains(id)) {
            out.push_back(id);
        }
    }
    return out;
}

bool shows_presence(const v1::Conversation &chat) {
    return chat.has_peer_online();
}

} // namespace wemb_proto::rules::conversations
