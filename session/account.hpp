#pragma once

// The server context (data folder, credential entries) and one credential-store entry.

#include "session/secure_store.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace wemb::account {

inline constexpr const char *kService = "org.wemb.desktop";

// One named entry of the credential store of the signed-in user. Holds names only; every operation
// opens the entry anew. The Secret Service stands in for the platform store here.
class Secret : public wemb_session::SecureStore {
public:
    Secret(std::string service, std::string entry) : service(std::move(service)), entry(std::move(entry)) {}

    std::expected<std::optional<std::string>, std::string> get() const override;
    std::expected<void, std::string> set(std::string_view value) const override;
    std::expected<void, std::string> clear() const override;

    const std::string service;
    const std::string entry;
};

struct Server {
    std::string api;
    std::optional<std::string> server_name;

    // "$XDG_DATA_HOME/Wemb", else "~/.local/share/Wemb" (and the server name's subfolder); creates nothing.
    std::expected<std::filesystem::path, std::string> folder() const;
    Secret secret(std::string entry) const;
};

} // namespace wemb::account
