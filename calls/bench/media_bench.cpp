// The media back-end's costs: taking one 1920 × 1080 frame out of shared memory into an image, and one
// command's round trip through a helper process (written, read by the helper, answered, read back as an
// event). Prints the median and the best of many runs beside each aim.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "calls/bench/measure.hpp"
#include "calls/process.hpp"
#include "calls/video.hpp"

namespace {

using namespace wemb::calls::bench;

} // namespace

int main() {
    namespace video = wemb::calls::video;
    namespace media = wemb::calls::media;
    {
        // A block as the helper writes it: the reader maps it and copies each new frame once.
        constexpr std::uint32_t w = 1920, h = 1080;
        const std::uint64_t size = 64 + std::uint64_t(w) * h * 4;
        const std::string name = "wemb-video-bench-" + std::to_string(::getpid());
        const int fd = ::shm_open(("/" + name).c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
        if (fd < 0 || ::ftruncate(fd, off_t(size)) != 0)
            fail("no shared memory");
        auto *block =
            static_cast<std::uint8_t *>(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        ::close(fd);
        std::memcpy(block, "BRV1", 4);
        for (int i = 0; i < 3; ++i) {
            const std::uint32_t v = i == 2 ? w * 4 : (i == 0 ? w : h);
            std::memcpy(block + 4 + 4 * i, &v, 4);
        }
        video::paint_demo(block + 64, w, h, 0);
        auto reader = video::Reader::open("Local\\" + name, size);
        ::shm_unlink(("/" + name).c_str());
        if (!reader)
            fail("the reader refused the block");
        std::uint64_t sequence = 0;
        auto *seq = reinterpret_cast<std::uint64_t *>(block + 16);
        std::size_t kept = 0;
        const auto f = measure(300, [&] {
            sequence += 2;
            __atomic_store_n(seq, sequence, __ATOMIC_RELEASE);
            auto frame = video::read_frame(*reader, sequence - 2);
            if (!frame)
                fail("no frame");
            kept += frame->image.sizeInBytes();
        });
        print("1920x1080 frame from shared memory", f, 2000);
        ::munmap(block, size);
    }
    {
        ::setenv("WEMB_MEDIA", WEMB_CALLS_STUB, 1);
        ::setenv("WEMB_STUB_ECHO", "1", 1);
        auto helper = wemb::calls::process::ProcessMedia::start();
        if (!helper)
            fail("no helper");
        auto events = helper->events();
        auto take = [&] {
            for (;;) {
                if (auto e = events.try_recv())
                    return;
                std::this_thread::yield();
            }
        };
        for (int i = 0; i < 100; ++i) {
            helper->microphone(i % 2 == 0);
            take();
        }
        const auto f = measure(3000, [&] {
            helper->microphone(true);
            take();
        });
        print("command round trip through the helper", f, 1000);
        helper->disconnect();
        helper->ended().wait();
    }
    return wemb_bench::exit_status();
}
