#pragma once

// A private session bus with a keyring of its own, for tests of the credential store and of what is
// built on it: started unlocked, torn down with everything it stored.

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace wemb_session::testing {

class Keyring {
public:
    // Why no keyring can be started here; empty when one can.
    static std::string missing();

    // Starts the bus and the keyring daemon and points this process's Secret Service calls at them.
    Keyring();
    ~Keyring();
    Keyring(const Keyring &) = delete;
    Keyring &operator=(const Keyring &) = delete;

    bool ready() const { return ready_; }

    // Locks the default collection; its items stay listed but can no longer be read or written. A
    // locked keyring is not unlocked again: start a new one.
    bool lock();

private:
    pid_t spawn(std::vector<std::string> args, int stdin_fd, int stdout_fd);
    static bool wait_for_name(const std::string &address);

    std::filesystem::path dir_;
    pid_t bus_ = -1, keyring_ = -1;
    bool ready_ = false;
};

} // namespace wemb_session::testing
