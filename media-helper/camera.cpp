#include "media-helper/camera.hpp"

#include <fcntl.h>
#include <libyuv.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <thread>

namespace wemb_media {
namespace {

constexpr int kDevices = 64;
constexpr unsigned kBuffers = 4;

int xioctl(int fd, unsigned long request, void *arg) {
    int r;
    do
        r = ::ioctl(fd, request, arg);
    while (r < 0 && errno == EINTR);
    return r;
}

// The card name of a video capture device, or none for another kind of device.
std::optional<std::string> capture_card(int fd) {
    v4l2_capability cap{};
    if (xioctl(fd, VIDIOC_QUERYCAP, &cap) < 0)
        return std::nullopt;
    const auto caps = cap.capabilities & V4L2_CAP_DEVICE_CAPS ? cap.device_caps : cap.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING))
        return std::nullopt;
    std::string card(reinterpret_cast<const char *>(cap.card),
                     strnlen(reinterpret_cast<const char *>(cap.card), sizeof cap.card));
    return card.empty() ? std::string("Камера") : card;
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

struct Mapped {
    void *start = MAP_FAILED;
    std::size_t length = 0;
};

// An opened, streaming device and its mapped buffers.
struct Stream {
    Fd fd;
    std::uint32_t fourcc = 0;
    std::vector<Mapped> buffers;

    ~Stream() {
        if (!buffers.empty()) {
            int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            xioctl(fd.fd, VIDIOC_STREAMOFF, &type);
        }
        for (auto &b : buffers)
            if (b.start != MAP_FAILED)
                ::munmap(b.start, b.length);
    }
};

bool set_format(int fd, std::uint32_t fourcc, std::uint32_t width, std::uint32_t height) {
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.width = width;
    f.fmt.pix.height = height;
    f.fmt.pix.pixelformat = fourcc;
    f.fmt.pix.field = V4L2_FIELD_NONE;
    // The driver may answer another size or format: only the exact one asked for is taken.
    return xioctl(fd, VIDIOC_S_FMT, &f) == 0 && f.fmt.pix.pixelformat == fourcc && f.fmt.pix.width == width &&
           f.fmt.pix.height == height;
}

std::unique_ptr<Stream> open_stream(const std::string &path, std::uint32_t width, std::uint32_t height) {
    auto s = std::make_unique<Stream>();
    s->fd.fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (s->fd.fd < 0 || !capture_card(s->fd.fd))
        return nullptr;
    for (auto fourcc : {V4L2_PIX_FMT_NV12, V4L2_PIX_FMT_YUYV})
        if (set_format(s->fd.fd, fourcc, width, height)) {
            s->fourcc = fourcc;
            break;
        }
    if (!s->fourcc)
        return nullptr;
    v4l2_requestbuffers req{};
    req.count = kBuffers;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (xioctl(s->fd.fd, VIDIOC_REQBUFS, &req) < 0 || req.count == 0)
        return nullptr;
    for (unsigned i = 0; i < req.count; ++i) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = i;
        if (xioctl(s->fd.fd, VIDIOC_QUERYBUF, &b) < 0)
            return nullptr;
        Mapped m;
        m.length = b.length;
        m.start = ::mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, s->fd.fd, b.m.offset);
        s->buffers.push_back(m);
        if (m.start == MAP_FAILED || xioctl(s->fd.fd, VIDIOC_QBUF, &b) < 0)
            return nullptr;
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(s->fd.fd, VIDIOC_STREAMON, &type) < 0)
        return nullptr;
    return s;
}

std::vector<std::pair<std::string, std::string>> capture_devices() {
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < kDevices; ++i) {
        const auto path = "/dev/video" + std::to_string(i);
        Fd fd{::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)};
        if (fd.fd < 0)
            continue;
        if (auto card = capture_card(fd.fd))
            out.emplace_back(path, std::move(*card));
    }
    return out;
}

void capture(std::unique_ptr<Stream> s, std::shared_ptr<wemb_room::VideoSource> source,
             std::shared_ptr<std::atomic<bool>> stop, std::uint32_t width, std::uint32_t height) {
    while (!stop->load()) {
        pollfd p{s->fd.fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 100); // the stop flag is seen within 100 ms
        if (ready < 0 && errno != EINTR)
            return;
        if (ready <= 0)
            continue;
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        if (xioctl(s->fd.fd, VIDIOC_DQBUF, &b) < 0) {
            if (errno == EAGAIN)
                continue;
            return; // unplugged or taken: the source gets no more pictures
        }
        if (b.index < s->buffers.size()) {
            std::span bytes(static_cast<const std::uint8_t *>(s->buffers[b.index].start), b.bytesused);
            if (auto frame = camera_picture(s->fourcc, bytes, width, height))
                source->capture(std::move(frame));
        }
        if (xioctl(s->fd.fd, VIDIOC_QBUF, &b) < 0)
            return;
    }
}

} // namespace

std::shared_ptr<const wemb_room::I420Frame> camera_picture(std::uint32_t fourcc,
                                                           std::span<const std::uint8_t> bytes,
                                                           std::uint32_t width, std::uint32_t height) {
    const std::uint64_t pixels = std::uint64_t(width) * height;
    const std::uint64_t needed = fourcc == V4L2_PIX_FMT_NV12 ? pixels * 3 / 2 : pixels * 2;
    if (width == 0 || height == 0 || bytes.size() < needed)
        return nullptr;
    // Each picture gets a buffer of its own: the one handed on may still be read downstream.
    auto f = wemb_room::I420Frame::blank(width, height);
    const int w = int(width), h = int(height);
    if (fourcc == V4L2_PIX_FMT_NV12)
        libyuv::NV12ToI420(bytes.data(), w, bytes.data() + pixels, w, f.y.data(), int(f.stride_y), f.u.data(),
                           int(f.stride_u), f.v.data(), int(f.stride_v), w, h);
    else
        libyuv::YUY2ToI420(bytes.data(), 2 * w, f.y.data(), int(f.stride_y), f.u.data(), int(f.stride_u),
                           f.v.data(), int(f.stride_v), w, h);
    return std::make_shared<const wemb_room::I420Frame>(std::move(f));
}

std::vector<DeviceEntry> list_v4l2_cameras() {
    std::vector<DeviceEntry> out;
    for (auto &[path, name] : capture_devices())
        out.push_back({path, name});
    return out;
}

bool start_v4l2_camera(std::shared_ptr<wemb_room::VideoSource> source,
                       std::shared_ptr<std::atomic<bool>> stop, std::optional<std::string> device,
                       std::uint32_t width, std::uint32_t height) {
    const auto devices = capture_devices();
    if (devices.empty())
        return false;
    std::string path = devices.front().first; // an unknown id takes the first camera
    for (const auto &[p, name] : devices)
        if (device && p == *device)
            path = p;
    std::promise<bool> opened;
    auto report = opened.get_future();
    try {
        std::thread([path, source = std::move(source), stop = std::move(stop), width, height,
                     opened = std::move(opened)]() mutable {
            pthread_setname_np(pthread_self(), "wemb-camera");
            auto stream = open_stream(path, width, height);
            opened.set_value(stream != nullptr);
            if (stream)
                capture(std::move(stream), std::move(source), std::move(stop), width, height);
        }).detach();
    } catch (const std::system_error &) {
        return false;
    }
    return report.get();
}

} // namespace wemb_media
