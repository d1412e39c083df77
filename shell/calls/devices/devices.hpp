// The voice and video tab of the settings window: its entity `Devices` (the tab's own call helper, the
// device lists it reported, the microphone level, the checks and the key captures), the page's plan,
// and the rules the handlers follow (keys and their conflicts, the sliders' ranges, a saved device that
// is gone). Everything runs on the UI thread.
#pragma once

#include "calls/media.hpp"
#include "calls/video.hpp"
#include "local-media/output.hpp"
#include "model/settings.hpp"
#include "shell/calls/stream.hpp"
#include "ui-tools/clock.hpp"
#include "ui/entity.hpp"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::voice_settings {

using wemb::calls::media::MediaDevice;

// --- Rules ------------------------------------------------------------------------------------------

// The code a key press gives the talk key or a shortcut: the event's X keysym when it carries one,
// else the UI's key. None for a key that cannot serve (Enter, Escape, arrows, punctuation).
std::optional<std::uint32_t> key_code(int qt_key, std::uint32_t native_keysym);
// A code as this desktop names its key ("M", "space", "F8"); the mouse buttons by their own names.
QString key_label(std::uint32_t code);
QString combination_label(const wemb::settings::Hotkey &key);
// A shortcut press: taken when it has a code and Ctrl or Alt is held, or it is F1 to F24 alone.
std::optional<wemb::settings::Hotkey> combination(std::optional<std::uint32_t> code, bool control, bool shift,
                                                  bool alt);

// The three bindings of the tab.
enum class Binding : std::uint8_t { Talk, Mute, Deafen };
// The binding in force that a new talk key (`talk`) or a new combination of `target` would collide with:
// the talk key is held whatever else is pressed, so a combination on its key would also talk.
std::optional<Binding> conflict(const wemb::settings::Settings &s, Binding target, std::uint32_t talk);
std::optional<Binding> conflict(const wemb::settings::Settings &s, Binding target,
                                const wemb::settings::Hotkey &combination);

// The release delay a slider value stores: rounded, within 0 and the 32-bit range.
std::uint32_t release_of(double value);
// A threshold within the slider's range (-100 to 0 dB); what is not a number gives the default -50.
float threshold_of(std::optional<float> stored);

// The level bar of the sensitivity section.
struct Meter {
    Q_GADGET
    Q_PROPERTY(double fill MEMBER fill)
    Q_PROPERTY(bool heard MEMBER heard)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString footnote MEMBER footnote)

public:
    // 0 to 1.
    double fill = 0;
    // Green: the voice gets through (automatic, or at least the threshold).
    bool heard = false;
    QString name;
    QString footnote;
};
Meter meter(std::optional<float> sensitivity, float level);

// Which row of a device list is marked for the stored choice: none for "Как в системе", and whether the
// stored device is gone (then the system's one is in use and marked).
struct Pick {
    std::optional<std::string> marked;
    bool missing = false;
};
Pick pick(const std::vector<MediaDevice> &list, const std::optional<std::string> &stored);

// One row of a device or camera list.
struct DeviceRow {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString value MEMBER value)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(bool marked MEMBER marked)

public:
    // The element id.
    QString id;
    // The device id; empty for the row that stores none.
    QString value;
    QString label;
    bool marked = false;
    bool operator==(const DeviceRow &) const = default;
};

// A capture row: the talk key, or a shortcut.
struct KeyRow {
    Q_GADGET
    Q_PROPERTY(QString what MEMBER what)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(bool capturing MEMBER capturing)

public:
    QString what;
    // What the row shows: the key, or the prompt while capturing.
    QString text;
    // The accessible name.
    QString name;
    bool capturing = false;
    bool operator==(const KeyRow &) const = default;
};

// Everything the page draws, in its order.
struct Page {
    Q_GADGET
    Q_PROPERTY(DeviceLists devices MEMBER devices)
    Q_PROPERTY(QString devices_text MEMBER devices_text)
    Q_PROPERTY(QVariantList microphones MEMBER microphones)
    Q_PROPERTY(QVariantList speakers MEMBER speakers)
    Q_PROPERTY(QString microphone_note MEMBER microphone_note)
    Q_PROPERTY(QString speaker_note MEMBER speaker_note)
    Q_PROPERTY(QVariantList modes MEMBER modes)
    Q_PROPERTY(bool push_to_talk MEMBER push_to_talk)
    Q_PROPERTY(wemb::shell::voice_settings::KeyRow talk MEMBER talk)
    Q_PROPERTY(QString release MEMBER release)
    Q_PROPERTY(double release_value MEMBER release_value)
    Q_PROPERTY(bool automatic MEMBER automatic)
    Q_PROPERTY(double threshold MEMBER threshold)
    Q_PROPERTY(bool checks MEMBER checks)
    Q_PROPERTY(bool echo MEMBER echo)
    Q_PROPERTY(QString echo_text MEMBER echo_text)
    Q_PROPERTY(QString echo_button MEMBER echo_button)
    Q_PROPERTY(QVariantList heights MEMBER heights)
    Q_PROPERTY(int height MEMBER height)
    Q_PROPERTY(QString height_hint MEMBER height_hint)
    Q_PROPERTY(bool cameras_found MEMBER cameras_found)
    Q_PROPERTY(QVariantList cameras MEMBER cameras)
    Q_PROPERTY(QString camera_note MEMBER camera_note)
    Q_PROPERTY(bool previewing MEMBER previewing)
    Q_PROPERTY(bool picture MEMBER picture)
    Q_PROPERTY(QString preview_text MEMBER preview_text)
    Q_PROPERTY(QString preview_button MEMBER preview_button)
    Q_PROPERTY(QVariantMap switches MEMBER switches)
    Q_PROPERTY(wemb::shell::voice_settings::KeyRow mute MEMBER mute)
    Q_PROPERTY(wemb::shell::voice_settings::KeyRow deafen MEMBER deafen)

public:
    // Without the helper, while its lists are awaited, or the lists; with the text of the first two.
    enum DeviceLists { Unavailable, Searching, Lists };
    Q_ENUM(DeviceLists)

    DeviceLists devices = Unavailable;
    QString devices_text;
    QVariantList microphones;
    QVariantList speakers;
    // Said when the stored device is gone; empty otherwise.
    QString microphone_note;
    QString speaker_note;
    // The input mode's segments.
    QVariantList modes;
    bool push_to_talk = false;
    KeyRow talk;
    // "20 мс".
    QString release;
    double release_value = 0;
    bool automatic = true;
    double threshold = -50;
    // The microphone check and the camera block: only with the tab's own helper.
    bool checks = false;
    bool echo = false;
    QString echo_text;
    QString echo_button;
    QVariantList heights;
    int height = 720;
    QString height_hint;
    bool cameras_found = false;
    QVariantList cameras;
    QString camera_note;
    bool previewing = false;
    // The preview has a picture to show.
    bool picture = false;
    QString preview_text;
    QString preview_button;
    // The switch rows' values by element id.
    QVariantMap switches;
    KeyRow mute;
    KeyRow deafen;
};

// The page's states for QML, which compares them by name.
namespace page_qml {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(wemb::shell::voice_settings::Page)
QML_NAMED_ELEMENT(VoicePagePlan)
} // namespace page_qml

class Devices;
// The page for the entity and the settings in force.
Page page(const Devices &devices, const wemb::settings::Settings &s);

// --- The entity --------------------------------------------------------------------------------------

class Devices : public ui::Entity {
    Q_OBJECT
    QML_NAMED_ELEMENT(VoiceDevices)
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(QVariant plan READ plan NOTIFY changed)
    // The level bar on its own: the helper reports levels twenty times a second, and the page's lists
    // are not rebuilt for them.
    Q_PROPERTY(wemb::shell::voice_settings::Meter meter READ level_meter NOTIFY level_changed)
    Q_PROPERTY(QImage preview READ preview_image NOTIFY preview_changed)
    Q_PROPERTY(wemb::shell::voice::ShownStream previewStream READ preview_stream NOTIFY preview_changed)

public:
    // How long the helper has to report its devices before the tab says it has none.
    static constexpr std::chrono::seconds kListWait{5};

    explicit Devices(Shell &shell, QObject *parent = nullptr);
    ~Devices() override;
    // The entity of one settings window's voice and video tab, its helper started; owned by `parent`.
    static Devices *started(Shell &shell, QObject *parent);

    std::vector<MediaDevice> microphone_list;
    std::vector<MediaDevice> speaker_list;
    std::vector<MediaDevice> camera_list;
    // The tab's own helper; none when it could not start or a call's helper serves instead.
    std::shared_ptr<wemb::calls::media::CallMedia> media;
    // A running call's helper that serves the lists and the level while it lasts.
    std::weak_ptr<wemb::calls::media::CallMedia> borrowed;
    double sensitivity_slider = -50;
    double release_slider = 0;
    std::optional<wemb::calls::video::Feed> preview;
    float level = -100.0f;
    bool hotkey_capture = false;
    std::uint8_t hotkey_target = 0;
    bool unavailable = false;
    bool talk_capture = false;
    bool echo_check = false;
    bool preview_on = false;
    bool camera_missing = false;
    // The first-event rule has been applied.
    bool listed = false;
    // The tab's own helper ended by itself: how many times it was started again, and whether one is
    // starting now (the page says so until its lists come).
    int restarts = 0;
    bool restarting = false;
    // At most this many fresh helpers for one open tab: one that keeps ending leaves the tab without.
    static constexpr int kRestarts = 3;

    // Starts the helper (or borrows the running call's), asks for the lists and the level.
    void start();
    // One event of the helper.
    void apply(wemb::calls::media::MediaEvent event);
    // No device list came in time.
    void lists_late();
    // The tab's own helper ended without being asked: a fresh one is started, up to kRestarts times.
    void helper_lost();
    // The audio choice to the tab's own helper, without the global shortcuts and with gone devices
    // left to the system.
    void tell();
    // A sound device came or went: the helper lists them again.
    void relist();
    bool borrowing() const { return !borrowed.expired(); }

    QVariant plan() const;
    Meter level_meter() const;
    QImage preview_image() const;
    voice::ShownStream preview_stream() const;

    // --- Handlers -----------------------------------------------------------------------------------
    // The page's two device lists (QML names them VoiceDevices.Microphones and VoiceDevices.Speakers).
    enum class DeviceList { Microphones, Speakers };
    Q_ENUM(DeviceList)
    // `list` is a DeviceList; an empty `id` is "Как в системе".
    Q_INVOKABLE void pick_device(int list, const QString &id);
    // The switches of the processing, sounds and shortcuts sections (QML names them
    // VoiceDevices.NoiseSuppression and so on); a number that names none changes nothing.
    enum class Switch {
        NoiseSuppression,
        EchoCancellation,
        AutoGain,
        SoundPeople,
        SoundMicrophone,
        SoundRinging,
        Shortcuts
    };
    Q_ENUM(Switch)
    Q_INVOKABLE void set_switch(int which, bool on);
    Q_INVOKABLE void set_push_to_talk(bool on);
    Q_INVOKABLE void start_talk_capture();
    // A key on the capturing talk row; whether it was taken.
    Q_INVOKABLE bool talk_key(int key, quint32 native);
    // 4 middle, 5 back, 6 forward.
    Q_INVOKABLE void talk_button(int code);
    Q_INVOKABLE void set_release(double value);
    Q_INVOKABLE void set_automatic(bool on);
    Q_INVOKABLE void set_sensitivity(double value);
    Q_INVOKABLE void start_hotkey_capture(int target);
    // A key on the capturing shortcut row; Escape ends the capture.
    Q_INVOKABLE void hotkey_key(int key, int modifiers, quint32 native);
    Q_INVOKABLE void switch_check();
    // An empty `id` is "Первая найденная".
    Q_INVOKABLE void pick_camera(const QString &id);
    Q_INVOKABLE void pick_camera_height(int height);
    Q_INVOKABLE void switch_preview();

Q_SIGNALS:
    void level_changed();
    // A new frame of the camera preview (level reports bring them without redrawing the page).
    void preview_changed();

private:
    const wemb::settings::Settings &settings() const;
    // The write path: the change, then the running calls hear of it, then the redraw.
    void change(const std::function<void(wemb::settings::Settings &)> &edit);
    void refuse(Binding taken);
    void restart_preview();
    // The events of the helper of this generation; a later helper's generation drops the older's.
    void listen(wemb::calls::media::Events events, std::uint64_t generation);

    // Takes the helper's lists; the helper hears of a stored device that went or came back.
    void take_lists(wemb::calls::media::event::Devices lists);

    QPointer<Shell> shell_;
    store::Task life_;
    std::unique_ptr<wemb::sound::DeviceWatch> watch_;
    std::uint64_t generation_ = 0;
};

} // namespace wemb::shell::voice_settings
