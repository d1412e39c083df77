#pragma once

// Push-to-talk and the global shortcuts on X11. The client names keys by their Windows virtual-key
// codes, which the keys table of base/ maps to X key symbols and back. Shortcuts are key grabs on the root
// window (also with NumLock and CapsLock on); push-to-talk watches the raw key and button events of XInput2,
// and only while it has a key.

#include "media-helper/devices.hpp"

#include <X11/X.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace wemb_media {

// The key symbol of a virtual-key code (letters as their lower-case symbols); none for codes without
// one, among them the mouse buttons.
std::optional<KeySym> keysym_of_virtual_key(std::uint32_t code);
// The virtual-key code of a key symbol; none for symbols the table does not hold.
std::optional<std::uint32_t> virtual_key_of_keysym(KeySym sym);
// The X modifier mask of the client's modifiers (1 Alt, 2 Control, 4 Shift; other bits ignored).
unsigned x_modifiers(std::uint32_t mods);

// Hot keys registered on a thread of their own ("wemb-shortcuts"); none without a display.
std::optional<Shortcuts> start_x11_shortcuts(const std::vector<KeyPair> &keys,
                                             wemb_runtime::Sender<std::string> actions);

// The push-to-talk watch: a thread that sees the talk key anywhere on the display while a key is set.
class TalkWatch {
public:
    TalkWatch();
    ~TalkWatch();
    TalkWatch(const TalkWatch &) = delete;
    TalkWatch &operator=(const TalkWatch &) = delete;

    // key 0 stops watching. A key held at the change is reported released at once.
    void set_key(std::uint32_t key, wemb_runtime::Sender<bool> talk);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace wemb_media
