// The built-in animations (every one parses and draws its first and last frame), the built-in set, the
// clocks and picture cache of their views, and the sticker maker's cut-out, brush and undo.
#include "local-media/sticker_maker.hpp"
#include "local-media/stickers.hpp"

#include <QBuffer>
#include <QImageReader>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace wemb::stickers {
namespace {

std::vector<std::pair<std::string, std::uint32_t>> every_animation() {
    std::vector<std::pair<std::string, std::uint32_t>> out;
    for (auto n : ITEMS)
        out.emplace_back(n, 512);
    for (auto n : SCENES) {
        out.emplace_back(n, 512);
        out.emplace_back(std::string(n) + "-dark", 512);
    }
    for (auto n : MARKS)
        out.emplace_back(n, 120);
    return out;
}

int covered(const QImage &picture) {
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            n += qAlpha(picture.pixel(x, y)) > 0;
    return n;
}

TEST(BuiltInAnimations, EachParsesAndDrawsItsFirstAndLastFrame) {
    const std::map<std::string, double> lengths = {{"hello", 150},
                                                   {"thanks", 150},
                                                   {"laugh", 150},
                                                   {"done", 150},
                                                   {"hooray", 150},
                                                   {"sad", 180},
                                                   {"waiting", 180},
                                                   {"confused", 180},
                                                   {"tired", 180},
                                                   {"running-late", 60},
                                                   {"in-class", 180},
                                                   {"hug", 150},
                                                   {"bye", 180},
                                                   {"scene-hello", 390},
                                                   {"scene-empty-chats", 240},
                                                   {"scene-not-found", 360},
                                                   {"scene-saved", 300},
                                                   {"scene-friends", 360},
                                                   {"scene-communities", 360},
                                                   {"scene-offline", 240},
                                                   {"scene-groups", 360},
                                                   {"composer-plus", 60},
                                                   {"composer-record", 48},
                                                   {"composer-sticker", 54}};
    const auto all = every_animation();
    ASSERT_EQ(all.size(), 32u);
    for (const auto &[name, side] : all) {
        SCOPED_TRACE(name);
        const auto a = composition(name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->width, side);
        EXPECT_EQ(a->height, side);
        EXPECT_EQ(a->frame_rate, 60);
        EXPECT_EQ(a->in_point, 0);
        const std::string light = name.ends_with("-dark") ? name.substr(0, name.size() - 5) : name;
        EXPECT_EQ(a->out_point, lengths.at(light));
        const std::string inner = std::find(std::begin(ITEMS), std::end(ITEMS), name) != std::end(ITEMS)
                                      ? "sticker-" + name
                                      : "brask-" + (light.starts_with("scene-") ? light.substr(6) : light);
        EXPECT_EQ(a->name, inner);
        for (const double frame : {a->in_point, a->out_point - 1}) {
            const QImage picture = painted(*a, frame, 96, std::nullopt);
            ASSERT_EQ(picture.size(), QSize(96, 96));
            EXPECT_GT(covered(picture), 96 * 96 / 10) << "frame " << frame;
        }
        EXPECT_EQ(composition(name), a) << "parsed once";
    }
}

TEST(BuiltInAnimations, NamesOutsideTheTablesHaveNone) {
    EXPECT_NE(composition("scene-hello"), composition("scene-hello-dark"));
    for (const char *name :
         {"scene-hello-light", "hello-dark", "Hello", "scene-", "", "set", "composer-plus-dark"})
        EXPECT_EQ(composition(name), nullptr) << name;
    EXPECT_EQ(Composition::parse("{\"v\":1", "broken"), nullptr);
    EXPECT_EQ(Composition::parse(R"({"w":512,"h":512,"ip":0,"op":-1,"fr":60,"layers":[]})", "backwards"),
              nullptr);
}

TEST(BuiltInAnimations, DrawingKeepsCoverageAndTintsItsColour) {
    const auto mark = composition("composer-plus");
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(painted(*mark, 0, 0, std::nullopt).isNull());
    const QImage plain = painted(*mark, 0, 48, std::nullopt);
    const Rgb tint{34, 108, 240};
    const QImage tinted = painted(*mark, 0, 48, tint);
    int solid = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const QRgb p = plain.pixel(x, y), t = tinted.pixel(x, y);
            ASSERT_EQ(qAlpha(p), qAlpha(t));
            if (qAlpha(t) == 255) {
                ++solid;
                EXPECT_EQ(qRed(t), tint.r);
                EXPECT_EQ(qGreen(t), tint.g);
                EXPECT_EQ(qBlue(t), tint.b);
                EXPECT_EQ(qRed(p), 255) << "the marks are drawn white";
            }
        }
    EXPECT_GT(solid, 0);
}

TEST(BuiltInAnimations, TintFromHueSaturationLightness) {
    const struct {
        float h, s, l;
        Rgb rgb;
    } cases[] = {
        {0, 1, 0.5f, {255, 0, 0}},
        {1.0f / 3, 1, 0.5f, {0, 255, 0}},
        {2.0f / 3, 1, 0.5f, {0, 0, 255}},
        {0.5f, 1, 0.5f, {0, 255, 255}},
        {5.0f / 6, 1, 0.5f, {255, 0, 255}},
        {1, 1, 0.5f, {255, 0, 0}},
        {0.3f, 0, 0.25f, {64, 64, 64}},
        {0.6f, 0.5f, 1, {255, 255, 255}},
        {0.6f, 1, 0, {0, 0, 0}},
        {0.6094f, 0.87f, 0.537f, {34, 105, 240}},
    };
    for (const auto &c : cases) {
        const Rgb got = tint_of(c.h, c.s, c.l);
        EXPECT_EQ(got, c.rgb) << c.h << " " << c.s << " " << c.l << " → " << int(got.r) << "," << int(got.g)
                              << "," << int(got.b);
    }
}

TEST(BuiltInAnimations, LoopsAndMarksCountTheirFrames) {
    const auto scene = composition("scene-hello");    // 390 frames at 60 per second
    const auto mark = composition("composer-record"); // 48 frames
    ASSERT_TRUE(scene && mark);
    const struct {
        double seconds;
        bool animations;
        double frame;
    } loops[] = {{0, true, 0},  {1, true, 60},     {6.49, true, 389}, {6.5, true, 0},
                 {7, true, 30}, {-0.5, true, 360}, {3, false, 195},   {100, false, 195}};
    for (const auto &c : loops)
        EXPECT_EQ(loop_frame(*scene, c.seconds, c.animations), c.frame) << c.seconds;
    // Two places showing the same scene at the same moment show the same frame: the frame depends only
    // on the time since began().
    EXPECT_EQ(began(), began());

    const struct {
        std::optional<double> seconds;
        bool animations;
        std::uint32_t frame;
        bool playing;
    } marks[] = {{std::nullopt, true, 0, false}, {0, true, 0, true},    {0.5, true, 30, true},
                 {0.79, true, 47, true},         {0.8, true, 0, false}, {5, true, 0, false},
                 {0.5, false, 0, false}};
    for (const auto &c : marks) {
        const auto m = mark_frame(*mark, c.seconds, c.animations);
        EXPECT_EQ(m.frame, c.frame) << c.seconds.value_or(-1);
        EXPECT_EQ(m.playing, c.playing) << c.seconds.value_or(-1);
    }

    // A scene played by the pointer rests on its middle frame; a loop begun before the pointer left ends.
    const struct {
        std::optional<double> seconds;
        std::optional<double> left;
        bool animations;
        double frame;
        bool playing;
    } hovers[] = {{std::nullopt, std::nullopt, true, 195, false},
                  {0, std::nullopt, true, 195, true},
                  {1, std::nullopt, true, 255, true},
                  {3.25, std::nullopt, true, 0, true},
                  {10, std::nullopt, true, 15, true},
                  {2, 1, true, 315, true},
                  {6.5, 1, true, 195, false},
                  {7, 6.6, true, 225, true},
                  {13, 6.6, true, 195, false},
                  {0.5, std::nullopt, false, 195, false}};
    for (const auto &c : hovers) {
        const auto h = hover_frame(*scene, c.seconds, c.left, c.animations);
        EXPECT_EQ(h.frame, c.frame) << c.seconds.value_or(-1) << " " << c.left.value_or(-1);
        EXPECT_EQ(h.playing, c.playing) << c.seconds.value_or(-1) << " " << c.left.value_or(-1);
    }
}

TEST(BuiltInAnimations, ShownKeepsOnePicturePerPlaceAndTheNewestTwentyFour) {
    Shown shown;
    auto picture = [](int n) {
        QImage p(1, 1, QImage::Format_ARGB32_Premultiplied);
        p.fill(QColor(n, 0, 0));
        return p;
    };
    EXPECT_TRUE(shown.put("a", 1, 10, 64, picture(1)).empty());
    ASSERT_NE(shown.find("a", 1, 10, 64), nullptr);
    EXPECT_EQ(shown.find("a", 1, 11, 64), nullptr) << "another frame";
    EXPECT_EQ(shown.find("a", 1, 10, 128), nullptr) << "another size";
    // The key's next frame displaces its last one.
    auto gone = shown.put("a", 1, 11, 64, picture(2));
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(qRed(gone[0].pixel(0, 0)), 1);
    EXPECT_EQ(shown.size(), 1u);
    for (std::uint64_t key = 2; key <= 24; ++key)
        EXPECT_TRUE(shown.put("a", key, 0, 64, picture(int(key))).empty());
    EXPECT_EQ(shown.size(), 24u);
    // The twenty-fifth key lets the oldest go, which is drawn anew when shown again.
    gone = shown.put("a", 25, 0, 64, picture(25));
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(qRed(gone[0].pixel(0, 0)), 2);
    EXPECT_EQ(shown.find("a", 1, 11, 64), nullptr);
    EXPECT_NE(shown.find("a", 2, 0, 64), nullptr);
    EXPECT_EQ(shown.size(), 24u);
    // Another animation's place with the same key is a place of its own: neither shows the other.
    EXPECT_EQ(shown.find("b", 3, 0, 64), nullptr);
    shown.put("b", 3, 0, 64, picture(99));
    ASSERT_NE(shown.find("a", 3, 0, 64), nullptr);
    EXPECT_EQ(qRed(shown.find("a", 3, 0, 64)->pixel(0, 0)), 3);
    EXPECT_EQ(qRed(shown.find("b", 3, 0, 64)->pixel(0, 0)), 99);
}

TEST(BuiltInSet, ListsTheThirteenInOrderAndReadsOnlyKnownNames) {
    const auto &entries = set::SET();
    ASSERT_EQ(entries.size(), 13u);
    for (std::size_t i = 0; i < 13; ++i)
        EXPECT_EQ(entries[i].name, ITEMS[i]);
    EXPECT_EQ(entries[0], (Entry{"hello", "\U0001F44B", "Привет"}));
    EXPECT_EQ(entries[12], (Entry{"bye", "\u270C\uFE0F", "Пока"}));

    EXPECT_TRUE(set::read("not json").empty());
    EXPECT_TRUE(set::read(R"({"stickers": {}})").empty());
    EXPECT_EQ(set::read(R"({"stickers": [1, {"name": "sad", "emoji": 5}, {"name": "nope"}, {"name": 3},
                                         {"name": "hug", "emoji": "🤗", "title": "Обнимаю"}]})"),
              (std::vector<Entry>{{"sad", "", ""}, {"hug", "🤗", "Обнимаю"}}));
}

TEST(BuiltInSet, CarriedNamesTheThirteenExactly) {
    const struct {
        const char *set, *name;
        bool carried;
    } cases[] = {{"brask", "hello", true},  {"brask", "running-late", true}, {"Brask", "hello", false},
                 {"brask", "Hello", false}, {"brask", "scene-hello", false}, {"other", "hello", false},
                 {"brask", "", false}};
    for (const auto &c : cases)
        EXPECT_EQ(carried(c.set, c.name), c.carried) << c.set << "/" << c.name;
}

} // namespace
} // namespace wemb::stickers

namespace wemb::sticker_maker {
namespace {

Rgba canvas() {
    return {kSide, kSide, std::vector<std::uint8_t>(std::size_t(kSide) * kSide * 4, 0)};
}

void put(Rgba &p, int x, int y, std::array<std::uint8_t, 4> v) {
    std::copy(v.begin(), v.end(), p.pixels.begin() + (std::size_t(y) * p.width + x) * 4);
}

std::array<std::uint8_t, 4> at(const Rgba &p, int x, int y) {
    std::array<std::uint8_t, 4> v{};
    std::copy_n(p.pixels.begin() + (std::size_t(y) * p.width + x) * 4, 4, v.begin());
    return v;
}

TEST(CutOut, TheMaskScalesAlpha) {
    // alpha, mask → alpha; the colour stays.
    const struct {
        std::uint8_t alpha, mask, out;
    } cases[] = {{255, 128, 128}, {200, 255, 200}, {254, 1, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 255}};
    Maker maker{{static_cast<std::uint32_t>(std::size(cases)), 1, {}},
                {static_cast<std::uint32_t>(std::size(cases)), 1, {}}};
    for (const auto &c : cases) {
        maker.picture.pixels.insert(maker.picture.pixels.end(), {10, 20, 30, c.alpha});
        maker.mask.bytes.push_back(c.mask);
    }
    const Rgba out = maker.compose(false);
    ASSERT_EQ(out.width, maker.picture.width);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(out.pixels[i * 4 + 3], cases[i].out) << i;
        EXPECT_EQ(out.pixels[i * 4], 10);
    }
    // A whole mask leaves the picture as it was; an empty one erases every alpha.
    Maker whole{canvas(), Mask::kept(kSide, kSide)};
    put(whole.picture, 3, 4, {1, 2, 3, 200});
    EXPECT_EQ(whole.compose(false), whole.picture);
    whole.mask.bytes.assign(whole.mask.bytes.size(), 0);
    const Rgba erased = whole.compose(false);
    EXPECT_EQ(at(erased, 3, 4), (std::array<std::uint8_t, 4>{1, 2, 3, 0}));
}

TEST(CutOut, TheOutlineIsAWhiteDiscOfTenAroundEdges) {
    Maker maker{canvas(), Mask::kept(kSide, kSide)};
    put(maker.picture, 100, 100, {200, 10, 10, 255});
    const Rgba out = maker.compose(true);
    ASSERT_EQ(out.width, kSide);
    using Px = std::array<std::uint8_t, 4>;
    const Px white{255, 255, 255, 255}, clear{0, 0, 0, 0};
    const struct {
        int x, y;
        Px px;
    } cases[] = {{100, 100, {200, 10, 10, 255}},
                 {110, 100, white},
                 {111, 100, clear},
                 {107, 107, white},
                 {108, 108, clear},
                 {100, 90, white},
                 {94, 108, white},
                 {0, 0, clear}};
    for (const auto &c : cases)
        EXPECT_EQ(at(out, c.x, c.y), c.px) << c.x << "," << c.y;
    int whites = 0;
    for (int y = 0; y < int(kSide); ++y)
        for (int x = 0; x < int(kSide); ++x)
            whites += at(out, x, y) == white;
    EXPECT_EQ(whites, 316) << "the disc of 317 offsets, less the pixel itself";

    // At the border only the part of the disc inside the canvas is stamped.
    Maker corner{canvas(), Mask::kept(kSide, kSide)};
    put(corner.picture, 0, 0, {0, 0, 0, 255});
    const Rgba cut = corner.compose(true);
    int stamped = 0;
    for (int y = 0; y < int(kSide); ++y)
        for (int x = 0; x < int(kSide); ++x)
            stamped += at(cut, x, y)[3] > 0;
    EXPECT_EQ(stamped, 90) << "the quarter of the disc inside the canvas";
    EXPECT_EQ(at(cut, 10, 0), white);
    EXPECT_EQ(at(cut, 511, 511), clear);

    // Half-transparent black over full coverage mixes with the white behind it.
    Maker half{canvas(), Mask::kept(kSide, kSide)};
    put(half.picture, 200, 200, {0, 0, 0, 255});
    put(half.picture, 201, 200, {0, 0, 0, 128});
    EXPECT_EQ(at(half.compose(true), 201, 200), (Px{127, 127, 127, 255}));

    // A solid square costs only its edges and is covered inside by itself.
    Maker solid{canvas(), Mask::kept(kSide, kSide)};
    for (int y = 100; y < 300; ++y)
        for (int x = 100; x < 300; ++x)
            put(solid.picture, x, y, {0, 0, 255, 255});
    const Rgba square = solid.compose(true);
    EXPECT_EQ(at(square, 200, 200), (Px{0, 0, 255, 255}));
    EXPECT_EQ(at(square, 95, 200), white);
    EXPECT_EQ(at(square, 89, 200), clear);

    // Nothing on the canvas gives nothing back.
    Maker empty{canvas(), Mask::kept(kSide, kSide)};
    const Rgba none = empty.compose(true);
    EXPECT_TRUE(std::all_of(none.pixels.begin(), none.pixels.end(), [](auto b) { return b == 0; }));
}

int erased(const Mask &mask) {
    return int(std::count(mask.bytes.begin(), mask.bytes.end(), 0));
}

bool is_erased(const Mask &mask, int x, int y) {
    return mask.bytes[std::size_t(y) * mask.width + x] == 0;
}

TEST(Brush, StampsDiscsAlongTheStroke) {
    // One click: one disc of the pixels whose centres lie within the radius, clipped to the canvas.
    const struct {
        Point at;
        float r;
        int pixels;
    } clicks[] = {{{256, 256}, 20, 1257},
                  {{256.5f, 256.5f}, 8, 201},
                  {{0, 0}, 20, 314},
                  {{511.9f, 300}, 8, 101},
                  {{-100, -100}, 40, 0}};
    for (const auto &c : clicks) {
        Mask m = Mask::kept(kSide, kSide);
        paint(m, std::nullopt, c.at, c.r, 0);
        EXPECT_NEAR(erased(m), c.pixels, c.pixels / 25 + 1) << c.at.x << "," << c.at.y << " r " << c.r;
    }
    Mask click = Mask::kept(kSide, kSide);
    paint(click, std::nullopt, Point{256, 256}, 20, 0);
    EXPECT_TRUE(is_erased(click, 275, 255)) << "19.5² + 0.5² ≤ 20²";
    EXPECT_FALSE(is_erased(click, 276, 255));
    EXPECT_TRUE(is_erased(click, 236, 256));
    EXPECT_FALSE(is_erased(click, 235, 256));

    // A fast drag with the thin brush leaves a line without gaps; restoring writes 255 back.
    Mask m = Mask::kept(kSide, kSide);
    paint(m, Point{10, 100}, Point{500, 100}, 8, 0);
    for (int x = 12; x <= 500; ++x)
        EXPECT_TRUE(is_erased(m, x, 100) && is_erased(m, x, 106)) << x;
    EXPECT_FALSE(is_erased(m, 2, 100)) << "the start is not stamped again";
    paint(m, std::nullopt, Point{250, 100}, 20, 255);
    EXPECT_FALSE(is_erased(m, 250, 100));
    EXPECT_TRUE(is_erased(m, 300, 100));
}

TEST(Brush, UndoKeepsTheLastTwentyStrokes) {
    Mask mask = Mask::kept(kSide, kSide);
    Undo undo;
    std::vector<int> before;
    for (int stroke = 0; stroke < 21; ++stroke) {
        undo.keep(mask);
        before.push_back(erased(mask));
        paint(mask, std::nullopt, Point{float(12 + stroke * 22), 256}, 10, 0);
    }
    EXPECT_EQ(undo.size(), 20u);
    for (int step = 20; step >= 1; --step) {
        ASSERT_TRUE(undo.back(mask));
        EXPECT_EQ(erased(mask), before[step]) << step;
    }
    EXPECT_FALSE(undo.back(mask)) << "the first stroke stays";
    EXPECT_EQ(erased(mask), before[1]);
    EXPECT_GT(erased(mask), 0);
}

} // namespace
} // namespace wemb::sticker_maker

namespace wemb::sticker_maker {
namespace {

TEST(StickerIntake, FitsByTheLongerSideAndCentres) {
    const struct {
        std::uint32_t w, h;
        Fit fit;
    } cases[] = {{1024, 512, {512, 256, 0, 128}}, {100, 300, {171, 512, 170, 0}},
                 {512, 512, {512, 512, 0, 0}},    {3000, 1, {512, 1, 0, 255}},
                 {1, 1, {512, 512, 0, 0}},        {511, 2, {512, 2, 0, 255}}};
    for (const auto &c : cases)
        EXPECT_EQ(fit(c.w, c.h), c.fit) << c.w << "x" << c.h;
}

std::string encoded(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

TEST(StickerIntake, DecodesFitsAndRefusesWhatIsNoPicture) {
    // A 1024 × 512 red picture lands as 512 × 256 at (0, 128); outside it the canvas stays clear.
    QImage wide(1024, 512, QImage::Format_RGBA8888);
    wide.fill(QColor(255, 0, 0));
    const auto fitted = intake(encoded(wide, "PNG"));
    ASSERT_TRUE(fitted);
    ASSERT_EQ(fitted->width, kSide);
    EXPECT_EQ(at(*fitted, 256, 200), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(at(*fitted, 256, 127), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(at(*fitted, 256, 384), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(at(*fitted, 0, 128)[3], 255);

    // A 512 × 512 picture is taken pixel for pixel.
    QImage square(512, 512, QImage::Format_RGBA8888);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            square.setPixelColor(x, y, QColor(x / 2, y / 2, 7, 255));
    const auto same = intake(encoded(square, "PNG"));
    ASSERT_TRUE(same);
    EXPECT_EQ(at(*same, 300, 100), (std::array<std::uint8_t, 4>{150, 50, 7, 255}));

    EXPECT_FALSE(intake("plain text, whatever its name"));
    EXPECT_FALSE(intake(""));
    // The size is read from the header and refused before anything is decoded: a PNG header that
    // announces 20000 × 20000 pixels (1.6 GB decoded) with no pixel data.
    std::string header = encoded(square, "PNG");
    const std::uint8_t big[8] = {0x00, 0x00, 0x4e, 0x20, 0x00, 0x00, 0x4e, 0x20};
    std::copy(std::begin(big), std::end(big), header.begin() + 16);
    // The header chunk's check sum (CRC-32 of its type and data) made anew, so the header is sound.
    std::uint32_t crc = 0xffffffff;
    for (int i = 12; i < 29; ++i) {
        crc ^= std::uint8_t(header[std::size_t(i)]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    crc = ~crc;
    for (int i = 0; i < 4; ++i)
        header[std::size_t(29 + i)] = char(crc >> (24 - 8 * i));
    QBuffer sound;
    QByteArray data = QByteArray::fromStdString(header);
    sound.setBuffer(&data);
    sound.open(QIODevice::ReadOnly);
    ASSERT_EQ(QImageReader(&sound).size(), QSize(20000, 20000));
    EXPECT_FALSE(intake(header));
}

TEST(StickerEditing, PreviewPngAndWhatIsLeft) {
    Maker maker{canvas(), Mask::kept(kSide, kSide)};
    EXPECT_FALSE(anything_left(maker));
    put(maker.picture, 40, 0, {255, 0, 0, 255});
    put(maker.picture, 0, 0, {0, 0, 0, 128});
    EXPECT_TRUE(anything_left(maker));
    const QImage shown = preview(maker.compose(false));
    ASSERT_EQ(shown.size(), QSize(512, 512));
    EXPECT_EQ(shown.pixel(40, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(shown.pixel(1, 0), qRgba(236, 236, 236, 255)) << "light cell at the top left";
    EXPECT_EQ(shown.pixel(33, 0), qRgba(204, 204, 204, 255));
    EXPECT_EQ(shown.pixel(33, 33), qRgba(236, 236, 236, 255));
    EXPECT_EQ(shown.pixel(0, 0), qRgba(117, 117, 117, 255)) << "(0 × 128 + 236 × 127) / 255";
    maker.mask.bytes[40] = 0;
    maker.mask.bytes[0] = 0;
    EXPECT_FALSE(anything_left(maker)) << "erased, though the outline would still draw";

    // The PNG decodes back to the same pixels.
    const auto bytes = png(maker.picture);
    ASSERT_TRUE(bytes);
    QImage back;
    ASSERT_TRUE(back.loadFromData(QByteArray::fromStdString(*bytes), "PNG"));
    EXPECT_EQ(back.size(), QSize(512, 512));
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGBA8888).pixelColor(40, 0), QColor(255, 0, 0, 255));
}

TEST(StickerEditing, EmojiAreCutFromTheTypedText) {
    const struct {
        const char *typed;
        std::vector<const char *> emoji;
    } cases[] = {
        {"😀😀🙂", {"😀", "🙂"}},
        {"😀🙂😀", {"😀", "🙂", "😀"}},
        {"😀 🙂 😎 🤔", {"😀", "🙂", "😎"}},
        {"привет", {}},
        {"👍🏽", {"👍🏽"}},
        {"👨‍👩‍👧", {"👨‍👩‍👧"}},
        {"1️⃣", {}},
        {"🇷🇺", {"🇷", "🇺"}},
        {"→", {"→"}},
        {"a😀b", {"😀"}},
        {"\u2764\uFE0F", {"\u2764\uFE0F"}},
    };
    for (const auto &c : cases) {
        std::vector<QString> expected;
        for (const char *e : c.emoji)
            expected.push_back(QString::fromUtf8(e));
        EXPECT_EQ(emoji_of(QString::fromUtf8(c.typed)), expected) << c.typed;
    }
    EXPECT_EQ(trimmed(QString::fromUtf8("\u00a0 Мои стикеры\u3000\n")), QString::fromUtf8("Мои стикеры"));
    EXPECT_EQ(trimmed(QStringLiteral("   ")), QString());
}

} // namespace
} // namespace wemb::sticker_maker
