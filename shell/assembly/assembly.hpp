// The window put together: the base's shell with the areas that answer its events. Every shell is
// assembled right after it is made, so that the base needs to know no area.
#pragma once

#include "shell/shell.hpp"

#include <string>
#include <vector>

namespace wemb::shell {

// Makes the composer (which takes the command line's files) and hands the areas the shell's events: call
// pushes, the thread input's Enter, the composer's and the story viewer's keys, the steps of Escape and
// the side columns that close when a chat is left.
void assemble(Shell &shell);

// The hooks of the shell and its areas that nothing has set yet (the routes, the message menu's views
// elsewhere, the composer), by name: none once `assemble` has run, which logs each one it left as an
// error.
std::vector<std::string> unset_hooks(Shell &shell);

} // namespace wemb::shell
