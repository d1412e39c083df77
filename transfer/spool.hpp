// Sealed objects on their way to the storage: encrypted segment by segment into an unnamed temporary
// file and read back from there in pieces, so that neither the content nor its ciphertext is ever
// held whole in memory.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "http/client.hpp"
#include "media/container.hpp"
#include "runtime/runtime.hpp"
#include "store/media_cache.hpp"

namespace wemb::media {

// What is to be sealed: bytes in memory, or a whole file read from its start.
struct Content {
    std::optional<std::string> bytes;
    std::filesystem::path file;
    // Where the spool file lies while it exists (an account's private folder).
    std::filesystem::path folder;
};

// Why a content could not be sealed.
struct SealError {
    // True when the content or the spool could not be read or written; false when the container
    // refused it.
    bool io = false;
    std::string text;
};

class Spool {
public:
    // Seals the content into a new spool file, which has no name and goes with the spool. Blocking.
    static std::expected<std::shared_ptr<Spool>, SealError> seal(const Content &content);

    const wemb_media::Encrypted &sealed() const { return sealed_; }
    std::uint64_t stored() const { return sealed_.stored; }
    // Stored bytes at an offset; 0 only past the end. Blocking.
    std::expected<std::size_t, std::string> read_at(std::uint64_t offset,
                                                    std::span<std::uint8_t> buffer) const;

    Spool(wemb::cache::File file, wemb_media::Encrypted sealed)
        : file_(std::move(file)), sealed_(std::move(sealed)) {}

private:
    wemb::cache::File file_;
    wemb_media::Encrypted sealed_;
};

// Bytes held in memory as a request body.
wemb_http::BodySource memory_body(std::shared_ptr<const std::string> bytes);

// The stored bytes [start, start + length) of a spool as a request body, read on the pool.
wemb_http::BodySource spool_body(std::shared_ptr<const Spool> spool, std::uint64_t start,
                                 std::uint64_t length, std::shared_ptr<wemb_runtime::BlockingPool> pool);

} // namespace wemb::media
