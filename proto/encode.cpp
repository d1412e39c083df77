// Encoding: the stock serializer in deterministic mode writes almost every record exactly as the rules
// want. It differs in two places: it writes a plain double of negative zero, and it writes both the key
// and the value of every map entry, defaults included. A short reflection walk, only along the fields
// that can lead to such a value, finds the records that need the exact encoder below.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <google/protobuf/io/coded_stream.h>

#include "proto/codec_internal.hpp"

namespace wemb_proto {

namespace pb = google::protobuf;
using FD = pb::FieldDescriptor;

namespace detail {

// What the encoder needs to know of one record type.
struct EncodeInfo {
    const pb::Descriptor *descriptor = nullptr;
    std::vector<const FD *> by_number; // fields in ascending number order
    // The walk that decides between the stock and the exact encoder.
    bool may_need_exact = false;
    std::vector<const FD *> plain_floats;
    std::vector<std::pair<const FD *, const EncodeInfo *>> maps; // with the info of a record value
    std::vector<std::pair<const FD *, const EncodeInfo *>>
        nested; // record fields, outside unions, that may need it
    // Per union: the info of each member (by its index in the union), null where it cannot need it. A
    // union is asked once for its member instead of every member for its presence.
    std::vector<std::pair<const pb::OneofDescriptor *, std::vector<const EncodeInfo *>>> unions;
    // The reflection of the generated class, for the walk below: asking each record for its own costs
    // a call_once per record.
    const pb::Reflection *generated_reflection = nullptr;
};

namespace {

class EncodeRegistry {
public:
    const EncodeInfo *get(const pb::Descriptor *descriptor) {
        std::lock_guard lock(mutex_);
        if (auto it = infos_.find(descriptor); it != infos_.end()) {
            return it->second.get();
        }
        std::vector<EncodeInfo *> added;
        EncodeInfo *info = build(descriptor, added);
        resolve(added);
        return info;
    }

private:
    EncodeInfo *build(const pb::Descriptor *descriptor, std::vector<EncodeInfo *> &added) {
        if (auto it = infos_.find(descriptor); it != infos_.end()) {
            return it->second.get();
        }
        auto owned = std::make_unique<EncodeInfo>();
        EncodeInfo *info = owned.get();
        infos_.emplace(descriptor, std::move(owned));
        added.push_back(info);
        info->descriptor = descriptor;
        if (descriptor->file()->pool() == pb::DescriptorPool::generated_pool()) {
            if (const pb::Message *prototype =
                    pb::MessageFactory::generated_factory()->GetPrototype(descriptor)) {
                info->generated_reflection = prototype->GetReflection();
            }
        }
        for (int i = 0; i < descriptor->field_count(); ++i) {
            const FD *field = descriptor->field(i);
            info->by_number.push_back(field);
            if (field->is_map()) {
                build(field->message_type(), added);
                const FD *value = field->message_type()->map_value();
                info->maps.emplace_back(field, value->cpp_type() == FD::CPPTYPE_MESSAGE
                                                   ? build(value->message_type(), added)
                                                   : nullptr);
            } else if (field->cpp_type() == FD::CPPTYPE_MESSAGE) {
                build(field->message_type(), added);
            } else if (!field->is_repeated() && !field->has_presence() &&
                       (field->type() == FD::TYPE_DOUBLE || field->type() == FD::TYPE_FLOAT)) {
                info->plain_floats.push_back(field);
            }
        }
        std::sort(info->by_number.begin(), info->by_number.end(),
                  [](const FD *a, const FD *b) { return a->number() < b->number(); });
        return info;
    }

    // A record may need the exact encoder when it has a plain float or a map, or holds such a record.
    void resolve(const std::vector<EncodeInfo *> &added) {
        for (EncodeInfo *info : added) {
            info->may_need_exact = !info->plain_floats.empty() || !info->maps.empty();
        }
        for (bool changed = true; changed;) {
            changed = false;
            for (EncodeInfo *info : added) {
                if (info->may_need_exact) {
                    continue;
                }
                for (int i = 0; i < info->descriptor->field_count(); ++i) {
                    const FD *field = info->descriptor->field(i);
                    if (field->cpp_type() == FD::CPPTYPE_MESSAGE && !field->is_map() &&
                        infos_.at(field->message_type())->may_need_exact) {
                        info->may_need_exact = true;
                        changed = true;
                        break;
                    }
                }
            }
        }
        for (EncodeInfo *info : added) {
            const pb::Descriptor *d = info->descriptor;
            for (int i = 0; i < d->field_count(); ++i) {
                const FD *field = d->field(i);
                if (field->cpp_type() == FD::CPPTYPE_MESSAGE && !field->is_map() &&
                    field->real_containing_oneof() == nullptr) {
                    const EncodeInfo *sub = infos_.at(field->message_type()).get();
                    if (sub->may_need_exact) {
                        info->nested.emplace_back(field, sub);
                    }
                }
            }
            for (int i = 0; i < d->real_oneof_decl_count(); ++i) {
                const pb::OneofDescriptor *oneof = d->oneof_decl(i);
                std::vector<const EncodeInfo *> members(static_cast<std::size_t>(oneof->field_count()),
                                                        nullptr);
                bool any = false;
                for (int k = 0; k < oneof->field_count(); ++k) {
                    const FD *member = oneof->field(k);
                    if (member->cpp_type() == FD::CPPTYPE_MESSAGE) {
                        const EncodeInfo *sub = infos_.at(member->message_type()).get();
                        if (sub->may_need_exact) {
                            members[static_cast<std::size_t>(k)] = sub;
                            any = true;
                        }
                    }
                }
                if (any) {
                    info->unions.emplace_back(oneof, std::move(members));
                }
            }
        }
    }

    std::mutex mutex_;
    std::unordered_map<const pb::Descriptor *, std::unique_ptr<EncodeInfo>> infos_;
};

// ---- values -----------------------------------------------------------------------------------------

std::size_t varint_size(std::uint64_t v) {
    std::size_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

std::uint8_t *put_varint(std::uint8_t *p, std::uint64_t v) {
    while (v >= 0x80) {
        *p++ = static_cast<std::uint8_t>(v | 0x80);
        v >>= 7;
    }
    *p++ = static_cast<std::uint8_t>(v);
    return p;
}

std::uint32_t wire_type_of(const FD *field) {
    switch (field->type()) {
    case FD::TYPE_DOUBLE:
    case FD::TYPE_FIXED64:
    case FD::TYPE_SFIXED64:
        return 1;
    case FD::TYPE_FLOAT:
    case FD::TYPE_FIXED32:
    case FD::TYPE_SFIXED32:
        return 5;
    case FD::TYPE_STRING:
    case FD::TYPE_BYTES:
    case FD::TYPE_MESSAGE:
    case FD::TYPE_GROUP:
        return 2;
    default:
        return 0;
    }
}

std::uint64_t key_of(const FD *field, std::uint32_t wire) {
    return (static_cast<std::uint64_t>(field->number()) << 3) | wire;
}

// The payload of a numeric value: the varint's value, or the bits of a fixed-width one.
std::uint64_t numeric_payload(const pb::Message &m, const FD *field, int index) {
    const pb::Reflection *r = m.GetReflection();
    const bool rep = index >= 0;
    switch (field->type()) {
    case FD::TYPE_INT32:
    case FD::TYPE_SFIXED32: {
        const std::int32_t v = rep ? r->GetRepeatedInt32(m, field, index) : r->GetInt32(m, field);
        return field->type() == FD::TYPE_INT32 ? static_cast<std::uint64_t>(static_cast<std::int64_t>(v))
                                               : static_cast<std::uint32_t>(v);
    }
    case FD::TYPE_SINT32: {
        const std::int32_t v = rep ? r->GetRepeatedInt32(m, field, index) : r->GetInt32(m, field);
        return (static_cast<std::uint32_t>(v) << 1) ^ static_cast<std::uint32_t>(v >> 31);
    }
    case FD::TYPE_INT64:
    case FD::TYPE_SFIXED64:
        return static_cast<std::uint64_t>(rep ? r->GetRepeatedInt64(m, field, index) : r->GetInt64(m, field));
    case FD::TYPE_SINT64: {
        const std::int64_t v = rep ? r->GetRepeatedInt64(m, field, index) : r->GetInt64(m, field);
        return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
    }
    case FD::TYPE_UINT32:
    case FD::TYPE_FIXED32:
        return rep ? r->GetRepeatedUInt32(m, field, index) : r->GetUInt32(m, field);
    case FD::TYPE_UINT64:
    case FD::TYPE_FIXED64:
        return rep ? r->GetRepeatedUInt64(m, field, index) : r->GetUInt64(m, field);
    case FD::TYPE_BOOL:
        return (rep ? r->GetRepeatedBool(m, field, index) : r->GetBool(m, field)) ? 1 : 0;
    case FD::TYPE_ENUM: {
        const int v = rep ? r->GetRepeatedEnumValue(m, field, index) : r->GetEnumValue(m, field);
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
    }
    case FD::TYPE_DOUBLE: {
        const double v = rep ? r->GetRepeatedDouble(m, field, index) : r->GetDouble(m, field);
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return bits;
    }
    case FD::TYPE_FLOAT: {
        const float v = rep ? r->GetRepeatedFloat(m, field, index) : r->GetFloat(m, field);
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return bits;
    }
    default:
        return 0;
    }
}

std::size_t numeric_size(const FD *field, std::uint64_t payload) {
    switch (wire_type_of(field)) {
    case 1:
        return 8;
    case 5:
        return 4;
    default:
        return varint_size(payload);
    }
}

std::uint8_t *put_numeric(std::uint8_t *p, const FD *field, std::uint64_t payload) {
    switch (wire_type_of(field)) {
    case 1:
        for (int i = 0; i < 8; ++i) {
            *p++ = static_cast<std::uint8_t>(payload >> (8 * i));
        }
        return p;
    case 5:
        for (int i = 0; i < 4; ++i) {
            *p++ = static_cast<std::uint8_t>(payload >> (8 * i));
        }
        return p;
    default:
        return put_varint(p, payload);
    }
}

// Whether a singular numeric value without presence is at its default: zero as a number, so that
// both zeros of a double count as the default and a NaN does not.
bool numeric_is_default(const pb::Message &m, const FD *field) {
    const pb::Reflection *r = m.GetReflection();
    switch (field->type()) {
    case FD::TYPE_DOUBLE:
        return r->GetDouble(m, field) == 0.0;
    case FD::TYPE_FLOAT:
        return r->GetFloat(m, field) == 0.0f;
    default:
        return numeric_payload(m, field, -1) == 0;
    }
}

// Whether `m` encodes to anything: every field it writes takes at least its key, so this is told at its
// own level, without measuring the records it holds.
bool writes_anything(const pb::Message &m) {
    const pb::Reflection *r = m.GetReflection();
    std::string scratch;
    for (const FD *field : encode_info(m.GetDescriptor())->by_number) {
        if (field->is_repeated()) {
            if (r->FieldSize(m, field) > 0) {
                return true;
            }
        } else if (field->has_presence()) {
            if (r->HasField(m, field)) {
                return true;
            }
        } else if (field->cpp_type() == FD::CPPTYPE_STRING) {
            if (!r->GetStringReference(m, field, &scratch).empty()) {
                return true;
            }
        } else if (!numeric_is_default(m, field)) {
            return true;
        }
    }
    return false;
}

// ---- the exact encoder ------------------------------------------------------------------------------

// Two passes over the same traversal: the first computes the length of every nested record in pre-order,
// the second writes, taking the lengths in the same order.
class ExactEncoder {
public:
    std::size_t measure(const pb::Message &m) {
        std::size_t total = 0;
        for (const FD *field : encode_info(m.GetDescriptor())->by_number) {
            total += measure_field(m, field);
        }
        return total;
    }

    std::uint8_t *write(const pb::Message &m, std::uint8_t *p) {
        for (const FD *field : encode_info(m.GetDescriptor())->by_number) {
            p = write_field(m, field, p);
        }
        return p;
    }

private:
    // An entry's key and value are each left out at their default; a record value is at its default
    // when it encodes to nothing.
    bool entry_part_written(const pb::Message &entry, const FD *part) {
        const pb::Reflection *r = entry.GetReflection();
        switch (part->cpp_type()) {
        case FD::CPPTYPE_STRING:
            return !r->GetStringReference(entry, part, &scratch_).empty();
        case FD::CPPTYPE_MESSAGE:
            // Told at the record's own level: measuring what it holds here, and again for its length,
            // doubles the work at every map below it.
            return writes_anything(r->GetMessage(entry, part));
        default:
            return !numeric_is_default(entry, part);
        }
    }

    std::size_t measure_entry(const pb::Message &entry) {
        const pb::Descriptor *d = entry.GetDescriptor();
        std::size_t total = 0;
        for (const FD *part : {d->map_key(), d->map_value()}) {
            if (entry_part_written(entry, part)) {
                total += measure_value(entry, part, -1);
            }
        }
        return total;
    }

    std::uint8_t *write_entry(const pb::Message &entry, std::uint8_t *p) {
        const pb::Descriptor *d = entry.GetDescriptor();
        for (const FD *part : {d->map_key(), d->map_value()}) {
            if (entry_part_written(entry, part)) {
                p = write_value(entry, part, -1, p);
            }
        }
        return p;
    }

    // One value with its key; index -1 for a singular field.
    std::size_t measure_value(const pb::Message &m, const FD *field, int index) {
        const pb::Reflection *r = m.GetReflection();
        const std::uint32_t wire = wire_type_of(field);
        const std::size_t key = varint_size(key_of(field, wire));
        switch (field->cpp_type()) {
        case FD::CPPTYPE_STRING: {
            const std::string &s = index < 0 ? r->GetStringReference(m, field, &scratch_)
                                             : r->GetRepeatedStringReference(m, field, index, &scratch_);
            return key + varint_size(s.size()) + s.size();
        }
        case FD::CPPTYPE_MESSAGE: {
            const pb::Message &sub =
                index < 0 ? r->GetMessage(m, field) : r->GetRepeatedMessage(m, field, index);
            const std::size_t slot = lengths_.size();
            lengths_.push_back(0);
            const std::size_t len = measure(sub);
            lengths_[slot] = len;
            return key + varint_size(len) + len;
        }
        default:
            return key + numeric_size(field, numeric_payload(m, field, index));
        }
    }

    std::uint8_t *write_value(const pb::Message &m, const FD *field, int index, std::uint8_t *p) {
        const pb::Reflection *r = m.GetReflection();
        const std::uint32_t wire = wire_type_of(field);
        p = put_varint(p, key_of(field, wire));
        switch (field->cpp_type()) {
        case FD::CPPTYPE_STRING: {
            const std::string &s = index < 0 ? r->GetStringReference(m, field, &scratch_)
                                             : r->GetRepeatedStringReference(m, field, index, &scratch_);
            p = put_varint(p, s.size());
            std::memcpy(p, s.data(), s.size());
            return p + s.size();
        }
        case FD::CPPTYPE_MESSAGE: {
            const pb::Message &sub =
                index < 0 ? r->GetMessage(m, field) : r->GetRepeatedMessage(m, field, index);
            p = put_varint(p, lengths_[next_length_++]);
            return write(sub, p);
        }
        default:
            return put_numeric(p, field, numeric_payload(m, field, index));
        }
    }

    bool singular_written(const pb::Message &m, const FD *field) {
        const pb::Reflection *r = m.GetReflection();
        if (field->has_presence()) { // optional, record-typed, union member
            return r->HasField(m, field);
        }
        if (field->cpp_type() == FD::CPPTYPE_STRING) {
            return !r->GetStringReference(m, field, &scratch_).empty();
        }
        return !numeric_is_default(m, field);
    }

    std::size_t measure_field(const pb::Message &m, const FD *field) {
        const pb::Reflection *r = m.GetReflection();
        if (!field->is_repeated()) {
            return singular_written(m, field) ? measure_value(m, field, -1) : 0;
        }
        const int n = r->FieldSize(m, field);
        if (n == 0) {
            return 0;
        }
        if (field->is_packed()) {
            std::size_t body = 0;
            for (int i = 0; i < n; ++i) {
                body += numeric_size(field, numeric_payload(m, field, i));
            }
            return varint_size(key_of(field, 2)) + varint_size(body) + body;
        }
        std::size_t total = 0;
        if (field->is_map()) {
            for (const pb::Message *entry : sorted_map_entries(m, field)) {
                const std::size_t slot = lengths_.size();
                lengths_.push_back(0);
                const std::size_t len = measure_entry(*entry);
                lengths_[slot] = len;
                total += varint_size(key_of(field, 2)) + varint_size(len) + len;
            }
            return total;
        }
        for (int i = 0; i < n; ++i) {
            total += measure_value(m, field, i);
        }
        return total;
    }

    std::uint8_t *write_field(const pb::Message &m, const FD *field, std::uint8_t *p) {
        const pb::Reflection *r = m.GetReflection();
        if (!field->is_repeated()) {
            return singular_written(m, field) ? write_value(m, field, -1, p) : p;
        }
        const int n = r->FieldSize(m, field);
        if (n == 0) {
            return p;
        }
        if (field->is_packed()) {
            std::size_t body = 0;
            for (int i = 0; i < n; ++i) {
                body += numeric_size(field, numeric_payload(m, field, i));
            }
            p = put_varint(p, key_of(field, 2));
            p = put_varint(p, body);
            for (int i = 0; i < n; ++i) {
                p = put_numeric(p, field, numeric_payload(m, field, i));
            }
            return p;
        }
        if (field->is_map()) {
            for (const pb::Message *entry : sorted_map_entries(m, field)) {
                p = put_varint(p, key_of(field, 2));
                p = put_varint(p, lengths_[next_length_++]);
                p = write_entry(*entry, p);
            }
            return p;
        }
        for (int i = 0; i < n; ++i) {
            p = write_value(m, field, i, p);
        }
        return p;
    }

    std::vector<std::size_t> lengths_;
    std::size_t next_length_ = 0;
    std::string scratch_;
};

// ---- the decision -----------------------------------------------------------------------------------

bool float_is_negative_zero(const pb::Message &m, const pb::Reflection *r, const FD *field) {
    if (field->type() == FD::TYPE_DOUBLE) {
        const double v = r->GetDouble(m, field);
        return v == 0.0 && std::signbit(v);
    }
    const float v = r->GetFloat(m, field);
    return v == 0.0f && std::signbit(v);
}

bool entry_has_default(const pb::Message &entry) {
    const pb::Reflection *r = entry.GetReflection();
    const pb::Descriptor *d = entry.GetDescriptor();
    std::string scratch;
    for (const FD *part : {d->map_key(), d->map_value()}) {
        switch (part->cpp_type()) {
        case FD::CPPTYPE_STRING:
            if (r->GetStringReference(entry, part, &scratch).empty()) {
                return true;
            }
            break;
        case FD::CPPTYPE_MESSAGE:
            if (!writes_anything(r->GetMessage(entry, part))) {
                return true;
            }
            break;
        default:
            if (numeric_is_default(entry, part)) {
                return true;
            }
        }
    }
    return false;
}

// Whether `m` or a record in it holds a value that the stock serializer would write otherwise. A record
// of a generated class holds only records of generated classes (`generated`), whose reflection is
// known from their type.
bool walk_needs_exact(const pb::Message &m, const EncodeInfo &info, bool generated) {
    const pb::Reflection *r = generated ? info.generated_reflection : m.GetReflection();
    for (const FD *field : info.plain_floats) {
        if (float_is_negative_zero(m, r, field)) {
            return true;
        }
    }
    for (const auto &[field, value_info] : info.maps) {
        const int n = r->FieldSize(m, field);
        const FD *value = field->message_type()->map_value();
        for (int i = 0; i < n; ++i) {
            const pb::Message &entry = r->GetRepeatedMessage(m, field, i);
            if (entry_has_default(entry)) {
                return true;
            }
            if (value_info != nullptr && value_info->may_need_exact &&
                walk_needs_exact(entry.GetReflection()->GetMessage(entry, value), *value_info, false)) {
                return true;
            }
        }
    }
    for (const auto &[field, sub] : info.nested) {
        if (field->is_repeated()) {
            // The list itself, rather than an offset lookup per element: this walk runs on every encode.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            const auto &list = r->GetRepeatedPtrField<pb::Message>(m, field);
#pragma GCC diagnostic pop
            for (const pb::Message &element : list) {
                if (walk_needs_exact(element, *sub, generated)) {
                    return true;
                }
            }
        } else if (r->HasField(m, field) && walk_needs_exact(r->GetMessage(m, field), *sub, generated)) {
            return true;
        }
    }
    for (const auto &[oneof, members] : info.unions) {
        const FD *member = r->GetOneofFieldDescriptor(m, oneof);
        if (member != nullptr) {
            const EncodeInfo *sub = members[static_cast<std::size_t>(member->index_in_oneof())];
            if (sub != nullptr && walk_needs_exact(r->GetMessage(m, member), *sub, generated)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

const EncodeInfo *encode_info(const pb::Descriptor *descriptor) {
    static EncodeRegistry *registry = new EncodeRegistry; // lives as long as the generated descriptors
    // Most callers encode the same few types over and over.
    thread_local const pb::Descriptor *last_descriptor = nullptr;
    thread_local const EncodeInfo *last_info = nullptr;
    if (descriptor != last_descriptor) {
        last_info = registry->get(descriptor);
        last_descriptor = descriptor;
    }
    return last_info;
}

namespace {

bool needs_exact(const Record &record, const EncodeInfo &info, bool generated) {
    return info.may_need_exact && walk_needs_exact(record, info, generated);
}

bool is_generated(const Record &record, const EncodeInfo &info) {
    return info.generated_reflection != nullptr && record.GetReflection() == info.generated_reflection;
}

// Grows `out` by `size` bytes that `write` fills, without clearing them first.
template <class Write> void append_written(std::string &out, std::size_t size, Write write) {
    const std::size_t at = out.size();
    // The length is returned as computed: this library's resize_and_overwrite may hand the operation
    // more room than asked for.
    out.resize_and_overwrite(at + size, [&](char *data, std::size_t) {
        write(reinterpret_cast<std::uint8_t *>(data + at));
        return at + size;
    });
}

void encode_exact_to(const pb::Message &record, std::string &out) {
    ExactEncoder encoder;
    append_written(out, encoder.measure(record), [&](std::uint8_t *p) { encoder.write(record, p); });
}

} // namespace

bool needs_exact_encoder(const Record &record) {
    const EncodeInfo &info = *encode_info(record.GetDescriptor());
    return needs_exact(record, info, is_generated(record, info));
}

// Appends the encoding of `record` to `out`, its length computed once.
void encode_with_info(const Record &record, const EncodeInfo &info, bool generated, std::string &out) {
    std::size_t size = 0;
    // Beyond 2 GiB the stock writer cannot take the record in one piece.
    if (needs_exact(record, info, generated) ||
        (size = record.ByteSizeLong()) > static_cast<std::size_t>(INT_MAX)) {
        encode_exact_to(record, out);
        return;
    }
    if (size == 0) {
        return;
    }
    append_written(out, size, [&](std::uint8_t *start) {
        pb::io::EpsCopyOutputStream stream(start, static_cast<int>(size), /*deterministic=*/true);
        record._InternalSerialize(start, &stream);
    });
}

std::size_t encoded_length_exact(const Record &record) {
    return ExactEncoder().measure(record);
}

std::string encode_exact(const Record &record) {
    std::string out;
    encode_exact_to(record, out);
    return out;
}

} // namespace detail

std::string encode(const Record &record) {
    std::string out;
    encode_append(record, out);
    return out;
}

void encode_append(const Record &record, std::string &out) {
    const detail::EncodeInfo &info = *detail::encode_info(record.GetDescriptor());
    detail::encode_with_info(record, info, detail::is_generated(record, info), out);
}

std::size_t encoded_length(const Record &record) {
    return detail::needs_exact_encoder(record) ? detail::encoded_length_exact(record) : record.ByteSizeLong();
}

} // namespace wemb_proto
