// File cards: the kind's icon, the sub-line of length and size, and the name suggested when the file is
// saved - the sender's name reduced to a safe base name, or the kind's default.
#pragma once

#include "model/rows.hpp"

#include <QString>

#include <optional>

namespace wemb::shell::timeline {

QString kind_icon(store::FileKind kind);
QString default_name(store::FileKind kind);
// The name a peer sent, made safe to save under: its last path component, without the characters a file
// name may not hold and invisible format characters, with characters Windows refuses made "_", cut to
// 255 bytes (keeping a short extension), without leading dots and trailing dots or blanks; a reserved
// device name (CON, NUL, COM1 …) or nothing left gives the kind's default.
QString safe_name(const QString &name, store::FileKind kind);
// The name a photo's Save As suggests: the sender's name for it made safe, else "photo" with the
// extension of its media type ("photo.jpg" for a type no picture format names).
QString photo_name(const store::Photo &photo);
// The card's second line: the duration and the size joined by " · ", or "Сохранение…" while saving.
QString file_subline(const store::FileCard &card, bool saving);

} // namespace wemb::shell::timeline
