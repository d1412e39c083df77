// Files and pictures handed to the open chat become prepared attachments or the texts that say why
// not: the file's name and extension, the name rule, the photo try, the size rules and the video probe.
#pragma once

#include "model/store_ops.hpp"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wemb::attach {

// The largest file sent as it is.
inline constexpr std::uint64_t kMostFileBytes = 10'485'760;

using Outcome = std::expected<Prepared, QString>;

// The last component of the path as text (bad UTF-8 as U+FFFD); "file" when the path has none.
QString file_name(const std::string &path);
// The text after the name's last dot, lower-cased; none when that dot is the first character or the name
// is "..".
std::optional<QString> extension(const QString &name);
// Whether a name is refused: blank, "." or "..", longer than 240 bytes, or holding a path separator, a
// control character or a bidirectional control.
bool bad_name(const QString &name);

// One input after the other, in order, each giving one outcome. Blocking.
std::vector<Outcome> take_in(const QStringList &paths);
// A pasted picture, named "Изображение". Blocking.
std::vector<Outcome> take_pasted(const std::string &bytes);

} // namespace wemb::attach
