// The asset source: every image path a view names is resolved here. The client's own drawings (its
// icons and the logo) are compiled in and served as they are; any other path goes to the kit's built-in
// line icons, whose lines are thinned on the way to match the client's.
#pragma once

#include <expected>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace wemb::assets {

struct Asset {
    QByteArray bytes;
    // Served from the embedded file without a copy (the client's own), or rewritten (the kit's).
    bool borrowed = false;
};

struct AssetError {
    QString path;
    QString message() const { return QStringLiteral("no asset at \"%1\"").arg(path); }
};

// A resource's bytes, without a copy where it is stored uncompressed (or mapped); none when missing.
std::optional<QByteArray> resource(const QString &name);

// The names of the client's own icons ("icons/" + name + ".svg").
const QStringList &own_icons();

class Assets {
public:
    // Nothing for the empty path; the asset, or an error naming the path when the kit has none either.
    static std::expected<std::optional<Asset>, AssetError> load(const QString &path);
    // The kit's asset paths under a prefix (the client's own are not listed).
    static QStringList list(const QString &prefix);
};

// The kit's lines drawn thinner: every `stroke-width="2"` becomes `stroke-width="1.5"`; invalid UTF-8
// becomes U+FFFD.
QByteArray thinned(const QByteArray &svg);

} // namespace wemb::assets

namespace wemb::ui::assets {

// The bytes behind an asset path, for the picture item; none when there is no such asset.
std::optional<QByteArray> load(const QString &path);

} // namespace wemb::ui::assets
