#include "shell/entity.hpp"

namespace wemb::shell {

Shell *shell_of(QObject *object) {
    for (QObject *at = object; at != nullptr; at = at->parent())
        if (auto *shell = qobject_cast<Shell *>(at))
            return shell;
    return nullptr;
}

} // namespace wemb::shell
