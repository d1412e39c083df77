// One running copy per user: the first copy listens on a local socket in the per-user runtime folder
// (or a private folder of ours when that one is open to others), and a later start connects to it, which asks
// the first copy to show its window, and ends.
#pragma once

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace wemb::system {

// The socket's name in the runtime folder; its lock file adds ".lock".
inline constexpr const char *kInstanceName = "org.wemb.desktop.window";

namespace detail {
struct Requests;
}

// The receiving end of the show requests: at most one waits at a time, requests carry nothing. The
// waiter thread waits for room while one is pending, so second starts in that time add one between them.
class ShowRequests {
public:
    // A receiver whose channel has no sender: it never yields (a start with "--api=", or without a
    // runtime folder).
    static ShowRequests closed();

    ShowRequests(ShowRequests &&) noexcept;
    ShowRequests &operator=(ShowRequests &&) noexcept;
    ~ShowRequests(); // the waiter ends, taking the socket file with it

    // Runs `fn` on `context`'s thread for each request from now on, one at a time; a request that
    // arrived before is handed over at once. Stops with `context`.
    void listen(QObject *context, std::function<void()> fn);
    // Whether a sender exists (the waiter thread runs).
    bool open() const;

    explicit ShowRequests(std::shared_ptr<detail::Requests> requests);

private:
    std::shared_ptr<detail::Requests> requests_;
};

// Another copy runs; it was asked to show its window.
struct Signalled {};

using Claim = std::variant<ShowRequests, Signalled>;

// The socket of `folder` (the runtime folder), or why there is none.
std::expected<std::filesystem::path, std::string> socket_path(const std::filesystem::path &folder);

// The folder for the socket and its lock: `runtime` when it is this user's own folder (not a link) that
// nobody else may enter, else `fallback`, made 0700 and checked the same way; why neither serves
// otherwise (an empty `fallback` is none).
std::expected<std::filesystem::path, std::string> instance_folder(const std::filesystem::path &runtime,
                                                                  const std::filesystem::path &fallback);

// "wemb-<uid>" in the temporary folder: the private folder of ours where the runtime folder will not do.
std::filesystem::path private_fallback();

// The per-user runtime folder: `variable` ($XDG_RUNTIME_DIR) when it is set and not empty, else the one
// the session manager makes for this user, "/run/user/<uid>".
std::filesystem::path runtime_folder(const char *variable);

// Claims this user's one copy in the folder instance_folder chooses: the show requests when this is the
// first copy (a socket nobody answers on is a leftover and is replaced), Signalled when another copy
// answered, there or in the other of `runtime` and `fallback` when it is private, where a copy started
// with another environment listens. Without a usable folder or socket, the program runs
// unprotected: a closed receiver, and a warning logged (target wemb::system). Fails only when the waiter
// thread cannot start.
std::expected<Claim, std::string> claim_first_copy(const std::filesystem::path &runtime,
                                                   const std::filesystem::path &fallback = {});
// The same in runtime_folder($XDG_RUNTIME_DIR), with private_fallback() behind it.
std::expected<Claim, std::string> claim_first_copy();

} // namespace wemb::system
