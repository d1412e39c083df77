// The community forms: the new-community dialog, the settings editor of the open community and the
// member's nickname in it. Their texts are trimmed before they are checked, compared or sent, and a
// public name is lowered.
#pragma once

#include "model/rows.hpp"
#include "shell/communities/draft.hpp"
#include "shell/entity.hpp"
#include "shell/input.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::communities {

inline constexpr qsizetype kTitleMost = 128;
inline constexpr qsizetype kAboutMost = 255;
inline constexpr qsizetype kNicknameMost = 32;

// A community's title, description and public name as they would be sent.
struct Typed {
    QString title;
    QString about;
    QString name;
    bool operator==(const Typed &) const = default;
};
// The inputs' texts trimmed, the name lowered too.
Typed typed(const QString &title, const QString &about, const QString &name);
// What the form draws from them: whether they may be sent (the name counts only for a community open
// to all), the description over its limit, and a typed name that breaks the rule of public names.
struct Rules {
    bool valid = false;
    bool about_too_long = false;
    bool name_bad = false;
    bool operator==(const Rules &) const = default;
};
Rules rules(const Typed &typed, bool by_name);
// The settings editor's change: each value that differs from the one it opened with, else none.
struct Change {
    std::optional<QString> title;
    std::optional<QString> about;
    std::optional<QString> name;
    bool operator==(const Change &) const = default;
};
Change change(const Typed &now, const Typed &initial);
// The note under the public name: the community link's host, then the rule.
QString name_note();

// --- The new-community dialog ------------------------------------------------------------------

class NewCommunity : public QObject, public communities::Sending {
    Q_OBJECT
    QML_NAMED_ELEMENT(NewCommunity)
    QML_UNCREATABLE("made by the window's areas, not in QML")
    Q_PROPERTY(wemb::shell::TextInput *title READ title_input CONSTANT)
    Q_PROPERTY(wemb::shell::TextInput *about READ about_input CONSTANT)
    Q_PROPERTY(wemb::shell::TextInput *publicName READ name_input CONSTANT)
    Q_PROPERTY(bool open READ is_open NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    Q_PROPERTY(bool escapable READ escapable NOTIFY changed)
    Q_PROPERTY(bool aboutTooLong READ about_too_long NOTIFY changed)
    Q_PROPERTY(bool nameBad READ name_bad NOTIFY changed)
    Q_PROPERTY(QString aboutNote READ about_note NOTIFY changed)
    Q_PROPERTY(QString nameNote READ name_note_text CONSTANT)
    Q_PROPERTY(QString failure READ failure_text NOTIFY changed)

public:
    explicit NewCommunity(Shell &shell);
    ~NewCommunity() override;

    const std::string request_id;
    bool open = false;

    TextInput *title_input() const { return title_.get(); }
    TextInput *about_input() const { return about_.get(); }
    TextInput *name_input() const { return name_.get(); }
    Typed now() const;
    bool is_open() const { return open; }
    bool valid() const { return rules(now(), open).valid; }
    // Something typed would be lost by closing; never while a creation runs.
    bool unsaved() const;
    bool escapable() const { return !unsaved(); }
    bool about_too_long() const { return rules(now(), open).about_too_long; }
    bool name_bad() const { return open && rules(now(), true).name_bad; }
    QString about_note() const;
    QString name_note_text() const { return name_note(); }
    void redraw();

    Q_INVOKABLE void choose(bool by_name);
    Q_INVOKABLE void create();
    Q_INVOKABLE void cancel();
    // The discard question's buttons.
    Q_INVOKABLE void keep();
    Q_INVOKABLE void drop();

Q_SIGNALS:
    void changed();

private:
    Shown shown_;
    QPointer<Shell> shell_;
    std::unique_ptr<TextInput> title_;
    std::unique_ptr<TextInput> about_;
    std::unique_ptr<TextInput> name_;
};

// --- The settings editor -------------------------------------------------------------------------

class SettingsEdit : public QObject, public communities::Sending {
    Q_OBJECT
    QML_NAMED_ELEMENT(CommunityEdit)
    QML_UNCREATABLE("made by edit_community")
    Q_PROPERTY(wemb::shell::TextInput *title READ title_input CONSTANT)
    Q_PROPERTY(wemb::shell::TextInput *about READ about_input CONSTANT)
    Q_PROPERTY(wemb::shell::TextInput *publicName READ name_input CONSTANT)
    Q_PROPERTY(bool open READ is_open NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    Q_PROPERTY(bool changes READ is_changed NOTIFY changed)
    Q_PROPERTY(bool escapable READ escapable NOTIFY changed)
    Q_PROPERTY(bool aboutTooLong READ about_too_long NOTIFY changed)
    Q_PROPERTY(bool nameBad READ name_bad NOTIFY changed)
    Q_PROPERTY(QString aboutNote READ about_note NOTIFY changed)
    Q_PROPERTY(QString nameNote READ name_note_text CONSTANT)
    Q_PROPERTY(QString failure READ failure_text NOTIFY changed)

public:
    SettingsEdit(Shell &shell, const Typed &initial, bool open);
    ~SettingsEdit() override;

    // The values it opened with (the name as stored, empty without one).
    const Typed initial;
    bool open = false;

    TextInput *title_input() const { return title_.get(); }
    TextInput *about_input() const { return about_.get(); }
    TextInput *name_input() const { return name_.get(); }
    // The values now; no name while the community is joined by invitation only.
    Typed now() const;
    bool is_open() const { return open; }
    bool valid() const { return rules(now(), open).valid; }
    bool is_changed() const { return change(now(), initial) != Change{}; }
    bool escapable() const { return !is_changed(); }
    bool about_too_long() const { return rules(now(), open).about_too_long; }
    bool name_bad() const { return open && rules(now(), true).name_bad; }
    QString about_note() const;
    QString name_note_text() const { return name_note(); }
    void redraw();

    Q_INVOKABLE void choose(bool by_name);
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();
    // The keep-or-discard question's buttons.
    Q_INVOKABLE void keep_editing();
    Q_INVOKABLE void keep_drop();
    Q_INVOKABLE void keep_save();

Q_SIGNALS:
    void changed();

private:
    Shown shown_;
    QPointer<Shell> shell_;
    std::unique_ptr<TextInput> title_;
    std::unique_ptr<TextInput> about_;
    std::unique_ptr<TextInput> name_;
};

// --- The nickname ---------------------------------------------------------------------------------

class Nickname : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CommunityNickname)
    QML_UNCREATABLE("made by edit_nickname")
    Q_PROPERTY(wemb::shell::TextInput *input READ input CONSTANT)
    Q_PROPERTY(bool blocked READ blocked NOTIFY changed)
    Q_PROPERTY(bool tooLong READ too_long NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(QString failure READ failure_text NOTIFY changed)

public:
    Nickname(Shell &shell, const QString &loaded);
    ~Nickname() override;

    const QString loaded;
    std::optional<QString> failure;

    TextInput *input() const { return input_.get(); }
    QString typed() const { return input_->text().trimmed(); }
    bool too_long() const;
    // Saving would change nothing, or the nickname is too long.
    bool blocked() const { return typed() == loaded || too_long(); }
    QString note() const;
    QString failure_text() const { return failure.value_or(QString()); }
    void redraw();

    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();

private:
    Shown shown_;
    QPointer<Shell> shell_;
    std::unique_ptr<TextInput> input_;
};

// The new-community dialog, its title field focused.
void ask_new_community(Shell &shell);
// The settings editor and the nickname dialog of the open community; nothing without one.
void edit_community(Shell &shell);
void edit_nickname(Shell &shell);
// The open community's link: "https://", the short-link host, "/c/" and its public name; none without
// a public name.
std::optional<QString> community_link(const store::Community &community);
// Puts that link on the clipboard with a note; nothing without it.
void copy_community_link(Shell &shell);

// The QML door to the shells' community forms.
class CommunityForms : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE void ask_new_community(QObject *shell) const;
};

} // namespace wemb::shell::communities
