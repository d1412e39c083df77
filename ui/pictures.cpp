#include "ui/pictures.hpp"

#include <vector>

#include <QQuickWindow>

namespace wemb::pictures {

namespace {
thread_local std::vector<QImage> GONE;

} // namespace

void retire(QImage picture) {
    GONE.push_back(std::move(picture));
}

void let_go(QQuickWindow &) {
    std::vector<QImage> gone;
    gone.swap(GONE);
}

std::size_t retired() {
    return GONE.size();
}

void let_go_after_frames(QQuickWindow &window) {
    // The frame may be swapped on the render thread; the queue is let go on the window's own thread.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&window] { let_go(window); });
}

} // namespace wemb::pictures
