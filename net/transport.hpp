#pragma once

#include <boost/url/url.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace wemb_net::transport {

// One encoded frame, the body of one binary message (bytes, not text).
using Bytes = std::string;

// Where to connect and with what to identify, as a ticket source yields it.
struct Endpoint {
    boost::urls::url url;
    std::string ticket;
};

// A failed ticket request: the HTTP status and a ready text for the user (may be empty).
struct TicketError {
    std::uint16_t status = 0;
    std::string message;
};

// One item from a link's reader.
struct Incoming {
    struct Frame {
        Bytes bytes;
    };
    // Always the last item of a link.
    struct Closed {
        std::string reason;
        std::optional<std::uint16_t> code;
    };
    std::variant<Frame, Closed> value;
};

} // namespace wemb_net::transport
