// The folder editor's working copy: the name being typed, the picked chats in picking order, the two
// exclusions, and what they were when the editor opened.
#pragma once

#include "shell/input.hpp"
#include "shell/sidebar/listing.hpp"
#include "ui/entity.hpp"

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace wemb::shell::folders {

using sidebar::Folder;

// A folder name has 1 to this many characters.
inline constexpr qsizetype kNameLength = 12;

class Draft : public ui::Entity {
    Q_OBJECT
    QML_NAMED_ELEMENT(FolderDraft)
    QML_UNCREATABLE("the sidebar opens the folder editor")
    Q_PROPERTY(wemb::shell::TextInput *nameInput READ name_input CONSTANT)
    Q_PROPERTY(bool isNew READ is_new CONSTANT)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    Q_PROPERTY(bool edited READ changed NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool excludeMuted READ exclude_muted NOTIFY changed)
    Q_PROPERTY(bool excludeRead READ exclude_read NOTIFY changed)
    Q_PROPERTY(int picked READ picked NOTIFY changed)
    Q_PROPERTY(bool nameTooLong READ name_too_long NOTIFY changed)
    Q_PROPERTY(bool canSave READ can_save NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString saveLabel READ save_label CONSTANT)
    Q_PROPERTY(QString chatsHeading READ chats_heading NOTIFY changed)
    Q_PROPERTY(QString tooLongNote READ too_long_note CONSTANT)

public:
    // The editor for `folder`, or for a new folder with `chat` already picked (or none).
    Draft(std::optional<Folder> folder, std::optional<std::int64_t> chat, QObject *parent = nullptr);

    TextInput *name_input() { return &name_; }
    bool is_new() const { return !opened_for_; }
    const std::optional<Folder> &opened_for() const { return opened_for_; }
    const std::vector<std::int64_t> &chats() const { return chats_; }
    bool busy() const { return busy_; }
    QString error() const { return error_.value_or(QString()); }
    bool exclude_muted() const { return exclude_muted_; }
    bool exclude_read() const { return exclude_read_; }
    int picked() const { return int(chats_.size()); }
    bool name_too_long() const;
    QString title() const;
    QString save_label() const;
    QString chats_heading() const;
    QString too_long_note() const;

    // The trimmed name has 1 to 12 characters and at least one chat is picked.
    bool valid() const;
    // Anything differs from the opening state (the trimmed name, the picked chats as a set, the switches).
    bool changed() const;
    bool can_save() const { return changed() && valid() && !busy_; }
    Folder folder() const;

    bool is_picked(std::int64_t chat) const;
    // A picked chat leaves the picks (every time it occurs); another one joins at the end. The view
    // hands the id back as text (shell/ids.hpp).
    void toggle(std::int64_t chat);
    Q_INVOKABLE void toggle(const QString &chat);
    Q_INVOKABLE void set_exclude_muted(bool on);
    Q_INVOKABLE void set_exclude_read(bool on);
    // A save starts (`clear_error`: from the editor's own button) or ends with a failure text.
    void start_save(bool clear_error);
    void save_failed(const QString &text);

private:
    TextInput name_;
    std::optional<Folder> opened_for_;
    std::int64_t id_ = 0;
    std::vector<std::int64_t> chats_;
    QString initial_name_;
    std::vector<std::int64_t> initial_ids_;
    bool initial_muted_ = false;
    bool initial_read_ = false;
    bool exclude_muted_ = false;
    bool exclude_read_ = false;
    bool busy_ = false;
    std::optional<QString> error_;
};

} // namespace wemb::shell::folders
