#include "app/log.hpp"

#include "base/files.hpp"
#include "base/logged.hpp"
#include "base/utf8.hpp"
#include "session/account.hpp"
#include "update/build.hpp"
#include "update/files.hpp"

#define BOOST_STACKTRACE_USE_BACKTRACE
#include <boost/stacktrace.hpp>
#include <fmt/core.h>
#include <fmt/format.h>
#include <spdlog/sinks/sink.h>
#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace wemb::log {

namespace {

namespace fs = std::filesystem;

// The most of one message a record holds.
constexpr std::size_t kRecordBytes = 16 * 1024;

// A log of exactly this size stays; a larger one is rolled over at the next start.
constexpr std::uintmax_t kRollAbove = 1024 * 1024;

// The open log: set once, never closed.
struct File {
    std::mutex mutex;
    int fd = -1;
};
File &file() {
    static File f;
    return f;
}

// Set while this thread appends, so that a crash inside the append writes nothing instead of waiting
// for itself.
thread_local bool appending = false;

std::string_view level_text(spdlog::level::level_enum level) {
    switch (level) {
    case spdlog::level::trace:
        return "TRACE";
    case spdlog::level::debug:
        return "DEBUG";
    case spdlog::level::info:
        return " INFO";
    case spdlog::level::warn:
        return " WARN";
    default:
        return "ERROR";
    }
}

// "2024-05-01T12:00:00.123456Z  WARN wemb::log: started, version 0.1.2"
class RecordFormatter : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg &msg, spdlog::memory_buf_t &dest) override {
        using namespace std::chrono;
        auto since = msg.time.time_since_epoch();
        auto secs = duration_cast<seconds>(since);
        auto micros = duration_cast<microseconds>(since - secs).count();
        if (micros < 0) {
            secs -= seconds(1);
            micros += 1000000;
        }
        std::time_t t = static_cast<std::time_t>(secs.count());
        std::tm utc{};
        ::gmtime_r(&t, &utc);
        fmt::format_to(std::back_inserter(dest),
                       "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z {} {}: ", utc.tm_year + 1900,
                       utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, micros,
                       level_text(msg.level),
                       std::string_view(msg.logger_name.data(), msg.logger_name.size()));
        // One record, one line: whatever the message holds, a control character cannot start another.
        const std::string payload =
            wemb_base::logged(std::string_view(msg.payload.data(), msg.payload.size()), kRecordBytes);
        dest.append(payload.data(), payload.data() + payload.size());
        dest.push_back('\n');
    }
    std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<RecordFormatter>(); }
};

// Formats on the logging thread and hands whole lines to write().
class FileSink : public spdlog::sinks::sink {
public:
    void log(const spdlog::details::log_msg &msg) override {
        thread_local spdlog::memory_buf_t buffer;
        buffer.clear();
        formatter_.format(msg, buffer);
        write(wemb_base::utf8::replace_invalid(std::string_view(buffer.data(), buffer.size())));
    }
    void flush() override {}
    // The record format is fixed.
    void set_pattern(const std::string &) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

private:
    RecordFormatter formatter_;
};

std::string local_time_now() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    char text[32];
    std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, n);
}

// Where a panic() comes from, for the crash record it leads to.
struct Panic {
    std::string message;
    std::source_location where;
};
thread_local std::optional<Panic> panicking;

std::terminate_handler previous_hook = nullptr;

void crash_hook() {
    std::string location = "(unknown location)";
    std::string message;
    if (panicking) {
        location = std::string(panicking->where.file_name()) + ":" + std::to_string(panicking->where.line());
        message = panicking->message;
    } else if (auto e = std::current_exception()) {
        // The message of an uncaught exception is its text; any other payload has none.
        try {
            std::rethrow_exception(e);
        } catch (const std::exception &ex) {
            message = ex.what();
        } catch (...) {
        }
    }
    std::string record = local_time_now() + " CRASH at " + location + ": " + message + "\n";
    record += boost::stacktrace::to_string(boost::stacktrace::stacktrace());
    record += "\n";
    write(record);
    if (previous_hook)
        previous_hook();
    std::abort();
}

spdlog::level::level_enum threshold() {
    const char *level = std::getenv("WEMB_LOG");
    return level && std::string_view(level) == "info" ? spdlog::level::info : spdlog::level::warn;
}

} // namespace

std::optional<fs::path> folder() {
    auto data = wemb::account::Server{}.folder();
    if (!data)
        return std::nullopt;
    return *data / "logs";
}

void start() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto logs = folder();
        if (!logs || !wemb_base::files::make_private_folder(*logs))
            return;
        const fs::path current = *logs / "wemb.log";
        std::error_code ec;
        auto size = fs::file_size(current, ec);
        if (!ec && size > kRollAbove)
            fs::rename(current, *logs / "wemb.old.log", ec);
        int fd = ::open(current.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        {
            std::lock_guard lock(file().mutex);
            file().fd = fd;
        }

        auto logger = std::make_shared<spdlog::logger>("wemb", std::make_shared<FileSink>());
        logger->set_level(threshold());
        logger->set_error_handler([](const std::string &error) {
            write("Unable to format the following event. Name: log; Fields: " + error + "\n");
        });
        spdlog::set_default_logger(logger);

        previous_hook = std::set_terminate(crash_hook);

        note(fmt::format("started, version {}", wemb_update::build::version));
    });
}

void note(std::string_view what) {
    // Above the threshold whatever it is, at the level of what it is: information, not a warning.
    auto logger = spdlog::default_logger()->clone("wemb::log");
    logger->set_level(spdlog::level::info);
    logger->info("{}", what);
}

void write(std::string_view bytes) {
    if (appending)
        return;
    File &f = file();
    std::lock_guard lock(f.mutex);
    if (f.fd < 0)
        return;
    appending = true;
    (void)wemb_update::files::write_all(f.fd, bytes); // a record that cannot be written is lost
    appending = false;
}

void panic(std::string_view message, std::source_location where) {
    fmt::print(stderr, "{}:{}: {}\n", where.file_name(), where.line(), message);
    panicking = Panic{std::string(message), where};
    std::terminate();
}

} // namespace wemb::log
