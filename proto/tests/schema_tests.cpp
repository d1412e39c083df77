// The embedded descriptor set against the shape of the package, and the record operations over the
// generated records: equality with presence, deep copy, debug text.
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include <gmock/gmock.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include "proto/codec.hpp"
#include "proto/descriptor_set.hpp"
#include "proto/records.hpp"

namespace wemb_proto {
namespace {

namespace pb = google::protobuf;
using FD = pb::FieldDescriptor;

pb::FileDescriptorSet embedded_set() {
    pb::FileDescriptorSet set;
    EXPECT_TRUE(set.ParseFromArray(descriptor_set().data(), static_cast<int>(descriptor_set().size())));
    return set;
}

// The lower camel case form that protoc gives a field's JSON name.
std::string lower_camel(const std::string &name) {
    std::string out;
    bool upper = false;
    for (char c : name) {
        if (c == '_') {
            upper = true;
        } else {
            out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            upper = false;
        }
    }
    return out;
}

class DescriptorSet : public ::testing::Test {
protected:
    void SetUp() override {
        set_ = embedded_set();
        for (const auto &file : set_.file()) {
            ASSERT_NE(pool_.BuildFile(file), nullptr) << file.name();
        }
    }

    // Calls `visit` for every record of the set, map entries included.
    void each_record(const std::function<void(const pb::Descriptor *)> &visit) const {
        std::function<void(const pb::Descriptor *)> walk = [&](const pb::Descriptor *d) {
            visit(d);
            for (int i = 0; i < d->nested_type_count(); ++i) {
                walk(d->nested_type(i));
            }
        };
        for (const auto &file : set_.file()) {
            const pb::FileDescriptor *f = pool_.FindFileByName(file.name());
            for (int i = 0; i < f->message_type_count(); ++i) {
                walk(f->message_type(i));
            }
        }
    }

    pb::FileDescriptorSet set_;
    pb::DescriptorPool pool_;
};

TEST_F(DescriptorSet, FilesInDependencyOrder) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const auto &file : set_.file()) {
        for (const auto &import : file.dependency()) {
            EXPECT_TRUE(seen.count(import)) << file.name() << " comes before its import " << import;
        }
        seen.insert(file.name());
        names.push_back(file.name());
        if (file.name() == "google/protobuf/struct.proto") {
            EXPECT_TRUE(file.has_options());
            EXPECT_FALSE(file.has_source_code_info());
        } else {
            EXPECT_EQ(file.package(), "brask.chat.v1");
            EXPECT_EQ(file.syntax(), "proto3");
            EXPECT_FALSE(file.has_options()) << file.name();
            EXPECT_TRUE(file.has_source_code_info()) << file.name();
            EXPECT_EQ(file.service_size(), 0);
            EXPECT_EQ(file.enum_type_size(), 0);
            EXPECT_EQ(file.extension_size(), 0);
        }
    }
    EXPECT_THAT(names, ::testing::ElementsAre("account.proto", "media.proto", "people.proto", "polls.proto",
                                              "messages.proto", "calls.proto", "google/protobuf/struct.proto",
                                              "spaces.proto", "chats.proto", "groups.proto", "invites.proto",
                                              "stickers.proto", "stories.proto", "frames.proto"));
}

TEST_F(DescriptorSet, CountsOfThePackage) {
    int records = 0, fields = 0, package_records = 0, package_fields = 0, map_entries = 0;
    std::map<std::string, int> forms;
    std::map<std::string, int> types;
    each_record([&](const pb::Descriptor *d) {
        ++records;
        fields += d->field_count();
        if (d->file()->package() != "brask.chat.v1") {
            return;
        }
        ++package_records;
        map_entries += d->options().map_entry() ? 1 : 0;
        for (int i = 0; i < d->field_count(); ++i) {
            const FD *f = d->field(i);
            ++package_fields;
            const bool record = f->cpp_type() == FD::CPPTYPE_MESSAGE;
            if (f->is_map()) {
                ++forms["map"];
            } else if (f->is_repeated()) {
                ++forms[record ? "list of records" : "list of scalars"];
            } else if (f->real_containing_oneof() != nullptr) {
                ++forms["union member"];
            } else if (f->has_optional_keyword()) {
                ++forms[record ? "optional record" : "optional scalar"];
            } else {
                ++forms[record ? "plain record" : "plain scalar"];
            }
            if (!record) {
                ++types[f->type_name()];
            }
        }
    });
    EXPECT_EQ(records, 295);
    EXPECT_EQ(fields, 1507);
    EXPECT_EQ(package_records, 291);
    EXPECT_EQ(map_entries, 2);
    EXPECT_EQ(package_fields, 1497);
    EXPECT_EQ(forms, (std::map<std::string, int>{{"list of records", 77},
                                                 {"list of scalars", 53},
                                                 {"map", 2},
                                                 {"optional record", 1},
                                                 {"optional scalar", 355},
                                                 {"plain record", 60},
                                                 {"plain scalar", 589},
                                                 {"union member", 360}}));
    EXPECT_EQ(types, (std::map<std::string, int>{{"bool", 165},
                                                 {"bytes", 4},
                                                 {"double", 12},
                                                 {"int32", 79},
                                                 {"int64", 288},
                                                 {"string", 340},
                                                 {"uint32", 97},
                                                 {"uint64", 12}}));
    int enums = 0;
    for (const auto &file : set_.file()) {
        enums += file.enum_type_size();
    }
    EXPECT_EQ(enums, 1);
    EXPECT_NE(pool_.FindEnumTypeByName("google.protobuf.NullValue"), nullptr);
}

TEST_F(DescriptorSet, FramesAndTheirUnions) {
    const pb::Descriptor *server = pool_.FindMessageTypeByName("brask.chat.v1.ServerFrame");
    ASSERT_NE(server, nullptr);
    ASSERT_EQ(server->oneof_decl_count(), 1);
    EXPECT_EQ(server->oneof_decl(0)->name(), "frame");
    ASSERT_EQ(server->oneof_decl(0)->field_count(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(server->oneof_decl(0)->field(i)->number(), i + 1);
    }
    const pb::Descriptor *client = pool_.FindMessageTypeByName("brask.chat.v1.ClientFrame");
    ASSERT_NE(client, nullptr);
    ASSERT_NE(client->FindFieldByName("id"), nullptr);
    ASSERT_EQ(client->oneof_decl_count(), 1);
    EXPECT_EQ(client->oneof_decl(0)->name(), "op");
    EXPECT_EQ(client->oneof_decl(0)->field_count(), 175);

    // Each operation's result is the member of Response with the same name and number, but for 2.
    const pb::Descriptor *response = pool_.FindMessageTypeByName("brask.chat.v1.Response");
    const pb::OneofDescriptor *op = client->oneof_decl(0);
    ASSERT_EQ(response->oneof_decl(0)->field_count(), 175);
    for (int i = 0; i < op->field_count(); ++i) {
        const FD *result = response->FindFieldByNumber(op->field(i)->number());
        ASSERT_NE(result, nullptr) << op->field(i)->name();
        EXPECT_EQ(result->name(), op->field(i)->number() == 2 ? "error" : op->field(i)->name());
    }
    EXPECT_NE(pool_.FindMessageTypeByName("brask.chat.v1.SpaceSummary"), nullptr);
}

TEST_F(DescriptorSet, JsonNamesAreLowerCamelCase) {
    int checked = 0;
    each_record([&](const pb::Descriptor *d) {
        for (int i = 0; i < d->field_count(); ++i) {
            EXPECT_EQ(d->field(i)->json_name(), lower_camel(d->field(i)->name())) << d->field(i)->full_name();
            ++checked;
        }
    });
    EXPECT_EQ(checked, 1507);
    EXPECT_EQ(
        pool_.FindMessageTypeByName("brask.chat.v1.Changed")->FindFieldByName("conversation_id")->json_name(),
        "conversationId");
}

TEST_F(DescriptorSet, DescribesTheRecordsTheProgramIsBuiltWith) {
    for (const auto &file : set_.file()) {
        const pb::FileDescriptor *compiled =
            pb::DescriptorPool::generated_pool()->FindFileByName(file.name());
        ASSERT_NE(compiled, nullptr) << file.name();
        pb::FileDescriptorProto from_program;
        compiled->CopyTo(&from_program);
        compiled->CopyJsonNameTo(&from_program);
        pb::FileDescriptorProto embedded = file;
        embedded.clear_source_code_info();
        EXPECT_TRUE(pb::util::MessageDifferencer::Equals(from_program, embedded)) << file.name();
    }
}

TEST_F(DescriptorSet, WritesRecordsOfTheProgramAsJson) {
    // The chat core's path: the program's record, encoded, read back through the set's description.
    v1::Changed changed;
    changed.set_seq(12);
    changed.set_mention(false);
    pb::DynamicMessageFactory factory(&pool_);
    std::unique_ptr<pb::Message> dynamic(
        factory.GetPrototype(pool_.FindMessageTypeByName("brask.chat.v1.Changed"))->New());
    ASSERT_TRUE(decode_into(*dynamic, encode(changed)));
    std::string json;
    pb::util::JsonPrintOptions options;
    options.always_print_primitive_fields = true;
    options.preserve_proto_field_names = true;
    ASSERT_TRUE(pb::util::MessageToJsonString(*dynamic, &json, options).ok());
    EXPECT_EQ(json, R"({"seq":"12","mention":false})");
}

TEST(Records, EqualityTellsPresenceApart) {
    v1::Identify a, b;
    a.set_ticket("");
    EXPECT_FALSE(equal(a, b));
    b.set_ticket("");
    EXPECT_TRUE(equal(a, b));

    v1::AttachmentMetadata nan;
    nan.set_duration(std::nan(""));
    EXPECT_FALSE(equal(nan, nan));
    v1::AttachmentMetadata zero, negative_zero;
    zero.set_duration(0.0);
    negative_zero.set_duration(-0.0);
    EXPECT_TRUE(equal(zero, negative_zero));

    v1::MediaLink x, y;
    (*x.mutable_headers())["a"] = "1";
    (*x.mutable_headers())["b"] = "2";
    (*y.mutable_headers())["b"] = "2";
    (*y.mutable_headers())["a"] = "1";
    EXPECT_TRUE(equal(x, y));

    v1::Response with_error, with_ping;
    with_error.mutable_error();
    with_ping.mutable_ping();
    EXPECT_FALSE(equal(with_error, with_ping));
    EXPECT_FALSE(equal(with_error, v1::Response()));
}

TEST(Records, DeepCopyOfAStructOperation) {
    v1::ClientFrame original;
    original.set_id(3);
    auto &fields = *original.mutable_story_edit()->mutable_fields();
    fields["story_id"].set_number_value(9);
    auto *allow = fields["allow"].mutable_struct_value()->mutable_fields();
    (*allow)["user_ids"].mutable_list_value()->add_values()->set_number_value(5);
    (*allow)["close_friends"].set_bool_value(true);

    v1::ClientFrame copy = original;
    EXPECT_TRUE(equal(copy, original));
    EXPECT_EQ(encode(copy), encode(original));
    (*copy.mutable_story_edit()->mutable_fields())["allow"]
        .mutable_struct_value()
        ->mutable_fields()
        ->at("user_ids")
        .mutable_list_value()
        ->add_values()
        ->set_number_value(6);
    EXPECT_FALSE(equal(copy, original));
    EXPECT_EQ(original.story_edit()
                  .fields()
                  .at("allow")
                  .struct_value()
                  .fields()
                  .at("user_ids")
                  .list_value()
                  .values_size(),
              1);
}

TEST(Records, DebugTextNamesTheOperationFirst) {
    v1::ClientFrame ping;
    ping.set_id(5);
    ping.mutable_ping();
    EXPECT_EQ(debug_text(ping), "ClientFrame { id: 5, op: Some(Ping(Empty)) }");
    const std::string op = union_debug_text(ping, "op");
    EXPECT_EQ(op.substr(0, op.find_first_of("( {")), "Ping");

    v1::ClientFrame search;
    search.mutable_search_messages();
    EXPECT_THAT(union_debug_text(search, "op"),
                ::testing::StartsWith("SearchMessages(SearchMessagesRequest {"));
    search.mutable_read_all();
    EXPECT_THAT(union_debug_text(search, "op"), ::testing::StartsWith("ReadAll(ReadAllRequest {"));

    v1::Closed closed;
    closed.set_code(401);
    EXPECT_EQ(debug_text(closed), "Closed { code: Some(401), message: None }");
}

TEST(Records, DebugTextShowsSecretsOnlyByLength) {
    const std::string secret = "s3cr3t-value";
    v1::ClientFrame identify;
    identify.mutable_identify()->set_ticket(secret);
    identify.mutable_identify()->add_capabilities("apps");
    v1::Ready ready;
    ready.set_resume(secret);
    v1::MediaFile file;
    file.set_key(secret);
    file.set_sha256("digest");
    v1::CallJoinResult join;
    join.set_token(secret);
    auto *ice = join.add_ice_servers();
    ice->set_username(secret);
    ice->set_credential(secret);
    ice->add_urls("turn:relay.example:3478");
    v1::MediaUrl url;
    url.set_url("https://storage.example/o?signature=" + secret);
    v1::RegisterPushRequest push;
    push.set_token(secret);
    push.set_key(secret);

    for (const pb::Message *record :
         std::initializer_list<const pb::Message *>{&identify, &ready, &file, &join, &url, &push}) {
        const std::string text = debug_text(*record);
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find(secret), std::string::npos);
        EXPECT_NE(text.find("<hidden, "), std::string::npos);
    }
    EXPECT_THAT(debug_text(identify), ::testing::HasSubstr("ticket: Some(<hidden, 12 bytes>)"));
    EXPECT_THAT(debug_text(identify), ::testing::HasSubstr("capabilities: [\"apps\"]"));
    EXPECT_THAT(debug_text(file), ::testing::HasSubstr("key: <hidden, 12 bytes>"));
    EXPECT_THAT(debug_text(file), ::testing::HasSubstr("sha256: [100, 105, 103, 101, 115, 116]"));
    EXPECT_THAT(debug_text(join), ::testing::HasSubstr("urls: [\"turn:relay.example:3478\"]"));
}

// Every text and byte field of every record, set alone: only the listed ones are hidden, and each of
// them is. A secret added to the schema without a place in the list shows here as text in clear.
TEST(Records, DebugTextHidesEverySecretFieldAndNoOther) {
    const std::set<std::string> secrets = {"AppContextResult.token",
                                           "CallJoinResult.token",
                                           "HighlightCover.poster",
                                           "IceServer.credential",
                                           "IceServer.username",
                                           "Identify.resume",
                                           "Identify.ticket",
                                           "MediaFile.key",
                                           "MediaLink.url",
                                           "MediaUrl.url",
                                           "Ready.resume",
                                           "RegisterPushRequest.key",
                                           "RegisterPushRequest.token",
                                           "StickerUploadResult.path",
                                           "StickerUploadResult.token",
                                           "StoryMedia.poster",
                                           "StoryMedia.url",
                                           "StoryUploadResult.upload_url",
                                           "UnregisterPushRequest.token"};
    const std::string value = "zq-marker-7x";
    std::set<std::string> hidden;
    std::function<void(const pb::Descriptor *)> visit = [&](const pb::Descriptor *record) {
        for (int i = 0; i < record->nested_type_count(); ++i)
            visit(record->nested_type(i));
        if (record->options().map_entry())
            return;
        for (int i = 0; i < record->field_count(); ++i) {
            const FD *field = record->field(i);
            if (field->cpp_type() != FD::CPPTYPE_STRING || field->is_map())
                continue;
            std::unique_ptr<pb::Message> m(
                pb::MessageFactory::generated_factory()->GetPrototype(record)->New());
            if (field->is_repeated())
                m->GetReflection()->AddString(m.get(), field, value);
            else
                m->GetReflection()->SetString(m.get(), field, value);
            const std::string key = record->name() + "." + field->name();
            const std::string text = debug_text(*m);
            if (secrets.contains(key)) {
                hidden.insert(key);
                EXPECT_EQ(text.find(value), std::string::npos) << key << ": " << text;
                EXPECT_THAT(text, ::testing::HasSubstr("<hidden, 12 bytes>")) << key;
            } else {
                // Bytes show as numbers, so for them only the absence of the mark says it (a record's
                // own secret fields show the mark with their empty length).
                const std::string label = " " + field->name() + ": ";
                EXPECT_EQ(text.find(label + "<hidden"), std::string::npos) << key << " is not a secret";
                EXPECT_EQ(text.find(label + "Some(<hidden"), std::string::npos) << key << " is not a secret";
                if (field->type() == FD::TYPE_STRING) {
                    EXPECT_THAT(text, ::testing::HasSubstr(value)) << key;
                }
            }
        }
    };
    const pb::FileDescriptorSet set = embedded_set();
    for (const auto &file : set.file()) {
        if (file.package().starts_with("google."))
            continue;
        const pb::FileDescriptor *generated =
            pb::DescriptorPool::generated_pool()->FindFileByName(file.name());
        ASSERT_NE(generated, nullptr) << file.name();
        for (int i = 0; i < generated->message_type_count(); ++i)
            visit(generated->message_type(i));
    }
    EXPECT_EQ(hidden, secrets) << "every listed secret is a text or byte field of the schema";
}

} // namespace
} // namespace wemb_proto
