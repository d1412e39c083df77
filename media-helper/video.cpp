#include "media-helper/video.hpp"

#include <libyuv/convert_argb.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/files.hpp"
#include "runtime/select.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

namespace wemb_media {
namespace {

constexpr std::string_view kPrefix = "wemb-video-";
// The desktop program's demo names its blocks the same after this.
constexpr std::string_view kDemoPrefix = "demo-";
std::atomic<std::uint32_t> block_counter{0};
// A frame a little early for its deadline still counts for it: arrival jitters, the source's rate does
// not.
constexpr auto kEarly = kFrameInterval / 4;

// The POSIX name of a block: what follows "Local\", with the leading slash shm_open wants.
// GCC 12 warns falsely of std::string's own copies in the concatenation below once it is inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
std::string posix_name(std::string_view name) {
    constexpr std::string_view local = "Local\\";
    if (name.starts_with(local))
        name.remove_prefix(local.size());
    return "/" + std::string(name);
}
#pragma GCC diagnostic pop

void put32(std::uint8_t *at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = std::uint8_t(v >> (8 * i));
}

// Whether the planes hold what the frame's size and strides say, so the conversion reads only them.
bool planes_fit(const wemb_room::I420Frame &f) {
    const std::uint64_t chroma_width = (f.width + 1) / 2, chroma_rows = (f.height + 1) / 2;
    return f.stride_y >= f.width && f.stride_u >= chroma_width && f.stride_v >= chroma_width &&
           f.y.size() >= std::uint64_t(f.stride_y) * (f.height - 1) + f.width &&
           f.u.size() >= std::uint64_t(f.stride_u) * (chroma_rows - 1) + chroma_width &&
           f.v.size() >= std::uint64_t(f.stride_v) * (chroma_rows - 1) + chroma_width;
}

} // namespace

std::uint64_t block_size_for(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t need = std::uint32_t(kVideoHeader) + 4u * width * height;
    return std::uint64_t(need) + need / 4;
}

std::string block_name(std::uint32_t pid, std::uint32_t number) {
    return "Local\\" + std::string(kPrefix) + std::to_string(pid) + "-" + std::to_string(number);
}

VideoMapping::VideoMapping(std::string name, int fd, void *view, std::uint64_t size)
    : name_(std::move(name)), fd_(fd), view_(view), size_(size) {}

VideoMapping::~VideoMapping() {
    ::munmap(view_, size_);
    ::close(fd_);
    ::shm_unlink(posix_name(name_).c_str());
}

std::unique_ptr<VideoMapping> create_video_mapping(std::uint64_t size) {
    // A name someone else made first is refused, so that nobody can hand the helper a block others read.
    const auto pid = std::uint32_t(::getpid());
    auto made = wemb_base::files::make_private_shared(
        [pid](std::uint32_t n) { return posix_name(block_name(pid, n)); }, block_counter);
    if (!made)
        return nullptr;
    const int fd = made->fd;
    const std::string &path = made->path;
    auto name = block_name(pid, made->number);
    if (::ftruncate(fd, off_t(size)) != 0) {
        ::close(fd);
        ::shm_unlink(path.c_str());
        return nullptr;
    }
    void *view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        ::close(fd);
        ::shm_unlink(path.c_str());
        return nullptr;
    }
    return std::make_unique<VideoMapping>(std::move(name), fd, view, size);
}

void write_frame(VideoMapping &block, const wemb_room::I420Frame &frame) {
    std::uint8_t *base = block.bytes();
    std::atomic_ref<std::uint64_t> sequence(*reinterpret_cast<std::uint64_t *>(base + 16));
    const std::uint64_t odd = sequence.load(std::memory_order_relaxed) | 1;
    sequence.store(odd, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    const std::uint32_t stride = frame.width * 4;
    std::memcpy(base, "BRV1", 4);
    put32(base + 4, frame.width);
    put32(base + 8, frame.height);
    put32(base + 12, stride);
    // libyuv's ARGB is B, G, R, A in memory.
    libyuv::I420ToARGB(frame.y.data(), int(frame.stride_y), frame.u.data(), int(frame.stride_u),
                       frame.v.data(), int(frame.stride_v), base + kVideoHeader, int(stride),
                       int(frame.width), int(frame.height));
    sequence.store(odd + 1, std::memory_order_release);
}

// GCC 12 warns falsely of std::string's own copies in the concatenation below once it is inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
void remove_stale_blocks() {
    DIR *dir = ::opendir("/dev/shm");
    if (!dir)
        return;
    while (auto *entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (!name.starts_with(kPrefix))
            continue;
        name.remove_prefix(kPrefix.size());
        if (name.starts_with(kDemoPrefix))
            name.remove_prefix(kDemoPrefix.size());
        const auto dash = name.find('-');
        if (dash == 0 || dash == std::string_view::npos)
            continue;
        long pid = 0;
        for (char c : name.substr(0, dash)) {
            if (c < '0' || c > '9' || pid > 0x3FFFFFFF) {
                pid = 0;
                break;
            }
            pid = pid * 10 + (c - '0');
        }
        // Only blocks of ours whose process is gone; one with this process's id, before it made any, was
        // left by an earlier process that had the same id.
        struct stat st {};
        const std::string path = "/" + std::string(entry->d_name);
        const bool gone = pid == ::getpid() || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH);
        if (pid <= 0 || !gone)
            continue;
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid())
            continue;
        ::shm_unlink(path.c_str());
    }
    ::closedir(dir);
}
#pragma GCC diagnostic pop

void FramePacer::arrive(Frame frame) {
    waiting_.push_back(std::move(frame));
    if (waiting_.size() > kWaiting)
        waiting_.pop_front();
}

std::optional<FramePacer::Time> FramePacer::due() const {
    if (waiting_.empty())
        return std::nullopt;
    return next_ ? *next_ - kEarly : Time::min();
}

FramePacer::Frame FramePacer::take(Time now) {
    if (const auto at = due(); !at || now < *at)
        return nullptr;
    // After a pause of the source the cadence starts again from this frame instead of catching up.
    if (!next_ || now - *next_ > kFrameInterval)
        next_ = now;
    *next_ += kFrameInterval;
    for (auto drop = depth_.take(waiting_.size() - 1); drop > 0 && waiting_.size() > 1; --drop)
        waiting_.pop_front();
    auto frame = std::move(waiting_.front());
    waiting_.pop_front();
    return frame;
}

void VideoGate::announce(const EventSender &events, Event event) {
    std::lock_guard lock(mutex_);
    if (!ended_)
        emit_event(events, std::move(event));
}

bool VideoGate::end(const EventSender &events, const std::string &track) {
    std::lock_guard lock(mutex_);
    if (std::exchange(ended_, true))
        return false;
    emit_event(events, Event{{"event", "video_gone"}, {"track", track}});
    return true;
}

void VideoGate::close() {
    std::lock_guard lock(mutex_);
    ended_ = true;
}

asio::awaitable<void> export_video(std::string track, std::string identity,
                                   std::shared_ptr<wemb_room::FrameStream> frames, std::string source,
                                   EventSender events, std::shared_ptr<VideoGate> gate) {
    std::unique_ptr<VideoMapping> block;
    FramePacer pacer;
    asio::steady_timer deadline(co_await asio::this_coro::executor);
    std::shared_ptr<const wemb_room::I420Frame> last; // the newest frame that came
    for (;;) {
        deadline.expires_at(pacer.due().value_or(FramePacer::Time::max()));
        auto input = co_await wemb_runtime::select(*frames, deadline);
        if (input.index() == 0) {
            auto &frame = std::get<0>(input);
            if (!frame) {
                gate->end(events, track);
                co_return; // the block goes after the event
            }
            // The same picture again (a still source) is in the block already, or waits for it.
            if (*frame == last)
                continue;
            last = *frame;
            pacer.arrive(std::move(*frame));
        }
        const auto frame = pacer.take(std::chrono::steady_clock::now());
        if (!frame)
            continue;
        const auto &f = *frame;
        if (f.width < 1 || f.width > kMaxVideoWidth || f.height < 1 || f.height > kMaxVideoHeight ||
            !planes_fit(f))
            continue;
        const std::uint64_t need = kVideoHeader + std::uint64_t(f.width) * 4 * f.height;
        if (!block || block->size() < need) {
            auto made = create_video_mapping(block_size_for(f.width, f.height));
            block.reset();
            if (!made) {
                trace(events, "видео: не хватило общей памяти");
                co_return;
            }
            block = std::move(made);
            gate->announce(events, Event{{"event", "video"},
                                         {"identity", identity},
                                         {"track", track},
                                         {"source", source},
                                         {"mapping", block->name()},
                                         {"size", block->size()}});
        }
        write_frame(*block, f);
    }
}

} // namespace wemb_media
