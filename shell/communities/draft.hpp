// What every community form keeps while it sends its draft.
#pragma once

#include <QString>

#include <optional>

namespace wemb::shell::communities {

// Busy from the request until its answer, then the failure text when it failed. The forms inherit it,
// so that the group dialogs' save helper reaches both fields by name.
struct Sending {
    std::optional<QString> failure;
    bool saving = false;

    bool busy() const { return saving; }
    QString failure_text() const { return failure.value_or(QString()); }
};

} // namespace wemb::shell::communities
