#pragma once

// What the session needs of the account's store entity: how it is opened from an account's folder and
// key (or from the demo's scratch folder), and what it hands back when the account is wiped.

#include "chat-core/core.hpp"
#include "session/accounts.hpp"
#include "store/key.hpp"

#include <QObject>
#include <QString>

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace wemb::session {

// What a store is opened from.
struct AccountSource {
    std::filesystem::path folder; // the server's data folder
    std::string account;
    wemb_session::Accounts accounts;
    wemb_store::Key key;
    bool custom_server = false;
};
struct DemoSource {
    std::filesystem::path scratch;
};
using Source = std::variant<AccountSource, DemoSource>;

// What a store hands back, once, while its account's chat core is open.
struct Closing {
    wemb_core::chat::ChatCore core;
    std::filesystem::path folder;
    wemb_store::Key key;
    bool custom_server = false;
};

// The account's store entity as the session holds it.
class AccountStore : public QObject {
public:
    using QObject::QObject;
    // Lets go of the account's state in one update (players, pictures, the chat core handle, the
    // process-wide key and colour caches, the unit-signal channel) and hands over the Closing if the
    // core is open; afterwards the store has none.
    virtual std::optional<Closing> release() = 0;
};

// Creates the store entity for a source and the user's full name; it opens the chat core on its own.
using StoreFactory = std::function<std::shared_ptr<AccountStore>(Source source, QString full_name)>;

} // namespace wemb::session

namespace wemb::bridge {

// Stops the account's chat core, waits for it to let go of the database, then deletes the account's
// media cache, database files and outbox folder, and the account folder once it is empty. True when the
// core closed its database in time and the database and outbox are gone.
boost::asio::awaitable<bool> destroy(session::Closing closing, std::string account);

} // namespace wemb::bridge
