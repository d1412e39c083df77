#include "app/run.hpp"
#include "app/start.hpp"

int main(int argc, char **argv) {
    // Process start before any window: the command line, the log, the scratch folder, the server's
    // routes and, for an installed copy, the hand-over to a waiting update installer.
    auto started = wemb::main::start(argc, argv);
    if (!started)
        return 0; // the installer replaces and restarts the program
    // The UI start-up (settings, language, theme, window, tray, single instance, the quit hook that
    // removes the scratch folder again) is to take `started` from here.
    return wemb::app::run(argc, argv);
}
