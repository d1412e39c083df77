#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace wemb_session {

// One secret text in the platform credential store. Calls block; a failure is a ready text.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    // The stored text; nullopt only when no entry exists (a locked store is a failure).
    virtual std::expected<std::optional<std::string>, std::string> get() const = 0;
    virtual std::expected<void, std::string> set(std::string_view value) const = 0;
    // Removing a missing entry succeeds.
    virtual std::expected<void, std::string> clear() const = 0;
};

} // namespace wemb_session
