pragma Singleton
import QtQuick
import Wemb.Language

// The views' translation: I18n.tr takes the Russian text. Reading the language's revision ties a binding
// to the interface language, so that it re-runs when the language changes.
QtObject {
    function tr(russian) {
        const revision = Language.revision
        return Language.tr(russian)
    }
}
