// The text services the store uses: translation with placeholders, formatted text and service records.
// These are small stand-ins kept in this one place until the text module offers them; the store calls
// nothing else, so moving over is one change here.
#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace wemb::store::text {

enum class Language { Russian, English };

// The interface language the translations follow (Russian at start).
Language language();
void set_language(Language language);

// The text to show for a Russian interface text.
QString tr(std::string_view russian);

// The text with every "{name}" replaced by its value.
QString fill(QString text, const std::vector<std::pair<QString, QString>> &values);

// A message text with its formatting arrays as the server sent them.
struct Formatting {
    nlohmann::json entities = nlohmann::json::array();
    nlohmann::json mentions = nlohmann::json::array();
    nlohmann::json role_mentions = nlohmann::json::array();
    bool operator==(const Formatting &) const = default;
};
// Arrays that are not arrays count as empty.
Formatting parse_formatting(const nlohmann::json &entities, const nlohmann::json &mentions,
                            const nlohmann::json &role_mentions);

// A service record of a group message or a call: none unless "type" is a non-empty string.
struct Service {
    QString type;
    QString title;
    nlohmann::json record;
    bool operator==(const Service &) const = default;
};
std::optional<Service> parse_service(const nlohmann::json &record);
// The preview sentence of a service record.
QString describe(const Service &service, const QString &sender_name, std::int64_t sender_id,
                 std::optional<std::int64_t> my_id);

// UTF-16 offsets and byte offsets of a UTF-8 text; an offset inside a character gives none.
std::optional<std::size_t> byte_offset(std::string_view utf8, std::size_t utf16_offset);
std::optional<std::size_t> utf16_offset(std::string_view utf8, std::size_t byte_offset);

} // namespace wemb::store::text
