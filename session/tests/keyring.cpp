/*
 * Starts a private D-Bus session bus and a gnome-keyring daemon in a temporary folder and points
 * this process's libsecret calls at them. The constructor's order is fixed: the bus must print its
 * address before the daemon can be started on it, and readiness is decided last, by polling the
 * bus until the Secret Service name has an owner. The destructor undoes this in reverse and
 * deletes the folder.
 */
#include "session/tests/keyring.hpp"

#include "runtime/testing/process.hpp"
#include "runtime/tests/support.hpp"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace wemb_session::testing {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using wemb_runtime::testing::find_program;

} // namespace

// Must return empty before a Keyring is made: the constructor dereferences the same program
// lookups without checking them.
std::string Keyring::missing() {
    if (!find_program("dbus-daemon"))
        return "dbus-daemon is not installed";
    if (!find_program("gnome-keyring-daemon"))
        return "gnome-keyring-daemon is not installed";
    return {};
}

Keyring::Keyring() {
    // A writable array, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/wemb-keyring-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    fs::create_directories(dir_ / "data");
    fs::create_directories(dir_ / "run");
    fs::permissions(dir_ / "run", fs::perms::owner_all);
    // With unix:dir the daemon picks the socket name itself, so the address is known only once it
    // prints it.
    std::ofstream(dir_ / "bus.conf") << "<busconfig><type>session</type><listen>unix:dir=" << dir_.string()
                                     << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                        "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
    int out[2];
    ::pipe2(out, O_CLOEXEC);
    std::string conf = "--config-file=" + (dir_ / "bus.conf").string();
    // The parent's copy of the write end is closed right after this, so the read loop below sees
    // end of file if the daemon exits without printing a line.
    bus_ = spawn({*find_program("dbus-daemon"), conf, "--nofork", "--print-address"}, -1, out[1]);
    ::close(out[1]);
    std::string address;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        address += c;
    ::close(out[0]);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

    // The daemon takes the unlock password from its standard input up to end of file, so closing
    // the write end is what completes it.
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

Keyring::~Keyring() {
    secret_service_disconnect();
    // The keyring goes before the bus it is connected to. Waiting for both means neither can still
    // write into the folder when it is removed.
    for (pid_t pid : {keyring_, bus_}) {
        // A pid of -1 passed to kill() would signal every process this user may signal, so an
        // unset one must be skipped.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // The overload with an error code does not throw, which matters in a destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

bool Keyring::lock() {
    GError *err = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &err);
    if (!service) {
        g_clear_error(&err);
        return false;
    }
    SecretCollection *login =
        secret_collection_for_alias_sync(service, "default", SECRET_COLLECTION_NONE, nullptr, &err);
    bool locked = false;
    if (login) {
        GList *objects = g_list_append(nullptr, login);
        // The call returns how many objects it locked, so one or more means success; an error
        // gives 0.
        locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &err) >= 1;
        g_list_free(objects);
        g_object_unref(login);
    }
    g_clear_error(&err);
    g_object_unref(service);
    return locked;
}

// Data, runtime and home folders all point into the temporary folder, which keeps the daemon away
// from the user's real keyring.
pid_t Keyring::spawn(std::vector<std::string> args, int stdin_fd, int stdout_fd) {
    auto env = wemb_runtime::testing::environment({"XDG_DATA_HOME", "XDG_RUNTIME_DIR", "HOME"},
                                                  {"XDG_DATA_HOME=" + (dir_ / "data").string(),
                                                   "XDG_RUNTIME_DIR=" + (dir_ / "run").string(),
                                                   "HOME=" + dir_.string()});
    return wemb_runtime::testing::spawn(std::move(args), std::move(env), stdin_fd, stdout_fd);
}

// Uses a connection of its own rather than the shared session one. Asking who owns the name does
// not start a service, and a failed or timed-out call (1000 ms) counts as "not yet" and is polled
// again.
bool Keyring::wait_for_name(const std::string &address) {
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
    const bool owned = wemb_runtime::testing::wait_until([bus] {
        GVariant *r = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
            g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
            1000, nullptr, nullptr);
        gboolean has = FALSE;
        if (r) {
            g_variant_get(r, "(b)", &has);
            g_variant_unref(r);
        }
        return has == TRUE;
    });
    g_object_unref(bus);
    return owned;
}

} // namespace wemb_session::testing
