// The one encoding layer over the generated records: every record of the package becomes bytes and
// bytes become a record again through these functions, never through the stock parser directly.
//
// What it adds over the stock runtime:
// - decode drops unknown fields instead of keeping them, fails on a known field with the wrong wire
//   type, rejects overlong varints and keys above 32 bits, and reports a failure as a DecodeError with
//   its cause and the (record, field) pairs, innermost first; the result is a whole record or nothing;
// - encode is deterministic (map keys, and so the keys of a google.protobuf.Struct, in ascending byte
//   order), leaves a plain double of negative zero out and writes map entries without their default
//   key or value;
// - equality with presence, and a debug text that shows secrets only by their length.
// No function here throws.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/message.h>

namespace wemb_proto {

using Record = google::protobuf::Message;

template <class T>
concept GeneratedRecord = std::derived_from<T, Record> && std::default_initializable<T>;

enum class WireType : std::uint8_t {
    Varint = 0,
    SixtyFourBit = 1,
    LengthDelimited = 2,
    StartGroup = 3,
    EndGroup = 4,
    ThirtyTwoBit = 5,
};

// "Varint", "SixtyFourBit", ...
std::string_view wire_type_name(WireType type);

enum class DecodeCause : std::uint8_t {
    InvalidVarint,           // "invalid varint"
    InvalidKeyValue,         // "invalid key value: <key>"
    InvalidWireTypeValue,    // "invalid wire type value: <6 or 7>"
    InvalidTagValue,         // "invalid tag value: 0"
    InvalidWireType,         // "invalid wire type: <found> (expected <expected>)"
    BufferUnderflow,         // "buffer underflow"
    DelimitedLengthExceeded, // "delimited length exceeded"
    UnexpectedEndGroupTag,   // "unexpected end group tag"
    InvalidString,           // "invalid string value: data is not UTF-8 encoded"
    RecursionLimitReached,   // "recursion limit reached"
};

struct ContextPair {
    std::string record; // without the package: "ReplyPreview"
    std::string field;  // the field, or the union's name for a union member: "op"
    bool operator==(const ContextPair &) const = default;
};

struct DecodeError {
    DecodeCause cause = DecodeCause::InvalidVarint;
    std::uint64_t value = 0;              // the key of InvalidKeyValue, the wire type of InvalidWireTypeValue
    WireType found = WireType::Varint;    // InvalidWireType only
    WireType expected = WireType::Varint; // InvalidWireType only
    std::vector<ContextPair> context;     // innermost first

    // The text of the cause alone: "invalid wire type: LengthDelimited (expected Varint)".
    std::string cause_text() const;
    // "failed to decode Protobuf message: ReplyPreview.id: Message.reply_preview: invalid wire type: ..."
    std::string text() const;

    bool operator==(const DecodeError &) const = default;
};

// Decodes `bytes` as exactly one record into `out`, replacing what it held. On failure `out` is left
// cleared (all defaults), never partly filled.
std::expected<void, DecodeError> decode_into(Record &out, std::string_view bytes);

// Merges the fields of `bytes` into `into` by the decoding rules (later scalars win, lists append,
// held records and the same union member merge). On failure `into` is left as it was.
std::expected<void, DecodeError> merge(Record &into, std::string_view bytes);

namespace detail {
struct RecordPlan;
const RecordPlan *decode_plan(const google::protobuf::Descriptor *descriptor);
// `out` holds no fields yet.
std::expected<void, DecodeError> decode_with_plan(Record &out, std::string_view bytes,
                                                  const RecordPlan &plan);
} // namespace detail

template <GeneratedRecord T> std::expected<T, DecodeError> decode(std::string_view bytes) {
    static const detail::RecordPlan *const plan = detail::decode_plan(T::descriptor());
    // One object returned on every path, so that it is built in the caller's place and never moved.
    std::expected<T, DecodeError> result(std::in_place);
    if (auto done = detail::decode_with_plan(*result, bytes, *plan); !done) {
        result = std::unexpected(std::move(done.error()));
    }
    return result;
}

template <GeneratedRecord T> std::expected<T, DecodeError> decode(std::span<const std::uint8_t> bytes) {
    return decode<T>(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

template <GeneratedRecord T> std::expected<T, DecodeError> decode(std::span<const std::byte> bytes) {
    return decode<T>(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

// The encoding of `record`, exactly encoded_length(record) bytes.
std::string encode(const Record &record);

namespace detail {
struct EncodeInfo;
const EncodeInfo *encode_info(const google::protobuf::Descriptor *descriptor);
// `generated`: the record is an instance of a generated class, not a dynamic one.
void encode_with_info(const Record &record, const EncodeInfo &info, bool generated, std::string &out);
} // namespace detail

// The same for a record whose type is known here, without looking its type up.
template <GeneratedRecord T> std::string encode(const T &record) {
    static const detail::EncodeInfo *const info = detail::encode_info(T::descriptor());
    std::string out;
    detail::encode_with_info(record, *info, true, out);
    return out;
}
// Appends the encoding of `record` to `out`.
void encode_append(const Record &record, std::string &out);
// The exact number of bytes that encode(record) produces.
std::size_t encoded_length(const Record &record);

// Field by field with presence: optional fields compare presence, then value; doubles compare as
// numbers (NaN differs from itself, -0 equals 0); maps compare by content. Records of different types
// are never equal.
bool equal(const Record &a, const Record &b);

// "Message { id: 1, text: \"hi\", reply_preview: Some(ReplyPreview { id: 2 }) }"; a record without
// fields is its bare name ("Empty"); a union member is its name in upper camel case directly followed
// by "(": "ClientFrame { id: 5, op: Some(Ping(Empty)) }". Tickets, resume keys, tokens, keys,
// credentials and signed links show only their length.
std::string debug_text(const Record &record);

// The debug text of the member that the union `oneof_name` of `record` holds ("Ping(Empty)"), or
// "None" when it holds none.
std::string union_debug_text(const Record &record, std::string_view oneof_name);

// "search_messages" -> "SearchMessages".
std::string upper_camel(std::string_view snake);

} // namespace wemb_proto
