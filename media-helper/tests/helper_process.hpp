#pragma once

// The real wemb-media program as a child process with pipes on its standard input and output, and, with
// the scripted room and devices, on its control and log descriptors.

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace wemb_media::testing {

class HelperProcess {
public:
    // With the scripted room and devices and these options (see test_hooks.hpp); scripted false: the
    // program as shipped.
    explicit HelperProcess(std::vector<std::string> fake = {}, bool scripted = true);
    // The program over the loopback room and this process's sound server, as in a call; with the
    // options of its test hooks ("x11" for the screens of $DISPLAY).
    struct Loopback {
        std::vector<std::string> options;
    };
    explicit HelperProcess(Loopback);
    ~HelperProcess();
    HelperProcess(const HelperProcess &) = delete;
    HelperProcess &operator=(const HelperProcess &) = delete;

    int pid() const { return pid_; }

    void send(std::string_view bytes);
    void line(std::string_view text) { send(std::string(text) + "\n"); }
    void control(std::string_view text);
    void close_input();
    // Stops reading the program's output and closes our end of it.
    void close_output();
    // Leaves the program's output unread while held, as a busy client does: its writes then wait.
    void hold_output(bool held) { hold_output_ = held; }

    std::string output() const;             // every byte the program wrote so far
    std::vector<std::string> lines() const; // complete lines, without their LF
    std::vector<nlohmann::json> events() const;
    std::vector<std::string> log() const;

    // Waits (bounded only against a hang) until the output or the log holds a line that matches.
    bool wait_for_line(std::string_view text);
    bool wait_for(const std::function<bool(const nlohmann::json &)> &event);
    bool wait_for_log(std::string_view text);
    // The exit status once the program has ended, or nothing when it does not end in time.
    std::optional<int> wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(60));

private:
    // fake: the value of WEMB_MEDIA_FAKE, none for the program as shipped; pulse: its PULSE_SERVER, none
    // to leave it unset.
    void start(std::optional<std::string> fake, std::optional<std::string> pulse);
    void read_into(int fd, std::string &into);

    int pid_ = -1;
    int input_ = -1, output_ = -1, control_ = -1, log_ = -1;
    mutable std::mutex mutex_;
    std::string out_, log_text_;
    std::thread out_reader_, log_reader_;
    std::optional<int> status_;
    std::atomic<bool> stop_output_{false};
    std::atomic<bool> hold_output_{false};
    // Set when a reader has taken the last bytes of its pipe.
    std::atomic<bool> out_done_{false}, log_done_{false};
};

} // namespace wemb_media::testing
