// The benchmarks' window and their wait for a drawn frame of it.
#pragma once

#include <QCoreApplication>
#include <QQuickWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace wemb::shell::bench {

// The benchmarks' window: offscreen on the software renderer, motion off, and no update timer between
// frames (the platform's would hold each asked-for frame back 5 ms: the figures are the work). Called
// before the application is made.
inline void offscreen_software() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("WEMB_MOTION", "0");
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
}

// Waits until the window has shown a new frame; a window that shows none in 5 s ends the program.
inline void next_frame(QQuickWindow &window) {
    using Clock = std::chrono::steady_clock;
    bool swapped = false;
    auto c = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    window.requestUpdate();
    const auto limit = Clock::now() + std::chrono::seconds(5);
    while (!swapped && Clock::now() < limit)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QObject::disconnect(c);
    if (!swapped) {
        std::fprintf(stderr, "no frame within 5 s\n");
        std::exit(1);
    }
}

} // namespace wemb::shell::bench
