#pragma once

// The sandbox window of one mini-app: a top-level window with three web views on top of each other
// (the app, a footer bar of the window's own buttons, a popup layer), driven by commands through a
// handle and reporting through a callback. It knows nothing of the bridge protocol: it carries texts.
//
// Qt WebEngine lives on the application's (UI) thread, so the window does too: commands posted
// through the handle from any thread are queued calls on the UI thread, and the callbacks run there.

#include "apps-sandbox/pages.hpp"
#include "apps-sandbox/serve.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace wemb_apps_sandbox::window {

enum class Theme { None, Light, Dark };

struct Spec {
    std::string title;
    std::shared_ptr<const Package> package;
    std::string script; // put into every HTML page of the app
    Colours colours;
    std::vector<MenuItem> menu;
    Theme theme = Theme::None;
    std::array<std::uint8_t, 3> background{255, 255, 255};
    // The interface's language ("ru", "en"): the pages' own, as the app's user.get answer says.
    std::string language = "ru";
};

namespace command {
struct Script {
    std::string text; // empty: hide the popup and give the app the focus
};
struct Buttons {
    std::optional<Button> main, secondary;
};
struct Reload {};
struct Menu {};
struct Popup {
    window::Popup popup;
};
struct Close {};
} // namespace command
using Command = std::variant<command::Script, command::Buttons, command::Reload, command::Menu,
                             command::Popup, command::Close>;

namespace out {
struct Message {
    std::string text;
};
struct Button {
    bool main = false;
};
struct Menu {
    std::uint32_t id = 0;
};
struct Popup {
    std::optional<std::uint64_t> index;
};
// The user pressed a key or a mouse button in the app view.
struct Input {};
// The engine held more of the client's memory for the window than it may (a page's blobs live in the
// client's process): the window closes.
struct Overgrown {
    std::size_t mib = 0; // what it held over its start
};
} // namespace out
using Out = std::variant<out::Message, out::Button, out::Menu, out::Popup, out::Input, out::Overgrown>;

using OnOut = std::function<void(Out)>;
using OnClosed = std::function<void()>;

struct Link;

// Posts commands to the window from any thread; posting fails once the window is gone.
class Handle {
public:
    explicit Handle(std::shared_ptr<Link> link) : link_(std::move(link)) {}

    bool post(Command command) const;
    void close() const { post(command::Close{}); }
    void popup(Popup p) const { post(command::Popup{std::move(p)}); }
    void reload() const { post(command::Reload{}); }
    bool script(std::string text) const { return post(command::Script{std::move(text)}); }
    void buttons(std::optional<Button> main, std::optional<Button> secondary) const {
        post(command::Buttons{std::move(main), std::move(secondary)});
    }

private:
    std::shared_ptr<Link> link_;
};

// Before the application object exists: shuts the engine's network off (every request, WebRTC's TCP
// included, goes to a proxy at port 0, where nothing can listen on any system, so a connection fails at
// once; no prefetch, pings or background requests). The engine itself, its libraries and the app scheme
// come with the first window.
void prepare();

// The most the client's heap may grow over what it was when a window opened: the engine keeps a page's
// blobs in the client's process, where a page could otherwise store gigabytes. Beyond it the window
// reports out::Overgrown and closes, its blobs going with it. It is looked at every kMemoryLookMs, and
// every kMemoryLookNearMs once past half of it.
inline constexpr std::size_t kWindowMemory = 256 * 1024 * 1024;
inline constexpr int kMemoryLookMs = 100;
inline constexpr int kMemoryLookNearMs = 10;

// Opens the window on the UI thread; none when a view could not be made or the engine's library could
// not be loaded. The menu is shown by the footer's "more" button; the popup and footer pages talk back
// through the window only. Once an app's first page has loaded, the next window is prepared (its own
// profile and views, their processes started), kept until two minutes after the last app closed or the
// application's loop ends.
std::optional<Handle> open(Spec spec, OnOut on_out, OnClosed on_closed);

// The browser arguments that keep the engine off the network.
inline constexpr const char *kBrowserArguments =
    "--proxy-server=http://127.0.0.1:0 --proxy-bypass-list=<-loopback> "
    "--force-webrtc-ip-handling-policy=disable_non_proxied_udp "
    "--webrtc-ip-handling-policy=disable_non_proxied_udp "
    "--dns-prefetch-disable --disable-features=NetworkPrediction,PreconnectToSearch,LinkPreview "
    "--disable-background-networking --no-pings";

} // namespace wemb_apps_sandbox::window
