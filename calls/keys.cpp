#include "calls/keys.hpp"

#include <algorithm>
#include <charconv>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "base/base64.hpp"
#include "media/crypto.hpp"

namespace wemb_calls {

namespace {

constexpr std::size_t nonce_size = 12;
constexpr std::size_t tag_size = 16;

struct PkeyFree {
    void operator()(EVP_PKEY *pkey) const { EVP_PKEY_free(pkey); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX *ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// The private key with its bits set as X25519 uses it; the copy is wiped with the Secret.
Pkey private_key(std::span<const std::uint8_t, 32> scalar) {
    Secret clamped(scalar);
    auto bytes = clamped.mutable_bytes();
    bytes[0] &= 0xF8;
    bytes[31] &= 0x3F;
    bytes[31] |= 0x40;
    return Pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes.data(), bytes.size()));
}

KeyResult<Secret> agree(EVP_PKEY *own, std::span<const std::uint8_t> peer_public) {
    if (own == nullptr || peer_public.size() != public_size) {
        return std::unexpected(KeyError::Key);
    }
    Pkey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer_public.data(), peer_public.size()));
    PkeyCtx ctx(EVP_PKEY_CTX_new(own, nullptr));
    Secret shared;
    std::size_t length = shared.bytes().size();
    // OpenSSL refuses an all-zero agreement itself; the check below holds whatever the library does.
    if (peer == nullptr || ctx == nullptr || EVP_PKEY_derive_init(ctx.get()) != 1 ||
        EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
        EVP_PKEY_derive(ctx.get(), shared.mutable_bytes().data(), &length) != 1 || length != 32) {
        return std::unexpected(KeyError::Key);
    }
    static constexpr std::array<std::uint8_t, 32> zeros{};
    if (CRYPTO_memcmp(shared.bytes().data(), zeros.data(), zeros.size()) == 0) {
        return std::unexpected(KeyError::Key);
    }
    return shared;
}

// call "|" sender "|" recipient "|" slot.
std::string associated_data(std::string_view call, std::string_view from, std::string_view to,
                            std::uint32_t index) {
    std::string out;
    out.reserve(call.size() + from.size() + to.size() + 14);
    out.append(call).append("|").append(from).append("|").append(to).append("|").append(
        std::to_string(index));
    return out;
}

KeyResult<void> draw(std::span<std::uint8_t> out) {
    if (!wemb_media::random_bytes(out)) {
        return std::unexpected(KeyError::Random);
    }
    return {};
}

} // namespace

KeyResult<Secret> x25519(std::span<const std::uint8_t, 32> scalar, std::span<const std::uint8_t> u) {
    Pkey own = private_key(scalar);
    return agree(own.get(), u);
}

void CallKeys::Pkey::operator()(void *pkey) const {
    EVP_PKEY_free(static_cast<EVP_PKEY *>(pkey));
}

CallKeys::~CallKeys() = default;

KeyResult<CallKeys> CallKeys::create(std::string call, std::string identity) {
    Secret secret;
    Secret key;
    if (auto ok = draw(secret.mutable_bytes()); !ok) {
        return std::unexpected(ok.error());
    }
    if (auto ok = draw(key.mutable_bytes()); !ok) {
        return std::unexpected(ok.error());
    }
    return with_secret(std::move(call), std::move(identity), secret.bytes(), key.bytes());
}

KeyResult<CallKeys> CallKeys::with_secret(std::string call, std::string identity,
                                          std::span<const std::uint8_t, 32> secret,
                                          std::span<const std::uint8_t, 32> key) {
    CallKeys keys;
    keys.call_ = std::move(call);
    keys.identity_ = std::move(identity);
    keys.secret_ = Secret(secret);
    keys.key_ = Secret(key);
    auto own = private_key(secret);
    std::size_t length = keys.public_.size();
    if (own == nullptr || EVP_PKEY_get_raw_public_key(own.get(), keys.public_.data(), &length) != 1 ||
        length != public_size) {
        return std::unexpected(KeyError::Key);
    }
    keys.own_.reset(own.release());
    return keys;
}

std::string CallKeys::commitment() const {
    return wemb_calls::commitment(public_);
}

KeyResult<Secret> CallKeys::channel(std::string_view from, std::string_view to,
                                    std::span<const std::uint8_t> peer_public) const {
    auto shared = agree(static_cast<EVP_PKEY *>(own_.get()), peer_public);
    if (!shared) {
        return std::unexpected(shared.error());
    }
    std::string info;
    info.reserve(frame_key_label.size() + from.size() + to.size() + 2);
    info.append(frame_key_label).append("|").append(from).append("|").append(to);
    Secret out;
    if (!wemb_media::crypto::hkdf_sha256(shared->bytes(), bytes_of(call_), bytes_of(info),
                                         out.mutable_bytes())) {
        return std::unexpected(KeyError::Key);
    }
    return out;
}

KeyResult<Secret> CallKeys::agreed(Channels &channels, std::string_view peer, std::string_view from,
                                   std::string_view to, std::span<const std::uint8_t> peer_public) const {
    const auto found = channels.find(peer);
    if (found != channels.end() && std::equal(peer_public.begin(), peer_public.end(),
                                              found->second.peer.begin(), found->second.peer.end())) {
        return found->second.key;
    }
    auto key = channel(from, to, peer_public);
    if (!key) {
        return key;
    }
    Channel entry{{}, *key};
    std::copy(peer_public.begin(), peer_public.end(), entry.peer.begin());
    channels.insert_or_assign(std::string(peer), std::move(entry));
    return key;
}

KeyResult<Bytes> CallKeys::seal(std::string_view to, std::span<const std::uint8_t> to_public) const {
    Bytes out(sealed_size);
    const auto whole = std::span(out);
    if (auto ok = draw(whole.first(nonce_size)); !ok) {
        return std::unexpected(ok.error());
    }
    auto cipher_key = agreed(sending_, to, identity_, to, to_public);
    if (!cipher_key) {
        return std::unexpected(cipher_key.error());
    }
    const std::string aad = associated_data(call_, identity_, to, index_);
    std::copy(key_.bytes().begin(), key_.bytes().end(), out.begin() + nonce_size);
    wemb_media::crypto::Gcm gcm;
    if (!gcm.init(true, cipher_key->bytes()) ||
        !gcm.seal(whole.first<nonce_size>(), whole.subspan(nonce_size, 32), whole.last<tag_size>(),
                  bytes_of(aad))) {
        OPENSSL_cleanse(out.data(), out.size());
        return std::unexpected(KeyError::Key);
    }
    return out;
}

KeyResult<void> CallKeys::prepare(std::string_view to, std::span<const std::uint8_t> to_public) const {
    if (auto key = agreed(sending_, to, identity_, to, to_public); !key) {
        return std::unexpected(key.error());
    }
    return {};
}

KeyResult<Secret> CallKeys::open(std::span<const std::uint8_t> sealed, std::string_view from,
                                 std::span<const std::uint8_t> from_public, std::uint32_t index) const {
    // A slot outside the sixteen can be no sender's: refused before any work.
    if (sealed.size() < nonce_size + tag_size || index >= slots) {
        return std::unexpected(KeyError::Box);
    }
    auto cipher_key = agreed(receiving_, from, from, identity_, from_public);
    if (!cipher_key) {
        return std::unexpected(cipher_key.error());
    }
    const std::string aad = associated_data(call_, from, identity_, index);
    const auto text = sealed.subspan(nonce_size, sealed.size() - nonce_size - tag_size);
    std::vector<std::uint8_t> plain(text.size());
    wemb_media::crypto::Gcm gcm;
    const bool opened =
        gcm.init(false, cipher_key->bytes()) &&
        gcm.open(sealed.first<nonce_size>(), text, plain, sealed.last<tag_size>(), bytes_of(aad));
    if (!opened || sealed.size() != sealed_size) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::unexpected(KeyError::Box);
    }
    Secret key(std::span<const std::uint8_t, 32>(plain.data(), 32));
    OPENSSL_cleanse(plain.data(), plain.size());
    return key;
}

KeyResult<void> CallKeys::rotate() {
    Secret fresh;
    if (auto ok = draw(fresh.mutable_bytes()); !ok) {
        return ok;
    }
    key_ = std::move(fresh);
    index_ = (index_ + 1) & (slots - 1);
    return {};
}

std::string commitment(std::span<const std::uint8_t> bytes) {
    auto digest = wemb_media::Sha256::of(bytes);
    // SHA-256 fails only when OpenSSL cannot make a context; a commitment to nothing then matches no key.
    return digest ? wemb_base::base64::encode(*digest) : std::string();
}

namespace {

// Sixty-four entries; 54 has no variation selector.
constexpr std::array<std::string_view, 64> emoji_table = {
    "\U0001F436", "\U0001F431",   "\U0001F98A",   "\U0001F43B",   "\U0001F43C",   "\U0001F428",
    "\U0001F42F", "\U0001F981",   "\U0001F42E",   "\U0001F437",   "\U0001F438",   "\U0001F435",
    "\U0001F414", "\U0001F427",   "\U0001F426",   "\U0001F989",   "\U0001F434",   "\U0001F984",
    "\U0001F41D", "\U0001F98B",   "\U0001F422",   "\U0001F419",   "\U0001F42C",   "\U0001F433",
    "\U0001F335", "\U0001F332",   "\U0001F340",   "\U0001F33B",   "\U0001F319",   "\u2B50\uFE0F",
    "\U0001F525", "\u2744\uFE0F", "\U0001F308",   "\u2600\uFE0F", "\U0001F34E",   "\U0001F34B",
    "\U0001F349", "\U0001F347",   "\U0001F353",   "\U0001F352",   "\U0001F351",   "\U0001F955",
    "\U0001F33D", "\U0001F344",   "\U0001F381",   "\U0001F388",   "\u26BD\uFE0F", "\U0001F3C0",
    "\U0001F3B8", "\U0001F3B9",   "\U0001F680",   "\u2708\uFE0F", "\U0001F6B2",   "\u26F5\uFE0F",
    "\u23F0",     "\U0001F4A1",   "\U0001F511",   "\U0001F514",   "\U0001F4DA",   "\u270F\uFE0F",
    "\U0001F3A7", "\U0001F4F7",   "\u2693\uFE0F", "\U0001F9F2",
};

} // namespace

std::array<std::string_view, 4> emoji(std::span<const std::uint8_t> context, std::vector<Bytes> keys) {
    std::stable_sort(keys.begin(), keys.end());
    Bytes all(context.begin(), context.end());
    for (const auto &key : keys) {
        all.insert(all.end(), key.begin(), key.end());
    }
    const auto digest = wemb_media::Sha256::of(all).value_or(wemb_media::Digest{});
    const std::uint32_t n = std::uint32_t{digest[0]} << 16 | std::uint32_t{digest[1]} << 8 | digest[2];
    return {emoji_table[n >> 18], emoji_table[(n >> 12) & 63], emoji_table[(n >> 6) & 63],
            emoji_table[n & 63]};
}

namespace attributes {

std::string box_name(std::string_view identity) {
    std::string name(box_prefix);
    name.append(identity);
    return name;
}

std::string encode_box(std::uint32_t index, std::span<const std::uint8_t> sealed) {
    return std::to_string(index) + ":" + wemb_base::base64::encode(sealed);
}

std::optional<std::pair<std::uint32_t, Bytes>> decode_box(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view digits = text.substr(0, colon);
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    std::uint32_t index = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // from_chars takes no sign and reports a value above 2^32 - 1 as out of range.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    auto sealed = wemb_base::base64::decode(text.substr(colon + 1));
    if (!sealed) {
        return std::nullopt;
    }
    return std::pair{index, Bytes(sealed->begin(), sealed->end())};
}

} // namespace attributes

} // namespace wemb_calls
