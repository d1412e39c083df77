#pragma once

// What the session does to an account's store when the account leaves this computer: the store lets go
// of the account's state, and the account's chat core and files are then removed.

#include "model/store.hpp"
#include "model/store_core.hpp"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

namespace wemb::session {

// One update of the store: playback, circle loops and pictures stop, the store drops its core handle
// and media, the process-wide key and colour caches are wiped, the wake-up channel closes, and the
// store's Closing is handed over (none for a store whose core is not open, or a demo store). Results
// of the old core that still arrive are stale afterwards.
std::optional<bridge::Closing> release_account(store::Store &store);

} // namespace wemb::session

namespace wemb::bridge {

// Stops the account's chat core, waits for it to let go of the database, then deletes the account's
// media cache, database files and outbox folder, and the account folder once it is empty. True when the
// core closed its database in time and the database and outbox are gone.
boost::asio::awaitable<bool> destroy(Closing closing, std::string account);

} // namespace wemb::bridge
