// The media library's voice files through FFmpeg (local-media/m4a.hpp).
#include "local-media/engine.hpp"
#include "transfer/ffmpeg.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

namespace wemb::recorder {

namespace {

// Writes and reads AAC voice files wholly in memory: FFmpeg's muxer and demuxer work on byte
// strings through custom read, write and seek callbacks. When writing, 16-bit samples are cut into
// frames, coded, and muxed into a sink whose bytes are handed out once the trailer is in. When
// reading, packets go from the demuxer to the decoder, and the decoded frames through the
// resampler into interleaved floats. The callbacks hold plain pointers to the byte strings, so a
// string must stay in place and outlive its I/O context. The exported functions at the end are
// thin entries over this code.
constexpr int kBitRate = 96000;
constexpr int kIoBuffer = 64 * 1024;

// A growing byte string that the muxer writes and seeks in.
struct Sink {
    std::string bytes;
    std::int64_t at = 0;
};

// Writes at the current position and grows the string only when the write passes its end, so the
// muxer can seek back and patch sizes. With 100 bytes held, writing 20 at position 40 leaves the
// size at 100 and the position at 60.
int sink_write(void *opaque, std::uint8_t *buf, int size) {
    auto *s = static_cast<Sink *>(opaque);
    const auto end = std::size_t(s->at) + std::size_t(size);
    if (s->bytes.size() < end)
        s->bytes.resize(end);
    std::memcpy(s->bytes.data() + s->at, buf, std::size_t(size));
    s->at = std::int64_t(end);
    return size;
}

// A byte string that the demuxer reads and seeks in.
struct Source {
    std::string bytes;
    std::int64_t at = 0;
};

int source_read(void *opaque, std::uint8_t *buf, int size) {
    auto *s = static_cast<Source *>(opaque);
    const std::int64_t left = std::int64_t(s->bytes.size()) - s->at;
    // A seek may have gone past the end, which makes `left` negative. The end has to be told as
    // AVERROR_EOF, since FFmpeg does not take a 0 from a read callback as the end.
    if (left <= 0)
        return AVERROR_EOF;
    // The last piece may be short: 100000 bytes asked for in pieces of 65536 come as 65536, then
    // 34464, then the end.
    const int n = int(std::min<std::int64_t>(left, size));
    std::memcpy(buf, s->bytes.data() + s->at, std::size_t(n));
    s->at += n;
    return n;
}

// Shared by both byte strings. A target before the start is refused and leaves the position as it
// was. One past the end is accepted: a source then reads as ended, and a sink fills the gap with
// zeros at the next write.
template <class Memory> std::int64_t memory_seek(void *opaque, std::int64_t offset, int whence) {
    auto *m = static_cast<Memory *>(opaque);
    const auto size = std::int64_t(m->bytes.size());
    // A question about the size, not a move: the position must stay.
    if (whence & AVSEEK_SIZE)
        return size;
    std::int64_t to = 0;
    // AVSEEK_FORCE is only a hint added to `whence`; left in, it would match no case.
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        to = offset;
        break;
    case SEEK_CUR:
        to = m->at + offset;
        break;
    case SEEK_END:
        to = size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (to < 0)
        return AVERROR(EINVAL);
    m->at = to;
    return to;
}

struct IoFree {
    void operator()(AVIOContext *io) const {
        // Freeing the context does not free its buffer. The pointer is taken from the context
        // because FFmpeg may have replaced the buffer it was given.
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct CodecFree {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct SwrFree {
    void operator()(SwrContext *s) const { swr_free(&s); }
};
// Frees the muxer's context but not its `pb`, which stays with the separate Io owner.
struct OutputFree {
    void operator()(AVFormatContext *f) const { avformat_free_context(f); }
};
struct InputFree {
    // Closing leaves a custom `pb` alone, so the Io owner still has to free it afterwards.
    void operator()(AVFormatContext *f) const { avformat_close_input(&f); }
};

using Io = std::unique_ptr<AVIOContext, IoFree>;
using Codec = std::unique_ptr<AVCodecContext, CodecFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;
using Swr = std::unique_ptr<SwrContext, SwrFree>;

Io memory_io(void *opaque, bool write) {
    // The buffer must come from av_malloc, as FFmpeg may free or reallocate it. Once the context
    // exists the buffer belongs to it; until then it is freed here.
    auto *buffer = static_cast<std::uint8_t *>(av_malloc(kIoBuffer));
    if (!buffer)
        return nullptr;
    AVIOContext *io =
        write ? avio_alloc_context(buffer, kIoBuffer, 1, opaque, nullptr, sink_write, memory_seek<Sink>)
              : avio_alloc_context(buffer, kIoBuffer, 0, opaque, source_read, nullptr, memory_seek<Source>);
    if (!io)
        av_free(buffer);
    return Io(io);
}

// Sends one frame (null: the end) and writes every packet the encoder gives back.
bool drain(AVCodecContext *codec, AVFrame *frame, AVFormatContext *out, AVStream *stream, AVPacket *packet) {
    if (avcodec_send_frame(codec, frame) < 0)
        return false;
    for (;;) {
        const int got = avcodec_receive_packet(codec, packet);
        // Neither is a failure: EAGAIN means the coder wants another frame first, AVERROR_EOF that
        // it is empty after the null frame.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return true;
        if (got < 0)
            return false;
        // The coder counts in samples, while the muxer may have chosen another time base for the
        // stream when the header was written.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, ready for the next
        // round without an unref.
        if (av_interleaved_write_frame(out, packet) < 0)
            return false;
    }
}

// A voice file being written: whole frames go to the coder as the samples come, the rest waits.
class Encoding final : public Encoder {
public:
    bool open(std::uint32_t rate);
    bool add(std::span<const std::int16_t> pcm) override;
    std::optional<std::string> finish() override;

private:
    // Codes one frame of `n` samples from `pcm`.
    bool code(const std::int16_t *pcm, int n);

    // Declared before `io_`, which points at it, and `io_` before `out_`, which writes through it.
    // Members go in reverse order, so each outlives what uses it.
    Sink sink_;
    Io io_;
    std::unique_ptr<AVFormatContext, OutputFree> out_;
    Codec codec_;
    AVStream *stream_ = nullptr;
    Frame frame_;
    Packet packet_;
    std::uint32_t rate_ = 0;
    int per_frame_ = 1024;
    // Counted in samples, since the coder's time base is 1/rate: with frames of 1024 the stamps
    // run 0, 1024, 2048.
    std::int64_t pts_ = 0;
    std::vector<std::int16_t> waiting_; // fewer than a frame's samples
    // Set by a failed frame in `add`, and also by `finish` to close the coder to further samples.
    bool failed_ = false;
};

// The order matters: the coder is opened before its parameters are copied to the stream, and the
// stream is complete before the header is written. After false the object is not usable;
// `open_encoder` drops it.
bool Encoding::open(std::uint32_t rate) {
    media_engine::prepare_ffmpeg();
    const AVCodec *aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    // FFmpeg keeps sample rates as int, so a rate beyond its range is refused before the casts
    // below.
    if (!aac || rate == 0 || rate > std::uint32_t(std::numeric_limits<int>::max()))
        return false;
    rate_ = rate;
    io_ = memory_io(&sink_, true);
    AVFormatContext *raw = nullptr;
    if (!io_ || avformat_alloc_output_context2(&raw, nullptr, "ipod", "voice.m4a") < 0 || !raw)
        return false;
    out_.reset(raw);
    out_->pb = io_.get();
    out_->flags |= AVFMT_FLAG_CUSTOM_IO;

    codec_.reset(avcodec_alloc_context3(aac));
    if (!codec_)
        return false;
    codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec_->sample_rate = int(rate);
    codec_->bit_rate = kBitRate;
    codec_->time_base = AVRational{1, int(rate)};
    av_channel_layout_default(&codec_->ch_layout, 1);
    // Such a container wants the coder's setup data in its header rather than in the packets. The
    // flag counts only if set before the coder opens.
    if (out_->oformat->flags & AVFMT_GLOBALHEADER)
        codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(codec_.get(), aac, nullptr) < 0)
        return false;
    stream_ = avformat_new_stream(out_.get(), nullptr);
    if (!stream_ || avcodec_parameters_from_context(stream_->codecpar, codec_.get()) < 0)
        return false;
    stream_->time_base = codec_->time_base;
    if (avformat_write_header(out_.get(), nullptr) < 0)
        return false;
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!frame_ || !packet_)
        return false;
    // The frame size is known only once the coder is open; 0 would mean that it takes frames of
    // any size.
    per_frame_ = codec_->frame_size > 0 ? codec_->frame_size : 1024;
    waiting_.reserve(std::size_t(per_frame_));
    return true;
}

bool Encoding::code(const std::int16_t *pcm, int n) {
    // Drops the last frame's buffer and resets the fields, so all of them are set again below. The
    // coder may still hold a reference to the old samples, hence a new buffer for each frame.
    av_frame_unref(frame_.get());
    frame_->format = AV_SAMPLE_FMT_FLTP;
    frame_->sample_rate = int(rate_);
    frame_->nb_samples = n;
    av_channel_layout_default(&frame_->ch_layout, 1);
    if (av_frame_get_buffer(frame_.get(), 0) < 0)
        return false;
    auto *plane = reinterpret_cast<float *>(frame_->data[0]);
    // Mono planar floats fill a single plane. -32768 becomes -1.0 and 16384 becomes 0.5, while
    // 32767 stays just under 1.
    for (int i = 0; i < n; ++i)
        plane[i] = float(pcm[i]) / 32768.0f;
    frame_->pts = pts_;
    pts_ += n;
    return drain(codec_.get(), frame_.get(), out_.get(), stream_, packet_.get());
}

// Takes pieces of any size and codes only whole frames. With frames of 1024, 1000 samples waiting
// and 2000 coming, 24 complete the first frame, 1024 are coded straight from the input and 952
// wait.
bool Encoding::add(std::span<const std::int16_t> pcm) {
    if (failed_)
        return false;
    const auto whole = std::size_t(per_frame_);
    // What waits from before is completed into a frame first.
    if (!waiting_.empty()) {
        const std::size_t take = std::min(whole - waiting_.size(), pcm.size());
        waiting_.insert(waiting_.end(), pcm.begin(), pcm.begin() + std::ptrdiff_t(take));
        pcm = pcm.subspan(take);
        // The input was too short to fill the frame and is now used up.
        if (waiting_.size() < whole)
            return true;
        failed_ = !code(waiting_.data(), per_frame_);
        waiting_.clear();
    }
    for (; !failed_ && pcm.size() >= whole; pcm = pcm.subspan(whole))
        failed_ = !code(pcm.data(), per_frame_);
    // Nothing waits at this point, so this replaces no samples. The rest is copied because the
    // caller's span need not live past the call.
    if (!failed_)
        waiting_.assign(pcm.begin(), pcm.end());
    return !failed_;
}

// The last frame may be shorter than the others, which the coder accepts only at the end; that is
// why `add` never codes one. A second call after a success gives none, as the bytes have been
// moved out.
std::optional<std::string> Encoding::finish() {
    if (failed_ || (!waiting_.empty() && !code(waiting_.data(), int(waiting_.size()))))
        return std::nullopt;
    failed_ = true; // nothing more goes in
    // The null frame brings out the packets the coder holds back. The trailer comes after them,
    // since it writes the index over all packets.
    if (!drain(codec_.get(), nullptr, out_.get(), stream_, packet_.get()) || av_write_trailer(out_.get()) < 0)
        return std::nullopt;
    // What is still in the I/O buffer must reach the sink before its bytes are taken.
    avio_flush(io_.get());
    return std::move(sink_.bytes);
}

std::unique_ptr<Encoder> open_encoder(std::uint32_t rate) {
    auto encoding = std::make_unique<Encoding>();
    if (!encoding->open(rate))
        return nullptr;
    return encoding;
}

// Goes through the same coder as samples that come in pieces, so both ways cut the same frames.
std::optional<std::string> encode(const std::vector<std::int16_t> &pcm, std::uint32_t rate) {
    auto encoder = open_encoder(rate);
    if (!encoder || !encoder->add(pcm))
        return std::nullopt;
    return encoder->finish();
}

// What decoding needs, in an order that lets it be taken down in reverse: the input closes before
// its I/O context goes, and that before the bytes. It must not move in memory, because `io` points
// at `source`.
struct State {
    Source source;
    Io io;
    std::unique_ptr<AVFormatContext, InputFree> input;
    Codec codec;
    Swr swr;
    Frame frame{av_frame_alloc()};
    Packet packet{av_packet_alloc()};
    int stream = -1;
    int rate = 0;
    int channels = 0;
    // The decoder has been told that no packet follows; it may still hold frames.
    bool flushed = false;
    bool done = false;
    // Samples of the first frame, decoded when opening to prove the file decodes.
    std::vector<float> first;

    // Needs the opened decoder, whose layout, format and rate are the resampler's input side. The
    // output is interleaved floats.
    bool configure(int out_rate, int out_channels) {
        SwrContext *s = nullptr;
        AVChannelLayout layout;
        av_channel_layout_default(&layout, out_channels);
        const int made = swr_alloc_set_opts2(&s, &layout, AV_SAMPLE_FMT_FLT, out_rate, &codec->ch_layout,
                                             codec->sample_fmt, codec->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        // Owned before the check, so a resampler that fails to start is freed too.
        swr.reset(s);
        if (made < 0 || swr_init(s) < 0)
            return false;
        rate = out_rate;
        channels = out_channels;
        return true;
    }

    // Converts the decoded frame and appends it.
    bool convert(std::vector<float> &out) {
        // An upper bound that also counts samples the resampler holds, so `out` is grown to it and
        // then cut. With two channels, room for 2100 and 2048 given, it grows by 4200 floats and
        // keeps 4096.
        const int room = swr_get_out_samples(swr.get(), frame->nb_samples);
        if (room < 0)
            return false;
        const std::size_t at = out.size();
        out.resize(at + std::size_t(room) * std::size_t(channels));
        auto *dst = reinterpret_cast<std::uint8_t *>(out.data() + at);
        const int got =
            swr_convert(swr.get(), &dst, room, const_cast<const std::uint8_t **>(frame->extended_data),
                        frame->nb_samples);
        if (got < 0) {
            // A failed conversion leaves `out` as it was.
            out.resize(at);
            return false;
        }
        out.resize(at + std::size_t(got) * std::size_t(channels));
        return true;
    }

    // One step: a decoded frame appended, or false at the end.
    bool step(std::vector<float> &out) {
        // Asks the decoder for a frame first and feeds it a packet only when it has none, as one
        // packet may give several frames or none.
        while (!done) {
            const int got = avcodec_receive_frame(codec.get(), frame.get());
            // True may come with nothing appended when the resampler keeps the samples back. A
            // failed conversion ends the stream for good.
            if (got == 0)
                return convert(out) || (done = true, false);
            if (got == AVERROR_EOF) {
                done = true;
                break;
            }
            if (got != AVERROR(EAGAIN)) {
                done = true;
                break;
            }
            // After the flush there is no more input to give, so going on would loop without end.
            if (flushed) {
                done = true;
                break;
            }
            const int read = av_read_frame(input.get(), packet.get());
            // A read error counts as the end of the file as well: the null packet then brings out
            // the frames still in the decoder.
            if (read < 0) {
                flushed = true;
                avcodec_send_packet(codec.get(), nullptr);
                continue;
            }
            // Packets of other streams are dropped. One that the decoder refuses is passed over,
            // and the loop goes on to the next.
            if (packet->stream_index == stream)
                avcodec_send_packet(codec.get(), packet.get());
            av_packet_unref(packet.get());
        }
        return false;
    }
};

// A voice file being decoded.
class Decoding final : public Decoder {
public:
    explicit Decoding(std::unique_ptr<State> state) : state_(std::move(state)) {}
    bool more(std::vector<float> &out) override;

private:
    std::unique_ptr<State> state_;
};

// Opens the container over the bytes (held by `source`) with the MPEG-4 demuxer, named rather than
// guessed; the index of its best audio stream and that stream's decoder in `codec`.
std::unique_ptr<AVFormatContext, InputFree> open_input(Source &source, Io &io, int &stream,
                                                       const AVCodec *&codec) {
    media_engine::prepare_ffmpeg();
    io = memory_io(&source, false);
    AVFormatContext *raw = avformat_alloc_context();
    if (!io || !raw) {
        // Either of the two may have failed; freeing a null context does nothing.
        avformat_free_context(raw);
        return nullptr;
    }
    raw->pb = io.get();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure this call frees `raw` itself, so the owner below takes it only after success.
    if (avformat_open_input(&raw, nullptr, av_find_input_format("mp4"), nullptr) < 0)
        return nullptr;
    std::unique_ptr<AVFormatContext, InputFree> input(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0)
        return nullptr;
    stream = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return nullptr;
    return input;
}

std::unique_ptr<Decoder> open_decoder(std::string bytes, int rate, int channels) {
    auto s = std::make_unique<State>();
    if (!s->frame || !s->packet)
        return nullptr;
    // The bytes must be in their final place before the I/O context is set up to read them.
    s->source.bytes = std::move(bytes);
    const AVCodec *codec = nullptr;
    s->input = open_input(s->source, s->io, s->stream, codec);
    if (!s->input)
        return nullptr;
    s->codec.reset(avcodec_alloc_context3(codec));
    if (!s->codec ||
        avcodec_parameters_to_context(s->codec.get(), s->input->streams[s->stream]->codecpar) < 0 ||
        avcodec_open2(s->codec.get(), codec, nullptr) < 0)
        return nullptr;
    // The resampler needs a real rate and layout, and the fallbacks below use both.
    if (s->codec->sample_rate <= 0 || s->codec->ch_layout.nb_channels <= 0)
        return nullptr;
    // The caller's numbers win; 0 or less takes the file's own.
    if (!s->configure(rate > 0 ? rate : s->codec->sample_rate,
                      channels > 0 ? channels : s->codec->ch_layout.nb_channels))
        return nullptr;
    // A file that gives no first frame is no voice message.
    while (s->first.empty())
        if (!s->step(s->first))
            return nullptr;
    return std::make_unique<Decoding>(std::move(s));
}

// Hands out the samples decoded at opening before any new ones, so the start is not lost; cleared,
// they are given just once.
bool Decoding::more(std::vector<float> &out) {
    if (!state_->first.empty()) {
        out.insert(out.end(), state_->first.begin(), state_->first.end());
        state_->first.clear();
        return true;
    }
    return state_->step(out);
}

std::optional<Probe> probe_file(const std::string &bytes) {
    // A copy of the bytes, declared before `io` and `input` so that it outlives both. No decoder
    // is opened: the answers come from the stream's parameters.
    Source source{bytes, 0};
    Io io;
    int index = -1;
    const AVCodec *codec = nullptr;
    auto input = open_input(source, io, index, codec);
    if (!input)
        return std::nullopt;
    const AVStream *stream = input->streams[index];
    Probe p;
    p.codec = avcodec_get_name(stream->codecpar->codec_id);
    p.channels = stream->codecpar->ch_layout.nb_channels;
    p.rate = stream->codecpar->sample_rate;
    // An unknown duration is negative in FFmpeg and leaves `seconds` at 0. A duration of 96000 at
    // a time base of 1/48000 gives 2 seconds.
    if (stream->duration > 0)
        p.seconds = double(stream->duration) * av_q2d(stream->time_base);
    return p;
}

} // namespace

} // namespace wemb::recorder

// C linkage keeps the name plain, so that it can match the string in engine.hpp by which the
// program looks the entry up.
extern "C" WEMB_MEDIA_ENTRY std::optional<std::string> wemb_m4a_encode(const std::vector<std::int16_t> &pcm,
                                                                       std::uint32_t rate) {
    return wemb::recorder::encode(pcm, rate);
}
// A lookup by name checks no types. This stops the build when the function and the type the
// program calls it by differ.
static_assert(std::is_same_v<decltype(wemb_m4a_encode), wemb::local_media_engine::EncodeM4a>);

extern "C" WEMB_MEDIA_ENTRY std::unique_ptr<wemb::recorder::Encoder> wemb_m4a_encoder(std::uint32_t rate) {
    return wemb::recorder::open_encoder(rate);
}
static_assert(std::is_same_v<decltype(wemb_m4a_encoder), wemb::local_media_engine::OpenEncoder>);

extern "C" WEMB_MEDIA_ENTRY std::optional<wemb::recorder::Probe> wemb_m4a_probe(const std::string &bytes) {
    return wemb::recorder::probe_file(bytes);
}
static_assert(std::is_same_v<decltype(wemb_m4a_probe), wemb::local_media_engine::ProbeM4a>);

extern "C" WEMB_MEDIA_ENTRY std::unique_ptr<wemb::recorder::Decoder> wemb_m4a_open(std::string bytes,
                                                                                   int rate, int channels) {
    return wemb::recorder::open_decoder(std::move(bytes), rate, channels);
}
static_assert(std::is_same_v<decltype(wemb_m4a_open), wemb::local_media_engine::OpenM4a>);
