#include "ui/assets.hpp"

#include <QDirIterator>
#include <QFile>
#include <QSet>

namespace wemb::assets {

std::optional<QByteArray> resource(const QString &name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (const uchar *mapped = file.map(0, file.size()))
        return QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), qsizetype(file.size()));
    return file.readAll();
}

const QStringList &own_icons() {
    static const QStringList names = [] {
        QStringList out;
        QDirIterator it(QStringLiteral(":/wemb/icons"));
        while (it.hasNext()) {
            it.next();
            out << it.fileName().chopped(4);
        }
        out.sort();
        return out;
    }();
    return names;
}

QByteArray thinned(const QByteArray &svg) {
    QString text = QString::fromUtf8(svg);
    text.replace(QStringLiteral("stroke-width=\"2\""), QStringLiteral("stroke-width=\"1.5\""));
    return text.toUtf8();
}

std::expected<std::optional<Asset>, AssetError> Assets::load(const QString &path) {
    if (path.isEmpty())
        return std::optional<Asset>();
    if (path == QLatin1String("wemb/bird.svg")) {
        if (auto bytes = resource(QStringLiteral(":/wemb/wemb/bird.svg")))
            return Asset{*bytes, true};
    }
    static const QSet<QString> own = [] {
        QSet<QString> set;
        for (const auto &name : own_icons())
            set.insert(QStringLiteral("icons/") + name + QStringLiteral(".svg"));
        return set;
    }();
    // Exact and case-sensitive: "icons/Bell.svg" is not the client's bell.
    if (own.contains(path)) {
        if (auto bytes = resource(QStringLiteral(":/wemb/") + path))
            return Asset{*bytes, true};
    }
    if (auto bytes = resource(QStringLiteral(":/kit/") + path))
        return Asset{thinned(*bytes), false};
    return std::unexpected(AssetError{path});
}

QStringList Assets::list(const QString &prefix) {
    QStringList out;
    QDirIterator it(QStringLiteral(":/kit"), QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next().mid(6);
        if (it.fileInfo().isFile() && path.startsWith(prefix))
            out << path;
    }
    out.sort();
    return out;
}

} // namespace wemb::assets

namespace wemb::ui::assets {

std::optional<QByteArray> load(const QString &path) {
    auto loaded = wemb::assets::Assets::load(path);
    if (!loaded || !*loaded)
        return std::nullopt;
    return (*loaded)->bytes;
}

} // namespace wemb::ui::assets
