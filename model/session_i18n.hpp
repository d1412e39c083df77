#pragma once

// The translation of interface texts, as the UI framework's text.

#include "text/i18n.hpp"

#include <QString>

#include <string_view>

namespace wemb::model_text {

using wemb::i18n::fill;
using wemb::i18n::tr;

// A text (a translated one, as tr gives it) as the UI framework's text.
inline QString qstr(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace wemb::model_text
