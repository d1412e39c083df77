// The group profile editor: the group's title and description as the server has them, edited and saved
// with only what changed; a photo picked or removed is the form's own until it is saved. Cancelling with
// changes asks first. One form per open editor; it goes with the dialog (and with a load or save still
// waiting on it).
#pragma once

#include "shell/ids.hpp"
#include "shell/input.hpp"
#include "shell/newchat/newchat.hpp"
#include "ui/editor.hpp"
#include "ui/loaded.hpp"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <utility>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::group {

// The longest description, in characters.
inline constexpr qsizetype kAboutMost = 255;

// What the editor draws, from the form's state and the typed fields.
struct FormPlan {
    Q_GADGET
    Q_PROPERTY(wemb::ui::LoadedListBase::State body MEMBER body)
    Q_PROPERTY(bool changed MEMBER changed)
    Q_PROPERTY(QString hint MEMBER hint)
    Q_PROPERTY(bool hintError MEMBER hint_error)
    Q_PROPERTY(QString tile MEMBER tile)

public:
    // Loading, Failed, or Ready to edit.
    ui::LoadedListBase::State body = ui::LoadedListBase::State::Loading;
    bool changed = false;
    // The form presents it as its canSave.
    bool save_enabled = false;
    QString hint;
    bool hint_error = false;
    // The tile's letters: the typed title.
    QString tile;
    bool operator==(const FormPlan &) const = default;
};
struct FormInput {
    std::optional<std::pair<QString, QString>> loaded;
    bool load_failed = false;
    bool saving = false;
    // The fields, trimmed.
    QString title;
    QString about;
    // A photo was picked or the group's was removed.
    bool photo_changed = false;
};
FormPlan form_plan(const FormInput &in);

class Form : public ui::Editor {
    Q_OBJECT
    QML_NAMED_ELEMENT(GroupForm)
    QML_UNCREATABLE("made by the window's areas, not in QML")
    Q_PROPERTY(wemb::shell::TextInput *title READ title_input CONSTANT)
    Q_PROPERTY(wemb::shell::TextInput *about READ about_input CONSTANT)
    Q_PROPERTY(wemb::shell::group::FormPlan plan READ plan NOTIFY changed)
    Q_PROPERTY(QString loadFailure READ load_failure_text NOTIFY changed)
    Q_PROPERTY(bool hasPhoto READ has_photo NOTIFY changed)
    Q_PROPERTY(QVariant photo READ photo NOTIFY changed)
    Q_PROPERTY(QString chat READ chat_text CONSTANT)
    Q_PROPERTY(int face READ face CONSTANT)

public:
    Form(Shell &shell, std::int64_t chat, const QString &name);
    ~Form() override;

    // The title and description as loaded, trimmed; none until they came.
    std::optional<std::pair<QString, QString>> loaded;
    std::optional<QString> load_failure;
    std::optional<QString> save_failure;
    bool saving = false;
    const std::int64_t chat;
    // The photo to save: one picked, or the removal of the group's (never both); neither keeps the
    // group's own.
    std::optional<new_chat::Photo> picked;
    bool photo_removed = false;

    TextInput *title_input() const { return title_.get(); }
    TextInput *about_input() const { return about_.get(); }
    // The two fields, trimmed.
    std::pair<QString, QString> typed() const;
    bool is_changed() const;
    FormPlan plan() const;
    QString load_failure_text() const { return load_failure.value_or(QString()); }
    bool is_busy() const override { return saving; }
    bool can_save() const override { return plan().save_enabled; }
    QString failure_text() const override { return save_failure.value_or(QString()); }
    qint64 chat_id() const { return chat; }
    QString chat_text() const { return view_text(chat); }
    int face() const;
    // The editor shows a photo: a picked one, or the group's row has one not removed (its picture may
    // not be there yet).
    bool has_photo() const;
    // The picked photo's preview, else the group's picture once it is there unless removed; null else.
    QVariant photo() const;
    // Takes the group info's answer.
    void took(const std::expected<std::pair<QString, QString>, QString> &info);
    void redraw() { Q_EMIT changed(); }

    // --- Handlers --------------------------------------------------------------------------------
    // Sends what changed; the editor closes once it is saved, else shows why not.
    void save() override;
    // Closes at once without changes; asks first with them.
    void cancel() override;
    // A photo picked through the file chooser replaces the shown one in the form.
    Q_INVOKABLE void choose_photo();
    // Drops the picked photo, and the group's own with it.
    Q_INVOKABLE void remove_photo();
    // The unsaved-changes prompt's buttons.
    Q_INVOKABLE void keep_editing();
    Q_INVOKABLE void keep_drop();
    Q_INVOKABLE void keep_save();

private:
    void close(int dialogs);
    // Whether the group's row has a photo reference.
    bool group_has_photo() const;
    // Sends the photo change, if any, once the texts are saved; closes when all is.
    void save_photo();
    void failed(const QString &why);

    QPointer<Shell> shell_;
    std::unique_ptr<TextInput> title_;
    std::unique_ptr<TextInput> about_;
};

} // namespace wemb::shell::group
