#pragma once

// The account's own records as the account service's JSON documents give them, read tolerantly: a
// missing or mistyped member takes its default, and only where said is a record or entry dropped.
// Also the module's small rules: a device's label, the normal form of a user name, the user-name form.

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace wemb::people {

using Json = nlohmann::ordered_json;

// From the account document.
struct AccountInfo {
    QString id;
    QString full_name;
    std::optional<QString> email;
    bool has_password = false;

    // None when "user" is no object, or it lacks "id" or a string "full_name".
    static std::optional<AccountInfo> read(const Json &document);
    bool operator==(const AccountInfo &) const = default;
};

// One person of the friends document.
struct Someone {
    QString id;
    QString name;
    std::optional<QString> username;
    bool operator==(const Someone &) const = default;
};

// From the friends document.
struct Friendship {
    QString code;
    std::optional<QString> username;
    // Unix seconds from which the user name may change again.
    std::optional<std::int64_t> username_change_at;
    QList<Someone> friends;
    QList<Someone> incoming;
    QList<Someone> outgoing;

    static Friendship read(const Json &document);
    bool operator==(const Friendship &) const = default;
};

// How a session signed in; Unknown for a word the service did not use before.
enum class LoginMethod { Unknown, Email, Ulmora, Import, Device };

// One signed-in session of the account.
struct Device {
    QString id; // never empty
    bool current = false;
    LoginMethod login_method = LoginMethod::Unknown;
    std::optional<QString> platform;
    std::optional<QString> app_version;
    std::optional<QString> os_version;
    std::optional<QString> device_name;
    std::optional<QString> location_city;
    std::int64_t last_used_at = 0;

    // None unless the value is an object with a non-empty string "id".
    static std::optional<Device> read(const Json &value);
    // What lists show: the device name, else a word for the platform.
    QString title() const;
    bool operator==(const Device &) const = default;
};

// The sessions document's devices in its order; entries that are no device are left out.
QList<Device> devices(const Json &document);

// A user name or friend code as typed, in its normal form: trimmed, leading at signs removed, lower case.
QString handle(const QString &text);

// What is wrong with the form of a (normalised) user name, if anything.
std::optional<QString> problem(std::string_view name);

} // namespace wemb::people
