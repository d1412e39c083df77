// Claims the one running copy in $XDG_RUNTIME_DIR, as the program's start does, and reports on its
// output: "signalled" (another copy runs; exit 0), "unprotected" (exit 3), or "first" followed by one
// "show" line per show request until it has seen as many as its argument asks (exit 0).
#include "platform/instance.hpp"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int want = argc > 1 ? std::atoi(argv[1]) : 1;
    auto claim = wemb::system::claim_first_copy();
    if (!claim) {
        std::printf("error %s\n", claim.error().c_str());
        return 2;
    }
    if (std::holds_alternative<wemb::system::Signalled>(*claim)) {
        std::printf("signalled\n");
        return 0;
    }
    auto &requests = std::get<wemb::system::ShowRequests>(*claim);
    if (!requests.open()) {
        std::printf("unprotected\n");
        return 3;
    }
    std::printf("first\n");
    std::fflush(stdout);
    int seen = 0;
    requests.listen(&app, [&] {
        std::printf("show\n");
        std::fflush(stdout);
        if (++seen == want)
            QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
