// The base of the UI thread's entities: views bind to its properties and re-read them on `changed`.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace wemb::ui {

class Entity : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("entities are made in C++")
    Q_PROPERTY(quint64 revision READ revision NOTIFY changed)

public:
    using QObject::QObject;

    // Grows by one with every change of the entity's state.
    quint64 revision() const { return revision_; }

Q_SIGNALS:
    void changed();

protected:
    // Every change of state ends here: a new revision, and every binding that reads the entity re-reads.
    void notify() {
        ++revision_;
        Q_EMIT changed();
    }

private:
    quint64 revision_ = 0;
};

} // namespace wemb::ui
