#pragma once

// A private PulseAudio server for tests of sound in and out: a silent output sink and a 440 Hz sine
// input as the defaults, on a socket in a temporary folder of its own, with its own HOME and runtime
// folder, so that it runs as root too and never meets the desktop's server. This process's clients are
// pointed at it through PULSE_SERVER.

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace wemb_runtime::testing {

class Pulse {
public:
    // Why no server can be started here; empty when one can.
    static std::string missing();

    // The one server of this process, started on first use and stopped when the process ends: sound
    // libraries keep their first connection, so a process talks to one server only.
    static Pulse &shared();

    Pulse();
    ~Pulse();
    Pulse(const Pulse &) = delete;
    Pulse &operator=(const Pulse &) = delete;

    // Stops the server and removes its folder, as the destructor does; later calls do nothing.
    void stop();

    bool ready() const { return ready_; }
    // "unix:" and the socket's path.
    std::string server() const;

    // Takes the sine input away (as when a microphone is unplugged) and puts it back; true on success.
    bool unplug_microphone();
    bool plug_microphone();
    // Ends every program's link, as a server that goes away does, and takes new links again.
    bool drop_links();

    // pactl against this server; true when it exits with 0, its standard output in `out`.
    bool pactl(std::vector<std::string> args, std::string *out = nullptr) const;

private:
    std::filesystem::path dir_;
    // The watching shell, and this process's end of the pipe it watches.
    pid_t daemon_ = -1;
    int watch_ = -1;
    bool ready_ = false;
};

// Ends a test program that played or recorded through Qt Multimedia, without its static destructors:
// Qt's PulseAudio engine, a static, leaves the server in its destructor without holding its loop's
// lock, and the sound library now and then aborts on the loop it frees next. The shared server is
// stopped and the leak check made first, as the exit would.
[[noreturn]] void end_test_program(int code);

} // namespace wemb_runtime::testing
