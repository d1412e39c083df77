#pragma once

// The update of an installed copy: the periodic check that fetches the signed manifest, downloads and
// verifies the installer of a newer release into the updates folder and keeps the manifest beside it;
// the start-up's look for a waiting installer; and the installer's start.

#include "http/client.hpp"
#include "update/manifest.hpp"
#include "update/ready.hpp"

#include <boost/asio/awaitable.hpp>
#include <spdlog/logger.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace wemb::update {

namespace asio = boost::asio;

// The updates folder ("updates" in the program's data folder), or nothing when there is no data
// folder. Creates nothing.
std::optional<std::filesystem::path> folder();

// The client of both requests of a check: the shared TLS configuration, the connection layer's proxy
// for each address, no redirects, 20 s to connect, 60 s between two reads and no limit on the whole.
std::expected<wemb_http::ClientHttp, std::string> client();

// The manifest's bytes (at most 64 KiB), or the error's text.
asio::awaitable<std::expected<std::string, std::string>> fetch(Site site);

// Streams the installer at `url` into `part`; more than `size` bytes stop it. The error's text on
// failure.
asio::awaitable<std::expected<void, std::string>> download(std::string url, std::filesystem::path part,
                                                           std::uint64_t size);

// One check, on the background runtime: a newer verified installer in `folder`, or nothing.
asio::awaitable<std::optional<Ready>> look(std::filesystem::path folder, Site site);

// The installer that `folder` holds when its kept manifest verifies, is newer than the running
// version and the file hashes to what it says; else nothing. Blocking.
std::optional<Ready> waiting(const std::filesystem::path &folder, const Site &site);

// Writes the "tried-<version>" marker beside the installer, verifies the installer once more and
// starts it from the file just verified with the silent switches ("/HIDDEN=1" too when `hidden`),
// without waiting for it. Refused while a check is changing the updates folder.
std::expected<void, std::string> run_installer(const Ready &ready, bool hidden);

// Process start of an installed copy: starts a waiting installer not tried before and answers true, so
// the program ends; removes the folder when nothing valid waits in it; keeps it when the waiting
// installer was tried already.
bool hand_over(const std::filesystem::path &folder, bool hidden, const Site &site);

// Checks after `first` and then `period` after each check ended, for good; hands each Ready to
// `publish` on the runtime's thread.
asio::awaitable<void> keep_checking(std::filesystem::path folder, std::function<void(Ready)> publish,
                                    Pace pace, Site site);

// The logger of these steps (target wemb::update).
spdlog::logger &log();

} // namespace wemb::update
