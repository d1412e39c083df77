#include "app/renderer.hpp"

#include "app/log.hpp"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace wemb::app {

namespace fs = std::filesystem;

namespace {

bool set(const char *value) {
    return value != nullptr && *value != '\0';
}

RendererChoice qts_choice(const fs::path &devices, const Environment &environment) {
    // QMLSCENE_DEVICE is the older name Qt Quick still reads.
    for (const char *name : {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND", "QMLSCENE_DEVICE"}) {
        const char *value = environment(name);
        if (set(value))
            return {false, std::string("as the environment sets it, ") + name + "=" + value};
    }

    std::vector<fs::path> nodes;
    std::error_code ec;
    for (fs::directory_iterator it(devices, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with("renderD"))
            nodes.push_back(it->path());
    if (nodes.empty())
        return {true, "software, as no GPU render node is in " + devices.string()};
    std::sort(nodes.begin(), nodes.end());

    std::string refused;
    for (const auto &node : nodes) {
        // Opening a render node has no effect of its own; it is what the OpenGL driver would do.
        const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) {
            ::close(fd);
            return {false, "OpenGL, as " + node.string() + " opens"};
        }
        refused += (refused.empty() ? "" : ", ") + node.string() + ": " +
                   std::error_code(errno, std::generic_category()).message();
    }
    return {true, "software, as no GPU render node opens (" + refused + ")"};
}

} // namespace

RendererChoice choose_renderer(const fs::path &devices, const Environment &environment) {
    RendererChoice choice = qts_choice(devices, environment);
    // The names Qt Quick takes for its software renderer.
    const char *backend = environment("QT_QUICK_BACKEND");
    if (!set(backend))
        backend = environment("QMLSCENE_DEVICE");
    const std::string named = set(backend) ? backend : "";
    const bool software = choice.software || named == "software" || named == "softwarecontext";
    choice.frames_at_once = software && !set(environment("QT_QPA_UPDATE_IDLE_TIME"));
    return choice;
}

void choose_renderer() {
    const RendererChoice choice =
        choose_renderer("/dev/dri", [](const char *name) -> const char * { return std::getenv(name); });
    if (choice.software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    if (choice.frames_at_once)
        ::setenv("QT_QPA_UPDATE_IDLE_TIME", "0", 1);
    // At the start's level, beside the version: which renderer drew is the first question about a frame.
    wemb::log::note("renderer: " + choice.said);
}

} // namespace wemb::app
