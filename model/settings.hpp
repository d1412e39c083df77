#pragma once

// The user's settings: the record with its defaults, the strict reader and the exact writer of
// "settings.json", the start-up normalisation, the change steps every writer follows, and the key
// names of the call shortcuts.

// moc cannot read the standard library's concepts that this header pulls in; it needs none of it.
#ifndef Q_MOC_RUN
#include "text/i18n.hpp"
#endif

#include <QObject>

#include <spdlog/logger.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wemb::settings {

// The theme choice.
enum class Look : std::uint8_t { Dark, Light, System };

// A key combination of a global shortcut; `key` is the platform's virtual-key code.
struct Hotkey {
    bool control = false;
    bool shift = false;
    bool alt = false;
    std::uint32_t key = 0;

    // As shown to the user: "Ctrl+Shift+M".
    std::string name() const;
    bool operator==(const Hotkey &) const = default;
};

// How many recent emoji and stickers are kept.
inline constexpr std::size_t kRecentEmoji = 16;
inline constexpr std::size_t kRecentStickers = 20;

// The allowed text scales, media cache limits and keeping periods.
inline constexpr float kTextScales[] = {0.875f, 1.0f, 1.125f, 1.25f};

struct Settings {
    Look look = Look::Dark;
    // The interface language ("ru", "en"); none follows the system's.
    std::optional<wemb::i18n::Lang> language;
    float text = 1.0f;
    bool notifications = true;
    bool previews = true;
    bool tray = true;
    std::vector<std::string> recent_stickers;
    std::vector<std::string> recent_emoji;
    std::optional<std::string> microphone;
    std::optional<std::string> speakers;
    std::optional<std::string> camera;
    std::uint32_t camera_height = 720;
    bool noise_suppression = true;
    bool echo_cancellation = true;
    bool auto_gain = true;
    bool push_to_talk = false;
    std::optional<std::uint32_t> talk_key;
    std::uint32_t talk_release = 20;
    std::optional<float> sensitivity;
    std::uint32_t share_height = 720;
    std::uint32_t share_fps = 30;
    bool share_self = false;
    std::map<std::string, float> volumes;
    bool shortcuts = true;
    bool sound_people = true;
    bool sound_microphone = true;
    bool sound_ringing = true;
    Hotkey mute_key{true, true, false, 77};
    Hotkey deafen_key{true, true, false, 68};
    std::uint8_t pip_corner = 3;
    std::map<std::string, float> stream_volumes;
    std::uint64_t media_limit = 0;
    std::uint32_t media_keep_days = 0;

    // The file the record belongs to; none (a start with --api=, no settings folder) is never written.
    std::optional<std::filesystem::path> path;

    // Writes the whole record to its path, replacing the old file only once the new one is on disk.
    // Failures are logged (target wemb::settings), never returned.
    void save() const;

    bool operator==(const Settings &) const = default;
};

// The logger of the settings (target wemb::settings).
spdlog::logger &log();

// "$XDG_CONFIG_HOME/Wemb/settings.json" (else under "~/.config"), or none without either folder.
std::optional<std::filesystem::path> default_path();

// The record in a file's bytes, or nothing for anything but a valid settings document: one JSON
// object, known keys of their types, none twice. Unknown keys are skipped; absent ones take defaults.
std::optional<Settings> parse(std::string_view bytes);

// The start-up's record: the defaults without a path when there is none; else the file read, with
// the defaults for a missing, unreadable or invalid file. Nothing is logged.
Settings load(const std::optional<std::filesystem::path> &path);

// The file's bytes: pretty JSON with two spaces, keys in the record's order, no final line break.
std::string to_json(const Settings &settings);

// The nearest allowed text scale (a tie goes to the smaller); not a finite number gives 0.875.
float snap_text(float text);

// The start-up rules: text snapped, frame rate 30 or 60, cache limit and keeping period from their
// sets, the interface language set from the record; with `light` (--theme=light) the light theme.
void normalise(Settings &settings, bool light);

// Moves `item` to the front of `list` and keeps at most `limit` entries.
void remember(std::vector<std::string> &list, const std::string &item, std::size_t limit);

// The virtual-key code of a key name as the UI reports it ("f5", "space", "a"), or none when the key
// cannot serve as the push-to-talk key.
std::optional<std::uint32_t> talk_key(std::string_view name);

// A virtual-key code as shown to the user, in the interface's language ("Пробел", "Space"); the one name
// of a talk or shortcut key that every view shows.
std::string talk_key_name(std::uint32_t code);

// The one settings record of the UI thread. Readers take it; a change replaces it and notifies.
class Global : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    explicit Global(Settings initial, QObject *parent = nullptr);
    // Waits for the last save.
    ~Global() override;

    const Settings &get() const { return current_; }
    int revision() const { return revision_; }

    // Clones the record, applies `edit`, snaps the text scale, sets the language, replaces the record and
    // notifies; the whole file is saved off this thread, also when nothing changed, and a save that
    // fails changes nothing here. Changes that come while a save runs make one save after it, of the
    // newest record.
    void change(const std::function<void(Settings &)> &edit);
    // Waits until every change so far is saved (or failed to be).
    void flush();
    // The saves done so far.
    int saves() const;

    // Whether the desktop has a tray for a closed window to wait in; not saved. It holds until the
    // program found none.
    bool tray_available() const { return tray_available_; }
    void set_tray_available(bool available);

Q_SIGNALS:
    void changed();

private:
    struct Saver;
    Settings current_;
    int revision_ = 0;
    bool tray_available_ = true;
    std::shared_ptr<Saver> saver_;
};

} // namespace wemb::settings
