#include "transfer/spool.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/post.hpp>

#include "base/fd_io.hpp"
#include "runtime/oneshot.hpp"

namespace wemb::media {

namespace {

std::string errno_text(int code) {
    return std::strerror(code);
}

wemb::cache::File open_quietly(const std::filesystem::path &path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return wemb::cache::File(fd);
}

// A file without a name in the folder: nobody else can open it, and it goes when it is closed.
std::expected<wemb::cache::File, std::string> unnamed_file(const std::filesystem::path &folder) {
    if (auto file = open_quietly(folder, O_TMPFILE | O_RDWR, 0600)) {
        return file;
    }
    // File systems without unnamed files: a private name, removed at once.
    std::string name = (folder / ".wemb-spool-XXXXXX").string();
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(errno_text(errno));
    }
    ::unlink(name.c_str());
    return wemb::cache::File(fd);
}

// Reads exactly `into.size()` bytes at the offset; a file that ends sooner was cut short meanwhile.
wemb_media::Result<void> read_exact_at(int fd, std::uint64_t offset, std::span<std::uint8_t> into) {
    if (auto read = wemb_base::files::read_exact_at(fd, offset, into); !read) {
        return std::unexpected(wemb_media::MediaError::io_error(
            read.error() != 0 ? errno_text(read.error()) : "the file was cut short while it was read"));
    }
    return {};
}

wemb_media::Result<void> write_all_at(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::unexpected(
                wemb_media::MediaError::io_error(n < 0 ? errno_text(errno) : "nothing written"));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return {};
}

// The threads that seal one content beside the calling one: the digest is taken on that one while the
// others seal, so the whole costs about the digest alone.
unsigned sealing_threads() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

SealError sealing_failed(const wemb_media::MediaError &error) {
    if (error.kind == wemb_media::MediaErrorKind::Io) {
        return SealError{true, error.text};
    }
    return SealError{false, error.display()};
}

} // namespace

std::expected<std::shared_ptr<Spool>, SealError> Spool::seal(const Content &content) {
    auto out = unnamed_file(content.folder);
    if (!out) {
        return std::unexpected(SealError{true, std::move(out.error())});
    }
    // The content is read where it lies, the bytes given or the file from its start, and the stored
    // bytes are written once, as they are hashed: nothing is read back before the digest is told.
    wemb_media::SealingIo io;
    std::uint64_t size = 0;
    wemb::cache::File in;
    if (content.bytes) {
        size = content.bytes->size();
        io.content = [&bytes = *content.bytes](std::uint64_t offset,
                                               std::span<std::uint8_t> into) -> wemb_media::Result<void> {
            std::memcpy(into.data(), bytes.data() + offset, into.size());
            return {};
        };
    } else {
        in = open_quietly(content.file, O_RDONLY);
        if (!in) {
            return std::unexpected(SealError{true, errno_text(errno)});
        }
        struct stat info {};
        if (::fstat(in.fd(), &info) != 0) {
            return std::unexpected(SealError{true, errno_text(errno)});
        }
        size = static_cast<std::uint64_t>(info.st_size);
        io.content = [fd = in.fd()](std::uint64_t offset, std::span<std::uint8_t> into) {
            return read_exact_at(fd, offset, into);
        };
    }
    io.store = [fd = out->fd()](std::uint64_t offset, std::span<const std::uint8_t> bytes) {
        return write_all_at(fd, offset, bytes);
    };
    auto sealed = wemb_media::encrypt_parallel(size, io, sealing_threads());
    if (!sealed) {
        return std::unexpected(sealing_failed(sealed.error()));
    }
    return std::make_shared<Spool>(std::move(*out), std::move(*sealed));
}

std::expected<std::size_t, std::string> Spool::read_at(std::uint64_t offset,
                                                       std::span<std::uint8_t> buffer) const {
    for (;;) {
        const ssize_t n = ::pread(file_.fd(), buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            return std::unexpected(errno_text(errno));
        }
    }
}

wemb_http::BodySource memory_body(std::shared_ptr<const std::string> bytes) {
    wemb_http::BodySource body;
    body.length = bytes->size();
    body.read = [bytes = std::move(bytes)](std::uint64_t offset, std::span<std::uint8_t> buffer)
        -> boost::asio::awaitable<std::expected<std::size_t, std::string>> {
        if (offset >= bytes->size()) {
            co_return std::size_t{0};
        }
        const std::size_t n = std::min<std::size_t>(buffer.size(), bytes->size() - offset);
        std::copy_n(bytes->data() + offset, n, reinterpret_cast<char *>(buffer.data()));
        co_return n;
    };
    return body;
}

// The transport asks for small pieces; each trip to the pool reads a whole window of them, and the three
// windows after the one being sent are read meanwhile, so that a pool that comes late on a busy machine
// does not hold the sending up. The ring holds 2 MiB in all.
constexpr std::size_t read_window = 512 * 1024;
constexpr std::size_t read_ring = 4;

wemb_http::BodySource spool_body(std::shared_ptr<const Spool> spool, std::uint64_t start,
                                 std::uint64_t length, std::shared_ptr<wemb_runtime::BlockingPool> pool) {
    using Got = std::expected<std::size_t, std::string>;
    struct Window {
        std::vector<std::uint8_t> bytes;
        std::optional<std::uint64_t> index; // which window of the body it holds or is being read into
        std::size_t got = 0;
        // The read of the window, while it runs; the bytes are the reader's until the answer comes.
        std::optional<wemb_runtime::OneshotReceiver<Got>> coming;
    };
    using Ring = std::array<Window, read_ring>;
    auto ring = std::make_shared<Ring>();
    auto fetch = [spool, start, length, pool, ring](Window &window, std::uint64_t index) {
        auto [tx, rx] = wemb_runtime::oneshot<Got>();
        const std::uint64_t from = index * read_window;
        window.index = index;
        window.got = 0;
        window.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(read_window, length - from)));
        window.coming = std::move(rx);
        // The ring stays while its window is read, even if the body goes meanwhile.
        boost::asio::post(pool->executor(), [spool, ring, into = std::span(window.bytes), at = start + from,
                                             tx = std::move(tx)]() mutable {
            std::size_t done = 0;
            while (done < into.size()) {
                auto n = spool->read_at(at + done, into.subspan(done));
                if (!n) {
                    tx.send(std::unexpected(std::move(n.error())));
                    return;
                }
                if (*n == 0) {
                    break;
                }
                done += *n;
            }
            tx.send(done);
        });
    };
    // Waits for a window's read, if one runs.
    auto settle = [](Window &window) -> boost::asio::awaitable<Got> {
        if (!window.coming) {
            co_return window.got;
        }
        auto came = co_await window.coming->recv();
        window.coming.reset();
        Got got = came ? std::move(*came) : Got(std::unexpected(std::string("the blocking pool stopped")));
        if (!got) {
            window.index.reset();
        } else {
            window.got = *got;
        }
        co_return got;
    };
    wemb_http::BodySource body;
    body.length = length;
    body.read = [length, fetch, settle, ring](std::uint64_t offset,
                                              std::span<std::uint8_t> buffer) -> boost::asio::awaitable<Got> {
        if (offset >= length) {
            co_return std::size_t{0};
        }
        const std::uint64_t index = offset / read_window;
        Window &window = (*ring)[index % read_ring];
        if (window.index != index) {
            // A request sent again, or read from elsewhere: the reads under way end first.
            for (Window &each : *ring) {
                (void)co_await settle(each);
                each.index.reset();
            }
            fetch(window, index);
        }
        auto got = co_await settle(window);
        if (!got) {
            co_return std::unexpected(std::move(got.error()));
        }
        for (std::uint64_t next = index + 1; next < index + read_ring && next * read_window < length;
             ++next) {
            Window &ahead = (*ring)[next % read_ring];
            if (ahead.index != next) {
                (void)co_await settle(ahead);
                fetch(ahead, next);
            }
        }
        const std::size_t at = static_cast<std::size_t>(offset - index * read_window);
        if (at >= window.got) {
            co_return std::size_t{0};
        }
        const std::size_t n = std::min(buffer.size(), window.got - at);
        std::memcpy(buffer.data(), window.bytes.data() + at, n);
        co_return n;
    };
    return body;
}

} // namespace wemb::media
