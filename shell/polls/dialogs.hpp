// The dialogs of the poll views over the shell's window.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::polls {

// Opens a dialog of this folder on the window's stack, with the shell among its properties; null
// without a window.
QObject *open_polls_dialog(Shell &shell, const QString &file, const QVariantMap &properties);
// Opens a dialog of this folder that shows `entity` as its property `property`; the entity lives as long
// as the dialog, and goes at once when no dialog opens (then null).
QObject *open_owning(Shell &shell, const QString &file, const char *property, QObject *entity);
// Closes `dialog` when it is the top one (a dialog stacked over it stays, and so does it).
void close_if_top(Shell &shell, const QPointer<QObject> &dialog);

} // namespace wemb::shell::polls
