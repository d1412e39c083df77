#include "chat-core/json_mapping.hpp"

#include "base/base64.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <google/protobuf/descriptor.pb.h>

#include "proto/codec.hpp"

namespace wemb_core::chat {

namespace pb = google::protobuf;

namespace {

// Keeps the first error of a file that does not build, instead of the library's log line.
class FirstError final : public pb::DescriptorPool::ErrorCollector {
public:
    void AddError(const std::string &filename, const std::string &element_name, const pb::Message *,
                  ErrorLocation, const std::string &message) override {
        if (text.empty())
            text = filename + ": " + (element_name.empty() ? "" : element_name + ": ") + message;
    }
    std::string text;
};

Json double_json(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    return value;
}

// A float by its shortest decimal form, so 0.1f reads 0.1 and not 0.10000000149011612.
Json float_json(float value) {
    if (!std::isfinite(value))
        return double_json(value);
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc())
        return static_cast<double>(value);
    *end = '\0';
    return std::strtod(buffer, nullptr);
}

Json enum_json(const pb::EnumDescriptor *type, int number) {
    if (type->full_name() == "google.protobuf.NullValue")
        return nullptr;
    if (const auto *value = type->FindValueByNumber(number))
        return value->name();
    return number;
}

Json message_json(const pb::Message &record);

// One value of a field: the singular value when index < 0, else element `index` of a repeated field.
Json field_value(const pb::Message &record, const pb::FieldDescriptor *field, int index) {
    const pb::Reflection *r = record.GetReflection();
    const bool one = index < 0;
    switch (field->cpp_type()) {
    case pb::FieldDescriptor::CPPTYPE_INT32:
        return one ? r->GetInt32(record, field) : r->GetRepeatedInt32(record, field, index);
    case pb::FieldDescriptor::CPPTYPE_UINT32:
        return one ? r->GetUInt32(record, field) : r->GetRepeatedUInt32(record, field, index);
    case pb::FieldDescriptor::CPPTYPE_INT64:
        return std::to_string(one ? r->GetInt64(record, field) : r->GetRepeatedInt64(record, field, index));
    case pb::FieldDescriptor::CPPTYPE_UINT64:
        return std::to_string(one ? r->GetUInt64(record, field) : r->GetRepeatedUInt64(record, field, index));
    case pb::FieldDescriptor::CPPTYPE_DOUBLE:
        return double_json(one ? r->GetDouble(record, field) : r->GetRepeatedDouble(record, field, index));
    case pb::FieldDescriptor::CPPTYPE_FLOAT:
        return float_json(one ? r->GetFloat(record, field) : r->GetRepeatedFloat(record, field, index));
    case pb::FieldDescriptor::CPPTYPE_BOOL:
        return one ? r->GetBool(record, field) : r->GetRepeatedBool(record, field, index);
    case pb::FieldDescriptor::CPPTYPE_ENUM:
        return enum_json(field->enum_type(), one ? r->GetEnumValue(record, field)
                                                 : r->GetRepeatedEnumValue(record, field, index));
    case pb::FieldDescriptor::CPPTYPE_STRING: {
        std::string scratch;
        const std::string &text = one ? r->GetStringReference(record, field, &scratch)
                                      : r->GetRepeatedStringReference(record, field, index, &scratch);
        if (field->type() == pb::FieldDescriptor::TYPE_BYTES)
            return wemb_base::base64::encode(text);
        return text;
    }
    case pb::FieldDescriptor::CPPTYPE_MESSAGE:
        return message_json(one ? r->GetMessage(record, field) : r->GetRepeatedMessage(record, field, index));
    }
    return nullptr;
}

// A map as an object keyed by the keys' text, in ascending key order (numbers as numbers).
Json map_json(const pb::Message &record, const pb::FieldDescriptor *field) {
    struct Entry {
        std::int64_t signed_key = 0;
        std::uint64_t unsigned_key = 0;
        std::string text;
        Json value;
    };
    const pb::Reflection *r = record.GetReflection();
    const pb::Descriptor *entry_type = field->message_type();
    const pb::FieldDescriptor *key_field = entry_type->map_key();
    const pb::FieldDescriptor *value_field = entry_type->map_value();
    const int size = r->FieldSize(record, field);
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
        const pb::Message &entry = r->GetRepeatedMessage(record, field, i);
        const pb::Reflection *er = entry.GetReflection();
        Entry e;
        switch (key_field->cpp_type()) {
        case pb::FieldDescriptor::CPPTYPE_INT32:
            e.signed_key = er->GetInt32(entry, key_field);
            e.text = std::to_string(e.signed_key);
            break;
        case pb::FieldDescriptor::CPPTYPE_INT64:
            e.signed_key = er->GetInt64(entry, key_field);
            e.text = std::to_string(e.signed_key);
            break;
        case pb::FieldDescriptor::CPPTYPE_UINT32:
            e.unsigned_key = er->GetUInt32(entry, key_field);
            e.text = std::to_string(e.unsigned_key);
            break;
        case pb::FieldDescriptor::CPPTYPE_UINT64:
            e.unsigned_key = er->GetUInt64(entry, key_field);
            e.text = std::to_string(e.unsigned_key);
            break;
        case pb::FieldDescriptor::CPPTYPE_BOOL:
            e.unsigned_key = er->GetBool(entry, key_field) ? 1 : 0;
            e.text = e.unsigned_key ? "true" : "false";
            break;
        default:
            e.text = er->GetString(entry, key_field);
            break;
        }
        e.value = field_value(entry, value_field, -1);
        entries.push_back(std::move(e));
    }
    const auto kind = key_field->cpp_type();
    std::stable_sort(entries.begin(), entries.end(), [kind](const Entry &a, const Entry &b) {
        switch (kind) {
        case pb::FieldDescriptor::CPPTYPE_INT32:
        case pb::FieldDescriptor::CPPTYPE_INT64:
            return a.signed_key < b.signed_key;
        case pb::FieldDescriptor::CPPTYPE_UINT32:
        case pb::FieldDescriptor::CPPTYPE_UINT64:
        case pb::FieldDescriptor::CPPTYPE_BOOL:
            return a.unsigned_key < b.unsigned_key;
        default:
            return a.text < b.text;
        }
    });
    Json out = Json::object();
    for (auto &e : entries)
        out[e.text] = std::move(e.value);
    return out;
}

Json repeated_json(const pb::Message &record, const pb::FieldDescriptor *field) {
    Json out = Json::array();
    const int size = record.GetReflection()->FieldSize(record, field);
    for (int i = 0; i < size; ++i)
        out.push_back(field_value(record, field, i));
    return out;
}

Json value_kind_json(const pb::Message &value) {
    const pb::Descriptor *d = value.GetDescriptor();
    const pb::OneofDescriptor *kind = d->FindOneofByName("kind");
    const pb::FieldDescriptor *set =
        kind ? value.GetReflection()->GetOneofFieldDescriptor(value, kind) : nullptr;
    if (set == nullptr)
        return nullptr;
    return field_value(value, set, -1);
}

Json message_json(const pb::Message &record) {
    const pb::Descriptor *d = record.GetDescriptor();
    const std::string &name = d->full_name();
    if (name == "google.protobuf.Struct") {
        if (const auto *fields = d->FindFieldByName("fields"))
            return map_json(record, fields);
    } else if (name == "google.protobuf.Value") {
        return value_kind_json(record);
    } else if (name == "google.protobuf.ListValue") {
        if (const auto *values = d->FindFieldByName("values"))
            return repeated_json(record, values);
    }
    const pb::Reflection *r = record.GetReflection();
    Json out = Json::object();
    for (int i = 0; i < d->field_count(); ++i) {
        const pb::FieldDescriptor *field = d->field(i);
        if (field->is_map()) {
            out[field->name()] = map_json(record, field);
        } else if (field->is_repeated()) {
            out[field->name()] = repeated_json(record, field);
        } else if (!field->has_presence() || r->HasField(record, field)) {
            out[field->name()] = field_value(record, field, -1);
        }
    }
    return out;
}

} // namespace

ChatResult<std::shared_ptr<const Schema>> Schema::build(std::string_view descriptor_set) {
    pb::FileDescriptorSet set;
    if (descriptor_set.size() > static_cast<std::size_t>(INT32_MAX) ||
        !set.ParseFromArray(descriptor_set.data(), static_cast<int>(descriptor_set.size())))
        return chat_fail("the schema's descriptor set does not decode");
    auto built = std::make_shared<Schema>();
    built->built_ = std::make_unique<pb::DescriptorPool>();
    built->pool_ = built->built_.get();
    for (auto &file : *set.mutable_file()) {
        // The pool would keep every comment and source span (about 1 MB); the mapping reads none.
        file.clear_source_code_info();
        FirstError errors;
        if (built->built_->BuildFileCollectingErrors(file, &errors) == nullptr)
            return chat_fail(errors.text.empty() ? file.name() + ": the file does not build" : errors.text);
    }
    return std::shared_ptr<const Schema>(std::move(built));
}

const pb::Descriptor *Schema::find(std::string_view short_name) const {
    std::string full(kSchemaPackage);
    full += '.';
    full += short_name;
    return pool_->FindMessageTypeByName(full);
}

std::unique_ptr<pb::Message> Schema::make(const pb::Descriptor *descriptor) const {
    const pb::Message *prototype = factory_.GetPrototype(descriptor);
    return std::unique_ptr<pb::Message>(prototype ? prototype->New() : nullptr);
}

namespace {
// The generated pool is made as the library loads, before any worker runs: made first by two workers at
// once, it is ordered only by a guard inside the uninstrumented library, which ThreadSanitizer cannot
// see.
[[maybe_unused]] const pb::DescriptorPool *const kMadeAtLoad = pb::DescriptorPool::generated_pool();
} // namespace

std::shared_ptr<const Schema> Schema::compiled() {
    auto made = std::make_shared<Schema>();
    made->pool_ = pb::DescriptorPool::generated_pool();
    return made;
}

const Schema &schema() {
    // Kept for the process's life: a core thread still encoding a batch while the process exits must not
    // be the one that destroys the schema after protobuf's own tables are gone.
    static const auto *made = new SchemaRef(Schema::compiled());
    return **made;
}

ChatResult<Json> proto_json(const Schema &schema, std::string_view short_name, const pb::Message &record) {
    const pb::Descriptor *descriptor = schema.find(short_name);
    if (descriptor == nullptr)
        return chat_fail("В схеме нет " + std::string(short_name) + ".");
    auto dynamic = schema.make(descriptor);
    if (!dynamic)
        return chat_fail("В схеме нет " + std::string(short_name) + ".");
    if (auto decoded = wemb_proto::decode_into(*dynamic, wemb_proto::encode(record)); !decoded)
        return chat_fail(decoded.error().text());
    return message_json(*dynamic);
}

ChatResult<Json> proto_json(const Schema &schema, const pb::Message &record) {
    return proto_json(schema, record.GetDescriptor()->name(), record);
}

Json reflect_json(const pb::Message &record) {
    return message_json(record);
}

} // namespace wemb_core::chat
