/*
 * Gives the views their translated texts and, when the language in force differs from the one last
 * drawn, signals through one shared notifier that each Language object passes on to its engine.
 */
#include "ui/translation.hpp"

#include "text/i18n.hpp"

#include <QQmlEngine>

#include <mutex>

namespace wemb::ui {

namespace {

// The one notifier every engine's Language singleton follows.
struct Applied : QObject {
    Q_OBJECT

public:
    quint64 revision = 0;
    // Read when the notifier is first used, so a language set before that counts as already drawn.
    i18n::Lang drawn = i18n::NOW.load();

Q_SIGNALS:
    void changed();
};

Applied &applied() {
    static Applied *one = new Applied;
    return *one;
}

} // namespace

QString tr(const char *russian) {
    const std::string_view shown = i18n::tr(russian);
    return QString::fromUtf8(shown.data(), qsizetype(shown.size()));
}

void language_applied() {
    Applied &a = applied();
    const i18n::Lang now = i18n::NOW.load();
    if (now == a.drawn)
        return;
    a.drawn = now;
    // Raised before the signal, so that bindings re-run by it read the new number.
    ++a.revision;
    Q_EMIT a.changed();
}

void register_language() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Each engine gets a Language of its own, while the revision they report is shared.
        qmlRegisterSingletonType<Language>(
            "Wemb.Language", 1, 0, "Language",
            [](QQmlEngine *, QJSEngine *) -> QObject * { return new Language; });
    });
}

Language::Language(QObject *parent) : QObject(parent) {
    connect(&applied(), &Applied::changed, this, &Language::changed);
}

quint64 Language::revision() const {
    return applied().revision;
}

QString Language::tr(const QString &russian) const {
    const std::string text = russian.toStdString();
    const std::string_view shown = i18n::tr(text);
    // The result may be the argument itself, which lives only in this call: copy it out now.
    return QString::fromUtf8(shown.data(), qsizetype(shown.size()));
}

} // namespace wemb::ui

#include "translation.moc"
