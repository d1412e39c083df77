#include "sync/send_legacy.hpp"

#include "sync/send_delivery.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace wemb_sync::legacy {

namespace {

inline constexpr std::string_view kLostFileText = "Вложение не сохранилось. Прикрепите файл заново.";

int base64_value(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Strict standard Base64: padding required, zero trailing bits.
std::optional<std::string> decode_base64(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[i + k]);
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            if (pad > 0)
                return std::nullopt;
            v[k] = base64_value(c);
            if (v[k] < 0)
                return std::nullopt;
        }
        const std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        if ((pad == 1 && (v[2] & 0x3)) || (pad == 2 && (v[1] & 0xF)))
            return std::nullopt;
        out.push_back(static_cast<char>((n >> 16) & 0xFF));
        if (pad < 2)
            out.push_back(static_cast<char>((n >> 8) & 0xFF));
        if (pad < 1)
            out.push_back(static_cast<char>(n & 0xFF));
    }
    return out;
}

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

} // namespace

std::expected<Converted, std::string> read(const wemb_store::outbox::Queued &row, const std::filesystem::path &) {
    // Manifests of older clients are not converted by this build; the entry stays for the user to
    // retry or remove.
    (void)row;
    return std::unexpected(std::string(send::kUnreadableText));
}

std::expected<std::string, send::UploadError> read_upload(const std::filesystem::path &path,
                                                          const std::optional<std::string> &meta) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected(send::UploadError::retry(std::strerror(errno)));
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad())
        return std::unexpected(send::UploadError::retry(std::strerror(errno)));
    std::string bytes = std::move(buffer).str();
    bool base64 = false;
    if (meta) {
        auto parsed = nlohmann::json::parse(*meta, nullptr, false);
        if (parsed.is_object()) {
            auto it = parsed.find("encoding");
            base64 = it != parsed.end() && it->is_string() && it->get<std::string>() == "base64";
        }
    }
    if (!base64)
        return bytes;
    std::string_view text(bytes);
    while (!text.empty() && ascii_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && ascii_space(text.back()))
        text.remove_suffix(1);
    auto decoded = decode_base64(text);
    if (!decoded)
        return std::unexpected(send::UploadError::final_(std::string(kLostFileText)));
    return std::move(*decoded);
}

} // namespace wemb_sync::legacy
