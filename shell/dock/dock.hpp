// The card at the foot of the sidebar: the voice bar while the user is in a voice room, and the account
// panel with the user's face, name and connection status, the profile and settings buttons. The pure
// plans of both, and the dock's state entity with its presses and the sign-out confirmation.
#pragma once

#include "model/settings.hpp"
#include "shell/calls/state.hpp"
#include "ui/entity.hpp"

#include <QPointer>
#include <QQmlComponent>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace wemb::store {
class Store;
}
namespace wemb::people {
class People;
}

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::dock {

struct VoiceButton {
    QString id;
    // The action's name, or the reason it is unavailable; the tooltip adds the hotkey.
    QString label;
    QString tip;
    QString icon;
    bool usable = true;
    // What a press does; none for an unavailable button.
    std::optional<voice::Press> press;
    bool operator==(const VoiceButton &) const = default;
};

struct VoiceBar {
    Q_GADGET

public:
    // The colour roles of the status.
    enum class Tone { Tertiary, Online, Warning, Danger };
    Q_ENUM(Tone)

    QString status;
    Tone tone = Tone::Tertiary;
    QString room;
    // The leave button and the toggles are left out once the room has ended.
    bool leave = false;
    std::vector<VoiceButton> toggles;
};
using Tone = VoiceBar::Tone;
// The bar's enums for QML, which compares them by name.
namespace voice_bar_qml {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(wemb::shell::dock::VoiceBar)
QML_NAMED_ELEMENT(VoiceBar)
} // namespace voice_bar_qml

VoiceBar voice_bar(const voice::VoiceState &room, const settings::Settings &settings);

struct AccountPanel {
    QString name;
    QString status;
    std::int64_t color_id = 0;
    // The profile button opens the own profile only with a people entity.
    bool profile = false;
};

// The network, a stopped core, a connected one, anything else.
QString account_status(bool network, const std::string &state);
AccountPanel account_panel(const people::People *people, const store::Store &store);

// The dock as the view lays it out: the account panel, and the voice bar's status while in a room.
struct DockPlan {
    Q_GADGET
    QML_VALUE_TYPE(dockPlan)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(int face MEMBER face)
    Q_PROPERTY(bool profile MEMBER profile)
    Q_PROPERTY(bool voice MEMBER voice)
    Q_PROPERTY(QString voiceStatus MEMBER voice_status)
    Q_PROPERTY(wemb::shell::dock::VoiceBar::Tone voiceTone MEMBER voice_tone)
    Q_PROPERTY(QString voiceRoom MEMBER voice_room)
    Q_PROPERTY(bool voiceLeave MEMBER voice_leave)

public:
    QString name;
    QString status;
    // The face colour's index.
    int face = 0;
    bool profile = false;
    bool voice = false;
    QString voice_status;
    Tone voice_tone = Tone::Tertiary;
    QString voice_room;
    bool voice_leave = false;
};

class Dock : public ui::Entity {
    Q_OBJECT
    QML_NAMED_ELEMENT(DockState)
    QML_UNCREATABLE("the shell's dock is reached through Docks.of")
    Q_PROPERTY(wemb::shell::dock::DockPlan view READ view NOTIFY changed)
    Q_PROPERTY(QVariantList toggles READ toggles NOTIFY changed)

public:
    explicit Dock(Shell &shell);
    ~Dock() override;
    static Dock &of(Shell &shell);

    DockPlan view() const;
    QVariantList toggles() const;

    // The voice bar's buttons by their voice::Press; one the bar does not offer now does nothing.
    Q_INVOKABLE void pressed(int press);
    // The account panel's profile button: the own profile dialog.
    Q_INVOKABLE void user_panel();
    Q_INVOKABLE void open_settings();
    void ask_sign_out();
    // The sign-out confirmation's buttons.
    Q_INVOKABLE void sign_out_confirmed();
    Q_INVOKABLE void sign_out_cancelled();
    // The face of the account when the store has it.
    Q_INVOKABLE QVariant picture() const;

private:
    call::Live &live() const;
    Shell &shell_;
    std::unique_ptr<QQmlComponent> sign_out_;
};

class Docks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::dock::Dock *of(QObject *shell) const;
};

} // namespace wemb::shell::dock
