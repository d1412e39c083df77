// Records of the chat schema as JSON, by reflection over one descriptor pool of the whole schema.
//
// The rules: keys are the schema's field names; 64-bit integers are strings of decimal digits, 32-bit
// integers and doubles numbers (NaN and the infinities as "NaN", "Infinity", "-Infinity"); bytes are
// standard base64 with padding; enums by value name (an unknown number as a number,
// google.protobuf.NullValue as null); maps are objects keyed by the key's text, in ascending key
// order; Struct, Value and ListValue are the JSON they hold. A field without presence is always
// written, at its default when unset; a field with presence (message-typed, declared optional, a
// union member) only when set, never as null. Keys follow the fields' declaration order. Unknown
// fields are dropped.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>
#include <nlohmann/json.hpp>

#include "chat-core/error.hpp"

namespace wemb_core::chat {

using Json = nlohmann::ordered_json;

inline constexpr std::string_view kSchemaPackage = "brask.chat.v1";

// The chat schema as a descriptor pool, and the factory of its dynamic records. Immutable once built;
// shared by every core of the process.
class Schema {
public:
    // Decodes a FileDescriptorSet and adds its files, in order, to a new pool; the error text otherwise.
    // The codec keeps a decoding plan per descriptor for the life of the process, so a schema that has
    // converted a record must live as long; the core uses only schema().
    static ChatResult<std::shared_ptr<const Schema>> build(std::string_view descriptor_set);
    // The schema the program is compiled with: the generated pool, which the codec builds anyway, in
    // place of a second copy of every descriptor.
    static std::shared_ptr<const Schema> compiled();

    const google::protobuf::DescriptorPool &pool() const { return *pool_; }
    // "Folder" -> brask.chat.v1.Folder, or null when the pool has no such message.
    const google::protobuf::Descriptor *find(std::string_view short_name) const;
    // An empty dynamic record of a message of this pool.
    std::unique_ptr<google::protobuf::Message> make(const google::protobuf::Descriptor *descriptor) const;

    Schema() = default;
    Schema(const Schema &) = delete;
    Schema &operator=(const Schema &) = delete;

private:
    std::unique_ptr<google::protobuf::DescriptorPool> built_;
    const google::protobuf::DescriptorPool *pool_ = nullptr;
    mutable google::protobuf::DynamicMessageFactory factory_;
};

using SchemaRef = std::shared_ptr<const Schema>;

// The process's schema, the compiled one, kept for the process's life; every call gets the same.
const Schema &schema();

// The record as JSON: encoded, decoded as a dynamic record of brask.chat.v1.<short_name> and walked.
// "В схеме нет <short_name>." when the pool lacks the message; the decoder's text when the encoding does
// not fit the pool's descriptor.
ChatResult<Json> proto_json(const Schema &schema, std::string_view short_name,
                            const google::protobuf::Message &record);
// The same under the record type's own short name.
ChatResult<Json> proto_json(const Schema &schema, const google::protobuf::Message &record);

// The reflection walk itself, over any record (generated or dynamic).
Json reflect_json(const google::protobuf::Message &record);

} // namespace wemb_core::chat
