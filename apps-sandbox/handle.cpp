#include "apps-sandbox/link.hpp"

namespace wemb_apps_sandbox::window {

bool Handle::post(Command command) const {
    std::lock_guard lock(link_->mutex);
    if (!link_->target)
        return false;
    auto link = link_;
    return QMetaObject::invokeMethod(
        link_->target.data(),
        [link, command = std::move(command)]() mutable {
            std::function<void(Command)> handle;
            {
                std::lock_guard lock(link->mutex);
                handle = link->handle;
            }
            if (handle)
                handle(std::move(command));
        },
        Qt::QueuedConnection);
}

} // namespace wemb_apps_sandbox::window
