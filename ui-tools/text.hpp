// The store's use of the text module, in the UI framework's strings: translation with placeholders,
// formatted text and service records, and UTF-16 offsets that drop a position inside a character.
#pragma once

#include "text/format.hpp"
#include "text/i18n.hpp"
#include "text/service.hpp"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace wemb::store::text {

using Formatting = wemb::format::Formatting;
using Service = wemb::service::Service;

// The text to show for a Russian interface text.
QString tr(std::string_view russian);
// A translated pattern with its placeholders filled.
QString fill(std::string_view pattern, std::initializer_list<wemb::i18n::Arg> values);
bool english();

// Arrays that are not arrays count as empty.
Formatting parse_formatting(std::string_view text, const nlohmann::json &entities,
                            const nlohmann::json &mentions, const nlohmann::json &role_mentions);
std::optional<Service> parse_service(const nlohmann::json &record);
QString describe(const Service &service, const std::optional<QString> &sender_name, std::int64_t sender_id,
                 std::optional<std::int64_t> my_id);

// The byte offset of a UTF-16 offset; none inside a character or beyond the text.
std::optional<std::size_t> byte_offset(std::string_view utf8, std::size_t utf16_offset);
// The UTF-16 offset of a byte offset; none inside a character or beyond the text.
std::optional<std::size_t> utf16_offset(std::string_view utf8, std::size_t byte_offset);

} // namespace wemb::store::text
