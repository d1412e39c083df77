/*
 * Keeps text secrets in the desktop's Secret Service through libsecret and works out where a
 * server's data and credentials belong. A Server yields a Secret, which is a service and entry
 * pair; reading, storing and deleting each start with open, which checks lengths, builds the
 * lookup attributes and connects to the store. Failures come back as text in the expected's error,
 * with a locked keyring reported apart from other store failures and from a missing entry.
 */
#include "session/account.hpp"
#include "session/secret_schema.hpp"

#include "base/utf8.hpp"

#include <libsecret/secret.h>

#include <cstdlib>
#include <memory>

namespace wemb::account {

// With no schema flags, libsecret matches the schema's name along with the attributes. Changing
// the name or either attribute key would leave entries already stored unfound.
const SecretSchema *credential_schema() {
    static const SecretSchema s = {"org.wemb.desktop.Credential",
                                   SECRET_SCHEMA_NONE,
                                   {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"entry", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, {}}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

namespace {

constexpr std::string_view kComment = "wemb-desktop credential";

struct ErrorDeleter {
    void operator()(GError *e) const { g_error_free(e); }
};
using Error = std::unique_ptr<GError, ErrorDeleter>;

struct HashDeleter {
    void operator()(GHashTable *h) const { g_hash_table_unref(h); }
};

std::string unreachable(std::string_view detail) {
    return "Couldn't access platform secure storage: " + std::string(detail);
}
std::string failure(std::string_view detail) {
    return "Platform secure storage failure: " + std::string(detail);
}

// A locked collection or item: the store is there but cannot be read.
bool locked(const GError *e) {
    // A call can fail without setting an error, so null is accepted and counts as not locked.
    if (!e)
        return false;
    if (g_error_matches(e, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        return true;
    // The remote name is a fresh string, or null when the error did not come over D-Bus; it is
    // freed below in both cases.
    gchar *remote = g_dbus_error_get_remote_error(e);
    bool is = remote && std::string_view(remote) == "org.freedesktop.Secret.Error.IsLocked";
    g_free(remote);
    return is || std::string_view(e->message).find("locked") != std::string_view::npos;
}

// The fallback text serves only when the failed call left no error to quote.
std::string store_failure(const GError *e, const char *fallback) {
    if (locked(e))
        return unreachable("the keyring is locked");
    return failure(e ? e->message : fallback);
}

std::string limit_text(std::string_view item, std::size_t limit) {
    return "Attribute '" + std::string(item) + "' is longer than platform limit of " + std::to_string(limit) +
           " chars";
}

// UTF-16 code units of a UTF-8 text, or nullopt when it is not UTF-8.
std::optional<std::size_t> utf16_units(std::string_view s) {
    if (!wemb_base::utf8::valid(s))
        return std::nullopt;
    return wemb_base::utf8::utf16_length(s);
}

// The open entry: its names checked against the store's limits, its attributes, the service.
struct Opened {
    // The table has no destroy functions: its keys and values are borrowed from literals and from
    // the Secret's own strings, so an Opened must not outlive the Secret it was made from.
    std::unique_ptr<GHashTable, HashDeleter> attributes;
    std::string label;
    SecretService *service = nullptr; // owned by libsecret's shared instance
};

std::expected<Opened, std::string> open(const Secret &s) {
    // Entry "token" of service "app" gives the label "token.app". The label is what a keyring
    // shows; lookups go by the two attributes instead.
    std::string target = s.entry + "." + s.service;
    if (s.entry.size() > 513)
        return std::unexpected(limit_text("user", 513));
    if (target.size() > 32767)
        return std::unexpected(limit_text("target", 32767));
    if (kComment.size() > 256)
        return std::unexpected(limit_text("comment", 256));
    Opened o;
    o.label = std::move(target);
    o.attributes.reset(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(o.attributes.get(), const_cast<char *>("service"),
                        const_cast<char *>(s.service.c_str()));
    g_hash_table_insert(o.attributes.get(), const_cast<char *>("entry"), const_cast<char *>(s.entry.c_str()));
    GError *raw = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw);
    // Takes ownership at once, so the error is freed on every return below.
    Error err(raw);
    if (!service)
        return std::unexpected(unreachable(err ? err->message : "no Secret Service"));
    g_object_unref(service); // the shared instance stays alive inside libsecret
    o.service = service;
    return o;
}

} // namespace

// Three outcomes: the text, nullopt when no entry matches, or an error. A caller can therefore
// tell "never stored" from "cannot be read now".
std::expected<std::optional<std::string>, std::string> Secret::get() const {
    auto o = open(*this);
    if (!o)
        return std::unexpected(o.error());
    GError *raw = nullptr;
    // Locked items are listed too, so a locked keyring is told apart from a missing entry.
    GList *items = secret_service_search_sync(o->service, credential_schema(), o->attributes.get(),
                                              SECRET_SEARCH_ALL, nullptr, &raw);
    Error err(raw);
    if (err)
        return std::unexpected(store_failure(err.get(), ""));
    // Frees the list and drops its item references on every return, so item below is valid until
    // the function ends.
    std::unique_ptr<GList, void (*)(GList *)> list(items,
                                                   [](GList *l) { g_list_free_full(l, g_object_unref); });
    // Reached only without an error, so an empty list really means there is no such entry.
    if (!items)
        return std::nullopt;
    // Only the first match is read, even if several items carry the same attributes.
    auto *item = static_cast<SecretItem *>(items->data);
    if (secret_item_get_locked(item))
        return std::unexpected(unreachable("the keyring is locked"));
    // raw is still null here, as GLib requires of an error slot, because an earlier error would
    // have returned.
    if (!secret_item_load_secret_sync(item, nullptr, &raw)) {
        err.reset(raw);
        return std::unexpected(store_failure(err.get(), "cannot read the secret"));
    }
    SecretValue *value = secret_item_get_secret(item);
    if (!value)
        return std::unexpected(unreachable("the keyring is locked"));
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    std::optional<std::string> out;
    // The bytes belong to value, so they are checked and copied before it is released. The
    // explicit length keeps embedded zero bytes.
    if (wemb_base::utf8::valid(std::string_view(bytes, length)))
        out.emplace(bytes, length);
    secret_value_unref(value);
    if (!out)
        return std::unexpected(std::string("Data is not UTF-8 encoded"));
    return out;
}

std::expected<void, std::string> Secret::set(std::string_view value) const {
    // Opening comes first, so an unreachable store is reported even when the value itself would be
    // refused.
    auto o = open(*this);
    if (!o)
        return std::unexpected(o.error());
    auto units = utf16_units(value);
    if (!units)
        return std::unexpected(std::string("Data is not UTF-8 encoded"));
    // Two bytes per UTF-16 unit: 1280 ASCII characters make 2560 and pass, 1281 make 2562 and are
    // refused. A character outside the basic plane takes two units, so 640 of those fill the
    // limit.
    if (*units * 2 > 2560)
        return std::unexpected(limit_text("password encoded as UTF-16", 2560));
    // Copies the value with its explicit length, since a string_view need not end in a zero byte.
    SecretValue *secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
    GError *raw = nullptr;
    // An item in the default collection with the same attributes is updated rather than
    // duplicated, so setting twice leaves the later value.
    gboolean ok =
        secret_service_store_sync(o->service, credential_schema(), o->attributes.get(),
                                  SECRET_COLLECTION_DEFAULT, o->label.c_str(), secret, nullptr, &raw);
    secret_value_unref(secret);
    Error err(raw);
    if (!ok)
        return std::unexpected(store_failure(err.get(), "cannot store the secret"));
    return {};
}

std::expected<void, std::string> Secret::clear() const {
    auto o = open(*this);
    if (!o)
        return std::unexpected(o.error());
    GError *raw = nullptr;
    // Locked items are listed too: the service's own clear skips them and still reports success, which
    // would leave a token or a key behind a sign-out that says it is done.
    GList *items = secret_service_search_sync(o->service, credential_schema(), o->attributes.get(),
                                              SECRET_SEARCH_ALL, nullptr, &raw);
    Error err(raw);
    if (err)
        return std::unexpected(store_failure(err.get(), ""));
    std::unique_ptr<GList, void (*)(GList *)> list(items,
                                                   [](GList *l) { g_list_free_full(l, g_object_unref); });
    // A full pass before any deletion: one locked item refuses the whole call while every match is
    // still in place.
    for (GList *l = items; l; l = l->next) {
        if (secret_item_get_locked(static_cast<SecretItem *>(l->data)))
            return std::unexpected(unreachable("the keyring is locked"));
    }
    for (GList *l = items; l; l = l->next) {
        // Stops at the first failure; items deleted before it stay deleted, and a repeated call
        // goes on with what is left.
        if (!secret_item_delete_sync(static_cast<SecretItem *>(l->data), nullptr, &raw)) {
            err.reset(raw);
            return std::unexpected(store_failure(err.get(), "cannot delete the secret"));
        }
    }
    return {}; // nothing to delete counts as deleted
}

// Only builds the path; nothing is created on disk. Unset, empty and relative variables are passed
// over: with XDG_DATA_HOME "data" and HOME "/home/u" the base is "/home/u/.local/share".
std::expected<std::filesystem::path, std::string> Server::folder() const {
    std::filesystem::path base;
    const char *data = std::getenv("XDG_DATA_HOME");
    const char *home = std::getenv("HOME");
    if (data && *data && std::filesystem::path(data).is_absolute())
        base = data;
    else if (home && *home && std::filesystem::path(home).is_absolute())
        base = std::filesystem::path(home) / ".local" / "share";
    else
        return std::unexpected(std::string("Не удалось найти папку данных"));
    auto folder = base / "Wemb";
    // A named server gets a subfolder of its own, while the unnamed one uses "Wemb" itself.
    if (server_name)
        folder /= *server_name;
    return folder;
}

// The name separates credentials as it does folders: server "x" uses the service kService followed
// by "/x", so the same entry on two servers stays two secrets.
Secret Server::secret(std::string entry) const {
    return Secret(server_name ? std::string(kService) + "/" + *server_name : std::string(kService),
                  std::move(entry));
}

} // namespace wemb::account
