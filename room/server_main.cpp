// wemb-room-server: the loopback room on 127.0.0.1 for trying helpers by hand. Each argument
// "<token>=<room>/<identity>" grants one token; the program prints the room server's address and runs
// until its standard input ends.

#include "room/server.hpp"

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv) {
    wemb_room::RoomServer server;
    for (int i = 1; i < argc; ++i) {
        const std::string grant = argv[i];
        const auto eq = grant.find('='), slash = grant.find('/', eq == std::string::npos ? 0 : eq);
        if (eq == std::string::npos || slash == std::string::npos || eq == 0 || slash == eq + 1 ||
            slash + 1 == grant.size()) {
            std::fprintf(stderr, "wemb-room-server: expected <token>=<room>/<identity>, got \"%s\"\n",
                         argv[i]);
            return 2;
        }
        server.grant(grant.substr(0, eq), grant.substr(eq + 1, slash - eq - 1), grant.substr(slash + 1));
    }
    std::printf("ws://127.0.0.1:%u/\n", unsigned(server.port()));
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
    }
    return 0;
}
