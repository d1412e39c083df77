#include "chat-core/core.hpp"

#include "proto/codec.hpp"
#include "store/outbox.hpp"
#include "sync/send_admission.hpp"

#include <atomic>
#include <fstream>

namespace wemb_core::chat {

namespace fs = std::filesystem;
namespace outbox = wemb_store::outbox;

namespace {

std::atomic<std::uint64_t> staging_counter{0};

// Writes the attachments as <folder>/<key>/<n>.bin: staged under a hidden name first, then moved into
// place, so that a half-written set never carries the entry's name. Gives the upload records.
std::expected<std::vector<outbox::Upload>, std::string>
place_files(const fs::path &folder, const std::string &key, const std::vector<CoreAttachment> &attachments) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return std::unexpected(ec.message());
    const auto staging = folder / (".incoming-" + key + "-" + std::to_string(++staging_counter));
    fs::create_directories(staging, ec);
    if (ec)
        return std::unexpected(ec.message());
    std::vector<outbox::Upload> uploads;
    for (std::size_t n = 0; n < attachments.size(); ++n) {
        const auto &a = attachments[n];
        const std::string name = std::to_string(n) + ".bin";
        std::ofstream out(staging / name, std::ios::binary | std::ios::trunc);
        out.write(a.bytes.data(), static_cast<std::streamsize>(a.bytes.size()));
        out.close();
        if (!out) {
            const std::string text = std::error_code(errno, std::generic_category()).message();
            fs::remove_all(staging, ec);
            return std::unexpected(text);
        }
        outbox::Upload upload;
        upload.id = a.id;
        upload.kind = a.kind == 0 ? outbox::UploadKind::Photo : outbox::UploadKind::Media;
        upload.file = key + "/" + name;
        upload.meta = a.meta;
        uploads.push_back(std::move(upload));
    }
    // A folder under this name that no queued entry owns is left over from an earlier try.
    const auto target = folder / key;
    fs::remove_all(target, ec);
    fs::rename(staging, target, ec);
    if (ec) {
        const std::string text = ec.message();
        fs::remove_all(staging, ec);
        return std::unexpected(text);
    }
    return uploads;
}

// The upload records of attachments already in place under the key.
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
    const bool was_queued = queued->has_value();

    std::vector<outbox::Upload> uploads;
    if (was_queued) {
        uploads = named_files(key, attachments);
    } else {
        auto write = [folder = outbox_folder_, key, &attachments] {
            return place_files(folder, key, attachments);
        };
        auto placed = co_await pool.run(std::move(write));
        if (!placed)
            co_return std::unexpected(ChatError(placed.error().what));
        if (!*placed)
            co_return std::unexpected(ChatError(placed->error()));
        uploads = std::move(**placed);
    }
    attachments.clear();

    wemb_sync::send::Outgoing outgoing;
    outgoing.op = std::move(*frame);
    outgoing.uploads = std::move(uploads);
    outgoing.manifest = std::move(manifest);
    const bool with_files = !outgoing.uploads.empty();
    auto admitted = co_await outbox_.send(std::move(outgoing));
    if (admitted) {
        observer_->changed();
        co_return key;
    }
    const std::string refusal = admitted.error().text();
    auto again = [key](wemb_store::Connection &conn) { return outbox::get(conn, key); };
    auto stored = co_await store_.read(pool, std::move(again));
    if (!stored)
        co_return std::unexpected(ChatError::from(stored.error()));
    if (!stored->has_value() && !was_queued && with_files) {
        auto drop = [folder = outbox_folder_ / key] {
            std::error_code ec;
            fs::remove_all(folder, ec);
        };
        (void)co_await pool.run(std::move(drop));
    }
    co_return std::unexpected(ChatError(refusal));
}

asio::awaitable<ChatResult<void>> ChatCore::retry(std::string key) const {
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
        for (;;) {
            auto kept = co_await core.show_if_kept(chat, message);
            if (!kept || *kept)
                co_return kept;
            auto page = co_await core.sync_.older(chat);
            if (!page)
                co_return std::unexpected(ChatError(page.error().text()));
            if (!*page)
                co_return co_await core.show_if_kept(chat, message);
        }
    }(*this, chat, message);
    co_return co_await on_core(std::move(body));
}

asio::awaitable<ChatResult<void>> ChatCore::draft(std::int64_t chat, std::string text) const {
    auto body = [](ChatCore core, std::int64_t chat, std::string text) -> asio::awaitable<ChatResult<void>> {
        auto done = co_await core.sync_.set_draft(chat, std::move(text));
        if (!done)
            co_return std::unexpected(ChatError(done.error().text()));
        co_return ChatResult<void>();
    }(*this, chat, std::move(text));
    co_return co_await on_core(std::move(body));
}

} // namespace wemb_core::chat
