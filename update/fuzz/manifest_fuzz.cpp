// Any update manifest: never a crash, and a release that is let through keeps every rule. The input is
// read twice: as the whole envelope, and as the release document inside an envelope signed with the
// fuzzer's own key, so that the document's rules are reached past the signature.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "base/base64.hpp"
#include "base/utf8.hpp"
#include "update/manifest.hpp"

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

struct Signer {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
    wemb_update::Key public_key{};

    Signer() {
        const unsigned char seed[32] = {7};
        key.reset(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof seed));
        require(key != nullptr);
        std::size_t length = public_key.size();
        require(EVP_PKEY_get_raw_public_key(key.get(), public_key.data(), &length) == 1);
    }

    std::string sign(std::string_view message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        require(EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1);
        unsigned char signature[64];
        std::size_t length = sizeof signature;
        require(EVP_DigestSign(ctx.get(), signature, &length,
                               reinterpret_cast<const unsigned char *>(message.data()), message.size()) == 1);
        return wemb_base::base64::encode(std::string_view(reinterpret_cast<const char *>(signature), length));
    }
};

void check(const wemb_update::Opened &opened) {
    if (!opened || !*opened)
        return;
    const auto &release = **opened;
    require(release.size > 0 && release.size <= wemb_update::kMaxInstaller);
    require(release.sha256.size() == 64);
    require(wemb_update::file_name(release.url).has_value());
    require(wemb_update::newer(release.version, "0.1.0"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const Signer signer;
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    check(wemb_update::open(input, signer.public_key, "0.1.0"));
    if (!wemb_base::utf8::valid(input))
        return 0;
    nlohmann::json envelope = {{"signed", std::string(input)}, {"signature", signer.sign(input)}};
    check(wemb_update::open(envelope.dump(), signer.public_key, "0.1.0"));
    return 0;
}
