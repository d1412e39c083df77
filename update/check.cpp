#include "update/check.hpp"
#include "base/files.hpp"
#include "base/log.hpp"

#include "http/tls.hpp"
#include "net/proxy.hpp"
#include "net/route.hpp"
#include "session/account.hpp"
#include "update/files.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/status.hpp>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace wemb::update {

namespace fs = std::filesystem;
namespace http = wemb_http;

namespace {

// The caller refuses longer manifests before they are opened.
constexpr std::size_t kMaxManifest = 64 * 1024;

std::string system_text(int code) {
    return std::error_code(code, std::system_category()).message();
}

// "HTTP 404 Not Found": the status with its reason phrase, when the code has one.
// GCC 12 warns falsely of std::string's own copies in the concatenation below once it is inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
std::string status_text(std::uint16_t status) {
    namespace bhttp = boost::beast::http;
    std::string text = "HTTP " + std::to_string(status);
    if (bhttp::int_to_status(status) != bhttp::status::unknown)
        text += " " + std::string(bhttp::obsolete_reason(static_cast<bhttp::status>(status)));
    return text;
}
#pragma GCC diagnostic pop

// Who may change the updates folder: a check replacing its content, or an installer start; never both
// at once.
enum Use : int { Idle, Checking, Starting };
std::atomic<int> folder_use{Idle};

class FolderUse {
public:
    explicit FolderUse(Use use) {
        int expected = Idle;
        held_ = folder_use.compare_exchange_strong(expected, use);
    }
    FolderUse(const FolderUse &) = delete;
    FolderUse &operator=(const FolderUse &) = delete;
    ~FolderUse() {
        if (held_)
            folder_use.store(Idle);
    }
    bool held() const { return held_; }

private:
    bool held_ = false;
};

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now and tells how that went.
    int close() {
        int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

std::expected<wemb_update::Digest, std::string> digest_of(int fd) {
    return wemb_update::digest(wemb_update::fd_reader(fd));
}

asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration d) {
    asio::steady_timer timer(co_await asio::this_coro::executor, d);
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

} // namespace

spdlog::logger &log() {
    static auto &logger = *wemb_base::logger("wemb::update");
    return logger;
}

Site Site::built_in() {
    auto folder = wemb_update::download_folder();
    return Site{folder + "update.json", folder, wemb_update::release_key(),
                std::string(wemb_update::build::version)};
}

std::optional<fs::path> folder() {
    auto data = wemb::account::Server{}.folder();
    if (!data)
        return std::nullopt;
    return *data / "updates";
}

std::expected<http::ClientHttp, std::string> client() {
    auto tls = wemb_http::tls::client_config();
    if (!tls)
        return std::unexpected(tls.error());
    http::Builder b;
    b.tls = *tls;
    b.connect_timeout = std::chrono::seconds(20);
    b.total_timeout = std::nullopt;
    b.read_timeout = std::chrono::seconds(60);
    b.keep_idle = false;
    return http::ClientHttp::create(http::proxied(std::move(b), wemb_net::proxy::for_url));
}

namespace {

// A GET of `url` along the route in force whose 2xx body goes to `sink`; any other status fails.
asio::awaitable<std::expected<void, std::string>> get(std::string url, http::BodySink sink) {
    url = co_await wemb_net::route::shared().moved(std::move(url));
    auto c = client();
    if (!c)
        co_return std::unexpected(c.error());
    http::HttpRequest request{std::move(url), std::nullopt, std::nullopt, http::Method::Get};
    auto status = co_await c->stream(std::move(request), std::move(sink));
    if (!status)
        co_return std::unexpected(status.error());
    if (*status / 100 != 2)
        co_return std::unexpected(status_text(*status));
    co_return std::expected<void, std::string>{};
}

} // namespace

asio::awaitable<std::expected<std::string, std::string>> fetch(Site site) {
    std::string body;
    http::BodySink sink = [&body](std::string_view piece) -> std::expected<void, std::string> {
        if (body.size() + piece.size() > kMaxManifest)
            return std::unexpected(std::string("the description is too long"));
        body.append(piece);
        return {};
    };
    auto got = co_await get(site.manifest, std::move(sink));
    if (!got)
        co_return std::unexpected(got.error());
    co_return body;
}

asio::awaitable<std::expected<void, std::string>> download(std::string url, fs::path part,
                                                           std::uint64_t size) {
    // Executable by its owner only: it is started from this file once verified.
    Fd file(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0700));
    if (!file)
        co_return std::unexpected(system_text(errno));
    std::uint64_t total = 0;
    http::BodySink sink = [&](std::string_view piece) -> std::expected<void, std::string> {
        if (piece.size() > size - total)
            return std::unexpected(std::string("longer than the release says"));
        total += piece.size();
        if (auto written = wemb_update::files::write_all(file.get(), piece); !written)
            return std::unexpected(written.error().message());
        return {};
    };
    auto got = co_await get(std::move(url), std::move(sink));
    if (!got)
        co_return std::unexpected(got.error());
    if (::fsync(file.get()) != 0)
        co_return std::unexpected(system_text(errno));
    if (file.close() != 0)
        co_return std::unexpected(system_text(errno));
    co_return std::expected<void, std::string>{};
}

asio::awaitable<std::optional<Ready>> look(fs::path folder, Site site) {
    auto body = co_await fetch(site);
    if (!body) {
        log().info("no update description: {}", body.error());
        co_return std::nullopt;
    }
    auto opened = wemb_update::open(*body, site.key, site.version, site.folder);
    if (!opened) {
        log().warn("the update description is refused: {}", wemb_update::text(opened.error()));
        co_return std::nullopt;
    }
    if (!*opened)
        co_return std::nullopt;
    const wemb_update::Release release = std::move(**opened);

    if (auto kept = waiting(folder, site); kept && kept->version == release.version)
        co_return kept;
    auto name = wemb_update::file_name(release.url, site.folder);
    if (!name)
        co_return std::nullopt;

    FolderUse use(Checking);
    if (!use.held())
        co_return std::nullopt;
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (!wemb_base::files::make_private_folder(folder))
        co_return std::nullopt;
    const fs::path installer = folder / std::string(*name);
    fs::path part = installer;
    part += ".part";

    auto loaded = co_await download(release.url, part, release.size);
    if (!loaded) {
        log().warn("the update {} did not download: {}", release.version, loaded.error());
        fs::remove(part, ec);
        co_return std::nullopt;
    }
    {
        Fd file(::open(part.c_str(), O_RDONLY | O_CLOEXEC));
        if (!file)
            co_return std::nullopt;
        auto d = digest_of(file.get());
        if (!d || d->sha256 != release.sha256 || d->size != release.size) {
            log().warn("the update {} is not the signed file", release.version);
            fs::remove(part, ec);
            co_return std::nullopt;
        }
    }
    fs::rename(part, installer, ec);
    if (ec)
        co_return std::nullopt;
    if (!wemb_update::files::replace_file(folder / "update.json", *body))
        co_return std::nullopt;
    co_return waiting(folder, site);
}

std::optional<Ready> waiting(const fs::path &folder, const Site &site) {
    auto body = wemb_base::files::read_file(folder / "update.json");
    if (!body)
        return std::nullopt;
    auto opened = wemb_update::open(*body, site.key, site.version, site.folder);
    if (!opened || !*opened)
        return std::nullopt;
    const wemb_update::Release &release = **opened;
    auto name = wemb_update::file_name(release.url, site.folder);
    if (!name)
        return std::nullopt;
    fs::path installer = folder / std::string(*name);
    Fd file(::open(installer.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file)
        return std::nullopt;
    auto d = digest_of(file.get());
    if (!d || d->sha256 != release.sha256 || d->size != release.size)
        return std::nullopt;
    return Ready{release.version, installer, release.sha256, release.size};
}

std::expected<void, std::string> run_installer(const Ready &ready, bool hidden) {
    auto refuse = [&](std::string error) -> std::expected<void, std::string> {
        log().warn("the update {} did not start: {}", ready.version, error);
        return std::unexpected(std::move(error));
    };
    FolderUse use(Starting);
    if (!use.held())
        return refuse("an update check is changing the updates folder");
    if (ready.path.has_parent_path()) {
        fs::path marker = ready.path.parent_path() / ("tried-" + ready.version);
        int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    // Verified and started from one opened file, so what runs is what was hashed. The descriptor
    // stays open across the start: an installer that is a script is read through it.
    Fd file(::open(ready.path.c_str(), O_RDONLY));
    if (!file)
        return refuse(system_text(errno));
    auto d = digest_of(file.get());
    if (!d)
        return refuse(d.error());
    if (d->sha256 != ready.sha256 || d->size != ready.size)
        return refuse("the installer is not the signed file");

    const std::string program = "/proc/self/fd/" + std::to_string(file.get());
    std::vector<std::string> args = {ready.path.string(), "/VERYSILENT",        "/SUPPRESSMSGBOXES",
                                     "/NORESTART",        "/CLOSEAPPLICATIONS", "/FORCECLOSEAPPLICATIONS",
                                     "/RELAUNCH=1"};
    if (hidden)
        args.emplace_back("/HIDDEN=1");
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0)
        return refuse(system_text(rc));
    return {};
}

bool hand_over(const fs::path &folder, bool hidden, const Site &site) {
    std::error_code ec;
    auto ready = waiting(folder, site);
    if (!ready) {
        fs::remove_all(folder, ec);
        return false;
    }
    if (fs::exists(fs::symlink_status(folder / ("tried-" + ready->version), ec)))
        return false;
    return run_installer(*ready, hidden).has_value();
}

asio::awaitable<void> keep_checking(fs::path folder, std::function<void(Ready)> publish, Pace pace,
                                    Site site) {
    co_await sleep_for(pace.first);
    for (;;) {
        auto ready = co_await look(folder, site);
        if (ready)
            publish(std::move(*ready));
        co_await sleep_for(pace.period);
    }
}

} // namespace wemb::update
