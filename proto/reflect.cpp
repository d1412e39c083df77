// Equality with presence and the debug text, both over reflection.
#include <algorithm>
#include <charconv>
#include <cstdio>

#include <google/protobuf/util/message_differencer.h>

#include "base/text.hpp"
#include "proto/codec_internal.hpp"

namespace wemb_proto {

namespace pb = google::protobuf;
using FD = pb::FieldDescriptor;

namespace detail {

// Strict ordering of two map entries by key, as `std::sort` needs. Both must be entries of the
// same map, because the reflection of `a` also reads `b`. Strings compare by byte, so "B" sorts
// before "a", and false sorts before true. Protobuf allows no float, bytes, enum or message keys,
// so the default branch does not arise for a valid map.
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

// Protobuf leaves the iteration order of a map unspecified, so anything that needs repeatable
// output has to go through a sort like this one. The pointers refer to entries owned by `m`: they
// must not outlive it, nor be used after the map is changed.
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

// Decoding drops unknown fields, so they never tell two records apart here either.
class KnownFieldsOnly final : public pb::util::MessageDifferencer::IgnoreCriteria {
public:
    // Known fields always take part in the comparison; the exemption is confined to the unknown
    // ones below.
    bool IsIgnored(const pb::Message &, const pb::Message &, const FD *,
                   const std::vector<pb::util::MessageDifferencer::SpecificField> &) override {
        return false;
    }
    bool IsUnknownFieldIgnored(const pb::Message &, const pb::Message &,
                               const pb::util::MessageDifferencer::SpecificField &,
                               const std::vector<pb::util::MessageDifferencer::SpecificField> &) override {
        return true;
    }
};

// ---- debug text -------------------------------------------------------------------------------------

void print_record(const pb::Message &m, std::string &out);

// The shortest text that reads back to the same value, independent of locale: 0.1 prints as "0.1"
// and a double 1.0 as "1". The buffer exceeds what any integer or double needs in this form, so
// the error code is not examined.
template <class T> void print_number(T value, std::string &out) {
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    // By length: the form taking two pointers copies the whole string again at each append in clang's
    // C++23 mode over libstdc++ 12 (the fuzzers' build), which made printing a long frame quadratic.
    out.append(buf, static_cast<std::size_t>(result.ptr - buf));
}

// Prints one bare value, without presence or list marks. An `index` of 0 or more picks an element
// of a repeated field; a negative one reads a singular field, which includes the key and value of
// a map entry. The distinction matters because reflection has separate getters for the two kinds
// and aborts on the wrong one.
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
        // Reflection may return a reference to this buffer instead of to the field, so it has to
        // live as long as `s`.
        std::string scratch;
        const std::string &s = rep ? r->GetRepeatedStringReference(m, field, index, &scratch)
                                   : r->GetStringReference(m, field, &scratch);
        // Tested before the type, so a secret of type bytes is hidden as well as a text one. Just
        // the length gets out: a five-byte secret prints as "<hidden, 5 bytes>".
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
                // Going through unsigned char keeps bytes from 0x80 up positive on platforms where
                // char is signed: 0xFF prints as 255.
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

// Prints a union member as a variant, such as "Ping(...)". The member must be the one that is set;
// callers obtain it from `GetOneofFieldDescriptor` and handle null themselves.
void print_member(const pb::Message &m, const FD *member, std::string &out) {
    out += upper_camel(member->name());
    out += '(';
    print_value(m, member, -1, out);
    out += ')';
}

void print_field(const pb::Message &m, const FD *field, std::string &out) {
    const pb::Reflection *r = m.GetReflection();
    // Maps have to be tested first: they also count as repeated fields and would otherwise print
    // as a list of entry records in unspecified order.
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
        // A field with presence shows whether it was set, so an optional number set to 0 prints
        // "Some(0)" and an unset one "None". Fields without presence print their bare value,
        // defaults included.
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
    // A record type without fields prints as its name alone, with no braces.
    if (d->field_count() == 0) {
        return;
    }
    out += " { ";
    const pb::Reflection *r = m.GetReflection();
    for (int i = 0; i < d->field_count(); ++i) {
        const FD *field = d->field(i);
        // The real union only: an `optional` field sits in a synthetic one, for which this is
        // null, and so prints through `print_field` as Some or None.
        const pb::OneofDescriptor *oneof = field->real_containing_oneof();
        if (oneof != nullptr && oneof->field(0) != field) {
            continue; // a union prints once, at its first member
        }
        // The index is enough to place commas although members get skipped: field 0 is never
        // skipped, since if it belongs to a union it is that union's first member. Something
        // therefore always precedes a later field.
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
    // The differencer refuses records of different types with an error log; they are simply unequal.
    if (a.GetDescriptor() != b.GetDescriptor()) {
        return false;
    }
    // By default the comparison respects presence, so an optional field set to its default differs
    // from an unset one. List order counts and map order does not. Floating-point values must
    // match exactly, and a NaN makes a record unequal even to itself.
    pb::util::MessageDifferencer differencer;
    differencer.AddIgnoreCriteria(new KnownFieldsOnly); // the differencer owns it
    return differencer.Compare(a, b);
}

std::string debug_text(const Record &record) {
    std::string out;
    print_record(record, out);
    return out;
}

// Prints one union on its own, without the "Some(...)" that `debug_text` puts around a set member.
// An unset union and a name the record type does not have both give "None", so the result cannot
// tell a misspelt name from an empty union.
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
