pragma Singleton
import QtQuick
import Wemb.Ui

// The theme for views: colours by role, rem sizes, the UI font. Reading through these functions ties a
// binding to the scale and the variant, so it re-runs when the settings change them.
QtObject {
    readonly property Colors colors: ThemeState.colors
    readonly property bool light: ThemeState.light
    readonly property real scale: ThemeState.scale
    readonly property real remPixels: ThemeState.remPixels
    readonly property string fontFamily: ThemeState.fontFamily
    readonly property color switchTrack: ThemeState.switchTrack

    function rem(x) { return x * ThemeState.remPixels }
    function personAt(index) {
        const light = ThemeState.light
        return ThemeState.personAt(index)
    }
    function personShade(index, deep) {
        const light = ThemeState.light
        return ThemeState.personShade(index, deep)
    }
    function alpha(c, opacity) { return ThemeState.alpha(c, opacity) }
    function initials(name) { return ThemeState.initials(name) }
    // A Label's size and colour of its TextRole, and the whole font for the other texts (inputs,
    // emoji and styled texts), whose emoji then come in colour. A font cuts a fractional size where
    // font.pixelSize rounds it: rounded here, both draw a role alike at every text size.
    function textSize(role) { return rem(ThemeState.textRem(role)) }
    function textFont(role) {
        return ThemeState.font(Math.round(textSize(role)), ThemeState.textWeight(role))
    }
    function textColor(role) {
        const light = ThemeState.light
        return ThemeState.textColor(role)
    }
    function setScale(scale) { ThemeState.scale = scale }
    function setLight(light) { ThemeState.light = light }
}
