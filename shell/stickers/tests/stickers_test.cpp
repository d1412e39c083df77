// The emoji and sticker panel and the sticker-set sheet: their lines, sections and words as tables, and
// over the demo server a sticker sent from the panel and a set's sheet opened from the timeline, both
// looks shot.
#include "local-media/stickers.hpp"
#include "model/settings.hpp"
#include "shell/composer/composer.hpp"
#include "shell/messages/message_actions.hpp"
#include "shell/stickers/maker.hpp"
#include "shell/stickers/panel.hpp"
#include "shell/stickers/sheet.hpp"
#include "shell/tests/support.hpp"
#include "ui/dialogs.hpp"
#include "ui/root.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme.hpp"

#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

using sticker_panel::EmojiLine;
using sticker_panel::Section;
using sticker_panel::Tile;

// Decodes each literal as UTF-8, so a table can hold emoji and Cyrillic as plain text; list order
// is kept.
QStringList texts(std::initializer_list<const char *> list) {
    QStringList out;
    for (const char *t : list)
        out << QString::fromUtf8(t);
    return out;
}

// Each check compares the names the harness reports as running at that moment, so a view that
// keeps moving while it cannot be seen fails by its count. The shown scene is in every non-empty
// count: 1 means the scene alone, 2 the scene and one other.
TEST(BuiltInAnimationViews, MoveOnlyWhileShownAndMarksOnlyWhilePlaying) {
    // Must stay alive for the whole test: the panel test further down has no such object and
    // expects its mark not to play.
    ui::testing::MotionOn motion;
    theme::init(false, 1.0);
    ui::testing::Harness harness;
    // The alias lets the test flip the row from C++. The row starts hidden while its Lottie still
    // exists, so the test covers a view hidden through its parent and not by its own property.
    ASSERT_TRUE(harness.load(R"(
import QtQuick
import Wemb.Shell.Stickers
Column {
    property alias rowShown: row.visible
    Lottie { objectName: "scene"; name: "scene-hello"; size: 64; key: "1" }
    Item {
        id: row
        visible: false
        width: 64; height: 64
        Lottie { objectName: "in-hidden-row"; name: "hello"; size: 64; key: "2" }
    }
    Lottie { objectName: "unknown"; name: "scene-nothing"; size: 64; key: "3" }
    Mark { objectName: "mark"; name: "composer-plus"; color: "#226cf0" }
}
)",
                             {}, {200, 300}));
    // Takes a fresh snapshot at every call; the names, not just a number, let a failed count print
    // what was moving.
    auto running = [&] {
        QStringList out;
        for (const auto &r : harness.running_animations())
            out << r.what;
        return out;
    };
    // Only the shown scene loops: the hidden row's sticker, a name without an animation and the resting
    // mark do not move.
    ASSERT_EQ(running().size(), 1) << running().join('\n').toStdString();
    // The scene loops, so any frame from 0 up proves that it has begun; the mark must be at
    // exactly 0, the frame it rests on.
    EXPECT_TRUE(harness.wait_until([&] { return harness.find("scene")->property("frame").toDouble() >= 0; }));
    EXPECT_TRUE(harness.wait_until([&] { return harness.find("mark")->property("frame").toInt() == 0; }));
    // The count is read straight after each flip, without a wait: starting and stopping must
    // follow visibility at once. The scene and the row's "hello" make 2, then the scene alone
    // makes 1.
    harness.root()->setProperty("rowShown", true);
    EXPECT_EQ(running().size(), 2);
    harness.root()->setProperty("rowShown", false);
    EXPECT_EQ(running().size(), 1);

    // A mark plays once from its first frame when asked.
    auto *mark = harness.find("mark");
    // The play request is a QML method reached by name, so a renamed method fails here at run time
    // and not when compiling.
    ASSERT_TRUE(QMetaObject::invokeMethod(mark, "play"));
    EXPECT_TRUE(mark->property("playing").toBool());
    EXPECT_EQ(running().size(), 2);

    // Shown again after its run ended while it was hidden, it rests, without a binding loop.
    QStringList warnings;
    // QML reports a binding loop as an engine warning and carries on, so nothing else would fail.
    // Connected before the mark is hidden, so that warnings from both the hiding and the showing
    // again are collected.
    QObject::connect(&harness.engine(), &QQmlEngine::warnings, [&](const QList<QQmlError> &list) {
        for (const QQmlError &e : list)
            warnings << e.toString();
    });
    // The composition is read for its length only; the assertion guards the dereferences in the
    // wait below.
    const auto plus = wemb::stickers::composition("composer-plus");
    ASSERT_TRUE(plus);
    mark->setProperty("visible", false);
    // Frames divided by the frame rate give seconds, so the mark's whole run passes while it is
    // hidden, plus 100 ms of slack. A run of 60 frames at 30 a second would wait 2000 + 100 = 2100
    // ms.
    QTest::qWait(int(1000 * (plus->out_point - plus->in_point) / plus->frame_rate) + 100);
    mark->setProperty("visible", true);
    // The end of the run has to be noticed once the mark is shown again, though its time ran out
    // while it was hidden; after that only the scene is left moving.
    EXPECT_TRUE(harness.wait_until([&] { return !mark->property("playing").toBool(); }));
    EXPECT_EQ(running().size(), 1);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    // Started once more so that both a looping scene and a playing mark are there for the hidden
    // window to stop; otherwise the empty list below would prove it for the scene only.
    ASSERT_TRUE(QMetaObject::invokeMethod(mark, "play"));

    // A hidden window moves nothing.
    harness.window().hide();
    EXPECT_TRUE(running().isEmpty());
}

// The calls share one vector, so the test also shows that emoji_lines appends to what is there and
// does not replace it.
TEST(StickerPanel, EmojiLinesAreAHeadingAndRowsOfEight) {
    std::vector<EmojiLine> lines;
    sticker_panel::emoji_lines(QStringLiteral("Недавние"), {}, lines);
    EXPECT_TRUE(lines.empty()) << "no heading over nothing";
    // Seventeen is two full rows and one emoji over, the smallest list here that shows both the
    // cut at eight and a short last row.
    QStringList seventeen;
    for (int i = 0; i < 17; ++i)
        seventeen << QString::number(i);
    sticker_panel::emoji_lines(QStringLiteral("A"), seventeen, lines);
    sticker_panel::emoji_lines(QStringLiteral("B"), texts({"x"}), lines);
    // "A" gives a heading and rows of 8, 8 and 1, which is 4 lines; "B" gives a heading and one
    // row, which is 2.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], (EmojiLine{QStringLiteral("A"), {}}));
    EXPECT_EQ(lines[1].emoji, seventeen.mid(0, 8));
    EXPECT_EQ(lines[2].emoji, seventeen.mid(8, 8));
    EXPECT_EQ(lines[3].emoji, seventeen.mid(16));
    // A line is either a heading or a row: a row's heading is empty, as the heading line's emoji
    // list is.
    EXPECT_TRUE(lines[3].heading.isEmpty());
    EXPECT_EQ(lines[4].heading, QStringLiteral("B"));
}

// The file name is 32 times 'b', while the library's stickers below use 'c', so a tile shows which
// source its file came from. Two emoji are added so that joining them can be seen in the label.
v1::StickerFavorite favorite(const char *set, const char *id) {
    v1::StickerFavorite f;
    f.set_set(set);
    f.set_id(id);
    f.set_file(std::string(32, 'b'));
    f.add_emoji("🍕");
    f.add_emoji("🔥");
    return f;
}

std::vector<QString> titles(const std::vector<Section> &sections) {
    std::vector<QString> out;
    for (const auto &s : sections)
        out.push_back(s.title);
    return out;
}

// First the section titles for several mixes of sources, then the tiles the sections refer to,
// then the lines laid out from those sections. The later parts index sections by position: 0
// favourites, 1 recents, 2 built-in, 3 "Мои", 4 the empty set.
TEST(StickerPanel, SectionsFollowTheFavouritesRecentsAndLibrary) {
    v1::StickerSetResult set;
    set.set_set("made-1");
    set.set_title("Мои");
    for (const char *id : {"1", "2"}) {
        auto *item = set.add_stickers();
        item->set_id(id);
        item->set_file(std::string(32, 'c'));
        item->add_emoji("😀");
    }
    // A set with a title and no stickers, to show that a library set is not dropped for being
    // empty, unlike the recents and favourites.
    v1::StickerSetResult empty;
    empty.set_set("made-2");
    empty.set_title("Пустой");
    const std::optional<std::vector<v1::StickerSetResult>> library = std::vector{set, empty};
    // An absent library (nullopt) still leaves the built-in section. Recents are matched by exact
    // name: "Hello" is as unknown as "nope" beside the known "hello", and a list of such names
    // alone gives no section.
    const struct {
        const char *what;
        std::vector<std::string> recent;
        std::vector<v1::StickerFavorite> favorites;
        std::optional<std::vector<v1::StickerSetResult>> library;
        std::vector<QString> titles;
    } cases[] = {
        {"nothing yet", {}, {}, std::nullopt, {"Wemb"}},
        {"only unknown recents", {"nope", "Hello"}, {}, std::nullopt, {"Wemb"}},
        {"recents", {"sad", "nope", "hello"}, {}, std::nullopt, {"Недавние", "Wemb"}},
        {"everything",
         {"bye"},
         {favorite("made-1", "2")},
         library,
         {"Избранное", "Недавние", "Wemb", "Мои", "Пустой"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto sections = sticker_panel::sticker_sections({c.recent, c.favorites, c.library});
        EXPECT_EQ(titles(sections), c.titles);
    }

    // The same recents as in the table, with "nope" in the middle, so that the tile numbers below
    // show what a dropped name does to the count.
    const std::vector<std::string> recent = {"sad", "nope", "hello"};
    const std::vector<v1::StickerFavorite> favorites = {favorite("made-1", "2")};
    const sticker_panel::Sources sources{recent, favorites, library};
    const auto sections = sticker_panel::sticker_sections(sources);
    // A section's tiles are references and carry no text or picture of their own; tile_of resolves
    // them, and must be given the same sources that the sections were built from.
    const auto tile = [&](std::size_t s, std::size_t i) {
        return sticker_panel::tile_of(sources, sections[s].tiles[i]);
    };
    // Favourites: made tiles of the group "favorite"; the emoji are joined by spaces.
    ASSERT_EQ(sections[0].tiles.size(), 1u);
    // The id is the group, the set and the sticker's own id: "favorite", "made-1" and "2". The
    // group keeps this id apart from the same sticker's tile in its set.
    EXPECT_EQ(tile(0, 0).id, QStringLiteral("made-sticker-favorite-made-1-2"));
    EXPECT_EQ(tile(0, 0).label, QStringLiteral("Отправить стикер 🍕 🔥"));
    EXPECT_TRUE(tile(0, 0).favorite);
    // Recent built-in tiles count from 2^40, the set's from 2^40 + 100, with their titles.
    ASSERT_EQ(sections[1].tiles.size(), 2u);
    // 2^40 is 1099511627776. "nope" is dropped before numbering, so "hello", third in the recents,
    // is the second tile and takes 2^40 + 1.
    EXPECT_EQ(tile(1, 1).id, QStringLiteral("sticker-tile-1099511627777"));
    EXPECT_EQ(tile(1, 1).number, 1099511627777ull);
    EXPECT_EQ(tile(1, 1).name, QStringLiteral("hello"));
    EXPECT_EQ(tile(1, 0).label, QStringLiteral("Отправить стикер «Грущу»"));
    ASSERT_EQ(sections[2].tiles.size(), 13u);
    // 1099511627776 + 100: the built-in set's first tile. The gap of 100 keeps a sticker's recent
    // tile and its tile in the set from sharing a number.
    EXPECT_EQ(tile(2, 0).id, QStringLiteral("sticker-tile-1099511627876"));
    EXPECT_EQ(tile(2, 12).name, QStringLiteral("bye"));
    EXPECT_FALSE(tile(2, 0).made);
    // Library tiles: the favourite one says so in its set too; an empty set keeps its title.
    ASSERT_EQ(sections[3].tiles.size(), 2u);
    EXPECT_EQ(tile(3, 0).id, QStringLiteral("made-sticker-set-made-1-1"));
    EXPECT_FALSE(tile(3, 0).favorite);
    // The favourite is matched by set and sticker id: ("made-1", "2") marks the second tile and
    // leaves the first, "1", unmarked.
    EXPECT_TRUE(tile(3, 1).favorite);
    // The file is the library's own 'c' name, though the favourite of the same sticker holds the
    // 'b' one: only the favourite flag crosses over.
    EXPECT_EQ(tile(3, 1).file, QString(32, QLatin1Char('c')));
    EXPECT_TRUE(sections[4].tiles.empty());
    // The library has two sets, so index 9 is out of range; the answer is a default Tile and not a
    // read past the end.
    EXPECT_EQ(sticker_panel::tile_of(sources, {sticker_panel::TileRef::Library, 9, 0, 0}),
              sticker_panel::Tile{})
        << "a reference past the library names no tile";

    // The lines: the make button after the favourites, each heading, then its tiles five a line, and the
    // count of the sets left out at the end.
    using Line = sticker_panel::Line;
    // A line holds its kind, a section, the first tile and a number of tiles. The Make line comes
    // between sections and belongs to none, so its other fields stay 0.
    const auto lines = sticker_panel::sticker_lines(sections, true, true, 900);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], (Line{Line::Heading, 0, 0, 0}));
    EXPECT_EQ(lines[1], (Line{Line::Tiles, 0, 0, 1}));
    EXPECT_EQ(lines[2], (Line{Line::Make, 0, 0, 0}));
    // Found by value because its position depends on how many lines the favourites, the make
    // button and the recents take before it.
    const auto built_in = std::find(lines.begin(), lines.end(), Line{Line::Heading, 2, 0, 0});
    ASSERT_NE(built_in, lines.end());
    // One past the heading starts at tile 0 with 5, two past at 5 with 5, three past at 10 with
    // the remaining 3.
    EXPECT_EQ(*(built_in + 3), (Line{Line::Tiles, 2, 10, 3})) << "13 tiles: 5, 5 and 3";
    // The More line carries its count, 900, in the field where a line of tiles holds how many it
    // has.
    EXPECT_EQ(lines.back(), (Line{Line::More, 0, 0, 900}));
    // With false and 0 as the last arguments no More line follows, so the empty fifth section's
    // heading ends the list with no line of zero tiles after it.
    EXPECT_EQ(sticker_panel::sticker_lines(sections, true, false, 0).back(), (Line{Line::Heading, 4, 0, 0}))
        << "an empty set is its heading alone";
}

// take_reply changes what it is given: a reply yields its message id and leaves the composer's
// state empty, so the next message does not answer it again. An edit yields nothing and stays, so
// sending a sticker does not lose it.
TEST(StickerPanel, AStickerAnswersAReplyAndLeavesAnEdit) {
    Composing reply = Reply{42, QStringLiteral("Аня"), QStringLiteral("?"), std::nullopt, std::nullopt};
    EXPECT_EQ(sticker_panel::take_reply(reply), 42);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(reply));
    Composing edit = Edit{7, QStringLiteral("text")};
    EXPECT_EQ(sticker_panel::take_reply(edit), std::nullopt);
    EXPECT_TRUE(std::holds_alternative<Edit>(edit));
    Composing none;
    EXPECT_EQ(sticker_panel::take_reply(none), std::nullopt);
}

// In Russian the last digit chooses the word, except that 11 to 14 take the form of 5: 21 and 101
// go with 1, 22 with 2, but 111, 112 and 114 with 5. In English only 1 is singular, so 21 and 101
// differ between the columns.
TEST(StickerSetSheet, CountsTakeTheirWord) {
    const struct {
        std::int64_t n;
        const char *ru;
        const char *en;
    } cases[] = {{0, "стикеров", "stickers"},   {1, "стикер", "sticker"},      {2, "стикера", "stickers"},
                 {4, "стикера", "stickers"},    {5, "стикеров", "stickers"},   {11, "стикеров", "stickers"},
                 {14, "стикеров", "stickers"},  {20, "стикеров", "stickers"},  {21, "стикер", "stickers"},
                 {22, "стикера", "stickers"},   {25, "стикеров", "stickers"},  {111, "стикеров", "stickers"},
                 {112, "стикеров", "stickers"}, {114, "стикеров", "stickers"}, {101, "стикер", "stickers"}};
    for (const auto &c : cases) {
        EXPECT_EQ(sticker_set::plural(c.n), QString::fromUtf8(c.ru)) << c.n;
        // Switches the language until the end of this turn of the loop, so the Russian check has
        // to come before it, and the next turn starts in Russian again.
        testing::English english;
        EXPECT_EQ(sticker_set::plural(c.n), QString::fromUtf8(c.en)) << c.n;
    }
    EXPECT_EQ(sticker_set::add_label(0), QStringLiteral("Добавить 0 стикеров"));
    EXPECT_EQ(sticker_set::add_label(3), QStringLiteral("Добавить 3 стикера"));
    // Stays in force to the end of the test, so the Russian labels are checked above it.
    testing::English english;
    EXPECT_EQ(sticker_set::add_label(1), QStringLiteral("Add 1 sticker"));
}

// Walks one editor through the conditions for saving in turn: some picture left, an emoji, and
// either an existing set or a title that is more than spaces. Each check depends on the state the
// earlier steps left.
TEST(StickerMaker, SavingNeedsSomethingLeftEmojiAndATitleOrASet) {
    testing::Offline offline;
    // All bytes are 0, so the canvas begins fully transparent and only the square set below counts
    // as picture.
    wemb::sticker_maker::Rgba picture{512, 512, std::vector<std::uint8_t>(512 * 512 * 4, 0)};
    // Makes 100 by 100 pixels opaque through their alpha byte, the fourth of each pixel: pixel
    // (200, 200) has its alpha at (200 * 512 + 200) * 4 + 3 = 410403.
    for (std::size_t y = 200; y < 300; ++y)
        for (std::size_t x = 200; x < 300; ++x)
            picture.pixels[(y * 512 + x) * 4 + 3] = 255;
    sticker_maker::StickerEditor editor(*offline.shell, picture);
    // Feeds the field as if typed, with the caret at the end. The caret counts UTF-16 units, so
    // after "😀" it is 2, not 1.
    auto type = [](TextInput *input, const char *text) {
        const QString t = QString::fromUtf8(text);
        input->edited(t, int(t.size()));
    };
    EXPECT_FALSE(editor.has_changes());
    EXPECT_TRUE(editor.save_disabled()) << "no emoji yet";
    EXPECT_EQ(editor.choices(), QStringList{QStringLiteral("Новый набор")}) << "before the sets arrive";
    type(editor.emoji_input(), "😀");
    EXPECT_TRUE(editor.has_changes());
    EXPECT_TRUE(editor.save_disabled()) << "a new set needs its title";
    type(editor.name_input(), "   ");
    EXPECT_TRUE(editor.save_disabled()) << "only spaces";
    // The user's sets follow the "new set" entry, so index 1 is "own-1" and index 0 remains the
    // new set.
    editor.set_sets({{"own-1", QStringLiteral("Мои")}});
    editor.choose(1);
    EXPECT_EQ(editor.chosen(), 1);
    EXPECT_FALSE(editor.save_disabled()) << "an existing set needs no title";
    // Back to a new set, whose title is still the three spaces until the next line replaces them.
    editor.choose(0);
    type(editor.name_input(), "Набор");
    EXPECT_FALSE(editor.save_disabled());

    // Erasing only the transparent part keeps it savable; erasing the square leaves nothing, and one
    // restoring click brings part of it back. The box is 320 px for the 512 canvas.
    editor.set_brush(2);
    // Box points scale by 512 / 320 = 1.6, so (20, 20) lands at (32, 32) on the canvas, far from
    // the square that begins at 200.
    editor.press(20, 20);
    editor.release();
    EXPECT_FALSE(editor.nothing_left());
    // In the box the square spans 125 to 187.5. Eight strokes, at y = 120, 130 and so on to 190,
    // each run from x = 120 to 190, which is 192 to 304 on the canvas: past the square on every
    // side, with the strokes 16 canvas pixels apart.
    for (double y = 120; y <= 190; y += 10) {
        editor.press(120, y);
        editor.move(190, y, true);
        editor.release();
    }
    EXPECT_TRUE(editor.nothing_left());
    EXPECT_TRUE(editor.save_disabled());
    editor.set_erasing(false);
    // 156 * 1.6 = 249.6, the middle of the erased square, so the click brings back pixels that
    // were opaque.
    editor.press(156, 156);
    editor.release();
    EXPECT_FALSE(editor.nothing_left());
    // Undo takes the last stroke back: the square is gone again.
    editor.undo();
    EXPECT_TRUE(editor.nothing_left());
    const auto [emoji, title] = editor.typed();
    EXPECT_EQ(emoji, std::vector<QString>{QString::fromUtf8("😀")});
    EXPECT_EQ(title, QStringLiteral("Набор"));
}

// The same picture is saved twice: whole, where the size check stops it before any request, and
// with its upper part erased, where it gets past that check and fails for want of a connection.
// The two error texts tell the paths apart.
TEST(StickerMaker, AStickerOverOneMebibyteIsRefusedAndNotSent) {
    testing::Offline offline;
    // Noise does not compress: its PNG is longer than the 1 MiB that a sticker may take.
    wemb::sticker_maker::Rgba noise{512, 512, std::vector<std::uint8_t>(512 * 512 * 4)};
    std::uint32_t seed = 12345;
    for (auto &b : noise.pixels) {
        // The fixed seed gives the same noise on every run, so the PNG's length does not vary.
        // Unsigned arithmetic wraps at 2^32 by definition, and the top byte is used because the
        // low bits of such a generator repeat soonest.
        seed = seed * 1664525u + 1013904223u;
        b = std::uint8_t(seed >> 24);
    }
    // Raises an alpha of 0 to 1, so that no pixel is fully transparent and the whole canvas counts
    // as picture.
    for (std::size_t i = 3; i < noise.pixels.size(); i += 4)
        noise.pixels[i] = std::max<std::uint8_t>(noise.pixels[i], 1);
    sticker_maker::StickerEditor editor(*offline.shell, noise);
    editor.set_outline(false);
    const QString emoji = QString::fromUtf8("😀"), title = QStringLiteral("Шум");
    editor.emoji_input()->edited(emoji, int(emoji.size()));
    editor.name_input()->edited(title, int(title.size()));
    // The button would allow this sticker: the refusal below comes from save() itself, which is
    // where the size is measured.
    ASSERT_FALSE(editor.save_disabled());
    // Checks the premise first. The pixels alone are 512 * 512 * 4 = 1048576 bytes, exactly 1 MiB,
    // and a PNG adds its row filters and headers to data that does not shrink.
    ASSERT_GT(wemb::sticker_maker::png(editor.maker().compose(false))->size(),
              wemb::sticker_maker::kPngLimit);
    editor.save();
    EXPECT_FALSE(editor.saving()) << "nothing was sent";
    EXPECT_EQ(editor.error(), store::text::tr("Картинка больше 1 МБ: сотрите лишнее"));
    // With its top half erased it fits and goes to the store, which without a connection says so.
    for (double y = 0; y < 150; y += 30) {
        editor.press(0, y);
        editor.move(320, y, true);
        editor.release();
    }
    ASSERT_LE(wemb::sticker_maker::png(editor.maker().compose(false))->size(),
              wemb::sticker_maker::kPngLimit);
    editor.save();
    // The answer is waited for here, unlike the refusal above, which was complete when save()
    // returned. The new text has to take the place of the old one.
    ASSERT_TRUE(testing::until([&] { return !editor.saving(); }));
    EXPECT_EQ(editor.error(), store::text::tr("Нет соединения"));
}

// The limit itself is still accepted and one byte more is not. An empty file is a successful read
// of 0 bytes, which differs from a missing file, where there is no value at all.
TEST(StickerMaker, PictureFilesUpToTwentyMebibytesAreRead) {
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    const struct {
        const char *name;
        std::uintmax_t size;
        bool read;
    } cases[] = {{"empty", 0, true},
                 {"limit", sticker_maker::kFileLimit, true},
                 {"over", sticker_maker::kFileLimit + 1, false}};
    for (const auto &c : cases) {
        const auto path = folder / c.name;
        { std::ofstream(path, std::ios::binary).put('x'); }
        // Sets the exact size without writing the bytes one by one: "empty" shrinks from 1 byte to
        // 0 and the others grow. The stream has to be closed by then, or its buffered 'x' could be
        // written after the resize and spoil the size.
        std::filesystem::resize_file(path, c.size);
        const auto bytes = sticker_maker::read_picture(path);
        EXPECT_EQ(bytes.has_value(), c.read) << c.name;
        if (bytes) {
            EXPECT_EQ(bytes->size(), c.size);
        }
    }
    EXPECT_FALSE(sticker_maker::read_picture(folder / "missing"));
}

// The composer's chat with the demo's stickers: a built-in one and one of a made set.
constexpr std::int64_t kChat = 201;

// One pass of the demo tests: light in Russian or dark in English. Declared first in a pass, so
// the language is set before the window is built and outlives it.
struct Looks {
    bool light;
    std::optional<testing::English> english;
    explicit Looks(bool light) : light(light) {
        if (!light)
            english.emplace();
    }
    // The look is part of the name, as in "stickers-sheet-light-ru", so the second pass does not
    // overwrite the first one's shots.
    QString name(const char *what) const {
        return QStringLiteral("stickers-") + QLatin1String(what) + (light ? "-light-ru" : "-dark-en");
    }
    // Settings that choose the look's language: a change to them (a recent emoji) sets the language again.
    settings::Settings settings() const {
        settings::Settings chosen;
        chosen.language = light ? i18n::Lang::Russian : i18n::Lang::English;
        return chosen;
    }
};

// Settles first, so that the click goes to where the item has come to rest and not to where it was
// during a layout change.
bool click(ui::testing::Harness &h, const QString &id) {
    testing::settle();
    return h.click(id);
}

// One long visit to the panel in each look: emoji, a favourite added and removed, the maker opened
// from a picture, a sticker sent as a reply, then the panel opened again to see what it
// remembered. The steps build on each other's state, so their order matters.
TEST(StickerPanel, SendsFromThePanelOverTheDemo) {
    for (const bool light : {true, false}) {
        Looks looks(light);
        // The context keeps a pointer to this, so it is declared before the window and destroyed
        // after it.
        settings::Global global{looks.settings()};
        ShellContext context;
        context.settings = &global;
        // The file prompt answers with a picture, then with a text file.
        QTemporaryDir files;
        // Both names end in .png, so the second can be refused only for its content.
        const QString picture = files.filePath(QStringLiteral("cat.png")),
                      text = files.filePath(QStringLiteral("notes.png"));
        QImage drawn(300, 200, QImage::Format_RGBA8888);
        drawn.fill(QColor(40, 160, 90));
        ASSERT_TRUE(drawn.save(picture, "PNG"));
        { std::ofstream(text.toStdString()) << "not a picture"; }
        QStringList answers{picture, text};
        // Answers at once, one file per call in the order of the list, and with an empty choice
        // when the list has run out. It holds the list by reference, so the list must outlive the
        // window.
        context.pick_files = [&answers](QString, ShellContext::Pick kind,
                                        std::function<void(QStringList)> chosen) {
            EXPECT_EQ(kind, ShellContext::Pick::Pictures) << "the chooser offers pictures only";
            chosen(answers.isEmpty() ? QStringList{} : QStringList{answers.takeFirst()});
        };
        testing::DemoWindow shown(light, context, {1100, 860});
        ASSERT_TRUE(shown.shell);
        auto &shell = *shown.shell;
        auto &h = shown.h;
        shell.open_chat(kChat);
        // The composer comes before the history; the reply below needs a message of it.
        const auto replied_to = [&]() -> const store::Message * {
            if (shown.store().lists.history_chat != kChat)
                return nullptr;
            for (const auto &m : shown.store().lists.messages)
                if (m.id != 0 && !m.sticker)
                    return &m;
            return nullptr;
        };
        ASSERT_TRUE(testing::until([&] { return replied_to() != nullptr; }));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "stickers"); }));
        auto &panel = sticker_panel::Panel::of(shell);

        // The emoji tab first: an emoji goes in at the caret and is remembered once, at the front; the
        // recent line shows it only from the next opening.
        ASSERT_TRUE(click(h, "stickers"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "panel-emoji"); }));
        EXPECT_TRUE(panel.emoji_tab());
        // The values just outside the tabs on either side, -1 and one past Stickers, go in as
        // plain numbers.
        for (const int stray : {-1, int(sticker_panel::Panel::Tab::Stickers) + 1})
            panel.choose_tab(stray);
        EXPECT_TRUE(panel.emoji_tab()) << "a number that names no tab leaves the tab as it is";
        EXPECT_FALSE(h.find("stickers-mark")->property("playing").toBool())
            << "without motion the mark rests";
        // The caret is put after both letters, so the emoji are expected behind the text and not
        // in front of it.
        shell.composer()->set_text(QStringLiteral("ок"), 2);
        const QString smile = QString::fromUtf8("😀"), cat = QString::fromUtf8("🐱");
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "emoji-" + smile); }));
        ASSERT_TRUE(click(h, "emoji-" + smile));
        // Picks the cat through the panel directly, between two clicks on the smile, so no cell
        // for it has to be in view.
        panel.pick_emoji(cat);
        ASSERT_TRUE(click(h, "emoji-" + smile));
        EXPECT_EQ(shell.composer()->text(), QStringLiteral("ок") + smile + cat + smile);
        // The list goes from 😀 to 🐱 😀, and the second smile moves to the front without being
        // doubled: 😀 🐱.
        EXPECT_EQ(global.get().recent_emoji, (std::vector<std::string>{"😀", "🐱"}));
        EXPECT_TRUE(panel.recent_emoji().isEmpty()) << "the open panel keeps what it opened with";
        EXPECT_TRUE(panel.open());
        h.screenshot(looks.name("panel-emoji"));

        // A reply waits in the composer; the built-in sticker answers it and the panel closes.
        const auto *replied = replied_to();
        ASSERT_NE(replied, nullptr);
        // The id is copied because sending the sticker changes the list that the pointer goes
        // into; the id is compared after that.
        const std::int64_t reply_to = replied->id;
        composer::Composer::of(shell).set_composing(
            Reply{reply_to, QStringLiteral("Аня"), QStringLiteral("?"), std::nullopt, std::nullopt});
        ASSERT_TRUE(click(h, "panel-stickers"));
        EXPECT_FALSE(panel.emoji_tab());
        // The built-in set's tiles count from kSetTiles, so the bare base number is its first
        // tile, "hello".
        const QString hello = QStringLiteral("sticker-tile-%1").arg(sticker_panel::kSetTiles);
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, hello); }));
        // The library arrives with the first opening: its made set is drawn beside the built-in one.
        ASSERT_TRUE(testing::until([&] { return shown.store().panel_sets.has_value(); }));
        testing::settle();
        // The library's sticker goes into the favourites from its menu, and shows there first.
        const auto &library = *shown.store().panel_sets;
        ASSERT_FALSE(library.empty());
        ASSERT_GT(library[0].stickers_size(), 0);
        // Copied out as strings, since these ids are used to the end of the visit while the
        // library belongs to the store.
        const QString set = QString::fromStdString(library[0].set()),
                      first = QString::fromStdString(library[0].stickers(0).id());
        const QString in_set = QStringLiteral("made-sticker-set-%1-%2").arg(set, first);
        ASSERT_TRUE(testing::reveal(h, "sticker-panel-body", in_set));
        ASSERT_TRUE(testing::right_click(h, in_set));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "sticker-favorite"); }));
        EXPECT_EQ(h.find("sticker-favorite")->property("text").toString(), store::text::tr("В избранное"));
        ASSERT_TRUE(click(h, "sticker-favorite"));
        // The same set and sticker under the other group: both tiles are in the panel at once, and
        // only the group in the name tells them apart.
        const QString favourite = QStringLiteral("made-sticker-favorite-%1-%2").arg(set, first);
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, favourite); }));
        EXPECT_TRUE(panel.open());
        h.screenshot(looks.name("panel-stickers"));
        // "Сделать стикер" asks for a picture and opens the maker over the open panel; a text file gives
        // its notice and no maker.
        ASSERT_TRUE(testing::reveal(h, "sticker-panel-body", "sticker-make"));
        ASSERT_TRUE(click(h, "sticker-make"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "sticker-canvas"); }));
        EXPECT_TRUE(panel.open());
        ASSERT_TRUE(click(h, "sticker-cancel"));
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));
        // The second click takes the second answer, the text file; the picture was used up by the
        // first.
        ASSERT_TRUE(click(h, "sticker-make"));
        ASSERT_TRUE(testing::until(
            [&] { return testing::toasts(h).contains(store::text::tr("Не удалось открыть картинку")); }));
        EXPECT_EQ(shown.dialogs(), 0);
        ASSERT_TRUE(testing::right_click(h, favourite));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "sticker-favorite"); }));
        EXPECT_EQ(h.find("sticker-favorite")->property("text").toString(),
                  store::text::tr("Убрать из избранного"));
        ASSERT_TRUE(click(h, "sticker-favorite"));
        // Without favourites their section goes and what is under it moves, so this is waited for
        // before the tile below is clicked.
        ASSERT_TRUE(testing::until([&] { return shown.store().favorite_stickers.empty(); }));
        ASSERT_TRUE(click(h, hello));
        // Read right after the click: closing the panel, taking the reply and remembering the
        // sticker do not wait for the server, while the sent message does and is polled for below.
        EXPECT_FALSE(panel.open());
        EXPECT_TRUE(std::holds_alternative<std::monostate>(composer::Composer::of(shell).composing()));
        EXPECT_EQ(global.get().recent_stickers, (std::vector<std::string>{"hello"}));
        ASSERT_TRUE(testing::until([&] {
            for (const auto &m : shown.store().lists.messages)
                if (m.sticker && m.sticker->name == QStringLiteral("hello") && m.reply &&
                    m.reply->id == reply_to)
                    return true;
            return false;
        }));
        // open() is already false, but the panel's items may still be on the window; the next
        // click on "stickers" waits until they are gone.
        ASSERT_TRUE(testing::until([&] { return !testing::shown(h, "panel-emoji"); }));

        // Opened again: the emoji of last time are recent, the sent sticker heads the stickers tab.
        ASSERT_TRUE(click(h, "stickers"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "panel-emoji"); }));
        EXPECT_EQ(panel.recent_emoji(), (QStringList{smile, cat}));
        const auto lines = panel.lines(0);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines[0].toMap().value("heading").toString(), store::text::tr("Недавние"));
        EXPECT_EQ(lines[1].toMap().value("emoji").toStringList(), (QStringList{smile, cat}));
        EXPECT_FALSE(panel.emoji_tab()) << "the tab stays as it was left";
        // Recent tiles count from kRecentTiles, so the sticker just sent, the only recent one, has
        // the bare base number.
        const QString recent = QStringLiteral("sticker-tile-%1").arg(sticker_panel::kRecentTiles);
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, recent); }));
        EXPECT_EQ(h.find(recent)->property("objectName").toString(), recent);
    }
}

// Each look gets its own demo window, so a set added or made in one pass is not there in the
// other. Within a pass the sheet, the maker and the missing set follow one another, and each part
// closes its dialogs before the next begins.
TEST(StickerSetSheet, OpensFromTheTimelineKeepsTheSetAndTheMakerSavesOverTheDemo) {
    for (const bool light : {true, false}) {
        Looks looks(light);
        testing::DemoWindow shown(light, {}, {1100, 860});
        ASSERT_TRUE(shown.shell);
        auto &h = shown.h;
        shown.shell->open_chat(kChat);
        // The built-in sticker moves in the timeline; the made one shows its picture, which opens its set.
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "sticker-906"); }));
        ASSERT_TRUE(click(h, "sticker-906"));
        QObject *dialog = nullptr;
        // Waits for the count and not just for the dialog: the sheet can be open while its set is
        // still loading, and files() is read right after this.
        ASSERT_TRUE(testing::until([&] {
            dialog = testing::top_dialog(h);
            return dialog && testing::shown(h, "sticker-set-count");
        }));
        auto *sheet = dialog->property("sheet").value<sticker_set::Sheet *>();
        ASSERT_NE(sheet, nullptr);
        const auto files = sheet->files();
        ASSERT_FALSE(files.isEmpty());
        EXPECT_EQ(h.find("sticker-set-count")->property("text").toString(),
                  QString::number(files.size()) + QLatin1Char(' ') + sticker_set::plural(files.size()));
        // The starting state is read and not assumed, so the checks below hold whether or not the
        // demo's library has the set.
        const bool added = sheet->added();
        const QString first_label = sheet->keep_label();
        EXPECT_EQ(first_label,
                  added ? store::text::tr("Убрать из моих стикеров") : sticker_set::add_label(files.size()));
        // The cells' pictures come from the store.
        ASSERT_TRUE(testing::until([&] { return !sheet->picture(files[0], sheet->revision()).isNull(); }));
        testing::settle();
        h.screenshot(looks.name("sheet"));

        // One click changes the set's place in the library; the button waits for the answer.
        ASSERT_TRUE(click(h, "sticker-set-keep"));
        EXPECT_TRUE(sheet->busy());
        EXPECT_FALSE(h.find("sticker-set-keep")->isEnabled());
        ASSERT_TRUE(testing::until([&] { return !sheet->busy(); }));
        EXPECT_EQ(sheet->added(), !added);
        EXPECT_NE(sheet->keep_label(), first_label);
        // The second click undoes the first, which tests the other direction and leaves the
        // library as it was found.
        ASSERT_TRUE(click(h, "sticker-set-keep"));
        ASSERT_TRUE(testing::until([&] { return !sheet->busy(); }));
        EXPECT_EQ(sheet->added(), added);
        EXPECT_EQ(sheet->keep_label(), first_label);
        // kept() shows a text only for a failure, so two successful changes leave no notice.
        EXPECT_TRUE(testing::toasts(h).isEmpty());
        ASSERT_TRUE(click(h, "sticker-set-close"));
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));

        // A sticker made from the chat's photo: the demo keeps it in a new set of the user's, and the
        // maker closes with a notice.
        const store::Message *photo = nullptr;
        // The loop has no break, so the last message with a photo and an id is the one used.
        for (const auto &m : shown.store().lists.messages)
            if (m.photo && m.id != 0)
                photo = &m;
        ASSERT_NE(photo, nullptr);
        auto &actions = messages::MessageActions::of(*shown.shell);
        sticker_maker::StickerEditor *editor = nullptr;
        // menu() names the message that chosen() then acts on, so the two go in this order. Every
        // opening has its own editor, so the pointer is set again each time; it stays null while
        // the top dialog is not a maker.
        auto open_maker = [&] {
            actions.menu(photo->id);
            actions.chosen(messages::Action::Sticker);
            return testing::until([&] {
                QObject *top = testing::top_dialog(h);
                editor = top ? top->property("editor").value<sticker_maker::StickerEditor *>() : nullptr;
                return editor != nullptr && testing::shown(h, "sticker-canvas");
            });
        };
        ASSERT_TRUE(open_maker());
        // The dimmed Save says what it waits for.
        auto why = [&] { return h.find("sticker-save-why")->property("text").toString(); };
        EXPECT_FALSE(h.find("sticker-save")->isEnabled());
        EXPECT_TRUE(testing::shown(h, "sticker-save-why"));
        EXPECT_EQ(why(), store::text::tr("Укажите эмодзи стикера, чтобы сохранить его"));
        // The empty emoji field asks in words: a colour emoji there looked typed in.
        EXPECT_EQ(editor->emoji_input()->placeholder(), store::text::tr("Введите эмодзи"));
        EXPECT_TRUE(editor->emoji_input()->text().isEmpty());
        h.screenshot(looks.name("maker-needs-emoji"));
        // Escape is its "Отмена": with nothing to lose it closes at once; "Отмена" does the same.
        ASSERT_TRUE(h.press("escape"));
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));
        ASSERT_TRUE(open_maker());
        ASSERT_TRUE(click(h, "sticker-cancel"));
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));
        ASSERT_TRUE(open_maker());
        EXPECT_EQ(editor->choices().front(), store::text::tr("Новый набор"));
        EXPECT_EQ(editor->brushes().back(), store::text::tr("Толстая"));
        // One stroke, which leaves a step to undo; can_undo() below uses it to show that the work
        // survived the question about discarding.
        editor->press(40, 40);
        editor->move(120, 60, true);
        editor->release();
        const QString emoji = QString::fromUtf8("😀😀🙂");
        editor->emoji_input()->edited(emoji, int(emoji.size()));
        testing::settle();
        // With the emoji given, the reason moves on to the next thing missing, the new set's
        // title.
        EXPECT_EQ(why(), store::text::tr("Назовите новый набор, чтобы сохранить стикер"));
        // The caret goes to the end: "Мой набор" is 9 UTF-16 units with its space.
        editor->name_input()->edited(QStringLiteral("Мой набор"), 9);
        ASSERT_TRUE(testing::until([&] { return !editor->save_disabled(); }));
        testing::settle();
        EXPECT_FALSE(testing::shown(h, "sticker-save-why"));
        h.screenshot(looks.name("maker"));
        // With changes Escape asks as "Отмена" does: keeping goes back to the maker.
        ASSERT_TRUE(h.press("escape"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "discard-keep"); }));
        ASSERT_TRUE(click(h, "discard-keep"));
        // One dialog left means that the question closed and the maker under it did not.
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 1; }));
        EXPECT_TRUE(editor->can_undo());
        ASSERT_TRUE(click(h, "sticker-save"));
        // The maker is gone with its editor once saved: only the shell's state is read after this.
        editor = nullptr;
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));
        // The dialog closes apart from the library's update, so the new set is polled for; it must
        // have exactly the one sticker just saved.
        ASSERT_TRUE(testing::until([&] {
            const auto &sets = shown.store().panel_sets;
            return sets && std::any_of(sets->begin(), sets->end(), [](const auto &set) {
                       return set.title() == "Мой набор" && set.stickers_size() == 1;
                   });
        }));
        EXPECT_TRUE(testing::toasts(h).contains(
            store::text::fill("Стикер добавлен в набор «{set}»", {{"set", std::string("Мой набор")}})))
            << testing::toasts(h).join(" | ").toStdString();
        testing::settle();
        h.screenshot(looks.name("maker-saved"));

        // Discarding the changes closes both the question and the maker.
        ASSERT_TRUE(open_maker());
        // A stroke alone, with no emoji or title typed, is already a change that "Отмена" has to
        // ask about.
        editor->press(40, 40);
        editor->move(120, 60, true);
        editor->release();
        ASSERT_TRUE(click(h, "sticker-cancel"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "discard-yes"); }));
        ASSERT_TRUE(click(h, "discard-yes"));
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));

        // A set the server does not have: the sheet says so, with only its close button.
        auto *missing = sticker_set::show_sticker_set(*shown.shell, QStringLiteral("no-such-set"));
        ASSERT_TRUE(testing::until([&] { return missing->failed(); }));
        testing::settle();
        EXPECT_TRUE(testing::shown(h, "sticker-set-failure"));
        // keeps() needs a loaded set, and a failed request leaves none, so there is nothing to add
        // or take out.
        EXPECT_FALSE(testing::shown(h, "sticker-set-keep"));
        if (light)
            h.screenshot(looks.name("sheet-missing"));
        ASSERT_TRUE(click(h, "sticker-set-close"));
    }
}

} // namespace
} // namespace wemb::shell
