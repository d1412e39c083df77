// The asset source: the bytes behind an asset path that a view names ("icons/bell.svg").
#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

namespace wemb::ui::assets {

// None when no asset has that path.
std::optional<QByteArray> load(const QString &path);

} // namespace wemb::ui::assets
