#include "room/codecs.hpp"

#include <opus/opus.h>
#include <vpx/vp8cx.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include <vpx/vpx_encoder.h>

#include <cstring>

namespace wemb_room {

void VoiceEncoder::Free::operator()(OpusEncoder *e) const {
    opus_encoder_destroy(e);
}
void VoiceDecoder::Free::operator()(OpusDecoder *d) const {
    opus_decoder_destroy(d);
}

std::expected<VoiceEncoder, RoomError> VoiceEncoder::create() {
    int error = 0;
    VoiceEncoder out;
    // The low-delay mode looks 2.5 ms ahead where the voice mode looks 6.5 ms: the call's sound is live.
    out.state_.reset(opus_encoder_create(48000, 1, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &error));
    if (!out.state_)
        return std::unexpected(RoomError{std::string("Opus: ") + opus_strerror(error)});
    opus_encoder_ctl(out.state_.get(), OPUS_SET_BITRATE(32000));
    return out;
}

std::vector<std::uint8_t> VoiceEncoder::encode(std::span<const std::int16_t> frame) {
    std::vector<std::uint8_t> out(1500);
    const int n =
        opus_encode(state_.get(), frame.data(), int(frame.size()), out.data(), opus_int32(out.size()));
    out.resize(n > 0 ? std::size_t(n) : 0);
    return out;
}

std::expected<VoiceDecoder, RoomError> VoiceDecoder::create() {
    int error = 0;
    VoiceDecoder out;
    out.state_.reset(opus_decoder_create(48000, 1, &error));
    if (!out.state_)
        return std::unexpected(RoomError{std::string("Opus: ") + opus_strerror(error)});
    return out;
}

std::optional<std::vector<std::int16_t>> VoiceDecoder::decode(std::span<const std::uint8_t> packet) {
    std::vector<std::int16_t> out(5760); // the longest Opus frame, 120 ms
    const int n =
        opus_decode(state_.get(), packet.data(), opus_int32(packet.size()), out.data(), int(out.size()), 0);
    if (n <= 0)
        return std::nullopt;
    out.resize(std::size_t(n));
    return out;
}

std::size_t VoiceDecoder::samples(std::span<const std::uint8_t> packet) {
    const int n = opus_packet_get_nb_samples(packet.data(), opus_int32(packet.size()), 48000);
    return n > 0 ? std::size_t(n) : 0;
}

struct PictureEncoder::State {
    vpx_codec_ctx_t codec{};
    vpx_image_t image{};
    bool ready = false;
    std::uint32_t width, height;
    vpx_codec_pts_t pts = 0;
};

PictureEncoder::PictureEncoder(std::uint32_t width, std::uint32_t height, VideoEncoding encoding, bool screen)
    : state_(std::make_unique<State>()) {
    state_->width = width;
    state_->height = height;
    vpx_codec_enc_cfg_t cfg;
    if (vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &cfg, 0) != VPX_CODEC_OK)
        return;
    cfg.g_w = width;
    cfg.g_h = height;
    cfg.g_timebase = {1, 1000};
    cfg.rc_target_bitrate = unsigned(encoding.max_bitrate ? encoding.max_bitrate / 1000 : 1700);
    cfg.rc_end_usage = VPX_CBR;
    cfg.g_lag_in_frames = 0;
    cfg.g_error_resilient = VPX_ERROR_RESILIENT_DEFAULT;
    // One thread: the codec's helper threads wait for each other spinning, which cost more processor
    // time than the encoding they share (a 720p picture takes a few milliseconds on one).
    cfg.g_threads = 1;
    cfg.kf_mode = VPX_KF_AUTO;
    cfg.kf_max_dist = 60;
    // A screen's content moves by whole pixels, if at all, and its text is sharp: the profile without
    // sub-pixel motion and loop filter costs a tenth less to encode (measured on scrolled text).
    if (screen)
        cfg.g_profile = 3;
    // Receivers ask for a key picture when they join or lose one. A text page's key picture every two
    // seconds besides took a tenth of a scroll's encoding and a quarter of its bits at the same error
    // (measured): a screen's comes every ten.
    if (screen)
        cfg.kf_max_dist = 300;
    if (vpx_codec_enc_init(&state_->codec, vpx_codec_vp8_cx(), &cfg, 0) != VPX_CODEC_OK)
        return;
    vpx_codec_control(&state_->codec, VP8E_SET_CPUUSED, 16);
    vpx_codec_control(&state_->codec, VP8E_SET_STATIC_THRESHOLD, 1);
    if (screen) {
        vpx_codec_control(&state_->codec, VP8E_SET_SCREEN_CONTENT_MODE, 1);
        // A key picture of a page of text takes the bits of twenty pictures, and the rate control then
        // codes the ones after it at the coarsest quantiser for seconds, each against a blurred reference
        // and so with a residual almost everywhere. Held to eight pictures' worth, the quantiser comes
        // down within a second and most blocks of a scroll are predicted whole: on scrolled text a tenth
        // less encoding and a third less error, the key picture itself still close.
        vpx_codec_control(&state_->codec, VP8E_SET_MAX_INTRA_BITRATE_PCT, 800);
        // Blocks whose prediction is off by about four levels (a squared error of 4000 over 256 pixels)
        // are kept without a residual: against that sharper reference it spares a fifth of the encoding
        // at nearly the same error (measured).
        vpx_codec_control(&state_->codec, VP8E_SET_STATIC_THRESHOLD, 4000);
        // The faster searches (speed 7 and up) miss a scroll of a few rows and code most of the picture
        // again; speed 5 finds it, and then codes less: on scrolled text or texture a tenth to a half less
        // encoding, a quarter less rate and a far smaller error than speed 10 (measured). Speed 3 and
        // slower search wider at three times the cost.
        vpx_codec_control(&state_->codec, VP8E_SET_CPUUSED, -5);
    }
    vpx_img_wrap(&state_->image, VPX_IMG_FMT_I420, width, height, 1, nullptr);
    state_->ready = true;
}

PictureEncoder::~PictureEncoder() {
    if (state_->ready) {
        vpx_codec_destroy(&state_->codec);
        vpx_img_free(&state_->image); // the wrapped image's own buffer; planes point at each frame
    }
}

std::vector<std::uint8_t> PictureEncoder::encode(const I420Frame &frame, bool key) {
    std::vector<std::uint8_t> out;
    auto &s = *state_;
    if (!s.ready || frame.width != s.width || frame.height != s.height)
        return out;
    s.image.planes[0] = const_cast<std::uint8_t *>(frame.y.data());
    s.image.planes[1] = const_cast<std::uint8_t *>(frame.u.data());
    s.image.planes[2] = const_cast<std::uint8_t *>(frame.v.data());
    s.image.stride[0] = int(frame.stride_y);
    s.image.stride[1] = int(frame.stride_u);
    s.image.stride[2] = int(frame.stride_v);
    if (vpx_codec_encode(&s.codec, &s.image, s.pts, 33, key ? VPX_EFLAG_FORCE_KF : 0, VPX_DL_REALTIME) !=
        VPX_CODEC_OK)
        return out;
    s.pts += 33;
    vpx_codec_iter_t iter = nullptr;
    while (const vpx_codec_cx_pkt_t *pkt = vpx_codec_get_cx_data(&s.codec, &iter)) {
        if (pkt->kind != VPX_CODEC_CX_FRAME_PKT)
            continue;
        if (out.empty())
            out.push_back((pkt->data.frame.flags & VPX_FRAME_IS_KEY) ? 1 : 0);
        const auto *bytes = static_cast<const std::uint8_t *>(pkt->data.frame.buf);
        out.insert(out.end(), bytes, bytes + pkt->data.frame.sz);
    }
    return out;
}

struct PictureDecoder::State {
    vpx_codec_ctx_t codec{};
    bool ready = false;
    bool keyed = false;
    bool refused = false;
};

PictureDecoder::PictureDecoder() : state_(std::make_unique<State>()) {
    vpx_codec_dec_cfg_t cfg{};
    cfg.threads = 1; // one partition per picture leaves more threads nothing to share but the waiting
    state_->ready = vpx_codec_dec_init(&state_->codec, vpx_codec_vp8_dx(), &cfg, 0) == VPX_CODEC_OK;
}

PictureDecoder::~PictureDecoder() {
    if (state_->ready)
        vpx_codec_destroy(&state_->codec);
}

namespace {
// Whether a VP8 key picture's frame header gives a size a member sends: three bytes of frame tag, the
// start code, then width and height in 14 bits each (the two bits above them ask for scaling on display).
bool key_picture_fits(std::span<const std::uint8_t> vp8) {
    if (vp8.size() < 10 || vp8[3] != 0x9d || vp8[4] != 0x01 || vp8[5] != 0x2a)
        return false;
    const std::uint32_t width = (vp8[6] | vp8[7] << 8) & 0x3fff, height = (vp8[8] | vp8[9] << 8) & 0x3fff;
    return width >= 1 && height >= 1 && width <= kLargestPictureWidth && height <= kLargestPictureHeight;
}
} // namespace

std::optional<I420Frame> PictureDecoder::decode(std::span<const std::uint8_t> data) {
    auto &s = *state_;
    s.refused = false;
    if (!s.ready || data.size() < 2)
        return std::nullopt;
    const auto vp8 = data.subspan(1);
    // The codec's own tag (lowest bit clear) says whether this is a key picture, whatever the first byte
    // claims. Its size is read before the codec sees it, which would allocate for any size: one larger
    // than a member sends is refused, with the pictures that refer to it.
    if ((vp8[0] & 1) == 0) {
        if (!key_picture_fits(vp8)) {
            s.keyed = false;
            s.refused = true;
            return std::nullopt;
        }
    } else if (!s.keyed) {
        return std::nullopt;
    }
    if (vpx_codec_decode(&s.codec, vp8.data(), unsigned(vp8.size()), nullptr, 0) != VPX_CODEC_OK) {
        s.keyed = false;
        return std::nullopt;
    }
    s.keyed = true;
    vpx_codec_iter_t iter = nullptr;
    vpx_image_t *img = vpx_codec_get_frame(&s.codec, &iter);
    if (!img || img->fmt != VPX_IMG_FMT_I420)
        return std::nullopt;
    auto f = I420Frame::blank(img->d_w, img->d_h);
    auto copy = [](std::vector<std::uint8_t> &to, std::uint32_t stride, const unsigned char *from,
                   int from_stride, std::uint32_t cols, std::uint32_t rows) {
        for (std::uint32_t r = 0; r < rows; ++r)
            std::memcpy(to.data() + std::size_t(r) * stride, from + std::ptrdiff_t(r) * from_stride, cols);
    };
    const auto cw = (img->d_w + 1) / 2, ch = (img->d_h + 1) / 2;
    copy(f.y, f.stride_y, img->planes[0], img->stride[0], img->d_w, img->d_h);
    copy(f.u, f.stride_u, img->planes[1], img->stride[1], cw, ch);
    copy(f.v, f.stride_v, img->planes[2], img->stride[2], cw, ch);
    return f;
}

void PictureDecoder::lost() {
    state_->keyed = false;
}

bool PictureDecoder::keyed() const {
    return state_->keyed;
}

bool PictureDecoder::refused() const {
    return state_->refused;
}

} // namespace wemb_room
