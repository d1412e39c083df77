// Shared between the codec's translation units and its tests; not for other modules.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/descriptor.h>

#include "proto/codec.hpp"

namespace wemb_proto::detail {

// How deep records may nest in what the decoder takes.
inline constexpr int kNestingAllowance = 100;

// How the strict walk reads one known field.
enum class FieldKind : std::uint8_t {
    Absent,  // a number the record does not define
    Varint,  // int32, int64, uint32, uint64, sint32, sint64, bool, enum
    Fixed64, // double, fixed64, sfixed64
    Fixed32, // float, fixed32, sfixed32
    String,  // UTF-8 checked
    Bytes,
    Record,       // singular, repeated or union member
    Map,          // each field one entry record
    PackedVarint, // repeated varint kinds: packed run or one element per field
    PackedFixed64,
    PackedFixed32,
};

// What the walk does at once for a key of one or two bytes whose wire type suits its field; Other sends
// the key (an unknown number, a wrong or packed wire type, a longer key) through the general path.
enum class KeyStep : std::uint8_t {
    Other,
    Varint,
    Fixed64,
    Fixed32,
    Bytes,
    String,
    Record, // a record or a map entry
};

struct RecordPlan;

struct FieldPlan {
    FieldKind kind = FieldKind::Absent;
    KeyStep step = KeyStep::Other; // for a key of wire type `step_wire`
    std::uint8_t step_wire = 0;
    const RecordPlan *record = nullptr; // Record and Map only: the nested record or the entry
};

// The decoding view of one record type: its fields by number. Built once per type, then read-only.
struct RecordPlan {
    const google::protobuf::Descriptor *descriptor = nullptr;
    bool map_entry = false;                    // map entries add no context pair of their own
    std::vector<FieldPlan> dense;              // by number, for the numbers below a bound
    std::vector<std::uint32_t> sparse_numbers; // numbers beyond the dense table, sorted
    std::vector<FieldPlan> sparse;
    std::array<KeyStep, 128> key_steps{}; // by the key of one byte

    const FieldPlan *find(std::uint32_t number) const {
        if (number < dense.size()) {
            const FieldPlan &field = dense[number];
            return field.kind == FieldKind::Absent ? nullptr : &field;
        }
        return find_sparse(number);
    }
    const FieldPlan *find_sparse(std::uint32_t number) const;
};

// The plan of `descriptor` and of every record reachable from it; built on first use, thread-safe.
const RecordPlan *decode_plan(const google::protobuf::Descriptor *descriptor);

// The strict walk over `bytes` as a record of `plan`. With check_strings it also checks UTF-8.
// Sets `saw_unknown` when the input holds a field that the record (or a nested one) does not define,
// which the stock parser would have kept.
std::expected<void, DecodeError> strict_walk(const RecordPlan &plan, std::string_view bytes,
                                             bool check_strings, bool &saw_unknown);

// The encoder that follows every encoding rule by reflection; encode() uses it only for records that
// the stock serializer would write differently (a plain negative zero, a map entry with a default key
// or value). Exposed for the tests, which compare it with the fast path.
std::string encode_exact(const Record &record);
std::size_t encoded_length_exact(const Record &record);
// Whether the stock deterministic serializer would write `record` differently from the rules.
bool needs_exact_encoder(const Record &record);

// The entries of the map `field` of `m` in ascending key order.
std::vector<const google::protobuf::Message *>
sorted_map_entries(const google::protobuf::Message &m, const google::protobuf::FieldDescriptor *field);

// Whether `field` holds a secret that the debug text shows only by its length.
bool is_secret_field(const google::protobuf::FieldDescriptor *field);

} // namespace wemb_proto::detail
