#include "ui/heap.hpp"

#include <malloc.h>

#include <chrono>

#include <QQuickWindow>
#include <QTimer>

namespace wemb::heap {

void limit_arenas() {
    ::mallopt(M_ARENA_MAX, 2);
}

void trim_after_first_frame(QQuickWindow &window) {
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&window] {
            // The chats the first frame lets in load right after it; one second covers them.
            QTimer::singleShot(std::chrono::seconds(1), &window, [] { ::malloc_trim(0); });
        },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

} // namespace wemb::heap
