// The program's run: the application object, the main window, the event loop until quit.
#pragma once

namespace wemb::app {

// Returns the process's exit code.
int run(int argc, char **argv);

} // namespace wemb::app
