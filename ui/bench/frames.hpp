// The view benchmarks' wait for a drawn frame of their window.
#pragma once

#include <QCoreApplication>
#include <QQuickWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace wemb::ui::bench {

// Waits until the window has shown a new frame; a window that shows none in 5 s ends the program.
inline void next_frame(QQuickWindow &window) {
    using Clock = std::chrono::steady_clock;
    bool swapped = false;
    auto c = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    // The scene graph's own request: a bare update request of the window draws, but swaps no frame
    // when the scene had nothing to change.
    window.update();
    const auto limit = Clock::now() + std::chrono::seconds(5);
    while (!swapped && Clock::now() < limit)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QObject::disconnect(c);
    if (!swapped) {
        std::fprintf(stderr, "no frame within 5 s\n");
        std::exit(1);
    }
}

} // namespace wemb::ui::bench
