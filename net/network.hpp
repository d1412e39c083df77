#pragma once

// Network-change hints: one process-wide value (online or not, and how many hints came after the
// first) that the store reads to wake the chat connection, and a re-probe of the ways to the server
// on each return to the network. The hints come from an rtnetlink watcher thread that follows the
// system's addresses and routes.

#include "runtime/watch.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace wemb::network {

struct Network {
    // Hints that arrived after the first one.
    std::uint64_t changes = 0;
    // Whether the latest hint's level counts as online.
    bool online = true;
    bool operator==(const Network &) const = default;
};

// Connectivity levels: 0 not determined, 1 none, 2 local network only, 3 internet, 4 constrained
// internet, 5 hidden. Only 1 and 2 count as offline.
bool online_at(std::uint32_t level);

// What the system offers, as the watcher reads it.
struct Snapshot {
    // Global addresses on interfaces that are up and running ("index address/prefix").
    std::set<std::string> addresses;
    // Default routes of the main table ("family index gateway").
    std::set<std::string> default_routes;
    bool operator==(const Snapshot &) const = default;
};

// 3 with a default route, 2 with usable addresses only, 1 with nothing.
std::uint32_t level_of(const Snapshot &snapshot);

// The hint logic over one cell. The first hint is the one that follows registration: it never counts
// as a change and, since the cell starts online, never starts a probe.
class Hints {
public:
    // `told` runs on the hinting thread whenever a hint is a return to the network; it must not block.
    explicit Hints(std::function<void()> told) : told_(std::move(told)) {}

    void hint(std::uint32_t level);

    wemb_runtime::Watch<Network> cell{Network{}};

private:
    std::atomic<bool> heard_{false};
    std::mutex write_;
    std::function<void()> told_;
};

// The rtnetlink watcher: a thread named "wemb-netwatch" that reports the level once after it has
// registered and again whenever the usable addresses or default routes change. The sockets belong to
// the network namespace of the thread that calls start().
class Watcher {
public:
    using OnLevel = std::function<void(std::uint32_t level)>;

    // The errno of a failed registration on failure. `settle` gathers a burst of changes into one hint.
    static std::expected<std::unique_ptr<Watcher>, int>
    start(OnLevel on_level, std::chrono::milliseconds settle = std::chrono::milliseconds(200));

    Watcher(const Watcher &) = delete;
    Watcher &operator=(const Watcher &) = delete;
    // Stops and joins the thread.
    ~Watcher();

    // Reads the addresses and default routes now (in the watcher's namespace).
    std::expected<Snapshot, int> snapshot() const;

private:
    Watcher(int events, int queries, int stop, OnLevel on_level, std::chrono::milliseconds settle);
    void loop();

    int events_;  // subscribed to address, link and route changes
    int queries_; // for dumps
    int stop_;    // eventfd that ends the loop
    OnLevel on_level_;
    std::chrono::milliseconds settle_;
    mutable std::mutex query_mutex_;
    std::thread thread_;
};

// The cell's sending side, created on first use.
wemb_runtime::Watch<Network> &state();

// Starts the watcher once per process, then gives a new reader of the cell. The store calls it.
wemb_runtime::WatchReader<Network> watch();

// The process-wide hint: what the watcher calls.
void hint(std::uint32_t level);

// Has the ways to the server probed again on the background runtime; returns at once.
void told();

} // namespace wemb::network
