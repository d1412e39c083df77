#include "shell/timeline/cards/files.hpp"

#include "model/store_text.hpp"
#include "text/chars.hpp"
#include "text/phrases.hpp"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

namespace wemb::shell::timeline {

QString kind_icon(store::FileKind kind) {
    switch (kind) {
    case store::FileKind::Video:
    case store::FileKind::VideoMessage:
        return QStringLiteral("video");
    case store::FileKind::Voice:
        return QStringLiteral("mic");
    case store::FileKind::File:
        break;
    }
    return QStringLiteral("file");
}

QString default_name(store::FileKind kind) {
    switch (kind) {
    case store::FileKind::Video:
    case store::FileKind::VideoMessage:
        return QStringLiteral("video.mp4");
    case store::FileKind::Voice:
        return QStringLiteral("voice.m4a");
    case store::FileKind::File:
        break;
    }
    return QStringLiteral("file");
}

namespace {

// The longest name most file systems keep, in bytes of its UTF-8.
constexpr qsizetype kNameBytes = 255;

// `name` cut to kNameBytes on a character, keeping its extension when the extension is short enough to
// leave room before it.
QString capped(const QString &name) {
    if (name.toUtf8().size() <= kNameBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 && name.size() - dot <= 32 ? name.mid(dot) : QString();
    const qsizetype room = kNameBytes - extension.toUtf8().size();
    QString stem;
    qsizetype bytes = 0;
    const QList<uint> points = name.left(name.size() - extension.size()).toUcs4();
    for (const uint c : points) {
        const QString one = QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
        const qsizetype size = one.toUtf8().size();
        if (bytes + size > room)
            break;
        bytes += size;
        stem += one;
    }
    return stem + extension;
}

} // namespace

namespace {

// The safe form of `name`, or `fallback` when nothing safe is left of it.
QString safe_or(const QString &name, const QString &fallback);

} // namespace

QString safe_name(const QString &name, store::FileKind kind) {
    return safe_or(name, default_name(kind));
}

QString photo_name(const store::Photo &photo) {
    static constexpr std::pair<std::string_view, std::string_view> kExtensions[] = {
        {"image/jpeg", ".jpg"},  {"image/jpg", ".jpg"},   {"image/pjpeg", ".jpg"}, {"image/png", ".png"},
        {"image/webp", ".webp"}, {"image/gif", ".gif"},   {"image/bmp", ".bmp"},   {"image/heic", ".heic"},
        {"image/heif", ".heif"}, {"image/avif", ".avif"}, {"image/tiff", ".tif"},
    };
    // A type may carry parameters ("image/png; q=1") and any case.
    const std::string type = photo.mime.section(QLatin1Char(';'), 0, 0).trimmed().toLower().toStdString();
    const auto *known = std::find_if(std::begin(kExtensions), std::end(kExtensions),
                                     [&](const auto &entry) { return entry.first == type; });
    const QString extension = QString::fromLatin1(known != std::end(kExtensions) ? known->second : ".jpg");
    const QString fallback = QStringLiteral("photo") + extension;
    if (photo.name.isEmpty())
        return fallback;
    const QString name = safe_or(photo.name, fallback);
    // A name without an extension would open with nothing; the type gives it one.
    return name.contains(QLatin1Char('.')) ? name : capped(name + extension);
}

namespace {

QString safe_or(const QString &name, const QString &fallback) {
    QString base =
        name.mid(std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    QString out;
    out.reserve(base.size());
    // By whole characters, so that the format characters beyond U+FFFF (tags) go as well.
    for (const uint c : base.toUcs4()) {
        if (text::chars::refused_in_file_name(c) || text::chars::format(c))
            continue;
        if (c < 0x80 && std::string_view("<>:\"|?*").find(char(c)) != std::string_view::npos)
            out.append(QChar(u'_'));
        else
            out.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1));
    }
    out = capped(out);
    while (out.startsWith(QLatin1Char('.')) || out.startsWith(QLatin1Char(' ')))
        out.remove(0, 1);
    while (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    // Windows keeps the device names whatever the extension.
    const QString stem = out.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList reserved = [] {
        QStringList r{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                      QStringLiteral("NUL")};
        for (int i = 1; i <= 9; ++i)
            r << QStringLiteral("COM%1").arg(i) << QStringLiteral("LPT%1").arg(i);
        return r;
    }();
    if (out.isEmpty() || reserved.contains(stem))
        return fallback;
    return out;
}

} // namespace

QString file_subline(const store::FileCard &card, bool saving) {
    if (saving)
        return store::text::tr("Сохранение…");
    QStringList parts;
    if (card.duration)
        parts << QString::fromStdString(text::duration(*card.duration));
    if (card.size)
        parts << QString::fromStdString(text::bytes(*card.size));
    return parts.join(QStringLiteral(" · "));
}

} // namespace wemb::shell::timeline
