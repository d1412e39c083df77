#pragma once

// The one error of the sync engine: a finished user text, or the engine having stopped.

#include "net/error.hpp"
#include "store/error.hpp"

#include <string>
#include <string_view>
#include <variant>

namespace wemb_sync {

// After this many links in a row that ended while a stored item's request was on its way (a draft, a
// queued send), the item counts as refused: a server that ends the link on a frame it cannot take
// would otherwise get it again on every link, and the chat would never stay connected.
inline constexpr int kLinkBreaks = 3;

} // namespace wemb_sync

namespace wemb_sync::engine {

// A response without a result, or with a result of another kind than the op sent.
inline constexpr std::string_view kBadAnswer = "Некорректный ответ сервера.";
inline constexpr std::string_view kStoppedText = "Синхронизация остановлена.";
// Older history whose pages lead back to a page already fetched, or on from a page without messages.
inline constexpr std::string_view kHistoryLoops =
    "Более ранние сообщения не загрузились: сервер повторяет страницы истории.";

class SyncError {
public:
    struct Request {
        std::string text;
        bool operator==(const Request &) const = default;
    };
    struct Store {
        std::string text;
        bool operator==(const Store &) const = default;
    };
    struct Stopped {
        bool operator==(const Stopped &) const = default;
    };
    using Value = std::variant<Request, Store, Stopped>;

    SyncError(Value v) : value_(std::move(v)) {}

    static SyncError request(std::string text) { return SyncError(Request{std::move(text)}); }
    static SyncError store(std::string text) { return SyncError(Store{std::move(text)}); }
    static SyncError stopped() { return SyncError(Stopped{}); }
    static SyncError bad_answer() { return request(std::string(kBadAnswer)); }
    static SyncError from(const wemb_net::error::RequestError &e) { return request(e.to_string()); }
    static SyncError from(const wemb_store::StoreError &e) { return store(e.message()); }

    template <class T> bool is() const { return std::holds_alternative<T>(value_); }
    const Value &value() const { return value_; }

    // The display text, shown to the user unchanged.
    std::string text() const;

    bool operator==(const SyncError &) const = default;

private:
    Value value_;
};

} // namespace wemb_sync::engine
