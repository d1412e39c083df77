// The keyboard shortcuts the main window lists in its shortcuts dialog.
#pragma once

#include <QObject>
#include <QQmlComponent>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::shortcuts {

struct Row {
    QString keys;        // shown as it is
    QString description; // translated
};

// The eleven rows in their order, descriptions in the language in force.
std::vector<Row> rows();

// The shortcuts dialog of one shell.
class Shortcuts : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ShortcutsState)
    QML_UNCREATABLE("the shell opens the shortcuts dialog")

public:
    explicit Shortcuts(Shell &shell);
    ~Shortcuts() override;
    static Shortcuts &of(Shell &shell);

    void show();
    // The dialog's rows: [{keys, description}] in their order.
    Q_INVOKABLE QVariantList rows_list() const;

private:
    Shell &shell_;
    std::unique_ptr<QQmlComponent> dialog_;
};

} // namespace wemb::shell::shortcuts
