// The text adapter lives below the views and the store now; the shell's files still reach it here.
#pragma once

#include "ui-tools/text.hpp"
