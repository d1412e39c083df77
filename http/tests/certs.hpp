#pragma once

// Test certificates made at run time: a CA and server certificates it signs, all in PEM.

#include <string>
#include <vector>

namespace wemb_http::testing {

struct KeyPair {
    std::string cert_pem;
    std::string key_pem;
};

// A self-signed CA.
KeyPair make_ca(const std::string &name);

// A server certificate for the given DNS names and IP addresses, signed by `ca`, valid from
// `from_s` to `until_s` seconds from now.
KeyPair make_server_cert(const KeyPair &ca, const std::vector<std::string> &dns,
                         const std::vector<std::string> &ips, long from_s = -3600, long until_s = 86400);

// Writes text to a file of this process's temporary folder, which goes when the process exits, and
// returns its path.
std::string write_temp(const std::string &name, const std::string &text);

} // namespace wemb_http::testing
