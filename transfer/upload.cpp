// The send queue's uploads: plain PUTs to the media service, or sealed objects put to signed storage
// links that the chat server hands out.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "base/fd_io.hpp"
#include "base/text.hpp"
#include "chat-core/runtime.hpp"
#include "media/sealed.hpp"
#include "proto/codec.hpp"
#include "proto/envelope.hpp"
#include "proto/media_requests.hpp"
#include "proto/rules/common.hpp"
#include "sync/send_legacy.hpp"
#include "transfer/describe.hpp"
#include "transfer/picture.hpp"
#include "transfer/server.hpp"
#include "transfer/texts.hpp"

namespace wemb::media {

namespace http = wemb_http;
using wemb_sync::send::UploadError;
using Failed = std::unexpected<UploadError>;

namespace {

// Upper bound on the parts one status request covers in put_parts.
constexpr std::uint32_t status_batch = 64;

// File reads, picture work and sealing block, so the coroutines below hand them to this pool and
// wait for the result.
std::shared_ptr<wemb_runtime::BlockingPool> upload_pool() {
    return wemb_core::runtime::pool();
}

UploadError unsafe_address() {
    return UploadError::final_(tr("Небезопасный адрес загрузки."));
}

UploadError unreadable() {
    return UploadError::final_(tr("Не удалось прочитать вложение. Попробуйте другой файл."));
}

// Answers of a PUT whose body nobody reads: taken and dropped.
http::ReplySink dropping() {
    // Both handlers accept whatever arrives, so a reply's body cannot turn the exchange into an
    // error and the callers judge by the status alone.
    http::ReplySink sink;
    sink.head = [](std::uint16_t, std::optional<std::uint64_t>) -> std::expected<void, std::string> {
        return {};
    };
    sink.chunk = [](std::span<const std::uint8_t>) -> std::expected<void, std::string> { return {}; };
    return sink;
}

// Decides how the attachment is read. Metadata that is no object, a missing key, a value that is
// no string or another spelling all mean the file is taken as raw bytes.
bool base64_encoded(const nlohmann::json &meta) {
    if (!meta.is_object()) {
        return false;
    }
    auto it = meta.find("encoding");
    return it != meta.end() && it->is_string() && it->get<std::string>() == "base64";
}

// An attachment as it is read for sending: older queues keep it Base64-encoded and it is decoded into
// memory; every other file stays on disk and is read in pieces.
struct Attachment {
    // After a successful open exactly one of bytes and file is set. Readers test bytes first and
    // otherwise dereference file without a check, so a new way of opening must keep this. An empty
    // string still counts as set.
    std::optional<std::string> bytes;
    // Copies of the attachment, request bodies and probe streams share this descriptor. They read
    // with explicit offsets, so none of them moves a position another one relies on.
    std::shared_ptr<wemb::cache::File> file;
    // The decoded length for Base64 entries, otherwise the file's length when it was opened;
    // readers of an open file stop there even if it grows later.
    std::uint64_t size = 0;
};

// Blocks on the disk, so it is reached through attachment_of, which runs it on the pool.
std::expected<Attachment, UploadError> open_attachment(const wemb_sync::send::UploadJob &job,
                                                       const nlohmann::json &meta) {
    Attachment out;
    if (base64_encoded(meta)) {
        auto read = wemb_sync::legacy::read_upload(job.path, job.meta);
        if (!read) {
            return std::unexpected(std::move(read.error()));
        }
        out.size = read->size();
        out.bytes = std::move(*read);
        return out;
    }
    int fd;
    do {
        fd = ::open(job.path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return std::unexpected(UploadError::retry(std::strerror(errno)));
    }
    // Wrapped before fstat, so the error return below leaves no bare descriptor to close by hand.
    out.file = std::make_shared<wemb::cache::File>(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return std::unexpected(UploadError::retry(std::strerror(errno)));
    }
    out.size = static_cast<std::uint64_t>(info.st_size);
    return out;
}

// Opens the attachment on the pool; a pool that fails gives the transient error of its text.
asio::awaitable<std::expected<Attachment, UploadError>> attachment_of(wemb_sync::send::UploadJob job,
                                                                      nlohmann::json meta) {
    // The job and the metadata move into the closure, so the pool thread works on its own data and
    // not on this coroutine's parameters.
    auto open = [job = std::move(job), meta = std::move(meta)] { return open_attachment(job, meta); };
    auto opened = co_await upload_pool()->run(std::move(open));
    // There are two layers of failure: the pool's own, turned into a retry here, and
    // open_attachment's, which is passed on unchanged with its final or retry kind.
    if (!opened) {
        co_return Failed(UploadError::retry(opened.error().what));
    }
    co_return std::move(*opened);
}

// Makes a body that is read by offset. It owns or shares what it reads, so it may outlive the
// attachment it was made from.
http::BodySource attachment_body(const Attachment &attachment) {
    if (attachment.bytes) {
        return memory_body(std::make_shared<const std::string>(*attachment.bytes));
    }
    http::BodySource body;
    body.length = attachment.size;
    body.read =
        [file = attachment.file, length = attachment.size](
            std::uint64_t offset,
            std::span<std::uint8_t> buffer) -> asio::awaitable<std::expected<std::size_t, std::string>> {
        // Zero bytes mark the end. The check also keeps the subtraction below from wrapping
        // around.
        if (offset >= length) {
            co_return std::size_t{0};
        }
        // Cuts the buffer at the recorded length: with length 100, offset 90 and a 64-byte buffer,
        // 10 bytes are asked for.
        const auto piece =
            buffer.first(static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - offset)));
        // The closure holds the file by shared pointer but the piece as a bare view, so the
        // caller's buffer must stay valid until the awaited read is done.
        auto read = [file, offset, piece]() -> std::expected<std::size_t, std::string> {
            for (;;) {
                const ssize_t n = ::pread(file->fd(), piece.data(), piece.size(), static_cast<off_t>(offset));
                if (n >= 0) {
                    // A short read is passed on as it is; the count tells the caller how far it
                    // got.
                    return static_cast<std::size_t>(n);
                }
                if (errno != EINTR) {
                    return std::unexpected(std::string(std::strerror(errno)));
                }
            }
        };
        auto got = co_await upload_pool()->run(std::move(read));
        if (!got) {
            co_return std::unexpected(got.error().what);
        }
        co_return std::move(*got);
    };
    return body;
}

// The whole bytes of a small file for its thumbnail; nothing for a larger one.
std::optional<std::string> picture_bytes(const Attachment &attachment) {
    // Bytes already in memory are returned whatever their size; the limit below concerns files,
    // whose content would have to be loaded first.
    if (attachment.bytes) {
        return attachment.bytes;
    }
    if (attachment.size > memory_limit(wemb::cache::Kind::Photo)) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(attachment.size), '\0');
    // A read that cannot fill the whole buffer gives no bytes, so a partly read picture does not
    // reach the decoder.
    if (!wemb_base::files::read_exact_at(
            attachment.file->fd(), 0,
            std::span(reinterpret_cast<std::uint8_t *>(bytes.data()), bytes.size()))) {
        return std::nullopt;
    }
    return bytes;
}

// A seekable view of the attachment for the video probe.
class AttachmentStream final : public wemb::video::Stream {
public:
    explicit AttachmentStream(Attachment attachment) : attachment_(std::move(attachment)) {}
    std::uint64_t size() override { return attachment_.size; }
    // Blocks like the body's reads, but without a hop to the pool, because make_thumbnail already
    // runs there. It returns 0 at the end and at most the bytes left before it.
    std::expected<std::size_t, std::string> read_at(std::uint64_t offset,
                                                    std::span<std::uint8_t> buffer) override {
        if (offset >= attachment_.size) {
            return 0;
        }
        const std::size_t want = std::min<std::uint64_t>(buffer.size(), attachment_.size - offset);
        if (attachment_.bytes) {
            std::copy_n(attachment_.bytes->data() + offset, want, reinterpret_cast<char *>(buffer.data()));
            return want;
        }
        for (;;) {
            const ssize_t n =
                ::pread(attachment_.file->fd(), buffer.data(), want, static_cast<off_t>(offset));
            if (n >= 0) {
                return static_cast<std::size_t>(n);
            }
            if (errno != EINTR) {
                return std::unexpected(std::string(std::strerror(errno)));
            }
        }
    }

private:
    Attachment attachment_;
};

// The encoded picture with its own dimensions, not those of the original; put_sealed copies them
// into the thumbnail's description.
struct Thumb {
    std::string jpeg;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Gives nothing for kind None and for whatever goes wrong on the way: a photo file over the memory
// limit, undecodable data, a failed encoding or a result that is too large. The caller then sends
// the attachment without a thumbnail.
std::optional<Thumb> make_thumbnail(const Attachment &attachment, Thumbnail kind) {
    std::optional<Thumb> made;
    if (kind == Thumbnail::Photo) {
        auto bytes = picture_bytes(attachment);
        if (!bytes) {
            return std::nullopt;
        }
        auto picture = wemb::attach::decode(
            std::span(reinterpret_cast<const std::uint8_t *>(bytes->data()), bytes->size()));
        if (!picture) {
            return std::nullopt;
        }
        const auto [width, height] = thumbnail_size(picture->width, picture->height);
        auto encoded = wemb::attach::jpeg(*picture, width, height, 70);
        if (!encoded) {
            return std::nullopt;
        }
        made = Thumb{std::move(*encoded), width, height};
    } else if (kind == Thumbnail::Video) {
        const wemb::video::Input input = std::make_shared<AttachmentStream>(attachment);
        auto probe = wemb::video::probe_input(input, 320);
        if (!probe) {
            return std::nullopt;
        }
        auto encoded = wemb::video::jpeg(probe->frame, 70);
        if (!encoded) {
            return std::nullopt;
        }
        made = Thumb{std::move(*encoded), probe->frame.width, probe->frame.height};
    }
    // The limit applies to the encoded JPEG, whose size is known only now; a larger one is
    // dropped, not encoded again at a lower quality.
    if (made && made->jpeg.size() > largest_thumbnail) {
        return std::nullopt;
    }
    return made;
}

std::string status_text(std::string_view who, std::uint16_t status) {
    return std::string(who) + " answered " + std::to_string(status);
}

// Sorts the media service's refusals. The listed statuses are final and carry a translated text
// for the user; the rest, such as 401 or 500, become a retry with a technical text like "the
// server answered 500".
UploadError plain_refusal(std::uint16_t status, bool photo) {
    switch (status) {
    case 400:
        return UploadError::final_(photo ? tr("Не удалось загрузить фото.")
                                         : tr("Не удалось прочитать вложение. Попробуйте другой файл."));
    case 404:
        return UploadError::final_(photo ? tr("Фото недоступно.") : tr("Вложение недоступно."));
    case 413:
        return UploadError::final_(photo ? tr("Фото слишком большое или достигнут лимит хранилища.")
                                         : tr("Превышен размер вложения или лимит хранилища."));
    case 429:
        return UploadError::final_(tr("Сервис занят. Повторите загрузку."));
    default:
        return UploadError::retry(status_text("the server", status));
    }
}

} // namespace

// Shared by the checks on the chat server's answers: a frame that does not decode, a result of
// another type, part counts that do not add up or a foreign object id. It is a retry, so the
// upload is not given up for good.
UploadError bad_answer() {
    return UploadError::retry("the storage answered something else");
}

// The copied pointer lives in the coroutine's frame, so the running upload does not go back to
// this object after it suspends.
asio::awaitable<wemb_sync::send::UploadResult> Upload::upload(wemb_sync::send::UploadJob job) {
    auto server = server_;
    co_return co_await server->upload(std::move(job));
}

// A sealed upload returns the file's description, which holds the key needed to open it. A plain
// one returns an empty optional, which means success with nothing to describe, not failure.
asio::awaitable<wemb_sync::send::UploadResult> Server::upload(wemb_sync::send::UploadJob job) {
    // The way is chosen once: a switch that changes meanwhile does not move a running upload.
    if (encrypted()) {
        auto sealed = co_await put_sealed(std::move(job));
        if (!sealed) {
            co_return std::unexpected(std::move(sealed.error()));
        }
        co_return std::optional<v1::MediaFile>(std::move(*sealed));
    }
    auto plain = co_await put(std::move(job));
    if (!plain) {
        co_return std::unexpected(std::move(plain.error()));
    }
    co_return std::optional<v1::MediaFile>();
}

// Sends the attachment in one PUT under the job's own id. The ticket and address come first, so
// without them the file is not opened at all.
asio::awaitable<std::expected<void, UploadError>> Server::put(wemb_sync::send::UploadJob job) {
    auto endpoint = co_await ticket();
    if (!endpoint) {
        co_return Failed(UploadError::retry(std::move(endpoint.error())));
    }
    auto base = media_base(*endpoint);
    if (!base) {
        co_return Failed(unsafe_address());
    }
    const bool photo = job.kind == wemb_store::outbox::UploadKind::Photo;
    const nlohmann::json meta = metadata_of(job.meta);
    auto opened = co_await attachment_of(job, meta);
    if (!opened) {
        co_return Failed(std::move(opened.error()));
    }
    // The id is lowercased for the path: a photo with id "AB12" goes to the base followed by
    // "/chat/photos/ab12".
    const std::string address =
        *base + (photo ? "/chat/photos/" : "/chat/media/") + wemb_base::ascii_lower(job.id);
    // Checks the address without the query, whose values are form-encoded when they are added
    // below.
    if (auto parsed = boost::urls::parse_absolute_uri(address); !parsed) {
        co_return Failed(UploadError::retry(parsed.error().message()));
    }
    std::string query = "?conversation_id=" + form_encoded(std::to_string(job.conversation_id));
    if (!photo) {
        // Falls back to "file" when the key is missing or holds no string, so empty metadata gives
        // "&name=file&kind=file". Photos send neither field.
        auto text = [&](const char *key) -> std::string {
            if (meta.is_object()) {
                auto it = meta.find(key);
                if (it != meta.end() && it->is_string()) {
                    return it->get<std::string>();
                }
            }
            return "file";
        };
        query += "&name=" + form_encoded(text("name")) + "&kind=" + form_encoded(text("kind"));
    }
    http::StreamRequest request;
    request.url = address + query;
    request.method = http::Method::Put;
    request.headers = {{"Authorization", "Bearer " + endpoint->ticket},
                       {"Content-Type", photo ? "image/jpeg" : "application/octet-stream"}};
    // The body is read while the exchange runs, so the file's content is not loaded up front.
    request.body = attachment_body(*opened);
    // The transport reports a failed connection or a time-out to the route itself.
    auto status = co_await parts_.account_http.exchange(std::move(request), dropping());
    if (!status) {
        co_return Failed(UploadError::retry(std::move(status.error().text)));
    }
    // A 401 ends as a retry through plain_refusal's default, so the ticket is dropped first;
    // otherwise the next attempt could present the same one.
    if (*status == 401) {
        co_await forget_ticket();
    }
    // Success is exactly 200; another 2xx such as 204 would fall through to a retry.
    if (*status == 200) {
        co_return std::expected<void, UploadError>();
    }
    co_return Failed(plain_refusal(*status, photo));
}

asio::awaitable<std::expected<v1::MediaFile, UploadError>>
Server::put_sealed(wemb_sync::send::UploadJob job) {
    // Makes the thumbnail first, then sends the attachment, then the thumbnail as a sealed object
    // of its own. The thumbnail must come before the content is moved out, because it reads the
    // same bytes.
    const bool photo = job.kind == wemb_store::outbox::UploadKind::Photo;
    const nlohmann::json meta = metadata_of(job.meta);
    auto opened = co_await attachment_of(job, meta);
    if (!opened) {
        co_return Failed(std::move(opened.error()));
    }
    Attachment attachment = std::move(*opened);

    std::optional<Thumb> thumbnail;
    if (const Thumbnail kind = thumbnail_of(meta, photo); kind != Thumbnail::None) {
        // The closure takes its own copy: for a file that is a shared descriptor, for Base64
        // entries the decoded bytes are duplicated.
        auto make = [attachment, kind] { return make_thumbnail(attachment, kind); };
        auto made = co_await upload_pool()->run(std::move(make));
        // If the pool fails, the upload goes on without a thumbnail. Once a thumbnail exists,
        // though, a failure to send it fails the whole upload further down.
        if (made) {
            thumbnail = std::move(*made);
        }
    }

    // A bare name such as "a.jpg" has an empty parent path, so the current directory stands in for
    // it.
    const std::filesystem::path folder = job.path.parent_path().empty() ? "." : job.path.parent_path();
    Content content;
    content.folder = folder;
    // Decoded bytes have to be passed as such: for those entries the file at job.path still holds
    // the Base64 form, and sealing it by path would send the encoded text.
    if (attachment.bytes) {
        content.bytes = std::move(attachment.bytes);
    } else {
        content.file = job.path;
    }
    // Lets go of the descriptor before the long network part. Assigning an empty value also clears
    // the moved-from optional, which would otherwise still count as set.
    attachment = Attachment();
    auto file = co_await seal_and_put(std::move(content), job.conversation_id);
    if (!file) {
        co_return Failed(std::move(file.error()));
    }
    describe(*file, meta, photo);

    if (thumbnail) {
        Content picture;
        picture.bytes = std::move(thumbnail->jpeg);
        picture.folder = folder;
        auto put = co_await seal_and_put(std::move(picture), job.conversation_id);
        if (!put) {
            co_return Failed(std::move(put.error()));
        }
        // The thumbnail has no metadata for describe to read, so its fields are set by hand from
        // what make_thumbnail produced.
        put->set_kind("photo");
        put->set_mime("image/jpeg");
        put->set_width(thumbnail->width);
        put->set_height(thumbnail->height);
        *file->mutable_thumbnail() = std::move(*put);
    }
    co_return std::move(*file);
}

// Takes one object through its whole way: seal it into a spool, announce its stored size and hash,
// put the bytes as the server directs, confirm, and build the description. An early return at any
// step leaves nothing for the caller to undo here.
asio::awaitable<std::expected<v1::MediaFile, UploadError>> Server::seal_and_put(Content content,
                                                                                std::int64_t conversation) {
    auto seal = [content = std::move(content)] { return Spool::seal(content); };
    auto sealed = co_await upload_pool()->run(std::move(seal));
    if (!sealed) {
        co_return Failed(UploadError::retry(sealed.error().what));
    }
    // The outer result was the pool's, this inner one is the sealing's. An input or output error
    // may pass and is retried; another sealing error is final and shown as an unreadable
    // attachment.
    if (!*sealed) {
        co_return Failed((*sealed).error().io ? UploadError::retry((*sealed).error().text) : unreadable());
    }
    // Shared, because the request bodies made below read from the spool while they are being sent.
    std::shared_ptr<const Spool> spool = std::move(**sealed);
    // A reference into the spool, so it is valid only while the spool lives. Every use of it must
    // come before the spool is handed to the pool at the end.
    const wemb_media::Encrypted &object = spool->sealed();

    // The server is told the sealed size and the hash; the key is not among the arguments.
    auto begun = co_await ask(wemb_proto::media_requests::upload_begin(
        conversation, object.stored, std::string(object.sha256.begin(), object.sha256.end()),
        wemb_proto::rules::new_uuid_v4()));
    if (!begun) {
        co_return Failed(std::move(begun.error()));
    }
    if (!begun->has_media_upload_begin()) {
        co_return Failed(bad_answer());
    }
    // Refers into begun, which therefore has to stay alive and unmoved until the parts are sent.
    const v1::MediaUploadResult &result = begun->media_upload_begin();
    const std::string upload_id = result.upload_id();
    // The server picks the way: "single" is one PUT of the whole spool, "parts" is split by
    // put_parts, and "stored" needs no PUT and goes straight to the finish request. An unknown
    // mode fails instead of being finished without data.
    if (result.mode() == "single") {
        if (!result.has_single()) {
            co_return Failed(bad_answer());
        }
        auto body = spool_body(spool, 0, spool->stored(), upload_pool());
        auto put = co_await put_part(result.single(), std::move(body));
        if (!put) {
            co_return Failed(std::move(put.error()));
        }
    } else if (result.mode() == "parts") {
        auto put = co_await put_parts(result, spool);
        if (!put) {
            co_return Failed(std::move(put.error()));
        }
    } else if (result.mode() != "stored") {
        co_return Failed(bad_answer());
    }

    auto finished = co_await ask(wemb_proto::media_requests::upload_finish(upload_id));
    if (!finished) {
        co_return Failed(std::move(finished.error()));
    }
    // The finished object must carry the id this upload began with; otherwise the description
    // would pair this key and hash with another object.
    if (!finished->has_media_upload_finish() || finished->media_upload_finish().object() != upload_id) {
        co_return Failed(bad_answer());
    }
    v1::MediaFile file;
    file.set_object(finished->media_upload_finish().object());
    // The key leaves this function in the description alone, which the caller receives; without it
    // the stored object cannot be opened.
    file.set_key(std::string(object.key.bytes().begin(), object.key.bytes().end()));
    file.set_sha256(std::string(object.sha256.begin(), object.sha256.end()));
    // The size recorded by the sealing, unlike object.stored, the length announced to the server
    // and put to the storage.
    file.set_size(object.size);
    // Giving the spool's pages back takes milliseconds; the pool does it, and the upload is done.
    asio::post(upload_pool()->executor(), [spool = std::move(spool)] {});
    co_return file;
}

// Sends the parts one after another in rising order and stops at the first failure. Links that did
// not come with the begin answer are fetched in batches as they are needed.
asio::awaitable<std::expected<void, UploadError>> Server::put_parts(const v1::MediaUploadResult &begun,
                                                                    std::shared_ptr<const Spool> stored) {
    const std::uint64_t total = stored->stored();
    const std::uint64_t part_size = begun.part_size();
    const std::uint32_t count = begun.part_count();
    // The count must equal the total divided by the part size, rounded up: 25 bytes in parts of 10
    // give 2 + 1 = 3. Zero is tested first, so the division is never by zero.
    if (part_size == 0 || count == 0 || total / part_size + (total % part_size != 0 ? 1 : 0) != count) {
        co_return Failed(bad_answer());
    }
    std::map<std::uint32_t, v1::MediaLink> links;
    // Keyed by part number, so the answer may list the parts in any order or leave some out.
    for (const auto &part : begun.parts()) {
        links[part.number()] = part.link();
    }
    // Part numbers start at 1, not 0.
    for (std::uint32_t n = 1; n <= count; ++n) {
        if (!links.contains(n)) {
            // Asks from the first missing part up to a full batch, without passing the last part:
            // with 150 parts and no links yet, the requests cover 1–64, 65–128 and 129–150.
            // Comparing with count - n before adding keeps the sum within count.
            const std::uint32_t last = n + std::min(status_batch - 1, count - n);
            auto answer = co_await ask(wemb_proto::media_requests::upload_status(begun.upload_id(), n, last));
            if (!answer) {
                co_return Failed(std::move(answer.error()));
            }
            if (!answer->has_media_upload_status()) {
                co_return Failed(bad_answer());
            }
            for (const auto &part : answer->media_upload_status().parts()) {
                // A newer link replaces an older one for the same part.
                links[part.number()] = part.link();
            }
            // Only the part needed now must be there; other gaps are asked for when the loop
            // reaches them. This is also what keeps links.at(n) below from throwing.
            if (!links.contains(n)) {
                co_return Failed(bad_answer());
            }
        }
        // Widened to 64 bits before multiplying, so large files do not overflow. With 25 bytes in
        // parts of 10, part 3 starts at 20 and ends at min(30, 25) = 25, which leaves 5 bytes.
        const std::uint64_t start = (std::uint64_t{n} - 1) * part_size;
        const std::uint64_t end = std::min(std::uint64_t{n} * part_size, total);
        auto body = spool_body(stored, start, end - start, upload_pool());
        auto put = co_await put_part(links.at(n), std::move(body));
        if (!put) {
            co_return Failed(std::move(put.error()));
        }
    }
    co_return std::expected<void, UploadError>();
}

// Takes the link and body by value, because a coroutine's parameters must outlast its suspensions.
// Used both for a single upload and for one part of many.
asio::awaitable<std::expected<void, UploadError>> Server::put_part(v1::MediaLink link,
                                                                   http::BodySource body) {
    const auto named = hosts();
    // Checked before the request is built, so nothing is sent to an address outside the permitted
    // hosts. The failure is final.
    if (!wemb::sealed::allowed(link.url(), named)) {
        co_return Failed(unsafe_address());
    }
    http::StreamRequest request;
    request.url = link.url();
    request.method = http::Method::Put;
    // The request carries just the link's own headers; the account's ticket is not added here as
    // it is in put.
    for (const auto &[name, value] : link.headers()) {
        request.headers.emplace_back(name, value);
    }
    // The headers come from a protobuf map, whose iteration order is unspecified; sorting gives
    // the request a stable order.
    std::sort(request.headers.begin(), request.headers.end());
    request.body = std::move(body);
    auto status = co_await parts_.storage_http.exchange(std::move(request), dropping());
    if (!status) {
        co_return Failed(UploadError::retry(std::move(status.error().text)));
    }
    // All other statuses are retried, including a refused link, since a new attempt begins the
    // upload again and gets new links.
    if (*status != 200) {
        co_return Failed(UploadError::retry(status_text("the storage", *status)));
    }
    co_return std::expected<void, UploadError>();
}

// Sends one request to the chat server and returns its result, with errors already sorted into
// final and retry. Callers still have to check that the result is of the type they asked for.
asio::awaitable<std::expected<v1::Response, UploadError>> Server::ask(std::string op) {
    std::shared_ptr<CoreLink> core;
    {
        // The lock covers just the copying of the pointer and is released before the await: a
        // coroutine may resume on another thread, and a mutex must be unlocked by the thread that
        // locked it. The copy keeps the link alive if core_ is replaced meanwhile.
        const std::lock_guard lock(core_mutex_);
        core = core_;
    }
    if (!core) {
        co_return Failed(UploadError::retry("the chat is not open"));
    }
    auto answer = co_await core->request(std::move(op));
    if (!answer) {
        co_return Failed(UploadError::retry(std::move(answer.error())));
    }
    auto frame = wemb_proto::decode<v1::ServerFrame>(*answer);
    // A frame that is no response, or a response without a result, counts as a bad answer, so
    // callers do not meet an empty one.
    if (!frame || !frame->has_response() || frame->response().result_case() == v1::Response::RESULT_NOT_SET) {
        co_return Failed(bad_answer());
    }
    v1::Response response = std::move(*frame->mutable_response());
    if (response.has_error()) {
        const auto &error = response.error();
        // A refusal is final and shows the server's own message; other error codes are retried
        // with that message as the reason.
        if (wemb_proto::envelope::is_refusal(error.code())) {
            co_return Failed(UploadError::final_(error.message()));
        }
        co_return Failed(UploadError::retry(error.message()));
    }
    co_return response;
}

} // namespace wemb::media
