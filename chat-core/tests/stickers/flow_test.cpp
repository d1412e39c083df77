// Making a sticker against the demo chat server, with the picture put over HTTPS at a real media
// endpoint on loopback, or kept in the demo server's store.

#include "chat-core/runtime.hpp"
#include "chat-core/stickers.hpp"
#include "demo/server.hpp"
#include "http/tests/server.hpp"
#include "http/tls.hpp"
#include "net/tests/client_end.hpp"
#include "runtime/timeout.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <mutex>

namespace wemb_core::stickers {
namespace {

namespace asio = boost::asio;
namespace v1 = wemb_proto::v1;
using namespace std::chrono_literals;
using wemb_http::testing::Reply;
using wemb_http::testing::Seen;
using wemb_http::testing::TestServer;
using Made = std::expected<std::string, std::string>;

constexpr std::size_t kDemoMostBytes = 1048576;

template <class T> T run(asio::awaitable<T> task) {
    auto done = asio::co_spawn(runtime::runtime().executor(), std::move(task), asio::use_future);
    EXPECT_EQ(done.wait_for(20s), std::future_status::ready) << "the flow hung";
    return done.get();
}

class StickerFlow : public ::testing::Test {
protected:
    StickerFlow() {
        wemb_http::testing::pki();
        auto c = wemb_http::ClientHttp::create(wemb_http::tls::build_config(), nullptr, nullptr);
        http = std::make_shared<wemb_http::ClientHttp>(std::move(*c));
        media = std::make_unique<TestServer>([this](const Seen &) {
            std::lock_guard lock(mutex);
            return reply;
        });
        wemb_demo::DemoOptions options;
        options.clock = 1'750'000'000;
        demo = std::make_shared<wemb_demo::DemoServer>(options);
        chat.emplace(wemb_net::client::ChatClient::spawn(runtime::runtime().executor(),
                                                         wemb_net::client::Config{}, demo, demo));
        chat->start();
        EXPECT_TRUE(run(connected()));
    }
    ~StickerFlow() override {
        auto last = std::move(*chat);
        chat.reset();
        run(wemb_net::testing::let_go(std::move(last)));
    }

    asio::awaitable<bool> connected() {
        auto reader = chat->status;
        for (int i = 0; i < 200 && reader.get().state != wemb_net::client::State::Connected; ++i)
            co_await wemb_runtime::with_timeout(reader.changed(), 50ms);
        co_return reader.get().state == wemb_net::client::State::Connected;
    }

    MediaEndpoint endpoint() const { return MediaEndpoint{http, media->url("/media/")}; }
    Made make_with(PictureStore store, std::string png, std::vector<std::string> emoji, Target target) {
        return run(
            stickers::make(*chat, std::move(store), std::move(png), std::move(emoji), std::move(target)));
    }
    void answer(Reply r) {
        std::lock_guard lock(mutex);
        reply = std::move(r);
    }
    // The demo server's answer to a request of the reader's.
    v1::Response ask(v1::ClientFrame op) {
        auto outcome = run(chat->request(std::move(op)));
        EXPECT_TRUE(outcome && *outcome);
        return outcome && *outcome ? **outcome : v1::Response{};
    }

    // The reader's own set of that title, as the demo server lists it.
    std::optional<v1::StickerSetResult> own_set(const std::string &title) {
        v1::ClientFrame mine;
        mine.mutable_sticker_sets_mine();
        const auto answer = ask(mine);
        for (const auto &set : answer.sticker_sets_mine().sets())
            if (set.title() == title)
                return set;
        return std::nullopt;
    }

    std::shared_ptr<wemb_http::ClientHttp> http;
    std::unique_ptr<TestServer> media;
    std::shared_ptr<wemb_demo::DemoServer> demo;
    std::optional<wemb_net::client::ChatClient> chat;
    std::mutex mutex;
    Reply reply{200, R"({"file":"f-1"})"};
};

TEST_F(StickerFlow, PutAtTheMediaEndpointThenSavedIntoANewSetAndAnOwnOne) {
    const std::string png(kDemoMostBytes, '\x89');
    auto made = make_with(endpoint(), png, {"😀"}, NewSet{"Мои стикеры"});
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(*made, "Мои стикеры");

    auto puts = media->seen();
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0].method, "PUT");
    EXPECT_TRUE(puts[0].target.starts_with("/media/stickers/upload/")) << puts[0].target;
    EXPECT_EQ(puts[0].content_type, "image/png");
    EXPECT_EQ(puts[0].authorization, "") << "the media endpoint gets no account credentials";
    EXPECT_EQ(puts[0].body, png) << "a picture of exactly the limit goes up whole";

    auto own = own_set("Мои стикеры");
    ASSERT_TRUE(own);
    ASSERT_EQ(own->stickers_size(), 1);
    EXPECT_EQ(own->stickers(0).file(), "f-1");

    answer(Reply{200, R"({"file":"f-2"})"});
    made = make_with(endpoint(), "png", {"🐱", "🐶"}, OwnSet{own->set()});
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(*made, "Мои стикеры");
    v1::ClientFrame one;
    (*one.mutable_sticker_set()->mutable_fields())["set"].set_string_value(own->set());
    auto set = ask(one).sticker_set();
    ASSERT_EQ(set.stickers_size(), 2);
    EXPECT_EQ(set.stickers(1).file(), "f-2");
    EXPECT_EQ(set.stickers(1).emoji_size(), 2);
}

TEST_F(StickerFlow, FailuresEndTheFlowWithTheirTexts) {
    struct Case {
        const char *what;
        std::size_t bytes;
        Reply reply;
        const char *text;
        std::size_t puts;
    } cases[] = {
        {"one byte over the limit", kDemoMostBytes + 1, Reply{200, R"({"file":"x"})"},
         "Картинка слишком большая", 0},
        {"refused with a message", 10, Reply{413, R"({"message":"Файл не принят"})"}, "Файл не принят", 1},
        {"refused without one", 10, Reply{500, "oops"}, "Не удалось загрузить стикер", 1},
        {"an empty file name", 10, Reply{200, R"({"file":""})"}, "Не удалось загрузить стикер", 1},
        {"a redirect is no answer", 10, Reply{302, "{}", 0ms, Reply::Mode::Normal, 0ms, {{"Location", "/x"}}},
         "Не удалось загрузить стикер", 1},
    };
    for (const auto &c : cases) {
        const auto before = media->seen().size();
        answer(c.reply);
        auto made = make_with(endpoint(), std::string(c.bytes, 'p'), {"😀"}, NewSet{"Набор"});
        ASSERT_FALSE(made) << c.what;
        EXPECT_EQ(made.error(), c.text) << c.what;
        EXPECT_EQ(media->seen().size() - before, c.puts) << c.what;
    }

    // The media endpoint is gone: no answer at all.
    const auto gone = endpoint();
    media.reset();
    auto made = make_with(gone, "png", {"😀"}, NewSet{"Набор"});
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "Не удалось загрузить стикер");
}

TEST_F(StickerFlow, TheServersRefusalOfTheSaveKeepsItsMessage) {
    // Not one of the reader's own sets.
    auto made = make_with(endpoint(), "png", {"😀"}, OwnSet{"no_such_set"});
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "Набор не найден.");
    EXPECT_EQ(media->seen().size(), 1u);

    // Four emoji never leave the client, and nothing is uploaded for them.
    made = make_with(endpoint(), "png", {"1", "2", "3", "4"}, NewSet{"Набор"});
    ASSERT_FALSE(made);
    EXPECT_EQ(media->seen().size(), 1u);
}

TEST_F(StickerFlow, TheDemoKeepsThePictureUnderTheNameOfItsLink) {
    const std::string png = "\x89PNG\r\n\x1a\n demo";
    auto made = make_with(demo, png, {"😀"}, NewSet{"Демо"});
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(*made, "Демо");
    EXPECT_TRUE(media->seen().empty());

    auto own = own_set("Демо");
    ASSERT_TRUE(own);
    ASSERT_EQ(own->stickers_size(), 1);
    const auto file = own->stickers(0).file();
    EXPECT_EQ(file.size(), 32u);
    EXPECT_EQ(file.find_first_not_of("0123456789abcdef"), std::string::npos) << file;
    auto kept = run(demo->fetch(file));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->bytes, png);
    EXPECT_EQ(kept->mime, "image/png");

    // What is no PNG the demo refuses, and says so.
    made = make_with(demo, "GIF89a", {"😀"}, NewSet{"Гиф"});
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "Стикер — только картинка PNG.");
}

TEST_F(StickerFlow, WithoutAConnectionNothingIsSent) {
    chat->stop();
    auto reader = chat->status;
    ASSERT_TRUE(wemb_runtime::testing::wait_until(
        [&] { return reader.get().state == wemb_net::client::State::Stopped; }));
    auto made = make_with(endpoint(), "png", {"😀"}, NewSet{"Набор"});
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "Нет соединения");
    EXPECT_TRUE(media->seen().empty());
}

} // namespace
} // namespace wemb_core::stickers
