#include "ui/heap.hpp"

#include <malloc.h>

#include <QQuickWindow>
#include <QTimer>

namespace wemb::heap {

void limit_arenas() {
    ::mallopt(M_ARENA_MAX, 2);
}

void when_at_rest(QQuickWindow &window, std::chrono::milliseconds rest, std::function<void()> act) {
    auto *timer = new QTimer(&window);
    timer->setSingleShot(true);
    timer->setInterval(rest);
    QObject::connect(timer, &QTimer::timeout, timer, std::move(act));
    // Emitted on the render thread with the threaded loop: the timer restarts on its own thread.
    QObject::connect(&window, &QQuickWindow::frameSwapped, timer, qOverload<>(&QTimer::start),
                     Qt::QueuedConnection);
}

void trim_at_rest(QQuickWindow &window) {
    when_at_rest(window, std::chrono::seconds(2), [] { ::malloc_trim(0); });
}

} // namespace wemb::heap
