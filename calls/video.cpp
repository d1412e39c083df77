#include "calls/video.hpp"

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include <libyuv/scale_argb.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/files.hpp"
#include "base/log.hpp"

namespace wemb::calls::video {
namespace {

constexpr std::size_t kSequenceAt = 16;
std::atomic<std::uint32_t> NEXT{0};

// The demo blocks that exist now. A POSIX object outlives its process, so whatever is left at exit is
// removed then; never destroyed, so that it is still there for the exit handler.
struct Live {
    std::mutex mutex;
    std::set<std::string> paths;
};

Live &live() {
    static Live *blocks = [] {
        auto *made = new Live;
        std::atexit([] {
            std::lock_guard lock(live().mutex);
            for (const auto &path : live().paths)
                ::shm_unlink(path.c_str());
        });
        return made;
    }();
    return *blocks;
}

void forget(const std::string &path) {
    std::lock_guard lock(live().mutex);
    if (live().paths.erase(path) > 0)
        ::shm_unlink(path.c_str());
}

// The POSIX object of a block name: what follows "Local\", with the slash shm_open wants; none for a
// name that could reach outside the shared-memory folder.
std::optional<std::string> posix_name(std::string_view name) {
    if (!name.starts_with(name_prefix))
        return std::nullopt;
    name.remove_prefix(std::string_view("Local\\").size());
    if (name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return std::nullopt;
    std::string path(1, '/');
    path.append(name);
    return path;
}

std::uint32_t get32(const std::uint8_t *at) {
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
           std::uint32_t(at[3]) << 24;
}

void put32(std::uint8_t *at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = std::uint8_t(v >> (8 * i));
}

std::uint64_t load_sequence(const std::uint8_t *view, int order) {
    return __atomic_load_n(reinterpret_cast<const std::uint64_t *>(view + kSequenceAt), order);
}

void paint_loop(std::string path, int fd, std::uint8_t *view, std::uint64_t size, std::uint32_t width,
                std::uint32_t height, std::shared_ptr<std::atomic<bool>> running) {
    std::memcpy(view, "BRV1", 4);
    put32(view + 4, width);
    put32(view + 8, height);
    put32(view + 12, width * 4);
    auto *sequence = reinterpret_cast<std::uint64_t *>(view + kSequenceAt);
    for (std::uint64_t k = 0; running->load(); ++k) {
        const std::uint64_t odd = __atomic_load_n(sequence, __ATOMIC_RELAXED) | 1;
        __atomic_store_n(sequence, odd, __ATOMIC_RELAXED);
        // No pixel may become visible before the odd sequence does.
        std::atomic_thread_fence(std::memory_order_release);
        paint_demo(view + header_size, width, height, k);
        __atomic_store_n(sequence, odd + 1, __ATOMIC_RELEASE);
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
    ::munmap(view, size);
    ::close(fd);
    forget(path);
}

} // namespace

std::optional<Reader> Reader::open(std::string_view name, std::uint64_t size) {
    if (size <= header_size)
        return std::nullopt;
    const auto path = posix_name(name);
    if (!path)
        return std::nullopt;
    const int fd = ::shm_open(path->c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    // A block smaller than announced would end this program with SIGBUS at the first read past its end.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 0 || std::uint64_t(st.st_size) < size ||
        size > std::uint64_t(SIZE_MAX)) {
        ::close(fd);
        return std::nullopt;
    }
    void *view = ::mmap(nullptr, std::size_t(size), PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        ::close(fd);
        return std::nullopt;
    }
    return Reader(fd, static_cast<const std::uint8_t *>(view), size);
}

std::optional<Reader> Reader::twin() const {
    if (fd_ < 0)
        return std::nullopt;
    const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    void *view = ::mmap(nullptr, std::size_t(size_), PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        ::close(fd);
        return std::nullopt;
    }
    return Reader(fd, static_cast<const std::uint8_t *>(view), size_);
}

Reader::Reader(Reader &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), view_(std::exchange(other.view_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

Reader &Reader::operator=(Reader &&other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        view_ = std::exchange(other.view_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

Reader::~Reader() {
    release();
}

void Reader::release() {
    if (view_ != nullptr)
        ::munmap(const_cast<std::uint8_t *>(view_), std::size_t(size_));
    if (fd_ >= 0)
        ::close(fd_);
    view_ = nullptr;
    fd_ = -1;
}

std::uint64_t Reader::sequence() const {
    return load_sequence(view_, __ATOMIC_ACQUIRE);
}

// What a picture over a lent buffer carries to its clean-up.
struct FrameBuffers::Lent {
    std::weak_ptr<FrameBuffers> owner;
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t bytes = 0;
};

void FrameBuffers::give_back(void *lent) {
    std::unique_ptr<Lent> l(static_cast<Lent *>(lent));
    // A few wait for the next frames; more than that were held long (a view's old copies) and go.
    constexpr std::size_t kKept = 4;
    if (auto owner = l->owner.lock()) {
        std::lock_guard lock(owner->mutex_);
        if (owner->bytes_ == l->bytes && owner->free_.size() < kKept)
            owner->free_.push_back(std::move(l->data));
    }
}

QImage FrameBuffers::image(int width, int height) {
    const std::size_t bytes = std::size_t(width) * 4 * std::size_t(height);
    std::unique_ptr<std::uint8_t[]> data;
    {
        std::lock_guard lock(mutex_);
        if (bytes != bytes_) {
            free_.clear();
            bytes_ = bytes;
        }
        if (!free_.empty()) {
            data = std::move(free_.back());
            free_.pop_back();
        }
    }
    if (!data)
        data.reset(new (std::nothrow) std::uint8_t[bytes]);
    if (!data)
        return {};
    auto *lent = new Lent{weak_from_this(), std::move(data), bytes};
    return QImage(lent->data.get(), width, height, qsizetype(width) * 4, QImage::Format_RGB32, &give_back,
                  lent);
}

namespace {

// The picture in a block: complete, newer than `seen`, with a sound header that fits the block.
struct Whole {
    std::uint64_t sequence;
    std::uint32_t width, height, stride;
};

std::optional<Whole> whole(const Reader &reader, std::uint64_t seen) {
    const std::uint8_t *view = reader.view();
    const std::uint64_t s = load_sequence(view, __ATOMIC_ACQUIRE);
    if (s == seen || (s & 1) != 0)
        return std::nullopt;
    if (std::memcmp(view, "BRV1", 4) != 0)
        return std::nullopt;
    const std::uint32_t width = get32(view + 4), height = get32(view + 8), stride = get32(view + 12);
    // In 64 bits: a width of 2^30 + 1 would pass as stride 4 in 32.
    if (std::uint64_t(width) * 4 != stride || width == 0 || height == 0 || width > INT_MAX / 4 ||
        height > INT_MAX)
        return std::nullopt;
    if (reader.size() < header_size + std::uint64_t(height) * stride)
        return std::nullopt;
    return Whole{s, width, height, stride};
}

// Rows of pixels at half the width and height (rounded down), each pixel the mean of the 2 × 2 it
// covers: the cheap steps of a large reduction, which leave the sampling a quarter of the pixels each.
void halve(const std::uint8_t *in, qsizetype in_stride, int width, int height, std::uint8_t *out,
           qsizetype out_stride) {
    for (int y = 0; y < height; ++y) {
        const auto *top = reinterpret_cast<const std::uint32_t *>(in + 2 * y * in_stride);
        const auto *bottom = reinterpret_cast<const std::uint32_t *>(in + (2 * y + 1) * in_stride);
        auto *row = reinterpret_cast<std::uint32_t *>(out + y * out_stride);
        int x = 0;
#if defined(__SSE2__)
        // Four pixels at a time; each mean rounds up by at most one step.
        for (; x + 4 <= width; x += 4) {
            const __m128i a =
                _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(top + 2 * x)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(bottom + 2 * x)));
            const __m128i b =
                _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(top + 2 * x + 4)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(bottom + 2 * x + 4)));
            const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
            const __m128i even = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(row + x), _mm_avg_epu8(even, odd));
        }
#endif
        for (; x < width; ++x) {
            const std::uint32_t a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
            // Two channels a word, each with room for the sum of four.
            const std::uint32_t even =
                (a & 0xff00ffu) + (b & 0xff00ffu) + (c & 0xff00ffu) + (d & 0xff00ffu) + 0x20002u;
            const std::uint32_t odd = (a >> 8 & 0xff00ffu) + (b >> 8 & 0xff00ffu) + (c >> 8 & 0xff00ffu) +
                                      (d >> 8 & 0xff00ffu) + 0x20002u;
            row[x] = (even >> 2 & 0xff00ffu) | (odd >> 2 & 0xff00ffu) << 8;
        }
    }
}

// A copy is only kept when no write began while it was made.
bool unchanged(const Reader &reader, std::uint64_t sequence) {
    std::atomic_thread_fence(std::memory_order_acquire);
    return load_sequence(reader.view(), __ATOMIC_RELAXED) == sequence;
}

} // namespace

std::optional<Frame> read_frame(const Reader &reader, std::uint64_t seen, FrameBuffers *buffers) {
    const auto w = whole(reader, seen);
    if (!w)
        return std::nullopt;
    // Video has no transparency: read as opaque, the picture is scaled and drawn without a conversion of
    // every pixel first.
    QImage image = buffers ? buffers->image(int(w->width), int(w->height))
                           : QImage(int(w->width), int(w->height), QImage::Format_RGB32);
    if (image.isNull() || std::uint64_t(image.bytesPerLine()) != w->stride)
        return std::nullopt;
    std::memcpy(image.bits(), reader.view() + header_size, std::size_t(std::uint64_t(w->height) * w->stride));
    if (!unchanged(reader, w->sequence))
        return std::nullopt;
    return Frame{w->sequence, std::move(image)};
}

std::optional<Frame> read_frame_within(const Reader &reader, std::uint64_t seen, QSize within,
                                       FrameBuffers *buffers) {
    const auto w = whole(reader, seen);
    if (!w)
        return std::nullopt;
    const QSize size(int(w->width), int(w->height));
    if (within.isEmpty() || (size.width() <= within.width() && size.height() <= within.height()))
        return read_frame(reader, seen, buffers);
    const QSize to = size.scaled(within, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    // The block's rows are read once, by the first halving or else by the sampling; the halvings between
    // go to this thread's own memory, kept for the next frame.
    thread_local std::vector<std::uint32_t> scratch[2];
    const std::uint8_t *rows = reader.view() + header_size;
    qsizetype stride = qsizetype(w->stride);
    QSize now = size;
    QImage image;
    for (int step = 0; now.width() >= 2 * to.width() && now.height() >= 2 * to.height(); ++step) {
        const QSize half(now.width() / 2, now.height() / 2);
        std::uint8_t *out = nullptr;
        qsizetype out_stride = qsizetype(half.width()) * 4;
        if (half == to) {
            image = buffers ? buffers->image(to.width(), to.height()) : QImage(to, QImage::Format_RGB32);
            if (image.isNull())
                return std::nullopt;
            out = image.bits();
            out_stride = image.bytesPerLine();
        } else {
            auto &mine = scratch[step % 2];
            mine.resize(std::size_t(half.width()) * std::size_t(half.height()));
            out = reinterpret_cast<std::uint8_t *>(mine.data());
        }
        halve(rows, stride, half.width(), half.height(), out, out_stride);
        rows = out;
        stride = out_stride;
        now = half;
    }
    if (image.isNull()) {
        // Less than halved now: sampled between the nearest four pixels, a fraction of the cost of
        // averaging every pixel, and at this step as sharp.
        image = buffers ? buffers->image(to.width(), to.height()) : QImage(to, QImage::Format_RGB32);
        if (image.isNull())
            return std::nullopt;
        // On this thread alone: a painter would split so small a picture over the thread pool, and
        // waking it costs more than the sampling.
        if (libyuv::ARGBScale(rows, int(stride), now.width(), now.height(), image.bits(),
                              int(image.bytesPerLine()), to.width(), to.height(),
                              libyuv::kFilterBilinear) != 0)
            return std::nullopt;
    }
    if (image.isNull() || !unchanged(reader, w->sequence))
        return std::nullopt;
    return Frame{w->sequence, std::move(image)};
}

// What the frame thread and the feed share: the thread's own reader of the block, the size asked for,
// and the newest frame read, until the feed takes it.
struct Feed::Shown {
    std::mutex mutex;
    std::shared_ptr<const Reader> reader;
    // The feed's reader that `reader` twins.
    const std::uint8_t *of = nullptr;
    QSize within;
    std::uint64_t read = 0;
    std::optional<Frame> ready;
    // The memory of the frames read at the shown size.
    std::shared_ptr<FrameBuffers> buffers = std::make_shared<FrameBuffers>();

    // On the frame thread: reads the block's frame when it is new.
    void read_next() {
        std::shared_ptr<const Reader> r;
        QSize size;
        std::uint64_t seen = 0;
        {
            std::lock_guard lock(mutex);
            r = reader;
            size = within;
            seen = read;
        }
        if (!r)
            return;
        auto frame = read_frame_within(*r, seen, size, buffers.get());
        if (!frame)
            return;
        std::lock_guard lock(mutex);
        // Kept only when the feed asked for nothing else meanwhile.
        if (reader == r && within == size) {
            read = frame->sequence;
            ready = std::move(frame);
        }
    }
};

namespace {

// The thread that reads the shown streams' frames: each a few milliseconds after it is whole, so that a
// poll of the UI finds it ready. It ends once no stream is shown (the next one starts it again) and is
// stopped at exit; never destroyed, so that a forked child, which has no such thread, leaves it alone.
class FrameThread {
public:
    static FrameThread &get() {
        static FrameThread *thread = [] {
            auto *made = new FrameThread;
            std::atexit([] { get().stop(); });
            return made;
        }();
        return *thread;
    }

    void add(std::weak_ptr<Feed::Shown> shown) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
            streams_.push_back(std::move(shown));
            if (!running_) {
                running_ = true;
                thread_ = std::thread([this] { run(); });
            }
        }
        wake_.notify_all();
    }

    void stop() {
        if (::getpid() != pid_)
            return;
        std::unique_lock lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
        wake_.wait(lock, [&] { return !running_; });
    }

private:
    static constexpr auto kEvery = std::chrono::milliseconds(4);

    void run() {
        ::pthread_setname_np(::pthread_self(), "wemb-frames");
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            std::erase_if(streams_, [](const auto &s) { return s.expired(); });
            if (streams_.empty())
                break;
            std::vector<std::shared_ptr<Feed::Shown>> live;
            for (const auto &s : streams_)
                if (auto shown = s.lock())
                    live.push_back(std::move(shown));
            lock.unlock();
            for (const auto &shown : live)
                shown->read_next();
            live.clear();
            lock.lock();
            wake_.wait_for(lock, kEvery, [&] { return stopping_; });
        }
        // Detached as it ends, so that nothing need join it: not the next start, not a forked child.
        running_ = false;
        thread_.detach();
        wake_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::weak_ptr<Feed::Shown>> streams_;
    bool stopping_ = false;
    bool running_ = false;
    std::thread thread_;
    const pid_t pid_ = ::getpid();
};

} // namespace

Sizes::Claim::Claim(Claim &&other) noexcept
    : sizes_(std::move(other.sizes_)), id_(std::exchange(other.id_, 0)) {}

Sizes::Claim &Sizes::Claim::operator=(Claim &&other) noexcept {
    if (this != &other) {
        release();
        sizes_ = std::move(other.sizes_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

Sizes::Claim::~Claim() {
    release();
}

void Sizes::Claim::release() {
    if (sizes_)
        sizes_->set(id_, std::nullopt);
    sizes_.reset();
}

void Sizes::Claim::show(QSize pixels) {
    if (sizes_)
        sizes_->set(id_, pixels.isEmpty() ? QSize() : pixels);
}

void Sizes::Claim::hide() {
    if (sizes_)
        sizes_->set(id_, std::nullopt);
}

Sizes::Claim Sizes::claim() {
    return Claim(shared_from_this(), next_++);
}

QSize Sizes::within() const {
    QSize most;
    for (const auto &[id, pixels] : shown_) {
        if (pixels.isEmpty())
            return {};
        most = most.expandedTo(pixels);
    }
    return most;
}

void Sizes::set(std::uint64_t id, std::optional<QSize> pixels) {
    const QSize before = within();
    if (pixels)
        shown_[id] = *pixels;
    else
        shown_.erase(id);
    if (within() != before)
        ++revision_;
}

bool Feed::take() {
    if (sizes && sizes->revision() != sizes_seen) {
        sizes_seen = sizes->revision();
        show_within(sizes->within());
    }
    if (!reader)
        return false;
    std::optional<Frame> frame;
    if (shown) {
        std::lock_guard lock(shown->mutex);
        // The frame thread follows a new block with a reader of its own.
        if (shown->of != reader->view()) {
            auto twin = reader->twin();
            shown->reader = twin ? std::make_shared<const Reader>(std::move(*twin)) : nullptr;
            shown->of = reader->view();
            shown->read = 0;
            shown->ready.reset();
        }
        frame = std::move(shown->ready);
        shown->ready.reset();
    } else {
        frame = read_frame(*reader, seen, buffers.get());
    }
    // The frame thread reads only new frames, or the shown one again at a new size.
    if (!frame)
        return false;
    seen = frame->sequence;
    width = std::uint32_t(frame->image.width());
    height = std::uint32_t(frame->image.height());
    image = std::move(frame->image);
    return true;
}

void Feed::reopen(std::string_view name, std::uint64_t size) {
    reader.reset();
    reader = Reader::open(name, size);
    seen = 0;
    // The new block may be mapped where the old one was: the frame thread follows it at the next take.
    if (shown) {
        std::lock_guard lock(shown->mutex);
        shown->of = nullptr;
    }
}

void Feed::show_within(QSize pixels) {
    if (pixels.isEmpty()) {
        shown.reset();
        return;
    }
    if (!shown) {
        shown = std::make_shared<Shown>();
        FrameThread::get().add(shown);
    }
    std::lock_guard lock(shown->mutex);
    if (shown->within != pixels) {
        shown->within = pixels;
        // The frame shown now is read again at the new size.
        shown->read = 0;
    }
}

void paint_demo(std::uint8_t *pixels, std::uint32_t width, std::uint32_t height, std::uint64_t k) {
    const std::uint64_t c = (k * 8) % width;
    const std::uint8_t red = std::uint8_t(((2 * k) % 256) / 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t *row = pixels + std::uint64_t(y) * width * 4;
        const std::uint8_t green = std::uint8_t((std::uint64_t(y) * 255 / height) / 2);
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t *p = row + std::uint64_t(x) * 4;
            const std::uint64_t distance = x > c ? x - c : c - x;
            if (distance <= 39) {
                p[0] = p[1] = p[2] = p[3] = 255;
            } else {
                p[0] = std::uint8_t(std::uint64_t(x) * 255 / width);
                p[1] = green;
                p[2] = red;
                p[3] = 255;
            }
        }
    }
}

// GCC 12 warns falsely of std::string's own copies in the concatenation below once it is inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
std::optional<DemoScreen> demo_screen(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t size = std::uint64_t(width) * 4 * height + header_size;
    if (width == 0 || height == 0 || size > UINT32_MAX)
        return std::nullopt;
    // A demo that shows no video says why in the log: the call's views would only show no picture.
    auto refused = [](const char *what, int code) {
        wemb_base::logger("wemb::calls::video")
            ->warn("no demo video: {}: {}", what, std::generic_category().message(code));
        return std::nullopt;
    };
    auto name_of = [](std::uint32_t n) {
        return std::string(name_prefix) + "demo-" + std::to_string(::getpid()) + "-" + std::to_string(n);
    };
    auto made =
        wemb_base::files::make_private_shared([&](std::uint32_t n) { return *posix_name(name_of(n)); }, NEXT);
    if (!made)
        return refused("its block", made.error().value());
    const int fd = made->fd;
    const std::string name = name_of(made->number);
    const std::string &path = made->path;
    {
        std::lock_guard lock(live().mutex);
        live().paths.insert(path);
    }
    void *view = MAP_FAILED;
    if (::ftruncate(fd, off_t(size)) == 0)
        view = ::mmap(nullptr, std::size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        const int code = errno;
        ::close(fd);
        forget(path);
        return refused("its mapping", code);
    }
    auto running = std::make_shared<std::atomic<bool>>(true);
    try {
        std::thread(paint_loop, path, fd, static_cast<std::uint8_t *>(view), size, width, height, running)
            .detach();
    } catch (const std::system_error &e) {
        ::munmap(view, std::size_t(size));
        ::close(fd);
        forget(path);
        return refused("its painter", e.code().value());
    }
    return DemoScreen{name, size, std::move(running)};
}
#pragma GCC diagnostic pop

} // namespace wemb::calls::video
