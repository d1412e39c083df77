// The sidebar's state and handlers beside the shell: the selected tab and the archive, the rows of its
// list, the chat, tab and heading menus, the folder editor and its confirmations, deleting, reading,
// blocking. One per shell, made on first use as the shell's child; the views reach it through `Sidebars`.
#pragma once

#include "shell/sidebar/community.hpp"
#include "shell/sidebar/entries.hpp"
#include "shell/sidebar/folders.hpp"
#include "shell/sidebar/listing.hpp"
#include "shell/sidebar/menus.hpp"
#include "ui/entity.hpp"
#include "ui/rows.hpp"

#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::sidebar {

class Sidebar : public ui::Entity {
    Q_OBJECT
    QML_NAMED_ELEMENT(SidebarState)
    QML_UNCREATABLE("the shell's sidebar is reached through Sidebars.of")
    Q_PROPERTY(QAbstractItemModel *rows READ rows_model CONSTANT)
    Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
    Q_PROPERTY(QVariantList tabs READ tab_list NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel *sections READ sections_model CONSTANT)

public:
    explicit Sidebar(Shell &shell);
    ~Sidebar() override;
    // The shell's sidebar, made when first asked for.
    static Sidebar &of(Shell &shell);

    // --- State -----------------------------------------------------------------------------------
    Tab folder_tab;
    bool archive_open = false;
    // The community categories the user folded; kept for the session, never sent.
    std::set<std::int64_t> collapsed;

    QAbstractItemModel *rows_model() { return &entries_; }
    QAbstractItemModel *sections_model() { return &sections_; }
    const Entries &entries() const { return entries_; }
    const Listing &listing() const { return listing_; }
    // The view's flags and texts: heading, title, buttons, the tab strip, the entries' selection, the
    // stopped note.
    QVariantMap view() const;
    QVariantList tab_list() const;
    // Lays the list out again from the shell and the store.
    void refresh();
    // The list's rows alone (each changed one tells its view), as the open chat's draft is typed.
    void refresh_rows();

    // --- Clicks ----------------------------------------------------------------------------------
    // The chat rows hand their ids back as text (shell/ids.hpp), as the menus' arguments carry them.
    void open_chat(std::int64_t chat);
    Q_INVOKABLE void open_chat(const QString &chat);
    void open_found(std::int64_t chat, std::int64_t message);
    Q_INVOKABLE void open_found(const QString &chat, const QString &message);
    Q_INVOKABLE void more_found();
    Q_INVOKABLE void more_chats();
    Q_INVOKABLE void friends();
    Q_INVOKABLE void notes();
    Q_INVOKABLE void open_archive();
    Q_INVOKABLE void close_archive();
    // `key` is the tab's key, or undefined for "Все".
    Q_INVOKABLE void select_tab(const QVariant &key);
    Q_INVOKABLE void edit_selected_folder();
    Q_INVOKABLE void new_chat();
    Q_INVOKABLE void stopped_retry();
    // Loads the open community's details again after a failed load.
    Q_INVOKABLE void community_retry();
    // The section rows' calls take their ids as the view got them (shell/ids.hpp); an id that does not
    // read is nothing. A category row folds or unfolds its channels.
    Q_INVOKABLE void toggle_category(const QString &category);
    // A text or feed channel row opens the channel.
    Q_INVOKABLE void open_section(const QString &section);
    // A voice channel's row: the user enters its room with the rights the channel gives.
    Q_INVOKABLE void enter_voice(const QString &section);

    // --- Menus -----------------------------------------------------------------------------------
    QVariantList chat_menu(std::int64_t chat);
    Q_INVOKABLE QVariantList chat_menu(const QString &chat);
    // The chat menu's entries for a copy of a chat row (the shell's peer menu).
    QVariantList chat_menu_of(const store::Chat &chat, bool reports) const;
    Q_INVOKABLE QVariantList tab_menu(int index);
    Q_INVOKABLE QVariantList heading_menu();
    // The context menu of a section row of the open community; empty when it offers nothing.
    Q_INVOKABLE QVariantList section_menu(const QString &section);
    // A section row dragged onto another: the new order is sent when the drop changes it.
    Q_INVOKABLE void drop_section(const QString &section, const QString &target, bool below);
    // The open community's menu; empty while its details are not loaded.
    Q_INVOKABLE QVariantList community_menu();
    // An entry of one of the menus was chosen: its action, a SidebarAction, with its arguments.
    Q_INVOKABLE void chosen(int action, const QVariantMap &args);
    void chosen(Action action, const QVariantMap &args);

    // --- Chats -----------------------------------------------------------------------------------
    void read_chats(const std::vector<std::int64_t> &chats);
    void ask_delete_chat(std::int64_t chat, const QString &name);
    void delete_chat(std::int64_t chat, bool for_all);
    void set_auto_delete(std::int64_t chat, std::uint32_t seconds);
    void report_chat(std::int64_t chat, const QString &reason);

    // --- The community ---------------------------------------------------------------------------
    void ask_leave_community(std::int64_t community);
    void ask_delete_community(std::int64_t community);
    // Leaves or deletes the community, then goes home unless the user went elsewhere.
    void delete_community(std::int64_t community);

    // --- Blocking --------------------------------------------------------------------------------
    void ask_block(std::int64_t person, const QString &name, bool block);
    // The blocked list's button, with the id as the view got it (shell/ids.hpp).
    Q_INVOKABLE void ask_block(const QString &person, const QString &name, bool block);
    void set_blocked(std::int64_t person, bool block);
    Q_INVOKABLE void show_blocked();
    // [{id, name, face, photo}] of the blocked people: the main list's, then the archive's.
    Q_INVOKABLE QVariantList blocked_people() const;

    // --- Folders ---------------------------------------------------------------------------------
    folders::Draft *edit_folder(std::optional<Folder> folder, std::optional<std::int64_t> chat);
    // [{id, title, kind, picked, disabled, face, photo}] of the picker (face: the colour's index).
    Q_INVOKABLE QVariantList folder_rows(wemb::shell::folders::Draft *draft) const;
    Q_INVOKABLE void folder_save(wemb::shell::folders::Draft *draft);
    Q_INVOKABLE void folder_cancel(wemb::shell::folders::Draft *draft);
    Q_INVOKABLE void folder_delete(wemb::shell::folders::Draft *draft);
    void save_folder(const Folder &folder, folders::Draft *draft);
    void ask_delete_folder(const Folder &folder, bool from_editor);
    void ask_leave(folders::Draft *draft);
    void order_folders(const std::vector<std::int64_t> &order);
    // The chat menu's folder entry: the chat joins the folder or leaves it, saved without the editor.
    void toggle_in_folder(std::int64_t folder, std::int64_t chat);

    // --- Dialogs ---------------------------------------------------------------------------------
    // The buttons of the sidebar's confirmations.
    enum class ConfirmAction { DeleteHere, DeleteBoth, DeleteCommunity, Block, DeleteFolder, Drop, KeepSave };
    Q_ENUM(ConfirmAction)
    // A confirmation's button: the confirmation closes, then its action, a ConfirmAction, runs; a number
    // that names none (a cancel) only closes it.
    Q_INVOKABLE void confirmed(int action, const QVariantMap &args);
    // The picture of a face when it is loaded; null otherwise (the store fetches it).
    Q_INVOKABLE QVariant picture(const QString &key) const;

private:
    // The inputs of a list row now, and its row from them.
    std::optional<EntryStamp> entry_stamp(const EntryKey &key, std::size_t hint) const;
    ListRow entry_row(const EntryKey &key, const EntryStamp *stamp) const;
    QObject *open_dialog(const QString &file, QVariantMap properties);
    // `width_rem` widens a confirmation with many buttons.
    QObject *confirm(const QString &name, const QString &title, const QString &text, QVariantList buttons,
                     QVariantMap args = {}, double width_rem = 27.5);

public:
    Q_INVOKABLE void close_dialogs(int n);

private:
    void failed(const QString &text);

    Shell &shell_;
    Entries entries_;
    // The rows of the list made at once (the archive, notes, found messages), which its entries name.
    std::vector<ListRow> fixed_;
    RowWorld world_;
    ui::RowModel<SectionRow> sections_;
    Listing listing_;
    std::vector<TabInfo> tabs_;
    std::vector<Folder> folders_;
    std::map<QString, std::unique_ptr<QQmlComponent>> components_;
    // The folder editor's drafts by the id given to their dialogs' confirmations.
    std::map<qint64, QPointer<folders::Draft>> drafts_;
    qint64 next_draft_ = 1;
    // The entries of a batch's change, kept so that the next one reuses their room.
    std::vector<Entries::Item> items_;
    // What the listing was made from: the next refresh follows one batch's changes in place, or keeps
    // the listing when neither the lists nor the inputs changed.
    struct Seen {
        std::uint64_t batches = 0;
        const store::Chat *chats = nullptr;
        std::size_t chat_count = 0;
        const store::Chat *archived = nullptr;
        std::size_t archived_count = 0;
        QString search;
        Tab tab;
        bool archive_open = false;
        int language = 0;
        bool operator==(const Seen &) const = default;
    };
    std::optional<Seen> seen_;
    // The keys of the rows before the chats.
    std::vector<EntryKey> front_;
};

// The QML door to the shell's sidebar.
class Sidebars : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::sidebar::Sidebar *of(QObject *shell) const;
};

} // namespace wemb::shell::sidebar
