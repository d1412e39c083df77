#pragma once

// Test programs must not tear down a runtime while a connection actor still runs on it.

#include "net/client.hpp"
#include "runtime/timeout.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>

namespace wemb_net::testing {

// Stops the connection, lets go of the handle and waits until the actor has ended, which closes its
// status. Every other handle must be gone already.
inline boost::asio::awaitable<void> let_go(client::ChatClient client) {
    auto reader = client.status;
    client.stop();
    { auto gone = std::move(client); }
    for (;;) {
        auto open = co_await wemb_runtime::with_timeout(reader.changed(), std::chrono::seconds(5));
        if (!open || !*open)
            break;
    }
}

} // namespace wemb_net::testing
