// What the form parts and the shared view pieces decide: the values the settings' segmented controls
// stand for, the report reasons, and the toast that tells the user something was done.
#pragma once

#include <optional>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

namespace wemb::parts {

// The text-size segments carry 35, 40, 45 and 50; the scale is the value divided by 40. Any other
// number stands for nothing (and nothing is saved).
std::optional<double> text_scale(int value);

struct Reason {
    const char *id; // sent as it is, whatever the language
    QString label;  // translated
};
// The report submenu's entries, in order.
std::vector<Reason> report_reasons();

} // namespace wemb::parts

namespace wemb::ui {

// Shows a toast with the text in the window (of the kit's default kind).
void told(const QString &text, QQuickWindow &window);

class Parts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    // [{id, label}…] of the report submenu.
    Q_INVOKABLE QVariantList reportReasons() const;
    // The text scale of a text-size segment's value, or -1 for a value that stands for none.
    Q_INVOKABLE double textScale(int value) const { return parts::text_scale(value).value_or(-1); }
};

} // namespace wemb::ui
