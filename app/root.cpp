#include "app/root.hpp"

#include "base/utf8.hpp"
#include "http/client.hpp"
#include "http/tls.hpp"
#include "net/proxy.hpp"
#include "update/build.hpp"

#include <cstdlib>

namespace wemb::app {

namespace {

constexpr std::size_t kLabelLength = 64;

// A usable computer name: set and valid UTF-8 (an empty one counts).
std::optional<std::string> usable(const char *value) {
    if (value == nullptr || !wemb_base::utf8::valid(value))
        return std::nullopt;
    return std::string(value);
}

} // namespace

std::string device_label(const char *computername, const char *hostname) {
    auto name = usable(computername);
    if (!name)
        name = usable(hostname);
    const std::string label = "Windows \u00B7 " + name.value_or(std::string());
    return std::string(wemb_base::utf8::first(label, kLabelLength));
}

wemb_session::Device device() {
    return wemb_session::Device{"windows", std::string(wemb_update::build::version),
                                device_label(std::getenv("COMPUTERNAME"), std::getenv("HOSTNAME"))};
}

Root build_root(RootInputs inputs, QQuickWindow *window) {
    session::Session::Setup setup;
    setup.server = inputs.server;
    setup.scratch = inputs.scratch;
    setup.stores = inputs.stores;

    std::optional<std::string> http_failure;
    std::shared_ptr<wemb_http::Http> http = inputs.http;
    if (!http) {
        auto made =
            wemb_http::ClientHttp::create(wemb_http::tls::client_config(), wemb_net::proxy::for_url, nullptr);
        if (made)
            http = std::make_shared<wemb_http::ClientHttp>(std::move(*made));
        else
            http_failure = made.error();
    }
    if (http) {
        auto refresh = inputs.refresh;
        if (!refresh)
            refresh = std::make_shared<wemb::account::Secret>(inputs.server.secret("refresh"));
        setup.accounts.emplace(inputs.server.api, http, refresh, device(),
                               inputs.server.server_name.has_value());
    }
    // No apps-service client yet: the session and the sign-in work without one.

    if (http_failure)
        setup.error = QString::fromStdString(*http_failure);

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
