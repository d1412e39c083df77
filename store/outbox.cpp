#include "store/outbox.hpp"

#include "store/live.hpp"

namespace wemb_store::outbox {

namespace {

constexpr std::string_view columns =
    "key, conversation_id, format, status, error, queued_at, request, manifest, files";

template <class E> std::optional<E> match(std::string_view stored, std::initializer_list<E> values) {
    for (E value : values) {
        if (text(value) == stored)
            return value;
    }
    return std::nullopt;
}

} // namespace

std::string_view text(OutboxFormat format) {
    switch (format) {
    case OutboxFormat::Core:
        return "core";
    case OutboxFormat::Phone:
        return "phone";
    case OutboxFormat::Desktop:
        return "desktop";
    }
    return "core";
}

std::string_view text(OutboxStatus status) {
    switch (status) {
    case OutboxStatus::Sending:
        return "sending";
    case OutboxStatus::Uncertain:
        return "uncertain";
    case OutboxStatus::Failed:
        return "failed";
    }
    return "uncertain";
}

std::string_view text(UploadKind kind) {
    return kind == UploadKind::Photo ? "photo" : "media";
}

Result<Queued> RawRow::parse() && {
    auto format_value = match(format, {OutboxFormat::Core, OutboxFormat::Phone, OutboxFormat::Desktop});
    if (!format_value)
        return fail(StoreError::corrupt("outbox format " + format));
    auto status_value = match(status, {OutboxStatus::Sending, OutboxStatus::Uncertain, OutboxStatus::Failed});
    if (!status_value)
        return fail(StoreError::corrupt("outbox status " + status));
    return Queued{std::move(key), conversation_id,    *format_value,       *status_value,   std::move(error),
                  queued_at,      std::move(request), std::move(manifest), std::move(files)};
}

Result<RawRow> row(Statement &stmt) {
    return RawRow{WEMB_TRY(stmt.text(0)),     WEMB_TRY(stmt.int64(1)),    WEMB_TRY(stmt.text(2)),
                  WEMB_TRY(stmt.text(3)),     WEMB_TRY(stmt.opt_text(4)), WEMB_TRY(stmt.int64(5)),
                  WEMB_TRY(stmt.opt_blob(6)), WEMB_TRY(stmt.opt_text(7)), WEMB_TRY(stmt.opt_text(8))};
}

Result<bool> enqueue(Connection &conn, const Queued &entry) {
    // Only a key conflict means "already queued"; a row that breaks a check is an error.
    auto stmt = WEMB_TRY(
        conn.prepare("INSERT INTO outbox (key, conversation_id, format, status, error, queued_at, request, "
                     "manifest, files)\n"
                     "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT (key) DO NOTHING"));
    std::optional<Blob> request;
    if (entry.request)
        request.emplace(*entry.request);
    WEMB_CHECK(stmt.bind(entry.key, entry.conversation_id, text(entry.format), text(entry.status),
                         entry.error, entry.queued_at, request, entry.manifest, entry.files));
    WEMB_CHECK(stmt.run());
    return conn.changes() == 1;
}

Result<std::optional<Queued>> get(Connection &conn, std::string_view key) {
    auto stmt = WEMB_TRY(conn.prepare(fmt::format("SELECT {} FROM outbox WHERE key = ?1", columns)));
    WEMB_CHECK(stmt.bind(key));
    if (!WEMB_TRY(stmt.step()))
        return std::nullopt;
    auto raw = WEMB_TRY(row(stmt));
    return WEMB_TRY(std::move(raw).parse());
}

Result<std::vector<Queued>> list(Connection &conn) {
    auto stmt =
        WEMB_TRY(conn.prepare_cached(fmt::format("SELECT {} FROM outbox ORDER BY queued_at, key", columns)));
    std::vector<Queued> out;
    while (WEMB_TRY(stmt.step())) {
        auto raw = WEMB_TRY(row(stmt));
        out.push_back(WEMB_TRY(std::move(raw).parse()));
    }
    return out;
}

Result<std::optional<Queued>> next_to_send(Connection &conn, std::int64_t chat) {
    auto stmt = WEMB_TRY(conn.prepare_cached(
        fmt::format("SELECT {} FROM outbox WHERE conversation_id = ?1 AND status <> 'failed' "
                    "ORDER BY queued_at, key LIMIT 1",
                    columns)));
    WEMB_CHECK(stmt.bind(chat));
    if (!WEMB_TRY(stmt.step()))
        return std::nullopt;
    auto raw = WEMB_TRY(row(stmt));
    return WEMB_TRY(std::move(raw).parse());
}

Result<std::vector<std::int64_t>> chats_to_send(Connection &conn) {
    auto stmt =
        WEMB_TRY(conn.prepare_cached("SELECT conversation_id FROM outbox WHERE status <> 'failed' "
                                     "GROUP BY conversation_id ORDER BY min(queued_at), conversation_id"));
    std::vector<std::int64_t> out;
    while (WEMB_TRY(stmt.step()))
        out.push_back(WEMB_TRY(stmt.int64(0)));
    return out;
}

Result<bool> set_status(Connection &conn, std::string_view key, OutboxStatus status,
                        const std::optional<std::string> &error) {
    auto stmt = WEMB_TRY(conn.prepare("UPDATE outbox SET status = ?2, error = ?3 WHERE key = ?1"));
    WEMB_CHECK(stmt.bind(key, text(status), error));
    WEMB_CHECK(stmt.run());
    return conn.changes() == 1;
}

Result<std::uint64_t> reset_sending(Connection &conn) {
    auto stmt = WEMB_TRY(conn.prepare("UPDATE outbox SET status = 'uncertain' WHERE status = 'sending'"));
    WEMB_CHECK(stmt.run());
    return static_cast<std::uint64_t>(conn.changes());
}

Result<void> replace_request(Connection &conn, std::string_view key, const Bytes &request) {
    auto stmt = WEMB_TRY(conn.prepare("UPDATE outbox SET request = ?2 WHERE key = ?1"));
    WEMB_CHECK(stmt.bind(key, Blob(request)));
    return stmt.run();
}

Result<void> set_request(Connection &conn, std::string_view key, const Bytes &request,
                         std::span<const Upload> list) {
    WEMB_CHECK(replace_request(conn, key, request));
    return set_uploads(conn, key, list);
}

Result<void> set_uploads(Connection &conn, std::string_view key, std::span<const Upload> list) {
    {
        auto clear = WEMB_TRY(conn.prepare("DELETE FROM outbox_uploads WHERE key = ?1"));
        WEMB_CHECK(clear.bind(key));
        WEMB_CHECK(clear.run());
    }
    std::int64_t position = 0;
    for (const auto &upload : list) {
        auto insert = WEMB_TRY(
            conn.prepare_cached("INSERT INTO outbox_uploads (key, position, id, kind, file, meta, done) "
                                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
        WEMB_CHECK(insert.bind(key, position++, upload.id, text(upload.kind), upload.file, upload.meta,
                               upload.done));
        WEMB_CHECK(insert.run());
    }
    return {};
}

Result<void> upload_done(Connection &conn, std::string_view key, std::string_view upload_id) {
    auto stmt = WEMB_TRY(conn.prepare("UPDATE outbox_uploads SET done = 1 WHERE key = ?1 AND id = ?2"));
    WEMB_CHECK(stmt.bind(key, upload_id));
    return stmt.run();
}

Result<std::vector<Upload>> uploads(Connection &conn, std::string_view key) {
    auto stmt = WEMB_TRY(conn.prepare_cached(
        "SELECT id, kind, file, meta, done FROM outbox_uploads WHERE key = ?1 ORDER BY position"));
    WEMB_CHECK(stmt.bind(key));
    std::vector<Upload> out;
    while (WEMB_TRY(stmt.step())) {
        auto id = WEMB_TRY(stmt.text(0));
        auto kind_text = WEMB_TRY(stmt.text(1));
        auto file = WEMB_TRY(stmt.text(2));
        auto meta = WEMB_TRY(stmt.opt_text(3));
        auto done = WEMB_TRY(stmt.int64(4));
        auto kind = match(kind_text, {UploadKind::Photo, UploadKind::Media});
        if (!kind)
            return fail(StoreError::corrupt("upload kind " + kind_text));
        out.push_back(Upload{std::move(id), *kind, std::move(file), std::move(meta), done != 0});
    }
    return out;
}

Result<bool> remove(Connection &conn, std::string_view key) {
    auto stmt = WEMB_TRY(conn.prepare("DELETE FROM outbox WHERE key = ?1"));
    WEMB_CHECK(stmt.bind(key));
    WEMB_CHECK(stmt.run());
    return conn.changes() == 1;
}

std::uint64_t Queue::digest(const Queued &row) {
    return live::Digest()
        .bytes(row.key)
        .number(row.conversation_id)
        .number(std::int64_t(row.format))
        .number(std::int64_t(row.status))
        .maybe(row.error)
        .number(row.queued_at)
        .maybe(row.request)
        .maybe(row.manifest)
        .maybe(row.files)
        .value();
}

std::uint64_t FiledQueue::digest(const Filed &row) {
    return live::Digest().bytes(row.key).bytes(row.files).value();
}

std::span<const std::string_view> Queue::tables() {
    static constexpr std::string_view names[] = {"outbox"};
    return names;
}

Result<std::vector<Filed>> FiledQueue::run(Connection &conn) const {
    auto stmt =
        WEMB_TRY(conn.prepare_cached("SELECT key, files FROM outbox WHERE files IS NOT NULL ORDER BY key"));
    std::vector<Filed> out;
    while (WEMB_TRY(stmt.step()))
        out.push_back(Filed{WEMB_TRY(stmt.text(0)), WEMB_TRY(stmt.text(1))});
    return out;
}

} // namespace wemb_store::outbox
