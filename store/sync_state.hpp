#pragma once

#include <optional>
#include <string_view>

#include "store/connection.hpp"

// The sync engine's opaque state under text keys. Keys of one conversation end in "/<id>".
namespace wemb_store::sync_state {

Result<std::optional<Bytes>> get(Connection &conn, std::string_view key);
Result<void> put(Connection &conn, std::string_view key, const Bytes &value);
Result<void> remove(Connection &conn, std::string_view key);

} // namespace wemb_store::sync_state
