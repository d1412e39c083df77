#include "shell/attach/intake.hpp"

#include "model/store_text.hpp"
#include "shell/attach/photo.hpp"
#include "text/chars.hpp"
#include "transfer/picture.hpp"
#include "transfer/prepare.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

namespace wemb::attach {

QString file_name(const std::string &path) {
    std::string_view rest(path);
    // Trailing separators and "." components do not name the file.
    for (;;) {
        if (rest.size() > 1 && rest.back() == '/')
            rest.remove_suffix(1);
        else if (rest.size() > 2 && rest.ends_with("/."))
            rest.remove_suffix(2);
        else
            break;
    }
    const auto slash = rest.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    if (last.empty() || last == "." || last == "..")
        return QStringLiteral("file");
    return QString::fromUtf8(last.data(), qsizetype(last.size()));
}

std::optional<QString> extension(const QString &name) {
    const auto dot = name.lastIndexOf(u'.');
    if (dot <= 0 || name == QStringLiteral(".."))
        return std::nullopt;
    return name.mid(dot + 1).toLower();
}

bool bad_name(const QString &name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed == QStringLiteral(".") || trimmed == QStringLiteral("..") ||
        trimmed.toUtf8().size() > 240)
        return true;
    for (const uint c : name.toUcs4()) {
        if (c == u'/' || c == u'\\' || text::chars::refused_in_file_name(c))
            return true;
    }
    return false;
}

namespace {

bool photo_extension(const std::optional<QString> &ext) {
    static const QStringList kPhotos{"jpg", "jpeg", "png", "webp", "bmp"};
    return ext && kPhotos.contains(*ext);
}

std::optional<std::string> video_type(const std::optional<QString> &ext) {
    if (ext == QStringLiteral("mp4") || ext == QStringLiteral("m4v"))
        return "video/mp4";
    if (ext == QStringLiteral("mov"))
        return "video/quicktime";
    return std::nullopt;
}

QString named(std::string_view pattern, const QString &name) {
    return store::text::fill(pattern, {{"name", name.toStdString()}});
}

// The file's bytes; none when it cannot be read or held in memory.
std::optional<std::string> read_all(std::ifstream &in, std::uint64_t size) {
    try {
        std::string bytes(std::size_t(size), '\0');
        in.read(bytes.data(), std::streamsize(size));
        if (in.bad() || std::uint64_t(in.gcount()) != size)
            return std::nullopt;
        return bytes;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

Outcome file(std::string bytes, const QString &name, const std::optional<QString> &ext) {
    auto id = store::client_id();
    if (!id)
        return std::unexpected(named("Не удалось прочитать «{name}».", name));
    Prepared out;
    if (auto type = video_type(ext)) {
        if (auto probe = video::probe_input(bytes, 320)) {
            out.mime = std::move(*type);
            out.width = probe->width;
            out.height = probe->height;
            const double ms = std::round(probe->duration * 1000.0);
            out.duration_ms = std::uint32_t(std::clamp(std::isfinite(ms) ? ms : 0.0, 0.0, 4'294'967'295.0));
        }
    }
    out.upload_id = std::move(*id);
    out.bytes = std::move(bytes);
    out.name = name.toStdString();
    return out;
}

Outcome one(const QString &path) {
    const QString name = file_name(path.toStdString());
    if (bad_name(name))
        return std::unexpected(store::text::tr("Недопустимое имя файла."));
    const std::filesystem::path where(path.toStdString());
    std::error_code error;
    std::ifstream in;
    if (std::filesystem::is_regular_file(where, error))
        in.open(where, std::ios::binary);
    const auto size = in ? std::filesystem::file_size(where, error) : std::uintmax_t(0);
    if (!in || error)
        return std::unexpected(named("Не удалось прочитать «{name}».", name));
    const auto ext = extension(name);
    // A photo may be large before it is fitted; beyond the decoding limit it cannot be one.
    const bool photo_try = photo_extension(ext) && size <= kDecodeLimit;
    if (!photo_try && size > kMostFileBytes)
        return std::unexpected(store::text::tr("Максимальный размер вложения — 10 МБ."));
    auto bytes = read_all(in, size);
    if (!bytes)
        return std::unexpected(named("Не удалось прочитать «{name}».", name));
    if (photo_try) {
        auto prepared =
            photo(name.toStdString(),
                  std::span(reinterpret_cast<const std::uint8_t *>(bytes->data()), bytes->size()));
        if (prepared)
            return prepared;
    }
    if (bytes->empty())
        return std::unexpected(named("Файл «{name}» пуст.", name));
    if (bytes->size() > kMostFileBytes)
        return std::unexpected(store::text::tr("Максимальный размер вложения — 10 МБ."));
    return file(std::move(*bytes), name, ext);
}

} // namespace

std::vector<Outcome> take_in(const QStringList &paths) {
    std::vector<Outcome> out;
    out.reserve(std::size_t(paths.size()));
    for (const auto &path : paths)
        out.push_back(one(path));
    return out;
}

std::vector<Outcome> take_pasted(const std::string &bytes) {
    std::vector<Outcome> out;
    out.push_back(photo(store::text::tr("Изображение").toStdString(),
                        std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size())));
    return out;
}

} // namespace wemb::attach
