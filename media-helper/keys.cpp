#include "media-helper/keys.hpp"

#include "media-helper/x11.hpp"

#include "base/keys.hpp"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace wemb_media {
namespace {

// The mouse buttons a talk key can be: middle, first and second side button.
std::optional<std::uint32_t> virtual_key_of_button(int button) {
    switch (button) {
    case 2:
        return 4;
    case 8:
        return 5;
    case 9:
        return 6;
    default:
        return std::nullopt;
    }
}

void name_thread(const char *name) {
    pthread_setname_np(pthread_self(), name);
}

// A thread's stop signal that its poll can wait on beside the display.
class Wakeup {
public:
    Wakeup() : fd_(::eventfd(0, EFD_CLOEXEC)) {}
    ~Wakeup() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    void ring() const {
        const std::uint64_t one = 1;
        (void)!::write(fd_, &one, sizeof one);
    }
    bool rung() const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// Waits for the display's next events or the wakeup; false once the wakeup rang or the display went.
bool wait_for_events(Display *d, const Wakeup &wakeup) {
    for (;;) {
        if (wakeup.rung())
            return false;
        if (XPending(d) > 0)
            return true;
        pollfd p[2] = {{ConnectionNumber(d), POLLIN, 0}, {wakeup.fd(), POLLIN, 0}};
        if (::poll(p, 2, -1) < 0)
            continue;
        if (p[0].revents & (POLLHUP | POLLERR))
            return false;
    }
}

// NumLock and CapsLock must not keep a shortcut from working.
constexpr std::array<unsigned, 4> kLockVariants = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
constexpr unsigned kModifierMask = ShiftMask | ControlMask | Mod1Mask;

struct Grab {
    int id; // 0 = "microphone", 1 = "sound"
    KeyCode code;
    unsigned mods;
};

class HotKeys {
public:
    HotKeys(std::vector<KeyPair> keys, wemb_runtime::Sender<std::string> actions,
            std::promise<std::vector<std::string>> reply)
        : thread_([this, keys = std::move(keys), actions = std::move(actions),
                   reply = std::move(reply)]() mutable { run(keys, actions, reply); }) {}
    ~HotKeys() {
        wakeup_.ring();
        thread_.join();
    }

private:
    void run(const std::vector<KeyPair> &keys, wemb_runtime::Sender<std::string> &actions,
             std::promise<std::vector<std::string>> &reply) {
        name_thread("wemb-shortcuts");
        static constexpr const char *kActions[] = {"microphone", "sound"};
        auto d = x11::open_display();
        if (!d) {
            reply.set_exception(std::make_exception_ptr(std::runtime_error("no display")));
            return;
        }
        const Window root = DefaultRootWindow(d.get());
        XkbSetDetectableAutoRepeat(d.get(), True, nullptr); // a held key repeats presses, not releases
        std::vector<Grab> grabs;
        std::vector<std::string> refused;
        for (std::size_t i = 0; i < keys.size() && i < 2; ++i) {
            const auto sym = keysym_of_virtual_key(keys[i].second);
            const KeyCode code = sym ? XKeysymToKeycode(d.get(), *sym) : 0;
            const unsigned mods = x_modifiers(keys[i].first);
            bool taken = code == 0;
            if (!taken) {
                x11::ErrorTrap trap(d.get());
                for (auto lock : kLockVariants)
                    XGrabKey(d.get(), code, mods | lock, root, False, GrabModeAsync, GrabModeAsync);
                taken = trap.failed();
                if (taken)
                    for (auto lock : kLockVariants)
                        XUngrabKey(d.get(), code, mods | lock, root);
            }
            if (taken)
                refused.push_back(kActions[i]);
            else
                grabs.push_back({int(i), code, mods});
        }
        reply.set_value(refused);

        std::array<bool, 2> held{false, false};
        while (wait_for_events(d.get(), wakeup_)) {
            XEvent e;
            XNextEvent(d.get(), &e);
            if (e.type != KeyPress && e.type != KeyRelease)
                continue;
            for (const auto &g : grabs) {
                if (e.xkey.keycode != g.code)
                    continue;
                // A held combination fires once; a new press fires again. The key may be let go after
                // its modifiers, so a release counts whatever modifiers are still down.
                if (e.type == KeyRelease)
                    held[g.id] = false;
                else if ((e.xkey.state & kModifierMask) == g.mods && !std::exchange(held[g.id], true))
                    actions.send(kActions[g.id]);
            }
        }
        for (const auto &g : grabs)
            for (auto lock : kLockVariants)
                XUngrabKey(d.get(), g.code, g.mods | lock, root);
        XSync(d.get(), False);
    }

    Wakeup wakeup_;
    std::thread thread_;
};

} // namespace

std::optional<KeySym> keysym_of_virtual_key(std::uint32_t code) {
    if (auto sym = wemb_base::keys::keysym(code))
        return KeySym(*sym);
    return std::nullopt;
}

std::optional<std::uint32_t> virtual_key_of_keysym(KeySym sym) {
    if (sym > 0xffffffffUL)
        return std::nullopt;
    return wemb_base::keys::code_of(std::uint32_t(sym));
}

unsigned x_modifiers(std::uint32_t mods) {
    return (mods & 1 ? Mod1Mask : 0u) | (mods & 2 ? ControlMask : 0u) | (mods & 4 ? ShiftMask : 0u);
}

std::optional<Shortcuts> start_x11_shortcuts(const std::vector<KeyPair> &keys,
                                             wemb_runtime::Sender<std::string> actions) {
    std::promise<std::vector<std::string>> reply;
    auto refused = reply.get_future();
    auto thread = std::make_shared<HotKeys>(keys, std::move(actions), std::move(reply));
    try {
        return Shortcuts{refused.get(), std::move(thread)};
    } catch (const std::exception &) {
        return std::nullopt; // the thread could not reach a display
    }
}

// The watch's state shared with its thread: the talk key, whether it is held, where reports go.
struct TalkWatch::State {
    std::atomic<std::uint32_t> key{0};
    std::atomic<bool> pressed{false};
    std::mutex mutex;
    std::optional<wemb_runtime::Sender<bool>> talk;
    std::unique_ptr<Wakeup> wakeup;
    std::thread thread;

    void report(bool down) {
        if (pressed.exchange(down) == down)
            return; // auto-repeat, or a release of a key no longer held
        std::lock_guard lock(mutex);
        if (talk)
            talk->send(down);
    }

    // Tells `watching` once the raw events are selected (or cannot be), so that no press is missed after
    // set_key returns.
    void run(const Wakeup &wake, std::promise<void> &watching) {
        name_thread("wemb-talk");
        auto d = x11::open_display();
        int opcode = 0, event = 0, error = 0, major = 2, minor = 0;
        if (!d || !XQueryExtension(d.get(), "XInputExtension", &opcode, &event, &error) ||
            XIQueryVersion(d.get(), &major, &minor) != Success) {
            watching.set_value();
            return;
        }
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
        for (int e : {XI_RawKeyPress, XI_RawKeyRelease, XI_RawButtonPress, XI_RawButtonRelease})
            XISetMask(bits, e);
        XISelectEvents(d.get(), DefaultRootWindow(d.get()), &mask, 1);
        XSync(d.get(), False);
        watching.set_value();
        while (wait_for_events(d.get(), wake)) {
            XEvent e;
            XNextEvent(d.get(), &e);
            if (e.type != GenericEvent || e.xcookie.extension != opcode ||
                !XGetEventData(d.get(), &e.xcookie))
                continue;
            const auto *raw = static_cast<const XIRawEvent *>(e.xcookie.data);
            const auto type = e.xcookie.evtype;
            const auto wanted = key.load();
            std::optional<std::uint32_t> code;
            if (type == XI_RawKeyPress || type == XI_RawKeyRelease) {
                if (wanted >= 7)
                    code = virtual_key_of_keysym(XkbKeycodeToKeysym(d.get(), KeyCode(raw->detail), 0, 0));
            } else if (wanted >= 4 && wanted <= 6) {
                code = virtual_key_of_button(raw->detail);
            }
            if (code == wanted)
                report(type == XI_RawKeyPress || type == XI_RawButtonPress);
            XFreeEventData(d.get(), &e.xcookie);
        }
        // Leaving the display removes the selection: nothing watches the input any more.
    }

    void stop() {
        if (!thread.joinable())
            return;
        wakeup->ring();
        thread.join();
        wakeup.reset();
    }
};

TalkWatch::TalkWatch() : state_(std::make_shared<State>()) {}

TalkWatch::~TalkWatch() {
    state_->stop();
}

void TalkWatch::set_key(std::uint32_t key, wemb_runtime::Sender<bool> talk) {
    auto &s = *state_;
    s.key.store(key);
    {
        std::lock_guard lock(s.mutex);
        s.talk.emplace(std::move(talk));
    }
    s.report(false); // a change of key or a switch-off never leaves the microphone open
    if (key == 0) {
        s.stop();
        return;
    }
    if (!s.thread.joinable()) {
        s.wakeup = std::make_unique<Wakeup>();
        std::promise<void> watching;
        auto selected = watching.get_future();
        try {
            s.thread =
                std::thread([state = state_, wake = s.wakeup.get(),
                             watching = std::move(watching)]() mutable { state->run(*wake, watching); });
        } catch (const std::system_error &) {
            s.wakeup.reset(); // no key is watched: the microphone stays closed
            return;
        }
        selected.wait();
    }
}

} // namespace wemb_media
