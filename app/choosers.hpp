// The system's file choosers for the shell: open one or more files (any file, or pictures only), and a
// new file to save. They open in the user's own folders, never the program's working folder.
#pragma once

#include "shell/shell.hpp"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace wemb::choosers {

// The chooser for existing files, starting in Pictures (for pictures, then filtered to their types),
// else Downloads, else the home folder; `chosen` runs once files are chosen, a cancel answers nothing.
void pick_files(QString prompt, shell::ShellContext::Pick kind, std::function<void(QStringList)> chosen);

// The prompt for a new file named `name` in `folder` (in Downloads, else the home folder, when `folder`
// is not there); `done` runs once, with the chosen path or none.
void ask_save(QString folder, QString name, std::function<void(std::optional<QString>)> done);

} // namespace wemb::choosers
