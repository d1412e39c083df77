#include "transfer/spool.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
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

class FdSource {
public:
    explicit FdSource(int fd) : fd_(fd) {}
    wemb_media::Result<std::size_t> read(std::span<std::uint8_t> buffer) {
        for (;;) {
            const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
            if (n >= 0) {
                return static_cast<std::size_t>(n);
            }
            if (errno != EINTR) {
                return std::unexpected(wemb_media::MediaError::io_error(errno_text(errno)));
            }
        }
    }

private:
    int fd_;
};

class FdSink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    wemb_media::Result<void> write(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return std::unexpected(wemb_media::MediaError::io_error(errno_text(errno)));
            }
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
        return {};
    }

private:
    int fd_;
};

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
    FdSink sink(out->fd());
    wemb_media::Result<wemb_media::Encrypted> sealed;
    if (content.bytes) {
        const auto bytes =
            std::span(reinterpret_cast<const std::uint8_t *>(content.bytes->data()), content.bytes->size());
        wemb_media::SpanSource source(bytes);
        sealed = wemb_media::encrypt(source, bytes.size(), sink);
    } else {
        auto in = open_quietly(content.file, O_RDONLY);
        if (!in) {
            return std::unexpected(SealError{true, errno_text(errno)});
        }
        struct stat info {};
        if (::fstat(in.fd(), &info) != 0) {
            return std::unexpected(SealError{true, errno_text(errno)});
        }
        FdSource source(in.fd());
        sealed = wemb_media::encrypt(source, static_cast<std::uint64_t>(info.st_size), sink);
    }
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

wemb_http::BodySource spool_body(std::shared_ptr<const Spool> spool, std::uint64_t start,
                                 std::uint64_t length, std::shared_ptr<wemb_runtime::BlockingPool> pool) {
    wemb_http::BodySource body;
    body.length = length;
    body.read = [spool = std::move(spool), start, length,
                 pool = std::move(pool)](std::uint64_t offset, std::span<std::uint8_t> buffer)
        -> boost::asio::awaitable<std::expected<std::size_t, std::string>> {
        if (offset >= length) {
            co_return std::size_t{0};
        }
        const auto piece =
            buffer.first(static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - offset)));
        auto read = [spool, at = start + offset, piece] { return spool->read_at(at, piece); };
        auto got = co_await pool->run(std::move(read));
        if (!got) {
            co_return std::unexpected(got.error().what);
        }
        co_return std::move(*got);
    };
    return body;
}

} // namespace wemb::media
