#pragma once

// The route follower: ties the process-wide route to the server chosen at start. It keeps the chosen
// way in the file "server-route" of the server's folder, makes the first choice, and then follows
// changes of the system proxy and tries the direct way again while the cloudflare way is in force.

#include "net/route.hpp"
#include "runtime/task.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace wemb_net::route {

// The saved-choice file of a server's folder.
inline constexpr const char *kRouteFile = "server-route";

// load and save over `file`; without a file nothing is loaded or saved. A missing, unreadable or
// damaged file reads as no saved way; save writes a temporary file and renames it over the old one,
// so a reader never sees half a file. Errors are swallowed.
Memory file_memory(std::optional<std::filesystem::path> file);

// How the follower paces itself; tests shorten it.
struct Pace {
    // How often the system proxy is looked at; never when it cannot change, and then the follower
    // sleeps until the way changes and wakes only for the way back while the cloudflare way is in force.
    std::optional<Clock::duration> tick = std::chrono::seconds(3);
    // How often, at most, the follower considers coming back from the cloudflare way.
    Clock::duration periodic = std::chrono::seconds(60);
    // How old the last choice must be before that.
    Clock::duration retry_after = std::chrono::seconds(300);
    // The system proxy's address, or none.
    std::function<std::optional<std::string>()> proxy_address;
};

// Configures `route` with the probe function and the memory over `file` and starts the follower on
// `executor`. Without a probe function it logs a warning once and starts nothing: the route then
// stays as it is for good. Without a proxy function the system's is followed, at `tick` only where it
// can change.
std::optional<wemb_runtime::JoinHandle<void>> follow(Route &route, std::expected<Probe, std::string> probe,
                                                     std::optional<std::filesystem::path> file,
                                                     boost::asio::any_io_executor executor, Pace pace = {});

// For the server chosen at start, called by start-up (or when a demo launch goes back to the live
// client): `folder` is that server's folder, or why it has none. The process-wide route is probed with
// the HTTP transport's prober and followed on the background runtime; calls after the first do nothing.
void follow_route(const std::expected<std::filesystem::path, std::string> &folder);

} // namespace wemb_net::route
