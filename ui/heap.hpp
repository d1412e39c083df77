// The process's heap: few malloc arenas, and what the work freed given back once the window is at rest.
#pragma once

#include <chrono>
#include <functional>

class QQuickWindow;

namespace wemb::heap {

// Limits malloc to two arenas; called first in main, before any thread, as every thread that allocates
// would otherwise take an arena of its own and keep its free pages.
void limit_arenas();
// Calls `act` each time the window has drawn no frame for `rest` since its last one: once per rest, so a
// window at rest wakes for nothing.
void when_at_rest(QQuickWindow &window, std::chrono::milliseconds rest, std::function<void()> act);
// Gives the heap's free pages back to the system each time the window comes to rest: malloc keeps what
// was freed inside its heap (the start's loading and compiling, a closed viewer's pictures, a chat's
// rows), and a window left open all day would otherwise hold its busiest moment's memory.
void trim_at_rest(QQuickWindow &window);

} // namespace wemb::heap
