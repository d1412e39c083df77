#include "calls/video.hpp"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::optional<Frame> read_frame(const Reader &reader, std::uint64_t seen, FrameBuffers *buffers) {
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
    const std::uint64_t n = std::uint64_t(height) * stride;
    if (reader.size() < header_size + n)
        return std::nullopt;
    // Video has no transparency: read as opaque, the picture is scaled and drawn without a conversion of
    // every pixel first.
    QImage image = buffers ? buffers->image(int(width), int(height))
                           : QImage(int(width), int(height), QImage::Format_RGB32);
    if (image.isNull() || std::uint64_t(image.bytesPerLine()) != stride)
        return std::nullopt;
    std::memcpy(image.bits(), view + header_size, std::size_t(n));
    // The copy is only kept when no write began meanwhile.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (load_sequence(view, __ATOMIC_RELAXED) != s)
        return std::nullopt;
    return Frame{s, std::move(image)};
}

bool Feed::take() {
    if (!reader)
        return false;
    auto frame = read_frame(*reader, seen, buffers.get());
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

std::optional<DemoScreen> demo_screen(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t size = std::uint64_t(width) * 4 * height + header_size;
    if (width == 0 || height == 0 || size > UINT32_MAX)
        return std::nullopt;
    const std::string name = std::string(name_prefix) + "demo-" + std::to_string(::getpid()) + "-" +
                             std::to_string(NEXT.fetch_add(1));
    const std::string path = *posix_name(name);
    // Made afresh and private: a name someone else made first is refused.
    const int fd = ::shm_open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    {
        std::lock_guard lock(live().mutex);
        live().paths.insert(path);
    }
    void *view = MAP_FAILED;
    if (::ftruncate(fd, off_t(size)) == 0)
        view = ::mmap(nullptr, std::size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        ::close(fd);
        forget(path);
        return std::nullopt;
    }
    auto running = std::make_shared<std::atomic<bool>>(true);
    try {
        std::thread(paint_loop, path, fd, static_cast<std::uint8_t *>(view), size, width, height, running)
            .detach();
    } catch (const std::system_error &) {
        ::munmap(view, std::size_t(size));
        ::close(fd);
        forget(path);
        return std::nullopt;
    }
    return DemoScreen{name, size, std::move(running)};
}

} // namespace wemb::calls::video
