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

std::uint32_t be16(std::string_view b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) << 8 | std::uint8_t(b[at + 1]);
}
std::uint32_t be32(std::string_view b, std::size_t at) {
    return be16(b, at) << 16 | be16(b, at + 2);
}
std::uint32_t le16(std::string_view b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8;
}
std::uint32_t le24(std::string_view b, std::size_t at) {
    return le16(b, at) | std::uint32_t(std::uint8_t(b[at + 2])) << 16;
}

std::uint64_t area(QSize size) {
    return std::uint64_t(std::max(size.width(), 0)) * std::uint64_t(std::max(size.height(), 0));
}

// A PNG's header. The decoder reduces 8-bit colour or grey with alpha row by row, holding a picture of
// four bytes a pixel at most; anything else (16 bits a channel, interlaced, a palette, grey alone or
// under 8 bits) it decodes whole and then converts and reduces through a second copy of the whole: two
// of 8 bytes a pixel at 16 bits, else two of 4.
std::optional<Needs> png_needs(std::string_view b) {
    if (b.size() < 33 || b.substr(12, 4) != "IHDR")
        return std::nullopt;
    Needs n;
    n.stored = QSize(int(std::min<std::uint32_t>(be32(b, 16), 1u << 30)),
                     int(std::min<std::uint32_t>(be32(b, 20), 1u << 30)));
    const std::uint8_t depth = std::uint8_t(b[24]), colour = std::uint8_t(b[25]),
                       interlace = std::uint8_t(b[28]);
    const bool by_rows = depth == 8 && interlace == 0 && (colour == 2 || colour == 4 || colour == 6);
    n.memory = area(n.stored) * (by_rows ? 4 : depth == 16 ? 16 : 8);
    return n;
}

// A JPEG's frame and its scans, walked marker by marker. A picture of several scans keeps the
// coefficients of every component whole until the last one (two bytes each, in 8 × 8 blocks); a
// one-scan picture is decoded a band at a time, at the reduced scale the decoder can go down to (1/8).
std::optional<Needs> jpeg_needs(std::string_view b, std::uint32_t limit) {
    Needs n;
    std::uint64_t coefficients = 0;
    bool frame = false;
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        // Stray bytes between segments are passed over, as the decoder does.
        if (std::uint8_t(b[at]) != 0xFF) {
            ++at;
            continue;
        }
        const std::uint8_t marker = std::uint8_t(b[at + 1]);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD9)
            break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        const std::size_t length = be16(b, at + 2);
        if (length < 2 || at + 2 + length > b.size())
            return std::nullopt;
        const std::size_t body = at + 4;
        const bool sof =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof && !frame) {
            if (length < 8)
                return std::nullopt;
            frame = true;
            const std::uint32_t height = be16(b, body + 1), width = be16(b, body + 3);
            const std::size_t components = std::uint8_t(b[body + 5]);
            if (width == 0 || height == 0 || components == 0 || length < 8 + 3 * components)
                return std::nullopt;
            n.stored = QSize(int(width), int(height));
            std::uint32_t most_h = 1, most_v = 1;
            for (std::size_t c = 0; c < components; ++c) {
                const std::uint8_t factors = std::uint8_t(b[body + 7 + 3 * c]);
                most_h = std::max<std::uint32_t>(most_h, factors >> 4);
                most_v = std::max<std::uint32_t>(most_v, factors & 0x0F);
            }
            for (std::size_t c = 0; c < components; ++c) {
                const std::uint8_t factors = std::uint8_t(b[body + 7 + 3 * c]);
                const std::uint64_t h = std::max(1, factors >> 4), v = std::max(1, factors & 0x0F);
                // Whole blocks of whole MCUs.
                const std::uint64_t across = (width + 8 * most_h - 1) / (8 * most_h) * h;
                const std::uint64_t down = (height + 8 * most_v - 1) / (8 * most_v) * v;
                coefficients += across * down * 64 * 2;
            }
        }
        at += 2 + length;
        if (marker != 0xDA)
            continue;
        ++n.scans;
        // The entropy-coded data runs to the next marker that is neither a stuffed byte nor a restart.
        while (at + 1 < b.size()) {
            if (std::uint8_t(b[at]) == 0xFF) {
                const std::uint8_t next = std::uint8_t(b[at + 1]);
                if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7))
                    break;
            }
            ++at;
        }
    }
    if (!frame || n.scans == 0)
        return std::nullopt;
    // The band decoder's output at the smallest scale that still covers the limit.
    QSize out = n.stored;
    for (int d = 0; d < 3 && std::uint32_t(std::max(out.width(), out.height())) / 2 >= limit; ++d)
        out = QSize((out.width() + 1) / 2, (out.height() + 1) / 2);
    n.memory = area(out) * 4 + (n.scans > 1 ? coefficients : 0);
    return n;
}

// A GIF is drawn onto its logical screen, which the decoder holds twice (the picture and what a frame
// leaves behind); a frame may reach past the screen, and the first one's place counts too.
std::optional<Needs> gif_needs(std::string_view b) {
    if (b.size() < 13)
        return std::nullopt;
    QSize screen(int(le16(b, 6)), int(le16(b, 8)));
    std::size_t at = 13;
    if (std::uint8_t(b[10]) & 0x80)
        at += 3u << ((std::uint8_t(b[10]) & 0x07) + 1);
    while (at < b.size()) {
        const std::uint8_t block = std::uint8_t(b[at]);
        if (block == 0x2C) {
            if (at + 9 > b.size())
                return std::nullopt;
            screen = screen.expandedTo(
                QSize(int(le16(b, at + 1) + le16(b, at + 5)), int(le16(b, at + 3) + le16(b, at + 7))));
            break;
        }
        if (block != 0x21 || at + 2 > b.size())
            break;
        // An extension: its label, then sub-blocks until one of length 0.
        at += 2;
        while (at < b.size() && b[at] != 0)
            at += 1 + std::uint8_t(b[at]);
        ++at;
    }
    if (screen.isEmpty())
        return std::nullopt;
    Needs n;
    n.stored = screen;
    n.memory = area(screen) * 4 * 2;
    return n;
}

// A WebP's canvas, of its extended header when it has one: an animation is composed on a canvas beside
// the frame being decoded and the picture handed out; a still picture is decoded whole.
std::optional<Needs> webp_needs(std::string_view b) {
    if (b.size() < 30)
        return std::nullopt;
    const std::string_view chunk = b.substr(12, 4);
    Needs n;
    bool animated = false;
    if (chunk == "VP8X") {
        animated = (std::uint8_t(b[20]) & 0x02) != 0;
        n.stored = QSize(int(le24(b, 24) + 1), int(le24(b, 27) + 1));
    } else if (chunk == "VP8 ") {
        n.stored = QSize(int(le16(b, 26) & 0x3FFF), int(le16(b, 28) & 0x3FFF));
    } else if (chunk == "VP8L") {
        if (std::uint8_t(b[20]) != 0x2F)
            return std::nullopt;
        const std::uint32_t bits = le16(b, 21) | le16(b, 23) << 16;
        n.stored = QSize(int((bits & 0x3FFF) + 1), int(((bits >> 14) & 0x3FFF) + 1));
    } else {
        return std::nullopt;
    }
    if (n.stored.isEmpty())
        return std::nullopt;
    n.memory = area(n.stored) * 4 * (animated ? 4 : 2);
    return n;
}

// The bytes as a device that fails its reads once the stop is set: a decoder then ends where it is.
class Stoppable final : public QBuffer {
public:
    Stoppable(QByteArray *data, Stop stop) : QBuffer(data), stop_(std::move(stop)) {}

protected:
    qint64 readData(char *data, qint64 size) override {
        if (stop_ && stop_->load(std::memory_order_relaxed))
            return -1;
        return QBuffer::readData(data, size);
    }

private:
    Stop stop_;
};

} // namespace

std::optional<Needs> needs_of(std::string_view bytes, std::uint32_t limit) {
    const char *format = format_of(bytes);
    if (format == nullptr)
        return std::nullopt;
    std::optional<Needs> n;
    if (std::string_view(format) == "png")
        n = png_needs(bytes);
    else if (std::string_view(format) == "jpeg")
        n = jpeg_needs(bytes, limit);
    else if (std::string_view(format) == "gif")
        n = gif_needs(bytes);
    else
        n = webp_needs(bytes);
    // The reduced picture and its upright copy beside the decoder's own.
    if (n)
        n->memory += 2 * area(fitted(n->stored, limit)) * 4;
    return n;
}

bool Budget::take(std::uint64_t bytes, const Stop &stop) {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return (stop && stop->load()) || held_ == 0 || held_ + bytes <= total_; });
    if (stop && stop->load())
        return false;
    held_ += bytes;
    return true;
}

void Budget::give(std::uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        held_ -= std::min(held_, bytes);
    }
    freed_.notify_all();
}

std::uint64_t Budget::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

void Budget::wake() {
    { std::lock_guard lock(mutex_); }
    freed_.notify_all();
}

Budget &peer_budget() {
    static Budget budget(kMemoryLimit);
    return budget;
}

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

std::optional<QImage> decode(std::string_view bytes, std::uint32_t limit, const Stop &stop, Budget *budget) {
    if (format_of(bytes) == nullptr || !complete(bytes))
        return std::nullopt;
    // What the decoder will allocate and how long it will go, from the header, before it runs.
    const auto needs = needs_of(bytes, limit);
    if (!needs || needs->memory > kMemoryLimit || needs->scans > kMostScans ||
        std::uint64_t(needs->scans) * area(needs->stored) > kMostScanPixels)
        return std::nullopt;
    if (budget && !budget->take(needs->memory, stop))
        return std::nullopt;
    struct Held {
        Budget *budget;
        std::uint64_t bytes;
        ~Held() {
            if (budget)
                budget->give(bytes);
        }
    } held{budget, needs->memory};
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    Stoppable buffer(&data, stop);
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
    if (image.isNull() || (stop && stop->load()))
        return std::nullopt;
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace wemb::pictures
