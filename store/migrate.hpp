#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "store/connection.hpp"

namespace wemb_store::migrate {

struct Migration {
    std::uint32_t version;
    std::string_view name;
    std::string_view sql;
};

// The built-in migrations in the order they apply. A released text never changes: a schema change is a
// new migration with the next version.
std::span<const Migration> migrations();

// The highest version this program knows.
std::uint32_t current_version();

// Brings the database on the read-write connection up to the current version. Every pending migration
// runs in one transaction, so a file moves to the current version or stays as it was.
Result<void> apply(Connection &conn);

// The same, stopping at `target` (makes files of an older version).
Result<void> apply_to(Connection &conn, std::uint32_t target);

} // namespace wemb_store::migrate
