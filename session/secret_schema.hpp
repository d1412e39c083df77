// The schema under which the credential store keeps the program's entries in the desktop keyring; the
// tests read and write entries under it directly.
#pragma once

#include <libsecret/secret.h>

namespace wemb::account {

const SecretSchema *credential_schema();

} // namespace wemb::account
