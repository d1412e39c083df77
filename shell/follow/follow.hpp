// What the window shows of the store's state: the unread total in the title, the tray and the
// taskbar, and the community channel that opens first.
#pragma once

#include "model/rows.hpp"

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace wemb::shell::follow {

// The unread messages of the chat list's chats that are not muted.
std::int64_t unread_total(const std::vector<store::Chat> &chats);
// "(12) Wemb", or "Wemb" without unread messages.
QString title(std::int64_t total);
// The tray's and the taskbar's text: "Wemb — непрочитанных: {unread}", or "Wemb".
QString unread_line(std::int64_t total);
// The first text or feed channel of a community, in its order, other than `except`.
std::optional<std::int64_t> first_channel(const store::Community &community,
                                          std::optional<std::int64_t> except = std::nullopt);

// The taskbar badge: a dot of the danger colour in a ring of the background colour, `side` pixels
// square (the small-icon width clamped to 16..64), transparent outside the ring.
QImage badge(int small_icon_width, const QColor &danger, const QColor &background);

} // namespace wemb::shell::follow
