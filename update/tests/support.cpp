/*
 * Provides the signing, manifest, file and logging helpers that the update tests build on. A
 * Signer makes a fresh key pair; envelope() signs a release text with it and wraps both in the
 * outer JSON, ready for open(). sha256() feeds memory through the updater's own streaming digest.
 * LogCapture hooks a sink into an existing logger for its lifetime and puts the logger back
 * afterwards.
 */
#include "update/tests/support.hpp"

#include "base/base64.hpp"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <spdlog/sinks/base_sink.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace wemb_update::testing {

// Owns the OpenSSL key. EVP_PKEY_free accepts null, so destruction also works when key generation
// failed.
struct Signer::Pkey {
    EVP_PKEY *key = nullptr;
    ~Pkey() { EVP_PKEY_free(key); }
};

Signer::Signer() : pkey_(std::make_unique<Pkey>()) {
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &pkey_->key) != 1)
        throw std::runtime_error("Ed25519 key generation");
    EVP_PKEY_CTX_free(ctx);
    std::size_t length = public_.size();
    if (EVP_PKEY_get_raw_public_key(pkey_->key, public_.data(), &length) != 1 || length != public_.size())
        throw std::runtime_error("Ed25519 public key");
}

// Defined here because the unique_ptr can only delete Pkey where that type is complete.
Signer::~Signer() = default;

std::string Signer::sign(std::string_view message) const {
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    std::string out(64, '\0');
    std::size_t length = out.size();
    // Ed25519 hashes internally, so no digest is named and the whole message goes in with a single
    // call. The signature is 64 bytes long.
    if (EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, pkey_->key) != 1 ||
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(out.data()), &length,
                       reinterpret_cast<const unsigned char *>(message.data()), message.size()) != 1)
        throw std::runtime_error("Ed25519 signature");
    EVP_MD_CTX_free(ctx);
    return out;
}

// The strings are escaped by the JSON library, but size is pasted in as it stands, so "10.0",
// "-10" or a quoted "10" reach the parser unchanged.
std::string ReleaseText::text() const {
    std::string out = "{\"platform\":" + nlohmann::json(platform).dump() +
                      ",\"version\":" + nlohmann::json(version).dump() +
                      ",\"url\":" + nlohmann::json(url).dump() +
                      ",\"sha256\":" + nlohmann::json(sha256).dump() + ",\"size\":" + size;
    if (!notes.empty())
        out += ",\"notes\":" + nlohmann::json(notes).dump();
    return out + "}";
}

std::string base64(std::string_view bytes) {
    return wemb_base::base64::encode(bytes);
}

std::string envelope(const Signer &signer, const std::string &signed_text) {
    nlohmann::ordered_json j;
    // The release goes in as a JSON string, not as an object, so parsing the envelope gives back
    // the exact bytes that were signed.
    j["signed"] = signed_text;
    j["signature"] = base64(signer.sign(signed_text));
    return j.dump();
}

std::string sha256(std::string_view bytes) {
    std::string text(bytes);
    auto d =
        wemb_update::digest([&text, at = std::size_t{0}](
                                std::span<char> into) mutable -> std::expected<std::size_t, std::string> {
            // Copies at most what is left; when at reaches the end this is 0, which ends the
            // digest.
            std::size_t n = std::min(into.size(), text.size() - at);
            std::copy_n(text.data() + at, n, into.data());
            at += n;
            return n;
        });
    return d ? d->sha256 : std::string();
}

std::string file_bytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const std::filesystem::path &path, std::string_view bytes, bool executable) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ::chmod(path.c_str(), executable ? 0700 : 0600);
}

class LogCapture::Sink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> lines() {
        // base_sink holds this same mutex while it calls sink_it_, so the copy cannot catch the
        // list in the middle of a push.
        std::lock_guard lock(mutex_);
        return lines_;
    }

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override {
        // spdlog spells this level "warning"; the captured lines use "warn".
        auto level = msg.level == spdlog::level::warn
                         ? std::string_view("warn")
                         : std::string_view(spdlog::level::to_string_view(msg.level).data(),
                                            spdlog::level::to_string_view(msg.level).size());
        lines_.push_back(std::string(level) + " " + std::string(msg.payload.data(), msg.payload.size()));
    }
    void flush_() override {}

private:
    std::vector<std::string> lines_;
};

LogCapture::LogCapture(spdlog::logger &logger)
    : logger_(logger), sink_(std::make_shared<Sink>()), level_(logger.level()) {
    logger_.sinks().push_back(sink_);
    // At trace level the logger filters nothing out, so messages below its usual level are
    // recorded too.
    logger_.set_level(spdlog::level::trace);
}

LogCapture::~LogCapture() {
    // Shared pointers compare by address, so this removes the capture's own sink and leaves the
    // others. The logger must outlive the capture.
    std::erase(logger_.sinks(), std::shared_ptr<spdlog::sinks::sink>(sink_));
    logger_.set_level(static_cast<spdlog::level::level_enum>(level_));
}

std::vector<std::string> LogCapture::lines() const {
    return sink_->lines();
}

} // namespace wemb_update::testing
