// Equality with presence and the debug text, both over reflection.
#include <algorithm>
#include <charconv>
#include <cstdio>

#include "base/text.hpp"
#include "proto/codec_internal.hpp"

namespace wemb_proto {

namespace pb = google::protobuf;
using FD = pb::FieldDescriptor;

namespace detail {

bool map_key_less(const pb::Message &a, const pb::Message &b, const FD *key) {
    const pb::Reflection *r = a.GetReflection();
    switch (key->cpp_type()) {
    case FD::CPPTYPE_STRING:
        return r->GetString(a, key) < r->GetString(b, key);
    case FD::CPPTYPE_INT32:
        return r->GetInt32(a, key) < r->GetInt32(b, key);
    case FD::CPPTYPE_INT64:
        return r->GetInt64(a, key) < r->GetInt64(b, key);
    case FD::CPPTYPE_UINT32:
        return r->GetUInt32(a, key) < r->GetUInt32(b, key);
    case FD::CPPTYPE_UINT64:
        return r->GetUInt64(a, key) < r->GetUInt64(b, key);
    case FD::CPPTYPE_BOOL:
        return r->GetBool(a, key) < r->GetBool(b, key);
    default:
        return false;
    }
}

std::vector<const pb::Message *> sorted_map_entries(const pb::Message &m, const FD *field) {
    const pb::Reflection *r = m.GetReflection();
    const int n = r->FieldSize(m, field);
    std::vector<const pb::Message *> entries;
    entries.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        entries.push_back(&r->GetRepeatedMessage(m, field, i));
    }
    const FD *key = field->message_type()->map_key();
    std::sort(entries.begin(), entries.end(),
              [key](const pb::Message *a, const pb::Message *b) { return map_key_less(*a, *b, key); });
    return entries;
}

} // namespace detail

namespace {

// ---- equality ---------------------------------------------------------------------------------------

bool equal_records(const pb::Message &a, const pb::Message &b);

// One value of `field` in each record; index -1 for a singular field.
bool equal_values(const pb::Message &a, const pb::Message &b, const FD *field, int ia, int ib) {
    const pb::Reflection *ra = a.GetReflection();
    const pb::Reflection *rb = b.GetReflection();
    const bool rep = ia >= 0;
    switch (field->cpp_type()) {
    case FD::CPPTYPE_INT32:
        return (rep ? ra->GetRepeatedInt32(a, field, ia) : ra->GetInt32(a, field)) ==
               (rep ? rb->GetRepeatedInt32(b, field, ib) : rb->GetInt32(b, field));
    case FD::CPPTYPE_INT64:
        return (rep ? ra->GetRepeatedInt64(a, field, ia) : ra->GetInt64(a, field)) ==
               (rep ? rb->GetRepeatedInt64(b, field, ib) : rb->GetInt64(b, field));
    case FD::CPPTYPE_UINT32:
        return (rep ? ra->GetRepeatedUInt32(a, field, ia) : ra->GetUInt32(a, field)) ==
               (rep ? rb->GetRepeatedUInt32(b, field, ib) : rb->GetUInt32(b, field));
    case FD::CPPTYPE_UINT64:
        return (rep ? ra->GetRepeatedUInt64(a, field, ia) : ra->GetUInt64(a, field)) ==
               (rep ? rb->GetRepeatedUInt64(b, field, ib) : rb->GetUInt64(b, field));
    case FD::CPPTYPE_DOUBLE: // as numbers: NaN differs from itself, -0 equals 0
        return (rep ? ra->GetRepeatedDouble(a, field, ia) : ra->GetDouble(a, field)) ==
               (rep ? rb->GetRepeatedDouble(b, field, ib) : rb->GetDouble(b, field));
    case FD::CPPTYPE_FLOAT:
        return (rep ? ra->GetRepeatedFloat(a, field, ia) : ra->GetFloat(a, field)) ==
               (rep ? rb->GetRepeatedFloat(b, field, ib) : rb->GetFloat(b, field));
    case FD::CPPTYPE_BOOL:
        return (rep ? ra->GetRepeatedBool(a, field, ia) : ra->GetBool(a, field)) ==
               (rep ? rb->GetRepeatedBool(b, field, ib) : rb->GetBool(b, field));
    case FD::CPPTYPE_ENUM:
        return (rep ? ra->GetRepeatedEnumValue(a, field, ia) : ra->GetEnumValue(a, field)) ==
               (rep ? rb->GetRepeatedEnumValue(b, field, ib) : rb->GetEnumValue(b, field));
    case FD::CPPTYPE_STRING: {
        std::string sa, sb;
        return (rep ? ra->GetRepeatedStringReference(a, field, ia, &sa)
                    : ra->GetStringReference(a, field, &sa)) ==
               (rep ? rb->GetRepeatedStringReference(b, field, ib, &sb)
                    : rb->GetStringReference(b, field, &sb));
    }
    case FD::CPPTYPE_MESSAGE:
        return equal_records(rep ? ra->GetRepeatedMessage(a, field, ia) : ra->GetMessage(a, field),
                             rep ? rb->GetRepeatedMessage(b, field, ib) : rb->GetMessage(b, field));
    }
    return false;
}

bool equal_maps(const pb::Message &a, const pb::Message &b, const FD *field) {
    const auto ea = detail::sorted_map_entries(a, field);
    const auto eb = detail::sorted_map_entries(b, field);
    if (ea.size() != eb.size()) {
        return false;
    }
    const FD *key = field->message_type()->map_key();
    const FD *value = field->message_type()->map_value();
    for (std::size_t i = 0; i < ea.size(); ++i) {
        if (!equal_values(*ea[i], *eb[i], key, -1, -1) || !equal_values(*ea[i], *eb[i], value, -1, -1)) {
            return false;
        }
    }
    return true;
}

bool equal_records(const pb::Message &a, const pb::Message &b) {
    const pb::Descriptor *d = a.GetDescriptor();
    if (d != b.GetDescriptor()) {
        return false;
    }
    const pb::Reflection *ra = a.GetReflection();
    const pb::Reflection *rb = b.GetReflection();
    for (int i = 0; i < d->field_count(); ++i) {
        const FD *field = d->field(i);
        if (field->is_map()) {
            if (!equal_maps(a, b, field)) {
                return false;
            }
        } else if (field->is_repeated()) {
            const int n = ra->FieldSize(a, field);
            if (n != rb->FieldSize(b, field)) {
                return false;
            }
            for (int k = 0; k < n; ++k) {
                if (!equal_values(a, b, field, k, k)) {
                    return false;
                }
            }
        } else if (field->has_presence()) { // optional, record-typed and union members
            const bool has = ra->HasField(a, field);
            if (has != rb->HasField(b, field) || (has && !equal_values(a, b, field, -1, -1))) {
                return false;
            }
        } else if (!equal_values(a, b, field, -1, -1)) {
            return false;
        }
    }
    return true;
}

// ---- debug text -------------------------------------------------------------------------------------

void print_record(const pb::Message &m, std::string &out);

template <class T> void print_number(T value, std::string &out) {
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, result.ptr);
}

void print_value(const pb::Message &m, const FD *field, int index, std::string &out) {
    const pb::Reflection *r = m.GetReflection();
    const bool rep = index >= 0;
    switch (field->cpp_type()) {
    case FD::CPPTYPE_INT32:
        return print_number(rep ? r->GetRepeatedInt32(m, field, index) : r->GetInt32(m, field), out);
    case FD::CPPTYPE_INT64:
        return print_number(rep ? r->GetRepeatedInt64(m, field, index) : r->GetInt64(m, field), out);
    case FD::CPPTYPE_UINT32:
        return print_number(rep ? r->GetRepeatedUInt32(m, field, index) : r->GetUInt32(m, field), out);
    case FD::CPPTYPE_UINT64:
        return print_number(rep ? r->GetRepeatedUInt64(m, field, index) : r->GetUInt64(m, field), out);
    case FD::CPPTYPE_DOUBLE:
        return print_number(rep ? r->GetRepeatedDouble(m, field, index) : r->GetDouble(m, field), out);
    case FD::CPPTYPE_FLOAT:
        return print_number(rep ? r->GetRepeatedFloat(m, field, index) : r->GetFloat(m, field), out);
    case FD::CPPTYPE_BOOL:
        out += (rep ? r->GetRepeatedBool(m, field, index) : r->GetBool(m, field)) ? "true" : "false";
        return;
    case FD::CPPTYPE_ENUM: {
        const pb::EnumValueDescriptor *v = rep ? r->GetRepeatedEnum(m, field, index) : r->GetEnum(m, field);
        out += v->name();
        return;
    }
    case FD::CPPTYPE_STRING: {
        std::string scratch;
        const std::string &s = rep ? r->GetRepeatedStringReference(m, field, index, &scratch)
                                   : r->GetStringReference(m, field, &scratch);
        if (detail::is_secret_field(field)) {
            out += "<hidden, ";
            print_number(s.size(), out);
            out += " bytes>";
        } else if (field->type() == FD::TYPE_BYTES) {
            out += '[';
            for (std::size_t i = 0; i < s.size(); ++i) {
                if (i != 0) {
                    out += ", ";
                }
                print_number(static_cast<unsigned>(static_cast<unsigned char>(s[i])), out);
            }
            out += ']';
        } else {
            wemb_base::append_debug_quoted(out, s);
        }
        return;
    }
    case FD::CPPTYPE_MESSAGE:
        return print_record(rep ? r->GetRepeatedMessage(m, field, index) : r->GetMessage(m, field), out);
    }
}

void print_member(const pb::Message &m, const FD *member, std::string &out) {
    out += upper_camel(member->name());
    out += '(';
    print_value(m, member, -1, out);
    out += ')';
}

void print_field(const pb::Message &m, const FD *field, std::string &out) {
    const pb::Reflection *r = m.GetReflection();
    if (field->is_map()) {
        const FD *key = field->message_type()->map_key();
        const FD *value = field->message_type()->map_value();
        out += '{';
        bool first = true;
        for (const pb::Message *entry : detail::sorted_map_entries(m, field)) {
            out += first ? "" : ", ";
            first = false;
            print_value(*entry, key, -1, out);
            out += ": ";
            print_value(*entry, value, -1, out);
        }
        out += '}';
    } else if (field->is_repeated()) {
        out += '[';
        const int n = r->FieldSize(m, field);
        for (int i = 0; i < n; ++i) {
            out += i == 0 ? "" : ", ";
            print_value(m, field, i, out);
        }
        out += ']';
    } else if (field->has_presence()) {
        if (r->HasField(m, field)) {
            out += "Some(";
            print_value(m, field, -1, out);
            out += ')';
        } else {
            out += "None";
        }
    } else {
        print_value(m, field, -1, out);
    }
}

void print_record(const pb::Message &m, std::string &out) {
    const pb::Descriptor *d = m.GetDescriptor();
    out += d->name();
    if (d->field_count() == 0) {
        return;
    }
    out += " { ";
    const pb::Reflection *r = m.GetReflection();
    for (int i = 0; i < d->field_count(); ++i) {
        const FD *field = d->field(i);
        const pb::OneofDescriptor *oneof = field->real_containing_oneof();
        if (oneof != nullptr && oneof->field(0) != field) {
            continue; // a union prints once, at its first member
        }
        if (i != 0) {
            out += ", ";
        }
        if (oneof != nullptr) {
            out += oneof->name();
            out += ": ";
            if (const FD *member = r->GetOneofFieldDescriptor(m, oneof)) {
                out += "Some(";
                print_member(m, member, out);
                out += ')';
            } else {
                out += "None";
            }
            continue;
        }
        out += field->name();
        out += ": ";
        print_field(m, field, out);
    }
    out += " }";
}

} // namespace

bool equal(const Record &a, const Record &b) {
    return equal_records(a, b);
}

std::string debug_text(const Record &record) {
    std::string out;
    print_record(record, out);
    return out;
}

std::string union_debug_text(const Record &record, std::string_view oneof_name) {
    const pb::OneofDescriptor *oneof = record.GetDescriptor()->FindOneofByName(std::string(oneof_name));
    const FD *member =
        oneof == nullptr ? nullptr : record.GetReflection()->GetOneofFieldDescriptor(record, oneof);
    if (member == nullptr) {
        return "None";
    }
    std::string out;
    print_member(record, member, out);
    return out;
}

} // namespace wemb_proto
