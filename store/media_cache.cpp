/*
 * Stores encrypted media objects as record files named by a hash of their key, and reads them back
 * a segment at a time. `begin` seals the descriptor into a part file and lists the key in
 * `joining_`; the Writer appends container bytes, hashes them and reports to a shared Progress,
 * and `finish` renames the part once length and digest match. `open` serves finished files and
 * `joining` serves growing ones, both through an Opened that decrypts on demand. The table and
 * each Progress have separate locks, so a reader waiting for bytes does not hold up `begin`.
 */
#include "store/media_cache.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include "base/fd_io.hpp"
#include "base/files.hpp"
#include "base/hex.hpp"
#include "media/crypto.hpp"

namespace wemb::cache {

namespace {

// The 116-byte header is 8 bytes of magic, 12 of nonce from 8, 80 of sealed record from 20 and 16
// of tag from 100. The record itself is key 32, digest 32, size 8 and stored 8. Changing any of
// these makes the files already on disk unreadable.
constexpr std::size_t record_size = 80;
constexpr std::size_t nonce_offset = 8;
constexpr std::size_t sealed_offset = 20;
constexpr std::size_t tag_offset = 100;
constexpr std::uint64_t container_header = wemb_media::header_length;

StoreError errno_error(int code) {
    return StoreError::io(std::error_code(code, std::generic_category()).message());
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

// Least significant byte first, whatever the machine's own order: 0x0102 becomes 02 01 and six
// zero bytes.
void put_u64(std::uint8_t *out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// The inverse of `put_u64`: starts at the last byte, so the first one ends up lowest.
std::uint64_t get_u64(const std::uint8_t *in) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | in[i];
    }
    return v;
}

// Reads exactly buffer.size() bytes at the offset; a file that ends early is an error.
Result<void> read_exact_at(int fd, std::uint64_t offset, std::span<std::uint8_t> buffer) {
    // An error number of 0 stands for a file that ended early. `Opened::read_at` compares against
    // this exact text to recognise a cut file, so the two strings must change together.
    if (auto read = wemb_base::files::read_exact_at(fd, offset, buffer); !read) {
        return std::unexpected(read.error() != 0 ? errno_error(read.error())
                                                 : StoreError::io("failed to fill whole buffer"));
    }
    return {};
}

// `write` may take fewer bytes than offered, so the loop goes on with the rest. After an error,
// part of the bytes may already be in the file.
Result<void> write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(errno_error(errno));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

// A failure comes back as a File holding -1, which tests false. The mode matters only with
// O_CREAT.
File open_file(const std::filesystem::path &path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return File(fd);
}

// The result is dropped because a missing file is an ordinary case: `Writer::finish` tries the
// folders of all other kinds, which may hold nothing under the key.
void remove_quietly(const std::filesystem::path &path) {
    ::unlink(path.c_str());
}

} // namespace

std::string_view folder_name(Kind kind) {
    switch (kind) {
    case Kind::Photo:
        return "photos";
    case Kind::Video:
        return "videos";
    case Kind::Circle:
        return "circles";
    case Kind::Voice:
        return "voice";
    case Kind::File:
        return "files";
    }
    // Reached only by a number outside the enum, which a cast can produce.
    return "files";
}

std::string hash(std::string_view bytes) {
    const auto digest = wemb_media::Sha256::of(bytes_of(bytes));
    if (!digest) {
        return std::string();
    }
    return wemb_base::hex::encode(std::span<const std::uint8_t>(*digest).first(16));
}

std::filesystem::path folder(const std::filesystem::path &server_folder, std::string_view account_id) {
    return server_folder / "media" / hash("account:" + std::string(account_id));
}

Record Record::of(const wemb_media::Encrypted &encrypted) {
    Record record;
    record.key = encrypted.key;
    record.sha256 = encrypted.sha256;
    record.size = encrypted.size;
    record.stored = encrypted.stored;
    return record;
}

// `written` counts from the start of the record file, its header included, as `wait_for` expects.
// The lock is released before the notify so that woken readers do not run into it.
void Progress::set(std::uint64_t written, State state) {
    {
        const std::lock_guard lock(mutex_);
        written_ = written;
        state_ = state;
    }
    moved_.notify_all();
}

bool Progress::wait_for(std::uint64_t bytes) {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Tested before the state, so bytes that reached the file stay readable even after the
        // write has failed.
        if (written_ >= bytes) {
            return true;
        }
        if (state_ != State::Writing) {
            return false;
        }
        // The stall time starts anew after each wake-up, so a slow object that keeps moving is
        // never given up: with 60 seconds, a chunk every 50 is enough. The second test covers
        // bytes that arrived just as the wait ran out.
        if (moved_.wait_for(lock, stall_) == std::cv_status::timeout && written_ < bytes) {
            return false;
        }
    }
}

// Closes the descriptor held so far, which `Writer::end` uses to close its file by assigning an
// empty File. Without the self check, a self-move would close the descriptor it keeps.
File &File::operator=(File &&other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

File::~File() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Opened

Result<Opened> Opened::create(File file, const Record &record, std::shared_ptr<Progress> progress) {
    // The reader is built from the container's own header, which follows the record header, so a
    // joined file must have grown past both first.
    if (progress && !progress->wait_for(record_header_size + container_header)) {
        return std::unexpected(StoreError::io("the object did not come"));
    }
    std::array<std::uint8_t, container_header> header{};
    if (auto read = read_exact_at(file.fd(), record_header_size, header); !read) {
        return std::unexpected(std::move(read.error()));
    }
    auto reader = wemb_media::Reader::create(record.key.bytes(), header, record.stored, record.size);
    if (!reader) {
        return std::unexpected(StoreError::io("the entry does not open"));
    }
    return Opened(std::move(*reader), std::move(file), std::move(progress));
}

Result<std::size_t> Opened::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    if (buffer.empty() || offset >= reader_.size()) {
        return 0;
    }
    const wemb_media::Layout &layout = reader_.layout();
    const std::uint64_t index = layout.segment_of(offset);
    // The last decrypted segment is kept, so small sequential reads decrypt each segment once
    // rather than on every call.
    if (kept_index_ != index) {
        const wemb_media::Range range = layout.ciphertext_range(index);
        // A segment can only be opened whole, so the wait is for its last byte, even if the caller
        // wants its first. Layout ranges count from the container's start, hence the added record
        // header.
        if (progress_ && !progress_->wait_for(record_header_size + range.end)) {
            return std::unexpected(StoreError::io("the object did not come"));
        }
        std::vector<std::uint8_t> stored(range.size());
        if (auto read = read_exact_at(file_.fd(), record_header_size + range.start, stored); !read) {
            // Only a short read counts as damage here; a read that failed with an error number
            // leaves the file in place. A joined file is still growing and is never dropped.
            if (!progress_ && read.error() == StoreError::io("failed to fill whole buffer")) {
                drop_damaged(); // the file was cut short after it was opened
            }
            return std::unexpected(std::move(read.error()));
        }
        auto plain = reader_.open(index, stored);
        if (!plain) {
            if (!progress_) {
                drop_damaged();
            }
            return std::unexpected(StoreError::io("a segment does not open"));
        }
        // Replaced only after the segment opened, so a failed read leaves the earlier segment and
        // its index matching.
        kept_ = std::move(*plain);
        kept_index_ = index;
    }
    // The first segment holds `container_header` fewer plain bytes than the others, so later ones
    // start that much earlier: segment 1 at `plain_segment_size - container_header`, segment 2 at
    // twice `plain_segment_size` less the same amount.
    const std::uint64_t start = index == 0 ? 0 : index * wemb_media::plain_segment_size - container_header;
    const std::uint64_t position = offset - start;
    const std::size_t count =
        position >= kept_.size() ? 0 : std::min<std::uint64_t>(kept_.size() - position, buffer.size());
    std::memcpy(buffer.data(), kept_.data() + position, count);
    return count;
}

// A damaged object must not stay a cache hit that never reads: remove its file so that the next open
// misses and the object is fetched again. Only the file this reader holds is removed, not one that a
// later write has put under the same name.
void Opened::drop_damaged() {
    // Set only by `MediaCache::open`, and reset below, so the removal is tried at most once.
    if (!path_) {
        return;
    }
    struct stat held {};
    struct stat named {};
    // The open descriptor keeps its inode number from being reused, so an equal device and inode
    // mean the name still led to this very file.
    if (::fstat(file_.fd(), &held) == 0 && ::stat(path_->c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
        remove_quietly(*path_);
    }
    path_.reset();
}

// Writer

Writer::Writer(std::string key, Kind kind, std::filesystem::path part, std::filesystem::path final_path,
               std::shared_ptr<MediaCache> cache, std::shared_ptr<Progress> progress, File file,
               wemb_media::Sha256 sha, Record record)
    : key_(std::move(key)), kind_(kind), part_(std::move(part)), final_(std::move(final_path)),
      cache_(std::move(cache)), progress_(std::move(progress)), file_(std::move(file)), sha_(std::move(sha)),
      record_(std::move(record)) {}

// `begin` moves the writer into its optional and the emptied source is destroyed at once. Marking
// the source finished keeps its destructor from calling `end` through a null `cache_`.
Writer::Writer(Writer &&other) noexcept
    : key_(std::move(other.key_)), kind_(other.kind_), part_(std::move(other.part_)),
      final_(std::move(other.final_)), cache_(std::move(other.cache_)), progress_(std::move(other.progress_)),
      file_(std::move(other.file_)), sha_(std::move(other.sha_)), written_(other.written_),
      record_(std::move(other.record_)), finished_(std::exchange(other.finished_, true)) {}

Writer::~Writer() {
    if (!finished_) {
        finished_ = true;
        end(false);
    }
}

Result<void> Writer::write(std::span<const std::uint8_t> bytes) {
    // `written_` never exceeds `stored`, so the subtraction cannot wrap, whereas a sum might. With
    // 100 stored and 90 written, 10 more bytes pass and 11 are refused.
    if (bytes.size() > record_.stored - written_) {
        return std::unexpected(StoreError::io("more than the object"));
    }
    if (auto done = write_all(file_.fd(), bytes); !done) {
        return done;
    }
    sha_.update(bytes);
    written_ += bytes.size();
    // Reported only after the bytes are in the file, since a joined reader reads them as soon as
    // it wakes.
    progress_->set(record_header_size + written_, Progress::State::Writing);
    return {};
}

bool Writer::finish() && {
    // Set first, so that the destructor does not call `end` a second time on any of the paths
    // below.
    finished_ = true;
    const auto digest = sha_.finish();
    if (written_ != record_.stored || !digest ||
        CRYPTO_memcmp(digest->data(), record_.sha256.data(), digest->size()) != 0) {
        end(false);
        return false;
    }
    // `open` takes the first kind that has a file, so an older copy under an earlier kind would
    // hide the new one.
    for (Kind other : all_kinds) {
        if (other != kind_) {
            remove_quietly(cache_->file(other, key_));
        }
    }
    // The rename replaces an older file of the same kind in one step. It comes before `end` takes
    // the key out of the table, so `begin` refuses the key until the final name exists.
    if (::rename(part_.c_str(), final_.c_str()) != 0) {
        end(false);
        return false;
    }
    end(true);
    cache_->trim_soon();
    return true;
}

// Joined readers hold descriptors of their own, so they can go on reading after the part is
// unlinked or renamed. The last `set` wakes them: on failure, a wait for bytes that were never
// written returns false at once instead of after the stall time.
void Writer::end(bool done) {
    cache_->leave_table(key_);
    file_ = File();
    if (!done) {
        remove_quietly(part_);
    }
    progress_->set(record_header_size + written_, done ? Progress::State::Done : Progress::State::Failed);
}

// MediaCache

std::shared_ptr<MediaCache>
MediaCache::create(std::filesystem::path root,
                   std::span<const std::uint8_t, wemb_media::key_size> cache_key) {
    // The constructor is private, so each cache is owned by a shared pointer, which
    // `shared_from_this` in `begin` requires.
    return std::shared_ptr<MediaCache>(new MediaCache(std::move(root), cache_key));
}

// The kind picks only the folder; the file name is the same for every kind, which lets `open` and
// `finish` look for one key across all of them.
std::filesystem::path MediaCache::file(Kind kind, std::string_view key) const {
    return root_ / folder_name(kind) / hash(key);
}

std::optional<std::array<std::uint8_t, record_header_size>>
MediaCache::seal_header(std::string_view key, const Record &record) const {
    std::array<std::uint8_t, record_header_size> header{};
    std::copy(record_magic.begin(), record_magic.end(), header.begin());
    const auto nonce = std::span(header).subspan<nonce_offset, 12>();
    if (!wemb_media::random_bytes(nonce)) {
        return std::nullopt;
    }
    // The record is laid out in clear inside the header and encrypted in place.
    const auto sealed = std::span(header).subspan<sealed_offset, record_size>();
    std::copy(record.key.bytes().begin(), record.key.bytes().end(), sealed.begin());
    std::copy(record.sha256.begin(), record.sha256.end(), sealed.begin() + 32);
    put_u64(sealed.data() + 64, record.size);
    put_u64(sealed.data() + 72, record.stored);
    wemb_media::crypto::Gcm gcm;
    // The object's key is authenticated along with the record, so a file moved to another key's
    // name does not open. On failure the header may still hold the media key in clear, so it is
    // wiped.
    if (!gcm.init(true, cache_key_.bytes()) ||
        !gcm.seal(nonce, sealed, std::span(header).subspan<tag_offset, 16>(), bytes_of(key))) {
        OPENSSL_cleanse(header.data(), header.size());
        return std::nullopt;
    }
    return header;
}

std::optional<Record> MediaCache::open_header(std::string_view key,
                                              std::span<const std::uint8_t> header) const {
    // The length check comes first because the fixed offsets below rely on it.
    if (header.size() != record_header_size ||
        !std::equal(record_magic.begin(), record_magic.end(), header.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
        return std::nullopt;
    }
    std::array<std::uint8_t, record_size> plain{};
    wemb_media::crypto::Gcm gcm;
    const bool ok =
        gcm.init(false, cache_key_.bytes()) &&
        gcm.open(std::span<const std::uint8_t, 12>(header.data() + nonce_offset, 12),
                 header.subspan(sealed_offset, record_size), plain,
                 std::span<const std::uint8_t, 16>(header.data() + tag_offset, 16), bytes_of(key));
    std::optional<Record> record;
    // The fields are taken only after the tag has verified; the plain copy is wiped either way.
    if (ok) {
        record.emplace();
        std::copy(plain.begin(), plain.begin() + 32, record->key.mutable_bytes().begin());
        std::copy(plain.begin() + 32, plain.begin() + 64, record->sha256.begin());
        record->size = get_u64(plain.data() + 64);
        record->stored = get_u64(plain.data() + 72);
    }
    OPENSSL_cleanse(plain.data(), plain.size());
    return record;
}

std::optional<Opened> MediaCache::open(std::string_view key) {
    std::filesystem::path path;
    File file;
    for (Kind kind : all_kinds) {
        path = this->file(kind, key);
        file = open_file(path, O_RDONLY);
        if (file) {
            break;
        }
    }
    if (!file) {
        return std::nullopt;
    }
    // Every failed check in here, a read error included, ends in the removal of the file below and
    // a miss for the caller.
    auto opened = [&]() -> std::optional<Opened> {
        std::array<std::uint8_t, record_header_size> header{};
        if (!read_exact_at(file.fd(), 0, header)) {
            return std::nullopt;
        }
        const auto record = open_header(key, header);
        if (!record) {
            return std::nullopt;
        }
        // A record file holds exactly the header and the container; any other length cannot read.
        struct stat info {};
        if (::fstat(file.fd(), &info) != 0 ||
            static_cast<std::uint64_t>(info.st_size) != record_header_size + record->stored) {
            return std::nullopt;
        }
        auto made = Opened::create(std::move(file), *record, nullptr);
        if (!made) {
            return std::nullopt;
        }
        return std::move(*made);
    }();
    if (!opened) {
        remove_quietly(path);
        return std::nullopt;
    }
    // The last-write time is the cache's time of last use.
    ::futimens(opened->file_.fd(), nullptr);
    // Lets `read_at` remove the file if a segment later proves damaged; objects from `joining`
    // carry no path.
    opened->path_ = path;
    return opened;
}

std::optional<Writer> MediaCache::begin(std::string_view key, Kind kind, const Record &record) {
    // Held until the entry is in the table, so two calls for one key cannot both truncate the same
    // part file.
    const std::lock_guard lock(joining_mutex_);
    if (joining_.contains(key)) {
        return std::nullopt;
    }
    std::filesystem::path final_path = file(kind, key);
    std::filesystem::path part = final_path;
    part += ".part";
    // An account's cached media is the user's alone.
    if (!wemb_base::files::make_private_folder(final_path.parent_path())) {
        return std::nullopt;
    }
    // Truncation discards what an earlier, abandoned write may have left under this name.
    File out = open_file(part, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!out) {
        return std::nullopt;
    }
    auto header = seal_header(key, record);
    auto sha = wemb_media::Sha256::create();
    // The header is on disk before the key is listed, so a joining reader finds the container at
    // its fixed offset.
    if (!header || !sha || !write_all(out.fd(), *header)) {
        return std::nullopt;
    }
    // The stall time is fixed here; a later `set_stall_timeout` affects only objects begun after
    // it.
    auto progress = std::make_shared<Progress>(std::chrono::milliseconds(stall_ms_.load()));
    joining_.emplace(std::string(key), Joining{part, record, progress});
    return Writer(std::string(key), kind, std::move(part), std::move(final_path), shared_from_this(),
                  std::move(progress), std::move(out), std::move(*sha), record);
}

void MediaCache::leave_table(const std::string &key) {
    const std::lock_guard lock(joining_mutex_);
    joining_.erase(key);
}

std::optional<std::pair<Opened, std::shared_ptr<Progress>>> MediaCache::joining(std::string_view key) {
    std::filesystem::path part;
    Record record;
    std::shared_ptr<Progress> progress;
    {
        const std::lock_guard lock(joining_mutex_);
        auto it = joining_.find(key);
        if (it == joining_.end()) {
            return std::nullopt;
        }
        part = it->second.part;
        record = it->second.record;
        progress = it->second.progress;
    }
    File file = open_file(part, O_RDONLY);
    // The writer may have finished or given up since the lookup, and the part name is then gone.
    if (!file) {
        return std::nullopt;
    }
    auto opened = Opened::create(std::move(file), record, progress);
    if (!opened) {
        return std::nullopt;
    }
    return std::pair<Opened, std::shared_ptr<Progress>>(std::move(*opened), std::move(progress));
}

} // namespace wemb::cache
