#include "platform/system.hpp"

#include <QGuiApplication>
#include <QWindow>

namespace wemb::system {
namespace {

bool hiding = false; // UI thread

} // namespace

bool can_hide_from_capture(std::string_view qt_platform) {
    return qt_platform == "xcb";
}

bool can_hide_from_capture() {
    return qGuiApp && can_hide_from_capture(QGuiApplication::platformName().toStdString());
}

std::expected<void, std::string> hide_from_capture(bool on) {
    if (on && !can_hide_from_capture())
        return std::unexpected(std::string("this platform cannot keep windows out of screen captures"));
    hiding = on;
    return {};
}

std::vector<std::uint64_t> windows_hidden_from_capture() {
    std::vector<std::uint64_t> out;
    if (!hiding || !qGuiApp)
        return out;
    for (const QWindow *w : QGuiApplication::topLevelWindows())
        if (w->isVisible())
            out.push_back(std::uint64_t(w->winId()));
    return out;
}

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace wemb::system
