// The process's heap: few malloc arenas, and what the start freed given back once the window is up.
#pragma once

class QQuickWindow;

namespace wemb::heap {

// Limits malloc to two arenas; called first in main, before any thread, as every thread that allocates
// would otherwise take an arena of its own and keep its free pages.
void limit_arenas();
// Gives the heap's free pages back to the system once, a moment after the window's first frame (the
// start's loading and compiling freed much of what it took).
void trim_after_first_frame(QQuickWindow &window);

} // namespace wemb::heap
