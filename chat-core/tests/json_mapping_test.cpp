#include "chat-core/json_mapping.hpp"

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include <google/protobuf/util/json_util.h>
#include <gtest/gtest.h>

#include "chat-core/tests/support/support.hpp"
#include "proto/descriptor_set.hpp"
#include "proto/records.hpp"

namespace wemb_core::chat {
namespace {

namespace pb = google::protobuf;
using testing::ok;

// Sets every field of a record (and of the records inside, to a depth), so that every field kind of the
// schema is written: int64 values beyond 2^53, two elements per list and map, each union's last member.
void fill(pb::Message &record, int depth) {
    const pb::Descriptor *d = record.GetDescriptor();
    const pb::Reflection *r = record.GetReflection();
    if (d->full_name() == "google.protobuf.Value" && depth >= 3) {
        r->SetDouble(&record, d->FindFieldByName("number_value"), 2.5);
        return;
    }
    for (int i = 0; i < d->field_count(); ++i) {
        const pb::FieldDescriptor *f = d->field(i);
        const int n = f->number();
        const int times = f->is_repeated() ? 2 : 1;
        for (int k = 0; k < times; ++k) {
            const bool rep = f->is_repeated();
            switch (f->cpp_type()) {
            case pb::FieldDescriptor::CPPTYPE_INT32:
                rep ? r->AddInt32(&record, f, -n - k) : r->SetInt32(&record, f, -n);
                break;
            case pb::FieldDescriptor::CPPTYPE_UINT32:
                rep ? r->AddUInt32(&record, f, 4000000000u + n + k)
                    : r->SetUInt32(&record, f, 4000000000u + n);
                break;
            case pb::FieldDescriptor::CPPTYPE_INT64:
                rep ? r->AddInt64(&record, f, -(std::int64_t(1) << 60) - n - k)
                    : r->SetInt64(&record, f, (std::int64_t(1) << 53) + 1 + n);
                break;
            case pb::FieldDescriptor::CPPTYPE_UINT64:
                rep ? r->AddUInt64(&record, f, std::numeric_limits<std::uint64_t>::max() - n - k)
                    : r->SetUInt64(&record, f, std::numeric_limits<std::uint64_t>::max() - n);
                break;
            case pb::FieldDescriptor::CPPTYPE_DOUBLE:
                rep ? r->AddDouble(&record, f, 0.25 + k) : r->SetDouble(&record, f, 1700000000.125);
                break;
            case pb::FieldDescriptor::CPPTYPE_FLOAT:
                rep ? r->AddFloat(&record, f, 0.5f + k) : r->SetFloat(&record, f, 0.5f);
                break;
            case pb::FieldDescriptor::CPPTYPE_BOOL:
                rep ? r->AddBool(&record, f, k == 0) : r->SetBool(&record, f, true);
                break;
            case pb::FieldDescriptor::CPPTYPE_ENUM:
                rep ? r->AddEnumValue(&record, f, 0) : r->SetEnumValue(&record, f, 0);
                break;
            case pb::FieldDescriptor::CPPTYPE_STRING: {
                std::string value = f->type() == pb::FieldDescriptor::TYPE_BYTES
                                        ? std::string("\x00\xff\xfe", 3) + char('a' + k)
                                        : "s" + std::to_string(n) + "-" + std::to_string(k) + " ё";
                rep ? r->AddString(&record, f, value) : r->SetString(&record, f, value);
                break;
            }
            case pb::FieldDescriptor::CPPTYPE_MESSAGE:
                if (depth >= 3 && !f->is_map() && f->message_type()->full_name() != "google.protobuf.Value")
                    break;
                if (f->is_map()) {
                    pb::Message *entry = r->AddMessage(&record, f);
                    fill(*entry, depth + 1);
                    // Distinct keys: the filler gives both entries the same one.
                    const pb::FieldDescriptor *key = f->message_type()->map_key();
                    const pb::Reflection *er = entry->GetReflection();
                    if (key->cpp_type() == pb::FieldDescriptor::CPPTYPE_STRING)
                        er->SetString(entry, key, "key" + std::to_string(k));
                    else if (key->cpp_type() == pb::FieldDescriptor::CPPTYPE_INT64)
                        er->SetInt64(entry, key, k == 0 ? 12 : -3);
                } else {
                    fill(rep ? *r->AddMessage(&record, f) : *r->MutableMessage(&record, f), depth + 1);
                }
                break;
            }
        }
    }
}

void collect(const pb::Descriptor *d, std::vector<const pb::Descriptor *> &out) {
    if (d->options().map_entry())
        return;
    out.push_back(d);
    for (int i = 0; i < d->nested_type_count(); ++i)
        collect(d->nested_type(i), out);
}

// Every message of the chat package, from the compiled records.
std::vector<const pb::Descriptor *> package_messages() {
    std::vector<const pb::Descriptor *> out;
    const pb::DescriptorPool *generated = wemb_proto::v1::Message::descriptor()->file()->pool();
    for (const char *file : {"account.proto", "media.proto", "people.proto", "polls.proto", "messages.proto",
                             "calls.proto", "spaces.proto", "chats.proto", "groups.proto", "invites.proto",
                             "stickers.proto", "stories.proto", "frames.proto"}) {
        const pb::FileDescriptor *fd = generated->FindFileByName(file);
        EXPECT_NE(fd, nullptr) << file;
        if (!fd)
            continue;
        for (int i = 0; i < fd->message_type_count(); ++i)
            collect(fd->message_type(i), out);
    }
    return out;
}

// The whole schema, every field set: our walk and the stock writer with the same options agree on every
// key and value (the stock writer's key order differs, so the texts are compared as values).
TEST(ProtoJson, AgreesWithTheStockWriterOnEveryRecordOfTheSchema) {
    const auto messages = package_messages();
    ASSERT_GT(messages.size(), 250u);
    pb::util::JsonPrintOptions options;
    options.always_print_primitive_fields = true;
    options.preserve_proto_field_names = true;
    for (const pb::Descriptor *d : messages) {
        std::unique_ptr<pb::Message> record(pb::MessageFactory::generated_factory()->GetPrototype(d)->New());
        fill(*record, 0);
        const std::string short_name = d->full_name().substr(kSchemaPackage.size() + 1);
        auto ours = proto_json(schema(), short_name, *record);
        ASSERT_TRUE(ours) << d->full_name() << ": " << ours.error().message;
        std::string stock;
        ASSERT_TRUE(pb::util::MessageToJsonString(*record, &stock, options).ok()) << d->full_name();
        EXPECT_EQ(nlohmann::json::parse(ours->dump()), nlohmann::json::parse(stock)) << d->full_name();

        // An empty record: only the fields without presence, at their defaults.
        std::unique_ptr<pb::Message> blank(record->New());
        auto empty = ok(proto_json(schema(), short_name, *blank));
        stock.clear();
        ASSERT_TRUE(pb::util::MessageToJsonString(*blank, &stock, options).ok());
        EXPECT_EQ(nlohmann::json::parse(empty.dump()), nlohmann::json::parse(stock)) << d->full_name();
    }
}

TEST(ProtoJson, WritesPlainFieldsAtDefaultAndLeavesUnsetOnesOut) {
    EXPECT_EQ(ok(proto_json(schema(), wemb_proto::v1::Folder())).dump(),
              R"({"id":"0","name":"","exclude_muted":false,"exclude_read":false,"conversation_ids":[]})");

    wemb_proto::v1::Conversation c;
    c.set_id(42);
    c.set_unread(3);
    auto json = ok(proto_json(schema(), c));
    EXPECT_EQ(json["id"], "42");
    EXPECT_EQ(json["unread"], 3);
    EXPECT_EQ(json["name"], "");
    EXPECT_FALSE(json.contains("last_at"));
    EXPECT_FALSE(json.contains("pinned"));
    // Presence, not the value, decides: a set optional at zero is written.
    c.set_last_at(0);
    EXPECT_EQ(ok(proto_json(schema(), c))["last_at"], 0);
}

TEST(ProtoJson, WritesScalarsByTheirKind) {
    wemb_proto::v1::Folder folder;
    folder.set_id((std::int64_t(1) << 60) + 1);
    folder.add_conversation_ids(-9007199254740993);
    auto json = ok(proto_json(schema(), folder));
    EXPECT_EQ(json["id"], "1152921504606846977");
    EXPECT_EQ(json["conversation_ids"], Json::array({"-9007199254740993"}));

    wemb_proto::v1::MediaFile file;
    file.set_key(std::string("\x00\xff\xfe", 3));
    file.set_size(std::numeric_limits<std::uint64_t>::max());
    json = ok(proto_json(schema(), file));
    EXPECT_EQ(json["key"], "AP/+");
    EXPECT_EQ(json["size"], "18446744073709551615");

    wemb_proto::v1::Conversation c;
    for (auto [value, text] :
         {std::pair{std::nan(""), "NaN"}, std::pair{std::numeric_limits<double>::infinity(), "Infinity"},
          std::pair{-std::numeric_limits<double>::infinity(), "-Infinity"}}) {
        c.set_draft_at(value);
        EXPECT_EQ(ok(proto_json(schema(), c))["draft_at"], text);
    }
    c.set_draft_at(1700000000.25);
    EXPECT_EQ(ok(proto_json(schema(), c))["draft_at"], 1700000000.25);
}

TEST(ProtoJson, WritesMapsInKeyOrderAndStructsAsPlainJson) {
    wemb_proto::v1::ServiceInfo service;
    (*service.mutable_names())[12] = "c";
    (*service.mutable_names())[-3] = "a";
    (*service.mutable_names())[7] = "b";
    EXPECT_EQ(ok(proto_json(schema(), service))["names"].dump(), R"({"-3":"a","7":"b","12":"c"})");

    wemb_proto::v1::ClientFrame frame;
    frame.set_id(9);
    auto &fields = *frame.mutable_stories_view()->mutable_fields();
    fields["story"].set_number_value(5);
    fields["none"].set_null_value(google::protobuf::NULL_VALUE);
    fields["ids"].mutable_list_value()->add_values()->set_string_value("x");
    fields["ids"].mutable_list_value()->add_values()->set_bool_value(true);
    fields["deep"].mutable_struct_value()->mutable_fields()->insert({"k", google::protobuf::Value()});
    EXPECT_EQ(ok(proto_json(schema(), frame)).dump(),
              R"({"id":9,"stories_view":{"deep":{"k":null},"ids":["x",true],"none":null,"story":5.0}})");
}

TEST(Schema, IsBuiltOnceAndSharedByEveryThread) {
    std::vector<const Schema *> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &schema(); });
    for (auto &t : threads)
        t.join();
    for (const Schema *s : seen) {
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(s, seen[0]);
    }
    EXPECT_NE(schema().find("Message"), nullptr);
}

// The program's schema is the compiled one: it holds every message of the schema files as they stand.
TEST(Schema, TheCompiledSchemaHoldsEveryMessageOfTheSchemaFiles) {
    pb::FileDescriptorSet set;
    const auto bytes = wemb_proto::descriptor_set();
    ASSERT_TRUE(set.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
    std::size_t seen = 0;
    for (const auto &file : set.file()) {
        if (file.package() != kSchemaPackage)
            continue;
        for (const auto &message : file.message_type()) {
            const pb::Descriptor *found = schema().find(message.name());
            ASSERT_NE(found, nullptr) << message.name();
            EXPECT_EQ(found->field_count(), message.field_size()) << message.name();
            ++seen;
        }
    }
    EXPECT_GT(seen, 100u);
}

TEST(Schema, ReportsWhatIsWrongWithTheDescriptorSet) {
    auto garbage = Schema::build("\xff\xff\xff");
    ASSERT_FALSE(garbage);
    EXPECT_EQ(garbage.error().message, "the schema's descriptor set does not decode");
    EXPECT_FALSE(garbage.error().connection);

    // chats.proto without the files it imports.
    auto orphan =
        Schema::build(testing::descriptor_set_with([](auto &file) { return file.name() == "chats.proto"; }));
    ASSERT_FALSE(orphan);
    EXPECT_TRUE(orphan.error().message.starts_with("chats.proto: ")) << orphan.error().message;
}

TEST(ProtoJson, FailsWhenThePoolDoesNotFitTheRecord) {
    const Schema *partial = testing::other_schema(
        testing::descriptor_set_with([](auto &file) { return file.name() == "account.proto"; }));
    ASSERT_TRUE(partial);
    auto missing = proto_json(*partial, wemb_proto::v1::Folder());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "В схеме нет Folder.");

    // A pool whose Folder.name is a number: the record's text does not decode against it.
    const Schema *changed = testing::other_schema(testing::descriptor_set_with([](auto &file) {
        for (auto &m : *file.mutable_message_type()) {
            if (file.name() == "chats.proto" && m.name() == "Folder")
                m.mutable_field(1)->set_type(google::protobuf::FieldDescriptorProto::TYPE_INT32);
        }
        return true;
    }));
    ASSERT_TRUE(changed);
    wemb_proto::v1::Folder folder;
    EXPECT_TRUE(proto_json(*changed, folder)) << "an unset field is not on the wire";
    folder.set_name("Учёба");
    auto wrong = proto_json(*changed, folder);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().message,
              "failed to decode Protobuf message: Folder.name: invalid wire type: LengthDelimited (expected "
              "Varint)");
}

} // namespace
} // namespace wemb_core::chat
