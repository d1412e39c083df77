#include <gtest/gtest.h>

#include "store/migrate.hpp"
#include "store/store.hpp"
#include "store/tests/support.hpp"

namespace wemb_store {
namespace {

using testing::exec;
using testing::scalar;
using testing::TempDir;
using testing::test_key;

// A file brought up to `version` only, as an older program left it.
Connection older_file(const std::filesystem::path &path, std::uint32_t version) {
    auto conn = connect(path, test_key(), OpenMode::ReadWrite);
    EXPECT_TRUE(conn) << conn.error().message();
    exec(*conn, "PRAGMA journal_mode = WAL");
    auto done = migrate::apply_to(*conn, version);
    EXPECT_TRUE(done) << done.error().message();
    return std::move(*conn);
}

struct AppliedRow {
    std::int64_t version;
    std::string name;
    std::string sha256;
    bool operator==(const AppliedRow &) const = default;
};

std::vector<AppliedRow> applied(Connection &conn) {
    auto stmt = conn.prepare("SELECT version, name, sha256 FROM core_migrations ORDER BY version");
    std::vector<AppliedRow> out;
    while (stmt->step().value())
        out.push_back({stmt->int64(0).value(), stmt->text(1).value(), stmt->text(2).value()});
    return out;
}

std::vector<AppliedRow> expected_rows(std::uint32_t up_to) {
    std::vector<AppliedRow> out;
    for (const auto &m : migrate::migrations()) {
        if (m.version <= up_to)
            out.push_back({m.version, std::string(m.name), sha256_hex(m.sql)});
    }
    return out;
}

TEST(Migrate, NewFileGetsEveryMigrationOnceAndReopeningAppliesNothing) {
    TempDir dir;
    testing::LogCapture log("wemb_store::migrate");
    {
        auto store = testing::open_store(dir / "core.db");
        auto rows =
            store.read_blocking([](Connection &c) -> Result<std::vector<AppliedRow>> { return applied(c); });
        ASSERT_TRUE(rows);
        EXPECT_EQ(*rows, expected_rows(5));
        EXPECT_EQ(migrate::current_version(), 5u);
    }
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"migration applied version=1 name=initial",
                                        "migration applied version=2 name=outbox_requests",
                                        "migration applied version=3 name=draft_milliseconds",
                                        "migration applied version=4 name=messages_search_order",
                                        "migration applied version=5 name=outbox_lookups"}));
    auto again = testing::open_store(dir / "core.db");
    EXPECT_EQ(log.count("migration applied"), 5u);

    // The schema objects the tables rely on.
    auto names = again.read_blocking([](Connection &c) -> Result<std::vector<std::string>> {
        auto stmt = WEMB_TRY(c.prepare("SELECT name FROM sqlite_master"));
        std::vector<std::string> out;
        while (WEMB_TRY(stmt.step()))
            out.push_back(WEMB_TRY(stmt.text(0)));
        return out;
    });
    ASSERT_TRUE(names);
    for (const char *name : {"conversations", "conversations_order", "core_migrations", "drafts", "members",
                             "messages", "messages_client", "messages_fts", "messages_search_order",
                             "messages_fts_delete", "messages_fts_insert", "messages_fts_update", "outbox",
                             "outbox_order", "outbox_uploads", "people", "scheduled", "sync_state"})
        EXPECT_NE(std::ranges::find(*names, name), names->end()) << name;
}

TEST(Migrate, VersionOneKeepsImportedRowsAndConvertsDraftTimes) {
    TempDir dir;
    {
        auto conn = older_file(dir / "core.db", 1);
        exec(conn,
             "INSERT INTO outbox (key, conversation_id, format, status, error, queued_at, manifest, files) "
             "VALUES ('p1', 7, 'phone', 'failed', 'no network', 5, '{\"text\":\"hi\"}', 'p1'), "
             "('d1', 8, 'desktop', 'uncertain', NULL, 6, '{}', NULL)");
        exec(conn, "INSERT INTO drafts (conversation_id, text, dirty, changed_at) VALUES (7, 'draft', 1, "
                   "1700000000)");
    }
    auto store = testing::open_store(dir / "core.db");
    auto check = store.read_blocking([](Connection &c) -> Result<void> {
        EXPECT_EQ(applied(c), expected_rows(migrate::current_version()));
        auto stmt =
            WEMB_TRY(c.prepare("SELECT key, format, status, error, queued_at, request IS NULL, manifest, "
                               "files FROM outbox ORDER BY queued_at"));
        EXPECT_TRUE(WEMB_TRY(stmt.step()));
        EXPECT_EQ(WEMB_TRY(stmt.text(0)), "p1");
        EXPECT_EQ(WEMB_TRY(stmt.text(1)), "phone");
        EXPECT_EQ(WEMB_TRY(stmt.text(2)), "failed");
        EXPECT_EQ(WEMB_TRY(stmt.opt_text(3)), "no network");
        EXPECT_EQ(WEMB_TRY(stmt.int64(5)), 1);
        EXPECT_EQ(WEMB_TRY(stmt.text(6)), "{\"text\":\"hi\"}");
        EXPECT_EQ(WEMB_TRY(stmt.opt_text(7)), "p1");
        EXPECT_TRUE(WEMB_TRY(stmt.step()));
        EXPECT_EQ(WEMB_TRY(stmt.text(0)), "d1");
        EXPECT_EQ(WEMB_TRY(stmt.int64(5)), 1);
        EXPECT_EQ(WEMB_TRY(stmt.opt_text(7)), std::nullopt);
        EXPECT_FALSE(WEMB_TRY(stmt.step()));
        EXPECT_EQ(scalar(c, "SELECT changed_at FROM drafts WHERE conversation_id = 7"), 1700000000000);
        EXPECT_EQ(scalar(c, "SELECT count(*) FROM outbox_uploads"), 0);
        return {};
    });
    ASSERT_TRUE(check) << check.error().message();
}

TEST(Migrate, VersionTwoGetsDraftMilliseconds) {
    TempDir dir;
    {
        auto conn = older_file(dir / "core.db", 2);
        exec(conn,
             "INSERT INTO drafts (conversation_id, text, dirty, changed_at) VALUES (1, 'a', 0, 1700000000), "
             "(2, 'b', 1, 0)");
        exec(conn, "INSERT INTO outbox (key, conversation_id, format, status, queued_at, request) "
                   "VALUES ('c1', 1, 'core', 'uncertain', 9, x'0a01')");
    }
    auto store = testing::open_store(dir / "core.db");
    auto check = store.read_blocking([](Connection &c) -> Result<void> {
        EXPECT_EQ(applied(c), expected_rows(migrate::current_version()));
        EXPECT_EQ(scalar(c, "SELECT changed_at FROM drafts WHERE conversation_id = 1"), 1700000000000);
        EXPECT_EQ(scalar(c, "SELECT changed_at FROM drafts WHERE conversation_id = 2"), 0);
        EXPECT_EQ(scalar(c, "SELECT count(*) FROM outbox WHERE key = 'c1' AND request = x'0a01'"), 1);
        return {};
    });
    ASSERT_TRUE(check) << check.error().message();
}

TEST(Migrate, RefusesNewerOrChangedMigrationsAndLeavesTheFile) {
    struct Case {
        const char *name;
        const char *tamper;
        StoreError expected;
        const char *text;
    };
    const Case cases[] = {
        {"newer", "INSERT INTO core_migrations (version, name, sha256) VALUES (6, 'future', 'x')",
         StoreError::newer_core(6), "the database is of a newer core (migration 6)"},
        {"changed hash",
         "UPDATE core_migrations SET sha256 = (CASE substr(sha256, 1, 1) WHEN '0' THEN '1' ELSE '0' END) "
         "|| substr(sha256, 2) WHERE version = 2",
         StoreError::migration_changed(2), "migration 2 differs from the one that was applied"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto path = dir / "core.db";
        {
            auto conn = older_file(path, migrate::current_version());
            exec(conn, c.tamper);
        }
        auto before = testing::file_bytes(path);
        auto store = Store::open(path, test_key());
        ASSERT_FALSE(store);
        EXPECT_EQ(store.error(), c.expected);
        EXPECT_EQ(store.error().message(), c.text);
        EXPECT_EQ(testing::file_bytes(path), before);
    }
}

// Every row of the tables that hold data, in a fixed order, as text.
std::vector<std::string> every_row(Connection &conn) {
    const std::pair<const char *, const char *> tables[] = {
        {"conversations", "id, archived, pinned, last_at, position, pts, data"},
        {"messages", "local_id, conversation_id, id, client_message_id, created_at, text, data"},
        {"outbox", "key, conversation_id, format, status, error, queued_at, request, manifest, files"},
        {"outbox_uploads", "key, position, id, kind, file, meta, done"},
        {"drafts", "conversation_id, text, dirty, changed_at"},
        {"sync_state", "key, value"},
    };
    std::vector<std::string> out;
    for (const auto &[table, columns] : tables) {
        std::string quoted;
        for (std::string_view rest = columns; !rest.empty();) {
            const auto comma = rest.find(", ");
            quoted +=
                (quoted.empty() ? "quote(" : " || '|' || quote(") + std::string(rest.substr(0, comma)) + ")";
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
        }
        auto stmt = conn.prepare("SELECT '" + std::string(table) + "|' || " + quoted + " FROM " + table +
                                 " ORDER BY rowid");
        EXPECT_TRUE(stmt) << table;
        while (stmt && stmt->step().value())
            out.push_back(stmt->text(0).value());
    }
    return out;
}

// A file that the previous version left gains the search index when it opens and keeps every row; the
// index covers the keys that search sorts by.
TEST(Migrate, AFileOfTheLastVersionGainsTheSearchIndexAndKeepsItsRows) {
    TempDir dir;
    auto path = dir / "core.db";
    std::vector<std::string> before;
    {
        auto conn = older_file(path, 3);
        exec(conn, "INSERT INTO conversations (id, pinned, last_at, data) VALUES (1, 1, 50, x'0a'), (2, 0, "
                   "60, x'0b')");
        exec(conn,
             "INSERT INTO messages (conversation_id, id, client_message_id, created_at, text, data) VALUES "
             "(1, 10, 'c1', 100, 'hello world', x'01'), (1, 11, NULL, 90, 'world peace', x'02'), "
             "(2, 12, NULL, 95, 'other', x'03')");
        exec(conn, "INSERT INTO outbox (key, conversation_id, format, status, queued_at, request) "
                   "VALUES ('k', 1, 'core', 'uncertain', 1, x'00')");
        exec(
            conn,
            "INSERT INTO outbox_uploads (key, position, id, kind, file) VALUES ('k', 0, 'u0', 'photo', 'a')");
        exec(conn,
             "INSERT INTO drafts (conversation_id, text, changed_at) VALUES (1, 'draft', 1700000000000)");
        exec(conn, "INSERT INTO sync_state (key, value) VALUES ('pts', x'2a')");
        EXPECT_EQ(scalar(conn, "SELECT count(*) FROM sqlite_master WHERE name = 'messages_search_order'"), 0);
        before = every_row(conn);
    }
    ASSERT_EQ(before.size(), 9u);
    { auto store = testing::open_store(path); }
    auto conn = connect(path, test_key(), OpenMode::ReadOnly);
    ASSERT_TRUE(conn);
    EXPECT_EQ(applied(*conn), expected_rows(migrate::current_version()));
    EXPECT_EQ(every_row(*conn), before);
    EXPECT_EQ(scalar(*conn, "SELECT count(*) FROM pragma_index_info('messages_search_order')"), 3);
    EXPECT_EQ(scalar(*conn, "SELECT count(*) FROM messages_fts WHERE messages_fts MATCH 'world'"), 2);
    auto plan = conn->prepare("EXPLAIN QUERY PLAN SELECT m.local_id FROM messages_fts f JOIN messages m "
                              "INDEXED BY messages_search_order ON m.local_id = f.rowid WHERE messages_fts "
                              "MATCH 'world' ORDER BY m.created_at DESC, m.id DESC");
    ASSERT_TRUE(plan);
    std::string steps;
    while (plan->step().value())
        steps += plan->text(3).value() + "\n";
    EXPECT_NE(steps.find("COVERING INDEX messages_search_order"), std::string::npos) << steps;
}

TEST(Migrate, PendingMigrationsCommitTogetherOrNotAtAll) {
    TempDir dir;
    auto path = dir / "core.db";
    {
        // Milliseconds of this draft overflow a 64-bit integer, so the third migration fails.
        auto conn = older_file(path, 1);
        exec(conn,
             "INSERT INTO drafts (conversation_id, text, changed_at) VALUES (1, 'x', 4611686018427387904)");
    }
    auto store = Store::open(path, test_key());
    ASSERT_FALSE(store);
    EXPECT_TRUE(store.error().is<error::Database>()) << store.error().message();

    auto conn = connect(path, test_key(), OpenMode::ReadOnly);
    ASSERT_TRUE(conn);
    EXPECT_EQ(applied(*conn), expected_rows(1));
    // The second migration was rolled back with the third: the queue still has its first form.
    EXPECT_EQ(scalar(*conn, "SELECT count(*) FROM pragma_table_info('outbox') WHERE name = 'request'"), 0);
    EXPECT_EQ(scalar(*conn, "SELECT count(*) FROM sqlite_master WHERE name = 'outbox_uploads'"), 0);
}

// Every file that a released program migrated records these digests, and reopening it compares them:
// an edited shipped migration would refuse every user's database. A schema change is a new version.
TEST(Migrate, ShippedMigrationsNeverChange) {
    const std::vector<AppliedRow> shipped = {
        {1, "initial", "1f1c37a6d11042247fe7acabffe9f30695481b5cae7c1121eebb056719db4919"},
        {2, "outbox_requests", "c0268fc95e1e3cfbb71fb95c6716904d783be9c9b0aefca6e21427e87113b205"},
        {3, "draft_milliseconds", "17b312ac848b2b67d85cfb32f79e628f2abf5322786619ce71b6fded8985cda4"},
        {4, "messages_search_order", "e95f97d80190ddd1a6a013512869fc378ecd689ec9b3d95a8935e0b771780d44"},
    };
    const auto known = expected_rows(migrate::current_version());
    ASSERT_GE(known.size(), shipped.size());
    for (std::size_t i = 0; i < shipped.size(); ++i)
        EXPECT_EQ(known[i], shipped[i]) << "migration " << shipped[i].version << " was edited after release";
}

TEST(Schema, ChecksCascadeAndSearchIndex) {
    TempDir dir;
    auto conn = older_file(dir / "core.db", 3);
    exec(conn, "PRAGMA foreign_keys = ON");

    // Deleting an entry deletes its uploads.
    exec(conn, "INSERT INTO outbox (key, conversation_id, format, status, queued_at, request) "
               "VALUES ('k', 1, 'core', 'uncertain', 1, x'00')");
    exec(conn,
         "INSERT INTO outbox_uploads (key, position, id, kind, file) VALUES ('k', 0, 'u0', 'photo', 'a'), "
         "('k', 1, 'u1', 'media', 'b')");
    exec(conn, "DELETE FROM outbox WHERE key = 'k'");
    EXPECT_EQ(scalar(conn, "SELECT count(*) FROM outbox_uploads"), 0);

    for (const char *bad : {"INSERT INTO outbox (key, conversation_id, format, status, queued_at) "
                            "VALUES ('a', 1, 'core', 'uncertain', 1)",
                            "INSERT INTO outbox (key, conversation_id, format, status, queued_at, request) "
                            "VALUES ('b', 1, 'phone', 'uncertain', 1, x'00')",
                            "INSERT INTO outbox (key, conversation_id, format, status, queued_at, request) "
                            "VALUES ('c', 1, 'core', 'sent', 1, x'00')"}) {
        auto done = conn.execute_batch(bad);
        ASSERT_FALSE(done) << bad;
        EXPECT_NE(done.error().message().find("CHECK constraint failed"), std::string::npos);
    }

    // The index follows the text and only the text.
    auto hits = [&](const char *term) {
        auto stmt = conn.prepare("SELECT count(*) FROM messages_fts WHERE messages_fts MATCH ?1");
        EXPECT_TRUE(stmt->bind(std::string_view(term)));
        EXPECT_TRUE(stmt->step().value());
        return stmt->int64(0).value();
    };
    exec(conn, "INSERT INTO messages (conversation_id, id, created_at, text, data) VALUES (1, 1, 0, 'hello "
               "world', x'00')");
    EXPECT_EQ(hits("hello"), 1);
    std::vector<std::string> touched;
    ASSERT_TRUE(conn.set_update_hook([&](std::string_view t) { touched.emplace_back(t); }));
    exec(conn, "UPDATE messages SET data = x'01' WHERE id = 1");
    EXPECT_EQ(touched, std::vector<std::string>{"messages"});
    exec(conn, "UPDATE messages SET text = 'goodbye' WHERE id = 1");
    EXPECT_EQ(hits("hello"), 0);
    EXPECT_EQ(hits("goodb"), 1);
    EXPECT_GT(touched.size(), 2u);
    exec(conn, "DELETE FROM messages WHERE id = 1");
    EXPECT_EQ(hits("goodb"), 0);
}

} // namespace
} // namespace wemb_store
