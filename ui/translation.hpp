// The translation of the views: QML calls I18n.tr (ui/I18n.qml) with the Russian text, which reads the
// language's revision here so that every text follows a change of the interface language. The
// singleton lives in a module of its own, Wemb.Language: I18n.qml cannot import the Wemb.Ui it belongs to
// beside Theme.qml without a cycle.
#pragma once

#include <QObject>
#include <QString>

namespace wemb::ui {

// The Russian text, or its pair in the interface language in force.
QString tr(const char *russian);

// To be called after the settings were applied: when the interface language is not the one the views
// last drew, every Language singleton says so and the texts bound through I18n.tr are drawn again.
void language_applied();

// Registers Language as the singleton of Wemb.Language 1.0, once per process.
void register_language();

class Language : public QObject {
    Q_OBJECT
    Q_PROPERTY(quint64 revision READ revision NOTIFY changed)

public:
    explicit Language(QObject *parent = nullptr);
    quint64 revision() const;
    Q_INVOKABLE QString tr(const QString &russian) const;

Q_SIGNALS:
    void changed();
};

} // namespace wemb::ui
