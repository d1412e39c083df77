// Whether animations are shown: the desktop's animation setting, read once per process. The variable
// WEMB_MOTION ("0" or "1") overrides it, which the tests use to draw still states.
#pragma once

#include <optional>

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace wemb::ui {

namespace motion {
bool on();
// Sets the answer of on() for the rest of the process, or gives it back to the desktop; tests draw a
// moving state with it. Takes effect for views loaded afterwards.
void force(std::optional<bool> on);
// The opacity of typing dot `index` (0 to 2) at `progress` (0 to 1) of its 1.2-second cycle: the dots
// light up a third of a cycle apart and never fall below 0.35.
double dot_opacity(double progress, int index);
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
    Q_INVOKABLE double dotOpacity(double progress, int index) const {
        return motion::dot_opacity(progress, index);
    }
};

} // namespace wemb::ui
