/*
 * Turns a StoreError into display text by visiting its cause.
 */
#include "store/error.hpp"

#include "base/overloaded.hpp"

namespace wemb_store {

// The visitor needs a branch for each alternative of Cause, or it does not compile. Database and
// Corrupt texts get a prefix, so "disk full" becomes "database: disk full", while an Io text is
// shown as it is.
std::string StoreError::message() const {
    return std::visit(
        wemb_base::Overloaded{
            [](const error::WrongKey &) { return std::string("the database does not open with this key"); },
            [](const error::MigrationChanged &e) {
                return fmt::format("migration {} differs from the one that was applied", e.version);
            },
            [](const error::NewerCore &e) {
                return fmt::format("the database is of a newer core (migration {})", e.version);
            },
            [](const error::Database &e) { return "database: " + e.text; },
            [](const error::Io &e) { return e.text; },
            [](const error::Corrupt &e) { return "corrupt data: " + e.text; },
        },
        cause_);
}

} // namespace wemb_store
