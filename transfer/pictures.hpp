// The pictures the program carries for the demo world: two people, three groups, four stickers and six
// stories.
#pragma once

#include <optional>
#include <string_view>

namespace wemb::media::pictures {

// The avatar of a demo person by id ("104", "105").
std::optional<std::string_view> person(std::string_view id);
// The photo of a demo group by its photo version ("demo-group", "demo-games", "demo-club").
std::optional<std::string_view> group(std::string_view version);
// A sticker of the demo set by its file id.
std::optional<std::string_view> sticker(std::string_view file_id);
// A story picture by key "1" to "6" (the part after "story:" of a picture key).
std::optional<std::string_view> story(std::string_view key);

} // namespace wemb::media::pictures
