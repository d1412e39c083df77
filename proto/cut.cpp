#include "proto/cut.hpp"

#include "base/utf8.hpp"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>

#include <vector>

namespace wemb_proto {

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

// Calls `string(value, field, index)` for every string of `record` (index -1 for a single one) and
// `nested(record, field, index)` for every record in it, until one returns true.
template <class String, class Nested>
bool each_field(const Message &record, const String &string, const Nested &nested) {
    const auto *reflection = record.GetReflection();
    std::vector<const FieldDescriptor *> fields;
    reflection->ListFields(record, &fields);
    std::string scratch;
    for (const FieldDescriptor *field : fields) {
        const bool repeated = field->is_repeated();
        const int size = repeated ? reflection->FieldSize(record, field) : 1;
        if (field->type() == FieldDescriptor::TYPE_STRING) {
            for (int i = 0; i < size; ++i) {
                const std::string &value =
                    repeated ? reflection->GetRepeatedStringReference(record, field, i, &scratch)
                             : reflection->GetStringReference(record, field, &scratch);
                if (string(value, field, repeated ? i : -1))
                    return true;
            }
        } else if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
            for (int i = 0; i < size; ++i)
                if (nested(record, field, repeated ? i : -1))
                    return true;
        }
    }
    return false;
}

bool too_long(const std::string &value) {
    return value.size() > kLineCharacters &&
           wemb_base::utf8::first(value, kLineCharacters).size() < value.size();
}

} // namespace

void cut_line(std::string &utf8) {
    const std::string_view kept = wemb_base::utf8::first(utf8, kLineCharacters);
    if (kept.size() < utf8.size()) {
        utf8.resize(kept.size());
        wemb_base::utf8::append(utf8, kCutMark);
        // The megabyte it was cut from goes back, not only out of sight.
        utf8.shrink_to_fit();
    }
}

void cut_lines(Message &record, KeptWhole whole) {
    const auto *reflection = record.GetReflection();
    each_field(
        record,
        [&](const std::string &value, const FieldDescriptor *field, int i) {
            // Only a string past the bound is written again.
            if (!too_long(value) || (whole != nullptr && whole(*field)))
                return false;
            std::string cut = value;
            cut_line(cut);
            if (i < 0)
                reflection->SetString(&record, field, std::move(cut));
            else
                reflection->SetRepeatedString(&record, field, i, std::move(cut));
            return false;
        },
        [&](const Message &, const FieldDescriptor *field, int i) {
            cut_lines(i < 0 ? *reflection->MutableMessage(&record, field)
                            : *reflection->MutableRepeatedMessage(&record, field, i),
                      whole);
            return false;
        });
}

bool needs_cut(const Message &record, KeptWhole whole) {
    const auto *reflection = record.GetReflection();
    return each_field(
        record,
        [&](const std::string &value, const FieldDescriptor *field, int) {
            return too_long(value) && (whole == nullptr || !whole(*field));
        },
        [&](const Message &, const FieldDescriptor *field, int i) {
            return needs_cut(i < 0 ? reflection->GetMessage(record, field)
                                   : reflection->GetRepeatedMessage(record, field, i),
                             whole);
        });
}

void cut_lines(Message &record) {
    cut_lines(record, nullptr);
}

bool needs_cut(const Message &record) {
    return needs_cut(record, nullptr);
}

} // namespace wemb_proto
