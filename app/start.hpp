#pragma once

// Process start before the user interface: the command line, the log, the scratch folder, the
// production server and its route following, the single-instance claim. What the UI start-up needs
// comes out of it.

#include "app/options.hpp"
#include "platform/instance.hpp"
#include "session/account.hpp"

#include <filesystem>
#include <optional>

namespace wemb::main {

// What process start hands to the UI start-up.
struct Started {
    LaunchOptions options;
    // "--api=" was given.
    bool api = false;
    // The one server record a start builds.
    wemb::account::Server server;
    // Removed at start and again when the program quits; may be none without any folder for it.
    std::optional<std::filesystem::path> scratch;
    // An installed copy hands over to a waiting update installer once its window shows, and checks
    // for updates.
    bool installed = false;
    // A later start's requests to show the window; closed with "--api=" or without protection.
    wemb::system::ShowRequests requests = wemb::system::ShowRequests::closed();
};

// The production server: the build's API endpoint, https only. A build whose endpoint is refused
// stops here.
wemb::account::Server production_server();

// Steps in order: the command line, the log, the scratch folder, the production server and its
// routes, the single-instance claim (without "--api="), then the program's identity. Nothing when
// another copy was asked to show itself, and the process is to end.
std::optional<Started> start(int argc, char **argv);

} // namespace wemb::main
