// The one-to-one call views' entity: starting and answering calls, carrying out what the call's state
// machine asks for (server requests, back-end commands, chimes, timers), applying the back-end's events,
// polling the call's video, and the call screen's plan and buttons. The state itself is the shell's
// `call`; everything runs on the UI thread.
#pragma once

#include "calls/media.hpp"
#include "calls/session.hpp"
#include "local-media/chime.hpp"
#include "shell/calls/screen.hpp"
#include "shell/calls/state.hpp"
#include "ui/entity.hpp"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wemb::store {
struct Chat;
class Guard;
class Task;
} // namespace wemb::store

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::call {

// How the window asks for the user's attention on a ring.
enum class Attention { None, Alert, Raise };
// The window is active: nothing; another window of the program is (the user works there): only the
// taskbar's alert; no window of ours is: the main window comes forward.
Attention attention(bool main_active, bool other_active);

class Calls : public ui::Entity {
    Q_OBJECT
    QML_NAMED_ELEMENT(CallViews)
    QML_UNCREATABLE("the shell's call views are reached through CallDoor.of")
    Q_PROPERTY(wemb::shell::call::ScreenPlan screen READ screen NOTIFY changed)
    // Grows with every poll that brought the call screen's videos new frames and nothing else.
    Q_PROPERTY(quint64 frames READ frames NOTIFY frames_changed)

public:
    // The work that the views hand to the world outside; each has a default for the program.
    struct Hooks {
        // Whether calls can be made: the helper program is there, or the session is a demo.
        std::function<bool()> available;
        // The back-end of a new call; none when it cannot start. `call` is the call's id when it is
        // known; a back-end that needs it (the demo's) is made only then.
        std::function<std::shared_ptr<wemb::calls::media::CallMedia>(const std::optional<std::string> &call,
                                                                     const std::string &peer)>
            media;
        // Whether `media` needs the call's id.
        bool media_needs_call = false;
        std::function<void(chime::Chime)> chime;
        // Brings the main window forward, or asks for attention, on a ring.
        std::function<void(Attention)> attend;
    };

    explicit Calls(Shell &shell);
    ~Calls() override;
    static Calls &of(Shell &shell);

    Hooks hooks;

    // A call from a personal chat; refused while any call is shown.
    void start_call(const store::Chat &chat, bool video);
    // A call push of the store.
    void on_call_news(const wemb_proto::v1::CallFrame &frame);
    // Feeds one input to the call; dropped without a call or once the call has ended.
    void step(wemb::calls::session::Input input);
    void run_effects(std::vector<wemb::calls::session::Effect> effects);
    // Gives the back-end the peer's volumes from the settings when they changed.
    void follow_volumes();
    // Applies one event of the call's back-end; false once there is no call.
    bool apply(wemb::calls::media::MediaEvent event);

    // The running call's helper for the settings tab, which hears its levels and device lists through
    // `listener` while `borrower` lives; none without a call that has one.
    std::shared_ptr<wemb::calls::media::CallMedia>
    lend(QObject *borrower, std::function<void(const wemb::calls::media::MediaEvent &)> listener);

    ScreenPlan screen() const;
    quint64 frames() const { return frames_; }
    // The newest picture of the track, for a picture of the call screen that redraws with `frames`
    // alone; null for a track without one.
    Q_INVOKABLE QImage picture(const QString &track, quint64 frames) const;

    // A round button of the call screen, by its RoundButton::Action; a number that names none does nothing.
    Q_INVOKABLE void press(int action);
    void accept();
    void decline();
    void microphone();
    void camera();
    void share();
    void fold();
    void hang_up();

Q_SIGNALS:
    void frames_changed();

private:
    CallState *state() const;
    // The task that the current call's requests and event listener answer through.
    store::Task &requests();
    std::shared_ptr<wemb::calls::media::CallMedia> make_media(const std::optional<std::string> &call,
                                                              const std::string &peer);
    void chime(chime::Chime c);
    // Listens to the call's back-end events and repaints the window every second while a call is there.
    void listen(const std::shared_ptr<wemb::calls::media::CallMedia> &media);
    void tick();
    void poll();
    void video(wemb::calls::media::event::Video v);
    void video_gone(const std::string &track);
    void notice(const QString &text, bool error);
    void repaint();

    void lent(const wemb::calls::media::MediaEvent &event);

    struct Borrower {
        QPointer<QObject> owner;
        std::weak_ptr<wemb::calls::media::CallMedia> media;
        std::function<void(const wemb::calls::media::MediaEvent &)> listener;
    };

    Live &live() const;
    Shell *shell_;
    std::vector<Borrower> borrowers_;
    std::optional<chime::Chimes> chimes_;
    std::map<wemb::calls::session::Timer, std::unique_ptr<store::Task>> timers_;
    std::unique_ptr<store::Task> clearing_;
    std::unique_ptr<store::Task> ticking_;
    std::unique_ptr<store::Task> polling_;
    quint64 frames_ = 0;
    // Answers of the server's requests that belong to the current call.
    std::unique_ptr<store::Task> requests_;
};

// What a one-to-one call and a voice room share of carrying out their machines' effects and of their
// back-ends' events.
//
// Carries out an effect that only commands the back-end (connect, disconnect, the microphone, the
// camera, publishing, frame keys); false for any other effect.
bool command_media(wemb::calls::media::CallMedia *media, const std::optional<Join> &join,
                   wemb::calls::session::Effect &effect);
// The relays of a join result for the back-end.
std::vector<wemb::calls::media::Relay> relays_of(const wemb_proto::v1::CallJoinResult &join);
// Why the back-end cannot join the room the server's join answer names: it has no client for it; none
// when it can, or when there is no back-end.
std::optional<std::string> unjoinable(const wemb::calls::media::CallMedia *media,
                                      const wemb_proto::v1::CallJoinResult &join);
// Hands the back-end's events, in order, to `each` on the UI thread through `guard`, then `ended` once
// the stream ends; stops when the guard's target is gone.
void forward_events(wemb::calls::media::Events events, std::shared_ptr<store::Guard> guard,
                    std::function<void(wemb::calls::media::MediaEvent)> each, std::function<void()> ended);

// The QML door to the shells' call views.
class CallDoor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::call::Calls *of(QObject *shell) const;
};

} // namespace wemb::shell::call
