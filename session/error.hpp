#pragma once

#include <cstdint>
#include <string>

namespace wemb_session {

// The failure of an account-service operation: a ready text for the user and the HTTP status (0 when
// there was no reply or the credential store failed).
struct ApiError {
    std::uint16_t status = 0;
    std::string message;

    static ApiError make(std::uint16_t status, std::string message) { return {status, std::move(message)}; }
    bool operator==(const ApiError &) const = default;
};

} // namespace wemb_session
