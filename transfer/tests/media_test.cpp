// The media facade: picture keys, files through the media cache (arrival, joining, saving, playback),
// the photo and sticker uploads, and the demo facade over a real chat core with the demo server.
#include <fstream>

#include "chat-core/core.hpp"
#include "demo/assets.hpp"
#include "demo/server.hpp"
#include "store/tests/support.hpp"
#include "transfer/media.hpp"
#include "transfer/pictures.hpp"
#include "transfer/tests/fixture.hpp"

namespace wemb::media::testing {
namespace {

using namespace std::chrono_literals;
using wemb::cache::Kind;

// Checks the facade in three set-ups: over a server without a cache, over one with a cache, and
// over a demo chat core. The first two share the fixture's account, core and storage, so an object
// kept once can be read through either. A key's prefix decides where a picture or file comes from,
// while the kind passed along picks the failure text the user sees. The demo test runs outside
// that fixture and must release its facade before it shuts the core down.
std::string read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Adds a second server that differs from the inherited one in having a cache; live() and
// with_cache() choose between them.
class Facade : public Service {
protected:
    Facade() {
        std::array<std::uint8_t, 32> key{};
        key[0] = 7;
        cache = wemb::cache::MediaCache::create(dir.path() / "media", key);
        cache->set_stall_timeout(20s);
        cached = Server::create(Parts{account->accounts, account->http, account->storage, cache});
        cached->set_core(core);
        cached->set_hosts(server->hosts());
    }

    Media live() const { return Media(Live{server}); }
    Media with_cache() const { return Media(Live{cached}); }

    // Declared first so that it is destroyed last, after the cache and the server that keep files
    // in it.
    wemb_store::testing::TempDir dir;
    std::shared_ptr<wemb::cache::MediaCache> cache;
    std::shared_ptr<Server> cached;
};

TEST_F(Facade, PictureKeysGoWhereTheyName) {
    on_request([](const Seen &seen) -> std::optional<Answer> {
        if (seen.method != "GET") {
            return std::nullopt;
        }
        if (seen.target.starts_with("/profile/avatar?account=")) {
            // The prefix is 24 characters long, which leaves the account id. Two ids get unusable
            // replies, a data address lacking the base64 mark and a null avatar; other ids get
            // aGk=, which decodes to "hi".
            const auto id = seen.target.substr(24);
            if (id == "bad") {
                return Answer{200, R"({"avatar":"data:image/png,aGk="})"};
            }
            if (id == "none") {
                return Answer{200, R"({"avatar":null})"};
            }
            return Answer{200, R"({"avatar":"data:image/png;base64,aGk="})"};
        }
        // The target comes back as the body, so the expected result of a case is the very request
        // the facade made. Sticker files beginning with 5 are served; the one beginning with 6
        // gets the fixture's 404.
        if (seen.target.starts_with("/chat/") || seen.target.starts_with("/stickers/file/5")) {
            return Answer{200, seen.target};
        }
        return std::nullopt;
    });
    const Media media = live();
    const std::string failed = "Не удалось загрузить фото";
    const std::string no_sticker = "Стикер недоступен";
    const std::string hex32 = "0123456789ABCDEF0123456789ABCDEF";
    struct Case {
        std::string key;
        Outcome<std::string> result;
    };
    // Ids are checked for their exact shape: 32 hex digits pass, while 31, 33 or a "g" among them
    // fail. In a group key the number ends at the first colon after it and the remainder is the
    // version, colons included, so "+42:v 1:x" becomes group 42 with "v=v+1%3Ax". An empty version
    // is allowed, but its colon is not optional. Zero, negative and overflowing group numbers are
    // refused. Braces around a preview id are stripped and its letters lowered.
    const std::vector<Case> cases = {
        {"link:" + hex32, "/chat/photos/link/0123456789abcdef0123456789abcdef"},
        {"link:" + hex32.substr(1), std::unexpected(failed)},
        {"link:" + hex32 + "0", std::unexpected(failed)},
        {"link:" + hex32.substr(1) + "g", std::unexpected(failed)},
        {"person:u_1-X", "hi"},
        {"person:bad", std::unexpected(failed)},
        {"person:none", std::unexpected(failed)},
        {"person:" + std::string(65, 'a'), std::unexpected(failed)},
        {"person:a.b", std::unexpected(failed)},
        {"person:", std::unexpected(failed)},
        {"group:+42:v 1:x", "/chat/photos/group/42?v=v+1%3Ax&preview=1"},
        {"group:42:", "/chat/photos/group/42?v=&preview=1"},
        {"group:42", std::unexpected(failed)},
        {"group:0:v", std::unexpected(failed)},
        {"group:-5:v", std::unexpected(failed)},
        {"group:99999999999999999999:v", std::unexpected(failed)},
        {"story:3", std::string(*pictures::story("3"))},
        {"story:7", std::unexpected(failed)},
        {"story:12", std::unexpected(failed)},
        {"sticker:5A1C0E9B2D7F4A6C8E3B1D0F9A2C4E61", "/stickers/file/5a1c0e9b2d7f4a6c8e3b1d0f9a2c4e61.png"},
        {"sticker:6A1C0E9B2D7F4A6C8E3B1D0F9A2C4E61", std::unexpected(no_sticker)},
        {"sticker:5A1C0E9B2D7F4A6C8E3B1D0F9A2C4E6", std::unexpected(no_sticker)},
        {"preview:{A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D}",
         "/chat/media/a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d/preview"},
        {"preview:nope", std::unexpected(failed)},
        {"other:1", std::unexpected(failed)},
        {"", std::unexpected(failed)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(media.photo(c.key)), c.result) << c.key;
    }
    // The sticker fetch carries no ticket; pictures of the service do.
    for (const auto &seen : peer.seen()) {
        if (seen.target.starts_with("/stickers/")) {
            EXPECT_EQ(seen.header("Authorization"), "");
        } else if (seen.target.starts_with("/chat/photos")) {
            EXPECT_EQ(seen.header("Authorization"), "Bearer ticket-1");
        }
    }
}

TEST_F(Facade, FilesArriveInTheCacheOnceAndAreJoined) {
    const std::string id = "7b0b6a2e-0c1d-4e5f-9a8b-7c6d5e4f3a21";
    const std::string content = content_of(300'000);
    keep(id, content);
    std::string stored;
    {
        const std::lock_guard lock(mutex);
        stored = objects[id];
    }
    // A slow body, so that the second request finds the first still writing.
    on_request([&](const Seen &seen) -> std::optional<Answer> {
        if (seen.target == "/storage/" + id) {
            return Answer{200, stored, std::nullopt, false, {}, 500ms};
        }
        return std::nullopt;
    });
    const Media media = with_cache();
    auto both =
        [](Media media,
           std::string key) -> asio::awaitable<std::pair<Outcome<std::string>, Outcome<std::string>>> {
        auto first = wemb_runtime::background(media.kept(key, Kind::File));
        auto second = wemb_runtime::background(media.kept(key, Kind::File));
        auto a = co_await first.join();
        auto b = co_await second.join();
        // A task that fails by itself is turned into the text "task", which differs from the
        // download texts, so the two kinds of failure can be told apart.
        co_return std::pair(a ? *a : std::unexpected(std::string("task")),
                            b ? *b : std::unexpected(std::string("task")));
    };
    auto [a, b] = run(both(media, "file:" + id));
    EXPECT_EQ(a, Outcome<std::string>(content));
    EXPECT_EQ(b, Outcome<std::string>(content));
    EXPECT_EQ(peer.count("GET", "/storage/"), 1u);
    // Now from the cache, with no network at all.
    EXPECT_EQ(run(media.file("file:" + id, Kind::Voice)), Outcome<std::string>(content));
    EXPECT_EQ(peer.count("GET", "/storage/"), 1u);

    // A download one byte longer than the object leaves nothing behind; the next one starts anew.
    const std::string other = "8b0b6a2e-0c1d-4e5f-9a8b-7c6d5e4f3a21";
    keep(other, content_of(5'000));
    std::atomic<bool> broken{true};
    on_request([&](const Seen &seen) -> std::optional<Answer> {
        // exchange hands back true once, so the first download is spoiled and the next falls
        // through to the intact object. The target is compared first, so an unrelated request
        // cannot use up the one failure.
        if (seen.target == "/storage/" + other && broken.exchange(false)) {
            const std::lock_guard lock(mutex);
            return Answer{200, objects[other] + "x", std::nullopt, true};
        }
        return std::nullopt;
    });
    EXPECT_EQ(run(media.kept("file:" + other, Kind::Photo)),
              Outcome<std::string>(std::unexpected("Не удалось загрузить фото")));
    EXPECT_FALSE(cache->open("file:" + other));
    EXPECT_EQ(run(media.kept("file:" + other, Kind::File)), Outcome<std::string>(content_of(5'000)));
    EXPECT_EQ(peer.count("GET", "/storage/" + other), 2u);

    // Unregistered objects fail with the kind's text; plain objects are sealed anew into the cache.
    EXPECT_EQ(run(media.kept("file:9b0b6a2e-0c1d-4e5f-9a8b-7c6d5e4f3a21", Kind::Video)),
              Outcome<std::string>(std::unexpected("Не удалось скачать файл")));
    on_request([](const Seen &seen) -> std::optional<Answer> {
        if (seen.target.starts_with("/chat/photos/")) {
            // An empty body is a valid picture here: it must yield an empty string and still leave
            // an entry in the cache, not count as a failure.
            return Answer{200, ""};
        }
        return std::nullopt;
    });
    const std::string uuid = "{0B0B6A2E-0C1D-4E5F-9A8B-7C6D5E4F3A21}";
    EXPECT_EQ(run(media.photo(uuid)), Outcome<std::string>(""));
    // The service is asked with the bare lower-case id, while the cache entry is found under the
    // key as the caller wrote it.
    EXPECT_EQ(peer.seen().back().target, "/chat/photos/0b0b6a2e-0c1d-4e5f-9a8b-7c6d5e4f3a21");
    EXPECT_TRUE(cache->open(uuid));
}

TEST_F(Facade, SavingGoesThroughAFreshPartFile) {
    const std::string id = "1c0b6a2e-0c1d-4e5f-9a8b-7c6d5e4f3a21";
    const std::string content = content_of(200'000);
    keep(id, content);
    const Media media = with_cache();
    const auto target = dir.path() / "report.pdf";
    // The part name replaces the extension if there is one and is appended otherwise.
    EXPECT_EQ(part_path(target), dir.path() / "report.wemb-part");
    EXPECT_EQ(part_path(dir.path() / "README"), dir.path() / "README.wemb-part");
    // Someone else's file of the part's name stays as it is.
    std::ofstream(dir.path() / "report.wemb-part") << "not ours";
    std::ofstream(target) << "old";
    ASSERT_TRUE(run(media.save("file:" + id, target, Kind::File)));
    EXPECT_EQ(read_file(target), content);
    EXPECT_EQ(read_file(dir.path() / "report.wemb-part"), "not ours");
    // With the plain part name taken, a numbered one is the name to look for; after a successful
    // save it must not remain.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "report.1.wemb-part"));

    // A target that cannot be written leaves no part file behind.
    const auto folder = dir.path() / "folder";
    // A directory in the target's place makes the save fail although the content itself is
    // available. The directory must survive, and the part file must be gone.
    std::filesystem::create_directory(folder);
    EXPECT_EQ(run(media.save("file:" + id, folder, Kind::File)),
              Outcome<void>(std::unexpected("Не удалось сохранить файл")));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "folder.wemb-part"));
    EXPECT_EQ(run(media.save("file:" + id, dir.path() / "missing" / "x.pdf", Kind::File)),
              Outcome<void>(std::unexpected("Не удалось сохранить файл")));

    // Without a cache the fetched bytes go the same way.
    ASSERT_TRUE(run(live().save("file:" + id, dir.path() / "direct.bin", Kind::File)));
    EXPECT_EQ(read_file(dir.path() / "direct.bin"), content);
}

TEST_F(Facade, VideoPlaysFromTheCacheAndGivesStills) {
    const std::string id = "2c0b6a2e-0c1d-4e5f-9a8b-7c6d5e4f3a21";
    const std::string clip(wemb_demo::assets::encore_mp4());
    keep(id, clip, "video");
    const Media media = with_cache();
    auto input = run(media.playable("file:" + id, Kind::Video));
    ASSERT_TRUE(input);
    // playable gives either a stream or the bytes. With a cache it must be the stream; get_if
    // yields null for the other alternative, so a wrong choice fails the next check instead of
    // throwing.
    auto *stream = std::get_if<std::shared_ptr<wemb::video::Stream>>(&*input);
    ASSERT_TRUE(stream != nullptr);
    EXPECT_EQ((*stream)->size(), clip.size());
    // The "still:" prefix goes in front of a complete file key, and the rest names the clip the
    // picture is taken from.
    auto still = run(media.photo("still:file:" + id));
    ASSERT_TRUE(still) << still.error();
    auto picture =
        wemb::attach::decode(std::span(reinterpret_cast<const std::uint8_t *>(still->data()), still->size()));
    ASSERT_TRUE(picture);
    EXPECT_LE(std::max(picture->width, picture->height), 640u);
    EXPECT_EQ(run(media.photo("still:file:3c0b6a2e-0c1d-4e5f-9a8b-7c6d5e4f3a21")),
              Outcome<std::string>(std::unexpected("Не удалось скачать файл")));
    // Without a cache the bytes themselves are the input.
    auto bytes = run(live().playable("file:" + id, Kind::Circle));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::get<std::string>(*bytes), clip);
}

TEST_F(Facade, PhotoAndStickerUploads) {
    std::atomic<unsigned> status{204};
    std::string answer;
    on_request([&](const Seen &seen) -> std::optional<Answer> {
        if (seen.method == "PUT") {
            return Answer{status.load(), answer};
        }
        return std::nullopt;
    });
    const Media media = live();
    EXPECT_TRUE(run(media.put_photo("p1", -5, "jpeg")));
    auto seen = peer.seen().back();
    EXPECT_EQ(seen.target, "/chat/photos/p1?conversation_id=-5");
    EXPECT_EQ(seen.header("Content-Type"), "image/jpeg");
    EXPECT_EQ(seen.header("Authorization"), "Bearer ticket-1");
    EXPECT_EQ(seen.body, "jpeg");
    // The 401 stands last so that the refusals before it still run on ticket-1; none of the three
    // is expected to be hidden by a second try.
    for (const auto &[code, text] :
         std::vector<std::pair<unsigned, std::string>>{{413, "Фото слишком большое"},
                                                       {500, "Не удалось загрузить фото"},
                                                       {401, "Не удалось загрузить фото"}}) {
        status = code;
        EXPECT_EQ(run(media.put_photo("p1", 1, "jpeg")), Outcome<void>(std::unexpected(text))) << code;
    }
    // Counted after the 401, so the one extra session below belongs to the sticker upload. That
    // upload carries a ticket, unlike a sticker fetch, which goes without one.
    const auto sessions = peer.count("POST", "/chat/session");
    status = 200;
    answer = R"({"file":"f1"})";
    EXPECT_EQ(run(media.put_sticker("/stickers/upload", "png")), Outcome<std::string>("f1"));
    EXPECT_EQ(peer.count("POST", "/chat/session"), sessions + 1); // the 401 emptied the ticket cache
    seen = peer.seen().back();
    EXPECT_EQ(seen.target, "/stickers/upload");
    EXPECT_EQ(seen.header("Content-Type"), "image/png");
    EXPECT_EQ(seen.header("Authorization"), "Bearer ticket-2");

    struct Case {
        unsigned status;
        std::string body;
        std::string text;
    };
    // Success takes status 200 and a non-empty file name together; with 200, an unusable body is
    // called an incorrect reply. With the other codes a message in the body is shown as it is;
    // without one, 413 has its own text, and 201 and 503 name the code. So 201 fails even though a
    // file is named.
    for (const auto &c : std::vector<Case>{
             {200, R"({"file":""})", "Не удалось загрузить стикер: некорректный ответ сервера"},
             {400, R"({"message":"Слишком большой стикер"})", "Слишком большой стикер"},
             {200, "not json", "Не удалось загрузить стикер: некорректный ответ сервера"},
             {201, R"({"file":"f2","message":"Не тот ответ"})", "Не тот ответ"},
             {201, R"({"file":"f2"})", "Не удалось загрузить стикер: сервис медиа ответил кодом 201"},
             {413, "", "Картинка слишком большая"},
             {503, "busy", "Не удалось загрузить стикер: сервис медиа ответил кодом 503"}}) {
        status = c.status;
        answer = c.body;
        EXPECT_EQ(run(media.put_sticker("/stickers/upload", "png")),
                  Outcome<std::string>(std::unexpected(c.text)))
            << c.body;
    }
}

// An observer that ignores its events: opening the core takes one, and the test looks at the media
// alone.
class Quiet final : public wemb_core::chat::ChatObserver {
public:
    void changed() override {}
    void frame(v1::ServerFrame) override {}
};

// The demo facade over a chat core of the demo server.
TEST(DemoFacade, ServesTheDemoWorldsMedia) {
    wemb_store::testing::TempDir dir;
    wemb_demo::DemoOptions options;
    options.reply_delay = 10s;
    wemb_core::chat::ChatConfig config{dir.path(), "42", {}, std::nullopt, wemb_store::testing::test_key()};
    auto opened = run(
        wemb_core::chat::ChatCore::open_with_demo(config, std::make_shared<wemb_demo::DemoServer>(options),
                                                  std::make_shared<Quiet>(), nullptr, nullptr));
    ASSERT_TRUE(opened) << opened.error().text();
    auto core = std::move(*opened);
    // Held in an optional so that the facade, and the core it holds, can be let go before the end
    // of the scope.
    std::optional<Media> holder(Media(Demo{core}));
    const Media &media = *holder;
    const std::string failed = "Не удалось загрузить фото";

    EXPECT_EQ(run(media.photo("person:105")), Outcome<std::string>(std::string(*pictures::person("105"))));
    // Sizes stand for the pictures themselves, so replacing one of the demo's images means
    // changing its number here.
    EXPECT_EQ(run(media.photo("person:104"))->size(), 16'057u);
    EXPECT_EQ(run(media.photo("person:103")), Outcome<std::string>(std::unexpected(failed)));
    EXPECT_EQ(run(media.photo("group:206:demo-group"))->size(), 13'988u);
    EXPECT_EQ(run(media.photo("group:1:demo-club"))->size(), 9'646u);
    // Group 1 has a picture for one version and none for another, so the version takes part in the
    // choice, not just the number.
    EXPECT_EQ(run(media.photo("group:1:nothing")), Outcome<std::string>(std::unexpected(failed)));
    EXPECT_EQ(run(media.photo("sticker:5a1c0e9b2d7f4a6c8e3b1d0f9a2c4e63"))->size(), 127'221u);
    EXPECT_EQ(run(media.photo("sticker:00000000000000000000000000000000")),
              Outcome<std::string>(std::unexpected("Стикер недоступен")));
    // The story pictures, of the sizes the demo world's stories give.
    const std::vector<std::size_t> sizes = {59800, 84689, 95781, 57947, 57467, 39632};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        auto picture = run(media.photo("story:" + std::to_string(i + 1)));
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->size(), sizes[i]);
        EXPECT_EQ(picture->substr(0, 4), "\xff\xd8\xff\xe0"); // JFIF
    }
    EXPECT_EQ(run(media.photo("story:7")), Outcome<std::string>(std::unexpected(failed)));
    // These prefixes give no picture in the demo. The last two carry the id of a photo that
    // exists, as the next step shows by asking for it without a prefix.
    for (const char *key :
         {"link:0123456789abcdef0123456789abcdef", "storyfile:x",
          "preview:00000000-0000-4000-8000-000000000904", "file:00000000-0000-4000-8000-000000000904"}) {
        EXPECT_EQ(run(media.photo(key)), Outcome<std::string>(std::unexpected(failed))) << key;
    }
    // The demo world's photo and clip, by their ids.
    auto photo = run(media.photo("00000000-0000-4000-8000-000000000904"));
    ASSERT_TRUE(photo) << photo.error();
    EXPECT_TRUE(wemb::attach::decode(
        std::span(reinterpret_cast<const std::uint8_t *>(photo->data()), photo->size())));
    auto clip = run(media.file("6f1d3c52-8a4e-4b7f-9c21-5e0a7b3d9f14", Kind::Video));
    EXPECT_EQ(clip, Outcome<std::string>(std::string(wemb_demo::assets::encore_mp4())));
    EXPECT_TRUE(run(media.photo("still:6f1d3c52-8a4e-4b7f-9c21-5e0a7b3d9f14")));
    // Differs from the clip's id in its second group alone, so a near match is not accepted.
    EXPECT_EQ(run(media.kept("6f1d3c52-0000-4b7f-9c21-5e0a7b3d9f14", Kind::Voice)),
              Outcome<std::string>(std::unexpected("Не удалось скачать файл")));

    // A chat photo goes into the demo server's store and comes back by its id.
    ASSERT_TRUE(run(media.put_photo("0c0b6a2e-0c1d-4e5f-9a8b-7c6d5e4f3a21", 206, "jpeg bytes")));
    EXPECT_EQ(run(media.photo("0c0b6a2e-0c1d-4e5f-9a8b-7c6d5e4f3a21")), Outcome<std::string>("jpeg bytes"));
    // So does a made sticker, under its upload link's token, shown as a sticker; a failure says why.
    const std::string png = "\x89PNG\r\n\x1a\n sticker";
    const std::string token = "00000000000000000000000000000abc";
    EXPECT_EQ(run(media.put_sticker("/stickers/upload/" + token, png)), Outcome<std::string>(token));
    EXPECT_EQ(run(media.photo("sticker:" + token)), Outcome<std::string>(png));
    EXPECT_EQ(run(media.put_sticker("/stickers/upload/../x", png)),
              Outcome<std::string>(std::unexpected("Ссылка для загрузки стикера недействительна.")));
    // 1048577 is 1024 * 1024 + 1, one byte past the limit that the error text names.
    EXPECT_EQ(run(media.put_sticker("/stickers/upload/" + token, std::string(1048577, '\x89'))),
              Outcome<std::string>(std::unexpected("Стикер больше 1 МБ.")));
    ASSERT_TRUE(
        run(media.save("6f1d3c52-8a4e-4b7f-9c21-5e0a7b3d9f14", dir.path() / "clip.mp4", Kind::Video)));
    EXPECT_EQ(read_file(dir.path() / "clip.mp4"), std::string(wemb_demo::assets::encore_mp4()));
    // The facade goes first, so that it no longer holds the core when shutdown is given it. media
    // refers to the object destroyed here and must not be used after this line.
    holder.reset();
    EXPECT_TRUE(run(wemb_core::chat::ChatCore::shutdown(std::move(core))));
}

} // namespace
} // namespace wemb::media::testing
