#include "sync/send_admission.hpp"

#include "base/uuid.hpp"
#include "proto/codec.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <system_error>
#include <unordered_set>

namespace wemb_sync::send {

namespace outbox = wemb_store::outbox;

std::string OutboxError::text() const {
    struct Visitor {
        std::string operator()(const Rejected &r) const { return r.text; }
        std::string operator()(const Full &) const { return std::string(kFullText); }
        std::string operator()(const Store &s) const { return s.text; }
        std::string operator()(const Stopped &) const { return std::string(kStoppedText); }
    };
    return std::visit(Visitor{}, value_);
}

std::expected<Identity, std::string> identify(const Op &op) {
    std::vector<std::string_view> keys;
    std::int64_t chat = 0;
    int count = 0;
    bool counted = false, fits = true;
    if (op.has_send()) {
        keys.push_back(op.send().client_message_id());
        chat = op.send().conversation_id();
    } else if (op.has_send_album()) {
        for (const auto &item : op.send_album().items())
            keys.push_back(item.client_message_id());
        chat = op.send_album().conversation_id();
        count = op.send_album().items_size();
        counted = true;
        fits = count >= 2 && count <= 10;
    } else if (op.has_forward_messages()) {
        for (const auto &item : op.forward_messages().items())
            keys.push_back(item.client_message_id());
        chat = op.forward_messages().conversation_id();
        count = op.forward_messages().items_size();
        counted = true;
        fits = count >= 1 && count <= 100;
    } else {
        return std::unexpected(std::string("Это действие не отправляется через очередь."));
    }
    if (counted && !fits)
        return std::unexpected(std::string("Слишком много или слишком мало сообщений сразу."));
    for (auto key : keys)
        if (!wemb_base::is_uuid_text(key))
            return std::unexpected(std::string("Некорректный ключ сообщения."));
    std::unordered_set<std::string_view> seen;
    for (auto key : keys)
        if (!seen.insert(key).second)
            return std::unexpected(std::string("Некорректный ключ сообщения."));
    if (chat < 1)
        return std::unexpected(std::string("Некорректный чат."));
    return Identity{std::string(keys.front()), chat};
}

bool inside(std::string_view folder, std::string_view path) {
    if (path.empty() || path.front() == '/' || path.front() == '\\')
        return false;
    std::size_t parts = 0;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        const auto part = path.substr(start, end - start);
        start = end + 1;
        if (parts == 0) {
            if (part != folder || part == "." || part == ".." || part.empty())
                return false;
            ++parts;
            continue;
        }
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return false;
        ++parts;
    }
    return parts >= 2;
}

bool plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos;
}

std::int64_t to_millis(std::chrono::system_clock::time_point t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    return std::max<std::int64_t>(ms, 0);
}

std::int64_t now_millis() {
    return to_millis(std::chrono::system_clock::now());
}

std::optional<std::string> check_uploads(std::string_view key, std::span<const outbox::Upload> uploads) {
    for (const auto &upload : uploads)
        if (upload.id.empty() || !inside(key, upload.file))
            return "Вложение " + upload.file + " должно лежать в папке своего сообщения.";
    return std::nullopt;
}

outbox::Queued admitted_row(const Identity &who, const Outgoing &outgoing, std::int64_t queued_at) {
    Op frame = outgoing.op;
    frame.set_id(0);
    outbox::Queued row;
    row.key = who.key;
    row.conversation_id = who.chat;
    row.format = outbox::OutboxFormat::Core;
    row.status = outbox::OutboxStatus::Uncertain;
    row.queued_at = queued_at;
    row.request = wemb_proto::encode(frame);
    row.manifest = outgoing.manifest;
    if (!outgoing.uploads.empty())
        row.files = who.key;
    return row;
}

wemb_store::Result<bool> admit(wemb_store::Connection &conn, const Identity &who, const Outgoing &outgoing,
                               std::uint64_t queue_limit, std::int64_t now) {
    if (WEMB_TRY(outbox::get(conn, who.key)))
        return true;
    auto count_stmt = WEMB_TRY(conn.prepare_cached("SELECT count(*) FROM outbox"));
    WEMB_TRY(count_stmt.step());
    const auto count = WEMB_TRY(count_stmt.int64(0));
    if (count >= 0 && static_cast<std::uint64_t>(count) >= queue_limit)
        return false;
    auto max_stmt = WEMB_TRY(conn.prepare_cached("SELECT max(queued_at) FROM outbox"));
    WEMB_TRY(max_stmt.step());
    const auto latest = WEMB_TRY(max_stmt.opt_int64(0));
    std::int64_t at = now;
    if (latest && *latest < std::numeric_limits<std::int64_t>::max())
        at = std::max(now, *latest + 1);
    else if (latest)
        at = *latest;
    WEMB_TRY(outbox::enqueue(conn, admitted_row(who, outgoing, at)));
    if (auto stored = outbox::set_uploads(conn, who.key, outgoing.uploads); !stored)
        return std::unexpected(std::move(stored).error());
    return true;
}

asio::awaitable<std::expected<std::string, OutboxError>> enqueue(const Context &context, Outgoing outgoing) {
    auto who = identify(outgoing.op);
    if (!who)
        co_return std::unexpected(OutboxError::rejected(std::move(who).error()));
    if (auto refused = check_uploads(who->key, outgoing.uploads))
        co_return std::unexpected(OutboxError::rejected(std::move(*refused)));
    if (outgoing.staged && !plain_name(*outgoing.staged))
        co_return std::unexpected(OutboxError::rejected("Вложения сообщения лежат не в папке очереди."));
    const auto limit = context.config.queue_limit;
    auto step1 = [who = *who, outgoing = std::move(outgoing), limit,
                  folder = context.config.folder](wemb_store::Connection &conn) -> wemb_store::Result<bool> {
        const bool known = WEMB_TRY(outbox::get(conn, who.key)).has_value();
        if (!WEMB_TRY(admit(conn, who, outgoing, limit, now_millis())))
            return false;
        // The files move in inside the transaction: a row without its files is never committed, and a
        // second attempt under the key never touches the first one's folder.
        if (!known && outgoing.staged) {
            std::error_code ec;
            std::filesystem::remove_all(folder / who.key, ec); // left by an attempt whose row never came
            std::filesystem::rename(folder / *outgoing.staged, folder / who.key, ec);
            if (ec)
                return wemb_store::fail(wemb_store::StoreError::io(ec.message()));
        }
        return true;
    };
    auto written = co_await context.store.write(*context.pool, std::move(step1));
    if (!written)
        co_return std::unexpected(OutboxError::from(written.error()));
    if (!*written)
        co_return std::unexpected(OutboxError::full());
    co_return who->key;
}

} // namespace wemb_sync::send
