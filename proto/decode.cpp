// Decoding: the stock parser builds the record; a strict walk over the same bytes checks what the stock
// parser lets through (overlong varints, keys above 32 bits, known fields with the wrong wire type, the
// nesting allowance for skipped fields) and, when the stock parser fails, finds the exact error. Valid
// input that the stock parser refuses (a key or a length longer than five bytes) is parsed from its
// canonical form. The walk never allocates on success; strings are checked by the stock parser on the
// common path, where a plainer walk that knows the stock parser took the bytes goes first and the strict
// one runs only for what the plain one leaves.
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/stubs/logging.h>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "proto/codec_internal.hpp"

namespace wemb_proto {

namespace pb = google::protobuf;

std::string_view wire_type_name(WireType type) {
    switch (type) {
    case WireType::Varint:
        return "Varint";
    case WireType::SixtyFourBit:
        return "SixtyFourBit";
    case WireType::LengthDelimited:
        return "LengthDelimited";
    case WireType::StartGroup:
        return "StartGroup";
    case WireType::EndGroup:
        return "EndGroup";
    case WireType::ThirtyTwoBit:
        return "ThirtyTwoBit";
    }
    return "Unknown";
}

std::string DecodeError::cause_text() const {
    switch (cause) {
    case DecodeCause::InvalidVarint:
        return "invalid varint";
    case DecodeCause::InvalidKeyValue:
        return "invalid key value: " + std::to_string(value);
    case DecodeCause::InvalidWireTypeValue:
        return "invalid wire type value: " + std::to_string(value);
    case DecodeCause::InvalidTagValue:
        return "invalid tag value: 0";
    case DecodeCause::InvalidWireType:
        return "invalid wire type: " + std::string(wire_type_name(found)) + " (expected " +
               std::string(wire_type_name(expected)) + ")";
    case DecodeCause::BufferUnderflow:
        return "buffer underflow";
    case DecodeCause::DelimitedLengthExceeded:
        return "delimited length exceeded";
    case DecodeCause::UnexpectedEndGroupTag:
        return "unexpected end group tag";
    case DecodeCause::InvalidString:
        return "invalid string value: data is not UTF-8 encoded";
    case DecodeCause::RecursionLimitReached:
        return "recursion limit reached";
    }
    return "unknown decode failure";
}

std::string DecodeError::text() const {
    std::string out = "failed to decode Protobuf message: ";
    for (const auto &pair : context) {
        out += pair.record;
        out += '.';
        out += pair.field;
        out += ": ";
    }
    out += cause_text();
    return out;
}

std::string upper_camel(std::string_view snake) {
    std::string out;
    out.reserve(snake.size());
    bool start = true;
    for (char c : snake) {
        if (c == '_') {
            start = true;
            continue;
        }
        out += start ? wemb_base::ascii_upper(c) : c;
        start = false;
    }
    return out;
}

namespace detail {

// ---- plans ------------------------------------------------------------------------------------------

const FieldPlan *RecordPlan::find_sparse(std::uint32_t number) const {
    auto it = std::lower_bound(sparse_numbers.begin(), sparse_numbers.end(), number);
    if (it == sparse_numbers.end() || *it != number) {
        return nullptr;
    }
    return &sparse[static_cast<std::size_t>(it - sparse_numbers.begin())];
}

namespace {

constexpr std::uint32_t kDenseLimit = 4096;

FieldKind scalar_kind(const pb::FieldDescriptor *field) {
    using T = pb::FieldDescriptor;
    switch (field->type()) {
    case T::TYPE_DOUBLE:
    case T::TYPE_FIXED64:
    case T::TYPE_SFIXED64:
        return FieldKind::Fixed64;
    case T::TYPE_FLOAT:
    case T::TYPE_FIXED32:
    case T::TYPE_SFIXED32:
        return FieldKind::Fixed32;
    case T::TYPE_STRING:
        return FieldKind::String;
    case T::TYPE_BYTES:
        return FieldKind::Bytes;
    case T::TYPE_MESSAGE:
    case T::TYPE_GROUP:
        return FieldKind::Record;
    default:
        return FieldKind::Varint;
    }
}

// The step of `field` and the wire type it takes.
void set_step(FieldPlan &field) {
    switch (field.kind) {
    case FieldKind::Varint:
    case FieldKind::PackedVarint:
        field.step = KeyStep::Varint;
        field.step_wire = 0;
        return;
    case FieldKind::Fixed64:
    case FieldKind::PackedFixed64:
        field.step = KeyStep::Fixed64;
        field.step_wire = 1;
        return;
    case FieldKind::Fixed32:
    case FieldKind::PackedFixed32:
        field.step = KeyStep::Fixed32;
        field.step_wire = 5;
        return;
    case FieldKind::String:
        field.step = KeyStep::String;
        field.step_wire = 2;
        return;
    case FieldKind::Bytes:
        field.step = KeyStep::Bytes;
        field.step_wire = 2;
        return;
    case FieldKind::Record:
    case FieldKind::Map:
        field.step = KeyStep::Record;
        field.step_wire = 2;
        return;
    case FieldKind::Absent:
        return;
    }
}

// The walk's steps find a nested record's plan in the dense table by a number of a key of at most two
// bytes.
static_assert(kDenseLimit >= (1u << 11));

class PlanRegistry {
public:
    const RecordPlan *get(const pb::Descriptor *descriptor) {
        std::lock_guard lock(mutex_);
        return build(descriptor);
    }

private:
    // Called with the lock held; builds the closure of `descriptor` depth first.
    RecordPlan *build(const pb::Descriptor *descriptor) {
        if (auto it = plans_.find(descriptor); it != plans_.end()) {
            return it->second.get();
        }
        auto owned = std::make_unique<RecordPlan>();
        RecordPlan *plan = owned.get();
        plans_.emplace(descriptor, std::move(owned));
        plan->descriptor = descriptor;
        plan->map_entry = descriptor->options().map_entry();

        std::uint32_t dense = 0;
        for (int i = 0; i < descriptor->field_count(); ++i) {
            const auto number = static_cast<std::uint32_t>(descriptor->field(i)->number());
            if (number < kDenseLimit) {
                dense = std::max(dense, number + 1);
            }
        }
        plan->dense.resize(dense);
        std::vector<std::pair<std::uint32_t, FieldPlan>> sparse;

        for (int i = 0; i < descriptor->field_count(); ++i) {
            const pb::FieldDescriptor *field = descriptor->field(i);
            FieldPlan fp;
            fp.kind = scalar_kind(field);
            if (field->is_map()) {
                fp.kind = FieldKind::Map;
                fp.record = build(field->message_type());
            } else if (fp.kind == FieldKind::Record) {
                fp.record = build(field->message_type());
            } else if (field->is_repeated()) {
                if (fp.kind == FieldKind::Varint) {
                    fp.kind = FieldKind::PackedVarint;
                } else if (fp.kind == FieldKind::Fixed64) {
                    fp.kind = FieldKind::PackedFixed64;
                } else if (fp.kind == FieldKind::Fixed32) {
                    fp.kind = FieldKind::PackedFixed32;
                }
            }
            set_step(fp);
            const auto number = static_cast<std::uint32_t>(field->number());
            if (number < kDenseLimit) {
                plan->dense[number] = fp;
            } else {
                sparse.emplace_back(number, fp);
            }
        }
        for (std::uint32_t key = 0; key < plan->key_steps.size(); ++key) {
            const FieldPlan *field = plan->find(key >> 3);
            if (field != nullptr && field->step_wire == (key & 7)) {
                plan->key_steps[key] = field->step;
            }
        }
        std::sort(sparse.begin(), sparse.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &[number, fp] : sparse) {
            plan->sparse_numbers.push_back(number);
            plan->sparse.push_back(fp);
        }
        return plan;
    }

    std::mutex mutex_;
    std::unordered_map<const pb::Descriptor *, std::unique_ptr<RecordPlan>> plans_;
};

PlanRegistry &registry() {
    static PlanRegistry *instance = new PlanRegistry; // lives as long as the generated descriptors
    return *instance;
}

// ---- the strict walk --------------------------------------------------------------------------------

using Byte = unsigned char;

// The second half of a failure's context pair: the field, or the union for a union member. Looked up only
// on failure, so that the plans stay small.
const std::string &context_name(const RecordPlan &plan, std::uint32_t number) {
    const pb::FieldDescriptor *field = plan.descriptor->FindFieldByNumber(static_cast<int>(number));
    const pb::OneofDescriptor *oneof = field->real_containing_oneof();
    return oneof ? oneof->name() : field->name();
}

// A varint that the walk has passed.
std::uint64_t valid_varint(const Byte *&p) {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const Byte b = *p++;
        value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (b < 0x80) {
            return value;
        }
    }
}

template <bool CheckStrings> class Walker {
public:
    explicit Walker(const Byte *end) : end_(end) {}

    // The fields of `plan` from `p` up to `limit`, which ends the input.
    bool walk(const RecordPlan &plan, const Byte *p, const Byte *limit) {
        return fields(&plan, p, limit, kNestingAllowance);
    }

    DecodeError error;
    bool saw_unknown = false;

private:
    // A record being walked, held while one of its fields is walked as a record of its own.
    struct Held {
        const RecordPlan *plan;
        const Byte *limit;
        const Byte *key; // of the field being walked
    };

    // One loop over every nested record, holding the outer ones in `held_` rather than on the call
    // stack: the loop's state stays in registers and entering a record costs no call.
    bool fields(const RecordPlan *plan, const Byte *p, const Byte *limit, int allowance) {
        const Byte *const end = end_;
        std::size_t depth = 0;
        for (;;) {
            while (p < limit) {
                // Most fields have a key of one or two bytes, a value that is read in one step and, for
                // a delimited one, a length of one or two bytes; the rest (and every failure) take the
                // general path.
                KeyStep step = KeyStep::Other;
                const Byte *value = nullptr;
                if (const Byte b = *p; b < 0x80) {
                    step = plan->key_steps[b];
                    value = p + 1;
                } else if (end - p >= 2 && p[1] < 0x80) {
                    const std::uint32_t key = two_byte_key(p);
                    if (const FieldPlan *field = plan->find(key >> 3);
                        field && field->step_wire == (key & 7)) {
                        step = field->step;
                    }
                    value = p + 2;
                }
                // By frequency: varints, then delimited values, then records.
                const Byte *start;
                const Byte *stop;
                if (step == KeyStep::Varint) {
                    if (const Byte *after = varint_end(value)) {
                        p = after;
                        continue;
                    }
                } else if (step == KeyStep::String || step == KeyStep::Bytes) {
                    if (short_delimited(value, start, stop) &&
                        (!CheckStrings || step == KeyStep::Bytes || valid_utf8(start, stop))) {
                        p = stop;
                        continue;
                    }
                } else if (step == KeyStep::Record) {
                    if (allowance > 0 && short_delimited(value, start, stop)) {
                        held_[depth++] = {plan, limit, p};
                        plan = plan->dense[(value == p + 1 ? *p : two_byte_key(p)) >> 3].record;
                        p = start;
                        limit = stop;
                        --allowance;
                        continue;
                    }
                } else if (step == KeyStep::Fixed64) {
                    if (end - value >= 8) {
                        p = value + 8;
                        continue;
                    }
                } else if (step == KeyStep::Fixed32) {
                    if (end - value >= 4) {
                        p = value + 4;
                        continue;
                    }
                }
                const Byte *q = p;
                Held enter{nullptr, nullptr, p};
                if (!general_field(*plan, q, allowance, enter)) {
                    return unwind(depth);
                }
                if (enter.plan != nullptr) {
                    held_[depth++] = {plan, limit, enter.key};
                    plan = enter.plan;
                    limit = enter.limit;
                    --allowance;
                }
                p = q;
            }
            if (p != limit) {
                fail(DecodeCause::DelimitedLengthExceeded);
                return unwind(depth);
            }
            if (depth == 0) {
                return true;
            }
            --depth;
            plan = held_[depth].plan;
            limit = held_[depth].limit;
            ++allowance;
        }
    }

    static std::uint32_t two_byte_key(const Byte *p) {
        return (p[0] & 0x7Fu) | (static_cast<std::uint32_t>(p[1]) << 7);
    }

    // A failure in the innermost record gains the context pairs of the records that hold it.
    bool unwind(std::size_t depth) {
        while (depth > 0) {
            --depth;
            const Byte *key = held_[depth].key;
            in_field(*held_[depth].plan, static_cast<std::uint32_t>(valid_varint(key) >> 3));
        }
        return false;
    }

    // One field by the general helpers, which find the exact failure; `p` is at its key. A record to
    // walk comes back in `enter`, with `p` at its first field.
    bool general_field(const RecordPlan &plan, const Byte *&p, int allowance, Held &enter) {
        std::uint32_t number;
        std::uint32_t wire;
        if (!read_key(p, number, wire)) {
            return false;
        }
        const FieldPlan *field = plan.find(number);
        if (field == nullptr) {
            saw_unknown = true;
            return skip(wire, number, p, allowance);
        }
        if (field->kind == FieldKind::Record || field->kind == FieldKind::Map) {
            std::size_t len;
            if (wire != 2) {
                wrong_wire(wire, WireType::LengthDelimited);
            } else if (allowance <= 0) {
                fail(DecodeCause::RecursionLimitReached);
            } else if (length(p, len)) {
                enter.plan = field->record;
                enter.limit = p + len;
                return true;
            }
            return in_field(plan, number);
        }
        if (!known(*field, wire, p)) {
            return in_field(plan, number);
        }
        return true;
    }

    // A failure inside field `number` of `plan` gains its context pair.
    bool in_field(const RecordPlan &plan, std::uint32_t number) {
        if (!plan.map_entry) {
            error.context.push_back({plan.descriptor->name(), context_name(plan, number)});
        }
        return false;
    }

    static bool valid_utf8(const Byte *start, const Byte *end) {
        return wemb_base::utf8::valid(
            std::string_view(reinterpret_cast<const char *>(start), static_cast<std::size_t>(end - start)));
    }

    // A length-delimited value whose length takes one or two bytes and fits the input: its bounds.
    // Otherwise false, for length() to read or fail.
    bool short_delimited(const Byte *p, const Byte *&start, const Byte *&stop) const {
        std::size_t len;
        if (p < end_ && p[0] < 0x80) {
            len = p[0];
            start = p + 1;
        } else if (end_ - p >= 2 && p[1] < 0x80) {
            len = (p[0] & 0x7Fu) | (static_cast<std::size_t>(p[1]) << 7);
            start = p + 2;
        } else {
            return false;
        }
        if (len > static_cast<std::size_t>(end_ - start)) {
            return false;
        }
        stop = start + len;
        return true;
    }

    // The end of a varint found in one step: with eight bytes at hand and its end among them, or of one
    // byte near the end of the input; else null, for varint() to read or fail.
    const Byte *varint_end(const Byte *p) const {
        if (end_ - p >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, p, 8);
            const std::uint64_t ends = ~chunk & 0x8080808080808080ull; // bytes without a continuation bit
            if (ends != 0) {
                return p + (__builtin_ctzll(ends) >> 3) + 1;
            }
        } else if (p < end_ && *p < 0x80) {
            return p + 1;
        }
        return nullptr;
    }

    bool fail(DecodeCause cause) {
        error.cause = cause;
        return false;
    }

    bool wrong_wire(std::uint32_t found, WireType expected) {
        error.cause = DecodeCause::InvalidWireType;
        error.found = static_cast<WireType>(found);
        error.expected = expected;
        return false;
    }

    bool varint(const Byte *&p, std::uint64_t &out) {
        if (p < end_ && *p < 0x80) {
            out = *p++;
            return true;
        }
        std::uint64_t value = 0;
        const std::size_t avail = static_cast<std::size_t>(end_ - p);
        const std::size_t max = avail < 10 ? avail : 10;
        for (std::size_t i = 0; i < max; ++i) {
            const Byte b = p[i];
            value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
            if (b < 0x80) {
                if (i == 9 && b > 1) {
                    return fail(DecodeCause::InvalidVarint);
                }
                p += i + 1;
                out = value;
                return true;
            }
        }
        return fail(DecodeCause::InvalidVarint);
    }

    // A value that is only checked, not used.
    bool skip_varint(const Byte *&p) {
        if (const Byte *end = varint_end(p)) {
            p = end;
            return true;
        }
        std::uint64_t ignored;
        return varint(p, ignored);
    }

    bool read_key(const Byte *&p, std::uint32_t &number, std::uint32_t &wire) {
        std::uint64_t key;
        if (!varint(p, key)) {
            return false;
        }
        if (key > 0xFFFFFFFFull) {
            error.value = key;
            return fail(DecodeCause::InvalidKeyValue);
        }
        wire = static_cast<std::uint32_t>(key & 7);
        if (wire > 5) {
            error.value = wire;
            return fail(DecodeCause::InvalidWireTypeValue);
        }
        number = static_cast<std::uint32_t>(key >> 3);
        if (number == 0) {
            return fail(DecodeCause::InvalidTagValue);
        }
        return true;
    }

    bool length(const Byte *&p, std::size_t &out) {
        std::uint64_t len;
        if (!varint(p, len)) {
            return false;
        }
        if (len > static_cast<std::uint64_t>(end_ - p)) {
            return fail(DecodeCause::BufferUnderflow);
        }
        out = static_cast<std::size_t>(len);
        return true;
    }

    bool fixed(const Byte *&p, std::size_t size) {
        if (static_cast<std::size_t>(end_ - p) < size) {
            return fail(DecodeCause::BufferUnderflow);
        }
        p += size;
        return true;
    }

    // A packed run of elements that `element` reads one by one.
    template <class Element> bool packed(const Byte *&p, Element element) {
        std::size_t len;
        if (!length(p, len)) {
            return false;
        }
        const Byte *limit = p + len;
        while (p < limit) {
            if (!element(p)) {
                return false;
            }
        }
        if (p != limit) {
            return fail(DecodeCause::DelimitedLengthExceeded);
        }
        return true;
    }

    // A field that is not a record.
    bool known(const FieldPlan &field, std::uint32_t wire, const Byte *&p) {
        switch (field.kind) {
        case FieldKind::Absent:
        case FieldKind::Record:
        case FieldKind::Map:
            break;
        case FieldKind::Varint:
            return wire == 0 ? skip_varint(p) : wrong_wire(wire, WireType::Varint);
        case FieldKind::Fixed64:
            return wire == 1 ? fixed(p, 8) : wrong_wire(wire, WireType::SixtyFourBit);
        case FieldKind::Fixed32:
            return wire == 5 ? fixed(p, 4) : wrong_wire(wire, WireType::ThirtyTwoBit);
        case FieldKind::String:
        case FieldKind::Bytes: {
            if (wire != 2) {
                return wrong_wire(wire, WireType::LengthDelimited);
            }
            std::size_t len;
            if (!length(p, len)) {
                return false;
            }
            if constexpr (CheckStrings) {
                if (field.kind == FieldKind::String &&
                    !wemb_base::utf8::valid(std::string_view(reinterpret_cast<const char *>(p), len))) {
                    return fail(DecodeCause::InvalidString);
                }
            }
            p += len;
            return true;
        }
        case FieldKind::PackedVarint:
            if (wire == 2) {
                return packed(p, [this](const Byte *&q) { return skip_varint(q); });
            }
            return wire == 0 ? skip_varint(p) : wrong_wire(wire, WireType::Varint);
        case FieldKind::PackedFixed64:
            if (wire == 2) {
                return packed(p, [this](const Byte *&q) { return fixed(q, 8); });
            }
            return wire == 1 ? fixed(p, 8) : wrong_wire(wire, WireType::SixtyFourBit);
        case FieldKind::PackedFixed32:
            if (wire == 2) {
                return packed(p, [this](const Byte *&q) { return fixed(q, 4); });
            }
            return wire == 5 ? fixed(p, 4) : wrong_wire(wire, WireType::ThirtyTwoBit);
        }
        return true;
    }

    // Skips a field that the record does not define; it needs an allowance above 0, and the fields
    // inside a group are skipped with one less.
    bool skip(std::uint32_t wire, std::uint32_t number, const Byte *&p, int allowance) {
        if (allowance <= 0) {
            return fail(DecodeCause::RecursionLimitReached);
        }
        switch (wire) {
        case 0:
            return skip_varint(p);
        case 1:
            return fixed(p, 8);
        case 5:
            return fixed(p, 4);
        case 2: {
            std::size_t len;
            if (!length(p, len)) {
                return false;
            }
            p += len;
            return true;
        }
        case 3:
            for (;;) {
                std::uint32_t inner_number;
                std::uint32_t inner_wire;
                if (!read_key(p, inner_number, inner_wire)) {
                    return false;
                }
                if (inner_wire == 4) {
                    if (inner_number != number) {
                        return fail(DecodeCause::UnexpectedEndGroupTag);
                    }
                    return true;
                }
                if (!skip(inner_wire, inner_number, p, allowance - 1)) {
                    return false;
                }
            }
        default: // 4: an end-group key without its group
            return fail(DecodeCause::UnexpectedEndGroupTag);
        }
    }

    const Byte *end_;
    Held held_[kNestingAllowance];
};

// For the plain walk below: the end of the varint at `q`, which the stock parser took and so ends within
// the input, or null where the rules refuse it (a tenth byte holding more than the top bit).
const Byte *varint_after(const Byte *q, const Byte *end) {
    if (q[0] < 0x80) {
        return q + 1;
    }
    if (q[1] < 0x80) {
        return q + 2;
    }
    if (end - q >= 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, q, 8);
        if (const std::uint64_t ends = ~chunk & 0x8080808080808080ull; ends != 0) {
            return q + (__builtin_ctzll(ends) >> 3) + 1;
        }
    }
    std::size_t i = 2;
    while (i < 9 && q[i] >= 0x80) {
        ++i;
    }
    if (i == 9 && q[9] > 1) {
        return nullptr;
    }
    return q + i + 1;
}

// The rest of a length whose first byte `len` holds, `q` past that byte: false for one of more than five
// bytes, which the plain walk leaves to the strict one.
bool rest_of_length(const Byte *&q, std::size_t &len) {
    len &= 0x7Fu;
    for (int shift = 7;; shift += 7) {
        const Byte b = *q++;
        len |= static_cast<std::size_t>(b & 0x7Fu) << shift;
        if (b < 0x80) {
            return true;
        }
        if (shift == 28) {
            return false;
        }
    }
}

// The walk for bytes that the stock parser took, cut to what such input holds: keys of one or two bytes,
// lengths of up to five, records within the nesting allowance, no groups. True when all of it is so and
// every known field has its own wire type; then the strict walk would pass, and `saw_unknown` says whether
// it would have seen an unknown field. Anything else, failures included, is left to the strict walk, which
// finds the exact error. The stock parser read each field as its key says, so every value lies within
// its record; what that does not bound (a varint's tenth byte, a nested record's length, a packed run of
// fixed-width values) is checked.
bool plain_walk(const RecordPlan *plan, const Byte *p, const Byte *const end, bool &saw_unknown) {
    struct Held {
        const RecordPlan *plan;
        const Byte *limit;
    };
    Held held[kNestingAllowance];
    std::size_t depth = 0;
    const Byte *limit = end;
    for (;;) {
        while (p < limit) {
            std::uint32_t key = p[0];
            KeyStep step = KeyStep::Other;
            if (key < 0x80) {
                step = plan->key_steps[key];
                ++p;
            } else {
                const std::uint32_t second = p[1]; // the key goes on
                if (second >= 0x80) {
                    return false;
                }
                key = (key & 0x7Fu) | (second << 7);
                if (const FieldPlan *field = plan->find(key >> 3); field && field->step_wire == (key & 7)) {
                    step = field->step;
                }
                p += 2;
            }
            if (step == KeyStep::Varint) {
                if (p[0] < 0x80) {
                    p += 1;
                    continue;
                }
                if (p[1] < 0x80) {
                    p += 2;
                    continue;
                }
                if ((p = varint_after(p, end)) == nullptr) {
                    return false;
                }
                continue;
            }
            if (step >= KeyStep::Bytes) {
                std::size_t len = *p++;
                if (len >= 0x80 && !rest_of_length(p, len)) {
                    return false;
                }
                if (step != KeyStep::Record) {
                    p += len;
                    continue;
                }
                if (depth == kNestingAllowance || len > static_cast<std::size_t>(limit - p)) {
                    return false;
                }
                held[depth++] = {plan, limit};
                plan = plan->dense[key >> 3].record;
                limit = p + len;
                continue;
            }
            if (step == KeyStep::Fixed64) {
                p += 8;
                continue;
            }
            if (step == KeyStep::Fixed32) {
                p += 4;
                continue;
            }
            // An unknown field, a packed run, or a known field with another wire type (a failure).
            const FieldPlan *field = plan->find(key >> 3);
            const std::uint32_t wire = key & 7;
            if (field == nullptr) {
                if (depth == kNestingAllowance || (key >> 3) == 0) {
                    return false;
                }
                saw_unknown = true;
            } else if (wire != 2 ||
                       (field->kind != FieldKind::PackedVarint && field->kind != FieldKind::PackedFixed64 &&
                        field->kind != FieldKind::PackedFixed32)) {
                return false;
            }
            if (wire == 0) {
                if ((p = varint_after(p, end)) == nullptr) {
                    return false;
                }
            } else if (wire == 1) {
                p += 8;
            } else if (wire == 5) {
                p += 4;
            } else if (wire == 2) {
                std::size_t len = *p++;
                if ((len >= 0x80 && !rest_of_length(p, len)) || len > static_cast<std::size_t>(limit - p)) {
                    return false;
                }
                const Byte *const stop = p + len;
                if (field == nullptr) {
                    p = stop;
                } else if (field->kind == FieldKind::PackedVarint) {
                    while (p < stop) {
                        if ((p = varint_after(p, end)) == nullptr) {
                            return false;
                        }
                    }
                    if (p != stop) {
                        return false;
                    }
                } else if (len % (field->kind == FieldKind::PackedFixed64 ? 8 : 4) == 0) {
                    p = stop;
                } else {
                    return false;
                }
            } else {
                return false; // a group, or no wire type at all
            }
        }
        if (p != limit) {
            return false;
        }
        if (depth == 0) {
            return true;
        }
        --depth;
        plan = held[depth].plan;
        limit = held[depth].limit;
    }
}

template <bool CheckStrings>
std::expected<void, DecodeError> run_walk(const RecordPlan &plan, std::string_view bytes, bool &saw_unknown) {
    const auto *p = reinterpret_cast<const Byte *>(bytes.data());
    const Byte *end = p + bytes.size();
    Walker<CheckStrings> walker(end);
    const bool ok = walker.walk(plan, p, end);
    saw_unknown = walker.saw_unknown;
    if (!ok) {
        return std::unexpected(std::move(walker.error));
    }
    return {};
}

// The stock parser logs every string that is not UTF-8; such input is an ordinary decoding failure here
// and must not flood the log, so that one message is dropped and every other goes on as before.
pb::LogHandler *previous_log_handler = nullptr;

void quiet_log_handler(pb::LogLevel level, const char *filename, int line, const std::string &message) {
    if (message.find("contains invalid UTF-8 data") != std::string::npos) {
        return;
    }
    if (previous_log_handler != nullptr) {
        previous_log_handler(level, filename, line, message);
    }
}

void install_quiet_log_handler() {
    static const bool installed = (previous_log_handler = pb::SetLogHandler(&quiet_log_handler), true);
    (void)installed;
}

// Inputs the stock parser cannot take in one piece.
constexpr std::size_t kStockLimit = static_cast<std::size_t>(INT_MAX);

DecodeError too_large() {
    DecodeError error;
    error.cause = DecodeCause::BufferUnderflow;
    return error;
}

// The stock parser reads a key or a length of at most five bytes, where the rules take any varint of up
// to ten that holds the value. Input that the walk has passed is rewritten with every key and length in
// its shortest form and without the fields that would be dropped, which the stock parser then takes.
class Canonical {
public:
    void fields(const RecordPlan &plan, const Byte *&p, const Byte *limit, std::string &out) {
        while (p < limit) {
            const std::uint64_t key = valid_varint(p);
            const auto number = static_cast<std::uint32_t>(key >> 3);
            const auto wire = static_cast<std::uint32_t>(key & 7);
            const FieldPlan *field = plan.find(number);
            if (field == nullptr) {
                skip(wire, p);
                continue;
            }
            put(out, key);
            switch (wire) {
            case 0: {
                const Byte *start = p;
                valid_varint(p);
                out.append(reinterpret_cast<const char *>(start), static_cast<std::size_t>(p - start));
                break;
            }
            case 1:
            case 5: {
                const std::size_t size = wire == 1 ? 8 : 4;
                out.append(reinterpret_cast<const char *>(p), size);
                p += size;
                break;
            }
            default: {
                const auto len = static_cast<std::size_t>(valid_varint(p));
                if (field->kind == FieldKind::Record || field->kind == FieldKind::Map) {
                    std::string inner;
                    fields(*field->record, p, p + len, inner);
                    put(out, inner.size());
                    out += inner;
                } else {
                    put(out, len);
                    out.append(reinterpret_cast<const char *>(p), len);
                    p += len;
                }
            }
            }
        }
    }

private:
    static void put(std::string &out, std::uint64_t value) {
        while (value >= 0x80) {
            out += static_cast<char>((value & 0x7F) | 0x80);
            value >>= 7;
        }
        out += static_cast<char>(value);
    }

    static void skip(std::uint32_t wire, const Byte *&p) {
        switch (wire) {
        case 0:
            valid_varint(p);
            return;
        case 1:
            p += 8;
            return;
        case 5:
            p += 4;
            return;
        case 2:
            p += valid_varint(p);
            return;
        default: // a group, up to its end
            for (;;) {
                const std::uint64_t key = valid_varint(p);
                if ((key & 7) == 4) {
                    return;
                }
                skip(static_cast<std::uint32_t>(key & 7), p);
            }
        }
    }
};

// `bytes` passed the walk in full; `parse` hands their canonical form to the stock parser.
template <class Parse>
std::expected<void, DecodeError> parse_canonical(const RecordPlan &plan, std::string_view bytes,
                                                 Parse parse) {
    std::string canonical;
    const auto *p = reinterpret_cast<const Byte *>(bytes.data());
    Canonical().fields(plan, p, p + bytes.size(), canonical);
    if (canonical.size() > kStockLimit) {
        return std::unexpected(too_large());
    }
    if (!parse(canonical)) {
        // Not reached while the walk is at least as strict as the stock parser.
        DecodeError error;
        error.cause = DecodeCause::InvalidVarint;
        return std::unexpected(std::move(error));
    }
    return {};
}

} // namespace

const RecordPlan *decode_plan(const pb::Descriptor *descriptor) {
    return registry().get(descriptor);
}

std::expected<void, DecodeError> strict_walk(const RecordPlan &plan, std::string_view bytes,
                                             bool check_strings, bool &saw_unknown) {
    return check_strings ? run_walk<true>(plan, bytes, saw_unknown)
                         : run_walk<false>(plan, bytes, saw_unknown);
}

std::expected<void, DecodeError> decode_with_plan(Record &out, std::string_view bytes,
                                                  const RecordPlan &plan) {
    install_quiet_log_handler();
    bool saw_unknown = false;
    // `out` is empty, so the stock parser merges into it without clearing it first.
    if (bytes.size() <= kStockLimit &&
        out.ParseFrom<pb::MessageLite::kMerge>(pb::StringPiece(bytes.data(), bytes.size()))) {
        // Parsed: the stock parser checked every string, so the walk needs only the structure.
        const auto *begin = reinterpret_cast<const Byte *>(bytes.data());
        if (plain_walk(&plan, begin, begin + bytes.size(), saw_unknown)) {
            if (saw_unknown) {
                out.DiscardUnknownFields();
            }
            return {};
        }
        saw_unknown = false;
        if (auto walked = strict_walk(plan, bytes, false, saw_unknown); !walked) {
            out.Clear();
            return walked;
        }
        if (saw_unknown) {
            out.DiscardUnknownFields();
        }
        return {};
    }
    out.Clear();
    if (auto walked = strict_walk(plan, bytes, true, saw_unknown); !walked) {
        return walked;
    }
    auto parsed = parse_canonical(
        plan, bytes, [&](const std::string &canonical) { return out.ParseFromString(canonical); });
    if (!parsed) {
        out.Clear();
    }
    return parsed;
}

} // namespace detail

std::expected<void, DecodeError> decode_into(Record &out, std::string_view bytes) {
    out.Clear();
    return detail::decode_with_plan(out, bytes, *detail::decode_plan(out.GetDescriptor()));
}

std::expected<void, DecodeError> merge(Record &into, std::string_view bytes) {
    const detail::RecordPlan &plan = *detail::decode_plan(into.GetDescriptor());
    bool saw_unknown = false;
    // Checked in full before anything is touched, so a failure leaves `into` as it was.
    if (auto walked = detail::strict_walk(plan, bytes, true, saw_unknown); !walked) {
        return walked;
    }
    detail::install_quiet_log_handler();
    auto merged = detail::parse_canonical(plan, bytes, [&](const std::string &canonical) {
        pb::io::CodedInputStream input(reinterpret_cast<const std::uint8_t *>(canonical.data()),
                                       static_cast<int>(canonical.size()));
        return into.MergePartialFromCodedStream(&input) && input.ConsumedEntireMessage();
    });
    if (!merged) {
        into.Clear();
    }
    return merged;
}

} // namespace wemb_proto
