/*
 * Supplies the text side of stored messages: phrase translation, placeholder filling, tolerant
 * reading of JSON records, and conversion between UTF-8 byte offsets and UTF-16 unit offsets. The
 * selected language is process-wide state that tr reads on each call, so strings already returned
 * keep their old language after a switch. A phrase with placeholders has to pass through tr before
 * fill, because the lookup needs the braces still in place. JSON of the wrong type is skipped or
 * rejected without throwing.
 */
#include "model/store_text.hpp"

#include <atomic>
#include <string>
#include <unordered_map>

namespace wemb::store::text {

namespace {

// Atomic, so one thread can switch the language while another is translating, without a lock.
std::atomic<Language> current{Language::Russian};

// Keys must match the Russian text passed to tr byte for byte, including "…" and the emoji;
// editing a phrase on one side only silently loses its translation. The views point at string
// literals, which live as long as the program.
const std::unordered_map<std::string_view, std::string_view> &english() {
    static const std::unordered_map<std::string_view, std::string_view> table = {
        {"Нет соединения", "No connection"},
        {"Этого сообщения больше нет", "This message no longer exists"},
        {"Фото", "Photo"},
        {"Файл", "File"},
        {"Альбом", "Album"},
        {"Видео", "Video"},
        {"Видеосообщение", "Video message"},
        {"Голосовое сообщение", "Voice message"},
        {"Все участники", "All members"},
        {"все", "all"},
        {"Вы", "You"},
        {"Сообщество не найдено", "Community not found"},
        {"Не удалось открыть приглашение", "Could not open the invitation"},
        {"Не удалось изменить уведомления", "Could not change the notifications"},
        {"📖 Упоминание в истории", "📖 Mentioned in a story"},
        {"📖 История", "📖 Story"},
        {"Приложение", "App"},
        {"@все", "@everyone"},
        {"печатает…", "typing…"},
        {"{a0} печатает…", "{a0} is typing…"},
        {"{a0} и {a1} печатают…", "{a0} and {a1} are typing…"},
        {"{count} {a0} печатают…", "{count} {a0} are typing…"},
        {"человек", "people"},
        {"человека", "people"},
        {"Участник", "Member"},
    };
    return table;
}

} // namespace

Language language() {
    return current.load();
}
void set_language(Language language) {
    current.store(language);
}

// A phrase missing from the table comes back in Russian, not empty.
QString tr(std::string_view russian) {
    if (language() == Language::English) {
        const auto &table = english();
        if (auto it = table.find(russian); it != table.end())
            return QString::fromUtf8(it->second.data(), static_cast<qsizetype>(it->second.size()));
    }
    return QString::fromUtf8(russian.data(), static_cast<qsizetype>(russian.size()));
}

// Replaces every occurrence of each name in braces: "{count} {a0} печатают…" with count=5 and
// a0=человек gives "5 человек печатают…". A placeholder without a pair stays in the text.
QString fill(QString text, const std::vector<std::pair<QString, QString>> &values) {
    for (const auto &[name, value] : values)
        text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    return text;
}

// An argument that is not an array, null included, leaves its field at the default.
Formatting parse_formatting(const nlohmann::json &entities, const nlohmann::json &mentions,
                            const nlohmann::json &role_mentions) {
    Formatting f;
    if (entities.is_array())
        f.entities = entities;
    if (mentions.is_array())
        f.mentions = mentions;
    if (role_mentions.is_array())
        f.role_mentions = role_mentions;
    return f;
}

// A non-empty string "type" is required, while a missing or non-string "title" just leaves the
// title unset.
std::optional<Service> parse_service(const nlohmann::json &record) {
    if (!record.is_object())
        return std::nullopt;
    auto type = record.find("type");
    if (type == record.end() || !type->is_string() || type->get_ref<const std::string &>().empty())
        return std::nullopt;
    Service s;
    s.type = QString::fromStdString(type->get<std::string>());
    if (auto title = record.find("title"); title != record.end() && title->is_string())
        s.title = QString::fromStdString(title->get<std::string>());
    // The whole record is kept, so fields not read here stay available.
    s.record = record;
    return s;
}

// A title wins outright and the sender is then not mentioned; otherwise the result is "sender:
// type", or the bare type when the name is empty.
QString describe(const Service &service, const QString &sender_name, std::int64_t,
                 std::optional<std::int64_t>) {
    if (!service.title.isEmpty())
        return service.title;
    return sender_name.isEmpty() ? service.type : sender_name + QStringLiteral(": ") + service.type;
}

namespace {
// The length of the UTF-8 sequence that starts with b; 0 for a continuation or invalid byte.
std::size_t sequence_length(unsigned char b) {
    if (b < 0x80)
        return 1;
    if ((b & 0xE0) == 0xC0)
        return 2;
    if ((b & 0xF0) == 0xE0)
        return 3;
    if ((b & 0xF8) == 0xF0)
        return 4;
    return 0;
}
} // namespace

// Walks whole characters, counting both units. In "a😀b", UTF-16 offset 3 gives byte 5, while
// offset 2 steps from 1 to 3 and yields nullopt. An offset equal to the text's full length is
// valid.
std::optional<std::size_t> byte_offset(std::string_view utf8, std::size_t utf16_offset) {
    std::size_t bytes = 0, units = 0;
    while (units < utf16_offset) {
        if (bytes >= utf8.size())
            return std::nullopt;
        const auto n = sequence_length(static_cast<unsigned char>(utf8[bytes]));
        if (n == 0 || bytes + n > utf8.size())
            return std::nullopt;
        // A four-byte sequence encodes a character above U+FFFF, which takes two UTF-16 units;
        // shorter ones take one.
        units += n == 4 ? 2 : 1;
        bytes += n;
    }
    if (units != utf16_offset)
        return std::nullopt; // inside a surrogate pair
    return bytes;
}

// The inverse walk, driven by bytes: in "a😀b", byte 5 gives 3, while byte 3 overshoots to 5 and
// yields nullopt.
std::optional<std::size_t> utf16_offset(std::string_view utf8, std::size_t byte_offset) {
    std::size_t bytes = 0, units = 0;
    while (bytes < byte_offset) {
        if (bytes >= utf8.size())
            return std::nullopt;
        const auto n = sequence_length(static_cast<unsigned char>(utf8[bytes]));
        // Without the zero check, bytes would stop advancing and the loop would never end.
        if (n == 0 || bytes + n > utf8.size())
            return std::nullopt;
        units += n == 4 ? 2 : 1;
        bytes += n;
    }
    if (bytes != byte_offset)
        return std::nullopt; // inside a character
    return units;
}

} // namespace wemb::store::text
