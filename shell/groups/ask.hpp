// The group views' confirm is the kit's one yes/no confirmation; every destructive action of the
// window asks through it.
#pragma once

#include "ui/confirm.hpp"

namespace wemb::shell::group {

using ui::Ask;
using ui::ask;

} // namespace wemb::shell::group
