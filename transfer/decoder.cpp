// The media library's video decoding through FFmpeg (transfer/video.hpp's Source).
#include "transfer/engine.hpp"
#include "transfer/ffmpeg.hpp"
#include "transfer/video.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <libyuv/convert_argb.h>

namespace wemb::video::decode {

namespace {

constexpr int kIoBuffer = 64 * 1024;
constexpr std::uint32_t kMostChannels = 8;
// Bytes past a frame's end that the scaler may write: up to a block of 64 BGRA pixels.
constexpr std::size_t kScalerOverrun = 64 * 4;

std::string error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The matrix and range a frame's tags give, with BT.601 for an untagged one, as swscale assumes.
struct Colours {
    AVColorSpace space;
    bool full;
    bool operator==(const Colours &) const = default;
};

Colours colours_of(const AVFrame *f) {
    const auto format = AVPixelFormat(f->format);
    const bool full = f->color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
                      format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
    return {f->colorspace, full};
}

// libyuv's constants for the colours where they are exact to a step or two; none where swscale converts.
// Its vector code holds the blue coefficient in a signed byte, too small for BT.709's and BT.2020's in
// limited range, which it clamps: blues came out up to 16 steps off.
const libyuv::YuvConstants *yuv_constants(Colours c) {
    switch (c.space) {
    case AVCOL_SPC_UNSPECIFIED:
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return c.full ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
    case AVCOL_SPC_BT709:
        return c.full ? &libyuv::kYuvF709Constants : nullptr;
    case AVCOL_SPC_BT2020_NCL:
        return c.full ? &libyuv::kYuvV2020Constants : nullptr;
    default:
        return nullptr;
    }
}

// Converts a same-size 8-bit planar picture with libyuv's vector code, which takes about a third less
// time than swscale's for 1080p; false for a layout or matrix it does not take.
bool convert_directly(const AVFrame *f, Colours colours, std::uint8_t *out, int stride) {
    const libyuv::YuvConstants *matrix = yuv_constants(colours);
    if (!matrix)
        return false;
    const auto *y = f->data[0];
    switch (AVPixelFormat(f->format)) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
        return libyuv::I420ToARGBMatrix(y, f->linesize[0], f->data[1], f->linesize[1], f->data[2],
                                        f->linesize[2], out, stride, matrix, f->width, f->height) == 0;
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
        return libyuv::I422ToARGBMatrix(y, f->linesize[0], f->data[1], f->linesize[1], f->data[2],
                                        f->linesize[2], out, stride, matrix, f->width, f->height) == 0;
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ444P:
        return libyuv::I444ToARGBMatrix(y, f->linesize[0], f->data[1], f->linesize[1], f->data[2],
                                        f->linesize[2], out, stride, matrix, f->width, f->height) == 0;
    default:
        return false;
    }
}

} // namespace

struct State {
    explicit State(Input input) : reader(std::move(input)) {}
    ~State() {
        sws_freeContext(scaler);
        swr_free(&resampler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&picture_codec);
        avcodec_free_context(&sound_codec);
        avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    Reader reader;
    AVIOContext *io = nullptr;
    AVFormatContext *format = nullptr;
    AVCodecContext *picture_codec = nullptr;
    AVCodecContext *sound_codec = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    SwsContext *scaler = nullptr;
    // What the scaler was made for: its input's size, format and colours.
    int scaler_width = 0, scaler_height = 0;
    AVPixelFormat scaler_format = AV_PIX_FMT_NONE;
    Colours scaler_colours{AVCOL_SPC_UNSPECIFIED, false};
    SwrContext *resampler = nullptr;
    int picture_stream = -1;
    int sound_stream = -1;
    double duration = 0;
    std::uint32_t width = 0, height = 0;
    // The decoder's output size before turning, and the frames' size after it.
    std::uint32_t scaled_width = 0, scaled_height = 0;
    std::uint32_t frame_width = 0, frame_height = 0;
    std::uint32_t rotation = 0;
    std::uint32_t rate = 0, channels = 0;
    bool picture_done = false, sound_done = false;
    bool source_alpha = true;
    // Packets read for one stream while the other was asked for.
    std::vector<AVPacket *> picture_queue, sound_queue;

    void drop_queues() {
        for (auto *queue : {&picture_queue, &sound_queue}) {
            for (AVPacket *p : *queue)
                av_packet_free(&p);
            queue->clear();
        }
    }

    bool open_container() {
        auto *buffer = static_cast<unsigned char *>(av_malloc(kIoBuffer));
        if (!buffer)
            return false;
        io = avio_alloc_context(
            buffer, kIoBuffer, 0, &reader,
            [](void *opaque, std::uint8_t *out, int length) {
                auto got = static_cast<Reader *>(opaque)->read(std::span(out, std::size_t(length)));
                if (!got)
                    return AVERROR(EIO);
                return *got == 0 ? AVERROR_EOF : int(*got);
            },
            nullptr,
            [](void *opaque, std::int64_t offset, int whence) -> std::int64_t {
                auto *r = static_cast<Reader *>(opaque);
                const auto total = std::int64_t(r->size());
                if (whence & AVSEEK_SIZE)
                    return total;
                std::int64_t base = 0;
                switch (whence & ~AVSEEK_FORCE) {
                case SEEK_SET:
                    break;
                case SEEK_CUR:
                    base = std::int64_t(r->position());
                    break;
                case SEEK_END:
                    base = total;
                    break;
                default:
                    return AVERROR(EINVAL);
                }
                if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) ||
                    base + offset < 0)
                    return AVERROR(EINVAL);
                r->seek(std::uint64_t(base + offset));
                return base + offset;
            });
        if (!io) {
            av_free(buffer);
            return false;
        }
        format = avformat_alloc_context();
        if (!format)
            return false;
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input(&format, nullptr, nullptr, nullptr) < 0)
            return false; // the failed open frees the context
        return avformat_find_stream_info(format, nullptr) >= 0;
    }

    static AVCodecContext *open_codec(const AVStream *stream, const AVCodec *codec) {
        AVCodecContext *c = avcodec_alloc_context3(codec);
        if (!c || avcodec_parameters_to_context(c, stream->codecpar) < 0 ||
            avcodec_open2(c, codec, nullptr) < 0) {
            avcodec_free_context(&c);
            return nullptr;
        }
        return c;
    }

    void open_sound() {
        const AVCodec *codec = nullptr;
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (index < 0 || !codec)
            return;
        const AVCodecParameters *p = format->streams[index]->codecpar;
        if (p->sample_rate <= 0 || p->ch_layout.nb_channels < 1 ||
            std::uint32_t(p->ch_layout.nb_channels) > kMostChannels)
            return;
        sound_codec = open_codec(format->streams[index], codec);
        if (!sound_codec)
            return;
        AVChannelLayout layout;
        av_channel_layout_default(&layout, sound_codec->ch_layout.nb_channels);
        const int made = swr_alloc_set_opts2(&resampler, &layout, AV_SAMPLE_FMT_FLT, sound_codec->sample_rate,
                                             &sound_codec->ch_layout, sound_codec->sample_fmt,
                                             sound_codec->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        if (made < 0 || swr_init(resampler) < 0) {
            swr_free(&resampler);
            avcodec_free_context(&sound_codec);
            return;
        }
        sound_stream = index;
        rate = std::uint32_t(sound_codec->sample_rate);
        channels = std::uint32_t(sound_codec->ch_layout.nb_channels);
    }

    // The next packet of `stream`, from its queue or from the file (queueing the other track's);
    // none at the end of the file.
    AVPacket *next_packet(int stream) {
        auto &mine = stream == picture_stream ? picture_queue : sound_queue;
        auto &theirs = stream == picture_stream ? sound_queue : picture_queue;
        const int other = stream == picture_stream ? sound_stream : picture_stream;
        if (!mine.empty()) {
            AVPacket *p = mine.front();
            mine.erase(mine.begin());
            return p;
        }
        for (;;) {
            if (av_read_frame(format, packet) < 0)
                return nullptr;
            if (packet->stream_index == stream) {
                AVPacket *p = av_packet_clone(packet);
                av_packet_unref(packet);
                if (p)
                    return p;
                continue;
            }
            // The other track's packets wait for it; a file with far more of them than of ours would
            // otherwise grow the queue without end, so it is bounded.
            if (packet->stream_index == other && other >= 0 && theirs.size() < 4096)
                if (AVPacket *p = av_packet_clone(packet))
                    theirs.push_back(p);
            av_packet_unref(packet);
        }
    }

    // Receives the next decoded frame of `codec` into `frame`; false at the end or on an error.
    bool receive(AVCodecContext *codec, int stream, bool &done) {
        while (!done) {
            const int got = avcodec_receive_frame(codec, frame);
            if (got == 0)
                return true;
            if (got != AVERROR(EAGAIN)) {
                done = true;
                return false;
            }
            AVPacket *p = next_packet(stream);
            const int sent = avcodec_send_packet(codec, p);
            av_packet_free(&p);
            if (sent < 0 && sent != AVERROR_EOF && sent != AVERROR(EAGAIN)) {
                done = true;
                return false;
            }
        }
        return false;
    }

    // Scales and converts with swscale into BGRA of the scaled size, in the frame's own colours.
    bool scale(const AVFrame *f, Colours colours, std::uint8_t *out, int stride) {
        const auto format = AVPixelFormat(f->format);
        if (!scaler || scaler_width != f->width || scaler_height != f->height || scaler_format != format ||
            scaler_colours != colours) {
            sws_freeContext(scaler);
            scaler = sws_getContext(f->width, f->height, format, int(scaled_width), int(scaled_height),
                                    AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!scaler)
                return false;
            scaler_width = f->width;
            scaler_height = f->height;
            scaler_format = format;
            scaler_colours = colours;
            // An RGB input keeps swscale's own handling; a YUV one gets its tagged matrix and range.
            const AVPixFmtDescriptor *described = av_pix_fmt_desc_get(format);
            if (described && !(described->flags & AV_PIX_FMT_FLAG_RGB) && described->nb_components >= 3) {
                int *table = nullptr, *to_table = nullptr;
                int in_full = 0, out_full = 0, brightness = 0, contrast = 0, saturation = 0;
                if (sws_getColorspaceDetails(scaler, &table, &in_full, &to_table, &out_full, &brightness,
                                             &contrast, &saturation) >= 0)
                    sws_setColorspaceDetails(scaler, sws_getCoefficients(colours.space), colours.full,
                                             to_table, out_full, brightness, contrast, saturation);
            }
        }
        std::uint8_t *planes[4] = {out, nullptr, nullptr, nullptr};
        int strides[4] = {stride, 0, 0, 0};
        return sws_scale(scaler, f->data, f->linesize, 0, f->height, planes, strides) == int(scaled_height);
    }
};

// The decoding of one file over its FFmpeg state.
class Decoding final : public Source {
public:
    explicit Decoding(std::unique_ptr<State> state) : state_(std::move(state)) {}
    ~Decoding() override { state_->drop_queues(); }

    double duration() const override;
    std::uint32_t width() const override;
    std::uint32_t height() const override;
    std::uint32_t frame_width() const override;
    std::uint32_t frame_height() const override;
    std::uint32_t rotation() const override;
    bool sound() const override;
    std::uint32_t rate() const override;
    std::uint32_t channels() const override;
    std::expected<std::variant<Frame, End>, std::string> video() override;
    std::optional<double> audio(std::vector<float> &out) override;
    std::expected<void, std::string> seek(double seconds) override;

private:
    std::unique_ptr<State> state_;
};

double Decoding::duration() const {
    return state_->duration;
}
std::uint32_t Decoding::width() const {
    return state_->width;
}
std::uint32_t Decoding::height() const {
    return state_->height;
}
std::uint32_t Decoding::frame_width() const {
    return state_->frame_width;
}
std::uint32_t Decoding::frame_height() const {
    return state_->frame_height;
}
std::uint32_t Decoding::rotation() const {
    return state_->rotation;
}
bool Decoding::sound() const {
    return state_->sound_stream >= 0;
}
std::uint32_t Decoding::rate() const {
    return state_->rate;
}
std::uint32_t Decoding::channels() const {
    return state_->channels;
}

std::expected<std::variant<Frame, End>, std::string> Decoding::video() {
    State &s = *state_;
    if (!s.receive(s.picture_codec, s.picture_stream, s.picture_done))
        return End{};
    AVFrame *f = s.frame;
    if (f->width <= 0 || f->height <= 0 || !frame_fits(std::uint64_t(f->width), std::uint64_t(f->height))) {
        av_frame_unref(f);
        return std::unexpected("a frame's size is out of bounds");
    }
    const auto format = AVPixelFormat(f->format);
    const AVPixFmtDescriptor *described = av_pix_fmt_desc_get(format);
    s.source_alpha = !described || (described->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    Frame out;
    out.width = s.scaled_width;
    out.height = s.scaled_height;
    // The scaler's vector code writes whole blocks of pixels, past the end of a row whose width is not a
    // multiple of its block: the last row's overrun lands in room kept for it, cut off after.
    const std::size_t packed = std::size_t(out.width) * out.height * 4;
    out.bgra.resize(packed + kScalerOverrun);
    const Colours colours = colours_of(f);
    const int stride = int(out.width * 4);
    const bool same_size = std::uint32_t(f->width) == out.width && std::uint32_t(f->height) == out.height;
    const bool converted = (same_size && convert_directly(f, colours, out.bgra.data(), stride)) ||
                           s.scale(f, colours, out.bgra.data(), stride);
    out.bgra.resize(packed);
    const std::int64_t pts = f->best_effort_timestamp;
    const AVRational base = s.format->streams[s.picture_stream]->time_base;
    av_frame_unref(f);
    if (!converted)
        return std::unexpected("the frame cannot be converted");
    // The scaler writes opaque alpha itself unless the picture carries its own, which is not shown.
    if (s.source_alpha)
        for (std::size_t i = 3; i < out.bgra.size(); i += 4)
            out.bgra[i] = 255;
    if (s.rotation != 0)
        out.bgra = turned(out.bgra, out.width, out.height, s.rotation);
    out.time = pts == AV_NOPTS_VALUE ? 0.0 : double(pts) * av_q2d(base);
    return out;
}

std::optional<double> Decoding::audio(std::vector<float> &out) {
    State &s = *state_;
    if (s.sound_stream < 0 || !s.receive(s.sound_codec, s.sound_stream, s.sound_done))
        return std::nullopt;
    AVFrame *f = s.frame;
    const std::int64_t pts = f->best_effort_timestamp;
    const AVRational base = s.format->streams[s.sound_stream]->time_base;
    const int room = swr_get_out_samples(s.resampler, f->nb_samples);
    if (room < 0) {
        av_frame_unref(f);
        s.sound_done = true;
        return std::nullopt;
    }
    const std::size_t at = out.size();
    out.resize(at + std::size_t(room) * s.channels);
    auto *dst = reinterpret_cast<std::uint8_t *>(out.data() + at);
    const int got = swr_convert(s.resampler, &dst, room, const_cast<const std::uint8_t **>(f->extended_data),
                                f->nb_samples);
    av_frame_unref(f);
    if (got < 0) {
        out.resize(at);
        s.sound_done = true;
        return std::nullopt;
    }
    out.resize(at + std::size_t(got) * s.channels);
    return pts == AV_NOPTS_VALUE ? 0.0 : double(pts) * av_q2d(base);
}

std::expected<void, std::string> Decoding::seek(double seconds) {
    State &s = *state_;
    const double at = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    const auto target = std::int64_t(std::min(at, 9.0e9) * AV_TIME_BASE);
    const int done = av_seek_frame(s.format, -1, target, AVSEEK_FLAG_BACKWARD);
    if (done < 0)
        return std::unexpected(error_text(done));
    s.drop_queues();
    avcodec_flush_buffers(s.picture_codec);
    if (s.sound_codec)
        avcodec_flush_buffers(s.sound_codec);
    s.picture_done = false;
    s.sound_done = false;
    return {};
}

namespace {

std::expected<std::unique_ptr<Source>, std::string> open_source(Input input, bool sound, std::uint32_t most) {
    media_engine::prepare_ffmpeg();
    auto s = std::make_unique<State>(std::move(input));
    s->packet = av_packet_alloc();
    s->frame = av_frame_alloc();
    if (!s->packet || !s->frame)
        return std::unexpected("out of memory");
    if (!s->open_container())
        return std::unexpected("not a video file");
    const AVCodec *codec = nullptr;
    s->picture_stream = av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (s->picture_stream < 0 || !codec)
        return std::unexpected("no video track");
    const AVStream *stream = s->format->streams[s->picture_stream];
    const AVCodecParameters *p = stream->codecpar;
    // Sizes come from the file: checked before anything is allocated for them.
    if (p->width <= 0 || p->height <= 0 || !frame_fits(std::uint64_t(p->width), std::uint64_t(p->height)))
        return std::unexpected("the video's size is out of bounds");
    if (const auto *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr))
        s->rotation = quarter_turns(av_display_rotation_get(reinterpret_cast<const std::int32_t *>(matrix)));
    const bool upright = s->rotation % 2 == 0;
    s->width = std::uint32_t(upright ? p->width : p->height);
    s->height = std::uint32_t(upright ? p->height : p->width);
    const auto [w, h] = fitted(s->width, s->height, most);
    s->frame_width = w;
    s->frame_height = h;
    s->scaled_width = upright ? w : h;
    s->scaled_height = upright ? h : w;
    s->picture_codec = State::open_codec(stream, codec);
    if (!s->picture_codec)
        return std::unexpected("the video's codec cannot be opened");
    if (sound)
        s->open_sound();
    if (s->format->duration != AV_NOPTS_VALUE && s->format->duration > 0)
        s->duration = double(s->format->duration) / AV_TIME_BASE;
    else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        s->duration = double(stream->duration) * av_q2d(stream->time_base);
    return std::make_unique<Decoding>(std::move(s));
}

} // namespace

} // namespace wemb::video::decode

extern "C" WEMB_MEDIA_ENTRY std::expected<std::unique_ptr<wemb::video::decode::Source>, std::string>
wemb_video_open(wemb::video::Input input, bool sound, std::uint32_t most) {
    return wemb::video::decode::open_source(std::move(input), sound, most);
}
static_assert(std::is_same_v<decltype(wemb_video_open), wemb::media_engine::OpenVideo>);
