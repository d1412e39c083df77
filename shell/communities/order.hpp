// What the community forms (rules, own roles, automoderation) share: a save that closes the form when the
// server takes it and otherwise shows the failure inside it, with no busy state, and the cancel that
// closes it.
#pragma once

#include "model/store.hpp"
#include "shell/entity.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::order {

class Form : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString refusal READ refusal_text NOTIFY changed)
    // Escape closes the form only while nothing in it is changed.
    Q_PROPERTY(bool escapable READ escapable NOTIFY changed)

public:
    explicit Form(Shell &shell);

    std::optional<QString> refusal;
    QString refusal_text() const { return refusal.value_or(QString()); }
    void redraw();

    // Something differs from what the form opened with.
    virtual bool edited() const { return false; }
    bool escapable() const { return !edited(); }
    // The form's request; none when what is typed may not be sent.
    virtual std::optional<store::Answer<store::Ack>> action() { return std::nullopt; }

    // Every click starts another save; the first success closes the form, and a later answer finds
    // it gone.
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();

protected:
    Shown shown_;
    QPointer<Shell> shell_;
};

} // namespace wemb::shell::order
