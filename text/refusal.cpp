#include "text/refusal.hpp"

#include "text/i18n.hpp"

namespace wemb::i18n {

namespace {

// Cyrillic letters are two bytes in UTF-8 that lead with 0xD0 to 0xD3.
bool russian(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0xD0 && byte <= 0xD3) {
            return true;
        }
    }
    return false;
}

std::string_view by_code(std::int32_t code) {
    switch (code) {
    case 401:
        return tr("Войдите снова.");
    case 403:
        return tr("Недостаточно прав.");
    case 404:
        return tr("Не найдено.");
    case 409:
        return tr("Это уже изменилось. Обновите и попробуйте снова.");
    case 413:
        return tr("Слишком большой объём.");
    case 429:
        return tr("Слишком много запросов. Попробуйте позже.");
    default:
        return {};
    }
}

} // namespace

std::string refusal(std::int32_t code, std::string_view message) {
    if (message.empty() || NOW.load() == Lang::Russian || !russian(message)) {
        return std::string(message);
    }
    if (const auto found = english().find(message); found != english().end()) {
        return found->second;
    }
    return std::string(by_code(code));
}

} // namespace wemb::i18n
