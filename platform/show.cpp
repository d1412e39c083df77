#include "platform/show.hpp"

#include <QWindow>

namespace wemb::system {

void show(QWindow *window) {
    if (window == nullptr)
        return;
    const Qt::WindowStates states = window->windowStates();
    if (states.testFlag(Qt::WindowMinimized))
        window->setWindowStates(states & ~Qt::WindowMinimized);
    window->setVisible(true);
    window->raise();
    window->requestActivate();
}

} // namespace wemb::system
