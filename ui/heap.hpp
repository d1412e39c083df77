// The process's memory: few malloc arenas, the heap's free pages given back whenever the window comes to
// rest, and the pages that only the start reads given back once the window is up.
#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

class QQuickView;
class QQuickWindow;

namespace wemb::heap {

// Limits malloc to two arenas, and what they keep free after a flood of large allocations; called first
// in main, before any thread, as every thread that allocates would otherwise take an arena of its own and
// keep its free pages.
void limit_arenas();
// Calls `act` each time the window has drawn no frame for `rest` since its last one: once per rest, so a
// window at rest wakes for nothing.
void when_at_rest(QQuickWindow &window, std::chrono::milliseconds rest, std::function<void()> act);
// Gives the heap's free pages back to the system each time the window comes to rest: malloc keeps what
// was freed inside its heap (the start's loading and compiling, a closed viewer's pictures, a chat's
// rows), and a window left open all day would otherwise hold its busiest moment's memory. The view's
// script garbage is collected first, so that the objects only it held are freed before the trim. At the
// first rest the compiled QML files' data and the QML files go too (compiled_qml, qml_files).
void trim_at_rest(QQuickView &window);
// A moment after the window's first frame, takes the read-only pages that only the start reads out of
// the resident set: the tables the loader read to link the program and its libraries (relocations,
// symbols and their names, hashes and versions), and the given bytes (constant data of the program, parsed
// once at start). A later read maps them again.
void drop_after_first_frame(QQuickWindow &window, std::initializer_list<std::string_view> read_once = {});
// Takes the whole pages of each span that lie in a read-only segment of the program or a library, and
// the linking tables of both, out of the resident set; a later read maps them again from the file. Pages
// that can have been written are kept.
void drop_read_once(std::initializer_list<std::string_view> read_once);
// The data of the program's compiled QML files, which trim_at_rest takes out of the resident set at the
// first rest; found where the program's link (or its own shared libraries) export their symbols.
std::vector<std::string_view> compiled_qml();
// The program's QML module files in its resources (sources and qmldirs), which go at the first rest too:
// read once, at an import, or never.
std::vector<std::string_view> qml_files();

} // namespace wemb::heap
