// Peer text inside the client's own: names isolated from the sentence around them, and addresses and
// file names with their invisible characters written out, so that neither can reorder what is shown.
#pragma once

#include <string>
#include <string_view>

namespace wemb::text {

// `text` between FIRST STRONG ISOLATE and POP DIRECTIONAL ISOLATE: its direction controls end with it,
// and a right-to-left name does not turn the sentence around. The value's own isolates are balanced
// inside it: a closing isolate it did not open is left out, and one it leaves open is closed before the
// end. The empty text stays empty.
std::string isolated(std::string_view text);

// Whether `text` can turn a left-to-right sentence around: it holds a right-to-left letter, an Arabic
// digit or a directional control. Left-to-right and neutral text reads the same isolated or not.
bool turns_direction(std::string_view text);

// `text` with each control character (C0, DEL, C1) and each invisible format character (the bidirectional
// controls, zero-width marks, tags, ...) written as "<U+202E>"; the rest as it is.
std::string visible(std::string_view text);

// The length in bytes of the line break that starts at byte `at` (a line feed, carriage return, vertical
// tab, form feed, next line, line or paragraph separator; "\r\n" as one); 0 where none starts.
std::size_t line_break(std::string_view text, std::size_t at);

// `text` on one line, as a title shows it: each run of line breaks one space.
std::string one_line(std::string_view text);

} // namespace wemb::text
