/*
 * Defines the error type that storage functions return and the Result that carries it. A
 * StoreError holds exactly one cause from a closed set of variants; callers test it with is or as,
 * or print it through message or fmt. Functions return fail(error), which converts to a Result of
 * any value type.
 */
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include <fmt/format.h>

namespace wemb_store {

namespace error {
struct WrongKey {
    bool operator==(const WrongKey &) const = default;
};
// version is the number of the migration concerned; message prints it.
struct MigrationChanged {
    std::uint32_t version;
    bool operator==(const MigrationChanged &) const = default;
};
struct NewerCore {
    std::uint32_t version;
    bool operator==(const NewerCore &) const = default;
};
struct Database {
    std::string text;
    bool operator==(const Database &) const = default;
};
struct Io {
    std::string text;
    bool operator==(const Io &) const = default;
};
struct Corrupt {
    std::string text;
    bool operator==(const Corrupt &) const = default;
};
} // namespace error

// The failure of every storage operation.
class StoreError {
public:
    using Cause = std::variant<error::WrongKey, error::MigrationChanged, error::NewerCore, error::Database,
                               error::Io, error::Corrupt>;

    // Not explicit, so a Cause converts to a StoreError by itself.
    StoreError(Cause cause) : cause_(std::move(cause)) {}

    static StoreError wrong_key() { return StoreError(error::WrongKey{}); }
    static StoreError migration_changed(std::uint32_t v) { return StoreError(error::MigrationChanged{v}); }
    static StoreError newer_core(std::uint32_t v) { return StoreError(error::NewerCore{v}); }
    static StoreError database(std::string text) { return StoreError(error::Database{std::move(text)}); }
    static StoreError io(std::string text) { return StoreError(error::Io{std::move(text)}); }
    static StoreError corrupt(std::string text) { return StoreError(error::Corrupt{std::move(text)}); }

    const Cause &cause() const { return cause_; }
    template <class T> bool is() const { return std::holds_alternative<T>(cause_); }
    // Null when the cause is another one; otherwise it points into this object and is valid only
    // as long as it lives.
    template <class T> const T *as() const { return std::get_if<T>(&cause_); }

    // The fixed English display text.
    std::string message() const;

    bool operator==(const StoreError &) const = default;

private:
    Cause cause_;
};

template <class T> using Result = std::expected<T, StoreError>;

// The unexpected wrapper carries no value type, so the same call serves Result<void> and
// Result<Statement> alike.
inline std::unexpected<StoreError> fail(StoreError e) {
    return std::unexpected(std::move(e));
}

} // namespace wemb_store

// Builds on the string formatter, so width and alignment work in a format string as they do for
// text.
template <> struct fmt::formatter<wemb_store::StoreError> : fmt::formatter<std::string> {
    auto format(const wemb_store::StoreError &e, fmt::format_context &ctx) const {
        return fmt::formatter<std::string>::format(e.message(), ctx);
    }
};
