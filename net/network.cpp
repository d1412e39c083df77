/*
 * Follows the system's network state over netlink and turns it into one process-wide online value
 * with a count of later hints. The watcher thread blocks on change notifications, waits for a
 * burst to settle, then takes a complete snapshot through a second socket, so the notifications
 * serve only as wake-ups. A snapshot that differs from the last is reduced to a level and passed
 * through hint() into the cell, which wakes its readers and may queue a new probe in the
 * background. watch() starts this chain on its first call; state() alone gives the cell without a
 * watcher.
 */
#include "net/network.hpp"
#include "base/log.hpp"

#include "net/route.hpp"
#include "runtime/background.hpp"
#include "runtime/runtime.hpp"

#include <spdlog/spdlog.h>

#include <arpa/inet.h>
#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <map>
#include <memory>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wemb::network {
namespace {

spdlog::logger &log() {
    static auto &logger = *wemb_base::logger("wemb::network");
    return logger;
}

// A netlink socket of NETLINK_ROUTE joined to `groups`; -errno on failure.
int open_socket(unsigned groups) {
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return -errno;
    // nl_pid stays zero, so the kernel picks a unique port id; this lets one process hold several
    // netlink sockets.
    sockaddr_nl sa{};
    sa.nl_family = AF_NETLINK;
    sa.nl_groups = groups;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        // Saved first, because close() may overwrite errno.
        int e = errno;
        ::close(fd);
        return -e;
    }
    return fd;
}

// Reads whatever is queued without waiting; the content does not matter, only that something changed.
void drain(int fd) {
    alignas(nlmsghdr) char buf[16384];
    for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n >= 0)
            continue;
        if (errno == EINTR || errno == ENOBUFS) // an overrun: the next snapshot sees it all anyway
            continue;
        // Normally EAGAIN, meaning the queue is empty; any other error ends the drain too.
        return;
    }
}

std::string text_of(int family, const void *addr) {
    char buf[INET6_ADDRSTRLEN] = {};
    if (!::inet_ntop(family, addr, buf, sizeof buf))
        return "?";
    return buf;
}

template <class Body> struct DumpRequest {
    nlmsghdr header;
    Body body;
};

// Asks for a dump of `type` and hands every answer to `each`; 0, or -errno (-EINTR: the dump changed
// while it was read).
template <class Body, class Each> int dump(int fd, std::uint16_t type, std::uint32_t seq, Each &&each) {
    // The zeroed body leaves the family at AF_UNSPEC, so a single address or route dump covers
    // both IPv4 and IPv6.
    DumpRequest<Body> req{};
    req.header.nlmsg_len = sizeof req;
    req.header.nlmsg_type = type;
    req.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    req.header.nlmsg_seq = seq;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &req, sizeof req, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) < 0)
        return -errno;
    // Taken per dump: a thread-local buffer would sit in the static TLS block of every thread of the
    // program (and one per instantiation).
    constexpr std::size_t buf_bytes = 65536;
    // Allocated as nlmsghdr elements rather than bytes so that the headers read from it are
    // correctly aligned.
    const auto storage = std::make_unique_for_overwrite<nlmsghdr[]>(buf_bytes / sizeof(nlmsghdr));
    char *const buf = reinterpret_cast<char *>(storage.get());
    // An interrupted dump is still read up to NLMSG_DONE, so its remaining messages do not stay
    // queued on the socket for the next one.
    bool interrupted = false;
    for (;;) {
        ssize_t n = ::recv(fd, buf, buf_bytes, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        int len = static_cast<int>(n);
        for (auto *h = reinterpret_cast<nlmsghdr *>(buf); NLMSG_OK(h, len); h = NLMSG_NEXT(h, len)) {
            // Skips leftovers of an earlier dump that returned early on an error; the socket is
            // reused, and only the sequence number tells the answers apart.
            if (h->nlmsg_seq != seq)
                continue;
            if (h->nlmsg_flags & NLM_F_DUMP_INTR)
                interrupted = true;
            if (h->nlmsg_type == NLMSG_DONE)
                return interrupted ? -EINTR : 0;
            if (h->nlmsg_type == NLMSG_ERROR) {
                auto *err = static_cast<const nlmsgerr *>(NLMSG_DATA(h));
                // The kernel already sends this as a negative errno, so it is returned unchanged;
                // zero is a plain acknowledgement.
                if (err->error != 0)
                    return err->error;
                continue;
            }
            each(h);
        }
    }
}

// Attributes of a message whose fixed part is `Body`.
template <class Body, class Each> void attributes(const nlmsghdr *h, Each &&each) {
    auto *body = static_cast<const Body *>(NLMSG_DATA(h));
    // Bytes left for attributes after the header and the padded body. An ifaddrmsg has 8 bytes, so
    // NLMSG_LENGTH gives 16 + 8 = 24, and a 64-byte message leaves 40.
    int len = static_cast<int>(h->nlmsg_len) - static_cast<int>(NLMSG_LENGTH(sizeof(Body)));
    auto *rta =
        reinterpret_cast<const rtattr *>(reinterpret_cast<const char *>(body) + NLMSG_ALIGN(sizeof(Body)));
    for (; RTA_OK(rta, len); rta = RTA_NEXT(rta, len))
        each(rta);
}

// Runs three dumps in a fixed order, links first, because the address filter needs the map of
// usable interfaces. The first failing dump discards the whole snapshot. Errors come back as
// positive errno values, and seq is advanced in place so that a retry uses fresh numbers.
std::expected<Snapshot, int> read_snapshot(int fd, std::uint32_t &seq) {
    Snapshot s;
    std::map<int, bool> usable; // interface index → up and running
    int r = dump<ifinfomsg>(fd, RTM_GETLINK, ++seq, [&](const nlmsghdr *h) {
        if (h->nlmsg_type != RTM_NEWLINK)
            return;
        auto *info = static_cast<const ifinfomsg *>(NLMSG_DATA(h));
        usable[info->ifi_index] = (info->ifi_flags & IFF_UP) && (info->ifi_flags & IFF_RUNNING);
    });
    if (r != 0)
        return std::unexpected(-r);

    r = dump<ifaddrmsg>(fd, RTM_GETADDR, ++seq, [&](const nlmsghdr *h) {
        if (h->nlmsg_type != RTM_NEWADDR)
            return;
        auto *a = static_cast<const ifaddrmsg *>(NLMSG_DATA(h));
        if (a->ifa_scope != RT_SCOPE_UNIVERSE || !usable[static_cast<int>(a->ifa_index)])
            return;
        // The header field holds only eight bits; an IFA_FLAGS attribute, when present, replaces
        // it with the full 32-bit set.
        std::uint32_t flags = a->ifa_flags;
        const void *address = nullptr;
        attributes<ifaddrmsg>(h, [&](const rtattr *rta) {
            // IFA_LOCAL wins in either order: on a point-to-point link IFA_ADDRESS is the peer's
            // address, so it is used only while nothing else has been found.
            if (rta->rta_type == IFA_FLAGS && RTA_PAYLOAD(rta) >= 4)
                flags = *static_cast<const std::uint32_t *>(RTA_DATA(rta));
            else if (rta->rta_type == IFA_LOCAL || (rta->rta_type == IFA_ADDRESS && !address))
                address = RTA_DATA(rta);
        });
        // A tentative address has not finished duplicate detection and cannot be used yet.
        if (!address || (flags & (IFA_F_TENTATIVE | IFA_F_DADFAILED)))
            return;
        s.addresses.insert(std::to_string(a->ifa_index) + " " + text_of(a->ifa_family, address) + "/" +
                           std::to_string(a->ifa_prefixlen));
    });
    if (r != 0)
        return std::unexpected(-r);

    r = dump<rtmsg>(fd, RTM_GETROUTE, ++seq, [&](const nlmsghdr *h) {
        if (h->nlmsg_type != RTM_NEWROUTE)
            return;
        auto *rt = static_cast<const rtmsg *>(NLMSG_DATA(h));
        // A prefix length of zero marks a default route; the type test leaves out unreachable,
        // blackhole and similar entries.
        if (rt->rtm_dst_len != 0 || rt->rtm_type != RTN_UNICAST)
            return;
        // As with the address flags, the header's table field is only eight bits wide and
        // RTA_TABLE carries the full number.
        std::uint32_t table = rt->rtm_table;
        int oif = 0;
        // Stays "-" for a route without a gateway, so an IPv4 default route straight out of
        // interface 3 is stored as "2 3 -".
        std::string gateway = "-";
        attributes<rtmsg>(h, [&](const rtattr *rta) {
            if (rta->rta_type == RTA_TABLE && RTA_PAYLOAD(rta) >= 4)
                table = *static_cast<const std::uint32_t *>(RTA_DATA(rta));
            else if (rta->rta_type == RTA_OIF && RTA_PAYLOAD(rta) >= 4)
                oif = *static_cast<const int *>(RTA_DATA(rta));
            else if (rta->rta_type == RTA_GATEWAY)
                gateway = text_of(rt->rtm_family, RTA_DATA(rta));
        });
        if (table != RT_TABLE_MAIN)
            return;
        s.default_routes.insert(std::to_string(rt->rtm_family) + " " + std::to_string(oif) + " " + gateway);
    });
    if (r != 0)
        return std::unexpected(-r);
    return s;
}

} // namespace

bool online_at(std::uint32_t level) {
    return level != 1 && level != 2;
}

std::uint32_t level_of(const Snapshot &snapshot) {
    if (!snapshot.default_routes.empty())
        return 3;
    if (!snapshot.addresses.empty())
        return 2;
    return 1;
}

void Hints::hint(std::uint32_t level) {
    // The exchange lets exactly one call count as the first, even when hints arrive on several
    // threads.
    const bool heard_before = heard_.exchange(true);
    const bool online = online_at(level);
    bool was_online;
    {
        // Held over read, change and publish, so that concurrent hints cannot lose a count.
        std::lock_guard lock(write_);
        Network value = cell.get();
        was_online = value.online;
        value.online = online;
        if (heard_before)
            ++value.changes;
        cell.publish(value); // wakes the readers even when nothing changed
    }
    // Runs outside the lock. A first hint of 3 finds the cell already online and does nothing
    // here; after a first hint of 1, a later 3 raises changes to 1 and calls told_. A later online
    // hint also calls it when the cell was online before, as when the default route moves to
    // another interface.
    if (online && (heard_before || !was_online) && told_)
        told_();
}

std::expected<std::unique_ptr<Watcher>, int> Watcher::start(OnLevel on_level,
                                                            std::chrono::milliseconds settle) {
    // Subscribed before the thread takes its first snapshot, so a change in between stays queued
    // and wakes the loop.
    int events = open_socket(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE |
                             RTMGRP_IPV6_ROUTE);
    if (events < 0)
        return std::unexpected(-events);
    // Joined to no group, which keeps notifications out of the dump answers.
    int queries = open_socket(0);
    if (queries < 0) {
        ::close(events);
        return std::unexpected(-queries);
    }
    int stop = ::eventfd(0, EFD_CLOEXEC);
    if (stop < 0) {
        int e = errno;
        ::close(events);
        ::close(queries);
        return std::unexpected(e);
    }
    return std::unique_ptr<Watcher>(new Watcher(events, queries, stop, std::move(on_level), settle));
}

Watcher::Watcher(int events, int queries, int stop, OnLevel on_level, std::chrono::milliseconds settle)
    : events_(events), queries_(queries), stop_(stop), on_level_(std::move(on_level)), settle_(settle) {
    // Started in the body, once every member that loop() uses has been initialised.
    thread_ = std::thread([this] { loop(); });
}

Watcher::~Watcher() {
    // Makes stop_ readable, which ends either poll in loop(). The descriptors are closed only
    // after the join, since the thread uses them until then. The destructor must not run on the
    // watcher thread, which cannot join itself.
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(stop_, &one, sizeof one); // an eventfd write does not fail
    if (thread_.joinable())
        thread_.join();
    ::close(events_);
    ::close(queries_);
    ::close(stop_);
}

std::expected<Snapshot, int> Watcher::snapshot() const {
    // The loop and outside callers share queries_; without the lock one could read the other's
    // answers.
    std::lock_guard lock(query_mutex_);
    static std::atomic<std::uint32_t> serial = 0;
    // Reserves 16 numbers per call: three attempts of three dumps use at most nine, seq + 1 to seq
    // + 9.
    std::uint32_t seq = serial.fetch_add(16);
    // Begins as EINTR so that the first attempt runs; afterwards only an interrupted dump is
    // repeated, and other errors are returned at once.
    std::expected<Snapshot, int> s = std::unexpected(EINTR);
    for (int attempt = 0; attempt < 3 && !s && s.error() == EINTR; ++attempt)
        s = read_snapshot(queries_, seq);
    return s;
}

void Watcher::loop() {
    wemb_runtime::name_this_thread("netwatch");
    auto last = snapshot();
    // A system that cannot be read gives "not determined", which counts as online.
    on_level_(last ? level_of(*last) : 0);
    const int settle_ms = static_cast<int>(settle_.count());
    for (;;) {
        pollfd fds[2] = {{events_, POLLIN, 0}, {stop_, POLLIN, 0}};
        int n = ::poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        // Drained before the snapshot, so that a change arriving later leaves the socket readable
        // and causes another pass.
        drain(events_);
        // One change usually comes as a burst of messages: wait until it has passed.
        for (int round = 0; round < 10; ++round) {
            pollfd again[2] = {{events_, POLLIN, 0}, {stop_, POLLIN, 0}};
            // Each round waits for one quiet interval. At the default 200 ms, ten rounds limit the
            // delay to about two seconds, even if messages never stop.
            int m = ::poll(again, 2, settle_ms);
            if (m < 0 && errno == EINTR)
                continue;
            if (m > 0 && again[1].revents)
                return;
            if (m <= 0)
                break;
            drain(events_);
        }
        auto now = snapshot();
        // A failed read sends no hint and keeps the last good snapshot for the next comparison.
        if (!now)
            continue;
        // Compares whole snapshots, not levels: a new gateway is reported although the level stays
        // 3. If no read has succeeded so far, the first success is reported.
        if (!last || *now != *last) {
            last = std::move(now);
            on_level_(level_of(*last));
        }
    }
}

namespace {

Hints &hints() {
    static Hints *h = new Hints(told); // never destroyed: the watcher thread may hint until the end
    return *h;
}

boost::asio::awaitable<void> reprobe() {
    co_await wemb_net::route::shared().run(true);
}

// Runs under call_once, so a failure is logged and not retried; the watcher then sends no hints,
// and the cell keeps its initial online value unless hint() is called from elsewhere.
void start() {
    auto watcher = Watcher::start(hint);
    if (!watcher) {
        log().warn("no word of network changes status={}", watcher.error());
        return;
    }
    // Registered for the life of the process.
    [[maybe_unused]] Watcher *kept = watcher->release();
}

} // namespace

wemb_runtime::Watch<Network> &state() {
    return hints().cell;
}

wemb_runtime::WatchReader<Network> watch() {
    static std::once_flag started;
    std::call_once(started, start);
    return state().subscribe();
}

void hint(std::uint32_t level) {
    hints().hint(level);
}

void told() {
    wemb_runtime::background(reprobe());
}

} // namespace wemb::network
