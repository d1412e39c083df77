// A server's refusal as the program shows it: the server words its refusals in Russian, so in another
// interface language a sentence the phrase table knows is translated, and one it does not know gives
// way to the program's own phrase for the refusal's status code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wemb::i18n {

// The text to show for a refusal with `code` and `message`; empty when the caller's own failure text
// should stand instead (no words, or a status that says nothing more than the caller's text would).
std::string refusal(std::int32_t code, std::string_view message);

} // namespace wemb::i18n
