#pragma once

// Data files built into the module: the page bridge script and the built-in app's package.

#include <span>
#include <string_view>
#include <utility>

namespace wemb_apps_sandbox::embedded {

// The page script, with its seed placeholder.
std::string_view page_script();
// The built-in app's files: path and bytes, in the package's order.
std::span<const std::pair<std::string_view, std::string_view>> builtin_files();

} // namespace wemb_apps_sandbox::embedded
