#include "app/root.hpp"

#include "apps-sandbox/live.hpp"
#include "base/utf8.hpp"
#include "demo/server.hpp"
#include "http/client.hpp"
#include "http/tls.hpp"
#include "net/follower.hpp"
#include "net/proxy.hpp"
#include "update/build.hpp"

#include <cstdlib>
#include <unistd.h>

namespace wemb::app {

namespace {

constexpr std::size_t kLabelLength = 64;

} // namespace

std::string device_label(const char *name) {
    // An empty name is taken as it is; one that is not UTF-8 is left out.
    const std::string label =
        std::string("Linux \u00B7 ") + (name != nullptr && wemb_base::utf8::valid(name) ? name : "");
    return std::string(wemb_base::utf8::first(label, kLabelLength));
}

std::string host_name() {
    // Linux names have at most 64 bytes; the rest of the buffer keeps the text ended.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

wemb_session::Device device() {
    return wemb_session::Device{"linux", std::string(wemb_update::build::version),
                                device_label(host_name().c_str())};
}

Root build_root(RootInputs inputs, QQuickWindow *window) {
    session::Session::Setup setup;
    setup.server = inputs.server;
    setup.scratch = inputs.scratch;
    setup.stores = inputs.stores;
    setup.demo = wemb_demo::DemoServer::maker();

    // The trust store is read at the first request, off the UI thread, and never by a demo launch.
    std::shared_ptr<wemb_http::Http> http = inputs.http;
    if (!http)
        http = wemb_http::made_on_first_use([] {
            return wemb_http::ClientHttp::create(wemb_http::tls::client_config(), wemb_net::proxy::for_url,
                                                 nullptr);
        });
    auto refresh = inputs.refresh;
    if (!refresh)
        refresh = std::make_shared<wemb::account::Secret>(inputs.server.secret("refresh"));
    setup.accounts.emplace(inputs.server.api, http, refresh, device(), inputs.server.server_name.has_value());
    // A demo launch checks no way to the server (start-up leaves it); one that goes back to the live
    // client does, from then on.
    if (inputs.demo)
        setup.live_back = [folder = inputs.server.folder()] { wemb_net::route::follow_route(folder); };
    // One apps-service client for the process; a demo launch never reaches the service.
    if (!inputs.demo)
        setup.apps = apps::live::LiveApps::create(
            inputs.server.api,
            apps::live::Network{wemb_http::tls::client_config(), wemb_net::proxy::for_url, nullptr},
            *setup.accounts);

    Root root;
    root.session = std::make_unique<session::Session>(std::move(setup));
    if (inputs.demo)
        root.session->enter_demo();

    App::Setup app;
    app.session = root.session.get();
    app.select = inputs.select;
    app.attach = std::move(inputs.attach);
    app.settings = inputs.settings;
    app.window = window;
    app.clock = inputs.stores.clock;
    app.shells = std::move(inputs.shells);
    app.desktop_light = std::move(inputs.desktop_light);
    root.app = std::make_unique<App>(std::move(app));
    return root;
}

} // namespace wemb::app
