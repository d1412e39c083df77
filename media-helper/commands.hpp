#pragma once

// The command language of the helper's standard input: one JSON object a line, tagged by "do", read
// strictly (exact JSON types, integer ranges, no duplicates) into one Command or one error text.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace wemb_media {

struct Relay {
    std::vector<std::string> urls;
    std::string username;
    std::string credential;
};

struct AudioChoice {
    std::optional<std::string> recording;
    std::optional<std::string> playout;
    bool noise_suppression = true;
    bool echo_cancellation = true;
    bool auto_gain = true;
    std::optional<float> sensitivity;
    std::optional<std::string> camera;
    std::uint32_t camera_height = 720;
};

// [modifier mask, virtual-key code]
using KeyPair = std::pair<std::uint32_t, std::uint32_t>;

namespace command {
struct Connect {
    std::string url;
    std::string token;
    bool microphone = false;
    bool camera = false;
    std::vector<Relay> relays;
};
struct Disconnect {};
struct Microphone {
    bool on = false;
};
struct Camera {
    bool on = false;
};
struct Publish {
    std::unordered_map<std::string, std::string> attributes;
};
struct Key {
    std::string identity;
    std::string key;
    std::uint32_t index = 0; // the key slot of the participant
};
struct Devices {};
struct Talk {
    bool push = false;
    std::uint32_t key = 0;
    std::uint64_t release = 0;
};
struct Audio {
    AudioChoice choice;
};
struct Meter {
    bool on = false;
};
struct Preview {
    bool on = false;
};
struct Echo {
    bool on = false;
};
struct Shortcuts {
    bool on = false;
    std::vector<KeyPair> keys{{6, 77}, {6, 68}};
};
struct Sources {};
struct Share {
    bool window = false;
    std::uint64_t id = 0;
    std::uint32_t height = 1080;
    std::uint32_t fps = 30;
    // Windows a screen share leaves out of its picture (the client's own), and with them every window
    // of their program, those it opens later too: the same client leader, or the same process on the
    // same machine.
    std::vector<std::uint64_t> exclude;
};
struct Unshare {};
struct Deafen {
    bool on = false;
};
struct Screens {
    bool on_demand = false;
};
struct Watch {
    std::string identity;
    bool on = false;
};
struct HideVideo {
    std::string identity;
    bool on = false;
};
struct Silence {
    std::string identity;
    bool on = false;
};
struct Volume {
    std::string identity;
    double volume = 1.0;
    bool screen = false;
};
struct Quit {
    int status = 0; // the process's exit status; the reader's own quit after unreadable input sets 1
};
} // namespace command

// The kinds in declaration order: the order of the tag list in the unknown-tag error.
using Command =
    std::variant<command::Connect, command::Disconnect, command::Microphone, command::Camera,
                 command::Publish, command::Key, command::Devices, command::Talk, command::Audio,
                 command::Meter, command::Preview, command::Echo, command::Shortcuts, command::Sources,
                 command::Share, command::Unshare, command::Deafen, command::Screens, command::Watch,
                 command::HideVideo, command::Silence, command::Volume, command::Quit>;

// One line (its end and leading byte order marks already removed) into a command, or the text of the
// first fault found.
std::expected<Command, std::string> parse_command(std::string_view line);

} // namespace wemb_media
