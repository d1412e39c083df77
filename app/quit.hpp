// The program's one way out: the window's close, the tray's Quit and the signals SIGTERM, SIGINT and
// SIGHUP all end the event loop, after which the session keeps what was handed to the chat core, the
// core shuts down and the scratch folder goes.
#pragma once

#include <QObject>

#include <filesystem>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace wemb::session {
class Session;
}

namespace wemb::app {

// SIGTERM, SIGINT and SIGHUP quit the application's event loop, through a pipe the handler writes to
// and a notifier on the loop; the defaults come back when this goes. One at a time in the process.
class QuitSignals : public QObject {
public:
    // None when the pipe cannot be made or the handlers cannot be set (the signals then end the process).
    static std::unique_ptr<QuitSignals> install();
    ~QuitSignals() override;

private:
    QuitSignals(int read_end, int write_end);
    int read_end_;
    int write_end_;
    QSocketNotifier *notifier_ = nullptr;
};

// After the event loop: the session's store keeps its drafts and queued messages and shuts its core
// down, then the scratch folder is removed. False when something was not kept in time.
bool finish(session::Session *session, const std::optional<std::filesystem::path> &scratch);

} // namespace wemb::app
