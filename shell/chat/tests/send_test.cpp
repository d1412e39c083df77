// Sending from the composer: how the tray splits into messages, what an empty or unsendable composer
// keeps, and photos and text reaching the demo server's outbox through the real chat core.
#include "shell/composer/composer.hpp"
#include "shell/composer/send.hpp"
#include "shell/tests/support.hpp"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace wemb::shell {
namespace {

using send::Piece;
using send::plan;
using Kind = Piece::Kind;

// plan sees only one flag per tray entry, true for a photo, and answers with pieces that hold tray
// indices. The flags false, true, true, false with albums on give the album {1, 2} first, then
// entries 0 and 3 each alone, so files keep their order among themselves but fall behind the
// photos.
TEST(Send, TheTraySplitsIntoAlbumsSinglePhotosAndFiles) {
    struct Case {
        const char *what;
        std::vector<bool> photos;
        bool albums;
        std::vector<Piece> pieces;
    };
    // A full album holds ten, so this list is the first piece of both large cases. Twelve photos
    // leave two for a second album, while eleven leave one, which goes as a plain attachment
    // because an album of one is not made.
    std::vector<std::size_t> ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Case cases[] = {
        {"twelve photos", std::vector<bool>(12, true), true, {{Kind::Album, ten}, {Kind::Album, {10, 11}}}},
        {"eleven photos", std::vector<bool>(11, true), true, {{Kind::Album, ten}, {Kind::Attachment, {10}}}},
        {"one photo", {true}, true, {{Kind::Attachment, {0}}}},
        {"photos before files",
         {false, true, true, false},
         true,
         {{Kind::Album, {1, 2}}, {Kind::Attachment, {0}}, {Kind::Attachment, {3}}}},
        {"without albums, tray order",
         {false, true, true},
         false,
         {{Kind::Attachment, {0}}, {Kind::Attachment, {1}}, {Kind::Attachment, {2}}}},
        {"nothing", {}, true, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(plan(c.photos, c.albums), c.pieces) << c.what;
}

// send_with is called directly on a shell fed with one chat and no server. The first half sends
// blank text with an empty tray, the second sends real text with a file; neither may clear
// anything.
TEST(Send, BlanksStayAndNothingGoesWithoutACore) {
    testing::Offline offline;
    Shell &shell = *offline.shell;
    offline.feed(testing::Json{
        {"conversations", testing::Json::array({testing::Json{
                              {"reset", testing::Json::array({testing::chat_row(11, "Боря")})}}})}});
    shell.open_chat(11);
    // The reply target is set first so that the test can tell a refused send from one that cleared
    // the composer: text and target must both survive.
    composer::Composer::of(shell).set_composing(Reply{5, "Аня", "привет", std::nullopt, std::nullopt});
    shell.composer()->edited("  \n ", 2);
    composer::Composer::of(shell).send_with(11, false);
    EXPECT_EQ(shell.composer()->text(), "  \n ");
    EXPECT_TRUE(std::holds_alternative<Reply>(composer::Composer::of(shell).composing()));

    // No core: the composer keeps its text, target and files.
    shell.composer()->edited("привет", 6);
    composer::Composer::of(shell).tray().push_back(attach::Prepared{"u1", false, "{}", "x"});
    composer::Composer::of(shell).send_with(11, false);
    EXPECT_EQ(shell.composer()->text(), "привет");
    EXPECT_EQ(composer::Composer::of(shell).tray().size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Reply>(composer::Composer::of(shell).composing()));
}

// Encodes a real picture in memory, so the test needs no file on disk. The buffer writes straight
// into `bytes`, which therefore has to outlive it, and toStdString copies by length, so zero bytes
// inside the JPEG are kept.
std::string jpeg() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes.toStdString();
}

// Each photo gets its own id from `n` (3 gives "photo-3") although the bytes are shared, and the
// size in the JSON is taken from those same bytes so that the two agree.
attach::Prepared photo(int n, const std::string &bytes) {
    return attach::Prepared{"photo-" + std::to_string(n), true,
                            R"({"name":"photo.jpg","mime":"image/jpeg","kind":"photo","size":)" +
                                std::to_string(bytes.size()) + "}",
                            bytes};
}

TEST(Send, TwelvePhotosGoAsAnAlbumOfTenWithTheTextAndOneOfTwo) {
    testing::Demo demo;
    ASSERT_TRUE(demo.ready());
    Shell shell(*demo.session, demo.store, std::nullopt, {}, {});
    assemble(shell);
    const std::int64_t chat = demo.store->lists.chats.front().id;
    shell.open_chat(chat);
    const std::string bytes = jpeg();
    for (int i = 0; i < 12; ++i)
        composer::Composer::of(shell).tray().push_back(photo(i, bytes));
    shell.composer()->edited("двенадцать фото", 15);
    composer::Composer::of(shell).send_with(chat, false);
    EXPECT_TRUE(shell.composer()->text().isEmpty());
    EXPECT_TRUE(composer::Composer::of(shell).tray().empty());

    // Both albums reach the outbox and then the server: the chat's newest messages are twelve photos,
    // the first ten of one album with the text.
    store::Store &store = *demo.store;
    // Both conditions have to hold at once: twelve photos in the list and no entry still pending.
    // The checks below then look at messages that have left the outbox.
    ASSERT_TRUE(testing::until([&] {
        std::size_t photos = 0;
        for (const auto &m : store.lists.messages)
            photos += m.photo.has_value() ? 1 : 0;
        return photos >= 12 && store.lists.pending_entries().empty();
    })) << store.lists.messages.size()
        << " messages";
    // The server may place the two albums' messages in either order: count them by album.
    std::map<std::int64_t, std::vector<const store::Message *>> albums;
    // The wait above counted at least twelve photos, so the list has at least twelve messages and
    // this unsigned subtraction cannot wrap.
    for (std::size_t i = store.lists.messages.size() - 12; i < store.lists.messages.size(); ++i) {
        const store::Message &m = store.lists.messages[i];
        ASSERT_TRUE(m.album_id);
        // These pointers lead into the store's own list. They stay good because nothing after the
        // wait runs the event loop, which could change that list.
        albums[*m.album_id].push_back(&m);
    }
    ASSERT_EQ(albums.size(), 2u);
    std::vector<std::vector<const store::Message *>> sizes;
    for (auto &[id, items] : albums)
        sizes.push_back(items);
    // Largest first, so index 0 is the album of ten whatever order the map gave by album id.
    std::sort(sizes.begin(), sizes.end(), [](auto &a, auto &b) { return a.size() > b.size(); });
    ASSERT_EQ(sizes[0].size(), 10u);
    ASSERT_EQ(sizes[1].size(), 2u);
    // The text may sit on whichever of the ten messages the server shows it on; the album of two
    // must have none at all.
    bool text = false;
    for (const auto *m : sizes[0])
        text = text || m->text == "двенадцать фото";
    EXPECT_TRUE(text) << "the album of ten carries the text";
    for (const auto *m : sizes[1])
        EXPECT_TRUE(m->text.isEmpty());
}

} // namespace
} // namespace wemb::shell
