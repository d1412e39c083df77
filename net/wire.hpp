#pragma once

// The connection's view of the protocol records: what a request carries, what it yields, and the
// encoding of the frames the connection writes and reads.

#include "net/transport.hpp"
#include "proto/capped.hpp"
#include "proto/records.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace wemb_net::wire {

// A request's operation: a client frame whose op is set; its id is given when it is sent.
using Op = wemb_proto::v1::ClientFrame;

// A request's result: the response, absent when it carried no result.
using Answer = std::optional<wemb_proto::v1::Response>;

transport::Bytes encode(const wemb_proto::v1::ClientFrame &frame);

// The decoder's description of what went wrong on failure.
std::expected<wemb_proto::v1::ServerFrame, std::string> decode_server(const transport::Bytes &bytes);
// As decode_server, each list `caps` names cut to what it keeps as it is read; `held` gets the counts of
// decode_capped.
std::expected<wemb_proto::v1::ServerFrame, std::string> decode_server(const transport::Bytes &bytes,
                                                                      std::span<const wemb_proto::Cap> caps,
                                                                      std::vector<std::size_t> &held);

// The id of the response a server frame carries, read without decoding the rest; none for another frame
// or one that does not read.
std::optional<std::uint32_t> response_id(const transport::Bytes &bytes);

// The operation's member name in upper camel case ("Ping", "SearchMessages"); never its content.
std::string op_name(const Op &op);

} // namespace wemb_net::wire
