// Bringing the main window forward: for a show request of a second start, the tray's Open and an
// incoming call.
#pragma once

class QWindow;

namespace wemb::system {

// Shows the window (restored when minimised, as it was before: maximised stays maximised), raises
// it and asks for the keyboard focus. Nothing for no window.
void show(QWindow *window);

} // namespace wemb::system
