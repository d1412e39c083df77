// The main window's root: the account session with its clients, the app root over it, and the kit's
// window root around the app root's view.
#pragma once

#include "app/app.hpp"
#include "model/session.hpp"
#include "session/account.hpp"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wemb::app {

// The device label the account service shows in the list of signed-in devices: "Linux · " and the
// computer name, cut to 64 characters; a name that is missing or not valid UTF-8 is left out.
std::string device_label(const char *name);
// The computer's name as gethostname() gives it; empty when it fails.
std::string host_name();
// The device record sent when signing in: the platform "linux", this version and the computer's label.
wemb_session::Device device();

// What the window root is built from.
struct RootInputs {
    std::optional<std::int64_t> select;
    std::vector<std::filesystem::path> attach;
    wemb::account::Server server;
    std::filesystem::path scratch;
    // Straight into the demo session ("--demo").
    bool demo = false;
    settings::Global *settings = nullptr;
    // What the session's stores are made with; its clock also drives the sign-in's countdown.
    store::StoreContext stores;
    // The account service's transport; none: the program's own over the process's TLS configuration.
    std::shared_ptr<wemb_http::Http> http;
    // The refresh-token entry; none: the credential store's entry "refresh" of the server.
    std::shared_ptr<wemb_session::SecureStore> refresh;
    ShellFactory shells = placeholder_shell();
    std::function<bool()> desktop_light;
};

// The session and the app root of one window; they live as long as the window.
struct Root {
    std::unique_ptr<session::Session> session;
    std::unique_ptr<App> app;
};

// Builds the session (it starts checking the saved sign-in at once, or enters the demo), then the app
// root following it.
Root build_root(RootInputs inputs, QQuickWindow *window);

} // namespace wemb::app
