// The desktop's light or dark appearance, as the "system" theme choice follows it.
#pragma once

namespace wemb::system {

// False when the desktop asks for dark windows: GNOME's "color-scheme" set to "prefer-dark", or else a
// GTK theme whose name ends in "-dark". Light otherwise, also without either setting.
bool prefers_light();

} // namespace wemb::system
