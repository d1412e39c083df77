// GLib's headers and Qt's keywords do not mix, so this file includes no Qt header.
#include "platform/appearance.hpp"

#include <gio/gio.h>

#include <string>

namespace wemb::system {

namespace {

// The string key of org.gnome.desktop.interface; empty without the schema or the key.
std::string interface_key(const char *key) {
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    if (source == nullptr)
        return {};
    GSettingsSchema *schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (schema == nullptr)
        return {};
    std::string value;
    if (g_settings_schema_has_key(schema, key)) {
        GSettings *settings = g_settings_new_full(schema, nullptr, nullptr);
        gchar *text = g_settings_get_string(settings, key);
        if (text != nullptr)
            value = text;
        g_free(text);
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return value;
}

} // namespace

bool prefers_light() {
    const std::string scheme = interface_key("color-scheme");
    if (scheme == "prefer-dark")
        return false;
    if (scheme == "prefer-light")
        return true;
    const std::string theme = interface_key("gtk-theme");
    return !(theme.size() >= 5 && theme.compare(theme.size() - 5, 5, "-dark") == 0);
}

} // namespace wemb::system
