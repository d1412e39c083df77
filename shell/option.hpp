// One option of a segmented control, as the settings pages and the voice settings of the call area
// both offer them.
#pragma once

#include <QString>
#include <QVariant>

namespace wemb::shell::settings_window {

// One option of a segmented control: the value it stands for and its label.
struct Option {
    Q_GADGET
    Q_PROPERTY(QVariant value MEMBER value)
    Q_PROPERTY(QString label MEMBER label)

public:
    QVariant value;
    QString label;
    bool operator==(const Option &) const = default;
};

} // namespace wemb::shell::settings_window
