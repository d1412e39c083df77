#include "app/start.hpp"

#include "app/folders.hpp"
#include "app/log.hpp"
#include "net/follower.hpp"
#include "platform/desktop.hpp"
#include "session/accounts.hpp"
#include "update/build.hpp"

#include <unistd.h>

namespace wemb::main {

wemb::account::Server production_server() {
    auto base = wemb_session::api_base(wemb_update::build::api, false);
    if (!base)
        wemb::log::panic("the production address is valid");
    return wemb::account::Server{*base, std::nullopt};
}

std::optional<Started> start(int argc, char **argv) {
    Started s;
    s.options = parse_command_line(argc, argv);
    s.api = s.options.api.has_value();

    wemb::log::start();

    s.scratch = wemb::folders::scratch(::getpid());
    if (s.scratch) {
        std::error_code ec;
        std::filesystem::remove_all(*s.scratch, ec); // usually not there
    }

    s.server = production_server();
    // A demo talks only to its own server in the process: checking the ways to the real one would
    // send probes to it and read the system's trust store for nothing (a demo that ends for the
    // sign-in starts the check then).
    if (!s.options.demo)
        wemb_net::route::follow_route(s.server.folder());

    if (!s.api) {
        auto claim = wemb::system::claim_first_copy();
        if (!claim)
            wemb::log::panic("the single-instance waiter starts: " + claim.error());
        if (std::holds_alternative<wemb::system::Signalled>(*claim))
            return std::nullopt; // the first copy shows its window
        s.requests = std::move(std::get<wemb::system::ShowRequests>(*claim));

        auto exe = wemb::folders::executable();
        s.installed = exe && wemb::folders::installed(*exe); // the hand-over comes with the window
    }
    wemb::system::introduce();
    return s;
}

} // namespace wemb::main
