#include "ui-tools/picture_decode.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace wemb::pictures {

namespace {

bool swaps_sides(QImageIOHandler::Transformations t) {
    return t.testFlag(QImageIOHandler::TransformationRotate90);
}
// A JPEG's last scan must end with the end-of-image marker and a PNG must hold its end chunk: the
// decoders fill a cut-off picture with grey rather than fail.
bool complete(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xD8")) {
        const auto scan = bytes.rfind("\xFF\xDA");
        return scan != std::string_view::npos && bytes.find("\xFF\xD9", scan) != std::string_view::npos;
    }
    if (bytes.starts_with("\x89PNG"))
        return bytes.find("IEND") != std::string_view::npos;
    return true;
}

} // namespace

const char *format_of(std::string_view bytes) {
    if (bytes.starts_with("\x89PNG\r\n\x1A\n"))
        return "png";
    if (bytes.starts_with("\xFF\xD8\xFF"))
        return "jpeg";
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a"))
        return "gif";
    if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP")
        return "webp";
    return nullptr;
}

void choose_decoder(QImageReader &reader, std::string_view bytes) {
    const char *format = format_of(bytes);
    if (format == nullptr) {
        reader.setDecideFormatFromContent(true);
        return;
    }
    reader.setFormat(format);
    reader.setAutoDetectImageFormat(false);
}

QSize fitted(QSize size, std::uint32_t limit) {
    const auto longest = std::uint32_t(std::max(size.width(), size.height()));
    if (size.isEmpty() || longest <= limit)
        return size;
    const double r = std::min(double(limit) / size.width(), double(limit) / size.height());
    return {std::max(1, int(std::lround(size.width() * r))),
            std::max(1, int(std::lround(size.height() * r)))};
}

std::optional<QImage> decode(std::string_view bytes, std::uint32_t limit) {
    if (format_of(bytes) == nullptr || !complete(bytes))
        return std::nullopt;
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    choose_decoder(reader, bytes);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(int(kMemoryLimit / (1024 * 1024)));
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty())
        return std::nullopt;
    // Width × height × 4 in 64 bits, against the limit, before the decoder allocates anything.
    const std::uint64_t pixels = std::uint64_t(stored.width()) * std::uint64_t(stored.height());
    if (pixels > kMemoryLimit / 4)
        return std::nullopt;
    // The reduction happens on the stored picture, the turn after it; a turn by 90 degrees swaps sides,
    // which the square limit does not mind.
    const QImageIOHandler::Transformations turn = reader.transformation();
    const QSize upright = swaps_sides(turn) ? stored.transposed() : stored;
    const QSize target = fitted(upright, limit);
    if (target != upright)
        reader.setScaledSize(swaps_sides(turn) ? target.transposed() : target);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace wemb::pictures
