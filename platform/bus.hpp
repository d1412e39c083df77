// The desktop's session bus, connected on a thread of its own: without an address the connection
// starts a bus for the display first, which can take seconds, and the window does not wait for it.
#pragma once

#include <QDBusConnection>

#include <functional>
#include <optional>

class QObject;

namespace wemb::system {

// Starts connecting to the session bus once per process. `ready` runs later on the UI thread, with the
// connection or with nothing where there is no bus; never once `receiver` is gone.
void with_session_bus(QObject *receiver, std::function<void(std::optional<QDBusConnection>)> ready);

} // namespace wemb::system
