/*
 * Tests the stored secrets of an account server against a private keyring, and the choice of its
 * data folder from the environment. The secret tests share one keyring for the whole suite, so
 * entries left by one test are still there for the next, and the test that locks the keyring has
 * to come last. Some tests go round the code under test and use libsecret directly, to plant an
 * item it would not write itself or to count items it cannot read.
 */
#include "session/account.hpp"
#include "session/secret_schema.hpp"
#include "session/tests/keyring.hpp"

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

using wemb_session::testing::Keyring;
namespace fs = std::filesystem;
using Got = std::expected<std::optional<std::string>, std::string>;
// A read has three outcomes: a value, a success holding no value, and an error text. This builds
// the first and `absent` is the second, so comparisons cannot mix up a missing entry with a
// failure.
Got has(std::string v) {
    return Got(std::optional<std::string>(std::move(v)));
}
const Got absent{std::nullopt};

using wemb::account::credential_schema;

class SecretTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Without the programs the pointer stays null. SetUp() then skips before it touches it,
        // and deleting null at the end does nothing.
        if (Keyring::missing().empty())
            keyring = new Keyring();
    }
    static void TearDownTestSuite() {
        delete keyring;
        keyring = nullptr;
    }
    void SetUp() override {
        if (auto why = Keyring::missing(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(keyring->ready()) << "the keyring daemon did not come up";
    }
    static Keyring *keyring;
    wemb::account::Server server{"https://api.test", std::nullopt};
};
Keyring *SecretTest::keyring = nullptr;

// A second set() replaces the first value, and clearing one entry leaves its neighbours under the
// same service alone.
TEST_F(SecretTest, RoundTripReplaceAndClear) {
    auto refresh = server.secret("refresh");
    auto db_a = server.secret("database-a");
    auto db_b = server.secret("database-b");
    EXPECT_EQ(refresh.get(), absent);
    EXPECT_TRUE(refresh.clear()); // a missing entry
    ASSERT_TRUE(refresh.set("first"));
    // Text outside ASCII and a character beyond 16 bits must come back unchanged.
    ASSERT_TRUE(refresh.set("второй 𝄞"));
    ASSERT_TRUE(db_a.set(std::string(64, 'a')));
    ASSERT_TRUE(db_b.set(std::string(64, 'b')));
    EXPECT_EQ(refresh.get(), has("второй 𝄞"));
    EXPECT_EQ(db_a.get(), has(std::string(64, 'a')));
    EXPECT_EQ(db_b.get(), has(std::string(64, 'b')));
    ASSERT_TRUE(refresh.clear());
    EXPECT_EQ(refresh.get(), absent);
    EXPECT_EQ(db_a.get(), has(std::string(64, 'a')));
}

TEST_F(SecretTest, LimitsAreCheckedAndLeaveTheRecordAlone) {
    auto s = server.secret("limits");
    // The limit is counted in bytes of UTF-16: 1280 letters take 2560 bytes and just fit, 1281
    // take 2562 and are refused.
    ASSERT_TRUE(s.set(std::string(1280, 'x')));
    auto too_long = s.set(std::string(1281, 'y'));
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error(),
              "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars");
    std::string clefs;
    for (int i = 0; i < 640; ++i)
        clefs += "𝄞"; // two code units each
    ASSERT_TRUE(s.set(clefs));
    // 640 clefs at 4 bytes each fill the 2560 bytes exactly, so one more fails. The read below
    // shows that the refused write left the previous value in place.
    EXPECT_FALSE(s.set(clefs + "𝄞"));
    EXPECT_EQ(s.get(), has(clefs));

    // The name has its own limit, 513, and is checked on a read as well, so the error comes back
    // instead of "absent".
    auto long_name = server.secret(std::string(514, 'n'));
    auto r = long_name.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Attribute 'user' is longer than platform limit of 513 chars");
}

TEST_F(SecretTest, BytesThatAreNotTextFailTheRead) {
    const SecretSchema *schema = nullptr;
    (void)schema;
    // The table has no free functions, so it merely borrows its strings; literals are fine. The
    // two attributes must match what server.secret("binary") looks up, or the read would find
    // nothing.
    GHashTable *attrs = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attrs, (gpointer) "service", (gpointer) "org.wemb.desktop");
    g_hash_table_insert(attrs, (gpointer) "entry", (gpointer) "binary");
    // Through a service of the test's own, released here: the shared default one that a null service
    // makes libsecret set up leaves allocations behind that the leak check reports.
    GError *err = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &err);
    ASSERT_TRUE(service) << (err ? err->message : "");
    // The length is passed explicitly because the data ends in a zero byte. 0xff cannot occur in
    // UTF-8, so decoding has to fail.
    SecretValue *value = secret_value_new("\xff\xfe\x00", 3, "application/octet-stream");
    gboolean stored = secret_service_store_sync(service, credential_schema(), attrs,
                                                SECRET_COLLECTION_DEFAULT, "binary", value, nullptr, &err);
    // The message is copied and everything released before the assertion, which leaves the test at
    // once when it fails.
    std::string why = err ? err->message : "";
    g_clear_error(&err);
    secret_value_unref(value);
    g_hash_table_unref(attrs);
    g_object_unref(service);
    ASSERT_TRUE(stored) << why;
    auto r = server.secret("binary").get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Data is not UTF-8 encoded");
}

// Items of the test's service under `entry`, locked ones included.
int stored_items(const char *entry) {
    GError *err = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &err);
    if (!service) {
        g_clear_error(&err);
        // Distinct from 0, so an unreachable service is not taken for an empty one.
        return -1;
    }
    GHashTable *attrs = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attrs, (gpointer) "service", (gpointer) "org.wemb.desktop");
    g_hash_table_insert(attrs, (gpointer) "entry", (gpointer)entry);
    // SECRET_SEARCH_ALL asks for all matches instead of one. No unlock flag is given, so counting
    // leaves the items locked.
    GList *items =
        secret_service_search_sync(service, credential_schema(), attrs, SECRET_SEARCH_ALL, nullptr, &err);
    g_clear_error(&err);
    const int found = static_cast<int>(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(attrs);
    g_object_unref(service);
    return found;
}

// Last in the suite: the keyring stays locked.
TEST_F(SecretTest, LockedKeyringIsAnErrorNotAMissingEntry) {
    auto s = server.secret("refresh");
    // Stored while the keyring is still open, so that there is a real item behind the lock.
    ASSERT_TRUE(s.set("kept"));
    ASSERT_TRUE(keyring->lock());

    // Taking a locked item for a missing one would make a signed-in user look signed out, so the
    // read has to report the lock.
    auto r = s.get();
    ASSERT_FALSE(r) << "a locked keyring read as " << (r->has_value() ? **r : "absent");
    EXPECT_EQ(r.error(), "Couldn't access platform secure storage: the keyring is locked");
    EXPECT_FALSE(s.set("new"));

    // Removing cannot reach the locked item either: that is a failure, not a removal.
    auto removed = s.clear();
    ASSERT_FALSE(removed) << "a locked entry reported as removed";
    EXPECT_EQ(removed.error(), "Couldn't access platform secure storage: the keyring is locked");
    EXPECT_EQ(stored_items("refresh"), 1) << "the item stays where it was";
    // A missing entry is still removed without a fuss.
    EXPECT_TRUE(server.secret("never-stored").clear());
}

TEST(DataFolder, FollowsXdgAndCreatesNothing) {
    const char *saved_data = std::getenv("XDG_DATA_HOME");
    const char *saved_home = std::getenv("HOME");
    // Copies, because the text getenv() points to may change once setenv() is called. The original
    // pointers are used later just to tell "was unset" from "was empty".
    std::string keep_data = saved_data ? saved_data : "", keep_home = saved_home ? saved_home : "";
    // The process id keeps the path apart from other runs. It is not created here, so finding it
    // afterwards would mean that folder() made it.
    auto fresh = fs::temp_directory_path() / ("wemb-xdg-" + std::to_string(::getpid()));

    wemb::account::Server server{"https://api.test", std::nullopt};
    ::setenv("XDG_DATA_HOME", fresh.c_str(), 1);
    EXPECT_EQ(server.folder(), fresh / "Wemb");
    EXPECT_FALSE(fs::exists(fresh));
    ::setenv("XDG_DATA_HOME", "relative/dir", 1); // not absolute: ignored
    ::setenv("HOME", "/home/ann", 1);
    // The same Server object now gives another folder, so the environment is read on each call and
    // not kept from construction.
    EXPECT_EQ(server.folder(), fs::path("/home/ann/.local/share/Wemb"));
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    // With neither variable set there is no folder to fall back on, and the result is an error
    // instead of a relative path.
    EXPECT_EQ(server.folder(),
              (std::expected<fs::path, std::string>(std::unexpect, "Не удалось найти папку данных")));

    // A named server gets its own subfolder and its own service name, which keeps its files and
    // secrets apart from those of the unnamed one.
    wemb::account::Server named{"https://api.test", "beta"};
    ::setenv("HOME", "/home/ann", 1);
    EXPECT_EQ(named.folder(), fs::path("/home/ann/.local/share/Wemb/beta"));
    EXPECT_EQ(named.secret("refresh").service, "org.wemb.desktop/beta");
    EXPECT_EQ(server.secret("database-7").service, "org.wemb.desktop");
    EXPECT_EQ(server.secret("database-7").entry, "database-7");

    // Puts the process environment back for later tests. The checks above are EXPECTs, so a failed
    // one does not jump past this.
    saved_data ? ::setenv("XDG_DATA_HOME", keep_data.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
    saved_home ? ::setenv("HOME", keep_home.c_str(), 1) : ::unsetenv("HOME");
}

} // namespace
