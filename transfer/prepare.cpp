/*
 * Turns picture files into pixels and pixels into JPEG bytes. Qt decodes under a memory limit into
 * tightly packed RGBA; rgb_of then drops the alpha, and crop and lanczos3 work on the RGB result
 * before libjpeg encodes it. libjpeg reports an error by a long jump, which shapes how the
 * encoder's state is laid out. Decoding and encoding failures come back as text, and nothing is
 * kept between calls.
 */
#include "transfer/prepare.hpp"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <jpeglib.h>

#include "base/text.hpp"

namespace wemb::attach {

// Both products are checked, since a wrapped one could look small enough. At the default limit
// 16384 × 8192 pixels take exactly 536,870,912 bytes and still pass; one more row does not.
bool within_limit(std::uint64_t width, std::uint64_t height, std::uint64_t limit) {
    std::uint64_t pixels = 0;
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(width, height, &pixels) || __builtin_mul_overflow(pixels, 4u, &bytes))
        return false;
    return bytes <= limit;
}

namespace {

// "a.tar.PNG" gives "png". A name without a dot, one ending in a dot and one whose only dot comes
// first, such as ".png", give an empty string.
std::string lower_extension(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return wemb_base::ascii_lower(name.substr(dot + 1));
}

// Qt's plugin names for the extensions that name a format.
QByteArray format_of_extension(std::string_view name) {
    const std::string ext = lower_extension(name);
    if (ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "jfif")
        return "jpeg";
    if (ext == "tif")
        return "tiff";
    if (ext == "pnm")
        return "ppm";
    if (ext == "icb" || ext == "vda" || ext == "vst")
        return "tga";
    // Other extensions pass unchanged, and one that Qt has no reader for fails later at canRead.
    // An empty result tells decode_with to make no second try.
    return QByteArray::fromStdString(ext);
}

// One try at decoding, by content when `format` is empty, else by the named format. Qt's limit is
// the byte limit in whole MiB plus one: 512 MiB becomes 513, and a limit below 1 MiB becomes 1
// instead of 0, which Qt takes as no limit.
std::expected<QImage, std::string> read_with(QBuffer &buffer, const QByteArray &format,
                                             const DecodeOptions &options) {
    // An earlier try may have left the position past the start.
    buffer.seek(0);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(format.isEmpty());
    reader.setAutoTransform(options.upright);
    // Qt's own limit, in MiB, is the last guard for formats that tell no size before decoding.
    reader.setAllocationLimit(int(std::min<std::uint64_t>(options.limit / (1024 * 1024) + 1, 1u << 30)));
    if (!reader.canRead())
        return std::unexpected(std::string("the picture's format is not known"));
    // This size comes from the header, before any pixels are allocated. It is invalid when the
    // format does not tell it, and then the check after decoding decides.
    const QSize size = reader.size();
    if (size.isValid() &&
        !within_limit(std::uint64_t(size.width()), std::uint64_t(size.height()), options.limit))
        return std::unexpected(std::string("the picture is larger than the memory limit"));
    QImage image = reader.read();
    if (image.isNull())
        return std::unexpected(reader.errorString().toStdString());
    if (!within_limit(std::uint64_t(image.width()), std::uint64_t(image.height()), options.limit))
        return std::unexpected(std::string("the picture is larger than the memory limit"));
    return image;
}

} // namespace

// The content is tried first and the extension of `options.name` only after that fails. When both
// fail, the text is that of the second try.
std::expected<Picture, std::string> decode_with(std::span<const std::uint8_t> bytes,
                                                const DecodeOptions &options) {
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return std::unexpected(std::string("the picture file is too long"));
    // The array borrows the caller's bytes without copying; they need to last only for this call.
    QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    auto image = read_with(buffer, {}, options);
    if (!image && !options.name.empty()) {
        const QByteArray format = format_of_extension(options.name);
        if (!format.isEmpty())
            image = read_with(buffer, format, options);
    }
    if (!image)
        return std::unexpected(image.error());
    // This format stores red, green, blue, alpha in that byte order on any machine, with colours
    // not multiplied by alpha.
    const QImage rgba = image->convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull())
        return std::unexpected(std::string("the picture does not convert"));
    Picture picture;
    picture.width = static_cast<std::uint32_t>(rgba.width());
    picture.height = static_cast<std::uint32_t>(rgba.height());
    // Rows are copied one by one because Qt decides the distance between its own lines, while
    // Picture has no gaps.
    const std::size_t row = std::size_t{picture.width} * 4;
    picture.rgba.resize(row * picture.height);
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(picture.rgba.data() + row * std::size_t(y), rgba.constScanLine(y), row);
    return picture;
}

// Pixel 2 moves from bytes 8 to 10 into bytes 6 to 8. When `rgba` is shorter than the size says,
// the remaining pixels stay black.
Rgb rgb_of(const Picture &picture) {
    Rgb out{picture.width, picture.height, {}};
    const std::size_t count = std::size_t{picture.width} * picture.height;
    out.pixels.resize(count * 3);
    for (std::size_t i = 0; i < count && i * 4 + 3 < picture.rgba.size(); ++i)
        std::memcpy(&out.pixels[i * 3], &picture.rgba[i * 4], 3);
    return out;
}

// Nothing is checked here, so the caller keeps the part inside. Cropping at (2, 1) from a picture
// 10 wide starts reading at byte (1 × 10 + 2) × 3 = 36.
Rgb crop(const Rgb &picture, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    Rgb out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 3)};
    for (std::uint32_t row = 0; row < height; ++row)
        std::memcpy(&out.pixels[std::size_t{row} * width * 3],
                    &picture.pixels[(std::size_t{y + row} * picture.width + x) * 3], std::size_t{width} * 3);
    return out;
}

namespace {

// The weight at a distance in source pixels: 1 at 0, about 0.61 at 0.5, 0 at 1 and 2, and 0 from 3
// on. Near 0 the formula would divide zero by zero, hence the early return.
double lanczos(double x) {
    constexpr double lobes = 3.0;
    x = std::fabs(x);
    if (x < 1e-9)
        return 1.0;
    if (x >= lobes)
        return 0.0;
    const double px = std::numbers::pi * x;
    return lobes * std::sin(px) * std::sin(px / lobes) / (px * px);
}

// For each target position: the first source position and the weights from there on.
struct Taps {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> count;
    // One flat table: the weights of position i start at i × stride, and only the first count[i]
    // of them are used.
    std::vector<double> weights;
    std::size_t stride = 0;
};

// Shrinking 100 to 50 gives scale 2, support 6 and stride 14. Position 10 has its centre at 21 and
// takes the 12 source pixels from 15 to 26; position 0 has its centre at 1 and, cut off at the
// edge, takes the 7 from 0 to 6.
Taps taps(std::uint32_t from, std::uint32_t to) {
    const double scale = double(from) / double(to);
    // Shrinking widens the filter so that no source pixel is skipped; enlarging keeps its plain
    // reach of 3.
    const double stretch = std::max(1.0, scale);
    const double support = 3.0 * stretch;
    Taps t;
    // Rounding the window outwards adds less than 2 to its width, so the stride holds any window.
    t.stride = std::size_t(std::ceil(support * 2)) + 2;
    t.first.resize(to);
    t.count.resize(to);
    t.weights.assign(std::size_t{to} * t.stride, 0.0);
    for (std::uint32_t i = 0; i < to; ++i) {
        const double centre = (i + 0.5) * scale;
        const auto lo = std::uint32_t(std::max(0.0, std::floor(centre - support)));
        const auto hi = std::uint32_t(std::min(double(from), std::ceil(centre + support)));
        double total = 0;
        std::uint32_t n = 0;
        for (std::uint32_t s = lo; s < hi && n < t.stride; ++s, ++n) {
            const double w = lanczos((s + 0.5 - centre) / stretch);
            t.weights[i * t.stride + n] = w;
            total += w;
        }
        // Weights that sum to 1 keep a flat area at its value, also at the edges where part of the
        // window is missing.
        if (total != 0)
            for (std::uint32_t k = 0; k < n; ++k)
                t.weights[i * t.stride + k] /= total;
        t.first[i] = lo;
        t.count[i] = n;
    }
    return t;
}

// The filter has negative weights, so sums near sharp edges can leave the byte range: -7.4 becomes
// 0 and 260 becomes 255.
std::uint8_t to_byte(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0l, 255l));
}

} // namespace

// The filter works on each axis by itself, so two passes of a few taps replace one large square
// window. `middle` has the new width and the old height. An unchanged size returns a plain copy.
Rgb lanczos3(const Rgb &picture, std::uint32_t width, std::uint32_t height) {
    if (width == picture.width && height == picture.height)
        return picture;
    const Taps across = taps(picture.width, width);
    const Taps down = taps(picture.height, height);
    // Across first, into a buffer that keeps the fractions, then down.
    std::vector<float> middle(std::size_t{width} * picture.height * 3);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        const std::uint8_t *row = &picture.pixels[std::size_t{y} * picture.width * 3];
        float *out = &middle[std::size_t{y} * width * 3];
        for (std::uint32_t x = 0; x < width; ++x) {
            double sum[3] = {0, 0, 0};
            const double *w = &across.weights[x * across.stride];
            const std::uint8_t *p = row + std::size_t{across.first[x]} * 3;
            for (std::uint32_t k = 0; k < across.count[x]; ++k, p += 3)
                for (int c = 0; c < 3; ++c)
                    sum[c] += w[k] * p[c];
            for (int c = 0; c < 3; ++c)
                out[x * 3 + c] = float(sum[c]);
        }
    }
    Rgb out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 3)};
    const std::size_t line = std::size_t{width} * 3;
    // The downward pass adds up whole rows, so it reads `middle` in memory order. Values are
    // rounded and clamped only once the sum is complete.
    std::vector<double> sum(line);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0);
        const double *w = &down.weights[y * down.stride];
        for (std::uint32_t k = 0; k < down.count[y]; ++k) {
            const float *src = &middle[std::size_t{down.first[y] + k} * line];
            for (std::size_t i = 0; i < line; ++i)
                sum[i] += w[k] * src[i];
        }
        for (std::size_t i = 0; i < line; ++i)
            out.pixels[std::size_t{y} * line + i] = to_byte(sum[i]);
    }
    return out;
}

namespace {

struct Failure {
    // Must stay the first member: on_error casts libjpeg's pointer to the manager back to the
    // Failure around it.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's own handler, which ends the process. It must not return, as the library does
// not expect to go on after an error; it jumps back to setjmp in run.
[[noreturn]] void on_error(j_common_ptr info) {
    auto *failure = reinterpret_cast<Failure *>(info->err);
    (*info->err->format_message)(info, failure->text);
    std::longjmp(failure->jump, 1);
}

// The encoder's state lives here, outside the frame that longjmp leaves.
struct Encoder {
    jpeg_compress_struct info{};
    Failure failure{};
    unsigned char *buffer = nullptr;
    unsigned long length = 0;
    // `info` starts zeroed, so destroying it is harmless even when creation failed. The output
    // comes from malloc inside libjpeg, hence free.
    ~Encoder() {
        jpeg_destroy_compress(&info);
        std::free(buffer);
    }
};

// A library error arrives as a second return from setjmp, with 1. Keep objects with destructors
// out of this function, since the jump would skip them.
bool run(Encoder &e, const Rgb &picture, int quality) {
    if (setjmp(e.failure.jump) != 0)
        return false;
    jpeg_create_compress(&e.info);
    // A null buffer of length 0 makes libjpeg allocate and grow the output itself.
    jpeg_mem_dest(&e.info, &e.buffer, &e.length);
    e.info.image_width = picture.width;
    e.info.image_height = picture.height;
    e.info.input_components = 3;
    e.info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space and overwrite quality and sampling, so they
    // come after the first and before the others.
    jpeg_set_defaults(&e.info);
    jpeg_set_quality(&e.info, std::clamp(quality, 1, 100), TRUE);
    // The defaults would store the colour channels at half resolution both ways; factors of 1 keep
    // them full.
    for (int c = 0; c < 3; ++c) {
        e.info.comp_info[c].h_samp_factor = 1;
        e.info.comp_info[c].v_samp_factor = 1;
    }
    e.info.optimize_coding = FALSE;
    e.info.write_JFIF_header = TRUE;
    jpeg_start_compress(&e.info, TRUE);
    const std::size_t row = std::size_t{picture.width} * 3;
    while (e.info.next_scanline < e.info.image_height) {
        // libjpeg's row type is not const, but the encoder only reads the row. Each write advances
        // next_scanline, which ends the loop.
        JSAMPROW line = const_cast<JSAMPROW>(&picture.pixels[e.info.next_scanline * row]);
        jpeg_write_scanlines(&e.info, &line, 1);
    }
    jpeg_finish_compress(&e.info);
    return true;
}

} // namespace

// The length is checked as well as the size, because run reads width × 3 bytes for every row.
std::expected<std::string, std::string> baseline_jpeg(const Rgb &picture, int quality) {
    if (picture.width == 0 || picture.height == 0 || picture.width > JPEG_MAX_DIMENSION ||
        picture.height > JPEG_MAX_DIMENSION ||
        picture.pixels.size() < std::size_t{picture.width} * picture.height * 3)
        return std::unexpected(std::string("the picture has no size a JPEG file can hold"));
    Encoder e;
    // Creating the encoder can already fail, so the handlers are set before run. jpeg_std_error
    // fills in all of them, so error_exit is replaced after it.
    e.info.err = jpeg_std_error(&e.failure.manager);
    e.failure.manager.error_exit = on_error;
    if (!run(e, picture, quality))
        return std::unexpected(std::string(e.failure.text));
    return std::string(reinterpret_cast<const char *>(e.buffer), e.length);
}

// The caller's order decides. With qualities 90, 80, 70, a `most` of 100,000 and lengths 140,000
// and 95,000, it returns 80 and never tries 70. An empty list gives none.
std::expected<std::optional<Encoded>, std::string> first_within(std::span<const int> qualities,
                                                                std::size_t most, const Encode &encode) {
    for (int q : qualities) {
        auto bytes = encode(q);
        if (!bytes)
            return std::unexpected(std::move(bytes.error()));
        if (bytes->size() <= most)
            return Encoded{q, std::move(*bytes)};
    }
    return std::optional<Encoded>{};
}

} // namespace wemb::attach
