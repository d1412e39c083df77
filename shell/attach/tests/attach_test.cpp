// Attachments: the square portrait, photos fitted and recompressed, the metadata the core gets, and the
// intake of files with its name and size rules and the tray it fills.
#include "demo/assets.hpp"
#include "shell/attach/intake.hpp"
#include "shell/attach/photo.hpp"
#include "shell/composer/composer.hpp"
#include "shell/tests/support.hpp"
#include "transfer/prepare.hpp"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace wemb::attach {
namespace {

// The span borrows the string's memory, so the string must outlive it. A temporary such as
// `span_of(encoded(...))` lives to the end of the full expression, which is enough when the span
// goes straight into a call, but not when it is kept.
std::span<const std::uint8_t> span_of(const std::string &s) {
    return {reinterpret_cast<const std::uint8_t *>(s.data()), s.size()};
}

// The codec writes into a byte array through an in-memory device, so no file is needed. A failed
// save is recorded as a test failure but does not stop the caller, which then gets whatever was
// written.
std::string encoded(const QImage &image, const char *format) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return out.toStdString();
}

// Left part red, right part blue, split at `split` columns.
QImage split_picture(int w, int h, int split) {
    // RGB32 holds no transparency; tests that need clear pixels build their own ARGB32 image. A
    // split of 0 leaves the whole picture blue.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < split; ++x)
            image.setPixel(x, y, qRgb(230, 10, 10));
    return image;
}

// A JPEG of the picture carrying an orientation mark.
std::string jpeg_turned(const QImage &image, std::uint8_t orientation) {
    // Qt's plain JPEG is the base; the orientation is spliced in as an Exif segment, while the
    // pixels stay as stored.
    const std::string jpeg = encoded(image, "JPEG");
    // The explicit lengths keep the zero bytes: a string built from the bare literal would end at
    // the first of them. A changed piece needs its count changed too.
    const std::string tiff = std::string("MM\0*\0\0\0\x08", 8) + std::string("\0\x01", 2) +
                             std::string("\x01\x12\0\x03\0\0\0\x01\0", 9) + char(orientation) +
                             std::string("\0\0\0\0\0\0", 6);
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    // The segment length counts its own two bytes but not the marker before them. Here the body is
    // 6 + 26 = 32 bytes, so the length is 34, written high byte first as 0x00 0x22.
    const std::size_t length = body.size() + 2;
    // The segment goes right after the two-byte start-of-image marker, ahead of the rest of the
    // JPEG.
    return jpeg.substr(0, 2) + std::string("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + body +
           jpeg.substr(2);
}

Picture decoded(const std::string &bytes) {
    // With `upright` off, the pixels come back as the file stores them. An orientation mark left
    // in a result would therefore not be applied here and hide a picture that was never turned.
    auto p = decode_with(span_of(bytes), {.limit = kDecodeLimit, .upright = false, .name = {}});
    EXPECT_TRUE(p);
    return p ? *p : Picture{};
}

const std::uint8_t *pixel(const Picture &p, std::uint32_t x, std::uint32_t y) {
    // Rows follow each other without padding, four bytes a pixel in the order red, green, blue,
    // alpha. In a picture 200 wide, pixel (1, 100) starts at (100 × 200 + 1) × 4 = 80004. Nothing
    // checks the range: x and y must lie inside the picture. Widening `y` first keeps the product
    // out of 32-bit arithmetic.
    return &p.rgba[(std::size_t{y} * p.width + x) * 4];
}

// The directory and its files are removed when this object goes, so it must outlive whatever still
// reads the paths it gave out.
struct Files {
    QTemporaryDir dir;
    QString put(const QString &name, const std::string &bytes) {
        const QString path = dir.filePath(name);
        // The stream is a temporary, closed at the end of this statement, so the bytes are written
        // out before the path is returned. Putting the same name again replaces the earlier file.
        std::ofstream(path.toStdString(), std::ios::binary) << bytes;
        return path;
    }
};

TEST(Portrait, TheCentreSquareIsCutAndCappedAt512) {
    struct Case {
        int w, h;
        portrait::Square cut;
        std::uint32_t side;
    };
    // The side is the shorter edge and the offset is half the excess, rounded down: 33x100 leaves
    // 67 rows over, so the cut starts at row 33. The last number is the side after scaling:
    // 4000x3000 is cut to 3000 at column 500 and then reduced to 512, while sides below 512 are
    // not enlarged.
    const Case cases[] = {
        {300, 200, {50, 0, 200}, 200}, {33, 100, {0, 33, 33}, 33}, {512, 600, {0, 44, 512}, 512},
        {513, 513, {0, 0, 513}, 512},  {32, 32, {0, 0, 32}, 32},   {4000, 3000, {500, 0, 3000}, 512},
        {301, 200, {50, 0, 200}, 200}, // an odd excess cuts one more column on the right
    };
    Files files;
    for (const auto &c : cases) {
        EXPECT_EQ(portrait::centred(std::uint32_t(c.w), std::uint32_t(c.h)), c.cut) << c.w << "x" << c.h;
        // Red up to the cut's left edge: none of it may show in the square.
        const QString path = files.put(QStringLiteral("p%1x%2.png").arg(c.w).arg(c.h),
                                       encoded(split_picture(c.w, c.h, int(c.cut.x)), "PNG"));
        auto square = portrait::square(path.toStdString());
        ASSERT_TRUE(square) << c.w << "x" << c.h << " " << square.error().toStdString();
        ASSERT_LE(square->size(), portrait::kMostBytes);
        const Picture p = decoded(*square);
        EXPECT_EQ(p.width, c.side);
        EXPECT_EQ(p.height, c.side);
        // Column 1 lies next to the left edge of the cut, where red would show if the cut began
        // too far left. The red is 230 and the blue has none, so 60 leaves room for JPEG loss and
        // for blending in the scaling.
        EXPECT_LT(pixel(p, 1, p.height / 2)[0], 60) << c.w << "x" << c.h;
    }
}

TEST(Portrait, RefusalsAndTheSamplesAsStored) {
    Files files;
    struct Case {
        QString path;
        QString text;
    };
    // A side of 31 is one below the smallest allowed, and the height of 1000 does not help because
    // the shorter edge counts. An empty file opens but holds no picture, so it gets the text about
    // the format; a missing file and a directory share the text about opening.
    const Case refused[] = {
        {files.put("narrow.png", encoded(split_picture(31, 1000, 0), "PNG")), "Фото слишком маленькое"},
        {files.put("words.jpg", "not a photo at all"), "Это не фото или его формат не поддерживается"},
        {files.put("empty.png", ""), "Это не фото или его формат не поддерживается"},
        {files.dir.filePath("missing.png"), "Не удалось открыть файл"},
        {files.dir.path(), "Не удалось открыть файл"},
    };
    for (const auto &c : refused) {
        auto got = portrait::square(c.path.toStdString());
        ASSERT_FALSE(got) << c.path.toStdString();
        EXPECT_EQ(got.error(), c.text) << c.path.toStdString();
    }

    // Turned by the camera: the square is cut from the pixels as stored (red still on the left).
    auto turned =
        portrait::square(files.put("turned.jpg", jpeg_turned(split_picture(80, 40, 40), 6)).toStdString());
    ASSERT_TRUE(turned);
    const Picture t = decoded(*turned);
    // The stored picture is 80x40 with red in columns 0 to 39. The centre square takes columns 20
    // to 59, so red fills its left 20 columns and blue the rest; columns 3 and 36 are well inside
    // each half. Had the picture been turned first, the colours would lie one above the other.
    EXPECT_EQ(t.width, 40u);
    EXPECT_GT(pixel(t, 3, 20)[0], 180);
    EXPECT_GT(pixel(t, 36, 20)[2], 180);

    // Transparent pixels keep the colour they hold; nothing is laid on white.
    QImage clear(40, 40, QImage::Format_ARGB32);
    clear.fill(qRgba(200, 0, 0, 0));
    auto see_through = portrait::square(files.put("clear.png", encoded(clear, "PNG")).toStdString());
    ASSERT_TRUE(see_through);
    const Picture c = decoded(*see_through);
    EXPECT_GT(pixel(c, 20, 20)[0], 150);
    // Green is the telling channel: laid on white, the clear pixels would have high green, while
    // red would be high either way.
    EXPECT_LT(pixel(c, 20, 20)[1], 60);
}

TEST(Photo, TheLongerSideIsFittedTo1600) {
    struct Case {
        std::uint32_t w, h, fw, fh;
    };
    // 4000x3000 is scaled by 0.4 to 1600x1200. 1601x3 gives a height of 2.998 that must come out
    // as 3, so cutting off the fraction would fail. 10000x1 gives 0.16, which is raised to 1, and
    // 20x10 is not enlarged.
    const Case cases[] = {{4000, 3000, 1600, 1200}, {3000, 4000, 1200, 1600}, {1600, 1200, 1600, 1200},
                          {10000, 1, 1600, 1},      {1, 10000, 1, 1600},      {1601, 3, 1600, 3},
                          {20, 10, 20, 10}};
    for (const auto &c : cases)
        EXPECT_EQ(fitted(c.w, c.h), std::make_pair(c.fw, c.fh)) << c.w << "x" << c.h;
}

TEST(Photo, PhotosStandUprightLoseAlphaAndKeepTheirName) {
    auto turned = photo("camera.jpg", span_of(jpeg_turned(split_picture(80, 40, 40), 6)));
    ASSERT_TRUE(turned) << turned.error().toStdString();
    EXPECT_TRUE(turned->photo);
    EXPECT_EQ(turned->name, "camera.jpg");
    // The recorded size is that of the upright picture: 80x40 as stored becomes 40x80.
    EXPECT_EQ(turned->width, 40u);
    EXPECT_EQ(turned->height, 80u);
    // 36 characters is the length of a UUID written with its hyphens.
    EXPECT_EQ(turned->upload_id.size(), 36u);
    const Picture up = decoded(turned->bytes);
    EXPECT_EQ(up.width, 40u);
    EXPECT_GT(pixel(up, 20, 5)[0], 180) << "the stored left half is now on top";

    QImage clear(30, 20, QImage::Format_ARGB32);
    clear.fill(qRgba(0, 0, 220, 0));
    auto flat = photo("clear.png", span_of(encoded(clear, "PNG")));
    ASSERT_TRUE(flat);
    // These two bytes open a JPEG, so the PNG was really written anew and not passed through.
    ASSERT_EQ(flat->bytes.substr(0, 2), "\xFF\xD8");
    const Picture f = decoded(flat->bytes);
    EXPECT_EQ(pixel(f, 10, 10)[3], 255);
    // The alpha is dropped, not multiplied in: with an alpha of 0, multiplying would turn this
    // blue into black.
    EXPECT_GT(pixel(f, 10, 10)[2], 180);

    auto wide = photo("wide.png", span_of(encoded(split_picture(3200, 2, 1600), "PNG")));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->width, 1600u);
    EXPECT_EQ(wide->height, 1u);

    auto bad = photo("bad.jpg", span_of(std::string("no picture")));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "Не удалось прочитать фото.");
}

TEST(Prepared, TheCoreMetadataIsWrittenByteForByte) {
    struct Case {
        const char *what;
        Prepared record;
        std::string meta;
        std::uint8_t kind;
    };
    // The five bytes need not be a real film: the metadata takes its size from their count and the
    // rest from the fields.
    Prepared video{.upload_id = "v",
                   .bytes = "12345",
                   .width = 640,
                   .height = 360,
                   .name = "clip.mp4",
                   .mime = "video/mp4",
                   .duration_ms = 1500};
    Prepared long_video = video;
    // 12000 ms must be written as `12.0`, with its decimal, and the missing width as `null`
    // instead of being left out.
    long_video.duration_ms = 12000;
    long_video.width.reset();
    // No name or type is set, so the expected `voice.m4a` and `audio/mp4` are filled in by the
    // conversion. The waveform bytes are read as unsigned: 0xFF must give 255, not -1. The
    // explicit length of 3 keeps the leading zero byte.
    Prepared voice{
        .upload_id = "a", .bytes = "ab", .voice_ms = 2500, .waveform = std::string("\x00\x7f\xff", 3)};
    Prepared shot{.upload_id = "p",
                  .photo = true,
                  .bytes = "jpeg",
                  .width = 1600,
                  .height = 1200,
                  .name = "Изображение"};
    // The quotes, the backslash and the control character must be escaped, while the Cyrillic
    // letters stay as they are. Without a type the file becomes `application/octet-stream`.
    Prepared file{.upload_id = "f", .bytes = "", .name = "отчёт \"итог\"\\\x01.pdf"};
    // The metadata is compared as text, so the order of the keys, the spacing and the form of the
    // numbers all count. The kind is 0 for the photo and 1 for the other records.
    const Case cases[] = {
        {"video", video,
         R"({"mime":"video/mp4","kind":"video","name":"clip.mp4","size":5,"width":640,"height":360,"duration":1.5})",
         1},
        {"video, whole seconds, no width", long_video,
         R"({"mime":"video/mp4","kind":"video","name":"clip.mp4","size":5,"width":null,"height":360,"duration":12.0})",
         1},
        {"voice", voice,
         R"({"mime":"audio/mp4","kind":"voice","name":"voice.m4a","size":2,"duration":2.5,"waveform":[0,127,255]})",
         1},
        {"photo", shot,
         R"({"mime":"image/jpeg","kind":"photo","name":"Изображение","size":4,"width":1600,"height":1200})",
         0},
        {"file, escapes only what JSON needs", file,
         R"({"mime":"application/octet-stream","kind":"file","name":"отчёт \"итог\"\\\u0001.pdf","size":0,"width":null,"height":null})",
         1},
    };
    for (const auto &c : cases) {
        const auto core = c.record.into_core();
        EXPECT_EQ(core.meta, c.meta) << c.what;
        EXPECT_EQ(core.kind, c.kind) << c.what;
        EXPECT_EQ(core.id, c.record.upload_id) << c.what;
        EXPECT_EQ(core.bytes, c.record.bytes) << c.what;
    }
}

TEST(Intake, NamesAndExtensions) {
    struct Name {
        std::string path;
        QString name;
        std::optional<QString> ext;
        bool bad;
    };
    // The letter takes two bytes in UTF-8. One more `x` makes 241 bytes, which is refused though
    // it is only 121 characters: the limit counts bytes.
    const QString long_ok = QString(120, QChar(0x0436)); // 240 bytes
    // An absent extension and an empty one differ: `.png` has none, since its only dot comes
    // first, while `a.` has an empty one. Extensions come out in lower case, but the name keeps
    // its capitals. Control characters and marks that change the text direction are refused; a
    // byte that is not valid UTF-8 is replaced and the name accepted.
    const Name cases[] = {
        {"/tmp/Отчёт.PDF", "Отчёт.PDF", "pdf", false},
        {"/tmp/IMG.JPG", "IMG.JPG", "jpg", false},
        {"/tmp/.png", ".png", std::nullopt, false},
        {"/tmp/a.", "a.", "", false},
        {"/tmp/archive.tar.gz", "archive.tar.gz", "gz", false},
        {"/tmp/up/..", "file", std::nullopt, false},
        {"/tmp/dir/", "dir", std::nullopt, false},
        {"/tmp/ . ", " . ", " ", true},
        {"/tmp/" + long_ok.toStdString(), long_ok, std::nullopt, false},
        {"/tmp/" + long_ok.toStdString() + "x", long_ok + "x", std::nullopt, true},
        {"/tmp/evil\u202Egpj.exe", QString::fromUtf8("evil\u202Egpj.exe"), "exe", true},
        {"/tmp/iso\u2066x", QString::fromUtf8("iso\u2066x"), std::nullopt, true},
        {"/tmp/tab\tname", "tab\tname", std::nullopt, true},
        {"/tmp/c1\u0085", QString::fromUtf8("c1\u0085"), std::nullopt, true},
        {"/tmp/back\\slash", "back\\slash", std::nullopt, true},
        {"/tmp/bad\xff", QString::fromUtf8("bad\xef\xbf\xbd"), std::nullopt, false},
        {"/tmp/   ", "   ", std::nullopt, true},
    };
    for (const auto &c : cases) {
        const QString name = file_name(c.path);
        // The extension and the verdict are taken from the name that comes out, not from the path.
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(extension(name), c.ext) << c.path;
        EXPECT_EQ(bad_name(name), c.bad) << c.path;
    }
    // Checked directly, because `file_name` turned the path ending in `..` above into `file`.
    EXPECT_TRUE(bad_name(".."));
    EXPECT_TRUE(bad_name(""));
}

TEST(Intake, EachFileGivesOneOutcomeInOrder) {
    Files files;
    const std::string jpeg = encoded(split_picture(64, 48, 10), "JPEG");
    // The checks below go by position in this list, so a new path belongs at the end, or the
    // numbers after it must change.
    const QStringList paths = {
        files.put("IMG_1.JPG", jpeg),
        files.put("exact.bin", std::string(kMostFileBytes, 'x')),
        files.put("over.bin", std::string(kMostFileBytes + 1, 'x')),
        files.put("empty.txt", ""),
        files.put("fake.jpg", std::string(kMostFileBytes + 1, 'j')),
        files.put("empty.jpg", ""),
        files.put("anim.gif", encoded(split_picture(8, 8, 4), "PNG")),
        files.put("broken.mov", "not a film"),
        files.put("clip.mp4", std::string(wemb_demo::assets::encore_mp4())),
        files.put(".png", jpeg),
        files.dir.filePath("gone.pdf"),
        files.dir.filePath("bad\u202Ename.txt"),
    };
    auto out = take_in(paths);
    ASSERT_EQ(out.size(), std::size_t(paths.size()));
    // A success gives an empty text here, so a file accepted by mistake fails the comparison
    // instead of the test reading an error that is not there.
    auto error_of = [&](int i) { return out[std::size_t(i)] ? QString() : out[std::size_t(i)].error(); };

    ASSERT_TRUE(out[0]) << "a capital JPG is tried as a photo";
    EXPECT_TRUE(out[0]->photo);
    EXPECT_EQ(out[0]->name, "IMG_1.JPG");
    ASSERT_TRUE(out[1]) << "exactly 10 MiB is accepted";
    EXPECT_FALSE(out[1]->photo);
    EXPECT_EQ(out[1]->bytes.size(), kMostFileBytes);
    EXPECT_EQ(error_of(2), "Максимальный размер вложения — 10 МБ.");
    EXPECT_EQ(error_of(3), "Файл «empty.txt» пуст.");
    EXPECT_EQ(error_of(4), "Максимальный размер вложения — 10 МБ.")
        << "a photo that does not decode is a file";
    EXPECT_EQ(error_of(5), "Файл «empty.jpg» пуст.");
    // The file holds a PNG that would decode; its extension alone keeps it from being a photo.
    ASSERT_TRUE(out[6]);
    EXPECT_FALSE(out[6]->photo) << "a gif is never a photo";
    ASSERT_TRUE(out[7]);
    EXPECT_FALSE(out[7]->mime) << "a mov that cannot be probed is a plain file";
    ASSERT_TRUE(out[8]);
    EXPECT_EQ(out[8]->mime, "video/mp4");
    EXPECT_EQ(out[8]->width, 540u);
    EXPECT_EQ(out[8]->height, 720u);
    EXPECT_EQ(out[8]->duration_ms, 5000u);
    // The bytes are a good JPEG, so again the name decides and not the content.
    ASSERT_TRUE(out[9]);
    EXPECT_FALSE(out[9]->photo) << "a dot and png has no extension";
    EXPECT_EQ(error_of(10), "Не удалось прочитать «gone.pdf».");
    // This file was never written. Getting the text about the name, and not the one about reading,
    // shows that the name is checked before the file is opened.
    EXPECT_EQ(error_of(11), "Недопустимое имя файла.");
    EXPECT_NE(out[0]->upload_id, out[1]->upload_id);
}

TEST(Intake, ThirteenDroppedFilesFillTheTrayWithTenAndThreeNotices) {
    shell::testing::Offline offline;
    shell::Shell &shell = *offline.shell;
    // Refusals do not come back from `attach`; they are announced through the store's failure
    // signal, which the spy collects in order.
    QSignalSpy notices(offline.store.get(), &store::Store::failure);
    Files files;
    QStringList paths;
    for (int i = 0; i < 13; ++i)
        paths.push_back(files.put(QStringLiteral("f%1.txt").arg(i), "file " + std::to_string(i)));
    // A refusal among good files shows its notice and the others still come in order.
    paths.insert(2, files.put("nothing.txt", ""));
    wemb::shell::composer::Composer::of(shell).attach(paths);
    // Four notices are due: one for the empty file and three for the good files beyond the tenth.
    // The work ends after `attach` has returned, so the test has to wait for them.
    ASSERT_TRUE(shell::testing::until([&] { return notices.size() == 4; }));
    ASSERT_EQ(wemb::shell::composer::Composer::of(shell).tray().size(), shell::composer::Composer::kTraySize);
    for (std::size_t i = 0; i < wemb::shell::composer::Composer::of(shell).tray().size(); ++i)
        EXPECT_EQ(wemb::shell::composer::Composer::of(shell).tray()[i].name,
                  QStringLiteral("f%1.txt").arg(i).toStdString());
    // The empty file stands third in the list, ahead of the files that find the tray full, so its
    // notice comes first. It takes no place in the tray, which still holds f0 to f9.
    EXPECT_EQ(notices[0][0].toString(), "Файл «nothing.txt» пуст.");
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(notices[i][0].toString(), "Не больше 10 вложений за раз");

    // Removing a position that is no longer there does nothing; a valid one moves the rest up.
    wemb::shell::composer::Composer::of(shell).remove_tray(10);
    wemb::shell::composer::Composer::of(shell).remove_tray(-1);
    EXPECT_EQ(wemb::shell::composer::Composer::of(shell).tray().size(), 10u);
    // This also makes room: with nine items left, the picture pasted below still fits under the
    // limit of ten.
    wemb::shell::composer::Composer::of(shell).remove_tray(0);
    ASSERT_EQ(wemb::shell::composer::Composer::of(shell).tray().size(), 9u);
    EXPECT_EQ(wemb::shell::composer::Composer::of(shell).tray()[0].name, "f1.txt");

    // A pasted picture comes as a photo named "Изображение".
    wemb::shell::composer::Composer::of(shell).pasted(
        QByteArray::fromStdString(encoded(split_picture(20, 20, 10), "PNG")));
    ASSERT_TRUE(shell::testing::until(
        [&] { return wemb::shell::composer::Composer::of(shell).tray().size() == 10; }));
    EXPECT_TRUE(wemb::shell::composer::Composer::of(shell).tray().back().photo);
    EXPECT_EQ(wemb::shell::composer::Composer::of(shell).tray().back().name, "Изображение");
}

TEST(Intake, TheChooserAndDroppedAddressesFeedTheTray) {
    Files files;
    const QString path = files.put("конспект.txt", "x");
    QString prompt;
    shell::ShellContext context;
    // Stands in for the system's file dialog: it notes the title and answers at once, before
    // `choose_files` returns. It holds `path` and `prompt` by reference, so both are declared
    // before the shell that may call it.
    context.pick_files = [&](QString asked, shell::ShellContext::Pick,
                             std::function<void(QStringList)> chosen) {
        prompt = asked;
        chosen({path});
    };
    shell::testing::Offline offline(context);
    shell::Shell &shell = *offline.shell;
    wemb::shell::composer::Composer::of(shell).choose_files();
    EXPECT_EQ(prompt, "Прикрепить");
    ASSERT_TRUE(
        shell::testing::until([&] { return wemb::shell::composer::Composer::of(shell).tray().size() == 1; }));
    // Only local files are taken from a drop.
    wemb::shell::composer::Composer::of(shell).attach_urls(
        {QUrl::fromLocalFile(path), QUrl(QStringLiteral("https://example.org/a.txt"))});
    // The same file was already chosen above, and the tray takes it a second time: repeated paths
    // are not merged.
    ASSERT_TRUE(
        shell::testing::until([&] { return wemb::shell::composer::Composer::of(shell).tray().size() == 2; }));
    // The wait ends as soon as two items are there. Settling first gives a wrongly accepted web
    // address the chance to show up as a third before the count is checked again.
    shell::testing::settle();
    EXPECT_EQ(wemb::shell::composer::Composer::of(shell).tray().size(), 2u);
    EXPECT_EQ(wemb::shell::composer::Composer::of(shell).tray()[1].name, "конспект.txt");
}

} // namespace
} // namespace wemb::attach
