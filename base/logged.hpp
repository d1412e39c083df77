// Outside text (a server's, a peer's) inside a log record.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace wemb_base {

// How much of one outside text a log record holds.
inline constexpr std::size_t kLoggedBytes = 512;

// `text` as a log record may hold it: each control character (C0, DEL, C1) written as an escape ("\n",
// "\u{85}"), so that it cannot start a record of its own, and each invalid sequence as U+FFFD; cut
// after `limit` bytes of it with how many there were.
std::string logged(std::string_view text, std::size_t limit = kLoggedBytes);

// `text` with each of `secrets` (of 8 bytes or more: shorter ones are no secrets worth the name, and
// cutting them would garble the text) and the query and fragment of every address in it written "…".
std::string without_secrets(std::string text, const std::vector<std::string> &secrets);

} // namespace wemb_base
