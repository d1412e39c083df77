#pragma once

// What the update tests share: a temporary folder, a signing key pair made by the test, signed
// manifests, and a record of what the update's logger writes.

#include "runtime/tests/support.hpp"
#include "update/manifest.hpp"

#include <spdlog/logger.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace wemb_update::testing {

using wemb_runtime::testing::TempDir;

// An Ed25519 key pair of the test's own.
class Signer {
public:
    Signer();
    ~Signer();
    Signer(const Signer &) = delete;
    Signer &operator=(const Signer &) = delete;
    const Key &key() const { return public_; }
    std::string sign(std::string_view message) const;

private:
    struct Pkey;
    std::unique_ptr<Pkey> pkey_;
    Key public_{};
};

// The ending of an installer's file name on this platform.
inline const std::string kSuffix{build::installer_suffix};

// The fields of a release document, written in this order.
struct ReleaseText {
    std::string platform{build::platform};
    std::string version = "0.2.0";
    std::string url;
    std::string sha256 = std::string(64, 'a');
    std::string size = "10"; // as JSON text, so that tests can write any number
    std::string notes;       // left out when empty
    std::string text() const;
};

// {"signed": <signed>, "signature": <signature of signed by signer>}.
std::string envelope(const Signer &signer, const std::string &signed_text);

std::string base64(std::string_view bytes);

// The SHA-256 of bytes in lower-case hex.
std::string sha256(std::string_view bytes);

std::string file_bytes(const std::filesystem::path &path);
void write_file(const std::filesystem::path &path, std::string_view bytes, bool executable = false);

// Records what one logger writes while it lives, at every level.
class LogCapture {
public:
    explicit LogCapture(spdlog::logger &logger);
    ~LogCapture();
    // "level message" lines.
    std::vector<std::string> lines() const;

private:
    class Sink;
    spdlog::logger &logger_;
    std::shared_ptr<Sink> sink_;
    int level_;
};

} // namespace wemb_update::testing
