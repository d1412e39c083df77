// The mentions of a composed text: what the composer's picked candidates turn into when its text goes,
// sent at once or scheduled.
#pragma once

#include "model/rows_helpers.hpp"
#include "shell/shell.hpp"

#include <string>
#include <vector>

namespace wemb::shell {

// The mentions of a message's text, from the candidates picked while it was typed.
std::vector<store::Mention> mentions_in(const std::string &text, const std::vector<Picked> &picked);

} // namespace wemb::shell
