#include "ui-tools/text.hpp"

#include "base/utf8.hpp"
#include "text/utf16.hpp"

namespace wemb::store::text {

namespace {
QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
} // namespace

QString tr(std::string_view russian) {
    return q(wemb::i18n::tr(russian));
}

QString fill(std::string_view pattern, std::initializer_list<wemb::i18n::Arg> values) {
    return q(wemb::i18n::fill(wemb::i18n::tr(pattern), values));
}

bool english() {
    return wemb::i18n::NOW.load() == wemb::i18n::Lang::English;
}

Formatting parse_formatting(std::string_view text, const nlohmann::json &entities,
                            const nlohmann::json &mentions, const nlohmann::json &role_mentions) {
    return wemb::format::parse(text, entities, mentions, role_mentions);
}

std::optional<Service> parse_service(const nlohmann::json &record) {
    return wemb::service::parse(record);
}

QString describe(const Service &service, const std::optional<QString> &sender_name, std::int64_t sender_id,
                 std::optional<std::int64_t> my_id) {
    const std::optional<std::string> name =
        sender_name ? std::optional(sender_name->toStdString()) : std::nullopt;
    return q(wemb::service::describe(service, name ? std::optional<std::string_view>(*name) : std::nullopt,
                                     sender_id, my_id));
}

std::optional<std::size_t> byte_offset(std::string_view utf8, std::size_t units) {
    if (units > wemb_base::utf8::utf16_length(utf8))
        return std::nullopt;
    const auto byte = wemb::text::utf16::to_byte(utf8, units);
    // An offset inside a character was moved to its end: it counts back to another offset.
    if (wemb::text::utf16::from_byte(utf8, byte) != units)
        return std::nullopt;
    return byte;
}

std::optional<std::size_t> utf16_offset(std::string_view utf8, std::size_t byte) {
    if (byte > utf8.size())
        return std::nullopt;
    const auto units = wemb::text::utf16::from_byte(utf8, byte);
    if (wemb::text::utf16::to_byte(utf8, units) != byte)
        return std::nullopt;
    return units;
}

} // namespace wemb::store::text
