#include "platform/instance.hpp"

#include "base/files.hpp"
#include "base/handed.hpp"
#include "base/log.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace wemb::system {

namespace fs = std::filesystem;

namespace detail {

struct Requests {
    std::mutex mutex;
    std::condition_variable room;
    bool pending = false;
    bool receiver = true;
    bool sender = false;
    bool posted = false;
    QPointer<QObject> context;
    std::function<void()> fn;
    // Wakes the waiter when the receiver goes, so that it stops answering at once.
    int wake = -1;
    // Joined when the receiver goes: the socket file is removed before the program can end.
    std::thread waiter;

    ~Requests() {
        if (wake >= 0)
            ::close(wake);
    }

    // UI thread: hands the pending request to the listener and makes room for the next.
    static void deliver(const std::shared_ptr<Requests> &self) {
        std::function<void()> fn;
        QPointer<QObject> context;
        {
            std::lock_guard lock(self->mutex);
            self->posted = false;
            if (!self->pending || !self->fn)
                return;
            self->pending = false;
            self->room.notify_all();
            fn = self->fn;
            context = self->context;
        }
        if (context)
            fn();
    }

    // With the lock held: queues the hand-over once per pending request.
    void post_locked(const std::shared_ptr<Requests> &self) {
        if (!pending || !fn || posted)
            return;
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        posted = true;
        QMetaObject::invokeMethod(app, wemb_base::handed([self] { deliver(self); }), Qt::QueuedConnection);
    }

    // The waiter thread: one request, waiting for room; false once the receiver is gone.
    bool send(const std::shared_ptr<Requests> &self) {
        std::unique_lock lock(mutex);
        room.wait(lock, [this] { return !pending || !receiver; });
        if (!receiver)
            return false;
        pending = true;
        post_locked(self);
        return true;
    }
};

} // namespace detail

namespace {

std::string os_error(int code) {
    return std::error_code(code, std::system_category()).message() + " (os error " + std::to_string(code) +
           ")";
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// How long a second start waits for the first copy to take its request.
constexpr int kAckMs = 2000;

sockaddr_un address_of(const fs::path &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    return address;
}

// A connection to the copy that listens on the socket, or -1 when none does.
int connect_to(const fs::path &path) {
    Fd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (s.get() < 0)
        return -1;
    const sockaddr_un address = address_of(path);
    int r;
    do
        r = ::connect(s.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address);
    while (r < 0 && errno == EINTR);
    return r == 0 ? s.release() : -1;
}

// The copy that listens takes the request and acknowledges it with one byte; one that is busy for
// longer has it queued all the same.
void wait_for_ack(const Fd &s) {
    pollfd p{s.get(), POLLIN, 0};
    while (::poll(&p, 1, kAckMs) < 0 && errno == EINTR) {
    }
    char byte;
    (void)!::read(s.get(), &byte, 1);
}

// Accepts every connection that waits; true when there was one from this user.
bool drain(int listener) {
    bool any = false;
    for (;;) {
        int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return any;
        }
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid()) {
            any = true;
            const char ack = 1;
            (void)!::send(c, &ack, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        ::close(c);
    }
}

void wait_for_starts(int listener, fs::path path, ino_t inode, std::shared_ptr<detail::Requests> requests) {
    ::pthread_setname_np(::pthread_self(), "wemb-instance");
    for (;;) {
        pollfd fds[2] = {{listener, POLLIN, 0}, {requests->wake, POLLIN, 0}};
        int r = ::poll(fds, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || (fds[1].revents & POLLIN) != 0)
            break;
        if (!drain(listener))
            continue;
        if (!requests->send(requests))
            break;
    }
    // Later starts find nobody listening and take over; the socket file goes only if it is still ours.
    ::close(listener);
    {
        std::lock_guard lock(requests->mutex);
        requests->sender = false;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && st.st_ino == inode)
        ::unlink(path.c_str());
}

ShowRequests unprotected(const std::string &why) {
    wemb_base::logger("wemb::system")->warn("no single-instance protection: {}", why);
    return ShowRequests::closed();
}

// Why `folder` may not hold the socket and its lock, or nothing: it must be a folder of this user, not a
// link to one, that nobody else may enter, read or write (else another user could take the name first
// or answer in our place).
std::optional<std::string> not_private(const fs::path &folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return folder.string() + ": " + os_error(errno);
    if (!S_ISDIR(st.st_mode))
        return folder.string() + " is not a folder";
    if (st.st_uid != ::geteuid())
        return folder.string() + " belongs to another user";
    if ((st.st_mode & 077) != 0)
        return folder.string() + " is open to others";
    return std::nullopt;
}

} // namespace

ShowRequests::ShowRequests(std::shared_ptr<detail::Requests> requests) : requests_(std::move(requests)) {}
ShowRequests::ShowRequests(ShowRequests &&) noexcept = default;
ShowRequests &ShowRequests::operator=(ShowRequests &&other) noexcept {
    if (this != &other) {
        ShowRequests gone(std::move(*this));
        requests_ = std::move(other.requests_);
    }
    return *this;
}

ShowRequests::~ShowRequests() {
    if (!requests_)
        return;
    {
        std::lock_guard lock(requests_->mutex);
        requests_->receiver = false;
        requests_->fn = nullptr;
        requests_->room.notify_all();
        if (requests_->wake >= 0) {
            const std::uint64_t one = 1;
            (void)!::write(requests_->wake, &one, sizeof one);
        }
    }
    if (requests_->waiter.joinable())
        requests_->waiter.join();
}

ShowRequests ShowRequests::closed() {
    return ShowRequests(std::make_shared<detail::Requests>());
}

void ShowRequests::listen(QObject *context, std::function<void()> fn) {
    if (!requests_)
        return;
    std::lock_guard lock(requests_->mutex);
    requests_->context = context;
    requests_->fn = std::move(fn);
    requests_->post_locked(requests_);
}

bool ShowRequests::open() const {
    if (!requests_)
        return false;
    std::lock_guard lock(requests_->mutex);
    return requests_->sender;
}

std::expected<fs::path, std::string> socket_path(const fs::path &folder) {
    if (folder.empty() || !folder.is_absolute())
        return std::unexpected(std::string("no per-user runtime folder"));
    fs::path path = folder / kInstanceName;
    if (path.native().size() + 1 > sizeof(sockaddr_un::sun_path))
        return std::unexpected("the runtime folder's path is too long for a socket: " + folder.string());
    return path;
}

std::expected<fs::path, std::string> instance_folder(const fs::path &runtime, const fs::path &fallback) {
    std::string why = "no per-user runtime folder";
    if (!runtime.empty() && runtime.is_absolute()) {
        auto refused = not_private(runtime);
        if (!refused)
            return runtime;
        why = *refused;
    }
    if (fallback.empty())
        return std::unexpected(why);
    if (auto made = wemb_base::files::make_private_folder(fallback); !made)
        return std::unexpected(why + "; " + fallback.string() + ": " + made.error().message());
    if (auto refused = not_private(fallback))
        return std::unexpected(why + "; " + *refused);
    if (!runtime.empty())
        log().warn("the runtime folder is not used: {}", why);
    return fallback;
}

fs::path private_fallback() {
    std::error_code ec;
    fs::path temporary = fs::temp_directory_path(ec);
    if (ec)
        temporary = "/tmp";
    return temporary / ("wemb-" + std::to_string(::geteuid()));
}

fs::path runtime_folder(const char *variable) {
    if (variable && *variable)
        return variable;
    return fs::path("/run/user") / std::to_string(::geteuid());
}

std::expected<Claim, std::string> claim_first_copy(const fs::path &runtime, const fs::path &fallback) {
    auto folder = instance_folder(runtime, fallback);
    if (!folder)
        return unprotected(folder.error());
    auto path = socket_path(*folder);
    if (!path)
        return unprotected(path.error());

    // Two starts at once: the check and the listening happen under this lock, one start after the other.
    const fs::path lock_path = fs::path(*path).concat(".lock");
    Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0)
        return unprotected(lock_path.string() + ": " + os_error(errno));
    int locked;
    do
        locked = ::flock(lock.get(), LOCK_EX);
    while (locked < 0 && errno == EINTR);
    if (locked < 0)
        return unprotected(lock_path.string() + ": " + os_error(errno));

    if (Fd other(connect_to(*path)); other.get() >= 0) {
        // Other starts need not wait behind this one.
        ::close(lock.release());
        wait_for_ack(other);
        return Signalled{};
    }
    // A copy started with another environment may have chosen another of the folders: it answers there.
    for (const fs::path &candidate : {runtime, fallback}) {
        if (candidate.empty() || !candidate.is_absolute() || candidate == *folder || not_private(candidate))
            continue;
        auto there = socket_path(candidate);
        if (!there)
            continue;
        if (Fd other(connect_to(*there)); other.get() >= 0) {
            ::close(lock.release());
            wait_for_ack(other);
            return Signalled{};
        }
    }

    // Nobody answers: what lies there is left over from a copy that ended without removing it.
    struct stat st {};
    if (::lstat(path->c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return unprotected(path->string() + " is not a socket");
        if (::unlink(path->c_str()) < 0)
            return unprotected(path->string() + ": " + os_error(errno));
    }

    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (listener.get() < 0)
        return unprotected(os_error(errno));
    const sockaddr_un address = address_of(*path);
    if (::bind(listener.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) < 0)
        return unprotected(path->string() + ": " + os_error(errno));
    ::chmod(path->c_str(), 0600);
    if (::listen(listener.get(), 16) < 0 || ::lstat(path->c_str(), &st) < 0) {
        ::unlink(path->c_str());
        return unprotected(path->string() + ": " + os_error(errno));
    }

    auto requests = std::make_shared<detail::Requests>();
    requests->wake = ::eventfd(0, EFD_CLOEXEC);
    if (requests->wake < 0) {
        ::unlink(path->c_str());
        return unprotected(os_error(errno));
    }
    requests->sender = true;
    try {
        requests->waiter = std::thread(wait_for_starts, listener.get(), *path, st.st_ino, requests);
    } catch (const std::system_error &e) {
        ::unlink(path->c_str());
        return std::unexpected(std::string("the single-instance waiter does not start: ") + e.what());
    }
    listener.release();
    return ShowRequests(std::move(requests));
}

std::expected<Claim, std::string> claim_first_copy() {
    // Without the variable, the folder the session manager makes is the one a desktop start names.
    return claim_first_copy(runtime_folder(std::getenv("XDG_RUNTIME_DIR")), private_fallback());
}

} // namespace wemb::system
