// The one error of the chat core's operations: a text for the user or the log, and whether the
// connection caused it.
#pragma once

#include <expected>
#include <string>
#include <utility>

#include "store/error.hpp"

namespace wemb_core::chat {

struct ChatError {
    std::string message;
    // True only for failures of the link (a passed request, the sync engine's answer).
    bool connection = false;

    ChatError() = default;
    explicit ChatError(std::string text, bool connection_failure = false)
        : message(std::move(text)), connection(connection_failure) {}

    // The database error's display text.
    static ChatError from(const wemb_store::StoreError &error) { return ChatError(error.message()); }

    const std::string &text() const { return message; }

    bool operator==(const ChatError &) const = default;
};

template <class T> using ChatResult = std::expected<T, ChatError>;

inline std::unexpected<ChatError> chat_fail(std::string text) {
    return std::unexpected(ChatError(std::move(text)));
}

} // namespace wemb_core::chat
