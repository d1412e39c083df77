#include "media-helper/screen.hpp"

#include "media-helper/x11.hpp"

#include "base/text.hpp"
#include "base/utf8.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <libyuv.h>
#include <pthread.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define WEMB_SCREEN_SSE2 1
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define WEMB_SCREEN_AVX2 1
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

namespace wemb_media {

std::pair<std::uint32_t, std::uint32_t> fit_box(std::uint32_t w, std::uint32_t h, std::uint32_t height) {
    const double box = height;
    const double s = std::min({16.0 * box / 9.0 / w, box / h, 1.0});
    auto side = [](double v) {
        const double t = std::clamp(std::trunc(v), 0.0, double(std::numeric_limits<std::int32_t>::max()));
        auto even = std::uint32_t(t) & ~1u;
        return even < 3 ? 2u : even;
    };
    return {side(w * s), side(h * s)};
}

std::chrono::milliseconds capture_interval(std::uint32_t fps) {
    return std::chrono::milliseconds(1000 / std::clamp<std::uint32_t>(fps, 5, 60));
}

namespace {

// Rows [top, bottom) of a B, G, R, A picture, the first at `bgra`, into the same rows of `to` (top even).
void convert_rows(const std::uint8_t *bgra, std::uint32_t stride, wemb_room::I420Frame &to, std::uint32_t top,
                  std::uint32_t bottom) {
    libyuv::ARGBToI420(bgra, int(stride), to.y.data() + std::size_t(top) * to.stride_y, int(to.stride_y),
                       to.u.data() + std::size_t(top / 2) * to.stride_u, int(to.stride_u),
                       to.v.data() + std::size_t(top / 2) * to.stride_v, int(to.stride_v), int(to.width),
                       int(bottom - top));
}

// Three quarters of `a` and a quarter of `b`, rounded: the rounded mean of `a` and the floor of the mean
// of both. The same in every byte of the vector form.
std::uint8_t three_one(std::uint8_t a, std::uint8_t b) {
    return std::uint8_t((a + ((a + b) >> 1) + 1) >> 1);
}

#ifdef WEMB_SCREEN_SSE2
__m128i three_one(__m128i a, __m128i b) {
    const __m128i odd = _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1));
    return _mm_avg_epu8(a, _mm_sub_epi8(_mm_avg_epu8(a, b), odd));
}

// The lanes `order` picks of a (the lower two) and b (the upper two), four bytes each.
template <int Order> __m128i pick(__m128i a, __m128i b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), Order));
}

// Twelve pixels of a row (x0, x1, x2) into eight: each three into two, as in scale_two_thirds.
void thirds_of_twelve(__m128i x0, __m128i x1, __m128i x2, std::uint8_t *to) {
    // The first, middle and last pixel of each three.
    const __m128i first = pick<_MM_SHUFFLE(2, 0, 3, 0)>(x0, pick<_MM_SHUFFLE(1, 1, 2, 2)>(x1, x2));
    const __m128i middle = pick<_MM_SHUFFLE(2, 0, 2, 0)>(pick<_MM_SHUFFLE(0, 0, 1, 1)>(x0, x1),
                                                         pick<_MM_SHUFFLE(2, 2, 3, 3)>(x1, x2));
    const __m128i last = pick<_MM_SHUFFLE(3, 0, 2, 0)>(pick<_MM_SHUFFLE(1, 1, 2, 2)>(x0, x1), x2);
    const __m128i left = three_one(first, middle), right = three_one(last, middle);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_unpacklo_epi32(left, right));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 16), _mm_unpackhi_epi32(left, right));
}

// 128-bit vectors: four threes of a row at a time.
struct Narrow {
    static constexpr std::uint32_t kThrees = 4;
    static __m128i load(const std::uint8_t *at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    }
    static void thirds(__m128i x0, __m128i x1, __m128i x2, std::uint8_t *to) {
        thirds_of_twelve(x0, x1, x2, to);
    }
};

#endif

#ifdef WEMB_SCREEN_AVX2
// The same at twice the width, for processors that have it: each half of a vector takes the next twelve
// pixels, as the shuffles work within halves.
[[gnu::target("avx2")]] __m256i three_one(__m256i a, __m256i b) {
    const __m256i odd = _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1));
    return _mm256_avg_epu8(a, _mm256_sub_epi8(_mm256_avg_epu8(a, b), odd));
}

template <int Order> [[gnu::target("avx2")]] __m256i pick(__m256i a, __m256i b) {
    return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), Order));
}

// Two runs of twelve pixels, one in each half of x0, x1 and x2, into sixteen as thirds_of_twelve does.
[[gnu::target("avx2")]] void thirds_of_twenty_four(__m256i x0, __m256i x1, __m256i x2, std::uint8_t *to) {
    const __m256i first = pick<_MM_SHUFFLE(2, 0, 3, 0)>(x0, pick<_MM_SHUFFLE(1, 1, 2, 2)>(x1, x2));
    const __m256i middle = pick<_MM_SHUFFLE(2, 0, 2, 0)>(pick<_MM_SHUFFLE(0, 0, 1, 1)>(x0, x1),
                                                         pick<_MM_SHUFFLE(2, 2, 3, 3)>(x1, x2));
    const __m256i last = pick<_MM_SHUFFLE(3, 0, 2, 0)>(pick<_MM_SHUFFLE(1, 1, 2, 2)>(x0, x1), x2);
    const __m256i left = three_one(first, middle), right = three_one(last, middle);
    const __m256i lo = _mm256_unpacklo_epi32(left, right), hi = _mm256_unpackhi_epi32(left, right);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(to), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
}
#endif

#ifdef WEMB_SCREEN_SSE2
// The threes of a row pair from the `i`th on, while a vector's worth is left, as scale_two_thirds makes
// them; where it stopped. It is inlined, so it runs with its caller's instructions, and its wide vectors
// never cross a call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <class Lanes>
[[gnu::always_inline]] inline std::uint32_t
thirds_of_rows(const std::uint8_t *r0, const std::uint8_t *r1, const std::uint8_t *r2, std::uint8_t *o0,
               std::uint8_t *o1, std::uint32_t i, std::uint32_t threes) {
    for (; i + Lanes::kThrees <= threes; i += Lanes::kThrees) {
        const std::size_t at = std::size_t(i) * 12;
        decltype(Lanes::load(r0)) upper[3], lower[3];
        for (int k = 0; k < 3; ++k) {
            const auto middle = Lanes::load(r1 + at + 16 * k);
            upper[k] = three_one(Lanes::load(r0 + at + 16 * k), middle);
            lower[k] = three_one(Lanes::load(r2 + at + 16 * k), middle);
        }
        Lanes::thirds(upper[0], upper[1], upper[2], o0 + std::size_t(i) * 8);
        Lanes::thirds(lower[0], lower[1], lower[2], o1 + std::size_t(i) * 8);
    }
    return i;
}
#pragma GCC diagnostic pop
#endif

#ifdef WEMB_SCREEN_AVX2
// 256-bit vectors: eight threes of a row at a time, the lower half of each from the first sixteen bytes
// at a place and the upper half from those 48 bytes on.
struct Wide {
    static constexpr std::uint32_t kThrees = 8;
    [[gnu::target("avx2")]] static __m256i load(const std::uint8_t *at) {
        return _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(at + 48),
                                   reinterpret_cast<const __m128i *>(at));
    }
    [[gnu::target("avx2")]] static void thirds(__m256i x0, __m256i x1, __m256i x2, std::uint8_t *to) {
        thirds_of_twenty_four(x0, x1, x2, to);
    }
};

[[gnu::target("avx2")]] std::uint32_t thirds_avx2(const std::uint8_t *r0, const std::uint8_t *r1,
                                                  const std::uint8_t *r2, std::uint8_t *o0, std::uint8_t *o1,
                                                  std::uint32_t threes) {
    return thirds_of_rows<Wide>(r0, r1, r2, o0, o1, 0, threes);
}
#endif

// Rows [top, bottom) (even) of a picture scaled to two thirds each way into `to` (fw wide, four bytes a
// pixel, row `top` first): of each three rows, and of each three pixels of a row, the outer two stay,
// each as three quarters of itself and a quarter of the middle one, the places a bilinear scale samples.
// A 1080p screen sent at 720p takes this in about half the time of the general scaler.
void scale_two_thirds(const std::uint8_t *bgra, std::uint32_t stride, std::uint8_t *to, std::uint32_t fw,
                      std::uint32_t top, std::uint32_t bottom) {
    const std::uint32_t threes = fw / 2;
#ifdef WEMB_SCREEN_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
#endif
    for (std::uint32_t row = top; row < bottom; row += 2) {
        const std::uint8_t *r0 = bgra + std::size_t(row / 2 * 3) * stride, *r1 = r0 + stride,
                           *r2 = r1 + stride;
        std::uint8_t *o0 = to + std::size_t(row - top) * fw * 4, *o1 = o0 + std::size_t(fw) * 4;
        std::uint32_t i = 0;
#ifdef WEMB_SCREEN_AVX2
        if (avx2)
            i = thirds_avx2(r0, r1, r2, o0, o1, threes);
#endif
#ifdef WEMB_SCREEN_SSE2
        i = thirds_of_rows<Narrow>(r0, r1, r2, o0, o1, i, threes);
#endif
        for (; i < threes; ++i)
            for (std::size_t c = 0; c < 4; ++c) {
                const std::size_t at = std::size_t(i) * 12 + c;
                for (auto [a, out] : {std::pair(r0, o0), std::pair(r2, o1)}) {
                    const std::uint8_t p0 = three_one(a[at], r1[at]), p1 = three_one(a[at + 4], r1[at + 4]),
                                       p2 = three_one(a[at + 8], r1[at + 8]);
                    out[std::size_t(i) * 8 + c] = three_one(p0, p1);
                    out[std::size_t(i) * 8 + 4 + c] = three_one(p2, p1);
                }
            }
    }
}

// Rows [top, bottom) (even) of the picture (w x h) scaled down to the size of `to` and converted into
// it, each scaled row computed from the whole picture as scaling all of it would; `scratch` holds the
// scaled rows between the two steps.
void scale_convert_rows(const std::uint8_t *bgra, std::uint32_t stride, std::uint32_t w, std::uint32_t h,
                        wemb_room::I420Frame &to, std::uint32_t top, std::uint32_t bottom,
                        std::vector<std::uint8_t> &scratch) {
    const std::uint32_t fw = to.width, fh = to.height;
    const std::size_t row_bytes = std::size_t(fw) * 4;
    if (std::uint64_t(fw) * 3 == std::uint64_t(w) * 2 && std::uint64_t(fh) * 3 == std::uint64_t(h) * 2) {
        // A band at a time, converted while its scaled rows are still in the cache.
        constexpr std::uint32_t kBand = 32;
        scratch.resize(row_bytes * kBand);
        for (std::uint32_t at = top; at < bottom; at += kBand) {
            const std::uint32_t end = std::min(bottom, at + kBand);
            scale_two_thirds(bgra, stride, scratch.data(), fw, at, end);
            convert_rows(scratch.data(), fw * 4, to, at, end);
        }
        return;
    }
    scratch.resize(row_bytes * fh);
    libyuv::ARGBScaleClip(bgra, int(stride), int(w), int(h), scratch.data(), int(fw * 4), int(fw), int(fh), 0,
                          int(top), int(fw), int(bottom - top), libyuv::kFilterBox);
    convert_rows(scratch.data() + top * row_bytes, fw * 4, to, top, bottom);
}

} // namespace

std::shared_ptr<const wemb_room::I420Frame> convert_screen(std::span<const std::uint8_t> bgra,
                                                           std::uint32_t stride, std::uint32_t width,
                                                           std::uint32_t height, std::uint32_t box_height) {
    const std::uint32_t w = width & ~1u, h = height & ~1u;
    const auto [fw, fh] = fit_box(w, h, box_height);
    auto out = wemb_room::I420Frame::blank(fw, fh);
    if (fw == w && fh == h) {
        convert_rows(bgra.data(), stride, out, 0, h);
    } else {
        std::vector<std::uint8_t> scratch;
        scale_convert_rows(bgra.data(), stride, w, h, out, 0, fh, scratch);
    }
    return std::make_shared<const wemb_room::I420Frame>(std::move(out));
}

constexpr std::uint32_t kRowsApart = 4;
constexpr std::size_t kPooledFrames = 3;

std::shared_ptr<wemb_room::I420Frame> ScreenConverter::free_frame(std::uint32_t fw, std::uint32_t fh) {
    for (auto &frame : pool_)
        if (frame != current_ && frame.use_count() == 1 && frame->width == fw && frame->height == fh) {
            // The last holder's reads of it come before this thread's writes.
            std::atomic_thread_fence(std::memory_order_acquire);
            return frame;
        }
    auto made = std::make_shared<wemb_room::I420Frame>(wemb_room::I420Frame::blank(fw, fh));
    if (pool_.size() < kPooledFrames)
        pool_.push_back(made);
    return made;
}

std::shared_ptr<const wemb_room::I420Frame>
ScreenConverter::convert(std::span<const std::uint8_t> bgra, std::span<const std::uint8_t> before,
                         std::uint32_t stride, std::uint32_t width, std::uint32_t height,
                         std::uint32_t box_height) {
    const std::uint32_t w = width & ~1u, h = height & ~1u;
    const auto [fw, fh] = fit_box(w, h, box_height);
    const bool scaled = fw != w || fh != h;
    std::uint32_t top = 0, bottom = h;
    if (current_ && stride == stride_ && width == width_ && height == height_ && box_height == box_ &&
        before.size() == bgra.size()) {
        auto changed = [&](std::uint32_t row) {
            const std::size_t at = std::size_t(row) * stride;
            return std::memcmp(bgra.data() + at, before.data() + at, std::size_t(w) * 4) != 0;
        };
        bool any = false;
        for (std::uint32_t row = phase_; row < h && !any; row += kRowsApart)
            any = changed(row);
        phase_ = (phase_ + 1) % kRowsApart;
        if (!any)
            return nullptr;
        while (!changed(top))
            ++top;
        while (!changed(bottom - 1))
            --bottom;
    } else {
        stride_ = stride;
        width_ = width;
        height_ = height;
        box_ = box_height;
        current_.reset();
        pool_.clear();
    }
    // The rows of the frame to convert again (even bounds); a scaled row reads the source rows around
    // its place, and one more on each side covers them.
    std::uint32_t first = top & ~1u, last = std::min(h, (bottom + 1) & ~1u);
    if (scaled) {
        const auto from = std::uint32_t(std::uint64_t(top) * fh / h);
        const auto to = std::uint32_t((std::uint64_t(bottom) * fh + h - 1) / h);
        first = from > 0 ? (from - 1) & ~1u : 0;
        last = std::min(fh, (to + 2) & ~1u);
    }
    auto frame = free_frame(fw, fh);
    if (current_) {
        // The rows that did not change, from the frame before.
        auto keep = [](const std::vector<std::uint8_t> &from, std::vector<std::uint8_t> &to,
                       std::size_t stride, std::size_t a, std::size_t b) {
            if (a < b)
                std::memcpy(to.data() + a * stride, from.data() + a * stride, (b - a) * stride);
        };
        const std::size_t chroma_rows = (fh + 1) / 2;
        keep(current_->y, frame->y, frame->stride_y, 0, first);
        keep(current_->y, frame->y, frame->stride_y, last, fh);
        for (auto [from, to] : {std::pair(&current_->u, &frame->u), std::pair(&current_->v, &frame->v)}) {
            keep(*from, *to, frame->stride_u, 0, first / 2);
            keep(*from, *to, frame->stride_u, std::min<std::size_t>(chroma_rows, (last + 1) / 2),
                 chroma_rows);
        }
    }
    if (!scaled)
        convert_rows(bgra.data() + std::size_t(first) * stride, stride, *frame, first, last);
    else
        scale_convert_rows(bgra.data(), stride, w, h, *frame, first, last, scratch_);
    current_ = frame;
    return frame;
}

namespace {

std::optional<pid_t> parent_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold spaces and parentheses itself: the fields follow the last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    char state = 0;
    int parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2)
        return std::nullopt;
    return pid_t(parent);
}

} // namespace

bool in_process_tree(pid_t pid, pid_t root) {
    for (int depth = 0; pid > 1 && depth < 64; ++depth) {
        if (pid == root)
            return true;
        auto parent = parent_of(pid);
        if (!parent)
            return false;
        pid = *parent;
    }
    return pid == root;
}

namespace {

using x11::DisplayPtr;

// The messenger's own windows are never offered, whoever started it.
constexpr std::string_view kMessenger = "wemb-desktop";

std::string process_name(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

std::vector<ScreenSource> list_screens(Display *d) {
    std::vector<ScreenSource> out;
    int count = 0;
    XRRMonitorInfo *monitors = XRRGetMonitors(d, DefaultRootWindow(d), True, &count);
    for (int i = 0; monitors && i < count; ++i) {
        std::string title = "Экран " + std::to_string(i + 1);
        if (monitors[i].width > 0 && monitors[i].height > 0)
            title += " · " + std::to_string(monitors[i].width) + "×" + std::to_string(monitors[i].height);
        out.push_back({std::uint64_t(monitors[i].name), std::move(title)});
    }
    if (monitors)
        XRRFreeMonitors(monitors);
    return out;
}

// The kinds of window a picker leaves out: the desktop, panels and the small helper windows.
bool tool_window(Display *d, Window w) {
    static constexpr const char *kTools[] = {"_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK",
                                             "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_MENU",
                                             "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_SPLASH"};
    for (auto type : x11::cardinals(d, w, "_NET_WM_WINDOW_TYPE", XA_ATOM))
        for (const char *tool : kTools)
            if (type == XInternAtom(d, tool, False))
                return true;
    return false;
}

std::optional<WindowSource> window_entry(Display *d, Window w, pid_t self) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, w, &attributes) || attributes.map_state != IsViewable || tool_window(d, w))
        return std::nullopt;
    const auto pids = x11::cardinals(d, w, "_NET_WM_PID", XA_CARDINAL);
    if (pids.empty() || pids[0] == 0 || in_process_tree(pid_t(pids[0]), self))
        return std::nullopt;
    const auto app = process_name(pid_t(pids[0]));
    if (wemb_base::equal_ascii_nocase(app, kMessenger))
        return std::nullopt;
    auto title = x11::text(d, w, "_NET_WM_NAME", XInternAtom(d, "UTF8_STRING", False));
    if (!title)
        title = x11::text(d, w, "WM_NAME", XA_STRING);
    if (!title || !wemb_base::utf8::valid(*title) || wemb_base::trim(*title).empty())
        return std::nullopt;
    return WindowSource{std::uint64_t(w), std::move(*title), app};
}

} // namespace

ShareSources list_x11_sources(pid_t self) {
    ShareSources out;
    auto d = x11::open_display();
    if (!d)
        return out;
    out.screens = list_screens(d.get());
    int event = 0, error = 0;
    out.own_windows_hidden = XCompositeQueryExtension(d.get(), &event, &error);
    const Window root = DefaultRootWindow(d.get());
    // Top of the stacking order first; the plain client list where the window manager keeps no order.
    auto clients = x11::cardinals(d.get(), root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    if (clients.empty())
        clients = x11::cardinals(d.get(), root, "_NET_CLIENT_LIST", XA_WINDOW);
    else
        std::reverse(clients.begin(), clients.end());
    for (auto w : clients) {
        x11::ErrorTrap trap(d.get()); // a window may go while it is read
        auto entry = window_entry(d.get(), Window(w), self);
        if (entry && !trap.failed())
            out.windows.push_back(std::move(*entry));
    }
    return out;
}

namespace {

// One shared-memory image grabbed again and again; remade when the size or the depth changes (a
// window may have a visual of its own, such as 32-bit ARGB).
class Grabber {
public:
    explicit Grabber(Display *d) : d_(d) {}
    ~Grabber() { release(); }
    Grabber(const Grabber &) = delete;
    Grabber &operator=(const Grabber &) = delete;

    // The drawable's area into the image; false when the drawable is gone.
    bool grab(Drawable from, int x, int y, std::uint32_t w, std::uint32_t h, Visual *visual, int depth) {
        if (!image_ || image_->width != int(w) || image_->height != int(h) || image_->depth != depth) {
            release();
            if (!make(w, h, visual, depth))
                return false;
        }
        x11::ErrorTrap trap(d_);
        serial_ = NextRequest(d_);
        const bool done = XShmGetImage(d_, from, image_, x, y, AllPlanes);
        return done && !trap.failed();
    }
    // The request number of the last grab: events numbered below it came before the picture.
    unsigned long serial() const { return serial_; }
    std::span<std::uint8_t> bytes() const {
        return {reinterpret_cast<std::uint8_t *>(image_->data),
                std::size_t(image_->bytes_per_line) * std::size_t(image_->height)};
    }
    std::uint32_t stride() const { return std::uint32_t(image_->bytes_per_line); }

private:
    bool make(std::uint32_t w, std::uint32_t h, Visual *visual, int depth) {
        image_ = XShmCreateImage(d_, visual, unsigned(depth), ZPixmap, nullptr, &info_, w, h);
        if (!image_ || image_->bits_per_pixel != 32) {
            release();
            return false;
        }
        info_.shmid = shmget(IPC_PRIVATE, std::size_t(image_->bytes_per_line) * h, IPC_CREAT | 0600);
        if (info_.shmid < 0) {
            release();
            return false;
        }
        info_.shmaddr = image_->data = static_cast<char *>(shmat(info_.shmid, nullptr, 0));
        shmctl(info_.shmid, IPC_RMID, nullptr); // gone once both sides detach
        info_.readOnly = False;
        x11::ErrorTrap trap(d_);
        if (info_.shmaddr == reinterpret_cast<char *>(-1) || !XShmAttach(d_, &info_) || trap.failed()) {
            if (info_.shmaddr == reinterpret_cast<char *>(-1))
                info_.shmaddr = nullptr;
            release();
            return false;
        }
        attached_ = true;
        return true;
    }
    void release() {
        if (attached_)
            XShmDetach(d_, &info_);
        attached_ = false;
        if (info_.shmaddr)
            shmdt(info_.shmaddr);
        info_.shmaddr = nullptr;
        if (image_) {
            image_->data = nullptr;
            XDestroyImage(image_);
        }
        image_ = nullptr;
    }

    Display *d_;
    XImage *image_ = nullptr;
    XShmSegmentInfo info_{};
    bool attached_ = false;
    unsigned long serial_ = 0;
};

struct Area {
    int x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
    Visual *visual = nullptr; // none: the screen's own
    int depth = 0;
};

std::optional<Area> monitor_area(Display *d, std::uint64_t id) {
    std::optional<Area> out;
    int count = 0;
    XRRMonitorInfo *monitors = XRRGetMonitors(d, DefaultRootWindow(d), True, &count);
    for (int i = 0; monitors && i < count; ++i)
        if (std::uint64_t(monitors[i].name) == id)
            out = Area{monitors[i].x, monitors[i].y, std::uint32_t(monitors[i].width),
                       std::uint32_t(monitors[i].height)};
    if (monitors)
        XRRFreeMonitors(monitors);
    return out;
}

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    Rect operator&(const Rect &o) const {
        const int left = std::max(x, o.x), top = std::max(y, o.y);
        const int right = std::min(x + w, o.x + o.w), bottom = std::min(y + h, o.y + o.h);
        return {left, top, right - left, bottom - top};
    }
    bool contains(const Rect &o) const {
        return o.x >= x && o.y >= y && o.x + o.w <= x + w && o.y + o.h <= y + h;
    }
};

// Whether the windows it watches were drawn on since it was last asked, from the server's damage
// records: a still screen needs no new picture, and so no grab and no comparison. A window includes
// what its children draw. Without the extension, or when a record cannot be read (a window that went),
// every window always was.
class Drawn {
public:
    explicit Drawn(Display *d) : d_(d) {
        int error = 0;
        if (XDamageQueryExtension(d_, &event_, &error))
            region_ = XFixesCreateRegion(d_, nullptr, 0);
    }
    ~Drawn() {
        x11::ErrorTrap trap(d_);
        for (auto [w, damage] : damages_)
            XDamageDestroy(d_, damage);
        if (region_)
            XFixesDestroyRegion(d_, region_);
        trap.failed();
    }
    Drawn(const Drawn &) = delete;
    Drawn &operator=(const Drawn &) = delete;

    // From now on; what it drew before counts as drawn.
    void watch(Window w) {
        if (!region_ || damages_.contains(w))
            return;
        x11::ErrorTrap trap(d_);
        damages_.emplace(w, XDamageCreate(d_, w, XDamageReportNonEmpty));
        fresh_ = true;
    }
    void forget(Window w) {
        auto it = damages_.find(w);
        if (it == damages_.end())
            return;
        x11::ErrorTrap trap(d_);
        XDamageDestroy(d_, it->second); // fails for a window already gone, which took it along
        damages_.erase(it);
    }
    // Windows watched but not in `keep` are forgotten.
    template <class Keep> void keep_only(const Keep &keep, Window always) {
        for (auto it = damages_.begin(); it != damages_.end();) {
            const Window w = it->first;
            ++it;
            if (w != always && !keep.contains(w))
                forget(w);
        }
    }

    // Resets the records: each tells what was drawn from one ask to the next.
    bool since_asked() {
        if (!region_)
            return true;
        bool drawn = std::exchange(fresh_, false);
        x11::ErrorTrap trap(d_);
        for (auto [w, damage] : damages_) {
            XDamageSubtract(d_, damage, None, region_);
            int count = 0;
            XRectangle bounds;
            if (XRectangle *parts = XFixesFetchRegionAndBounds(d_, region_, &count, &bounds))
                XFree(parts);
            drawn = drawn || count > 0;
        }
        // The records' own events say nothing more; they must not pile up unread.
        XEvent e;
        while (XCheckTypedEvent(d_, event_ + XDamageNotify, &e)) {
        }
        return trap.failed() || drawn;
    }

private:
    Display *d_;
    int event_ = 0;
    XserverRegion region_ = 0;
    std::map<Window, Damage> damages_;
    bool fresh_ = true;
};

// Paints the places of the program's windows in a grabbed picture of the screen again from the other
// top-level windows, each from its own picture that XComposite keeps, so that they are left out. The
// program's windows are the given ones and every other one that names the same client leader, or the
// same process on the same machine: the menus, tooltips, dialogs and windows it opens later too (Qt
// marks even its override-redirect popups so). Under a window manager a client window sits in a frame:
// the frame, the root's child, is what is left out.
//
// The root's children, their order, places and map states are followed from the root's structure
// events rather than asked for with each picture; applying only the events that came before a grab
// gives the windows exactly as the picture shows them, so a popup that opens or closes while a picture
// is taken is left out of it all the same.
class Compositor {
public:
    Compositor(Display *d, std::vector<Window> left_out) : d_(d), given_(std::move(left_out)) {
        const Window root = DefaultRootWindow(d_);
        x11::ErrorTrap trap(d_);
        // Every top-level window keeps a picture of its own; the server still draws them all on screen.
        XCompositeRedirectSubwindows(d_, root, CompositeRedirectAutomatic);
        for (auto w : given_) {
            const auto m = marks(w);
            if (m.leader)
                leaders_.insert(*m.leader);
            if (m.pid)
                processes_.insert({*m.pid, m.machine});
        }
        XSelectInput(d_, root, SubstructureNotifyMask);
        since_ = NextRequest(d_); // the tree read now already holds what earlier events tell
        Window unused = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(d_, root, &unused, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) { // bottom of the stacking order first
                XWindowAttributes a;
                if (XGetWindowAttributes(d_, children[i], &a))
                    stack_.push_back(top(children[i], a, a.map_state == IsViewable));
            }
            if (children)
                XFree(children);
        }
    }
    ~Compositor() {
        x11::ErrorTrap trap(d_);
        for (auto [w, picture] : pictures_)
            XFreePixmap(d_, picture);
        XSelectInput(d_, DefaultRootWindow(d_), NoEventMask);
        XCompositeUnredirectSubwindows(d_, DefaultRootWindow(d_), CompositeRedirectAutomatic);
    }
    Compositor(const Compositor &) = delete;
    Compositor &operator=(const Compositor &) = delete;

    // Applies the queued events of the windows that came before request number `before`.
    void follow(unsigned long before) {
        while (XEventsQueued(d_, QueuedAlready) > 0) {
            XEvent e;
            XPeekEvent(d_, &e);
            if (e.xany.serial >= before)
                return;
            XNextEvent(d_, &e);
            if (e.xany.serial >= since_)
                apply(e);
        }
    }

    // `pixels`: the screen's area `at` as grabbed by request number `serial`, 32-bit rows `stride` bytes
    // apart.
    // The windows painted into the picture are watched in `drawn` (beside `keep`), and no others.
    void repaint(std::span<std::uint8_t> pixels, std::uint32_t stride, const Rect &at, unsigned long serial,
                 Drawn *drawn, Window keep) {
        follow(serial);
        std::vector<const Top *> others, hidden;
        for (auto &t : stack_) {
            if (!t.shown || !t.drawn)
                continue;
            if (!t.ours)
                t.ours = ours(t.window);
            (*t.ours ? hidden : others).push_back(&t);
        }
        std::set<Window> used;
        for (const auto *h : hidden) {
            const Rect area = h->rect & at;
            if (area.empty())
                continue;
            // What the screen shows there without the window: the windows beneath and above it in their
            // order over a black desktop. The highest one that covers the place whole hides all beneath
            // it, desktop included, once it is painted.
            auto from = others.begin();
            for (auto it = others.end(); it != others.begin();)
                if (const Top *o = *--it; o->visual && o->rect.contains(area)) {
                    used.insert(o->window);
                    if (paint(*o, area.x - o->rect.x, area.y - o->rect.y, area, pixels, stride, at))
                        from = std::next(it);
                    break;
                }
            if (from == others.begin())
                for (int row = 0; row < area.h; ++row)
                    std::memset(pixels.data() + std::size_t(area.y - at.y + row) * stride +
                                    std::size_t(area.x - at.x) * 4,
                                0, std::size_t(area.w) * 4);
            for (auto it = from; it != others.end(); ++it) {
                const Top *o = *it;
                const Rect part = o->rect & area;
                if (part.empty() || !o->visual)
                    continue;
                used.insert(o->window);
                paint(*o, part.x - o->rect.x, part.y - o->rect.y, part, pixels, stride, at);
            }
        }
        if (drawn) {
            drawn->keep_only(used, keep);
            for (Window w : used)
                drawn->watch(w);
        }
        std::erase_if(grabbers_, [&](const auto &g) { return !used.contains(g.first); });
        for (auto it = pictures_.begin(); it != pictures_.end();)
            it = used.contains(it->first) ? std::next(it) : forget(it->first);
    }

private:
    // A child of the root as the picture shows it.
    struct Top {
        Window window;
        Rect rect;
        Visual *visual = nullptr; // none: unknown, as the window went before it was read
        int depth = 0;
        bool shown = false;
        bool drawn = true;        // an input-output window, with pixels
        std::optional<bool> ours; // found out once it is shown
    };

    static Top top(Window w, const XWindowAttributes &a, bool shown) {
        return Top{w,           {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width},
                   a.visual,    a.depth,
                   shown,       a.c_class == InputOutput,
                   std::nullopt};
    }

    // Lets go of the window's picture, which XComposite makes anew when it is shown or resized.
    std::map<Window, Pixmap>::iterator forget(Window w) {
        auto it = pictures_.find(w);
        if (it == pictures_.end())
            return it;
        XFreePixmap(d_, it->second);
        return pictures_.erase(it);
    }

    Top *find(Window w) {
        auto it = std::find_if(stack_.begin(), stack_.end(), [&](const Top &t) { return t.window == w; });
        return it == stack_.end() ? nullptr : &*it;
    }

    // Takes `w` out of the order and puts it back just above `below`: None puts it at the bottom, a
    // window not there on top.
    void restack(Window w, Window below) {
        auto it = std::find_if(stack_.begin(), stack_.end(), [&](const Top &t) { return t.window == w; });
        if (it == stack_.end())
            return;
        Top moved = std::move(*it);
        stack_.erase(it);
        auto at = below == None ? stack_.begin() : stack_.end();
        if (auto under =
                std::find_if(stack_.begin(), stack_.end(), [&](const Top &t) { return t.window == below; });
            below != None && under != stack_.end())
            at = under + 1;
        stack_.insert(at, std::move(moved));
    }

    // A new child of the root at (x, y), on top of the others and not yet shown. A window already gone
    // keeps the place the event gave and is taken for the program's until its own destruction comes.
    void add(Window w, int x, int y, int width = 0, int height = 0) {
        if (find(w))
            return;
        x11::ErrorTrap trap(d_);
        XWindowAttributes a;
        if (XGetWindowAttributes(d_, w, &a) && !trap.failed()) {
            stack_.push_back(top(w, a, false));
            stack_.back().rect.x = x;
            stack_.back().rect.y = y;
        } else {
            stack_.push_back(Top{w, {x, y, width, height}, nullptr, 0, false, true, true});
        }
    }

    void apply(const XEvent &e) {
        const Window root = DefaultRootWindow(d_);
        switch (e.type) {
        case CreateNotify: {
            const auto &c = e.xcreatewindow;
            if (c.parent == root)
                add(c.window, c.x, c.y, c.width + 2 * c.border_width, c.height + 2 * c.border_width);
            break;
        }
        case DestroyNotify:
            forget(e.xdestroywindow.window);
            std::erase_if(stack_, [&](const Top &t) { return t.window == e.xdestroywindow.window; });
            break;
        case MapNotify:
            forget(e.xmap.window);
            if (auto *t = find(e.xmap.window)) {
                t->shown = true;
                t->ours.reset(); // a window may be another's after it was hidden
            }
            break;
        case UnmapNotify:
            forget(e.xunmap.window);
            if (auto *t = find(e.xunmap.window))
                t->shown = false;
            break;
        case ConfigureNotify:
            if (auto *t = find(e.xconfigure.window)) {
                const auto &c = e.xconfigure;
                const Rect was = t->rect;
                t->rect = {c.x, c.y, c.width + 2 * c.border_width, c.height + 2 * c.border_width};
                if (t->rect.w != was.w || t->rect.h != was.h)
                    forget(c.window);
                restack(c.window, c.above);
            }
            break;
        case GravityNotify:
            if (auto *t = find(e.xgravity.window)) {
                t->rect.x = e.xgravity.x;
                t->rect.y = e.xgravity.y;
            }
            break;
        case CirculateNotify:
            if (auto *t = find(e.xcirculate.window)) {
                Top moved = *t;
                std::erase_if(stack_, [&](const Top &o) { return o.window == moved.window; });
                stack_.insert(e.xcirculate.place == PlaceOnTop ? stack_.end() : stack_.begin(), moved);
            }
            break;
        case ReparentNotify: {
            const auto &r = e.xreparent;
            forget(r.window);
            if (r.parent == root)
                add(r.window, r.x, r.y);
            else
                std::erase_if(stack_, [&](const Top &t) { return t.window == r.window; });
            // A frame may hold one of the program's windows now.
            for (auto &t : stack_)
                if (t.ours == false)
                    t.ours.reset();
            break;
        }
        default:
            break;
        }
    }

    // What a window says of its program.
    struct Marks {
        std::optional<unsigned long> leader, pid;
        std::string machine;
    };
    Marks marks(Window w) {
        Marks m;
        if (auto leader = x11::cardinals(d_, w, "WM_CLIENT_LEADER", XA_WINDOW); !leader.empty())
            m.leader = leader[0];
        if (auto pid = x11::cardinals(d_, w, "_NET_WM_PID", XA_CARDINAL); !pid.empty())
            m.pid = pid[0];
        m.machine = x11::text(d_, w, "WM_CLIENT_MACHINE", XA_STRING).value_or("");
        return m;
    }

    // Whether `w`, or the client window that a frame `w` holds (`depth` levels down at most), is one of
    // the program's. A window that goes while it is read is taken for one: a picture may still show it.
    bool ours(Window w, int depth = 3) {
        if (std::find(given_.begin(), given_.end(), w) != given_.end())
            return true;
        x11::ErrorTrap trap(d_);
        const auto m = marks(w);
        if (trap.failed())
            return true;
        if ((m.leader && leaders_.contains(*m.leader)) || (m.pid && processes_.contains({*m.pid, m.machine})))
            return true;
        // A window that says whose it is, or that a window manager manages, is a client's own: no frame.
        if (m.leader || m.pid || depth == 0 ||
            !x11::cardinals(d_, w, "WM_STATE", XInternAtom(d_, "WM_STATE", False)).empty())
            return false;
        Window unused = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d_, w, &unused, &parent, &children, &count))
            return true;
        const std::vector<Window> inside(children, children + count);
        if (children)
            XFree(children);
        return std::any_of(inside.begin(), inside.end(), [&](Window c) { return ours(c, depth - 1); });
    }

    // The window's own picture from (x, y) over `part` of the screen; false when it could not be read.
    bool paint(const Top &t, int x, int y, const Rect &part, std::span<std::uint8_t> pixels,
               std::uint32_t stride, const Rect &at) {
        auto known = pictures_.find(t.window);
        if (known == pictures_.end()) {
            x11::ErrorTrap trap(d_);
            const Pixmap named = XCompositeNameWindowPixmap(d_, t.window);
            if (trap.failed())
                return false;
            known = pictures_.emplace(t.window, named).first;
        }
        const Pixmap picture = known->second;
        auto &grabber = grabbers_.try_emplace(t.window, d_).first->second;
        if (!grabber.grab(picture, x, y, std::uint32_t(part.w), std::uint32_t(part.h), t.visual, t.depth))
            return false;
        const auto from = grabber.bytes();
        for (int row = 0; row < part.h; ++row)
            std::memcpy(pixels.data() + std::size_t(part.y - at.y + row) * stride +
                            std::size_t(part.x - at.x) * 4,
                        from.data() + std::size_t(row) * grabber.stride(), std::size_t(part.w) * 4);
        return true;
    }

    Display *d_;
    const std::vector<Window> given_;
    std::set<unsigned long> leaders_;
    std::set<std::pair<unsigned long, std::string>> processes_;
    unsigned long since_ = 0;
    std::vector<Top> stack_; // bottom first
    std::map<Window, Grabber> grabbers_;
    std::map<Window, Pixmap> pictures_; // the windows' pictures named for the last grab, kept while they last
};

// Captures on a thread of its own; pictures reach the source once it is set, and until then only the
// first one's size is kept. While no new picture comes (a closed window, a still screen that the
// capture cannot read any more) the last one is sent again about once a second.
class X11Share final : public ShareCapture {
public:
    X11Share(DisplayPtr d, bool window, Window target, std::uint32_t height, std::uint32_t fps,
             std::vector<Window> left_out)
        : d_(std::move(d)), window_(window), target_(target), height_(height),
          interval_(capture_interval(fps)), left_out_(std::move(left_out)) {
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "wemb-share");
            run();
        });
    }
    ~X11Share() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    std::optional<std::pair<std::uint32_t, std::uint32_t>>
    first_frame(std::chrono::milliseconds limit) override {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, limit, [&] { return first_.has_value() || ended_; });
        return first_;
    }
    void set_source(std::shared_ptr<wemb_room::VideoSource> source) override {
        std::lock_guard lock(mutex_);
        source_ = std::move(source);
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kRepeatAfter = std::chrono::seconds(1);
    static constexpr auto kMonitorAgain = std::chrono::seconds(1);

    std::optional<Area> area() {
        if (!window_) {
            // A monitor's place changes seldom, and asking is a wait for the server: read again once a
            // second, and at once after a grab that failed.
            const auto now = Clock::now();
            if (!monitor_ || now - monitor_read_ >= kMonitorAgain) {
                monitor_ = monitor_area(d_.get(), target_);
                monitor_read_ = now;
            }
            return monitor_;
        }
        x11::ErrorTrap trap(d_.get());
        XWindowAttributes a;
        if (!XGetWindowAttributes(d_.get(), target_, &a) || trap.failed() || a.map_state != IsViewable)
            return std::nullopt;
        return Area{0, 0, std::uint32_t(a.width), std::uint32_t(a.height), a.visual, a.depth};
    }

    // The window's own picture, kept by the server even where other windows cover it.
    Drawable window_pixmap(const Area &a) {
        if (pixmap_ && pixmap_size_ == std::pair(a.width, a.height))
            return pixmap_;
        x11::ErrorTrap trap(d_.get());
        if (pixmap_)
            XFreePixmap(d_.get(), pixmap_);
        pixmap_ = XCompositeNameWindowPixmap(d_.get(), target_);
        XSync(d_.get(), False);
        if (trap.failed())
            pixmap_ = 0;
        pixmap_size_ = {a.width, a.height};
        return pixmap_;
    }

    // Grabs into the image of the two that does not hold the picture of the last frame, which the
    // converter compares with; the two change places once a new frame comes.
    std::shared_ptr<const wemb_room::I420Frame> capture(Grabber (&grabbers)[2]) {
        // Beneath the program's windows, what the other windows draw there counts too (they are
        // watched once painted in): nothing drawn, no picture to take.
        if (drawn_ && held_before_ && !drawn_->since_asked()) {
            if (compositor_)
                compositor_->follow(NextRequest(d_.get()));
            return nullptr;
        }
        Grabber &grabber = grabbers[next_grab_];
        auto a = area();
        const int screen = DefaultScreen(d_.get());
        const Drawable from = !a ? 0 : window_ ? window_pixmap(*a) : DefaultRootWindow(d_.get());
        if (!from || a->width < 2 || a->height < 2 ||
            !grabber.grab(from, a->x, a->y, a->width, a->height,
                          a->visual ? a->visual : DefaultVisual(d_.get(), screen),
                          a->visual ? a->depth : DefaultDepth(d_.get(), screen))) {
            if (compositor_)
                compositor_->follow(NextRequest(d_.get())); // the windows' events do not pile up meanwhile
            monitor_.reset();
            return nullptr;
        }
        if (compositor_)
            compositor_->repaint(grabber.bytes(), grabber.stride(),
                                 {a->x, a->y, int(a->width), int(a->height)}, grabber.serial(),
                                 drawn_ ? &*drawn_ : nullptr, DefaultRootWindow(d_.get()));
        const auto before = held_before_ ? grabbers[1 - next_grab_].bytes() : std::span<std::uint8_t>();
        // Nothing when the picture did not change: the loop repeats the last one now and then.
        auto frame =
            converter_.convert(grabber.bytes(), before, grabber.stride(), a->width, a->height, height_);
        if (frame) {
            next_grab_ = 1 - next_grab_;
            held_before_ = true;
        }
        return frame;
    }

    // A diagnostic of the capture rate every 3 s, for whoever reads the helper's standard error.
    void count_frame(Clock::time_point now) {
        ++frames_;
        const std::chrono::duration<double> elapsed = now - counted_since_;
        if (elapsed < std::chrono::seconds(3))
            return;
        std::fprintf(stderr, "screen: %.1f captured frames/s\n", frames_ / elapsed.count());
        frames_ = 0;
        counted_since_ = now;
    }

    void run() {
        if (window_) {
            x11::ErrorTrap trap(d_.get());
            XCompositeRedirectWindow(d_.get(), target_, CompositeRedirectAutomatic);
            XSync(d_.get(), False);
        } else {
            drawn_.emplace(d_.get());
            drawn_->watch(DefaultRootWindow(d_.get()));
            if (!left_out_.empty())
                compositor_.emplace(d_.get(), left_out_);
        }
        Grabber grabbers[2] = {Grabber(d_.get()), Grabber(d_.get())};
        std::shared_ptr<const wemb_room::I420Frame> last;
        std::optional<Clock::time_point> last_sent;
        std::shared_ptr<wemb_room::VideoSource> last_source;
        auto next = Clock::now();
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                if (wake_.wait_until(lock, next, [&] { return stop_; }))
                    break;
            }
            next += interval_;
            const auto now = Clock::now();
            if (next < now)
                next = now; // a slow pass does not make the next ones come in a burst
            auto frame = capture(grabbers);
            if (frame)
                count_frame(now);
            std::shared_ptr<wemb_room::VideoSource> source;
            {
                std::lock_guard lock(mutex_);
                if (frame && !first_) {
                    first_ = std::pair(frame->width, frame->height);
                    wake_.notify_all();
                }
                source = source_;
            }
            // A picture that did not change comes as none: the last one goes out again now and then, and
            // at once to a source that came since.
            const bool fresh = frame != nullptr;
            if (frame)
                last = std::move(frame);
            if (!source || !last)
                continue;
            if (fresh || source != last_source || now - *last_sent >= kRepeatAfter) {
                last_sent = now;
                last_source = source;
                source->capture(last);
            }
        }
        compositor_.reset();
        drawn_.reset();
        if (pixmap_)
            XFreePixmap(d_.get(), pixmap_);
        if (window_) {
            x11::ErrorTrap trap(d_.get());
            XCompositeUnredirectWindow(d_.get(), target_, CompositeRedirectAutomatic);
            XSync(d_.get(), False);
        }
        std::lock_guard lock(mutex_);
        ended_ = true;
    }

    DisplayPtr d_;
    const bool window_;
    const Window target_;
    const std::uint32_t height_;
    const std::chrono::milliseconds interval_;
    const std::vector<Window> left_out_;
    std::optional<Compositor> compositor_; // on the capture's thread
    std::optional<Drawn> drawn_;           // the screen's, not a window's
    Pixmap pixmap_ = 0;
    std::optional<Area> monitor_; // the screen's, as last read
    Clock::time_point monitor_read_;
    ScreenConverter converter_;
    int next_grab_ = 0;
    bool held_before_ = false; // the other image holds the picture of the last frame
    std::uint32_t frames_ = 0;
    Clock::time_point counted_since_ = Clock::now();
    std::pair<std::uint32_t, std::uint32_t> pixmap_size_{0, 0};

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false, ended_ = false;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> first_;
    std::shared_ptr<wemb_room::VideoSource> source_;
    std::thread thread_;
};

} // namespace

std::unique_ptr<ShareCapture> start_x11_share(bool window, std::uint64_t id, std::uint32_t height,
                                              std::uint32_t fps, const std::vector<std::uint64_t> &left_out) {
    auto d = x11::open_display();
    if (!d || !XShmQueryExtension(d.get()))
        return nullptr;
    int event = 0, error = 0;
    const bool composite = XCompositeQueryExtension(d.get(), &event, &error);
    // A window is shared as it is; a screen that cannot leave the windows out is not shared at all.
    const bool leaving_out = !window && !left_out.empty();
    if ((window || leaving_out) && !composite)
        return nullptr;
    if (window) {
        // A window closed since the list fails at once rather than after the first-picture wait.
        x11::ErrorTrap trap(d.get());
        XWindowAttributes a;
        if (!XGetWindowAttributes(d.get(), Window(id), &a) || trap.failed())
            return nullptr;
    } else if (!monitor_area(d.get(), id)) {
        return nullptr;
    }
    std::vector<Window> windows;
    if (leaving_out)
        windows.assign(left_out.begin(), left_out.end());
    try {
        return std::make_unique<X11Share>(std::move(d), window, Window(id), height, fps, std::move(windows));
    } catch (const std::system_error &) {
        return nullptr; // its thread did not start: the share fails as one that cannot capture
    }
}

} // namespace wemb_media
