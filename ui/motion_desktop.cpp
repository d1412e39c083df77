// The desktop's animation switch: GNOME's (and most GTK desktops') "enable-animations" key, read
// through GSettings. GLib's headers and Qt's keywords do not mix, so this file includes no Qt header.
#include <gio/gio.h>

namespace wemb::ui {

bool desktop_animations() {
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    if (source == nullptr)
        return true;
    GSettingsSchema *schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (schema == nullptr)
        return true;
    bool on = true;
    if (g_settings_schema_has_key(schema, "enable-animations")) {
        GSettings *settings = g_settings_new_full(schema, nullptr, nullptr);
        on = g_settings_get_boolean(settings, "enable-animations") != FALSE;
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return on;
}

} // namespace wemb::ui
