#include "store/messages.hpp"

#include "base/utf8.hpp"
#include "proto/cut.hpp"

#include <limits>
#include <unordered_set>

#include "store/records.hpp"

namespace wemb_store::messages {

namespace {

constexpr std::int64_t max_i64 = std::numeric_limits<std::int64_t>::max();

std::int64_t clamp(std::uint64_t value) {
    return value > static_cast<std::uint64_t>(max_i64) ? max_i64 : static_cast<std::int64_t>(value);
}

// The rows of `stmt`'s first column.
Result<std::vector<Message>> read_all(Statement &stmt) {
    std::vector<Message> out;
    while (WEMB_TRY(stmt.step()))
        out.push_back(WEMB_TRY(decode_record<Message>(WEMB_TRY(stmt.blob_view(0)))));
    return out;
}

// The bytes of `stmt`'s first column as stored, row by row.
Result<void> scan_all(Statement &stmt, std::vector<Bytes> &stored) {
    while (WEMB_TRY(stmt.step()))
        stored.emplace_back(WEMB_TRY(stmt.blob_view(0)));
    return {};
}

Result<Statement> newest_rows(Connection &conn, std::int64_t conversation_id, std::uint64_t limit) {
    auto stmt = WEMB_TRY(
        conn.prepare_cached("SELECT data FROM (SELECT id, data FROM messages WHERE conversation_id = ?1 "
                            "ORDER BY id DESC LIMIT ?2) ORDER BY id"));
    WEMB_CHECK(stmt.bind(conversation_id, clamp(limit)));
    return stmt;
}

Result<Statement> since_rows(Connection &conn, std::int64_t conversation_id, std::int64_t from) {
    auto stmt = WEMB_TRY(
        conn.prepare_cached("SELECT data FROM messages WHERE conversation_id = ?1 AND id >= ?2 ORDER BY id"));
    WEMB_CHECK(stmt.bind(conversation_id, from));
    return stmt;
}

Result<void> delete_all(Connection &conn, std::int64_t conversation_id) {
    auto stmt = WEMB_TRY(conn.prepare("DELETE FROM messages WHERE conversation_id = ?1"));
    WEMB_CHECK(stmt.bind(conversation_id));
    return stmt.run();
}

// The strings of a message a view shows whole (its text and the forwarded one, under the timeline's own
// bounds) or opens (a link's address, a formatting run's address): the rest, a sender's name, a file's,
// a link's title and every other peer string, are drawn on one line and kept cut to one.
bool kept_whole(const google::protobuf::FieldDescriptor &field) {
    static const auto *message = Message::descriptor();
    static const auto *entity = wemb_proto::v1::TextEntity::descriptor();
    static const auto *link = wemb_proto::v1::LinkPreview::descriptor();
    const auto *owner = field.containing_type();
    return owner == entity ||
           (owner == message && (field.number() == Message::kTextFieldNumber ||
                                 field.number() == Message::kForwardTextFieldNumber ||
                                 field.number() == Message::kClientMessageIdFieldNumber)) ||
           (owner == link && field.number() == wemb_proto::v1::LinkPreview::kUrlFieldNumber);
}

} // namespace

Message kept_form(const Message &message) {
    Message kept = message;
    wemb_proto::cut_lines(kept, kept_whole);
    return kept;
}

namespace {

// Every write of a message passes here, so that a megabyte name or title never lives on in the database
// or the timeline's rows.
Bytes stored_form(const Message &message) {
    if (!wemb_proto::needs_cut(message, kept_whole))
        return encode_record(message);
    return encode_record(kept_form(message));
}

bool page_has(std::span<const Message> page, std::int64_t id) {
    for (const auto &m : page) {
        if (m.id() == id)
            return true;
    }
    return false;
}

} // namespace

std::string search_text(const Message &message) {
    if (!message.has_forward_text() || message.forward_text().empty())
        return message.text();
    if (message.text().empty())
        return message.forward_text();
    return message.text() + "\n" + message.forward_text();
}

Result<void> save(Connection &conn, std::span<const Message> list) {
    for (const auto &message : list) {
        if (message.has_client_message_id() && !message.client_message_id().empty()) {
            auto sent = WEMB_TRY(conn.prepare_cached("DELETE FROM outbox WHERE key = ?1"));
            WEMB_CHECK(sent.bind(message.client_message_id()));
            WEMB_CHECK(sent.run());
        }
        if (message.has_thread_id())
            continue;
        auto upsert = WEMB_TRY(conn.prepare_cached(
            "INSERT INTO messages (conversation_id, id, client_message_id, created_at, text, data) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)\n"
            "ON CONFLICT (conversation_id, id) DO UPDATE SET client_message_id = ?3, created_at = ?4, text = "
            "?5, "
            "data = ?6"));
        std::optional<std::string_view> client;
        if (message.has_client_message_id())
            client = message.client_message_id();
        auto data = stored_form(message);
        WEMB_CHECK(upsert.bind(message.conversation_id(), message.id(), client,
                               static_cast<std::int64_t>(message.created_at()), search_text(message),
                               Blob(data)));
        WEMB_CHECK(upsert.run());
    }
    return {};
}

Result<bool> reconcile_page(Connection &conn, std::int64_t conversation_id, std::span<const Message> page,
                            std::optional<std::int64_t> expected, bool replace) {
    if (expected && !page_has(page, *expected)) {
        WEMB_CHECK(delete_all(conn, conversation_id));
        WEMB_CHECK(save(conn, page));
        return true;
    }
    if (replace) {
        WEMB_CHECK(delete_all(conn, conversation_id));
        WEMB_CHECK(save(conn, page));
        return false;
    }
    if (page.empty())
        return false;
    std::int64_t lowest = page[0].id();
    std::unordered_set<std::int64_t> in_page;
    for (const auto &m : page) {
        lowest = std::min(lowest, m.id());
        in_page.insert(m.id());
    }
    std::vector<std::int64_t> contradicted;
    {
        auto stmt =
            WEMB_TRY(conn.prepare_cached("SELECT id FROM messages WHERE conversation_id = ?1 AND id >= ?2"));
        WEMB_CHECK(stmt.bind(conversation_id, lowest));
        while (WEMB_TRY(stmt.step())) {
            auto id = WEMB_TRY(stmt.int64(0));
            if (!in_page.contains(id))
                contradicted.push_back(id);
        }
    }
    WEMB_CHECK(remove(conn, conversation_id, contradicted));
    WEMB_CHECK(save(conn, page));
    return false;
}

Result<void> remove(Connection &conn, std::int64_t conversation_id, std::span<const std::int64_t> ids) {
    for (auto id : ids) {
        auto stmt =
            WEMB_TRY(conn.prepare_cached("DELETE FROM messages WHERE conversation_id = ?1 AND id = ?2"));
        WEMB_CHECK(stmt.bind(conversation_id, id));
        WEMB_CHECK(stmt.run());
    }
    return {};
}

Result<std::uint64_t> purge(Connection &conn, std::int64_t conversation_id, std::int64_t sender_id,
                            std::int64_t up_to) {
    std::vector<std::int64_t> ids;
    {
        auto stmt = WEMB_TRY(
            conn.prepare_cached("SELECT id, data FROM messages WHERE conversation_id = ?1 AND id <= ?2"));
        WEMB_CHECK(stmt.bind(conversation_id, up_to));
        while (WEMB_TRY(stmt.step())) {
            auto id = WEMB_TRY(stmt.int64(0));
            auto record = WEMB_TRY(decode_record<Message>(WEMB_TRY(stmt.blob_view(1))));
            if (record.sender_id() == sender_id)
                ids.push_back(id);
        }
    }
    WEMB_CHECK(remove(conn, conversation_id, ids));
    return ids.size();
}

Result<std::vector<Message>> newest(Connection &conn, std::int64_t conversation_id, std::uint64_t limit) {
    auto stmt = WEMB_TRY(newest_rows(conn, conversation_id, limit));
    return read_all(stmt);
}

Result<std::vector<Message>> since(Connection &conn, std::int64_t conversation_id, std::int64_t from) {
    auto stmt = WEMB_TRY(since_rows(conn, conversation_id, from));
    return read_all(stmt);
}

Result<std::optional<std::int64_t>> nth_newest(Connection &conn, std::int64_t conversation_id,
                                               std::uint64_t n) {
    {
        auto stmt = WEMB_TRY(conn.prepare(
            "SELECT id FROM messages WHERE conversation_id = ?1 ORDER BY id DESC LIMIT 1 OFFSET ?2"));
        WEMB_CHECK(stmt.bind(conversation_id, clamp(n == 0 ? 0 : n - 1)));
        if (WEMB_TRY(stmt.step()))
            return WEMB_TRY(stmt.int64(0));
    }
    auto oldest = WEMB_TRY(conn.prepare("SELECT min(id) FROM messages WHERE conversation_id = ?1"));
    WEMB_CHECK(oldest.bind(conversation_id));
    if (!WEMB_TRY(oldest.step()))
        return std::nullopt;
    return WEMB_TRY(oldest.opt_int64(0));
}

Result<std::optional<std::int64_t>> before(Connection &conn, std::int64_t conversation_id, std::int64_t id,
                                           std::uint64_t n) {
    auto k = WEMB_TRY(count(conn, conversation_id, id));
    std::uint64_t position =
        k > std::numeric_limits<std::uint64_t>::max() - n ? std::numeric_limits<std::uint64_t>::max() : k + n;
    return nth_newest(conn, conversation_id, position);
}

Result<std::uint64_t> count(Connection &conn, std::int64_t conversation_id,
                            std::optional<std::int64_t> from) {
    auto stmt =
        WEMB_TRY(conn.prepare("SELECT count(*) FROM messages WHERE conversation_id = ?1 AND id >= ?2"));
    WEMB_CHECK(stmt.bind(conversation_id, from.value_or(std::numeric_limits<std::int64_t>::min())));
    if (!WEMB_TRY(stmt.step()))
        return 0;
    return static_cast<std::uint64_t>(WEMB_TRY(stmt.int64(0)));
}

Result<bool> has(Connection &conn, std::int64_t conversation_id, std::int64_t id) {
    auto stmt = WEMB_TRY(conn.prepare("SELECT 1 FROM messages WHERE conversation_id = ?1 AND id = ?2"));
    WEMB_CHECK(stmt.bind(conversation_id, id));
    return stmt.step();
}

Result<std::optional<Message>> by_client_id(Connection &conn, std::string_view client_message_id) {
    auto stmt = WEMB_TRY(conn.prepare("SELECT data FROM messages WHERE client_message_id = ?1"));
    WEMB_CHECK(stmt.bind(client_message_id));
    if (!WEMB_TRY(stmt.step()))
        return std::nullopt;
    return WEMB_TRY(decode_record<Message>(WEMB_TRY(stmt.blob_view(0))));
}

Result<std::vector<Message>> search(Connection &conn, std::string_view text, std::uint64_t limit) {
    if (text.empty())
        return std::vector<Message>{};
    if (wemb_base::utf8::length(text) >= 3) { // the trigram index needs three code points
        // The text is one quoted phrase of the index's query language, so none of it is read as syntax.
        std::string phrase = "\"";
        for (char c : text) {
            phrase += c;
            if (c == '"')
                phrase += '"';
        }
        phrase += '"';
        // The matches are ordered by their row ids alone, and only the rows that are kept are read
        // whole: a frequent word matches thousands of messages, and carrying each one's record through
        // the sort costs more than the index query itself. The sort keys come from the covering index
        // (the planner would take the row by its id instead), so a match's row is not read at all. The
        // order and the rows are those of sorting the records: same keys, same sort, the record fetched
        // by the id it was sorted with. Both statements read within one read transaction, the first
        // staying open while the second runs.
        auto order = WEMB_TRY(conn.prepare_cached(
            "SELECT m.local_id FROM messages_fts f JOIN messages m INDEXED BY messages_search_order "
            "ON m.local_id = f.rowid WHERE messages_fts MATCH ?1 ORDER BY m.created_at DESC, m.id DESC LIMIT "
            "?2"));
        WEMB_CHECK(order.bind(phrase, clamp(limit)));
        auto row = WEMB_TRY(conn.prepare_cached("SELECT data FROM messages WHERE local_id = ?1"));
        std::vector<Message> out;
        while (WEMB_TRY(order.step())) {
            WEMB_CHECK(row.bind(WEMB_TRY(order.int64(0))));
            if (!WEMB_TRY(row.step()))
                continue; // cannot happen within one read transaction; the join would drop it too
            out.push_back(WEMB_TRY(decode_record<Message>(WEMB_TRY(row.blob_view(0)))));
        }
        return out;
    }
    // Shorter than a trigram: a scan with LIKE, its wildcards escaped.
    std::string pattern = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    auto stmt = WEMB_TRY(conn.prepare_cached("SELECT data FROM messages WHERE text LIKE ?1 ESCAPE '\\' "
                                             "ORDER BY created_at DESC, id DESC LIMIT ?2"));
    WEMB_CHECK(stmt.bind(pattern, clamp(limit)));
    return read_all(stmt);
}

Result<std::vector<Message>> Timeline::run(Connection &conn) const {
    if (since)
        return messages::since(conn, chat, *since);
    return newest(conn, chat, limit);
}

Result<void> Timeline::scan(Connection &conn, std::vector<Bytes> &stored) const {
    stored.clear();
    auto stmt = WEMB_TRY(since ? since_rows(conn, chat, *since) : newest_rows(conn, chat, limit));
    return scan_all(stmt, stored);
}

Result<Message> Timeline::decode(const Bytes &stored) {
    return decode_record<Message>(stored);
}

std::span<const std::string_view> Timeline::tables() {
    static constexpr std::string_view names[] = {"messages"};
    return names;
}

} // namespace wemb_store::messages
