// The picture keys of faces.
#pragma once

#include "model/rows.hpp"

#include <QString>

#include <optional>

namespace wemb::shell::viewer {

// A chat's face: none for the notes chat, the group's photo for a group, the peer's picture otherwise.
std::optional<QString> chat_key(const store::Chat &chat);

} // namespace wemb::shell::viewer
