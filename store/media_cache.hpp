// The on-disk media cache of one account. Every object is one record file: a 116-byte header that
// seals the object's descriptor under the account's cache key, then the object's encrypted media
// container unchanged. Downloads grow a part file that readers may join while it is written.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "media/container.hpp"
#include "store/error.hpp"

namespace wemb::cache {

using wemb_store::Result;
using wemb_store::StoreError;

// Kinds in the order that `open`, `finish` and the listing walk them; the numbers are stored.
enum class Kind : std::uint8_t { Photo = 0, Video = 1, Circle = 2, Voice = 3, File = 4 };
inline constexpr std::array<Kind, 5> all_kinds = {Kind::Photo, Kind::Video, Kind::Circle, Kind::Voice,
                                                  Kind::File};
std::string_view folder_name(Kind kind);

inline constexpr std::size_t record_header_size = 116;
inline constexpr std::string_view record_magic{"WEMBMC1\0", 8};

// The first 16 bytes of the SHA-256 of the bytes, as 32 lower-case hexadecimal digits.
std::string hash(std::string_view bytes);

// The cache root of an account: <server folder>/media/<hash of "account:" + id>.
std::filesystem::path folder(const std::filesystem::path &server_folder, std::string_view account_id);

// The descriptor of one cached object: what opening its container needs.
struct Record {
    wemb_media::SecretKey key;
    wemb_media::Digest sha256{};
    std::uint64_t size = 0;   // plain bytes
    std::uint64_t stored = 0; // container bytes

    static Record of(const wemb_media::Encrypted &encrypted);
};

// How far one object being written has come; shared by its writer and the readers that joined it.
class Progress {
public:
    enum class State { Writing, Done, Failed };

    explicit Progress(std::chrono::milliseconds stall) : stall_(stall) {}

    void set(std::uint64_t written, State state);
    // True once that many bytes of the record file are on disk; false when they never will be, or
    // when nothing moved for the stall time.
    bool wait_for(std::uint64_t bytes);

private:
    std::mutex mutex_;
    std::condition_variable moved_;
    std::uint64_t written_ = 0;
    State state_ = State::Writing;
    std::chrono::milliseconds stall_;
};

// An open file descriptor, closed when dropped.
class File {
public:
    File() = default;
    explicit File(int fd) : fd_(fd) {}
    File(File &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    File &operator=(File &&other) noexcept;
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File();

    int fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

class MediaCache;

// One object opened for reading; read by one reader at a time.
class Opened {
public:
    // Opens the container behind a record file's header. With a progress, waits for the bytes it needs.
    static Result<Opened> create(File file, const Record &record, std::shared_ptr<Progress> progress);

    std::uint64_t size() const { return reader_.size(); }
    // Plain bytes at the offset, never across a segment boundary; 0 at the end.
    Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> buffer);

private:
    friend class MediaCache;
    Opened(wemb_media::Reader reader, File file, std::shared_ptr<Progress> progress)
        : reader_(std::move(reader)), file_(std::move(file)), progress_(std::move(progress)) {}
    void drop_damaged();

    wemb_media::Reader reader_;
    File file_;
    std::shared_ptr<Progress> progress_;
    std::optional<std::uint64_t> kept_index_;
    std::vector<std::uint8_t> kept_;
    // The finished record file this was opened from; removed when its content proves damaged.
    std::optional<std::filesystem::path> path_;
};

// One object being written. Dropping it unfinished abandons the object.
class Writer {
public:
    Writer(Writer &&other) noexcept;
    Writer &operator=(Writer &&) = delete;
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;
    ~Writer();

    // Appends the next container bytes.
    Result<void> write(std::span<const std::uint8_t> bytes);
    // True when the object is complete and correct and now stored under its final name.
    bool finish() &&;

private:
    friend class MediaCache;
    Writer(std::string key, Kind kind, std::filesystem::path part, std::filesystem::path final_path,
           std::shared_ptr<MediaCache> cache, std::shared_ptr<Progress> progress, File file,
           wemb_media::Sha256 sha, Record record);
    void end(bool done);

    std::string key_;
    Kind kind_;
    std::filesystem::path part_;
    std::filesystem::path final_;
    std::shared_ptr<MediaCache> cache_;
    std::shared_ptr<Progress> progress_;
    File file_;
    wemb_media::Sha256 sha_;
    std::uint64_t written_ = 0;
    Record record_;
    bool finished_ = false;
};

// One file found in the cache.
struct Entry {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::chrono::system_clock::time_point modified;
    bool part = false;
    Kind kind = Kind::Photo;
};

class MediaCache : public std::enable_shared_from_this<MediaCache> {
public:
    static std::shared_ptr<MediaCache> create(std::filesystem::path root,
                                              std::span<const std::uint8_t, wemb_media::key_size> cache_key);
    MediaCache(const MediaCache &) = delete;
    MediaCache &operator=(const MediaCache &) = delete;

    const std::filesystem::path &root() const { return root_; }
    std::filesystem::path file(Kind kind, std::string_view key) const;

    // A finished object, verified and ready to read; a damaged record file is deleted.
    std::optional<Opened> open(std::string_view key);
    // Starts writing an object; nothing when the key is being written already or the part file fails.
    std::optional<Writer> begin(std::string_view key, Kind kind, const Record &record);
    std::optional<Writer> begin(std::string_view key, Kind kind, const wemb_media::Encrypted &encrypted) {
        return begin(key, kind, Record::of(encrypted));
    }
    // The object being written now under the key, opened for reading, with its progress.
    std::optional<std::pair<Opened, std::shared_ptr<Progress>>> joining(std::string_view key);

    // Listing and trimming.
    std::vector<Entry> entries() const;
    void erase();
    // Deletes the finished object of the key, of whichever kind; one being written stays.
    void remove(std::string_view key);
    void set_size_limit(std::uint64_t bytes) { size_limit_.store(bytes); }
    void set_keep_days(std::uint32_t days) { keep_days_.store(days); }
    // Asks for a trim a few seconds from now on the "wemb-cache-trim" thread; requests made before it
    // begins are served by the same run. Returns at once.
    void trim_soon();
    // One trim as of `now`: old part files, objects unused for longer than the days to keep, then the
    // least recently used objects beyond the size limit.
    void trim_at(std::chrono::system_clock::time_point now);
    std::uint64_t trim_runs() const { return trim_runs_.load(); }

    // Waiting limits, shortened by tests.
    void set_stall_timeout(std::chrono::milliseconds stall) { stall_ms_.store(stall.count()); }
    void set_trim_delay(std::chrono::milliseconds delay) { trim_delay_ms_.store(delay.count()); }

private:
    friend class Writer;
    struct Joining {
        std::filesystem::path part;
        Record record;
        std::shared_ptr<Progress> progress;
    };

    MediaCache(std::filesystem::path root, std::span<const std::uint8_t, wemb_media::key_size> cache_key)
        : root_(std::move(root)), cache_key_(cache_key) {}
    std::optional<std::array<std::uint8_t, record_header_size>> seal_header(std::string_view key,
                                                                            const Record &record) const;
    std::optional<Record> open_header(std::string_view key, std::span<const std::uint8_t> header) const;
    void leave_table(const std::string &key);

    std::filesystem::path root_;
    wemb_media::SecretKey cache_key_;
    std::mutex joining_mutex_;
    std::map<std::string, Joining, std::less<>> joining_;

    std::atomic<std::uint64_t> size_limit_{0};
    std::atomic<std::uint32_t> keep_days_{0};
    std::atomic<bool> trim_pending_{false};
    std::atomic<std::uint64_t> trim_runs_{0};
    std::atomic<std::int64_t> stall_ms_{60'000};
    std::atomic<std::int64_t> trim_delay_ms_{5'000};
};

} // namespace wemb::cache
