/*
 * Builds desktop entry files for two user folders, one giving the program its identity and one
 * starting it with the session. The command is quoted first, the keys are laid out as text, and
 * the file is then replaced as a whole. Introducing the program leaves the disk work to a detached
 * thread and signals its end through a future, while the autostart switch works on the caller's
 * thread and returns its error. The autostart state is read from the file on each request, with
 * nothing cached.
 */
#include "platform/desktop.hpp"

#include "base/files.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "update/files.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStandardPaths>

#include <spdlog/spdlog.h>

#include <pthread.h>

#include <array>
#include <memory>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

namespace wemb::system {

namespace fs = std::filesystem;

namespace {

spdlog::logger &log() {
    static auto &logger = *wemb_base::logger("wemb::system");
    return logger;
}

// Adds the number to the system's text, for example "No such file or directory (os error 2)".
std::string error_text(std::error_code error) {
    return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

// A relative base is refused, since the entry would then land wherever the working directory
// happens to be.
std::optional<fs::path> location(QStandardPaths::StandardLocation where, const char *leaf) {
    const QString base = QStandardPaths::writableLocation(where);
    if (base.isEmpty() || !fs::path(base.toStdString()).is_absolute())
        return std::nullopt;
    return fs::path(base.toStdString()) / leaf / (std::string(kAppId) + ".desktop");
}

// Qt's answer needs the application object, so the kernel's link serves before that object exists.
std::optional<fs::path> running_program() {
    if (QCoreApplication::instance() != nullptr) {
        const QString path = QCoreApplication::applicationFilePath();
        if (!path.isEmpty())
            return fs::path(path.toStdString());
    }
    // The program introduces itself before its application object exists: the kernel names it.
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty() || !exe.is_absolute())
        return std::nullopt;
    return exe;
}

// Writes the entry, its folder made first.
std::expected<void, std::error_code> write_entry(const fs::path &file, const std::string &text) {
    // The entry's folder is the desktop's, shared with other programs: made private when missing, left
    // as it is when there.
    std::error_code ec;
    // An error in this check counts as a missing folder, so the attempt to make it reports the
    // cause.
    if (!fs::is_directory(file.parent_path(), ec)) {
        if (auto made = wemb_base::files::make_private_folder(file.parent_path()); !made)
            return made;
    }
    return wemb_update::files::replace_file(file, text);
}

} // namespace

// One unusable part drops the whole line, so a caller does not get a command with an argument
// missing.
std::optional<std::string> exec_line(const fs::path &program, std::span<const std::string> args) {
    std::string out;
    auto add = [&out](std::string_view part) {
        if (!wemb_base::utf8::valid(part))
            return false;
        // Read as unsigned, so the bytes of non-ASCII letters, 0x80 and up, pass; as signed chars
        // they would be negative and fall below 0x20.
        for (unsigned char c : part)
            if (c < 0x20 || c == 0x7f)
                return false;
        if (!out.empty())
            out += ' ';
        out += '"';
        // Each case adds only the prefix, and the character itself follows below. The name a$b%c\d
        // becomes a\\$b%%c\\\\d: two backslashes before the dollar, a doubled percent sign, and
        // four backslashes for one.
        for (char c : part) {
            if (c == '"' || c == '`' || c == '$')
                out += "\\\\"; // the quoting's backslash, itself escaped as the entry's strings ask
            else if (c == '\\')
                out += "\\\\\\";
            else if (c == '%')
                out += '%';
            out += c;
        }
        out += '"';
        return true;
    };
    if (!add(program.native()))
        return std::nullopt;
    for (const auto &arg : args)
        if (!add(arg))
            return std::nullopt;
    return out;
}

// Values go in as they are, so the caller escapes them first; a line break inside a value would
// start a new line of the entry.
std::string desktop_entry(std::span<const std::pair<std::string, std::string>> keys) {
    std::string out = "[Desktop Entry]\n";
    for (const auto &[key, value] : keys)
        out += key + "=" + value + "\n";
    return out;
}

std::optional<fs::path> identity_file() {
    return location(QStandardPaths::GenericDataLocation, "applications");
}

// The file name is the same as the identity entry's, and only the folder tells the two apart.
std::optional<fs::path> autostart_file() {
    return location(QStandardPaths::GenericConfigLocation, "autostart");
}

// The early returns complete the promise as well, so a caller waiting on the future is not held up
// by a failure that was only logged.
std::future<void> introduce() {
    // Comes before the file work, so the windows carry the id even when no entry can be written.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kAppId));
    std::promise<void> done;
    auto written = done.get_future();
    auto file = identity_file();
    if (!file) {
        log().error("no data folder for the desktop entry");
        done.set_value();
        return written;
    }
    auto program = running_program();
    std::optional<std::string> exec = program ? exec_line(*program, {}) : std::nullopt;
    if (!exec) {
        log().error("the program's path cannot be told or written in a desktop entry");
        done.set_value();
        return written;
    }
    // Hidden from the launcher's menus: it names the program to the notification server.
    const std::array<std::pair<std::string, std::string>, 5> keys = {{{"Type", "Application"},
                                                                      {"Name", "Wemb"},
                                                                      {"Exec", *exec},
                                                                      {"NoDisplay", "true"},
                                                                      {"Terminal", "false"}}};
    // The entry reaches the disk before it replaces the last one; on a busy disk that took the start
    // most of a second before its window, so a thread of its own writes it, and only when it changed.
    auto write = [file = std::move(*file), text = desktop_entry(keys), done = std::move(done)]() mutable {
        // A file that cannot be read compares as different, so a missing entry is written as well.
        if (wemb_base::files::read_file(file) != text)
            if (auto replaced = write_entry(file, text); !replaced)
                log().error("{}: {}", file.string(), error_text(replaced.error()));
        // Set whether or not the write succeeded: a ready future means the attempt is over.
        done.set_value();
    };
    // The promise makes the closure move-only. Sharing it lets the thread hold it while this
    // function keeps a reference to run it when the thread cannot be created.
    auto shared = std::make_shared<decltype(write)>(std::move(write));
    try {
        std::thread([shared] {
            ::pthread_setname_np(::pthread_self(), "wemb-identity");
            (*shared)();
        }).detach();
    } catch (const std::system_error &) {
        (*shared)(); // no thread to be had: the start waits for the disk instead
    }
    return written;
}

std::expected<void, std::string> start_with_windows(bool on) {
    return start_with_windows(on, running_program());
}

std::expected<void, std::string> start_with_windows(bool on, const std::optional<fs::path> &program) {
    auto file = autostart_file();
    if (!file)
        return std::unexpected(failed("no configuration folder for the autostart entry",
                                      std::make_error_code(std::errc::no_such_file_or_directory)));
    // Handled before the program's path is looked at, so switching off works even when that path
    // is unknown.
    if (!on) {
        std::error_code ec;
        fs::remove(*file, ec);
        // A missing file sets no error here. A failed removal counts only while the entry would
        // still start the program; one already marked hidden, for instance, is as good as gone.
        if (ec && starts_with_windows())
            return std::unexpected(failed(file->string(), ec));
        return {};
    }
    if (!program)
        return std::unexpected(failed("the program's path cannot be told",
                                      std::make_error_code(std::errc::no_such_file_or_directory)));
    // For a program at /usr/bin/wemb the command becomes "/usr/bin/wemb" "--hidden", each part in
    // its own quotes.
    const std::array<std::string, 1> args = {"--hidden"};
    auto exec = exec_line(*program, args);
    if (!exec)
        return std::unexpected(
            failed("the program's path cannot be written in a desktop entry: " + program->string(),
                   std::make_error_code(std::errc::invalid_argument)));
    const std::array<std::pair<std::string, std::string>, 4> keys = {
        {{"Type", "Application"}, {"Name", "Wemb"}, {"Exec", *exec}, {"Terminal", "false"}}};
    // The old entry is replaced whole, so a Hidden=true left in it goes too and the switch takes
    // effect.
    if (auto written = write_entry(*file, desktop_entry(keys)); !written)
        return std::unexpected(failed(file->string(), written.error()));
    return {};
}

// A missing folder, file or readable text all count as off, with no error reported.
bool starts_with_windows() {
    auto file = autostart_file();
    if (!file)
        return false;
    std::error_code ec;
    if (!fs::is_regular_file(*file, ec))
        return false;
    auto text = wemb_base::files::read_file(*file);
    if (!text)
        return false;
    std::istringstream lines(*text);
    std::string line;
    // The three flags carry over from line to line: the group being read, whether a command was
    // seen, and the last Hidden value.
    bool in_entry = false, command = false, hidden = false;
    while (std::getline(lines, line)) {
        std::string_view l = wemb_base::trim_ascii(line);
        if (l.empty() || l.front() == '#')
            continue;
        if (l.front() == '[') {
            // Another group header ends the entry's own group, so an Exec under an action group
            // does not count as the command.
            in_entry = l == "[Desktop Entry]";
            continue;
        }
        if (!in_entry)
            continue;
        // Splits at the first equals sign, so a command that contains one itself stays whole in
        // the value.
        const auto equals = l.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = wemb_base::trim_ascii(l.substr(0, equals));
        const std::string_view value = wemb_base::trim_ascii(l.substr(equals + 1));
        if (key == "Exec" && !value.empty())
            command = true;
        else if (key == "Hidden")
            hidden = value == "true";
    }
    return command && !hidden;
}

// The cause goes to the log only; the caller gets the fixed text that the user is shown.
std::string failed(std::string_view what, std::error_code error) {
    log().error("{}: {}", what, error_text(error));
    return kAutostartFailed;
}

} // namespace wemb::system
