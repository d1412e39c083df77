// Whether animations are shown: the desktop's animation setting, read once per process. The variable
// WEMB_MOTION ("0" or "1") overrides it, which the tests use to draw still states.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace wemb::ui {

namespace motion {
bool on();
} // namespace motion

class Motion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool on READ on CONSTANT)

public:
    using QObject::QObject;
    bool on() const { return motion::on(); }
    // A duration for a fade or a move: as given with motion, 0 without.
    Q_INVOKABLE int duration(int ms) const { return on() ? ms : 0; }
};

} // namespace wemb::ui
