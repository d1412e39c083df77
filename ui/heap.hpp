// The process's heap: few malloc arenas, and what the start freed given back once the window is up.
#pragma once

#include <initializer_list>
#include <string_view>

class QQuickWindow;

namespace wemb::heap {

// Limits malloc to two arenas; called first in main, before any thread, as every thread that allocates
// would otherwise take an arena of its own and keep its free pages.
void limit_arenas();
// Gives the heap's free pages back to the system once, a moment after the window's first frame (the
// start's loading and compiling freed much of what it took), and with them the program's own read-only
// pages that only the start reads: the loader's relocation tables and the given bytes (constant data
// of the program, parsed once at start). A later read maps them again.
void trim_after_first_frame(QQuickWindow &window, std::initializer_list<std::string_view> read_once = {});
// Takes the whole pages of each span that lie in the program's read-only segments, and the loader's
// relocation tables, out of the resident set; a later read maps them again from the file. Pages that
// can have been written are kept.
void drop_read_once(std::initializer_list<std::string_view> read_once);

} // namespace wemb::heap
