#include "transfer/picture.hpp"
#include "transfer/prepare.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

std::optional<std::string> encode_jpeg(const QImage &image, int quality) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", std::clamp(quality, 1, 100))) {
        return std::nullopt;
    }
    return std::string(out.constData(), static_cast<std::size_t>(out.size()));
}

} // namespace

namespace wemb::attach {

std::expected<Picture, std::string> decode(std::span<const std::uint8_t> bytes) {
    return decode_with(bytes, DecodeOptions{});
}

std::optional<std::string> jpeg(const Picture &picture, std::uint32_t width, std::uint32_t height,
                                int quality) {
    constexpr std::uint32_t most_side = 32'767;
    if (picture.width == 0 || picture.height == 0 || picture.width > most_side ||
        picture.height > most_side || width == 0 || height == 0 || width > most_side || height > most_side ||
        picture.rgba.size() < std::size_t{picture.width} * picture.height * 4) {
        return std::nullopt;
    }
    const QImage source(picture.rgba.data(), static_cast<int>(picture.width),
                        static_cast<int>(picture.height), static_cast<qsizetype>(picture.width) * 4,
                        QImage::Format_RGBA8888);
    const QImage scaled = source
                              .scaled(static_cast<int>(width), static_cast<int>(height),
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB888);
    if (scaled.isNull()) {
        return std::nullopt;
    }
    return encode_jpeg(scaled, quality);
}

} // namespace wemb::attach

namespace wemb::video {

namespace {

constexpr int io_buffer_size = 64 * 1024;

// Reads the input for FFmpeg's demuxer.
struct Source {
    const Input *input;
    std::uint64_t position = 0;

    std::uint64_t size() const {
        if (const auto *bytes = std::get_if<std::string>(input)) {
            return bytes->size();
        }
        return std::get<std::shared_ptr<Stream>>(*input)->size();
    }

    int read(std::uint8_t *buffer, int length) {
        if (position >= size()) {
            return AVERROR_EOF;
        }
        std::size_t got = 0;
        if (const auto *bytes = std::get_if<std::string>(input)) {
            got = std::min<std::uint64_t>(static_cast<std::uint64_t>(length), bytes->size() - position);
            std::memcpy(buffer, bytes->data() + position, got);
        } else {
            auto read = std::get<std::shared_ptr<Stream>>(*input)->read_at(
                position, std::span(buffer, static_cast<std::size_t>(length)));
            if (!read) {
                return AVERROR(EIO);
            }
            got = *read;
        }
        if (got == 0) {
            return AVERROR_EOF;
        }
        position += got;
        return static_cast<int>(got);
    }

    std::int64_t seek(std::int64_t offset, int whence) {
        const auto total = static_cast<std::int64_t>(size());
        if ((whence & AVSEEK_SIZE) != 0) {
            return total;
        }
        std::int64_t base = 0;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = static_cast<std::int64_t>(position);
            break;
        case SEEK_END:
            base = total;
            break;
        default:
            return -1;
        }
        const std::int64_t target = base + offset;
        if (target < 0) {
            return -1;
        }
        position = static_cast<std::uint64_t>(target);
        return target;
    }
};

struct Demuxer {
    AVIOContext *io = nullptr;
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    SwsContext *scaler = nullptr;

    ~Demuxer() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io != nullptr) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

// Opens the container that `source` reads, through our own reader, and reads its streams' information.
bool open_container(Demuxer &d, Source &source) {
    auto *buffer = static_cast<unsigned char *>(av_malloc(io_buffer_size));
    if (buffer == nullptr) {
        return false;
    }
    d.io = avio_alloc_context(
        buffer, io_buffer_size, 0, &source,
        [](void *opaque, std::uint8_t *out, int length) {
            return static_cast<Source *>(opaque)->read(out, length);
        },
        nullptr,
        [](void *opaque, std::int64_t offset, int whence) {
            return static_cast<Source *>(opaque)->seek(offset, whence);
        });
    if (d.io == nullptr) {
        av_free(buffer);
        return false;
    }
    d.format = avformat_alloc_context();
    if (d.format == nullptr) {
        return false;
    }
    d.format->pb = d.io;
    d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&d.format, nullptr, nullptr, nullptr) < 0) {
        return false; // the context is freed by the failed open
    }
    return avformat_find_stream_info(d.format, nullptr) >= 0;
}

// Even, at least 2, and the longer side at most `most`.
std::pair<int, int> fitted(int width, int height, std::uint32_t most) {
    double w = width;
    double h = height;
    const double longer = std::max(w, h);
    if (longer > most) {
        w = w * most / longer;
        h = h * most / longer;
    }
    auto even = [](double v) { return std::max(2, static_cast<int>(v / 2.0 + 0.5) * 2); };
    return {even(w), even(h)};
}

} // namespace

std::optional<Frame> probe_input(const Input &input, std::uint32_t most) {
    Source source{&input};
    Demuxer d;
    if (!open_container(d, source)) {
        return std::nullopt;
    }
    const AVCodec *decoder = nullptr;
    const int stream = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0 || decoder == nullptr) {
        return std::nullopt;
    }
    d.codec = avcodec_alloc_context3(decoder);
    if (d.codec == nullptr ||
        avcodec_parameters_to_context(d.codec, d.format->streams[stream]->codecpar) < 0 ||
        avcodec_open2(d.codec, decoder, nullptr) < 0) {
        return std::nullopt;
    }
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    if (d.packet == nullptr || d.frame == nullptr) {
        return std::nullopt;
    }
    bool got = false;
    bool draining = false;
    while (!got) {
        if (!draining) {
            const int read = av_read_frame(d.format, d.packet);
            if (read < 0) {
                draining = true;
                avcodec_send_packet(d.codec, nullptr);
            } else {
                const bool ours = d.packet->stream_index == stream;
                const int sent = ours ? avcodec_send_packet(d.codec, d.packet) : 0;
                av_packet_unref(d.packet);
                if (sent < 0 && sent != AVERROR(EAGAIN)) {
                    return std::nullopt;
                }
            }
        }
        const int received = avcodec_receive_frame(d.codec, d.frame);
        if (received == 0) {
            got = true;
        } else if (received == AVERROR_EOF || (draining && received != AVERROR(EAGAIN))) {
            return std::nullopt;
        } else if (received != AVERROR(EAGAIN)) {
            return std::nullopt;
        }
    }
    if (d.frame->width <= 0 || d.frame->height <= 0) {
        return std::nullopt;
    }
    const auto [width, height] = fitted(d.frame->width, d.frame->height, most);
    d.scaler = sws_getContext(d.frame->width, d.frame->height, static_cast<AVPixelFormat>(d.frame->format),
                              width, height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (d.scaler == nullptr) {
        return std::nullopt;
    }
    Frame out;
    out.width = static_cast<std::uint32_t>(width);
    out.height = static_cast<std::uint32_t>(height);
    out.bgra.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::uint8_t *planes[4] = {out.bgra.data(), nullptr, nullptr, nullptr};
    int strides[4] = {width * 4, 0, 0, 0};
    if (sws_scale(d.scaler, d.frame->data, d.frame->linesize, 0, d.frame->height, planes, strides) !=
        height) {
        return std::nullopt;
    }
    return out;
}

std::optional<Description> describe(const Input &input) {
    if (!probe_input(input, 320)) {
        return std::nullopt;
    }
    Source source{&input};
    Demuxer d;
    if (!open_container(d, source)) {
        return std::nullopt;
    }
    const int stream = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) {
        return std::nullopt;
    }
    const AVStream *video = d.format->streams[stream];
    Description out;
    if (d.format->duration != AV_NOPTS_VALUE && d.format->duration > 0) {
        out.seconds = static_cast<double>(d.format->duration) / AV_TIME_BASE;
    } else if (video->duration != AV_NOPTS_VALUE && video->duration > 0) {
        out.seconds = static_cast<double>(video->duration) * av_q2d(video->time_base);
    }
    if (video->codecpar->width <= 0 || video->codecpar->height <= 0) {
        return std::nullopt;
    }
    out.width = static_cast<std::uint32_t>(video->codecpar->width);
    out.height = static_cast<std::uint32_t>(video->codecpar->height);
    return out;
}

std::optional<std::string> jpeg(const Frame &frame, int quality) {
    constexpr std::uint32_t most_side = 32'767;
    if (frame.width == 0 || frame.height == 0 || frame.width > most_side || frame.height > most_side ||
        frame.bgra.size() < std::size_t{frame.width} * frame.height * 4) {
        return std::nullopt;
    }
    // Format_RGB32 is 0xffRRGGBB in memory order B, G, R, A on little-endian machines.
    const QImage image(frame.bgra.data(), static_cast<int>(frame.width), static_cast<int>(frame.height),
                       static_cast<qsizetype>(frame.width) * 4, QImage::Format_RGB32);
    return encode_jpeg(image.convertToFormat(QImage::Format_RGB888), quality);
}

} // namespace wemb::video
