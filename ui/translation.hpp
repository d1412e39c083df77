// The translation singleton of the views: QML calls I18n.tr with the Russian text.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wemb::ui {

// The Russian text, or its pair in the interface language in force.
QString tr(const char *russian);

class I18n : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QString tr(const QString &russian) const;
};

} // namespace wemb::ui
