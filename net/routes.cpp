#include "net/route.hpp"

#include "base/text.hpp"

#include "net/log.hpp"
#include "runtime/select.hpp"
#include "runtime/task.hpp"
#include "runtime/timeout.hpp"

#include <boost/asio/this_coro.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <algorithm>

namespace wemb_net::route {
namespace asio = boost::asio;

namespace {

bool listed(const std::vector<std::string> &names, std::string_view host) {
    return std::find(names.begin(), names.end(), host) != names.end();
}

// The host of a URL, or none for text that is no URL or has no host.
std::optional<std::string> host_of(std::string_view url) {
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed || !parsed->has_authority() || parsed->encoded_host().empty())
        return std::nullopt;
    return wemb_base::ascii_lower(parsed->host());
}

// Keeps the probe function alive for as long as its operation runs.
asio::awaitable<bool> probe_once(std::shared_ptr<const Probe> probe, std::string url, Clock::duration limit) {
    co_return co_await (*probe)(std::move(url), limit);
}

template <class T> bool succeeded(const std::expected<T, wemb_runtime::TaskFailure> &outcome) {
    return outcome && *outcome;
}

asio::awaitable<bool> direct_group(std::shared_ptr<const Probe> probe, std::string url,
                                   Clock::duration limit) {
    auto ex = co_await asio::this_coro::executor;
    auto a = wemb_runtime::spawn(ex, probe_once(probe, url, limit));
    auto b = wemb_runtime::spawn(ex, probe_once(probe, url, limit));
    auto c = wemb_runtime::spawn(ex, probe_once(probe, url, limit));
    // Every probe is waited for, so none outlives the group.
    bool ok = succeeded(co_await a.join());
    ok = succeeded(co_await b.join()) && ok;
    ok = succeeded(co_await c.join()) && ok;
    co_return ok;
}

} // namespace

// Its outcome is published once by the task that runs it; a task that dies without one (its runtime
// went away) leaves the cell closed, which waiters read as no outcome.
class Choice {
public:
    static std::shared_ptr<Choice> start(asio::any_io_executor ex, Hosts hosts, Probe probe, Way fallback,
                                         Timing timing) {
        wemb_runtime::Watch<std::optional<Way>> outcome(std::nullopt);
        auto choice = std::shared_ptr<Choice>(new Choice(outcome.subscribe()));
        wemb_runtime::spawn(ex,
                            run(std::move(outcome), std::move(hosts), std::move(probe), fallback, timing));
        return choice;
    }

    // Whether its outcome is out (or it died without one).
    bool ended() const {
        auto look = reader_;
        return look.select_take().has_value();
    }

    // The outcome, or none when the choice ended without one.
    asio::awaitable<std::optional<Way>> wait() const {
        auto reader = reader_;
        if (!co_await reader.changed())
            co_return std::nullopt;
        co_return reader.get();
    }

private:
    explicit Choice(wemb_runtime::WatchReader<std::optional<Way>> reader) : reader_(std::move(reader)) {}

    static asio::awaitable<void> run(wemb_runtime::Watch<std::optional<Way>> outcome, Hosts hosts,
                                     Probe probe, Way fallback, Timing timing) {
        Way w = co_await choose(std::move(hosts), std::move(probe), fallback, timing);
        outcome.publish(w);
    }

    // Seen nothing yet, so the publication always counts as new; copied before every look.
    const wemb_runtime::WatchReader<std::optional<Way>> reader_;
};

namespace {
// The choice in progress. One whose waiters were all cancelled stays behind after it ended; it is
// dropped here, so that nobody takes its old outcome for a new one.
std::shared_ptr<Choice> in_progress(State &s) {
    if (s.choosing && s.choosing->ended())
        s.choosing.reset();
    return s.choosing;
}
} // namespace

const Hosts &Hosts::defaults() {
    static const Hosts hosts{
        {"api.wemb.chat", "api.wemb.app"}, "api.wemb.chat", "direct.wemb.chat",
        {"rtc.wemb.chat", "rtc.wemb.app"}, "/livekit",      "/ping",
    };
    return hosts;
}

std::string rewrite(const Hosts &hosts, Way way, std::string_view url) {
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed || !parsed->has_authority() || parsed->encoded_host().empty())
        return std::string(url);
    boost::urls::url u(*parsed);
    std::string host = wemb_base::ascii_lower(u.host());
    if (way == Way::Cloudflare) {
        if (host == hosts.direct) {
            u.set_host_name(hosts.front);
        } else if (listed(hosts.rtc, host)) {
            std::string path = hosts.rtc_path;
            if (u.encoded_path().empty())
                path += "/";
            else
                path += std::string(u.encoded_path());
            u.set_encoded_path(path);
            u.remove_port();
            u.set_host_name(hosts.front);
        } else {
            return std::string(url);
        }
    } else {
        if (!listed(hosts.api, host))
            return std::string(url);
        u.set_host_name(hosts.direct);
    }
    return std::string(u.buffer());
}

asio::awaitable<Way> choose(Hosts hosts, Probe probe, Way fallback, Timing timing) {
    auto ex = co_await asio::this_coro::executor;
    auto shared_probe = std::make_shared<const Probe>(std::move(probe));
    auto direct = wemb_runtime::spawn(
        ex, direct_group(shared_probe, "https://" + hosts.direct + hosts.ping, timing.direct_probe));
    auto front = wemb_runtime::spawn(
        ex, probe_once(shared_probe, "https://" + hosts.front + hosts.ping, timing.front_probe));

    // Argument order decides a tie: the direct group's outcome is taken first.
    auto first = co_await wemb_runtime::select(direct, front);
    if (first.index() == 0) {
        if (succeeded(std::get<0>(first))) {
            front.abort();
            co_await front.join(); // abandoned, but not left running
            co_return Way::Direct;
        }
        bool front_ok = succeeded(co_await front.join());
        co_return front_ok ? Way::Cloudflare : fallback;
    }
    bool front_ok = succeeded(std::get<1>(first));
    bool direct_ok = succeeded(co_await direct.join());
    if (direct_ok)
        co_return Way::Direct;
    co_return front_ok ? Way::Cloudflare : fallback;
}

Route::Route(Hosts hosts, Timing timing) : hosts(std::move(hosts)), timing_(timing) {}

Route::Locked Route::state() const {
    return Locked(state_mutex_, state_);
}

Way Route::way() const {
    return state()->current;
}

bool Route::choosing() const {
    auto s = state();
    return in_progress(*s) != nullptr;
}

bool Route::handles_host(std::string_view host) const {
    std::string h = wemb_base::ascii_lower(host);
    return h == hosts.direct || listed(hosts.api, h) || listed(hosts.rtc, h);
}

bool Route::handles(std::string_view url) const {
    auto host = host_of(url);
    return host && handles_host(*host);
}

std::string Route::url(std::string_view url) const {
    return rewrite(hosts, way(), url);
}

// GCC 12 warns falsely that the unset payload of an empty optional, expected or variant is read once
// it is moved inline.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
void Route::configure(Probe probe, Memory memory) {
    std::optional<Way> saved = memory.load ? memory.load() : std::nullopt;
    {
        auto s = state();
        if (saved && !s->chosen_at) {
            s->current = *saved;
            s->known = true;
            changes.publish(*saved);
        }
    }
    {
        std::lock_guard lock(prober_mutex_);
        prober_ = std::make_shared<const Probe>(std::move(probe));
    }
    std::lock_guard lock(memory_mutex_);
    memory_ = std::move(memory);
}
#pragma GCC diagnostic pop

asio::awaitable<Way> Route::run(bool doubt) {
    std::shared_ptr<const Probe> probe;
    {
        std::lock_guard lock(prober_mutex_);
        probe = prober_;
    }
    if (!probe)
        co_return way();

    auto ex = co_await asio::this_coro::executor;
    std::shared_ptr<Choice> choice;
    {
        auto s = state();
        if (doubt)
            s->settled = false;
        if (auto running = in_progress(*s)) {
            choice = std::move(running);
        } else {
            choice = Choice::start(ex, hosts, *probe, s->current, timing_);
            s->choosing = choice;
        }
    }

    std::optional<Way> outcome = co_await choice->wait();

    Way previous;
    {
        auto s = state();
        if (s->choosing == choice)
            s->choosing.reset();
        if (!outcome)
            co_return s->current; // the choice died with its runtime; nothing was learnt
        s->chosen_at = Clock::now();
        s->known = true;
        s->settled = true;
        previous = s->current;
        s->current = *outcome;
    }
    {
        std::lock_guard lock(memory_mutex_);
        if (memory_ && memory_->save)
            memory_->save(*outcome);
    }
    if (*outcome != previous) {
        route_log().info("the way to the server changed way={}", to_string(*outcome));
        changes.publish(*outcome);
    }
    co_return *outcome;
}

asio::awaitable<std::string> Route::moved(std::string url) {
    if (!handles(url))
        co_return this->url(url);
    std::shared_ptr<Choice> choice;
    {
        auto s = state();
        if (!s->settled)
            choice = in_progress(*s);
    }
    if (choice) {
        // The choice's own outcome: the task that made the choice may not have recorded it yet when
        // this waiter wakes first.
        auto outcome = co_await wemb_runtime::with_timeout(choice->wait(), timing_.moved_wait);
        if (outcome && *outcome)
            co_return rewrite(hosts, **outcome, url);
    }
    co_return this->url(url);
}

void Route::report(std::string_view url, asio::any_io_executor executor) {
    if (!executor || !handles(url))
        return;
    wemb_runtime::spawn(executor, failed()); // detached
}

asio::awaitable<void> Route::failed() {
    {
        auto s = state();
        auto now = Clock::now();
        if (!in_progress(*s) && s->chosen_at && (now - *s->chosen_at < timing_.quiet || *s->chosen_at > now))
            co_return;
    }
    co_await run(true);
}

} // namespace wemb_net::route
