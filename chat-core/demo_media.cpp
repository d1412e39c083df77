/*
 * Gives a demo's media store its reads and writes, and turns upload jobs into objects kept there.
 * The ChatCore methods pass a shared link into a coroutine lambda and run it through on_core; each
 * settles what a null link means: an empty result, plain success or an error. DemoUploader starts
 * from a file path instead: it reads the bytes on the pool, builds the object from them and the
 * job's JSON meta, and keeps it under the job's id.
 */
#include "chat-core/core.hpp"

#include "sync/send_legacy.hpp"

#include <nlohmann/json.hpp>

namespace wemb_core::chat {

asio::awaitable<ChatResult<std::optional<wemb_net::demo::MediaObject>>>
ChatCore::demo_media(std::string id) const {
    // The lambda captures nothing and takes its data as parameters: a coroutine's frame holds its
    // parameters but not the closure, and this temporary closure is gone before the body runs.
    auto body =
        [](std::shared_ptr<wemb_net::demo::Link> demo,
           std::string id) -> asio::awaitable<ChatResult<std::optional<wemb_net::demo::MediaObject>>> {
        if (!demo)
            co_return std::nullopt;
        co_return co_await demo->fetch(std::move(id));
    }(demo_, std::move(id));
    co_return co_await on_core(std::move(body));
}

asio::awaitable<ChatResult<void>> ChatCore::demo_put_photo(std::string id, std::string bytes) const {
    auto body = [](std::shared_ptr<wemb_net::demo::Link> demo, std::string id,
                   std::string bytes) -> asio::awaitable<ChatResult<void>> {
        // Without a link the photo is dropped and the call still succeeds, whereas
        // demo_put_sticker reports an error.
        if (!demo)
            co_return ChatResult<void>();
        wemb_net::demo::MediaObject photo;
        photo.bytes = std::move(bytes);
        photo.mime = "image/jpeg";
        photo.kind = "photo";
        co_await demo->keep(std::move(id), std::move(photo));
        co_return ChatResult<void>();
    }(demo_, std::move(id), std::move(bytes));
    co_return co_await on_core(std::move(body));
}

asio::awaitable<ChatResult<std::string>> ChatCore::demo_put_sticker(std::string path, std::string png) const {
    auto body = [](std::shared_ptr<wemb_net::demo::Link> demo, std::string path,
                   std::string png) -> asio::awaitable<ChatResult<std::string>> {
        if (!demo)
            co_return std::unexpected(ChatError("Это не демонстрация: стикер не сохранить в ней."));
        auto kept = co_await demo->keep_sticker(std::move(path), std::move(png));
        if (!kept)
            co_return std::unexpected(ChatError(std::move(kept.error())));
        co_return std::move(*kept);
    }(demo_, std::move(path), std::move(png));
    co_return co_await on_core(std::move(body));
}

namespace {

// Takes whole numbers from 0 to 4294967295 and gives nothing for the rest: 640 passes, while
// 640.5, -1, "640" and 4294967296 do not.
std::optional<std::uint32_t> whole_u32(const nlohmann::json &v) {
    if (v.is_number_unsigned() && v.get<std::uint64_t>() <= 4294967295u)
        return static_cast<std::uint32_t>(v.get<std::uint64_t>());
    // The sign is checked before the cast, which would turn -1 into 4294967295.
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= 4294967295)
        return static_cast<std::uint32_t>(v.get<std::int64_t>());
    return std::nullopt;
}

// The demo's media object of one attachment; a meta that is missing or not a JSON object leaves defaults.
wemb_net::demo::MediaObject demo_object(std::string bytes, const std::optional<std::string> &meta_text) {
    nlohmann::json meta = nlohmann::json::object();
    if (meta_text) {
        // With exceptions switched off, malformed text parses to a discarded value, which is not
        // an object, so meta stays empty.
        auto parsed = nlohmann::json::parse(*meta_text, nullptr, false);
        if (parsed.is_object())
            meta = std::move(parsed);
    }
    auto text = [&](const char *key) -> std::optional<std::string> {
        auto it = meta.find(key);
        if (it != meta.end() && it->is_string())
            return it->get<std::string>();
        return std::nullopt;
    };
    wemb_net::demo::MediaObject upload;
    upload.bytes = std::move(bytes);
    upload.mime = text("mime").value_or("application/octet-stream");
    upload.name = text("name");
    upload.kind = text("kind").value_or("file");
    if (auto it = meta.find("width"); it != meta.end())
        upload.width = whole_u32(*it);
    if (auto it = meta.find("height"); it != meta.end())
        upload.height = whole_u32(*it);
    if (auto it = meta.find("duration"); it != meta.end() && it->is_number())
        upload.duration = it->get<double>();
    // Levels that are not whole 32-bit numbers are skipped, so [3, -1, 7] is kept as 3, 7.
    if (auto it = meta.find("waveform"); it != meta.end() && it->is_array())
        for (const auto &level : *it)
            if (auto value = whole_u32(level))
                upload.waveform.push_back(*value);
    // A missing kind has become "file" above; this is for a kind given but empty, which
    // "image/png" turns into "photo".
    if (upload.kind.empty())
        upload.kind = upload.mime.starts_with("image/") ? "photo" : "file";
    return upload;
}

} // namespace

asio::awaitable<wemb_sync::send::UploadResult> DemoUploader::upload(wemb_sync::send::UploadJob job) {
    auto read = [path = job.path, meta = job.meta] { return wemb_sync::legacy::read_upload(path, meta); };
    auto bytes = co_await wemb_core::runtime::pool()->run(std::move(read));
    // The outer error is the pool job's and is reported as retryable; the inner one is
    // read_upload's own and is passed on.
    if (!bytes)
        co_return std::unexpected(wemb_sync::send::UploadError::retry(bytes.error().what));
    if (!*bytes)
        co_return std::unexpected(bytes->error());
    auto object = demo_object(std::move(**bytes), job.meta);
    co_await demo_->keep(job.id, std::move(object));
    co_return std::optional<v1::MediaFile>();
}

} // namespace wemb_core::chat
