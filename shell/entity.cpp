#include "shell/entity.hpp"

#include <QMetaProperty>

namespace wemb::shell {

Shell *shell_of(QObject *object) {
    for (QObject *at = object; at != nullptr; at = at->parent())
        if (auto *shell = qobject_cast<Shell *>(at))
            return shell;
    return nullptr;
}

bool Shown::differ(const QObject &object) {
    const QMetaObject *meta = object.metaObject();
    const int signal = meta->indexOfSignal("changed()");
    QVariantList now;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        if (const QMetaProperty p = meta->property(i); p.hasNotifySignal() && p.notifySignalIndex() == signal)
            now.push_back(p.read(&object));
    if (last_ && *last_ == now)
        return false;
    last_ = std::move(now);
    return true;
}

} // namespace wemb::shell
