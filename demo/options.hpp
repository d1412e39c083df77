#pragma once

#include "demo/state.hpp"
#include "net/demo.hpp"

namespace wemb_demo {

// How a demo server is made.
using DemoOptions = wemb_net::demo::Options;

// "empty" and "error" name their scenarios; any other word is the normal world.
using wemb_net::demo::scenario_from_word;

} // namespace wemb_demo
