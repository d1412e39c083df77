// The consent dialog of a live app: who made it, two warnings that fit, and what it will be able to do.
#pragma once

#include "shell/apps/live.hpp"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace wemb::shell::app_window {

// The fixed texts by who made the app, translated.
struct ConsentTexts {
    QString headline;
    QString first;
    QString second;
};
ConsentTexts consent_texts(bool official);

// What AppConsent.qml draws; it lives as long as its dialog and answers once: a button's answer, or no
// when the dialog goes any other way.
class Consent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by ask_consent")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString headline READ headline CONSTANT)
    Q_PROPERTY(QString first READ first CONSTANT)
    Q_PROPERTY(QString second READ second CONSTANT)
    Q_PROPERTY(QStringList lines READ lines CONSTANT)

public:
    Consent(QQuickWindow *window, ConsentRequest request, std::function<void(bool)> done);
    ~Consent() override;

    QString title() const { return title_; }
    QString headline() const { return texts_.headline; }
    QString first() const { return texts_.first; }
    QString second() const { return texts_.second; }
    QStringList lines() const { return lines_; }

    // "Открыть" (true) or "Не открывать" (false): the answer, then the dialog closes.
    Q_INVOKABLE void answer(bool open);

    QPointer<QObject> dialog;

private:
    void give(bool open);

    QPointer<QQuickWindow> window_;
    QString title_;
    ConsentTexts texts_;
    QStringList lines_;
    std::function<void(bool)> done_;
};

// Asks in the main window; no window to ask in answers no at once.
void ask_consent(QQuickWindow *window, ConsentRequest request, std::function<void(bool)> done);

} // namespace wemb::shell::app_window
