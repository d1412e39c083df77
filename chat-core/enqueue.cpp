/*
 * Puts an encoded client frame and its attachments into the send queue, and passes later requests
 * on to the outbox or the sync engine. A first send writes its attachments to a staging folder on
 * the pool and names that folder to outbox_.send, which settles whether the attempt becomes the
 * entry; whatever is left of the folder is then deleted. Requests on an entry go by the key that
 * enqueue returns. reveal alternates between store lookups and fetching older pages until the
 * message turns up or the pages run out.
 */
#include "chat-core/core.hpp"

#include "base/files.hpp"
#include "base/utf8.hpp"
#include "proto/codec.hpp"
#include "store/outbox.hpp"
#include "sync/send_admission.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace wemb_core::chat {

namespace fs = std::filesystem;
namespace outbox = wemb_store::outbox;

namespace {

// Shared by the whole process, so two attempts under key "abc" get different folders, such as
// .incoming-abc-1 and .incoming-abc-2.
std::atomic<std::uint64_t> staging_counter{0};

std::string errno_text() {
    return std::error_code(errno, std::generic_category()).message();
}

// A new file of the user's alone holding `bytes`.
std::expected<void, std::string> write_private(const fs::path &path, std::string_view bytes) {
    // O_EXCL makes the call fail if the path exists, even as a link, so no existing file is
    // overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(errno_text());
    // write may take fewer bytes than offered: if 4 of 10 go out, the next turn offers the other
    // 6. An empty attachment skips the loop and leaves an empty file.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The text is taken before close, which may overwrite errno.
            const std::string text = errno_text();
            ::close(fd);
            return std::unexpected(text);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // Some write errors surface at close, so the file counts as written once close succeeds too.
    if (::close(fd) != 0)
        return std::unexpected(errno_text());
    return {};
}

// Writes this attempt's attachments as <folder>/.incoming-<key>-<n>/<n>.bin and gives that folder's
// name. The send queue moves it to <folder>/<key> only when this attempt becomes the entry, so two
// attempts under one key never touch each other's files.
std::expected<std::string, std::string> stage_files(const fs::path &folder, const std::string &key,
                                                    const std::vector<CoreAttachment> &attachments) {
    if (auto made = wemb_base::files::make_private_folder(folder); !made)
        return std::unexpected(made.error().message());
    const std::string name = ".incoming-" + key + "-" + std::to_string(++staging_counter);
    const auto staging = folder / name;
    if (auto made = wemb_base::files::make_private_folder(staging); !made)
        return std::unexpected(made.error().message());
    std::error_code ec;
    for (std::size_t n = 0; n < attachments.size(); ++n) {
        // The position names the file, and named_files records the same <n>.bin under the key; the
        // two must change together.
        auto written = write_private(staging / (std::to_string(n) + ".bin"), attachments[n].bytes);
        if (!written) {
            // One failed file makes the set useless, so the whole folder goes. An error in
            // deleting is ignored, and the caller gets the write error.
            fs::remove_all(staging, ec);
            return std::unexpected(written.error());
        }
    }
    return name;
}

// The upload records of the attachments under the entry's folder, <key>/<n>.bin by position.
std::vector<outbox::Upload> named_files(const std::string &key,
                                        const std::vector<CoreAttachment> &attachments) {
    std::vector<outbox::Upload> uploads;
    for (std::size_t n = 0; n < attachments.size(); ++n) {
        outbox::Upload upload;
        upload.id = attachments[n].id;
        upload.kind = attachments[n].kind == 0 ? outbox::UploadKind::Photo : outbox::UploadKind::Media;
        upload.file = key + "/" + std::to_string(n) + ".bin";
        upload.meta = attachments[n].meta;
        uploads.push_back(std::move(upload));
    }
    return uploads;
}

} // namespace

asio::awaitable<ChatResult<std::string>> ChatCore::enqueue(std::string frame, std::string manifest,
                                                           std::vector<CoreAttachment> attachments) const {
    co_return co_await on_core(
        enqueue_on_runtime(std::move(frame), std::move(manifest), std::move(attachments)));
}

asio::awaitable<ChatResult<std::string>>
ChatCore::enqueue_on_runtime(std::string bytes, std::string manifest,
                             std::vector<CoreAttachment> attachments) const {
    auto frame = wemb_proto::decode<v1::ClientFrame>(bytes);
    if (!frame)
        co_return std::unexpected(ChatError("Некорректный кадр: " + frame.error().text()));
    // Zero bytes are a valid protobuf message, so decoding can succeed with no operation inside.
    if (frame->op_case() == v1::ClientFrame::OP_NOT_SET)
        co_return std::unexpected(ChatError("В кадре нет операции."));
    auto who = wemb_sync::send::identify(*frame);
    if (!who)
        co_return std::unexpected(ChatError(who.error()));
    const std::string key = who->key;
    auto &pool = *runtime::pool();

    // The files of an entry still queued under this key are never touched.
    auto lookup = [key](wemb_store::Connection &conn) { return outbox::get(conn, key); };
    auto queued = co_await store_.read(pool, std::move(lookup));
    if (!queued)
        co_return std::unexpected(ChatError::from(queued.error()));
    // This settles whether the attempt writes files; which attempt becomes the entry is settled
    // later, in send.
    const bool was_queued = queued->has_value();

    // A key still queued keeps its entry and files; a first send stages its files for the queue.
    std::vector<outbox::Upload> uploads = named_files(key, attachments);
    std::optional<std::string> staged;
    if (!was_queued && !attachments.empty()) {
        // The attachments move into the job, so their bytes are not copied. The upload records
        // have to be built before this, as the vector is empty afterwards.
        auto write = [folder = outbox_folder_, key, attachments = std::move(attachments)] {
            return stage_files(folder, key, attachments);
        };
        auto placed = co_await pool.run(std::move(write));
        // placed fails when the pool job does; *placed carries the error stage_files returned.
        if (!placed)
            co_return std::unexpected(ChatError(placed.error().what));
        if (!*placed)
            co_return std::unexpected(ChatError(placed->error()));
        staged = std::move(**placed);
    }
    // For a repeat nothing was moved out, so this frees the bytes before the wait on the outbox.
    attachments.clear();

    wemb_sync::send::Outgoing outgoing;
    outgoing.op = std::move(*frame);
    outgoing.uploads = std::move(uploads);
    outgoing.manifest = std::move(manifest);
    // Copied, not moved: the name is needed again below to delete the folder.
    outgoing.staged = staged;
    auto admitted = co_await outbox_.send(std::move(outgoing));
    // The clean-up comes before admitted is looked at, so that it covers success and refusal
    // alike. If the queue has moved the folder away, remove_all finds nothing and does nothing.
    // The job's own result is ignored, because leftover files do not change whether the message
    // was queued.
    if (staged) {
        // Still there when this attempt did not become the entry (a repeat, or a refusal).
        auto drop = [folder = outbox_folder_ / *staged] {
            std::error_code ec;
            fs::remove_all(folder, ec);
        };
        (void)co_await pool.run(std::move(drop));
    }
    if (!admitted)
        co_return std::unexpected(ChatError(admitted.error().text()));
    observer_->changed();
    co_return key;
}

asio::awaitable<ChatResult<void>> ChatCore::retry(std::string key) const {
    // The body gets a copy of the core as a parameter, so the coroutine's frame keeps the core's
    // members usable without relying on the caller's object.
    auto body = [](ChatCore core, std::string key) -> asio::awaitable<ChatResult<void>> {
        auto done = co_await core.outbox_.retry(std::move(key));
        if (!done)
            co_return std::unexpected(ChatError(done.error().text()));
        co_return ChatResult<void>();
    }(*this, std::move(key));
    co_return co_await on_core(std::move(body));
}

asio::awaitable<ChatResult<void>> ChatCore::remove(std::string key) const {
    auto body = [](ChatCore core, std::string key) -> asio::awaitable<ChatResult<void>> {
        auto done = co_await core.outbox_.remove(std::move(key));
        if (!done)
            co_return std::unexpected(ChatError(done.error().text()));
        co_return ChatResult<void>();
    }(*this, std::move(key));
    co_return co_await on_core(std::move(body));
}

asio::awaitable<ChatResult<bool>> ChatCore::reveal(std::int64_t chat, std::int64_t message) const {
    auto body = [](ChatCore core, std::int64_t chat,
                   std::int64_t message) -> asio::awaitable<ChatResult<bool>> {
        // Each turn looks in the store before it asks for a page, so a message already kept costs
        // no fetch. One that arrives with the second page takes three lookups and two fetches.
        for (;;) {
            auto kept = co_await core.show_if_kept(chat, message);
            // A read error and a hit both end the search, each returned as it is.
            if (!kept || *kept)
                co_return kept;
            auto page = co_await core.sync_.older(chat);
            if (!page)
                co_return std::unexpected(ChatError(page.error().text()));
            // No further page came. The last lookup catches a message stored since this turn's
            // first one.
            if (!*page)
                co_return co_await core.show_if_kept(chat, message);
        }
    }(*this, chat, message);
    co_return co_await on_core(std::move(body));
}

asio::awaitable<ChatResult<void>> ChatCore::draft(std::int64_t chat, std::string text) const {
    // The protocol's texts are UTF-8: the server would refuse the frame, and end the link, on every
    // connection the stored draft is sent on.
    if (!wemb_base::utf8::valid(text))
        co_return std::unexpected(ChatError("Черновик не сохранён: в тексте есть недопустимые символы."));
    // Built after the check above, so a refused text leaves the stored draft as it was.
    auto body = [](ChatCore core, std::int64_t chat, std::string text) -> asio::awaitable<ChatResult<void>> {
        auto done = co_await core.sync_.set_draft(chat, std::move(text));
        if (!done)
            co_return std::unexpected(ChatError(done.error().text()));
        co_return ChatResult<void>();
    }(*this, chat, std::move(text));
    co_return co_await on_core(std::move(body));
}

} // namespace wemb_core::chat
