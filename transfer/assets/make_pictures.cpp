// Makes the built-in pictures of this folder (run make_pictures.sh). Each is 256 × 256 and must come
// out at an exact byte size: it is encoded below that size and then padded, a JPEG with comment
// segments after its JFIF header, a PNG with a text chunk before its end.
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QtEndian>

#include <cstdio>
#include <zlib.h>

namespace {

QImage draw(QColor top, QColor bottom, const QString &mark, bool round) {
    QImage image(256, 256, round ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 256, 256);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    if (round) {
        p.drawEllipse(8, 8, 240, 240);
    } else {
        p.drawRect(0, 0, 256, 256);
    }
    QFont font;
    font.setPixelSize(96);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 256, 256), Qt::AlignCenter, mark);
    return image;
}

QByteArray encode(const QImage &image, const char *format, int quality) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return out;
}

QByteArray padded_jpeg(const QImage &image, int want) {
    QByteArray bytes;
    for (int quality = 95; quality > 5; quality -= 5) {
        bytes = encode(image, "JPEG", quality);
        if (bytes.size() + 8 <= want) {
            break;
        }
    }
    int missing = want - static_cast<int>(bytes.size());
    QByteArray out = bytes.left(20); // SOI and the JFIF segment
    while (missing > 0) {
        int chunk = std::min(missing - 4, 65533);
        if (missing - chunk - 4 > 0 && missing - chunk - 4 < 4) {
            chunk -= 4;
        }
        out.append('\xff').append('\xfe');
        out.append(static_cast<char>((chunk + 2) >> 8)).append(static_cast<char>((chunk + 2) & 255));
        out.append(QByteArray(chunk, ' '));
        missing -= chunk + 4;
    }
    out.append(bytes.mid(20));
    return out;
}

QByteArray padded_png(const QImage &image, int want) {
    QByteArray bytes = encode(image, "PNG", -1);
    const int missing = want - static_cast<int>(bytes.size());
    const int text = missing - 12 - 8; // length, type and CRC around "Comment\0" and the spaces
    QByteArray data = QByteArray("Comment", 8) + QByteArray(text, ' ');
    QByteArray chunk;
    QByteArray length(4, 0);
    qToBigEndian<quint32>(static_cast<quint32>(data.size()), length.data());
    QByteArray typed = QByteArray("tEXt") + data;
    const auto crc =
        crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), static_cast<uInt>(typed.size()));
    QByteArray tail(4, 0);
    qToBigEndian<quint32>(static_cast<quint32>(crc), tail.data());
    chunk = length + typed + tail;
    const auto end = bytes.size() - 12; // the IEND chunk
    return bytes.left(end) + chunk + bytes.mid(end);
}

bool write(const char *name, const QByteArray &bytes, int want) {
    QFile file(name);
    if (bytes.size() != want || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "%s: %lld bytes, want %d\n", name, static_cast<long long>(bytes.size()), want);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    bool ok = true;
    // The people's pictures are drawn in their own person colour (the id's of the seven: 105 red, 104
    // violet), so that a face and the name beside it agree.
    ok &= write("person105.jpg",
                padded_jpeg(draw(QColor(0xff, 0x6b, 0x70), QColor(0xb8, 0x26, 0x2c), "MS", false), 18'231),
                18'231);
    ok &= write("person104.jpg",
                padded_jpeg(draw(QColor(0xd3, 0x7c, 0xeb), QColor(0x8a, 0x2e, 0xa6), "BW", false), 16'057),
                16'057);
    ok &= write("group.jpg",
                padded_jpeg(draw(QColor(0x3c, 0xc4, 0x8a), QColor(0x14, 0x7a, 0x52), "Г", false), 13'988),
                13'988);
    ok &= write("games.jpg",
                padded_jpeg(draw(QColor(0xa3, 0x5c, 0xff), QColor(0x5b, 0x22, 0xb0), "И", false), 14'233),
                14'233);
    ok &= write("club.jpg",
                padded_jpeg(draw(QColor(0xff, 0x5c, 0x8a), QColor(0xb0, 0x22, 0x4a), "К", false), 9'646),
                9'646);
    ok &= write("sticker1.png",
                padded_png(draw(QColor(0xff, 0xc8, 0x3c), QColor(0xff, 0x7a, 0x1d), "1", true), 86'718),
                86'718);
    ok &= write("sticker2.png",
                padded_png(draw(QColor(0x3c, 0xd2, 0xff), QColor(0x1d, 0x6a, 0xff), "2", true), 110'485),
                110'485);
    ok &= write("sticker3.png",
                padded_png(draw(QColor(0xff, 0x6a, 0x3c), QColor(0xd2, 0x1d, 0x3c), "3", true), 127'221),
                127'221);
    ok &= write("sticker4.png",
                padded_png(draw(QColor(0x8a, 0xff, 0x3c), QColor(0x2a, 0xb0, 0x1d), "4", true), 95'808),
                95'808);
    return ok ? 0 : 1;
}
