#pragma once

// The way to the servers: direct (API hosts sent to the direct host) or cloudflare (the direct host and
// the media hosts sent to the front host). The process-wide route chooses it by probing both, rewrites
// addresses for the way in force and publishes it; the chat connection restarts when it changes.

#include "runtime/watch.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wemb_net::route {

enum class Way : std::uint8_t { Direct = 0, Cloudflare = 1 };

// "direct", "cloudflare".
std::string_view to_string(Way way);

// Exactly "direct" or "cloudflare", white space around it ignored; letter case matters.
std::optional<Way> from_name(std::string_view text);

using Clock = std::chrono::steady_clock;

// The servers the route knows; host names in lower case, without scheme or port.
struct Hosts {
    // Sent to `direct` in the direct way.
    std::vector<std::string> api;
    // Takes `direct` and the `rtc` hosts in the cloudflare way; probed for that way.
    std::string front;
    // Probed for the direct way.
    std::string direct;
    // The media servers of calls.
    std::vector<std::string> rtc;
    // Put in front of the path of a media address in the cloudflare way.
    std::string rtc_path;
    // The probe path.
    std::string ping;

    static const Hosts &defaults();
};

// `url` rewritten for `way`; the input itself, byte for byte, when nothing applies.
std::string rewrite(const Hosts &hosts, Way way, std::string_view url);

// GET of a URL within a time limit: true exactly when it answered well in time.
using Probe = std::function<boost::asio::awaitable<bool>(std::string url, Clock::duration limit)>;

// Where the last choice is kept between runs; both callable from any thread.
struct Memory {
    std::function<std::optional<Way>()> load;
    std::function<void(Way)> save;
};

// Time limits of the route; tests shorten them.
struct Timing {
    // Each of the three probes of the direct host.
    Clock::duration direct_probe = std::chrono::milliseconds(1500);
    // The probe of the front host.
    Clock::duration front_probe = std::chrono::seconds(6);
    // The longest a caller of moved() waits for a choice in progress.
    Clock::duration moved_wait = std::chrono::seconds(7);
    // Failure reports this soon after a choice are ignored.
    Clock::duration quiet = std::chrono::seconds(10);
};

// One pass of probing: direct when all three direct probes succeed, else cloudflare when the front
// probe succeeds, else the fallback.
boost::asio::awaitable<Way> choose(Hosts hosts, Probe probe, Way fallback, Timing timing = {});

// A choice in progress, shared by everyone who waits for it.
class Choice;

struct State {
    // The choice in progress (one that has ended counts as none).
    std::shared_ptr<Choice> choosing;
    // When the last choice ended.
    std::optional<Clock::time_point> chosen_at;
    // The way in force.
    Way current = Way::Direct;
    // A saved choice was applied or a choice ended.
    bool known = false;
    // Callers of moved() need not wait for a choice in progress.
    bool settled = false;
};

class Route {
public:
    explicit Route(Hosts hosts = Hosts::defaults(), Timing timing = {});
    Route(const Route &) = delete;
    Route &operator=(const Route &) = delete;

    const Hosts hosts;
    // The way in force: a publication wakes every reader, also when the way is unchanged.
    wemb_runtime::Watch<Way> changes{Way::Direct};

    // Applies the saved way (unless a choice has ended already) and installs both.
    void configure(Probe probe, Memory memory);

    // The address rewritten for the way in force; synchronous and cheap.
    std::string url(std::string_view url) const;
    bool handles(std::string_view url) const;
    bool handles_host(std::string_view host) const;

    // url() after waiting, within its bound, for a choice in progress unless the way is settled.
    boost::asio::awaitable<std::string> moved(std::string url);

    // A request to `url` failed: a choice may start on `executor` (the caller's runtime). Returns at once.
    void report(std::string_view url, boost::asio::any_io_executor executor);

    // Joins the choice in progress or starts one on the caller's executor, and records its outcome.
    // With `doubt`, callers of moved() wait for it.
    boost::asio::awaitable<Way> run(bool doubt);

    // What report() starts: a doubting run, unless the last choice ended moments ago.
    boost::asio::awaitable<void> failed();

    // The way in force.
    Way way() const;
    // Whether a choice is in progress.
    bool choosing() const;

    // Locked access to the state; hold it only for a few steps, never across a wait.
    class Locked {
    public:
        State *operator->() const { return state_; }
        State &operator*() const { return *state_; }

    private:
        friend class Route;
        Locked(std::mutex &m, State &s) : lock_(m), state_(&s) {}
        std::unique_lock<std::mutex> lock_;
        State *state_;
    };
    Locked state() const;

private:
    const Timing timing_;
    mutable std::mutex state_mutex_;
    mutable State state_;
    std::mutex prober_mutex_;
    std::shared_ptr<const Probe> prober_;
    std::mutex memory_mutex_;
    std::optional<Memory> memory_;
};

// Built on first use and kept until the process ends; callable from any thread.
Route &shared();

} // namespace wemb_net::route
