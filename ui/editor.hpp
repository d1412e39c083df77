// What an editing dialog's footer works on: the areas' editors present these under the same names, so
// that one footer (EditorFooter) wires every one of them.
#pragma once

#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ui/entity.hpp"

namespace wemb::ui {

class Editor : public Entity {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a base of the areas' editors")
    Q_PROPERTY(bool busy READ is_busy NOTIFY changed)
    Q_PROPERTY(bool canSave READ can_save NOTIFY changed)
    Q_PROPERTY(QString failure READ failure_text NOTIFY changed)
    Q_PROPERTY(bool removable READ removable NOTIFY changed)

public:
    using Entity::Entity;

    // A save is under way: the footer's buttons wait for its answer.
    virtual bool is_busy() const = 0;
    virtual bool can_save() const = 0;
    // Why the last save failed, empty without a failure; an editor that tells it elsewhere keeps this.
    virtual QString failure_text() const { return {}; }
    // Whether the editor offers to remove what it edits (a role, an override, a link, a name).
    virtual bool removable() const { return false; }

    Q_INVOKABLE virtual void save() = 0;
    Q_INVOKABLE virtual void cancel() = 0;
    // Asks first where the removal cannot be undone.
    Q_INVOKABLE virtual void remove() {}
};

} // namespace wemb::ui
