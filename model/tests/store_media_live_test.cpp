// A signed-in account's media through the store's live opening: the real chat core on a real database
// file, its TLS WebSocket to a loopback chat server that hands out storage links and upload slots, and
// one loopback HTTPS peer playing the account service and the storage behind those links.
#include "base/base64.hpp"
#include "chat-core/core.hpp"
#include "http/tests/server.hpp"
#include "http/tls.hpp"
#include "media/container.hpp"
#include "media/sealed.hpp"
#include "model/store_core.hpp"
#include "model/store_media.hpp"
#include "net/tests/peers/chat_server.hpp"
#include "proto/codec.hpp"
#include "runtime/background.hpp"
#include "session/tests/account_service.hpp"
#include "store/key.hpp"
#include "store/media_cache.hpp"
#include "store/tests/support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace wemb::store {
namespace {

namespace fs = std::filesystem;
namespace v1 = wemb_proto::v1;
using namespace std::chrono_literals;
// Not `Reply`: the store's own record of that name comes with its headers in a batch of units.
using HttpReply = wemb_http::testing::Reply;
using wemb_http::testing::Seen;
using WS = wemb_net::testing::ChatServer::WS;

template <class T> T wait(std::future<T> future) {
    if (future.wait_for(60s) != std::future_status::ready)
        throw std::runtime_error("no answer within a minute");
    return future.get();
}

// A completion that fills a future.
template <class T> std::pair<bridge::Done<T>, std::future<T>> promised() {
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    return {[promise](T value) { promise->set_value(std::move(value)); }, std::move(future)};
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

class LiveMedia : public ::testing::Test {
protected:
    LiveMedia() {
        wemb_http::testing::pki();
        for (const char *v : {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
            ::unsetenv(v);
        peer = std::make_unique<wemb_http::testing::TestServer>([this](const Seen &s) { return http(s); });
        chat = std::make_unique<wemb_net::testing::ChatServer>(wemb_net::testing::ChatServer::Options{
            {wemb_http::testing::pki().server_cert_pem, wemb_http::testing::pki().server_key_pem},
            "brask.chat.v1+proto",
            false,
            [this](WS &ws) { return serve(ws); }});
        service.chat_url = "wss://127.0.0.1:" + std::to_string(chat->port()) + "/chat";
    }

    void SetUp() override {
        auto made = wemb_http::ClientHttp::create(wemb_http::tls::build_config(), nullptr, nullptr);
        ASSERT_TRUE(made);
        wemb_session::Accounts accounts(peer->url(""),
                                        std::make_shared<wemb_http::ClientHttp>(std::move(*made)),
                                        std::make_shared<wemb_session::testing::MemoryStore>(),
                                        wemb_session::Device{"linux", "0.1.0", "test box"}, false);
        auto signed_in = wemb_http::testing::run(
            wemb_runtime::background_runtime().executor(),
            accounts.sign_in("/auth/password",
                             wemb_session::Accounts::fields({{"email", "a"}, {"password", "pw"}})));
        ASSERT_TRUE(signed_in) << signed_in.error().message;

        auto [done, opened] = promised<bridge::Opened>();
        bridge::default_opener()(
            bridge::AccountSource{dir.path(), "u1", accounts, wemb_store::testing::test_key(), 0}, done);
        auto got = wait(std::move(opened));
        ASSERT_TRUE(got) << got.error().toStdString();
        bridge_ = std::move(*got);
        ASSERT_TRUE(bridge_->media && bridge_->media->live());
        bridge_->core->start();
        bridge_->core->set_active(true);
        bridge_->core->app_active(true);
        // What the store passes on from the chat server's ready: sealed uploads, and the storage host.
        bridge_->media->session(true, {"127.0.0.1:" + std::to_string(peer->port())});
        // The first request after ready: the connection is up.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(arrived.wait_for(lock, 60s, [this] { return !seen.empty(); })) << "never connected";
    }

    void TearDown() override {
        if (!bridge_)
            return;
        auto real = bridge_->core->real();
        bridge_.reset();
        if (real) {
            std::promise<bool> gone;
            auto future = gone.get_future();
            auto shut = [](wemb_core::chat::ChatCore core,
                           std::promise<bool> &gone) -> boost::asio::awaitable<void> {
                gone.set_value(co_await wemb_core::chat::ChatCore::shutdown(std::move(core)));
            };
            boost::asio::co_spawn(wemb_runtime::background_runtime().executor(), shut(std::move(*real), gone),
                                  boost::asio::detached);
            // Nothing of the media service keeps the core, and so its database, open.
            EXPECT_TRUE(wait(std::move(future))) << "the database was still held";
        }
        wemb::sealed::forget();
    }

    // The HTTPS peer: the account service, then the storage's objects and upload slots.
    HttpReply http(const Seen &s) {
        if (s.target.starts_with("/storage/")) {
            std::lock_guard lock(mutex);
            ++storage_reads;
            auto it = objects.find(s.target.substr(9));
            return it == objects.end() ? HttpReply{404, "{}"} : it->second;
        }
        if (s.method == "PUT" && s.target.starts_with("/upload/")) {
            std::lock_guard lock(mutex);
            puts[s.target] = s.body;
            return HttpReply{200, ""};
        }
        return service.handle(s);
    }

    // The chat server: ready after identify, then one answer per request.
    boost::asio::awaitable<void> serve(WS &ws) {
        auto identify = co_await wemb_net::testing::read_frame(ws);
        if (!identify || !identify->has_identify())
            co_return;
        v1::ServerFrame ready;
        ready.mutable_ready()->set_user_id(1);
        ready.mutable_ready()->set_sync("full");
        co_await wemb_net::testing::send_frame(ws, ready);
        for (;;) {
            auto frame = co_await wemb_net::testing::read_frame(ws);
            if (!frame)
                co_return;
            if (frame->id() == 0)
                continue;
            v1::ServerFrame out;
            *out.mutable_response() = answer(*frame);
            out.mutable_response()->set_id(frame->id());
            co_await wemb_net::testing::send_frame(ws, out);
        }
    }

    v1::Response answer(const v1::ClientFrame &frame) {
        std::lock_guard lock(mutex);
        seen.push_back(frame);
        arrived.notify_all();
        v1::Response r;
        const std::string base = "https://127.0.0.1:" + std::to_string(peer->port());
        if (frame.has_ping()) {
            r.mutable_ping();
        } else if (frame.has_media_urls()) {
            r.mutable_media_urls()->set_expires_in(3600);
            for (const auto &object : frame.media_urls().objects()) {
                auto *url = r.mutable_media_urls()->add_urls();
                url->set_object(object);
                url->set_url(base + "/storage/" + object);
            }
        } else if (frame.has_media_upload_begin()) {
            auto *begun = r.mutable_media_upload_begin();
            begun->set_upload_id(upload_id);
            begun->set_mode("single");
            begun->mutable_single()->set_url(base + "/upload/" + upload_id + "/1");
            (*begun->mutable_single()->mutable_headers())["x-storage-token"] = "s1";
        } else if (frame.has_media_upload_finish()) {
            r.mutable_media_upload_finish()->set_object(frame.media_upload_finish().upload_id());
        } else {
            r.mutable_error()->set_code(501);
            r.mutable_error()->set_message("not here");
        }
        return r;
    }

    // Seals the content, keeps it in the storage under the id and registers its descriptor as the
    // core does for a message it reads.
    wemb_media::Encrypted keep(const std::string &object, const std::string &content) {
        auto sealed = wemb_media::encrypt(bytes_of(content));
        EXPECT_TRUE(sealed);
        {
            std::lock_guard lock(mutex);
            objects[object] = HttpReply{200, std::string(sealed->second.begin(), sealed->second.end())};
        }
        nlohmann::json descriptor = {
            {"object", object},
            {"key", wemb_base::base64::encode(sealed->first.key.bytes())},
            {"sha256", wemb_base::base64::encode(std::span<const std::uint8_t>(sealed->first.sha256))},
            {"size", content.size()},
            {"kind", "photo"},
        };
        EXPECT_TRUE(wemb::sealed::parse(descriptor));
        return std::move(sealed->first);
    }

    std::expected<std::string, QString> photo(const std::string &key) {
        auto [done, got] = promised<std::expected<std::string, QString>>();
        bridge_->media->photo(key, done);
        return wait(std::move(got));
    }

    int reads() {
        std::lock_guard lock(mutex);
        return storage_reads;
    }

    wemb_store::testing::TempDir dir;
    wemb_session::testing::AccountService service;
    std::unique_ptr<wemb_http::testing::TestServer> peer;
    std::unique_ptr<wemb_net::testing::ChatServer> chat;
    std::optional<bridge::Bridge> bridge_;

    std::mutex mutex;
    std::condition_variable arrived;
    std::map<std::string, HttpReply> objects;
    std::map<std::string, std::string> puts;
    std::vector<v1::ClientFrame> seen;
    int storage_reads = 0;
    const std::string upload_id = "5e0c1a2b-0000-4000-8000-0000000000aa";
};

TEST_F(LiveMedia, APictureIsDownloadedOnceAndKeptInTheAccountsCache) {
    const std::string object = "0a1b2c3d-0000-4000-8000-000000000001";
    const std::string content = "a picture's bytes, " + std::string(70'000, 'p');
    keep(object, content);

    auto first = photo("file:" + object);
    ASSERT_TRUE(first) << first.error().toStdString();
    EXPECT_EQ(*first, content);
    auto again = photo("file:" + object);
    ASSERT_TRUE(again) << again.error().toStdString();
    EXPECT_EQ(*again, content);
    EXPECT_EQ(reads(), 1) << "the second look is served by the cache";
    EXPECT_TRUE(bridge_->media->cached());

    // The cache lies in the account's own folder and holds only the sealed form.
    const fs::path root = wemb::cache::folder(dir.path(), "u1");
    const fs::path stored = root / "photos" / wemb::cache::hash("file:" + object);
    // The cache is written beside the answer: on a loaded machine the file may come a moment later.
    for (int i = 0; i < 1000 && !fs::exists(stored); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(stored)) << stored;
    EXPECT_EQ(wemb_store::testing::file_bytes(stored).find("a picture's bytes"), std::string::npos);
}

TEST_F(LiveMedia, FailuresOfTheStorageArriveAsTexts) {
    struct Case {
        const char *name;
        std::function<void(const std::string &object, std::map<std::string, HttpReply> &objects)> spoil;
    };
    const std::vector<Case> cases = {
        {"a server error",
         [](const std::string &o, auto &objects) {
             objects[o] = HttpReply{500, "{}"};
         }},
        {"a shorter body than the object's size",
         [](const std::string &o, auto &objects) { objects[o].body.resize(objects[o].body.size() - 100); }},
        {"a longer body than the object's size",
         [](const std::string &o, auto &objects) { objects[o].body += std::string(5000, 'x'); }},
        {"no such object", [](const std::string &o, auto &objects) { objects.erase(o); }},
    };
    int n = 0;
    for (const auto &c : cases) {
        const std::string object = "0a1b2c3d-0000-4000-8000-00000000010" + std::to_string(n++);
        keep(object, std::string(20'000, 'q'));
        {
            std::lock_guard lock(mutex);
            c.spoil(object, objects);
        }
        auto got = photo("file:" + object);
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error(), "Не удалось загрузить фото") << c.name;
        EXPECT_FALSE(fs::exists(wemb::cache::folder(dir.path(), "u1") / "photos" /
                                wemb::cache::hash("file:" + object)))
            << c.name << ": nothing is kept of it";
    }
    // The same way with a sound object: the failures were the storage's.
    const std::string sound = "0a1b2c3d-0000-4000-8000-0000000001ff";
    keep(sound, std::string(20'000, 'q'));
    EXPECT_TRUE(photo("file:" + sound));
}

TEST_F(LiveMedia, AnAttachmentIsSealedAndStoredBeforeItsMessageGoes) {
    const std::string content(150'000, 'f');
    v1::ClientFrame op;
    auto &send = *op.mutable_send();
    send.set_conversation_id(77);
    send.set_client_message_id("9c1d2e3f-0000-4000-8000-000000000001");
    send.set_text("the notes");
    send.set_media_upload_id(upload_id);
    auto [done, queued] = promised<bridge::ChatResult<std::string>>();
    bridge_->core->enqueue(
        wemb_proto::encode(op), "{}",
        {wemb_core::chat::CoreAttachment{upload_id, R"({"kind":"file","name":"notes.txt"})", content, 1}},
        done);
    auto key = wait(std::move(queued));
    ASSERT_TRUE(key) << key.error().message;

    // The message frame reaches the chat server once the upload is finished.
    std::optional<v1::SendRequest> sent;
    {
        std::unique_lock lock(mutex);
        arrived.wait_for(lock, 60s, [&] {
            for (const auto &f : seen)
                if (f.has_send())
                    sent = f.send();
            return sent.has_value();
        });
    }
    ASSERT_TRUE(sent) << "the message never went";
    ASSERT_TRUE(sent->has_file());
    EXPECT_FALSE(sent->has_media_upload_id());
    const auto &file = sent->file();
    EXPECT_EQ(file.object(), upload_id);
    EXPECT_EQ(file.size(), content.size());

    std::string stored;
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(puts.count("/upload/" + upload_id + "/1"), 1u);
        stored = puts["/upload/" + upload_id + "/1"];
    }
    ASSERT_EQ(file.key().size(), 32u);
    ASSERT_EQ(file.sha256().size(), 32u);
    auto opened = wemb_media::decrypt(bytes_of(stored), bytes_of(file.key()).first<32>(), file.size(),
                                      bytes_of(file.sha256()).first<32>());
    ASSERT_TRUE(opened) << opened.error().display();
    EXPECT_EQ(std::string(opened->begin(), opened->end()), content);
}

} // namespace
} // namespace wemb::store
