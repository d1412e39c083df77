/*
 * Turns protocol records into the bytes of a link and back. encode() and both forms of
 * decode_server() hand the work to the proto codec and reduce its errors to text. response_id()
 * instead walks the protobuf wire format itself, so that a response can be matched to its request
 * without building the frame.
 */
#include "net/wire.hpp"

#include "proto/codec.hpp"
#include "proto/envelope.hpp"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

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

std::expected<wemb_proto::v1::ServerFrame, std::string> decode_server(const transport::Bytes &bytes,
                                                                      std::span<const wemb_proto::Cap> caps,
                                                                      std::vector<std::size_t> &held) {
    auto frame = wemb_proto::decode_capped<wemb_proto::v1::ServerFrame>(std::string_view(bytes), caps);
    if (!frame)
        return std::unexpected(frame.error().text());
    // `held` is written only on success; after a failure the caller's vector is as it was.
    held = std::move(frame->held);
    return std::move(frame->record);
}

std::optional<std::uint32_t> response_id(const transport::Bytes &bytes) {
    namespace io = google::protobuf::io;
    using Wire = google::protobuf::internal::WireFormatLite;
    using wemb_proto::v1::Response;
    using wemb_proto::v1::ServerFrame;
    io::CodedInputStream in(reinterpret_cast<const std::uint8_t *>(bytes.data()), int(bytes.size()));
    // As the decoder merges them, the last id of the last response part is the one that counts.
    std::optional<std::uint32_t> id;
    // ReadTag gives 0 both at the end and on a malformed tag, so ConsumedEntireMessage has to tell
    // the two apart after each loop.
    while (const std::uint32_t tag = in.ReadTag()) {
        // The field number alone is not enough: with another wire type the field is skipped as
        // unknown.
        if (Wire::GetTagFieldNumber(tag) != ServerFrame::kResponseFieldNumber ||
            Wire::GetTagWireType(tag) != Wire::WIRETYPE_LENGTH_DELIMITED) {
            if (!Wire::SkipField(&in, tag))
                return std::nullopt;
            continue;
        }
        std::uint32_t length = 0;
        if (!in.ReadVarint32(&length))
            return std::nullopt;
        // Confines the inner loop to this response part; without the limit it would read on into
        // the frame's next fields.
        const auto limit = in.PushLimit(int(length));
        while (const std::uint32_t inner = in.ReadTag()) {
            if (Wire::GetTagFieldNumber(inner) == Response::kIdFieldNumber &&
                Wire::GetTagWireType(inner) == Wire::WIRETYPE_VARINT) {
                std::uint32_t value = 0;
                if (!in.ReadVarint32(&value))
                    return std::nullopt;
                // Keeps the latest id. Parts with ids 5 and 7 give 7, while a second part without
                // an id leaves 5 in place.
                id = value;
            } else if (!Wire::SkipField(&in, inner)) {
                return std::nullopt;
            }
        }
        // Must come before PopLimit, which clears the end-of-message mark this check reads.
        if (!in.ConsumedEntireMessage())
            return std::nullopt;
        in.PopLimit(limit);
    }
    if (!in.ConsumedEntireMessage())
        return std::nullopt;
    return id;
}

std::string op_name(const Op &op) {
    return wemb_proto::envelope::operation_name(op);
}

} // namespace wemb_net::wire
