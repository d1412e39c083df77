// Pinning one message: how it is pinned, and the request that pins or unpins it.
#pragma once

#include "proto/records.hpp"

#include <cstdint>

namespace wemb::store {

// For every member with the usual notice, for every member quietly, or only in the user's own view of
// a direct chat.
enum class PinHow { Everyone, Silent, OnlyMe };

// The pin_message operation; flags that are not true stay unset, and one message is pinned at a time.
wemb_proto::v1::ClientFrame pin_request(std::int64_t chat, std::int64_t message, PinHow how);
wemb_proto::v1::ClientFrame unpin_request(std::int64_t chat, std::int64_t message);

} // namespace wemb::store
