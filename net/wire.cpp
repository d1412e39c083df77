#include "net/wire.hpp"

#include "proto/codec.hpp"
#include "proto/envelope.hpp"

namespace wemb_net::wire {

transport::Bytes encode(const wemb_proto::v1::ClientFrame &frame) {
    return wemb_proto::encode(frame);
}

std::expected<wemb_proto::v1::ServerFrame, std::string> decode_server(const transport::Bytes &bytes) {
    auto frame = wemb_proto::decode<wemb_proto::v1::ServerFrame>(std::string_view(bytes));
    if (!frame)
        return std::unexpected(frame.error().text());
    return std::move(*frame);
}

std::string op_name(const Op &op) {
    return wemb_proto::envelope::operation_name(op);
}

} // namespace wemb_net::wire
