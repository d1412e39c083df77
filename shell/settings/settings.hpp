// The settings window: its tabs, the pages of the program's own settings (look, language, start-up,
// notifications, about), the account's privacy on the chat server, and the media cache on this computer.
// Every choice applies at once through the settings global; the pages are drawn from plans that are
// read anew at each change of the shell, the store or the settings.
#pragma once

#include "model/rows_helpers.hpp"
#include "model/settings.hpp"
#include "shell/calls/devices/devices.hpp"
#include "shell/dialog_files.hpp"
#include "shell/option.hpp"
#include "shell/settings/account.hpp"
#include "store/media_cache.hpp"
#include "text/i18n.hpp"
#include "ui-tools/clock.hpp"
#include "ui/entity.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::account_settings {
class Devices;
}

namespace wemb::shell::settings_window {

// One tile of the tab strip.
struct TabTile {
    Q_GADGET
    Q_PROPERTY(int tab MEMBER tab)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(bool selected MEMBER selected)

public:
    int tab = 0;
    QString title;
    QString icon;
    bool selected = false;
    bool operator==(const TabTile &) const = default;
};

// The text-size control's key of a scale: the scale × 40, rounded.
int text_key(float scale);

// The privacy page's switches and choice rows (QML names them PrivacySwitch.Presence, PrivacyRow.Calls
// and so on).
namespace privacy_switch_qml {
Q_NAMESPACE
QML_NAMED_ELEMENT(PrivacySwitch)
enum class PrivacySwitch { Presence, HideName };
Q_ENUM_NS(PrivacySwitch)
} // namespace privacy_switch_qml
using privacy_switch_qml::PrivacySwitch;
namespace privacy_row_qml {
Q_NAMESPACE
QML_NAMED_ELEMENT(PrivacyRow)
enum class PrivacyRow { Messages, Groups, Calls };
Q_ENUM_NS(PrivacyRow)
} // namespace privacy_row_qml
using privacy_row_qml::PrivacyRow;

// A choice row of the privacy page: the control's options, the selected one (-1 for none) and its hint.
struct PrivacyChoice {
    Q_GADGET
    Q_PROPERTY(QVariantList options MEMBER options)
    Q_PROPERTY(int selected MEMBER selected)
    Q_PROPERTY(QString hint MEMBER hint)

public:
    QVariantList options;
    int selected = -1;
    QString hint;
};
// The choices of a row for the current value.
PrivacyChoice privacy_choice(PrivacyRow row, const std::optional<std::string> &current);
// The blocked row's right-hand text: the count, or "Нет".
QString blocked_text(std::size_t count);

// The measured media of the cache: five (kind, bytes) pairs in kind order, or none without a cache.
using Sizes = std::vector<std::pair<cache::Kind, std::uint64_t>>;
// Adds up the finished files of each kind; unfinished downloads count as nothing.
Sizes measure(const std::vector<cache::Entry> &entries);

// One kind's row of the storage page.
struct StorageRow {
    Q_GADGET
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString colour MEMBER colour)
    Q_PROPERTY(QString size MEMBER size)
    Q_PROPERTY(double share MEMBER share)

public:
    QString label;
    QString icon;
    // "#RRGGBB".
    QString colour;
    QString size;
    // The kind's part of the total, 0 to 1.
    double share = 0;
};
struct StoragePlan {
    Q_GADGET
    Q_PROPERTY(State state MEMBER state)
    Q_PROPERTY(QString total MEMBER total)
    Q_PROPERTY(double bytes MEMBER bytes)
    Q_PROPERTY(QVariantList rows MEMBER rows)

public:
    // Demo: the demo keeps its media in memory, never on this computer.
    enum class State { Measuring, Empty, Demo, Sizes };
    Q_ENUM(State)
    State state = State::Measuring;
    // "{size} на этом компьютере".
    QString total;
    double bytes = 0;
    QVariantList rows;
};
// Its enums for QML, which compares them by name.
namespace storage_plan_qml {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(wemb::shell::settings_window::StoragePlan)
QML_NAMED_ELEMENT(StoragePlan)
} // namespace storage_plan_qml
// The page's first section: kinds above 0 bytes, largest first (equal sizes keep kind order). The demo's
// media without a media cache (an empty list) say where they are kept.
StoragePlan storage_plan(const std::optional<Sizes> &sizes, bool light, bool demo = false);

// What the settings window needs beyond the shell: the updates global, the log folder, the web site.
struct AboutPlan {
    Q_GADGET
    QML_VALUE_TYPE(aboutPlan)
    Q_PROPERTY(QString version MEMBER version)
    Q_PROPERTY(QString update MEMBER update)
    Q_PROPERTY(bool journal MEMBER journal)

public:
    // "Версия 0.1.2".
    QString version;
    // The install button's text; empty hides it.
    QString update;
    bool journal = false;
};

class GeneralTab;
class PrivacyTab;
class StorageTab;
class AboutTab;
class AccountTab;

// The shell's settings window: the selected tab, which outlives the window, and one entity per tab of
// the program's own settings (the voice and video tab's is `voice_settings::Devices`).
class SettingsView : public ui::Entity {
    Q_OBJECT
    QML_NAMED_ELEMENT(SettingsState)
    QML_UNCREATABLE("the shell's settings views are reached through SettingsViews.of")
    Q_PROPERTY(int tab READ tab NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool demo READ demo NOTIFY changed)
    Q_PROPERTY(wemb::shell::settings_window::GeneralTab *general READ general_tab CONSTANT)
    Q_PROPERTY(wemb::shell::settings_window::PrivacyTab *privacy READ privacy_tab CONSTANT)
    Q_PROPERTY(wemb::shell::settings_window::StorageTab *storage READ storage_tab CONSTANT)
    Q_PROPERTY(wemb::shell::settings_window::AboutTab *about READ about_tab CONSTANT)
    Q_PROPERTY(wemb::shell::settings_window::AccountTab *account READ account_tab CONSTANT)

public:
    enum Tab { General, Notifications, Voice, Privacy, Storage, Account, About };
    Q_ENUM(Tab)

    explicit SettingsView(Shell &shell);
    ~SettingsView() override;
    static SettingsView &of(Shell &shell);
    Shell &shell() const { return shell_; }

    // The window's tab: General until a tile is clicked, kept while the shell lives.
    Tab selected = General;

    int tab() const { return int(selected); }
    QString title() const;
    bool demo() const;
    // The tab's translated title.
    static QString title_of(Tab tab);
    // The strip's tiles: every tab, Account only with a people entity.
    Q_INVOKABLE QVariantList tiles(int revision) const;
    Q_INVOKABLE void select(int tab);

    // The tabs' entities, children of this one.
    GeneralTab *general_tab() const { return general_; }
    PrivacyTab *privacy_tab() const { return privacy_; }
    StorageTab *storage_tab() const { return storage_; }
    AboutTab *about_tab() const { return about_; }
    AccountTab *account_tab() const { return account_; }

    // What the tabs share: the settings in force and a change to them, the window's dialogs, closing
    // the window, and a redraw of every tab.
    const wemb::settings::Settings &current() const;
    void change(const std::function<void(wemb::settings::Settings &)> &edit);
    // Opens a dialog of the settings folder on the window's stack.
    QObject *open_dialog(const QString &file, const QVariantMap &properties);
    // The settings window opens on its last tab, the call privacy and the storage figures asked afresh.
    void open();
    void close_window();
    void redraw() { notify(); }

private:
    Shell &shell_;
    GeneralTab *general_;
    PrivacyTab *privacy_;
    StorageTab *storage_;
    AboutTab *about_;
    AccountTab *account_;
    Components components_;
};

// The General and Notifications tabs.
class GeneralTab : public ui::Entity {
    Q_OBJECT
    QML_NAMED_ELEMENT(GeneralSettings)
    QML_UNCREATABLE("a tab of SettingsState")
    Q_PROPERTY(bool demo READ demo NOTIFY changed)

public:
    explicit GeneralTab(SettingsView &window);
    bool demo() const;

    Q_INVOKABLE QVariantList look_options(int revision) const;
    Q_INVOKABLE QVariantList text_options(int revision) const;
    Q_INVOKABLE QVariantList language_options(int revision) const;
    Q_INVOKABLE int look(int revision) const;
    Q_INVOKABLE int text_size(int revision) const;
    // "system", "ru" or "en".
    Q_INVOKABLE QString language(int revision) const;
    // The switches of the General and Notifications tabs (QML names them GeneralSettings.Tray and so on).
    enum class Flag { Tray, Notifications, Previews };
    Q_ENUM(Flag)
    // A number that names no Flag reads as off and changes nothing.
    Q_INVOKABLE bool flag(int which, int revision) const;
    // Why a closed window cannot stay in the tray (the desktop has none), or nothing.
    Q_INVOKABLE QString tray_missing(int revision) const;
    Q_INVOKABLE bool autostart(int revision) const;
    Q_INVOKABLE void set_look(int look);
    Q_INVOKABLE void set_text_size(int key);
    Q_INVOKABLE void set_language(const QString &code);
    Q_INVOKABLE void set_flag(int which, bool on);
    Q_INVOKABLE void set_autostart(bool on);

private:
    SettingsView &window_;
};

// The Privacy tab.
class PrivacyTab : public ui::Entity {
    Q_OBJECT
    QML_NAMED_ELEMENT(PrivacySettings)
    QML_UNCREATABLE("a tab of SettingsState")

public:
    explicit PrivacyTab(SettingsView &window);

    // The known value of a PrivacySwitch; none (null) while the store does not know it, or for a number
    // that names no switch.
    Q_INVOKABLE QVariant privacy_switch(int row, int revision) const;
    // A PrivacyRow's choices; none (null) while its value is unknown, or for a number that names no row.
    Q_INVOKABLE QVariant privacy_row(int row, int revision) const;
    Q_INVOKABLE QString blocked(int revision) const;
    Q_INVOKABLE void set_privacy_switch(int row, bool on);
    // `value` is the server's word for the choice, one of the row's options.
    Q_INVOKABLE void set_privacy_choice(int row, const QString &value);
    Q_INVOKABLE void show_blocked();
    // Sends one change: the store shows it at once and takes it back on a refusal, whose text shows as a
    // toast.
    void change_privacy(store::PrivacyChange change);

private:
    SettingsView &window_;
};

// The Storage tab: the media cache's sizes, limits and clearing.
class StorageTab : public ui::Entity {
    Q_OBJECT
    QML_NAMED_ELEMENT(StorageSettings)
    QML_UNCREATABLE("a tab of SettingsState")

public:
    explicit StorageTab(SettingsView &window);

    // The last measurement; none until one comes in after the window opened or the cache was cleared.
    std::optional<Sizes> storage;
    bool storage_measuring = false;
    std::uint64_t storage_generation = 0;

    Q_INVOKABLE QVariant storage_page(bool light, int revision) const;
    Q_INVOKABLE QVariantList keep_options(int revision) const;
    Q_INVOKABLE QVariantList limit_options(int revision) const;
    Q_INVOKABLE double keep_days(int revision) const;
    Q_INVOKABLE double limit(int revision) const;
    Q_INVOKABLE void set_keep_days(double days);
    Q_INVOKABLE void set_limit(double bytes);
    // Starts a measurement unless one runs; without a media cache the list is empty at once.
    void measure_storage();
    Q_INVOKABLE void ask_clear_cache();
    // The clear confirmed: the shown sizes go, the files are removed off this thread, then measured.
    void clear_cache();
    // The limits into the cache, a trim soon, and the sizes measured again a little later.
    void apply_storage();

private:
    SettingsView &window_;
    std::shared_ptr<cache::MediaCache> media_cache() const;
    // Measuring and clearing report back through it; the delayed measurement after a limit change.
    store::Task life_;
    std::unique_ptr<store::Task> wait_;
};

// The About tab.
class AboutTab : public ui::Entity {
    Q_OBJECT
    QML_NAMED_ELEMENT(AboutSettings)
    QML_UNCREATABLE("a tab of SettingsState")

public:
    explicit AboutTab(SettingsView &window);

    Q_INVOKABLE wemb::shell::settings_window::AboutPlan about(int revision) const;
    Q_INVOKABLE void install_update();
    Q_INVOKABLE void open_journal();
    // The site's pages the tab links to (QML names them AboutSettings.Terms and so on).
    enum class Page { Terms, Privacy, Site };
    Q_ENUM(Page)
    // A page of the product's site in the interface's language; when no browser takes it, the address
    // goes to the clipboard and a toast says so. A number that names no Page opens nothing.
    Q_INVOKABLE void open_site(int page);
    Q_INVOKABLE void show_shortcuts();

    // The system's handler of web addresses: whether it took the address.
    std::function<bool(const QUrl &)> open_url;

private:
    SettingsView &window_;
};

// The address of the site's page in the language.
QString site_address(AboutTab::Page page, i18n::Lang language);

// The Account tab: the e-mail, password, export, deletion and sessions.
class AccountTab : public ui::Entity {
    Q_OBJECT
    QML_NAMED_ELEMENT(AccountSettings)
    QML_UNCREATABLE("a tab of SettingsState")

public:
    explicit AccountTab(SettingsView &window);

    Q_INVOKABLE void sign_out();
    Q_INVOKABLE wemb::shell::account_settings::AccountPlan account(int revision) const;
    // The e-mail and password dialogs; the password dialog reloads `devices` after a change.
    Q_INVOKABLE void change_email();
    Q_INVOKABLE void change_password(wemb::shell::account_settings::Devices *devices);
    // The export: the data first, then the save prompt in Downloads (else the home folder).
    Q_INVOKABLE void export_data();
    Q_INVOKABLE void ask_delete_account();
    // The confirmations that end one session, or every other one of the `others` drawn.
    Q_INVOKABLE void ask_end(wemb::shell::account_settings::Devices *devices, const QString &id,
                             const QString &title);
    Q_INVOKABLE void ask_end_others(wemb::shell::account_settings::Devices *devices, int others);
    // The export's starting folder: Downloads, else the profile folder, else none (empty).
    static QString export_folder(const QString &downloads, const QString &home);
    // The deletion confirmed: a demo session says nothing changed; a refused one shows the session's text.
    void delete_account();

private:
    SettingsView &window_;
};

// What one opening of the window holds: the Account tab's session list, made the first time that tab
// is drawn, and gone with the window.
class Opening : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SettingsOpening)
    QML_UNCREATABLE("made by the window's areas, not in QML")

public:
    explicit Opening(Shell &shell);
    ~Opening() override;
    // The Account tab's list, made (and loaded) on first use; null without a people entity.
    Q_INVOKABLE wemb::shell::account_settings::Devices *devices();
    // The voice and video tab's entity, made (and its helper started) on first use; it lives, and
    // the helper runs, until the window closes.
    Q_INVOKABLE wemb::shell::voice_settings::Devices *voice();

private:
    QPointer<Shell> shell_;
    QPointer<account_settings::Devices> devices_;
    QPointer<voice_settings::Devices> voice_;
};

// The QML door to the shells' settings views.
class SettingsViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::settings_window::SettingsView *of(QObject *shell) const;
};

} // namespace wemb::shell::settings_window
