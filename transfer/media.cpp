/*
 * Turns a media key into bytes, a playable input, a saved file or an upload, for a Live account or
 * for the Demo core. A key's prefix picks the route: a Server call, a built-in picture or the demo
 * store. Where the live server has a cache, arrive yields an opened cache object, which kept reads
 * whole, playable wraps as a stream and save copies to disk; otherwise fetched supplies the bytes
 * in memory. Coroutines here read variant_ after they have been suspended, so a Media must outlive
 * every operation begun on it.
 */
#include "transfer/media.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "base/hex.hpp"
#include "base/text.hpp"
#include "media/sealed.hpp"
#include "runtime/background.hpp"
#include "transfer/blocking.hpp"
#include "transfer/log.hpp"
#include "transfer/pictures.hpp"
#include "transfer/texts.hpp"

namespace wemb::media {

using wemb::cache::Kind;

namespace {

// Runs tr at each call, not once when the program loads; the two functions below do the same.
std::string photo_failure() {
    return tr("Не удалось загрузить фото");
}

std::string sticker_failure() {
    return tr("Стикер недоступен");
}

std::string download_failure() {
    return tr("Не удалось скачать файл");
}

// Runs one operation as a task on the background runtime and waits for it; a task that ends abnormally
// gives the text that describes its end.
template <class T> asio::awaitable<Outcome<T>> on_background(asio::awaitable<Outcome<T>> operation) {
    // The operation is moved into the task, so it runs on the background runtime and not on the
    // caller's executor.
    auto task = wemb_runtime::background(std::move(operation));
    auto outcome = co_await task.join();
    // There are two layers of failure: this outer one means the task itself did not finish, while
    // an error the operation returned normally sits inside *outcome and is passed on untouched
    // below.
    if (!outcome) {
        co_return std::unexpected(outcome.error().what.empty()
                                      ? std::string("the task ended before it finished")
                                      : outcome.error().what);
    }
    co_return std::move(*outcome);
}

// True for an empty text as well, so each caller also checks that the length is 32.
bool all_hex(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return wemb_base::hex::is_digit(c); });
}

// Accepts 1 to 64 ASCII letters, digits, "_" or "-". Such an id can go into a query string
// unescaped, as photo does with it: "anna&x=1" is refused because "&" would start another
// parameter.
bool person_id(std::string_view id) {
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
}

// A signed 64-bit decimal with an optional sign; nothing on any other character or an overflow.
std::optional<std::int64_t> decimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Catches both an empty text and a lone sign, which the loop would otherwise turn into 0.
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    // The magnitude is gathered unsigned because the negative range reaches one further: up to
    // 9223372036854775808 after "-", but 9223372036854775807 without it.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so value never wraps. With the positive limit and a last digit
        // of 8, (limit - 8) / 10 is 922337203685477579; a value of 922337203685477580 is above
        // that, so 9223372036854775808 is refused, while the same digits ending in 7 pass.
        if (value > (limit - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    // Negates while still unsigned, since a magnitude of 2^63 has no positive int64 to negate; 0 -
    // 2^63 wraps to 2^63, which converts to the smallest int64.
    return negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
}

// The picture of a person's avatar answer: a base64 data address of an image.
std::optional<std::string> avatar_of(const wemb_session::Json &answer) {
    auto it = answer.find("avatar");
    if (it == answer.end() || !it->is_string()) {
        return std::nullopt;
    }
    const std::string &text = it->get_ref<const std::string &>();
    // The first comma ends the header, and base64 text has none of its own.
    // "data:image/png;base64,AAAA" splits into the head "data:image/png;base64" and the payload
    // "AAAA".
    const auto comma = text.find(',');
    if (comma == std::string::npos) {
        return std::nullopt;
    }
    const std::string_view head(text.data(), comma);
    if (!head.starts_with("data:image/") || !head.ends_with(";base64")) {
        return std::nullopt;
    }
    return wemb_base::base64::decode(std::string_view(text).substr(comma + 1));
}

std::string copy_of(std::string_view bytes) {
    return std::string(bytes);
}

// Reads the whole opened object: exactly its plaintext size.
std::optional<std::string> read_whole(wemb::cache::Opened &opened) {
    std::string out(static_cast<std::size_t>(opened.size()), '\0');
    std::uint64_t done = 0;
    // A read may return less than was asked for, so each pass continues at done and asks only for
    // the remainder. An object of size 0 skips the loop and gives an empty string, not a failure.
    while (done < out.size()) {
        auto got = opened.read_at(
            done, std::span(reinterpret_cast<std::uint8_t *>(out.data()) + done, out.size() - done));
        if (!got || *got == 0) {
            return std::nullopt; // an error, or the content ended early
        }
        done += *got;
    }
    return out;
}

// The opened cache object as the video player's stream; one read at a time.
class OpenedStream final : public wemb::video::Stream {
public:
    explicit OpenedStream(wemb::cache::Opened opened) : opened_(std::move(opened)) {}
    std::uint64_t size() override { return opened_.size(); }
    // The lock is held for the whole read, so calls from several threads take turns on the one
    // opened object. The cache's error is reduced to its message, the form the Stream interface
    // carries.
    std::expected<std::size_t, std::string> read_at(std::uint64_t offset,
                                                    std::span<std::uint8_t> buffer) override {
        const std::lock_guard lock(mutex_);
        auto got = opened_.read_at(offset, buffer);
        if (!got) {
            return std::unexpected(got.error().message());
        }
        return *got;
    }

private:
    std::mutex mutex_;
    wemb::cache::Opened opened_;
};

} // namespace

// Upper and lower case spellings of one id come out equal, so they name the same sticker. A text
// of 31 or 33 digits, or one with a prefix still on it, gives nothing.
std::optional<std::string> sticker_file_id(std::string_view reference) {
    if (reference.size() != 32 || !all_hex(reference)) {
        return std::nullopt;
    }
    return wemb_base::ascii_lower(reference);
}

// The old extension is dropped, not kept: "clip.mp4" becomes "clip.wemb-part", and so does
// "clip.jpg". new_part deals with such clashes by numbering.
std::filesystem::path part_path(const std::filesystem::path &target) {
    std::filesystem::path part = target;
    part.replace_extension("wemb-part");
    return part;
}

namespace {

// Creates a part file that did not exist: "<name>.wemb-part", else "<name>.<n>.wemb-part".
std::optional<std::pair<wemb::cache::File, std::filesystem::path>>
new_part(const std::filesystem::path &target) {
    const std::filesystem::path first = part_path(target);
    // Tries at most 100 names. For "clip.mp4" these are "clip.wemb-part", then "clip.1.wemb-part"
    // up to "clip.99.wemb-part".
    for (int n = 0; n < 100; ++n) {
        // Each candidate starts again from the first name; replacing the extension of the previous
        // candidate would pile up numbers, as in "clip.1.2.wemb-part".
        std::filesystem::path candidate = first;
        if (n > 0) {
            candidate.replace_extension(std::to_string(n) + ".wemb-part");
        }
        int fd;
        do {
            // O_EXCL makes the check for an existing file and the creation one step, so two saves
            // at once cannot get the same part file, and a symbolic link in its place is not
            // followed.
            fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            return std::pair<wemb::cache::File, std::filesystem::path>(wemb::cache::File(fd), candidate);
        }
        // Only a taken name is worth another number; a missing folder or a denied permission would
        // fail for every candidate, so the search stops there.
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Copies through an 8,192-byte buffer, in reads of up to 65,536 bytes, then renames over the target.
template <class Read>
bool save_through_part(const std::filesystem::path &target, std::uint64_t size, Read read) {
    auto made = new_part(target);
    if (!made) {
        return false;
    }
    auto &[file, part] = *made;
    std::vector<std::uint8_t> chunk(65'536);
    std::vector<std::uint8_t> buffered;
    buffered.reserve(8'192);
    auto flush = [&]() {
        std::span<const std::uint8_t> rest(buffered);
        // write may take only part of the bytes, so the loop goes on with what is left; an
        // interrupted call is repeated with the same bytes.
        while (!rest.empty()) {
            const ssize_t n = ::write(file.fd(), rest.data(), rest.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            rest = rest.subspan(static_cast<std::size_t>(n));
        }
        // clear keeps the vector's capacity, which the copy loop below relies on as its fixed
        // buffer size.
        buffered.clear();
        return true;
    };
    bool ok = true;
    // A size of 0 never enters the loop: the save then succeeds with an empty file.
    for (std::uint64_t offset = 0; ok && offset < size;) {
        // The last read is cut to what remains, so no read goes past size. For 70,000 bytes the
        // requests are 65,536 and then 4,464, provided each is answered in full.
        auto got = read(offset, std::span(chunk).first(static_cast<std::size_t>(
                                    std::min<std::uint64_t>(chunk.size(), size - offset))));
        if (!got || *got == 0) {
            ok = false; // an error, or the content ended early
            break;
        }
        offset += *got;
        for (std::span<const std::uint8_t> rest(chunk.data(), *got); ok && !rest.empty();) {
            // take never exceeds the free room, so the insert cannot make the vector grow. With a
            // capacity of 8,192, a read of 20,000 bytes fills and flushes the buffer twice and
            // leaves 3,616 bytes in it for the next read or the final flush.
            const std::size_t take = std::min(rest.size(), buffered.capacity() - buffered.size());
            buffered.insert(buffered.end(), rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(take));
            rest = rest.subspan(take);
            if (buffered.size() == buffered.capacity()) {
                ok = flush();
            }
        }
    }
    // The flush writes the tail that never filled the buffer. fsync comes before the rename so
    // that the target's name does not move to a file whose contents have not yet been pushed to
    // storage; after an earlier failure both are skipped.
    ok = ok && flush() && ::fsync(file.fd()) == 0;
    file = wemb::cache::File();
    // rename replaces an existing target in one step, so another program sees either the old file
    // or the whole new one. If it fails, the part file is removed like that of any failed copy.
    if (ok && ::rename(part.c_str(), target.c_str()) == 0) {
        return true;
    }
    ::unlink(part.c_str());
    return false;
}

} // namespace

bool save_bytes(std::string_view bytes, const std::filesystem::path &target) {
    return save_through_part(
        target, bytes.size(),
        [bytes](std::uint64_t offset, std::span<std::uint8_t> out) -> std::optional<std::size_t> {
            // The subtraction cannot wrap, because the copy loop asks only for offsets below the
            // size it was given. bytes is a view, so its owner must stay alive until the call
            // returns.
            const std::size_t n = std::min<std::size_t>(out.size(), bytes.size() - offset);
            std::memcpy(out.data(), bytes.data() + offset, n);
            return n;
        });
}

bool save_opened(wemb::cache::Opened &opened, const std::filesystem::path &target) {
    return save_through_part(
        target, opened.size(),
        [&opened](std::uint64_t offset, std::span<std::uint8_t> out) -> std::optional<std::size_t> {
            auto got = opened.read_at(offset, out);
            if (!got) {
                return std::nullopt;
            }
            return *got;
        });
}

// Call only on a Demo: std::get throws on a Live variant, and the callers come here after finding
// no Live. A store error gives its own message, while an object the store does not have gives the
// caller's failure text.
asio::awaitable<Outcome<std::string>> Media::from_demo(std::string name, std::string failure) const {
    const auto &core = std::get<Demo>(variant_).core;
    auto stored = co_await core.demo_media(std::move(name));
    if (!stored) {
        co_return std::unexpected(std::move(stored.error().message));
    }
    if (!*stored) {
        co_return std::unexpected(std::move(failure));
    }
    co_return std::move((*stored)->bytes);
}

// Finds the route by prefix and reports a malformed or unknown key as an ordinary failure text.
// Only bare UUID, "file:" and "still:" keys can pass through the cache; the other routes fetch or
// look up the picture on each call.
asio::awaitable<Outcome<std::string>> Media::photo(std::string key) const {
    // Views into key, which lives in the coroutine's frame, so text stays valid across the waits
    // below until key is moved into kept.
    const std::string_view text(key);
    const Live *live = std::get_if<Live>(&variant_);

    if (text.starts_with("link:")) {
        const auto id = text.substr(5);
        if (id.size() != 32 || !all_hex(id) || !live) {
            co_return std::unexpected(photo_failure());
        }
        // The lambda captures nothing and takes its values as parameters, which are copied into
        // the coroutine's own frame. Captures would belong to the temporary lambda, which is gone
        // before the operation first runs. The other operations here follow the same pattern.
        auto operation = [](std::shared_ptr<Server> server,
                            std::string id) -> asio::awaitable<Outcome<std::string>> {
            co_return co_await server->bytes("photos/link", std::move(id), photo_failure());
        }(live->server, wemb_base::ascii_lower(id));
        co_return co_await on_background(std::move(operation));
    }
    if (text.starts_with("person:")) {
        const std::string id(text.substr(7));
        if (!person_id(id)) {
            co_return std::unexpected(photo_failure());
        }
        if (!live) {
            if (auto picture = pictures::person(id)) {
                co_return copy_of(*picture);
            }
            co_return std::unexpected(photo_failure());
        }
        auto operation = [](wemb_session::Accounts accounts,
                            std::string path) -> asio::awaitable<Outcome<std::string>> {
            auto answer =
                co_await accounts.authenticated(wemb_http::Method::Get, std::move(path), std::nullopt);
            // A failed request shows its own message; an answer without a usable image shows the
            // general photo text.
            if (!answer) {
                co_return std::unexpected(std::move(answer.error().message));
            }
            auto picture = avatar_of(*answer);
            if (!picture) {
                co_return std::unexpected(photo_failure());
            }
            co_return std::move(*picture);
        }(live->server->accounts(), "/profile/avatar?account=" + id);
        co_return co_await on_background(std::move(operation));
    }
    if (text.starts_with("group:")) {
        const auto rest = text.substr(6);
        // Only the first colon separates, so the version may contain colons or be empty.
        const auto colon = rest.find(':');
        if (colon == std::string_view::npos) {
            co_return std::unexpected(photo_failure());
        }
        const auto id = decimal(rest.substr(0, colon));
        if (!id || *id <= 0) {
            co_return std::unexpected(photo_failure());
        }
        const std::string version(rest.substr(colon + 1));
        if (!live) {
            if (auto picture = pictures::group(version)) {
                co_return copy_of(*picture);
            }
            co_return co_await from_demo(version, photo_failure());
        }
        // "group:42:v7" asks for "42?v=v7&preview=1". The id is printed again from the parsed
        // number, so "+42" and "042" give the same path, and the version is encoded because,
        // unlike a person's id, its characters are not checked.
        auto operation = [](std::shared_ptr<Server> server,
                            std::string path_id) -> asio::awaitable<Outcome<std::string>> {
            co_return co_await server->bytes("photos/group", std::move(path_id), photo_failure());
        }(live->server, std::to_string(*id) + "?v=" + form_encoded(version) + "&preview=1");
        co_return co_await on_background(std::move(operation));
    }
    if (text.starts_with("file:") || wemb::sealed::canonical_uuid(text)) {
        co_return co_await kept(std::move(key), Kind::Photo);
    }
    // The colon is part of each prefix, so "storyfile:" keys do not match the "story:" branch
    // below, whatever the order of the two.
    if (text.starts_with("storyfile:")) {
        if (!live) {
            co_return std::unexpected(photo_failure());
        }
        auto operation = [](std::shared_ptr<Server> server,
                            std::string object) -> asio::awaitable<Outcome<std::string>> {
            co_return co_await server->sealed(std::move(object), photo_failure(), true);
        }(live->server, std::string(text.substr(10)));
        co_return co_await on_background(std::move(operation));
    }
    // Answered from the built-in pictures for Live and Demo alike.
    if (text.starts_with("story:")) {
        if (auto picture = pictures::story(text.substr(6))) {
            co_return copy_of(*picture);
        }
        co_return std::unexpected(photo_failure());
    }
    if (text.starts_with("sticker:")) {
        const auto id = sticker_file_id(text.substr(8));
        if (!id) {
            co_return std::unexpected(sticker_failure());
        }
        if (!live) {
            if (auto picture = pictures::sticker(*id)) {
                co_return copy_of(*picture);
            }
            co_return co_await from_demo(*id, sticker_failure());
        }
        auto operation = [](std::shared_ptr<Server> server,
                            std::string id) -> asio::awaitable<Outcome<std::string>> {
            co_return co_await server->sticker_file(std::move(id));
        }(live->server, *id);
        co_return co_await on_background(std::move(operation));
    }
    // The id is brought to its canonical form before it goes into the path, so no other text can
    // reach the service through this key.
    if (text.starts_with("preview:")) {
        const auto uuid = wemb::sealed::canonical_uuid(text.substr(8));
        if (!uuid || !live) {
            co_return std::unexpected(photo_failure());
        }
        auto operation = [](std::shared_ptr<Server> server,
                            std::string id) -> asio::awaitable<Outcome<std::string>> {
            co_return co_await server->bytes("media", std::move(id), photo_failure());
        }(live->server, *uuid + "/preview");
        co_return co_await on_background(std::move(operation));
    }
    // The rest of the key is a key of its own, a UUID or "file:" object: "still:file:abc" asks
    // playable for "file:abc".
    if (text.starts_with("still:")) {
        auto input = co_await playable(std::string(text.substr(6)), Kind::Video);
        if (!input) {
            co_return std::unexpected(std::move(input.error()));
        }
        // Probing reads the input and decodes a frame, which blocks, so both it and the JPEG
        // encoding run on the pool. The lambda is mutable because it gives its input away, and so
        // can run only once.
        auto still = [input = std::move(*input)]() mutable -> std::optional<std::string> {
            auto probe = wemb::video::probe_input(std::move(input), 640);
            if (!probe) {
                return std::nullopt;
            }
            return wemb::video::jpeg(probe->frame, 80);
        };
        auto jpeg = co_await blocking(std::move(still));
        if (!jpeg) {
            co_return std::unexpected(photo_failure());
        }
        co_return std::move(*jpeg);
    }
    co_return std::unexpected(photo_failure());
}

// Accepts a "file:" object or a UUID and nothing else. The demo store is looked up by UUID, so a
// "file:" key fails there at once.
asio::awaitable<Outcome<std::string>> Media::fetched(std::string key, std::string failure, Kind kind) const {
    const Live *live = std::get_if<Live>(&variant_);
    if (key.starts_with("file:")) {
        if (!live) {
            co_return std::unexpected(std::move(failure));
        }
        auto operation = [](std::shared_ptr<Server> server, std::string object, std::string failure,
                            Kind kind) -> asio::awaitable<Outcome<std::string>> {
            co_return co_await server->sealed(std::move(object), std::move(failure), false, kind);
        }(live->server, key.substr(5), std::move(failure), kind);
        co_return co_await on_background(std::move(operation));
    }
    const auto uuid = wemb::sealed::canonical_uuid(key);
    if (!uuid) {
        co_return std::unexpected(std::move(failure));
    }
    if (!live) {
        co_return co_await from_demo(*uuid, std::move(failure));
    }
    // Photos and other media are held under different paths of the service. The kind also sets the
    // size limit, since the whole answer is gathered in memory.
    auto operation = [](std::shared_ptr<Server> server, std::string path, std::string id, std::string failure,
                        std::uint64_t limit) -> asio::awaitable<Outcome<std::string>> {
        co_return co_await server->bytes(std::move(path), std::move(id), std::move(failure), limit);
    }(live->server, kind == Kind::Photo ? "photos" : "media", *uuid, std::move(failure), memory_limit(kind));
    co_return co_await on_background(std::move(operation));
}

// Looks in the cache first and starts a transfer only on a miss. A "file:" object is streamed into
// the cache and handed out while it may still be arriving; any other key is fetched whole,
// encrypted and stored before it is opened.
asio::awaitable<Outcome<wemb::cache::Opened>> Media::arrive(std::shared_ptr<wemb::cache::MediaCache> cache,
                                                            std::string key, std::string failure,
                                                            Kind kind) const {
    // A download that ends renames its part to the object's file before it leaves the table of those
    // running: looked for in that order, the object is found in one place or the other. The other way
    // round, a download ending between the two looks was missed by both, and began again.
    const auto present = [cache, key]() -> std::optional<wemb::cache::Opened> {
        if (auto joined = cache->joining(key)) {
            return std::move(joined->first);
        }
        return cache->open(key);
    };
    if (auto opened = co_await blocking(present)) {
        co_return std::move(*opened);
    }
    const Live *live = std::get_if<Live>(&variant_);
    if (live && key.starts_with("file:")) {
        const std::string object = key.substr(5);
        // The key text itself carries the secrets, so the cache record, with its key, hash and
        // both sizes, is complete before a byte has arrived.
        auto secrets = wemb::sealed::sealed(object);
        if (!secrets) {
            co_return std::unexpected(std::move(failure));
        }
        auto stored = stored_size(secrets->size);
        if (!stored) {
            co_return std::unexpected(std::move(failure));
        }
        wemb::cache::Record record;
        record.key = secrets->key;
        record.sha256 = secrets->sha256;
        record.size = secrets->size;
        record.stored = *stored;
        // A shared handle, as the writer cannot be assigned on its way back from the pool.
        auto begin = [cache, key, kind, record]() -> std::optional<std::shared_ptr<wemb::cache::Writer>> {
            auto writer = cache->begin(key, kind, record);
            if (!writer) {
                return std::nullopt;
            }
            return std::make_shared<wemb::cache::Writer>(std::move(*writer));
        };
        auto writer = co_await blocking(std::move(begin));
        // No writer is not yet a failure: the second look below decides, and it may find a
        // download begun elsewhere in the meantime.
        if (writer) {
            // Nobody waits for the download: readers of the object see it grow.
            auto download = [](std::shared_ptr<Server> server, std::string object, std::uint64_t stored,
                               wemb::cache::Writer writer) -> asio::awaitable<bool> {
                co_return co_await server->sealed_into(std::move(object), stored, std::move(writer));
            }(live->server, object, *stored, std::move(**writer));
            // The task's handle is dropped, so the download goes on even if the caller stops
            // reading, and its result is not seen here.
            wemb_runtime::background(std::move(download));
        }
        // The download just begun, or one that another look began first.
        if (auto opened = co_await blocking(present)) {
            co_return std::move(*opened);
        }
        co_return std::unexpected(std::move(failure));
    }
    // key and failure are copied, not moved, because the store step and the last return still need
    // them.
    auto bytes = co_await fetched(key, failure, kind);
    if (!bytes) {
        co_return std::unexpected(std::move(bytes.error()));
    }
    auto store = [cache, key, kind, bytes = std::move(*bytes)]() -> std::optional<wemb::cache::Opened> {
        bool complete = false;
        // These bytes come without a cache record, so they are encrypted here and the record made
        // with them goes to begin. Only the encrypted form, sealed->second, is given to the
        // writer.
        auto sealed = wemb_media::encrypt(
            std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
        if (sealed) {
            if (auto writer = cache->begin(key, kind, sealed->first)) {
                if (writer->write(sealed->second)) {
                    // finish consumes the writer, and complete is set from its result alone, so a
                    // failed encryption, begin or write leaves it false.
                    complete = std::move(*writer).finish();
                }
            }
        }
        if (complete) {
            if (auto opened = cache->open(key)) {
                return opened;
            }
            if (auto joined = cache->joining(key)) {
                return std::move(joined->first);
            }
            return std::nullopt;
        }
        if (!cache->joining(key)) {
            return std::nullopt;
        }
        if (auto opened = cache->open(key)) {
            return opened;
        }
        if (auto joined = cache->joining(key)) {
            return std::move(joined->first);
        }
        return std::nullopt;
    };
    if (auto opened = co_await blocking(std::move(store))) {
        co_return std::move(*opened);
    }
    co_return std::unexpected(std::move(failure));
}

asio::awaitable<Outcome<std::string>> Media::kept(std::string key, Kind kind) const {
    std::string failure = kind == Kind::Photo ? photo_failure() : download_failure();
    const Live *live = std::get_if<Live>(&variant_);
    // Demo, or a Live server without a cache, falls through to the direct fetch at the end.
    if (live && live->server->cache()) {
        auto opened = co_await arrive(live->server->cache(), std::move(key), failure, kind);
        if (!opened) {
            co_return std::unexpected(std::move(opened.error()));
        }
        // Behind a shared pointer the opened object can still be changed by read_at; captured by
        // value it would be const inside this lambda.
        auto read = [opened = std::make_shared<wemb::cache::Opened>(std::move(*opened))] {
            return read_whole(*opened);
        };
        auto bytes = co_await blocking(std::move(read));
        if (!bytes) {
            co_return std::unexpected(std::move(failure));
        }
        co_return std::move(*bytes);
    }
    co_return co_await fetched(std::move(key), std::move(failure), kind);
}

asio::awaitable<Outcome<wemb::video::Input>> Media::playable(std::string key, Kind kind) const {
    std::string failure = download_failure();
    const Live *live = std::get_if<Live>(&variant_);
    if (live && live->server->cache()) {
        auto opened = co_await arrive(live->server->cache(), std::move(key), std::move(failure), kind);
        if (!opened) {
            co_return std::unexpected(std::move(opened.error()));
        }
        // Hands over the opened object without reading it, so a long video is not loaded into
        // memory; the path without a cache below has to hold all of it.
        co_return wemb::video::Input(std::make_shared<OpenedStream>(std::move(*opened)));
    }
    auto bytes = co_await fetched(std::move(key), std::move(failure), kind);
    if (!bytes) {
        co_return std::unexpected(std::move(bytes.error()));
    }
    co_return wemb::video::Input(std::move(*bytes));
}

asio::awaitable<Outcome<void>> Media::save(std::string key, std::filesystem::path target, Kind kind) const {
    const Live *live = std::get_if<Live>(&variant_);
    if (live && live->server->cache()) {
        auto opened = co_await arrive(live->server->cache(), std::move(key), download_failure(), kind);
        if (!opened) {
            co_return std::unexpected(std::move(opened.error()));
        }
        auto copy = [opened = std::make_shared<wemb::cache::Opened>(std::move(*opened)),
                     target]() -> std::optional<bool> { return save_opened(*opened, target); };
        // A pool step that yields no result counts as a failed save, the same as false.
        if ((co_await blocking(std::move(copy))).value_or(false)) {
            co_return Outcome<void>();
        }
        co_return std::unexpected(tr("Не удалось сохранить файл"));
    }
    auto bytes = co_await fetched(std::move(key), download_failure(), kind);
    if (!bytes) {
        co_return std::unexpected(std::move(bytes.error()));
    }
    // The lambda owns the bytes for the whole write, which save_bytes needs because it only views
    // them.
    auto write = [bytes = std::move(*bytes), target]() -> std::optional<bool> {
        return save_bytes(bytes, target);
    };
    if ((co_await blocking(std::move(write))).value_or(false)) {
        co_return Outcome<void>();
    }
    co_return std::unexpected(tr("Не удалось сохранить файл"));
}

// A demo upload goes straight to the core, which takes no conversation; a live one runs as a
// background task that this coroutine waits for.
asio::awaitable<Outcome<void>> Media::put_photo(std::string photo_id, std::int64_t conversation,
                                                std::string picture) const {
    const Live *live = std::get_if<Live>(&variant_);
    if (!live) {
        const auto &core = std::get<Demo>(variant_).core;
        auto kept = co_await core.demo_put_photo(std::move(photo_id), std::move(picture));
        if (!kept) {
            co_return std::unexpected(std::move(kept.error().message));
        }
        co_return Outcome<void>();
    }
    auto operation = [](std::shared_ptr<Server> server, std::string id, std::int64_t conversation,
                        std::string picture) -> asio::awaitable<Outcome<void>> {
        co_return co_await server->put_photo(std::move(id), conversation, std::move(picture));
    }(live->server, std::move(photo_id), conversation, std::move(picture));
    co_return co_await on_background(std::move(operation));
}

asio::awaitable<Outcome<std::string>> Media::put_sticker(std::string path, std::string picture) const {
    const Live *live = std::get_if<Live>(&variant_);
    if (!live) {
        const auto &core = std::get<Demo>(variant_).core;
        auto kept = co_await core.demo_put_sticker(std::move(path), std::move(picture));
        if (!kept) {
            co_return std::unexpected(std::move(kept.error().message));
        }
        // The store's answer is passed back, not the path that was given, so callers should use
        // the returned string.
        co_return std::move(*kept);
    }
    auto operation = [](std::shared_ptr<Server> server, std::string path,
                        std::string picture) -> asio::awaitable<Outcome<std::string>> {
        co_return co_await server->put_sticker(std::move(path), std::move(picture));
    }(live->server, std::move(path), std::move(picture));
    co_return co_await on_background(std::move(operation));
}

} // namespace wemb::media
