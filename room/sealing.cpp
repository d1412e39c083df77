/*
 * Encrypts media frames with AES-256-GCM through OpenSSL and opens them again, carrying in a
 * trailer what the receiver needs to do so. FrameSealer holds the nonce state and numbers its
 * frames; open_frame reads the trailer back, asks the KeyProvider for the key and returns
 * plaintext once the tag has matched. Replays are a separate step: open_frame does not consult
 * ReplayWindow, so a caller opens the frame first and then passes sealed_index and sealed_counter
 * to accept.
 */
#include "room/sealing.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace wemb_room {
namespace {

struct CipherFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

const auto *u8(std::string_view text) {
    return reinterpret_cast<const unsigned char *>(text.data());
}

} // namespace

FrameSealer::FrameSealer() {
    RAND_bytes(prefix_.data(), int(prefix_.size()));
}

std::expected<std::vector<std::uint8_t>, RoomError> FrameSealer::seal(std::span<const std::uint8_t> frame,
                                                                      std::span<const std::uint8_t> key,
                                                                      std::uint32_t index,
                                                                      std::string_view bound) {
    // The index must fit the single trailer byte. A refusal here uses up no count.
    if (key.size() != 32 || index > 255)
        return std::unexpected(RoomError{"no usable frame key"});
    std::array<std::uint8_t, kSealNonce> nonce{};
    std::copy(prefix_.begin(), prefix_.end(), nonce.begin());
    // Advanced before encrypting, so a failed attempt still spends its count and the next frame
    // gets another nonce.
    const auto n = counter_++;
    // Highest byte first, the order sealed_counter reads: count 258 ends in the bytes 1, 2.
    for (int i = 0; i < 8; ++i)
        nonce[4 + i] = std::uint8_t(n >> (56 - 8 * i));

    // GCM keeps the length: a 100-byte frame gives 129 bytes, with ciphertext at 0 to 99, tag at
    // 100, nonce at 116 and index at 128.
    std::vector<std::uint8_t> out(frame.size() + kSealOverhead);
    Cipher c(EVP_CIPHER_CTX_new());
    int len = 0;
    // The order matters: `bound` goes in with no output buffer, which makes it authenticated data,
    // before the frame itself, and the tag can be fetched only after the final call. The nonce has
    // GCM's default length, so none is set.
    const bool ok =
        c && EVP_EncryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) &&
        EVP_EncryptUpdate(c.get(), nullptr, &len, u8(bound), int(bound.size())) &&
        EVP_EncryptUpdate(c.get(), out.data(), &len, frame.data(), int(frame.size())) &&
        EVP_EncryptFinal_ex(c.get(), out.data() + len, &len) &&
        EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_GET_TAG, int(kSealTag), out.data() + frame.size());
    if (!ok)
        return std::unexpected(RoomError{"frame encryption failed"});
    std::copy(nonce.begin(), nonce.end(), out.begin() + std::ptrdiff_t(frame.size() + kSealTag));
    out.back() = std::uint8_t(index);
    return out;
}

std::optional<std::uint32_t> sealed_index(std::span<const std::uint8_t> sealed) {
    if (sealed.size() < kSealOverhead)
        return std::nullopt;
    return sealed.back();
}

std::optional<std::uint64_t> sealed_counter(std::span<const std::uint8_t> sealed) {
    if (sealed.size() < kSealOverhead)
        return std::nullopt;
    // The nonce's last eight bytes, after its prefix.
    const auto *counter = sealed.data() + sealed.size() - 1 - 8;
    std::uint64_t n = 0;
    for (int i = 0; i < 8; ++i)
        n = (n << 8) | counter[i];
    return n;
}

bool ReplayWindow::accept(std::uint32_t index, std::uint64_t counter) {
    auto [it, fresh] = keys_.try_emplace(index);
    auto &seen = it->second;
    // The first frame under an index is taken whatever its count, so a receiver may start midway
    // through a track.
    if (fresh) {
        seen.highest = counter;
        return true;
    }
    if (counter > seen.highest) {
        // The old highest moves into the window, `ahead` places down with those below it.
        const auto ahead = counter - seen.highest;
        // With highest 10, count 13 is 3 ahead: the bits move up 3 and bit 2 now stands for 10. At
        // exactly 64 ahead only the old highest remains, as bit 63; shifting a 64-bit value by 64
        // would be undefined.
        if (ahead > kWindow)
            seen.below = 0;
        else
            seen.below = (ahead == kWindow ? 0 : seen.below << ahead) | std::uint64_t(1) << (ahead - 1);
        seen.highest = counter;
        return true;
    }
    if (counter == seen.highest)
        return false;
    // Cannot wrap, as the count is below the highest here. With highest 13, count 10 gives bit 2.
    const auto behind = seen.highest - counter - 1;
    if (behind >= kWindow)
        return false;
    const auto bit = std::uint64_t(1) << behind;
    if (seen.below & bit)
        return false;
    seen.below |= bit;
    return true;
}

std::expected<std::vector<std::uint8_t>, OpenError> open_frame(std::span<const std::uint8_t> sealed,
                                                               const KeyProvider &keys,
                                                               const std::string &sender,
                                                               std::string_view bound) {
    const auto index = sealed_index(sealed);
    if (!index)
        return std::unexpected(OpenError::DecryptionFailed);
    const auto key = keys.key(sender, *index);
    // A key of the wrong length is reported as missing, not as a failed decryption.
    if (!key || key->size() != 32)
        return std::unexpected(OpenError::MissingKey);
    // Cannot underflow: sealed_index has already turned away anything shorter than the trailer.
    const std::size_t body = sealed.size() - kSealOverhead;
    const std::uint8_t *tag = sealed.data() + body;
    const std::uint8_t *nonce = tag + kSealTag;
    std::vector<std::uint8_t> out(body);
    Cipher c(EVP_CIPHER_CTX_new());
    int len = 0;
    // The tag is set before the final call, which compares it. Until that succeeds `out` holds
    // unverified plaintext, so it is returned only when `ok`; a different `bound` fails here too.
    const bool ok =
        c && EVP_DecryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) &&
        EVP_DecryptUpdate(c.get(), nullptr, &len, u8(bound), int(bound.size())) &&
        EVP_DecryptUpdate(c.get(), out.data(), &len, sealed.data(), int(body)) &&
        EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_TAG, int(kSealTag), const_cast<std::uint8_t *>(tag)) &&
        EVP_DecryptFinal_ex(c.get(), out.data() + len, &len) > 0;
    if (!ok)
        return std::unexpected(OpenError::DecryptionFailed);
    return out;
}

} // namespace wemb_room
