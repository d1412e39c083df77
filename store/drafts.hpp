#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/connection.hpp"

// One composer draft per conversation, with the flag of cloud-draft synchronisation.
namespace wemb_store::drafts {

struct Draft {
    std::int64_t conversation_id = 0;
    std::string text;
    // A change made on this device that the server does not hold yet.
    bool dirty = false;
    // Milliseconds since the Unix epoch.
    std::int64_t changed_at = 0;
    bool operator==(const Draft &) const = default;
};

Result<std::optional<Draft>> get(Connection &conn, std::int64_t conversation_id);
Result<void> set(Connection &conn, const Draft &draft);
// Every dirty draft, oldest change first.
Result<std::vector<Draft>> dirty(Connection &conn);

} // namespace wemb_store::drafts
