// The question the timeline asks before it opens a link whose text hides its address.
#pragma once

#include <QString>

namespace wemb::shell::timeline {

// Both the link's text and its address quoted with their invisible characters written out, so that a
// direction override cannot make the address read as another host.
QString link_warning(const QString &shown, const QString &url);

} // namespace wemb::shell::timeline
