// The media layer's user texts. They are written in Russian where they are used and pass through the
// interface's translation, which a higher layer installs once (the text module sits above this one).
#pragma once

#include <string>
#include <string_view>

namespace wemb::media {

// Gives the text to show for a Russian interface text; must be callable from any thread.
using Translator = std::string_view (*)(std::string_view russian);

// Installs the translation; until then texts stay Russian.
void use_translator(Translator translator);

// The text to show for a Russian interface text, as the installed translation gives it.
std::string tr(std::string_view russian);

} // namespace wemb::media
