/*
 * Holds the fixed choices behind the form parts, turns the report reasons into the maps QML reads,
 * and passes toast texts to the window's root item.
 */
#include "ui/parts.hpp"

#include <QVariantMap>

#include "ui/root.hpp"
#include "ui/translation.hpp"

namespace wemb::parts {

// Dividing by 40.0 keeps the fraction: 35 gives 0.875 and 50 gives 1.25, where whole-number
// division would give 0 and 1.
std::optional<double> text_scale(int value) {
    switch (value) {
    case 35:
    case 40:
    case 45:
    case 50:
        return value / 40.0;
    default:
        return std::nullopt;
    }
}

std::vector<Reason> report_reasons() {
    return {
        {"spam", ui::tr("Спам")},          {"fraud", ui::tr("Обман или сбор паролей")},
        {"abuse", ui::tr("Оскорбления")},  {"age", ui::tr("Не для всех возрастов")},
        {"illegal", ui::tr("Незаконное")}, {"other", ui::tr("Другое")},
    };
}

} // namespace wemb::parts

namespace wemb::ui {

// A window without a root item shows nothing, and the text is dropped.
void told(const QString &text, QQuickWindow &window) {
    if (auto *root = RootItem::of(&window))
        root->toasts()->push(text);
}

QVariantList Parts::reportReasons() const {
    QVariantList out;
    for (const auto &reason : parts::report_reasons())
        out << QVariantMap{{QStringLiteral("id"), QString::fromLatin1(reason.id)},
                           {QStringLiteral("label"), reason.label}};
    return out;
}

} // namespace wemb::ui
