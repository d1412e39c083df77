#include "ui/translation.hpp"

#include "text/i18n.hpp"

namespace wemb::ui {

QString tr(const char *russian) {
    const std::string_view shown = i18n::tr(russian);
    return QString::fromUtf8(shown.data(), qsizetype(shown.size()));
}

QString I18n::tr(const QString &russian) const {
    const std::string text = russian.toStdString();
    const std::string_view shown = i18n::tr(text);
    // The result may be the argument itself, which lives only in this call: copy it out now.
    return QString::fromUtf8(shown.data(), qsizetype(shown.size()));
}

} // namespace wemb::ui
