#include "chat-core/tests/support/support.hpp"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <random>
#include <vector>

#include <google/protobuf/descriptor.pb.h>

#include "proto/descriptor_set.hpp"

namespace wemb_core::chat::testing {

Database::Database() {
    std::array<std::uint8_t, wemb_store::Key::size> bytes{};
    bytes.fill(7);
    auto opened = wemb_store::Store::open(dir_.path() / "core.db", wemb_store::Key(bytes));
    if (!opened) {
        ADD_FAILURE() << opened.error().message();
        return;
    }
    store_.emplace(std::move(*opened));
}

const Schema *other_schema(const std::string &descriptor_set) {
    static std::mutex mutex;
    static auto *kept = new std::vector<SchemaRef>;
    auto built = Schema::build(descriptor_set);
    if (!built) {
        ADD_FAILURE() << built.error().message;
        return nullptr;
    }
    std::lock_guard lock(mutex);
    kept->push_back(*built);
    return built->get();
}

std::string descriptor_set_with(const std::function<bool(google::protobuf::FileDescriptorProto &)> &edit) {
    google::protobuf::FileDescriptorSet set;
    const auto bytes = wemb_proto::descriptor_set();
    EXPECT_TRUE(set.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
    google::protobuf::FileDescriptorSet out;
    for (auto &file : *set.mutable_file()) {
        if (edit(file))
            *out.add_file() = file;
    }
    return out.SerializeAsString();
}

wemb_proto::v1::Conversation conversation(std::int64_t id, std::optional<std::uint32_t> last_at) {
    wemb_proto::v1::Conversation c;
    c.set_id(id);
    if (last_at)
        c.set_last_at(*last_at);
    return c;
}

wemb_proto::v1::Message message(std::int64_t chat, std::int64_t id, std::string text) {
    wemb_proto::v1::Message m;
    m.set_conversation_id(chat);
    m.set_id(id);
    m.set_sender_id(1);
    m.set_text(std::move(text));
    m.set_created_at(static_cast<std::uint32_t>(1700000000 + id));
    return m;
}

} // namespace wemb_core::chat::testing
