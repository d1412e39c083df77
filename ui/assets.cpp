#include "ui/assets.hpp"

#include <QFile>

namespace wemb::ui::assets {

std::optional<QByteArray> load(const QString &path) {
    if (path.isEmpty())
        return std::nullopt;
    QFile file(QStringLiteral(":/wemb/") + path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace wemb::ui::assets
