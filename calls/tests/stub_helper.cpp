// A stand-in helper for the tests of the helper client: it records every line it reads, plays scripted
// output, and writes video blocks on command, as the real helper would from another process.
//
// WEMB_STUB_RECORD  file that gets each line read from standard input
// WEMB_STUB_SAY     file whose bytes are written to standard output at the start
// WEMB_STUB_ENV     file that gets the environment, one entry a line, and "stderr:null" when standard
//                   error is /dev/null
// WEMB_STUB_STAY    "1": neither "quit" nor the end of input ends it
// WEMB_STUB_EXIT    "1": ends at once, before reading anything
// WEMB_STUB_ECHO    "1": answers every line with {"event":"connected"}
//
// Block commands (answered by a "video" event or an acknowledgement {"event":"peer_left","identity":"ack"}):
// {"do":"block","size":N[,"announce":M][,"name":object name]},
// {"do":"frame","width":w,"height":h[,"stride":s][,"fill":b]
// [,"magic":"BRV1"][,"finish":false]}, {"do":"finish"}, {"do":"churn","width":w,"height":h}.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

extern char **environ;

namespace {

struct Block {
    std::string path;
    std::uint8_t *view = nullptr;
    std::uint64_t size = 0;
};

std::vector<Block> blocks;
std::atomic<bool> churning{false};
std::thread churner;

bool flag(const char *name) {
    const char *v = std::getenv(name);
    return v != nullptr && std::string(v) == "1";
}

void say(const std::string &line) {
    std::string out = line + "\n";
    const char *p = out.data();
    std::size_t left = out.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n <= 0)
            return;
        p += n;
        left -= std::size_t(n);
    }
}

void ack() {
    say(R"({"event":"peer_left","identity":"ack"})");
}

void put32(std::uint8_t *at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = std::uint8_t(v >> (8 * i));
}

std::uint64_t *sequence(Block &b) {
    return reinterpret_cast<std::uint64_t *>(b.view + 16);
}

void begin(Block &b) {
    __atomic_store_n(sequence(b), __atomic_load_n(sequence(b), __ATOMIC_RELAXED) | 1, __ATOMIC_RELAXED);
    std::atomic_thread_fence(std::memory_order_release);
}

void finish(Block &b) {
    __atomic_store_n(sequence(b), __atomic_load_n(sequence(b), __ATOMIC_RELAXED) + 1, __ATOMIC_RELEASE);
}

void header(Block &b, const char *magic, std::uint32_t w, std::uint32_t h, std::uint32_t stride) {
    std::memcpy(b.view, magic, 4);
    put32(b.view + 4, w);
    put32(b.view + 8, h);
    put32(b.view + 12, stride);
}

void fill(Block &b, std::uint64_t bytes, std::uint8_t value) {
    const std::uint64_t room = b.size - 64;
    std::memset(b.view + 64, value, bytes < room ? bytes : room);
}

void remove_blocks() {
    churning = false;
    if (churner.joinable())
        churner.join();
    for (auto &b : blocks)
        ::shm_unlink(b.path.c_str());
}

void command(const nlohmann::json &c) {
    const std::string what = c.value("do", "");
    if (what == "block") {
        const std::uint64_t size = c.value("size", std::uint64_t(0));
        const std::string name = c.value("name", "wemb-video-stub-" + std::to_string(::getpid()) + "-" +
                                                     std::to_string(blocks.size()));
        Block b{"/" + name, nullptr, size};
        const int fd = ::shm_open(b.path.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
        if (fd < 0 || ::ftruncate(fd, off_t(size)) != 0)
            return;
        b.view =
            static_cast<std::uint8_t *>(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        ::close(fd);
        blocks.push_back(b);
        say(nlohmann::json{{"event", "video"},
                           {"identity", "peer"},
                           {"track", "t" + std::to_string(blocks.size() - 1)},
                           {"source", "camera"},
                           {"mapping", "Local\\" + name},
                           {"size", c.value("announce", size)}}
                .dump());
    } else if (what == "frame" && !blocks.empty()) {
        Block &b = blocks.back();
        const std::uint32_t w = c.value("width", 0u), h = c.value("height", 0u);
        const std::uint32_t stride = c.value("stride", w * 4);
        begin(b);
        header(b, c.value("magic", std::string("BRV1")).c_str(), w, h, stride);
        fill(b, std::uint64_t(h) * stride, c.value("fill", std::uint8_t(0)));
        if (c.value("finish", true))
            finish(b);
        ack();
    } else if (what == "finish" && !blocks.empty()) {
        finish(blocks.back());
        ack();
    } else if (what == "churn" && !blocks.empty()) {
        Block b = blocks.back();
        const std::uint32_t w = c.value("width", 0u), h = c.value("height", 0u);
        churning = true;
        churner = std::thread([b, w, h]() mutable {
            header(b, "BRV1", w, h, w * 4);
            for (std::uint8_t v = 1; churning; v = std::uint8_t(v % 250 + 1)) {
                begin(b);
                fill(b, std::uint64_t(h) * w * 4, v);
                finish(b);
                // A writer that never pauses would leave no reader a whole frame; the helper's does. A
                // millisecond covers a reader built without optimisation, whose copy takes longer.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        ack();
    }
}

} // namespace

int main() {
    if (flag("WEMB_STUB_EXIT"))
        return 0;
    if (const char *path = std::getenv("WEMB_STUB_ENV")) {
        std::FILE *f = std::fopen(path, "w");
        for (char **e = environ; *e != nullptr; ++e)
            std::fprintf(f, "%s\n", *e);
        struct stat err {
        }, null{};
        if (::fstat(STDERR_FILENO, &err) == 0 && ::stat("/dev/null", &null) == 0 &&
            err.st_rdev == null.st_rdev && S_ISCHR(err.st_mode))
            std::fprintf(f, "stderr:null\n");
        std::fclose(f);
    }
    if (const char *path = std::getenv("WEMB_STUB_SAY")) {
        std::FILE *f = std::fopen(path, "rb");
        std::string bytes;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.append(buffer, n);
        std::fclose(f);
        if (!bytes.empty() && bytes.back() == '\n')
            bytes.pop_back();
        say(bytes);
    }
    const char *record = std::getenv("WEMB_STUB_RECORD");
    const bool stay = flag("WEMB_STUB_STAY"), echo = flag("WEMB_STUB_ECHO");
    std::string line;
    while (std::getline(std::cin, line)) {
        if (record != nullptr) {
            const int fd = ::open(record, O_WRONLY | O_CREAT | O_APPEND, 0600);
            const std::string out = line + "\n";
            (void)!::write(fd, out.data(), out.size());
            ::close(fd);
        }
        if (echo)
            say(R"({"event":"connected"})");
        auto c = nlohmann::json::parse(line, nullptr, false);
        if (!c.is_object())
            continue;
        if (c.value("do", "") == "quit" && !stay)
            break;
        command(c);
    }
    remove_blocks();
    if (stay)
        for (;;)
            ::pause();
    return 0;
}
