// The shell's entity behind the people rows of the voice channels: it draws the rows from the store and
// the room the user is in, opens a person's menu with a copy of the row, carries out the menu's local
// choices and moderation requests, moves a dragged person to another channel, and keeps the volume
// items' sliders.
#pragma once

#include "shell/calls/people.hpp"
#include "shell/calls/state.hpp"
#include "shell/dialog_files.hpp"
#include "ui-tools/clock.hpp"
#include "ui/entity.hpp"

#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::voice {

// The slider of one person's volume in a menu.
class VolumeItem : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the participant menu")
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(int percent READ percent NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)

public:
    VolumeItem(Shell &shell, std::string user, bool screen, QObject *parent);

    QString label() const;
    int percent() const { return percent_; }
    QString text() const;
    // Each step of the slider is stored and applied at once.
    Q_INVOKABLE void set(double percent);

Q_SIGNALS:
    void changed();

private:
    QPointer<Shell> shell_;
    std::string user_;
    bool screen_;
    int percent_;
};

// An open participant menu: its items and the copy of the row it was opened on.
class PersonMenu : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the participant rows")
    Q_PROPERTY(QVariantList items READ items CONSTANT)

public:
    PersonMenu(Shell &shell, Snapshot snapshot, QObject *parent);

    QVariantList items() const;
    // A PersonAction; the channel is a move's target, empty for the other actions.
    Q_INVOKABLE void choose(int action, const QString &channel);
    void choose(PersonAction action, std::int64_t channel);
    // The slider of a Custom entry: the voice's (PersonAction.Voice) or the screen share's.
    Q_INVOKABLE wemb::shell::voice::VolumeItem *volume(int kind);

    const Snapshot &snapshot() const { return snapshot_; }

private:
    QPointer<Shell> shell_;
    Snapshot snapshot_;
};

class Participants : public ui::Entity {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("reached through ParticipantsDoor.of")

public:
    explicit Participants(Shell &shell);
    ~Participants() override;
    static Participants &of(Shell &shell);

    // The rows of a voice channel of the open community: [{key, name, face, user, account, ready, speaking,
    // label, micOff, deafened, video, live, silenced, menu, drag}]; empty when nobody is there. Channels come
    // as the view got them (shell/ids.hpp).
    Q_INVOKABLE QVariantList rows(const QString &channel);
    // The line under the rows that counts the people they leave out ("Ещё 40 участников"); empty when none.
    Q_INVOKABLE QString more(const QString &channel) const;
    // The photo every view shows for a row's person (its user and account), once the store has it; read
    // with the revision, so that it shows as soon as it is loaded.
    Q_INVOKABLE QVariant picture(const QString &user, const QString &account, quint64 revision) const;
    // The menu of a row as it was last drawn; null for a row without one.
    Q_INVOKABLE wemb::shell::voice::PersonMenu *menu(const QString &key, QObject *parent);
    // The person menu of the one-to-one call while it runs: the name and the other person's volumes.
    Q_INVOKABLE wemb::shell::voice::PersonMenu *call_menu(QObject *parent);
    // A drag starts from a row: the row's payload is kept until the drop; false for a row that cannot be
    // dragged.
    Q_INVOKABLE bool grab(const QString &key);
    // A drop on a voice channel's row.
    Q_INVOKABLE void drop(const QString &channel);
    void drop_person(const DraggedPerson &payload, std::int64_t channel);

    // The room's local choices, from a menu.
    void silence(const std::string &identity);
    void hide(const std::string &identity);
    // A kick or move the server was asked for: reports its failure, or tells the room's back-end.
    void taken_out(store::Answer<std::expected<void, QString>> task, std::string user);
    // A moderator's mute or deafen request: reports its failure.
    void moderated(store::Answer<std::expected<void, QString>> task,
                   std::optional<std::pair<std::string, bool>> deafen);

    // Applies the stored volumes to the room's back-end, sending only what changed.
    void follow_volumes();

    // What the rows read of the room the user is in; none outside a room.
    std::optional<RoomView> room_view() const;

    Components components;

private:
    void notice(const QString &text);
    // A server request's answer: its failure shown as the server gave it, else `done`.
    void answered(store::Answer<std::expected<void, QString>> task, std::function<void()> done);

    call::Live &live() const;
    // The open community's voice channel a view names; null for any other.
    const store::Section *voice_channel(const QString &text) const;
    Shell *shell_;
    std::map<QString, std::pair<Person, std::optional<Snapshot>>> drawn_;
    std::optional<DraggedPerson> dragged_;
};

// The QML door to the shells' participant rows.
class ParticipantsDoor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::voice::Participants *of(QObject *shell) const;
};

} // namespace wemb::shell::voice
