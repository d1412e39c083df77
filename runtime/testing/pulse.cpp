#include "runtime/testing/pulse.hpp"

#include "runtime/testing/process.hpp"
#include "runtime/tests/support.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

// LeakSanitizer's check, present when the program carries it.
extern "C" void __lsan_do_leak_check() __attribute__((weak));

namespace wemb_runtime::testing {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The environment of this process with HOME, XDG_RUNTIME_DIR and the PulseAudio variables of the
// private folder: the server keeps its cookie, state and sockets there. pactl has a socket of its own,
// so that the programs' socket can be dropped under their feet.
std::vector<std::string> private_env(const fs::path &dir) {
    return environment({"HOME", "XDG_RUNTIME_DIR", "PULSE_SERVER", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH",
                        "PULSE_COOKIE", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY"},
                       {"HOME=" + (dir / "home").string(), "XDG_RUNTIME_DIR=" + (dir / "run").string(),
                        "PULSE_RUNTIME_PATH=" + (dir / "run").string(),
                        "PULSE_STATE_PATH=" + (dir / "state").string(),
                        "PULSE_SERVER=unix:" + (dir / "run" / "control").string()});
}

bool accepts(const fs::path &socket) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = socket.string();
    if (path.size() >= sizeof(addr.sun_path)) {
        ::close(fd);
        return false;
    }
    path.copy(addr.sun_path, path.size());
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return ok;
}

} // namespace

std::string Pulse::missing() {
    if (!find_program("pulseaudio"))
        return "pulseaudio is not installed";
    if (!find_program("pactl"))
        return "pactl (pulseaudio-utils) is not installed";
    return {};
}

namespace {
std::atomic<Pulse *> shared_server{nullptr};
} // namespace

Pulse &Pulse::shared() {
    static Pulse pulse;
    shared_server = &pulse;
    return pulse;
}

void end_test_program(int code) {
    if (auto *server = shared_server.load())
        server->stop();
    if (&__lsan_do_leak_check)
        __lsan_do_leak_check();
    std::fflush(nullptr);
    // Through the PLT, where ThreadSanitizer reads its findings into the exit code.
    ::_exit(code);
}

Pulse::Pulse() {
    if (!missing().empty())
        return;
    char tmpl[] = "/tmp/wemb-pulse-XXXXXX";
    if (!::mkdtemp(tmpl))
        return;
    dir_ = tmpl;
    for (const char *sub : {"home", "run", "state"}) {
        fs::create_directories(dir_ / sub);
        fs::permissions(dir_ / sub, fs::perms::owner_all);
    }
    const fs::path socket = dir_ / "run" / "native", control = dir_ / "run" / "control";
    // -n: no default script, so nothing of the machine's set-up (devices, D-Bus, X11) is loaded; the
    // idle timeout is off so the server stays between tests; running as root needs no --system.
    // The server drops its capabilities, which also drops any death signal tied to this process: a
    // small shell watches a pipe whose end this process holds, and stops the server when it closes,
    // even when the test dies without cleaning up.
    int watch[2];
    if (::pipe2(watch, O_CLOEXEC) != 0)
        return;
    watch_ = watch[1];
    daemon_ = spawn({"/bin/sh", "-c", "\"$0\" \"$@\" & server=$!; read -r _; kill $server; wait $server",
                     *find_program("pulseaudio"), "-n", "--daemonize=no", "--exit-idle-time=-1",
                     "--use-pid-file=false", "--disable-shm=true", "--log-target=stderr", "-L",
                     "module-native-protocol-unix auth-anonymous=1 socket=" + socket.string(), "-L",
                     "module-native-protocol-unix auth-anonymous=1 socket=" + control.string(), "-L",
                     "module-null-sink sink_name=wemb-null rate=48000", "-L",
                     "module-sine-source source_name=wemb-sine rate=48000 frequency=440"},
                    private_env(dir_), watch[0]);
    ::close(watch[0]);
    if (daemon_ < 0)
        return;
    ready_ = wait_until([&] { return accepts(socket) && accepts(control); }, 30s, 10ms) &&
             pactl({"set-default-sink", "wemb-null"}) && pactl({"set-default-source", "wemb-sine"});
    ::setenv("PULSE_SERVER", server().c_str(), 1);
    // The client library must neither start a server of its own nor look for the desktop's cookie.
    ::setenv("PULSE_RUNTIME_PATH", (dir_ / "run").c_str(), 1);
    ::setenv("PULSE_COOKIE", (dir_ / "home" / "cookie").c_str(), 1);
}

Pulse::~Pulse() {
    stop();
}

void Pulse::stop() {
    if (watch_ >= 0)
        ::close(std::exchange(watch_, -1));
    if (daemon_ > 0)
        ::waitpid(std::exchange(daemon_, -1), nullptr, 0);
    if (!dir_.empty()) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        dir_.clear();
    }
    ready_ = false;
}

std::string Pulse::server() const {
    return "unix:" + (dir_ / "run" / "native").string();
}

bool Pulse::pactl(std::vector<std::string> args, std::string *out) const {
    auto program = find_program("pactl");
    if (!program || dir_.empty())
        return false;
    args.insert(args.begin(), *program);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        return false;
    const pid_t pid = spawn(std::move(args), private_env(dir_), -1, pipe_fds[1]);
    ::close(pipe_fds[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, std::size_t(n));
    ::close(pipe_fds[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return false;
    if (out)
        *out = std::move(text);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Pulse::unplug_microphone() {
    return pactl({"unload-module", "module-sine-source"});
}

bool Pulse::plug_microphone() {
    return pactl({"load-module", "module-sine-source", "source_name=wemb-sine", "rate=48000",
                  "frequency=440"}) &&
           pactl({"set-default-source", "wemb-sine"});
}

bool Pulse::drop_links() {
    // The programs' socket goes and comes back; pactl keeps its own socket meanwhile.
    const std::string socket = "socket=" + (dir_ / "run" / "native").string();
    std::string out;
    if (!pactl({"list", "short", "modules"}, &out))
        return false;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(socket) == std::string::npos)
            continue;
        const std::string index = line.substr(0, line.find('\t'));
        return pactl({"unload-module", index}) &&
               pactl({"load-module", "module-native-protocol-unix", "auth-anonymous=1", socket});
    }
    return false;
}

} // namespace wemb_runtime::testing
