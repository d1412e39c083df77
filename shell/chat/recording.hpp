// The composer's voice messages: the microphone button starts a recording for its chat, the recording
// bar shows its time and levels and cancels or sends it; the recorder is opened and the message encoded
// off the UI thread, and a 100 ms watch redraws the bar and sends by itself at two minutes. One entity
// per shell, made on first use as the shell's child.
#pragma once

#include "local-media/recorder.hpp"
#include "ui-tools/clock.hpp"
#include "ui/entity.hpp"

#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::voice_message {

constexpr std::size_t kBars = 48;

// The recorded length as m:ss, rounded to the whole second (negative counts as 0).
QString recording_time(double seconds);
// The newest 48 levels as bar heights of 3 to 24 px, zeros in front, the newest at the right.
std::vector<double> bar_heights(const std::vector<float> &levels);

struct BarPlan {
    Q_GADGET
    QML_VALUE_TYPE(recordingPlan)
    Q_PROPERTY(QString time MEMBER time)
    Q_PROPERTY(QVariantList heights MEMBER heights)
    Q_PROPERTY(bool shown MEMBER shown)
public:
    QString time;
    QVariantList heights;
    bool shown = false;
};

// One recording: the chat it goes to (and the thread, for one made in the thread column) and, once the
// microphone is open, the running capture.
struct Recorder {
    std::int64_t chat = 0;
    std::optional<std::int64_t> thread;
    // The start task and the watch: destroying it drops their late results.
    std::unique_ptr<store::Task> task = std::make_unique<store::Task>();
    std::optional<recorder::Recording> recording;
};

class VoiceFlow : public ui::Entity {
    Q_OBJECT
    QML_NAMED_ELEMENT(VoiceState)
    QML_UNCREATABLE("the shell's voice recorder is reached through the chat view")

public:
    explicit VoiceFlow(Shell &shell);
    ~VoiceFlow() override;
    static VoiceFlow &of(Shell &shell);

    // Opens the microphone; by default the system's, tests give their own.
    recorder::Microphone microphone = recorder::default_microphone();

    const std::optional<Recorder> &recorder() const { return recorder_; }

    // The microphone button: starts a recording for the chat, or for the open thread of it, unless one
    // exists. A thread's recording is dropped once its thread is no longer open.
    void start_recording(std::int64_t chat, std::optional<std::int64_t> thread = std::nullopt);
    // The bar's cancel button: the recording is dropped, nothing is sent.
    Q_INVOKABLE void cancel_recording();
    // The bar's send button (and the watch at two minutes): encodes the recording and sends it.
    Q_INVOKABLE void finish_recording();
    // The recording bar as drawn now.
    BarPlan bar_plan() const;
    Q_INVOKABLE wemb::shell::voice_message::BarPlan bar(quint64 revision) const;

private:
    void set_recorder(std::optional<Recorder> next);
    void watch();
    void send(std::int64_t chat, std::optional<std::int64_t> thread, std::optional<std::int64_t> reply,
              recorder::Voice voice);
    // Whether the recording's thread is still the open one (true for a chat's recording).
    bool in_place() const;

    Shell *shell_;
    std::optional<Recorder> recorder_;
    // The finishing tasks: a result that comes after the shell is gone is dropped.
    store::Task finishing_;
};

} // namespace wemb::shell::voice_message
