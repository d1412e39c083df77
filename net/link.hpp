#pragma once

// What the connection talks to: a connector that opens links and a ticket source that says where
// and with what to identify. The WebSocket link, the demo server and the tests' scripted server
// implement them.

#include "net/error.hpp"
#include "net/transport.hpp"
#include "runtime/channel.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/url/url.hpp>

#include <expected>
#include <memory>
#include <utility>

namespace wemb_net::transport {

// An open link. Releasing it releases the sender first (the writer closes the link), then the
// incoming queue (the reader's next delivery fails), then the guard.
class Link {
public:
    Link(wemb_runtime::Sender<Bytes> sender, wemb_runtime::Receiver<Incoming> incoming,
         std::shared_ptr<void> guard = nullptr)
        : guard(std::move(guard)), incoming(std::move(incoming)), sender(std::move(sender)) {}

    Link(Link &&) noexcept = default;
    Link &operator=(Link &&) noexcept = default;

    // Members are destroyed in reverse order, which is the release order above.

    // Whatever must live exactly as long as the link, such as its reader and writer tasks.
    std::shared_ptr<void> guard;
    // The reader's items; the last is Closed, then the queue ends.
    wemb_runtime::Receiver<Incoming> incoming;
    // Encoded client frames, each sent as one binary message.
    wemb_runtime::Sender<Bytes> sender;
};

// Opens links. The connection cancels the operation (or drops it) to abandon an attempt; an
// implementation must then close whatever it opened so far.
class Connector {
public:
    virtual ~Connector() = default;
    virtual boost::asio::awaitable<std::expected<Link, error::NetError>> connect(boost::urls::url url) = 0;
};

// Says where the chat is and with which ticket to identify.
class TicketSource {
public:
    virtual ~TicketSource() = default;
    virtual boost::asio::awaitable<std::expected<Endpoint, TicketError>> ticket() = 0;
};

} // namespace wemb_net::transport
