// The shell's profile views: the own profile and username dialogs it opens, and the person page beside
// a one-to-one chat with its handlers. The page's plan is drawn from the open chat's row each time.
#pragma once

#include "shell/dialog_files.hpp"
#include "shell/profiles/person.hpp"
#include "ui/entity.hpp"

#include <QImage>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::profile {

class Profiles : public ui::Entity {
    Q_OBJECT
    QML_NAMED_ELEMENT(ProfilesState)
    QML_UNCREATABLE("the shell's profile views are reached through ProfileViews.of")

public:
    explicit Profiles(Shell &shell);
    ~Profiles() override;
    static Profiles &of(Shell &shell);

    QObject *open_dialog(const QString &file, QVariantMap properties);

    // The own profile dialog (the people entity loads again first) and, over it, the username dialog.
    void ask_profile();
    void ask_username();
    // Sets the own photo from a prepared square JPEG, or removes it; once the account service took it,
    // the own face shows the local bytes at once. A picture that does not decode or is too large is
    // refused before anything is sent. `done` gets the failure text, or none once the photo is changed
    // (it is not called when nothing is sent); without it a failure shows as a toast.
    void set_my_photo(std::optional<std::string> jpeg,
                      std::function<void(std::optional<QString> failure)> done = {});
    // The open community's photo: a new one picked through the file chooser, or removed without a
    // question. A failure shows as a toast.
    void change_community_photo();
    void remove_community_photo();
    // The person page of someone: their direct chat opens (made first when there is none) with the page
    // beside it; the user's own id opens the own profile.
    void open_person(qint64 person);

    // --- The person page of the open chat ---------------------------------------------------------
    std::optional<person::PersonPlan> person_plan() const;
    Q_INVOKABLE QVariant person(quint64 revision) const;
    // The shared block of the open chat, a person's or a group's; whether a group is open.
    Q_INVOKABLE QVariant shared(quint64 revision) const;
    Q_INVOKABLE bool group(quint64 revision) const;
    // The peer's photo, a tile's photo: null until the store has them.
    Q_INVOKABLE QVariant face(quint64 revision) const;
    Q_INVOKABLE QVariant picture(const QString &key, quint64 revision) const;

    Q_INVOKABLE void copy_username();
    Q_INVOKABLE void call(bool video);
    Q_INVOKABLE void add_friend();
    Q_INVOKABLE void accept();
    Q_INVOKABLE void decline();
    Q_INVOKABLE void unfriend();
    // The switches send the opposite of what the page showed.
    Q_INVOKABLE void sound(bool shown_on);
    Q_INVOKABLE void pin(bool shown_pinned);
    Q_INVOKABLE void report(const QString &reason);
    Q_INVOKABLE void block();
    // The block's media box and kind rows open the shared column on their kind.
    // `kind` is a threads::SharedKind; a number that names none opens nothing.
    Q_INVOKABLE void open_shared(int kind);
    Q_INVOKABLE void open_photo(const QString &key);

private:
    const store::Chat *open_row() const;

    Shell &shell_;
    Components components_;
};

// A picked photo that does not decode or passes the size limit is refused with a toast.
bool refused_photo(Shell &shell, const std::string &jpeg);

// The QML door to the shells' profile views.
class ProfileViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::profile::Profiles *of(QObject *shell) const;
};

} // namespace wemb::shell::profile
