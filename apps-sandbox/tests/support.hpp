#pragma once

// What the sandbox window's tests and benchmark share: a private X server, and the least of a host's
// dispatch for the built-in app on the offline back-end.

#include "apps-sandbox/bridge.hpp"
#include "apps-sandbox/demo.hpp"
#include "apps-sandbox/window.hpp"

#include <optional>
#include <string>
#include <vector>

class QApplication;

namespace wemb_apps_sandbox::testing {

// Keeps the last lines the program logs from now on, beside the log's own output.
void capture_log();
// Those lines.
std::string logged();

// Ends the application's loop as the program's end does, so that what waits for it (the window
// prepared for the next app) goes while the engine still runs; then `code`.
int quit(QApplication &app, int code);

// Starts Xvfb on a display of its own choosing and points DISPLAY and the Qt platform at it; false
// when it cannot start. The server ends with the calling thread.
bool start_x_server();

// Requests go to the bridge host, storage to the back-end, and what the back-end records comes back
// as "storage.changed"; the main footer button becomes its event.
class OfflineHost {
public:
    using Json = wemb::apps::bridge::Json;

    OfflineHost();
    // The window's spec for the built-in app.
    window::Spec spec() const;
    void attach(window::Handle handle) { handle_ = std::move(handle); }
    void take(const window::Out &out);
    // Hands the page what the back-end recorded since it last heard, as "storage.changed".
    void catch_up();

    wemb::apps::bridge::Host host;
    wemb::apps::demo::DemoApps demo;
    std::vector<wemb::apps::bridge::Request> requests;
    // Off, the host keeps no record and hands each request on uncopied, as the client does.
    bool recording = true;

private:
    void event(const char *name, Json data);
    std::optional<window::Handle> handle_;
};

} // namespace wemb_apps_sandbox::testing
