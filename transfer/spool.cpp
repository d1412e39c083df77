#include "transfer/spool.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A file mapped into memory; unmapped when it goes.
class Mapped {
public:
    Mapped() = default;
    Mapped(int fd, std::size_t length, bool writable) : length_(length) {
        if (length == 0) {
            return;
        }
        void *at = ::mmap(nullptr, length, writable ? PROT_READ | PROT_WRITE : PROT_READ,
                          writable ? MAP_SHARED : MAP_PRIVATE, fd, 0);
        if (at != MAP_FAILED) {
            at_ = static_cast<std::uint8_t *>(at);
        }
    }
    Mapped(const Mapped &) = delete;
    Mapped &operator=(const Mapped &) = delete;
    ~Mapped() {
        if (at_) {
            ::munmap(at_, length_);
        }
    }
    // False when the mapping failed (errno says why); an empty file maps to an empty span.
    bool ok() const { return at_ || length_ == 0; }
    std::span<std::uint8_t> bytes() const { return {at_, at_ ? length_ : 0}; }

private:
    std::uint8_t *at_ = nullptr;
    std::size_t length_ = 0;
};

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
    // The content is read where it lies: the bytes given, or the file mapped whole.
    std::span<const std::uint8_t> bytes;
    std::optional<Mapped> input;
    wemb::cache::File in;
    if (content.bytes) {
        bytes =
            std::span(reinterpret_cast<const std::uint8_t *>(content.bytes->data()), content.bytes->size());
    } else {
        in = open_quietly(content.file, O_RDONLY);
        if (!in) {
            return std::unexpected(SealError{true, errno_text(errno)});
        }
        struct stat info {};
        if (::fstat(in.fd(), &info) != 0) {
            return std::unexpected(SealError{true, errno_text(errno)});
        }
        input.emplace(in.fd(), static_cast<std::size_t>(info.st_size), false);
        if (!input->ok()) {
            return std::unexpected(SealError{true, errno_text(errno)});
        }
        bytes = input->bytes();
    }
    auto layout = wemb_media::Layout::for_size(bytes.size());
    if (!layout) {
        return std::unexpected(sealing_failed(layout.error()));
    }
    // Sealed straight into the spool's pages.
    int grown;
    do {
        grown = ::ftruncate(out->fd(), static_cast<off_t>(layout->stored));
    } while (grown != 0 && errno == EINTR);
    if (grown != 0) {
        return std::unexpected(SealError{true, errno_text(errno)});
    }
    const Mapped stored(out->fd(), static_cast<std::size_t>(layout->stored), true);
    if (!stored.ok()) {
        return std::unexpected(SealError{true, errno_text(errno)});
    }
    auto sealed = wemb_media::encrypt_parallel(bytes, stored.bytes(), sealing_threads());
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

// The transport asks for small pieces; each trip to the pool reads a whole window of them, so that the
// trips' waits do not add up to more than the sending.
constexpr std::size_t read_window = 1024 * 1024;

wemb_http::BodySource spool_body(std::shared_ptr<const Spool> spool, std::uint64_t start,
                                 std::uint64_t length, std::shared_ptr<wemb_runtime::BlockingPool> pool) {
    struct Ahead {
        std::vector<std::uint8_t> bytes;
        std::uint64_t from = 0;
    };
    wemb_http::BodySource body;
    body.length = length;
    body.read = [spool = std::move(spool), start, length, pool = std::move(pool),
                 ahead = std::make_shared<Ahead>()](std::uint64_t offset, std::span<std::uint8_t> buffer)
        -> boost::asio::awaitable<std::expected<std::size_t, std::string>> {
        if (offset >= length) {
            co_return std::size_t{0};
        }
        if (offset < ahead->from || offset >= ahead->from + ahead->bytes.size()) {
            auto read = [spool, at = start + offset,
                         n = static_cast<std::size_t>(std::min<std::uint64_t>(
                             read_window,
                             length - offset))]() -> std::expected<std::vector<std::uint8_t>, std::string> {
                std::vector<std::uint8_t> bytes(n);
                auto got = spool->read_at(at, bytes);
                if (!got) {
                    return std::unexpected(std::move(got.error()));
                }
                bytes.resize(*got);
                return bytes;
            };
            auto got = co_await pool->run(std::move(read));
            if (!got) {
                co_return std::unexpected(got.error().what);
            }
            if (!*got) {
                co_return std::unexpected(std::move((*got).error()));
            }
            ahead->bytes = std::move(**got);
            ahead->from = offset;
            if (ahead->bytes.empty()) {
                co_return std::size_t{0};
            }
        }
        const std::size_t at = static_cast<std::size_t>(offset - ahead->from);
        const std::size_t n = std::min(buffer.size(), ahead->bytes.size() - at);
        std::memcpy(buffer.data(), ahead->bytes.data() + at, n);
        co_return n;
    };
    return body;
}

} // namespace wemb::media
