#include "net/follower.hpp"

#include "base/files.hpp"
#include "http/client.hpp"
#include "http/tls.hpp"
#include "net/log.hpp"
#include "net/proxy.hpp"
#include "runtime/background.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <fstream>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace wemb_net::route {
namespace asio = boost::asio;
namespace fs = std::filesystem;

namespace {

std::optional<Way> load_from(const fs::path &file) {
    auto text = wemb_base::files::read_file(file);
    if (!text)
        return std::nullopt;
    return from_name(*text);
}

// The choice is the user's own: the folder and the file are private to them.
void save_to(const fs::path &file, Way way) {
    std::error_code ec;
    if (file.has_parent_path() && !wemb_base::files::make_private_folder(file.parent_path()))
        return;
    // Unique per process and call, so two savers never share a temporary file.
    static std::atomic<unsigned> serial = 0;
    std::string suffix = ".";
    suffix.append(std::to_string(::getpid())).append("-").append(std::to_string(serial++)).append(".tmp");
    fs::path temp = file;
    temp += suffix;
    if (!wemb_base::files::make_private_file(temp))
        return;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << to_string(way);
        out.flush();
        if (!out) {
            out.close();
            fs::remove(temp, ec);
            return;
        }
    }
    fs::rename(temp, file, ec);
    if (ec)
        fs::remove(temp, ec);
}

asio::awaitable<void> sleep_for(Clock::duration d) {
    asio::steady_timer timer(co_await asio::this_coro::executor, d);
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

asio::awaitable<void> follower(Route &route, Pace pace) {
    bool doubt;
    {
        auto s = route.state();
        // A saved way is in force: callers need not wait for the first choice.
        if (s->known)
            s->settled = true;
        doubt = !s->known;
    }
    // Read before the first choice: a proxy that changes while it runs starts another one.
    std::optional<std::string> seen = pace.proxy_address();
    co_await route.run(doubt);

    auto ways = route.changes.subscribe();
    auto last_check = Clock::now();
    for (;;) {
        if (pace.tick) {
            co_await sleep_for(*pace.tick);
            auto address = pace.proxy_address();
            if (address != seen) {
                seen = std::move(address);
                co_await route.run(true);
            }
        } else if (route.way() == Way::Cloudflare) {
            // The way back is due once the last choice is old enough; a later choice moves it on.
            auto due = last_check + pace.periodic;
            if (auto at = route.state()->chosen_at)
                due = std::max(due, *at + pace.retry_after);
            co_await sleep_for(due - Clock::now());
        } else {
            // Nothing is due on the direct way: only a change of the way wakes the follower.
            if (!co_await ways.changed())
                co_return;
            continue;
        }

        auto now = Clock::now();
        if (now - last_check < pace.periodic)
            continue;
        last_check = now;
        bool retry;
        {
            auto s = route.state();
            retry =
                s->current == Way::Cloudflare && (!s->chosen_at || now - *s->chosen_at >= pace.retry_after);
        }
        if (retry)
            co_await route.run(false);
    }
}

} // namespace

Memory file_memory(std::optional<fs::path> file) {
    Memory m;
    m.load = [file]() -> std::optional<Way> {
        if (!file)
            return std::nullopt;
        return load_from(*file);
    };
    m.save = [file](Way way) {
        if (file)
            save_to(*file, way);
    };
    return m;
}

std::optional<wemb_runtime::JoinHandle<void>> follow(Route &route, std::expected<Probe, std::string> probe,
                                                     std::optional<fs::path> file,
                                                     asio::any_io_executor executor, Pace pace) {
    if (!probe) {
        route_log().warn("no check of the ways to the server error={}", probe.error());
        return std::nullopt;
    }
    if (!pace.proxy_address) {
        pace.proxy_address = proxy::system_address;
        if (!proxy::kSystemAddressChanges)
            pace.tick.reset();
    }
    route.configure(std::move(*probe), file_memory(std::move(file)));
    return wemb_runtime::spawn(executor, follower(route, std::move(pace)));
}

namespace {

struct MadeProbe {
    std::once_flag once;
    std::optional<Probe> probe;
};

asio::awaitable<bool> probe_made(std::shared_ptr<MadeProbe> made, std::string url, Clock::duration limit) {
    std::call_once(made->once, [&made] {
        auto probe = wemb_http::probe(wemb_http::tls::client_config(), proxy::for_url);
        if (probe)
            made->probe = std::move(*probe);
        else
            route_log().warn("no check of the ways to the server error={}", probe.error());
    });
    if (!made->probe)
        co_return false;
    co_return co_await (*made->probe)(std::move(url), limit);
}

} // namespace

void follow_route(const std::expected<fs::path, std::string> &folder) {
    // One follower for the process: a second would check every way twice.
    static std::atomic<bool> following{false};
    if (following.exchange(true))
        return;
    std::optional<fs::path> file;
    if (folder)
        file = *folder / kRouteFile;
    // The prober and its TLS configuration are made at the first check of a way, on the thread that
    // checks: reading the system's trust store would hold the window back.
    Probe probe = [made = std::make_shared<MadeProbe>()](std::string url, Clock::duration limit) {
        return probe_made(made, std::move(url), limit);
    };
    // The follower runs until the process ends; its handle is let go.
    follow(shared(), std::move(probe), std::move(file), wemb_runtime::background_runtime().executor());
}

} // namespace wemb_net::route
