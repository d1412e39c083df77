#include "calls/process.hpp"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/hex.hpp"
#include "base/log.hpp"
#include "base/logged.hpp"
#include "base/utf8.hpp"
#include "room/address.hpp"

extern char **environ;

namespace wemb::calls::process {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
namespace ev = media::event;

constexpr std::chrono::seconds kGrace{3};
// A helper line longer than this is no event of ours; it is skipped rather than held.
constexpr std::size_t kLongestLine = 4u << 20;

spdlog::logger &log() {
    // The reader thread outlives the back-end and can still log while the program exits.
    static auto &logger = *wemb_base::logger("wemb::calls::process");
    return logger;
}

const json *member(const json &object, const char *name) {
    auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> text_of(const json &object, const char *name) {
    const json *v = member(object, name);
    if (v == nullptr || !v->is_string())
        return std::nullopt;
    return v->get<std::string>();
}

std::optional<bool> bool_of(const json &object, const char *name) {
    const json *v = member(object, name);
    if (v == nullptr || !v->is_boolean())
        return std::nullopt;
    return v->get<bool>();
}

// Non-negative integers only: no sign, no fraction.
std::optional<std::uint64_t> unsigned_of(const json &object, const char *name) {
    const json *v = member(object, name);
    if (v == nullptr || !v->is_number_unsigned())
        return std::nullopt;
    return v->get<std::uint64_t>();
}

media::PeerAttributesMap attributes_of(const json &object) {
    media::PeerAttributesMap out;
    const json *v = member(object, "attributes");
    if (v == nullptr || !v->is_object())
        return out;
    for (const auto &[key, value] : v->items())
        if (value.is_string())
            out.emplace(key, value.get<std::string>());
    return out;
}

std::vector<std::string> texts_of(const json &object, const char *name) {
    std::vector<std::string> out;
    const json *v = member(object, name);
    if (v == nullptr || !v->is_array())
        return out;
    for (const auto &item : *v)
        if (item.is_string())
            out.push_back(item.get<std::string>());
    return out;
}

// The objects of an array member that `make` can read; the others are skipped.
template <class Make> auto objects_of(const json &object, const char *name, Make make) {
    std::vector<typename std::invoke_result_t<Make, const json &>::value_type> out;
    const json *v = member(object, name);
    if (v == nullptr || !v->is_array())
        return out;
    for (const auto &item : *v)
        if (item.is_object())
            if (auto made = make(item))
                out.push_back(std::move(*made));
    return out;
}

std::optional<media::ShareSource> source_of(const json &item) {
    auto id = unsigned_of(item, "id");
    auto title = text_of(item, "title");
    if (!id || !title)
        return std::nullopt;
    return media::ShareSource{*id, std::move(*title)};
}

std::optional<media::MediaDevice> device_of(const json &item) {
    auto id = text_of(item, "id");
    auto name = text_of(item, "name");
    if (!id || !name)
        return std::nullopt;
    return media::MediaDevice{std::move(*id), std::move(*name)};
}

// A level in decibels; a number no f32 holds counts as none, since narrowing it would be undefined.
float level_of(const json &object) {
    const json *v = member(object, "db");
    if (v == nullptr || !v->is_number())
        return -100.0f;
    const double d = v->get<double>();
    if (!std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max()))
        return -100.0f;
    return float(d);
}

// A float widened to double, or null when it is not finite.
ojson number(float v) {
    if (!std::isfinite(v))
        return nullptr;
    return double(v);
}

ojson optional_text(const std::optional<std::string> &v) {
    if (!v)
        return nullptr;
    return *v;
}

ojson key_pair(const media::Hotkey &k) {
    const std::uint32_t modifiers = (k.alt ? 1u : 0u) | (k.control ? 2u : 0u) | (k.shift ? 4u : 0u);
    return ojson::array({modifiers, k.key});
}

// Writes every byte, retrying short writes; a closed reader gives EPIPE instead of ending this program.
bool write_all(int fd, std::string_view data) {
    sigset_t pipe_only, old;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
    sigset_t pending_before;
    sigpending(&pending_before);
    const bool was_pending = sigismember(&pending_before, SIGPIPE) == 1;
    bool ok = true;
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        data.remove_prefix(std::size_t(n));
    }
    if (!ok && !was_pending) {
        // Takes the SIGPIPE this write raised, so that it is not delivered once unblocked.
        const timespec now{0, 0};
        while (::sigtimedwait(&pipe_only, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

void close_fd(int &fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void deliver(const std::string &line, const media::EventSender &sender,
             const std::shared_ptr<ProcessMedia::Hidden> &hidden, bool &stop) {
    json value = json::parse(line, nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return;
    if (auto kind = text_of(value, "event"); kind && *kind == "trace") {
        std::vector<std::string> secrets;
        {
            std::lock_guard lock(hidden->mutex);
            secrets = hidden->texts;
        }
        log().info("helper: {}", trace_text(text_of(value, "text").value_or(""), secrets));
        return;
    }
    if (auto e = event(value); e && !sender.send(std::move(*e)))
        stop = true;
}

// The "wemb-media" thread: the helper's output, line by line, until it ends.
void read_events(int fd, media::EventSender sender, std::shared_ptr<ProcessMedia::Hidden> hidden) {
    ::pthread_setname_np(::pthread_self(), "wemb-media");
    std::string line;
    bool skipping = false, stop = false;
    char buffer[8192];
    auto finish_line = [&] {
        if (!skipping) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!wemb_base::utf8::valid(line)) {
                stop = true;
                return;
            }
            deliver(line, sender, hidden, stop);
        }
        skipping = false;
        line.clear();
    };
    while (!stop) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        std::string_view chunk(buffer, std::size_t(n));
        while (!stop && !chunk.empty()) {
            const auto end = chunk.find('\n');
            const auto part = chunk.substr(0, end);
            if (!skipping) {
                if (line.size() + part.size() > kLongestLine) {
                    skipping = true;
                    line.clear();
                } else {
                    line.append(part);
                }
            }
            if (end == std::string_view::npos)
                break;
            chunk.remove_prefix(end + 1);
            finish_line();
        }
    }
    if (!stop && !line.empty())
        finish_line();
    ::close(fd);
    // A helper that ends or can no longer be heard when nobody asked it to quit is lost to its owner,
    // which would otherwise learn of it only at its next command.
    if (!hidden->leaving && !hidden->lost.exchange(true))
        sender.send(media::event::Lost{});
}

int pidfd_of(pid_t pid) {
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Whether the child ended within the grace period; it is not reaped here.
bool ends_within(pid_t pid, std::chrono::milliseconds grace) {
    if (int fd = pidfd_of(pid); fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        const auto until = std::chrono::steady_clock::now() + grace;
        int r = 0;
        for (;;) {
            // Rounded up: a truncated wait ended the grace up to a millisecond early.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            r = ::poll(&p, 1, int(std::max<std::int64_t>(left.count(), 0)));
            if (r >= 0 || errno != EINTR)
                break;
        }
        ::close(fd);
        return r > 0;
    }
    const auto until = std::chrono::steady_clock::now() + grace;
    siginfo_t info{};
    while (std::chrono::steady_clock::now() < until) {
        info.si_pid = 0;
        if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

std::optional<std::filesystem::path> program() {
    if (const char *set = std::getenv("WEMB_MEDIA"))
        return std::filesystem::path(set);
    // Looked for once: the views ask on every change they draw, and the helper is installed with the
    // program.
    static const std::optional<std::filesystem::path> beside = []() -> std::optional<std::filesystem::path> {
        std::error_code ec;
        auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec)
            return std::nullopt;
        auto path = self.parent_path() / "wemb-media";
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
            return std::nullopt;
        return path;
    }();
    return beside;
}

std::optional<media::MediaEvent> event(const json &v) {
    if (!v.is_object())
        return std::nullopt;
    const auto kind = text_of(v, "event");
    if (!kind)
        return std::nullopt;
    const std::string &k = *kind;
    if (k == "connected")
        return ev::Connected{};
    if (k == "lost")
        return ev::Lost{};
    if (k == "peer_joined" || k == "peer_attributes") {
        auto identity = text_of(v, "identity");
        if (!identity)
            return std::nullopt;
        if (k == "peer_joined")
            return ev::PeerJoined{std::move(*identity), attributes_of(v)};
        return ev::PeerAttributes{std::move(*identity), attributes_of(v)};
    }
    if (k == "peer_left") {
        auto identity = text_of(v, "identity");
        if (!identity)
            return std::nullopt;
        return ev::PeerLeft{std::move(*identity)};
    }
    if (k == "peer_tracks") {
        auto identity = text_of(v, "identity");
        if (!identity)
            return std::nullopt;
        return ev::PeerTracks{std::move(*identity), bool_of(v, "microphone").value_or(false),
                              bool_of(v, "camera").value_or(false)};
    }
    if (k == "speaking")
        return ev::Speaking{texts_of(v, "identities")};
    if (k == "video") {
        auto identity = text_of(v, "identity");
        auto track = text_of(v, "track");
        auto mapping = text_of(v, "mapping");
        auto size = unsigned_of(v, "size");
        if (!identity || !track || !mapping || !size)
            return std::nullopt;
        return ev::Video{std::move(*identity), std::move(*track), text_of(v, "source") == "screen",
                         std::move(*mapping), *size};
    }
    if (k == "video_gone") {
        auto track = text_of(v, "track");
        if (!track)
            return std::nullopt;
        return ev::VideoGone{std::move(*track)};
    }
    if (k == "sources")
        return ev::Sources{objects_of(v, "screens", source_of), objects_of(v, "windows", source_of)};
    if (k == "sharing")
        return ev::Sharing{bool_of(v, "on").value_or(false) ? media::ShareState::On : media::ShareState::Off};
    if (k == "share_failed")
        return ev::Sharing{media::ShareState::Failed};
    if (k == "no_camera")
        return ev::NoCamera{};
    if (k == "level")
        return ev::Level{level_of(v), bool_of(v, "open").value_or(true)};
    if (k == "screen") {
        auto identity = text_of(v, "identity");
        if (!identity)
            return std::nullopt;
        return ev::Screen{std::move(*identity), bool_of(v, "on").value_or(false)};
    }
    if (k == "hearing")
        return ev::Hearing{bool_of(v, "on").value_or(true)};
    if (k == "unheard") {
        auto identity = text_of(v, "identity");
        if (!identity)
            return std::nullopt;
        return ev::Unheard{std::move(*identity), bool_of(v, "on").value_or(true)};
    }
    if (k == "quality") {
        const auto q = text_of(v, "quality");
        return ev::Quality{q == "poor"   ? media::LinkQuality::Poor
                           : q == "lost" ? media::LinkQuality::Lost
                                         : media::LinkQuality::Good};
    }
    if (k == "shortcut") {
        const auto name = text_of(v, "name");
        if (name == "microphone")
            return ev::Shortcut{media::ShortcutKind::Microphone};
        if (name == "sound")
            return ev::Shortcut{media::ShortcutKind::Sound};
        return std::nullopt;
    }
    if (k == "shortcuts_taken")
        return ev::ShortcutsTaken{texts_of(v, "keys")};
    if (k == "devices")
        return ev::Devices{objects_of(v, "recording", device_of), objects_of(v, "playout", device_of),
                           objects_of(v, "cameras", device_of)};
    return std::nullopt;
}

std::string trace_text(std::string_view text, const std::vector<std::string> &hidden) {
    return wemb_base::logged(wemb_base::without_secrets(std::string(text), hidden));
}

std::shared_ptr<ProcessMedia> ProcessMedia::start() {
    const auto path = program();
    if (!path)
        return nullptr;

    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (::pipe2(in, O_CLOEXEC) != 0)
        return nullptr;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        close_fd(in[0]);
        close_fd(in[1]);
        return nullptr;
    }

    std::vector<std::string> kept;
    static constexpr std::string_view proxies[] = {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY",
                                                   "http_proxy",  "ALL_PROXY",   "all_proxy"};
    for (char **e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string_view entry(*e);
        const auto name = entry.substr(0, entry.find('='));
        bool proxy = false;
        for (auto p : proxies)
            proxy = proxy || name == p;
        if (!proxy)
            kept.emplace_back(entry);
    }
    std::vector<char *> envp;
    for (auto &entry : kept)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Nothing else of this program's (databases, sockets) reaches the helper.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string file = path->string();
    char *argv[] = {file.data(), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, file.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close_fd(in[0]);
    close_fd(out[1]);
    if (spawned != 0) {
        close_fd(in[1]);
        close_fd(out[0]);
        return nullptr;
    }

    auto [sender, receiver] = wemb_runtime::unbounded<media::MediaEvent>();
    auto hidden = std::make_shared<Hidden>();
    try {
        std::thread(read_events, out[0], sender, hidden).detach();
    } catch (const std::system_error &) {
        // No reader: the helper is ended and reaped here, so that no process is left behind.
        close_fd(in[1]);
        close_fd(out[0]);
        ::kill(pid, SIGKILL);
        reap(pid);
        return nullptr;
    }
    return std::shared_ptr<ProcessMedia>(
        new ProcessMedia(pid, in[1], std::move(sender), std::move(receiver), std::move(hidden)));
}

ProcessMedia::ProcessMedia(pid_t pid, int input, media::EventSender sender, media::Events receiver,
                           std::shared_ptr<Hidden> hidden)
    : sender_(std::move(sender)), receiver_(std::move(receiver)), hidden_(std::move(hidden)), input_(input),
      child_(pid), pid_(pid), ended_(ending_.get_future().share()) {}

ProcessMedia::~ProcessMedia() {
    disconnect();
}

void ProcessMedia::send(const ojson &command) {
    const std::string line = command.dump(-1, ' ', false, ojson::error_handler_t::replace) + "\n";
    std::lock_guard lock(input_mutex_);
    if (input_ < 0)
        return;
    if (!write_all(input_, line)) {
        close_fd(input_);
        if (!hidden_->lost.exchange(true))
            sender_.send(media::event::Lost{});
    }
}

void ProcessMedia::relays(std::vector<media::Relay> list) {
    std::lock_guard lock(relays_mutex_);
    relays_ = std::move(list);
}

bool ProcessMedia::joins(std::string_view url) const {
    // Any other address would only fail inside the helper, after a wait, as a lost connection.
    return wemb_room::wire::parse_address(url).has_value();
}

void ProcessMedia::connect(std::string url, std::string token, std::string identity, bool microphone,
                           bool camera) {
    (void)identity;
    ojson relays = ojson::array();
    {
        std::lock_guard lock(relays_mutex_);
        for (const auto &r : relays_)
            relays.push_back(ojson{{"urls", r.urls}, {"username", r.username}, {"credential", r.credential}});
    }
    {
        std::lock_guard lock(hidden_->mutex);
        hidden_->texts = {token};
        std::lock_guard relays_lock(relays_mutex_);
        for (const auto &r : relays_)
            hidden_->texts.push_back(r.credential);
    }
    send(ojson{{"do", "connect"},
               {"url", std::move(url)},
               {"token", std::move(token)},
               {"microphone", microphone},
               {"camera", camera},
               {"relays", std::move(relays)}});
}

void ProcessMedia::disconnect() {
    {
        std::lock_guard lock(child_mutex_);
        if (!child_)
            return;
    }
    hidden_->leaving = true;
    send(ojson{{"do", "quit"}});
    {
        std::lock_guard lock(input_mutex_);
        close_fd(input_);
    }
    std::optional<pid_t> child;
    {
        std::lock_guard lock(child_mutex_);
        child = std::exchange(child_, std::nullopt);
    }
    if (!child)
        return;
    auto ending = std::make_shared<std::promise<Ending>>(std::move(ending_));
    const pid_t pid = *child;
    auto end = [pid, ending] {
        Ending out;
        if (!ends_within(pid, kGrace)) {
            out.killed = true;
            ::kill(pid, SIGKILL);
        }
        out.status = reap(pid);
        ending->set_value(out);
    };
    try {
        std::thread(end).detach();
    } catch (const std::system_error &) {
        end();
    }
}

void ProcessMedia::switch_on(const char *what, bool on) {
    send(ojson{{"do", what}, {"on", on}});
}

void ProcessMedia::about(const char *what, const std::string &identity, bool on) {
    send(ojson{{"do", what}, {"identity", identity}, {"on", on}});
}

void ProcessMedia::microphone(bool on) {
    switch_on("microphone", on);
}
void ProcessMedia::camera(bool on) {
    switch_on("camera", on);
}
void ProcessMedia::meter(bool on) {
    switch_on("meter", on);
}
void ProcessMedia::echo(bool on) {
    switch_on("echo", on);
}
void ProcessMedia::preview(bool on) {
    switch_on("preview", on);
}
void ProcessMedia::deafen(bool on) {
    switch_on("deafen", on);
}

void ProcessMedia::screens_on_demand(bool on) {
    send(ojson{{"do", "screens"}, {"on_demand", on}});
}

void ProcessMedia::publish(media::Attributes attributes) {
    ojson object = ojson::object();
    for (auto &[k, v] : attributes)
        object[k] = v;
    send(ojson{{"do", "publish"}, {"attributes", std::move(object)}});
}

void ProcessMedia::frame_key(std::string identity, std::uint32_t index, media::FrameKeyBytes key) {
    // The slot travels too: a rotated key must not overwrite the one still in use (absent means 0).
    send(ojson{{"do", "key"},
               {"identity", std::move(identity)},
               {"key", wemb_base::hex::encode(std::span<const std::uint8_t>(key))},
               {"index", index}});
}

media::Events ProcessMedia::events() {
    return receiver_.share();
}

void ProcessMedia::sources() {
    send(ojson{{"do", "sources"}});
}
void ProcessMedia::devices() {
    send(ojson{{"do", "devices"}});
}
void ProcessMedia::unshare() {
    send(ojson{{"do", "unshare"}});
}

void ProcessMedia::share(bool window, std::uint64_t id, std::uint32_t height, std::uint32_t fps) {
    share_leaving_out(window, id, height, fps, {});
}

void ProcessMedia::share_leaving_out(bool window, std::uint64_t id, std::uint32_t height, std::uint32_t fps,
                                     std::vector<std::uint64_t> windows) {
    ojson line{{"do", "share"}, {"window", window}, {"id", id}, {"height", height}, {"fps", fps}};
    if (!windows.empty())
        line["exclude"] = std::move(windows);
    send(std::move(line));
}

void ProcessMedia::silence(std::string identity, bool on) {
    about("silence", identity, on);
}
void ProcessMedia::watch(std::string identity, bool on) {
    about("watch", identity, on);
}
void ProcessMedia::hide_video(std::string identity, bool on) {
    about("hide_video", identity, on);
}

void ProcessMedia::moderated(std::string, bool) {}
void ProcessMedia::removed(std::string) {}

void ProcessMedia::volume(std::string identity, float volume, bool screen) {
    send(ojson{
        {"do", "volume"}, {"identity", std::move(identity)}, {"volume", number(volume)}, {"screen", screen}});
}

void ProcessMedia::audio(const media::AudioChoice &c) {
    send(ojson{{"do", "audio"},
               {"recording", optional_text(c.recording)},
               {"playout", optional_text(c.playout)},
               {"noise_suppression", c.noise_suppression},
               {"echo_cancellation", c.echo_cancellation},
               {"auto_gain", c.auto_gain},
               {"sensitivity", c.sensitivity ? number(*c.sensitivity) : ojson(nullptr)},
               {"camera", optional_text(c.camera)},
               {"camera_height", c.camera_height}});
    send(ojson{{"do", "talk"},
               {"push", c.talk_key.has_value()},
               {"key", c.talk_key.value_or(0)},
               {"release", c.talk_release}});
    send(ojson{{"do", "shortcuts"},
               {"on", c.shortcuts},
               {"keys", ojson::array({key_pair(c.mute_key), key_pair(c.deafen_key)})}});
}

} // namespace wemb::calls::process
