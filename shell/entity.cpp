#include "shell/entity.hpp"

#include "ui/entity.hpp"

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
    // A base's properties count too (an editor's busy and failure), but not the kit entity's revision:
    // it grows at every notification, so it would always differ.
    for (int i = 0; i < meta->propertyCount(); ++i)
        if (const QMetaProperty p = meta->property(i);
            p.enclosingMetaObject() != &ui::Entity::staticMetaObject && p.hasNotifySignal() &&
            p.notifySignalIndex() == signal)
            now.push_back(p.read(&object));
    if (last_ && *last_ == now)
        return false;
    last_ = std::move(now);
    return true;
}

} // namespace wemb::shell
