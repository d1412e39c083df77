/*
 * Turns termination signals into an ordinary quit of the Qt event loop, and cleans up after that
 * loop has ended. The handler writes a byte to a pipe, whose read end wakes a notifier on the
 * loop, and that calls quit() outside signal context. The handler finds the pipe through the
 * global quit_pipe, which also marks that a QuitSignals exists. finish is separate and is called
 * once the loop has returned.
 */
#include "app/quit.hpp"

#include "base/log.hpp"
#include "model/session.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace wemb::app {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end the handler uses; -1 while no QuitSignals exists.
volatile std::sig_atomic_t quit_pipe = -1;

extern "C" void on_quit_signal(int) {
    const int saved = errno;
    // Only async-signal-safe work is allowed here. A full pipe makes the write fail, which loses
    // nothing: the bytes already waiting wake the loop.
    if (const int fd = quit_pipe; fd >= 0) {
        const char byte = 1;
        (void)!::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

std::unique_ptr<QuitSignals> QuitSignals::install() {
    if (quit_pipe >= 0)
        return nullptr;
    int fds[2] = {-1, -1};
    // Non-blocking on both ends: the handler cannot hang on a full pipe, and the draining read
    // ends once the pipe is empty.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        wemb_base::logger("wemb::app")
            ->error("no quit pipe: {}", std::error_code(errno, std::system_category()).message());
        return nullptr;
    }
    std::unique_ptr<QuitSignals> made(new QuitSignals(fds[0], fds[1]));
    // Set before the handlers, so a signal that arrives at once finds the pipe.
    quit_pipe = fds[1];
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kSignals)
        if (::sigaction(s, &action, nullptr) != 0) {
            wemb_base::logger("wemb::app")->error("the quit signals are not caught");
            return nullptr; // the destructor puts the defaults back
        }
    return made;
}

QuitSignals::QuitSignals(int read_end, int write_end) : read_end_(read_end), write_end_(write_end) {
    notifier_ = new QSocketNotifier(read_end_, QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(read_end_, bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });
}

QuitSignals::~QuitSignals() {
    // The default actions return before the descriptors close, so no later signal writes to a
    // closed or reused one.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals)
        ::sigaction(s, &action, nullptr);
    quit_pipe = -1;
    delete notifier_;
    ::close(read_end_);
    ::close(write_end_);
}

bool finish(session::Session *session, const std::optional<std::filesystem::path> &scratch) {
    // No session, or one without a store, counts as kept; a failed folder removal is only logged
    // and leaves the result alone.
    bool kept = true;
    if (session)
        if (store::Store *store = session->store())
            kept = store->finish();
    // The demo's database lives in the scratch folder: it goes only once the core has let go of it.
    if (scratch) {
        std::error_code ec;
        std::filesystem::remove_all(*scratch, ec);
        if (ec)
            wemb_base::logger("wemb::app")->error("the scratch folder stays: {}", ec.message());
    }
    return kept;
}

} // namespace wemb::app
