// The keyboard shortcuts the main window lists in its shortcuts dialog.
#pragma once

#include <QString>

#include <vector>

namespace wemb::shell::shortcuts {

struct Row {
    QString keys;        // shown as it is
    QString description; // translated
};

// The eleven rows in their order, descriptions in the language in force.
std::vector<Row> rows();

} // namespace wemb::shell::shortcuts
