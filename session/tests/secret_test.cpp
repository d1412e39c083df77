#include "session/account.hpp"

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Got = std::expected<std::optional<std::string>, std::string>;
Got has(std::string v) {
    return Got(std::optional<std::string>(std::move(v)));
}
const Got absent{std::nullopt};

std::optional<std::string> find_program(const char *name) {
    for (const char *dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        auto p = fs::path(dir) / name;
        if (::access(p.c_str(), X_OK) == 0)
            return p.string();
    }
    return std::nullopt;
}

// A private session bus with an unlocked keyring, started for the suite and torn down after it.
class Keyring {
public:
    static std::string missing() {
        if (!find_program("dbus-daemon"))
            return "dbus-daemon is not installed";
        if (!find_program("gnome-keyring-daemon"))
            return "gnome-keyring-daemon is not installed";
        return {};
    }

    Keyring() {
        char tmpl[] = "/tmp/wemb-keyring-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        fs::create_directories(dir_ / "data");
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all);
        std::ofstream(dir_ / "bus.conf")
            << "<busconfig><type>session</type><listen>unix:dir=" << dir_.string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
        int out[2];
        ::pipe2(out, O_CLOEXEC);
        std::string conf = "--config-file=" + (dir_ / "bus.conf").string();
        bus_ = spawn({*find_program("dbus-daemon"), conf, "--nofork", "--print-address"}, -1, out[1]);
        ::close(out[1]);
        std::string address;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            address += c;
        ::close(out[0]);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

        int in[2];
        ::pipe2(in, O_CLOEXEC);
        keyring_ =
            spawn({*find_program("gnome-keyring-daemon"), "--foreground", "--unlock", "--components=secrets"},
                  in[0], -1);
        ::close(in[0]);
        ::write(in[1], "test-password", 13);
        ::close(in[1]);
        ready_ = wait_for_name(address);
    }

    ~Keyring() {
        secret_service_disconnect();
        for (pid_t pid : {keyring_, bus_}) {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    bool ready() const { return ready_; }

private:
    pid_t spawn(std::vector<std::string> args, int stdin_fd, int stdout_fd) {
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e) {
            std::string_view v(*e);
            if (!v.starts_with("XDG_DATA_HOME=") && !v.starts_with("XDG_RUNTIME_DIR=") &&
                !v.starts_with("HOME="))
                env.emplace_back(v);
        }
        env.push_back("XDG_DATA_HOME=" + (dir_ / "data").string());
        env.push_back("XDG_RUNTIME_DIR=" + (dir_ / "run").string());
        env.push_back("HOME=" + dir_.string());
        std::vector<char *> argv, envp;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (stdin_fd >= 0)
            posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
        if (stdout_fd >= 0)
            posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
        else
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    static bool wait_for_name(const std::string &address) {
        GError *err = nullptr;
        GDBusConnection *bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &err);
        if (!bus) {
            g_clear_error(&err);
            return false;
        }
        bool owned = false;
        for (int i = 0; i < 500 && !owned; ++i) {
            GVariant *r = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
                G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
            if (r) {
                gboolean has = FALSE;
                g_variant_get(r, "(b)", &has);
                g_variant_unref(r);
                owned = has;
            }
            if (!owned)
                std::this_thread::sleep_for(10ms);
        }
        g_object_unref(bus);
        return owned;
    }

    fs::path dir_;
    pid_t bus_ = -1, keyring_ = -1;
    bool ready_ = false;
};

class SecretTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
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

TEST_F(SecretTest, RoundTripReplaceAndClear) {
    auto refresh = server.secret("refresh");
    auto db_a = server.secret("database-a");
    auto db_b = server.secret("database-b");
    EXPECT_EQ(refresh.get(), absent);
    EXPECT_TRUE(refresh.clear()); // a missing entry
    ASSERT_TRUE(refresh.set("first"));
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
    ASSERT_TRUE(s.set(std::string(1280, 'x')));
    auto too_long = s.set(std::string(1281, 'y'));
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error(),
              "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars");
    std::string clefs;
    for (int i = 0; i < 640; ++i)
        clefs += "𝄞"; // two code units each
    ASSERT_TRUE(s.set(clefs));
    EXPECT_FALSE(s.set(clefs + "𝄞"));
    EXPECT_EQ(s.get(), has(clefs));

    auto long_name = server.secret(std::string(514, 'n'));
    auto r = long_name.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Attribute 'user' is longer than platform limit of 513 chars");
}

TEST_F(SecretTest, BytesThatAreNotTextFailTheRead) {
    const SecretSchema *schema = nullptr;
    (void)schema;
    GHashTable *attrs = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attrs, (gpointer) "service", (gpointer) "org.wemb.desktop");
    g_hash_table_insert(attrs, (gpointer) "entry", (gpointer) "binary");
    static const SecretSchema same = {"org.wemb.desktop.Credential",
                                      SECRET_SCHEMA_NONE,
                                      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"entry", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, {}}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
    // Through a service of the test's own, released here: the shared default one that a null service
    // makes libsecret set up leaves allocations behind that the leak check reports.
    GError *err = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &err);
    ASSERT_TRUE(service) << (err ? err->message : "");
    SecretValue *value = secret_value_new("\xff\xfe\x00", 3, "application/octet-stream");
    gboolean stored = secret_service_store_sync(service, &same, attrs, SECRET_COLLECTION_DEFAULT, "binary",
                                                value, nullptr, &err);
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

// Last in the suite: the keyring stays locked.
TEST_F(SecretTest, LockedKeyringIsAnErrorNotAMissingEntry) {
    auto s = server.secret("refresh");
    ASSERT_TRUE(s.set("kept"));
    GError *err = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &err);
    ASSERT_TRUE(service);
    SecretCollection *login =
        secret_collection_for_alias_sync(service, "default", SECRET_COLLECTION_NONE, nullptr, &err);
    ASSERT_TRUE(login) << (err ? err->message : "");
    GList *objects = g_list_append(nullptr, login);
    ASSERT_GE(secret_service_lock_sync(service, objects, nullptr, nullptr, &err), 1)
        << (err ? err->message : "");
    g_list_free(objects);
    g_object_unref(login);
    g_object_unref(service);

    auto r = s.get();
    ASSERT_FALSE(r) << "a locked keyring read as " << (r->has_value() ? **r : "absent");
    EXPECT_EQ(r.error(), "Couldn't access platform secure storage: the keyring is locked");
    EXPECT_FALSE(s.set("new"));
}

TEST(DataFolder, FollowsXdgAndCreatesNothing) {
    const char *saved_data = std::getenv("XDG_DATA_HOME");
    const char *saved_home = std::getenv("HOME");
    std::string keep_data = saved_data ? saved_data : "", keep_home = saved_home ? saved_home : "";
    auto fresh = fs::temp_directory_path() / ("wemb-xdg-" + std::to_string(::getpid()));

    wemb::account::Server server{"https://api.test", std::nullopt};
    ::setenv("XDG_DATA_HOME", fresh.c_str(), 1);
    EXPECT_EQ(server.folder(), fresh / "Wemb");
    EXPECT_FALSE(fs::exists(fresh));
    ::setenv("XDG_DATA_HOME", "relative/dir", 1); // not absolute: ignored
    ::setenv("HOME", "/home/ann", 1);
    EXPECT_EQ(server.folder(), fs::path("/home/ann/.local/share/Wemb"));
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    EXPECT_EQ(server.folder(),
              (std::expected<fs::path, std::string>(std::unexpect, "Не удалось найти папку данных")));

    wemb::account::Server named{"https://api.test", "beta"};
    ::setenv("HOME", "/home/ann", 1);
    EXPECT_EQ(named.folder(), fs::path("/home/ann/.local/share/Wemb/beta"));
    EXPECT_EQ(named.secret("refresh").service, "org.wemb.desktop/beta");
    EXPECT_EQ(server.secret("database-7").service, "org.wemb.desktop");
    EXPECT_EQ(server.secret("database-7").entry, "database-7");

    saved_data ? ::setenv("XDG_DATA_HOME", keep_data.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
    saved_home ? ::setenv("HOME", keep_home.c_str(), 1) : ::unsetenv("HOME");
}

} // namespace
