/*
 * Drives the settings window: it turns shell, store and settings state into plans and option lists
 * for QML, and takes the user's choices back. SettingsView listens to the shell, store, settings,
 * updates and session and passes each change on through notify(); the tab objects listen to it and
 * notify in turn, so one signal refreshes the whole window. Setters check the incoming value,
 * write it through SettingsView::change or the store, and let the getters be read again. Storage
 * sizes are measured off the thread and guarded by a generation counter. SettingsView::open
 * forgets old sizes, builds an Opening and hands it to the dialog.
 */
#include "shell/settings/settings.hpp"

#include "model/store.hpp"
#include "model/store_text.hpp"
#include "platform/desktop.hpp"
#include "shell/calls/devices/devices.hpp"
#include "shell/entity.hpp"
#include "shell/off_thread.hpp"
#include "shell/settings/account.hpp"
#include "shell/shell.hpp"
#include "shell/shortcuts/shortcuts.hpp"
#include "shell/sidebar/sidebar.hpp"
#include "text/phrases.hpp"
#include "ui/confirm.hpp"
#include "ui/enums.hpp"
#include "ui/parts.hpp"
#include "ui/root.hpp"
#include "update/build.hpp"
#include "update/check.hpp"
#include "update/files.hpp"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>
#include <system_error>

namespace wemb::shell::settings_window {

using namespace std::chrono_literals;
using store::text::fill;

namespace {

// A limit change trims after 5 s; the sizes are read again a little after that.
constexpr auto kRemeasure = 6s;
// Typed as 64-bit because the largest limit on offer, 50 of these, is 53687091200 and does not fit
// in 32 bits. That is also far below 2^53, so a limit passes through double without losing a byte.
constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

// How one kind of cached media looks in the storage list. A null colour means that storage_plan
// picks the colour by theme.
struct Kinds {
    const char *label;
    const char *icon;
    const char *colour;
};
// Photos take the palette's blue of the look; the other kinds keep one colour.
constexpr std::array<Kinds, 5> kKinds = {{{"Фото", "image", nullptr},
                                          {"Видео", "video", "#5E5CE6"},
                                          {"Кружки", "circle", "#BF5AF2"},
                                          {"Голосовые", "mic", "#FF9F0A"},
                                          {"Файлы", "file", "#40C8E0"}}};

// Wraps each value and label pair in an Option inside a QVariant, keeping the order of the list.
// offers() unpacks the same Option again, so the type stored here and the type read there must
// stay the same.
QVariantList options(std::initializer_list<std::pair<QVariant, QString>> list) {
    QVariantList out;
    for (const auto &[value, label] : list)
        out.push_back(QVariant::fromValue(Option{value, label}));
    return out;
}

// Whether `value` is one of the choices the page offers: a setter takes only those.
bool offers(const QVariantList &options, double value) {
    // Exact comparison of doubles is enough here because the choices are whole numbers that a
    // double holds exactly. A NaN equals nothing and is refused, as is a value between two
    // choices: with 3, 7, 30 and 0 offered, 4 gives false.
    return std::any_of(options.begin(), options.end(),
                       [&](const QVariant &o) { return o.value<Option>().value.toDouble() == value; });
}

// One answer to a privacy question: the value kept in the store and sent with a change, the label
// in the list, and the hint shown while it is selected. Label and hint are keys that pass through
// tr() at the time of use, so they follow the current language.
struct Choice {
    const char *value;
    const char *label;
    const char *hint;
};
// The lists are static, so the returned reference stays valid after the call. Both privacy_choice
// and set_privacy_choice read them, which keeps what is shown and what is accepted the same. Only
// calls offer "nobody".
const std::vector<Choice> &choices_of(PrivacyRow row) {
    static const std::vector<Choice> messages = {
        {"everyone", "Все", "Написать вам может любой, кто найдёт вас в Wemb."},
        {"friends", "Друзья",
         "Остальные не смогут начать с вами чат. Кому вы написали сами, тот сможет ответить."}};
    static const std::vector<Choice> groups = {
        {"everyone", "Все", "Добавить вас в группу может любой, кто найдёт вас в чате."},
        {"friends", "Друзья", "Остальные не смогут добавить вас в группу. Друзья — смогут."}};
    static const std::vector<Choice> calls = {
        {"everyone", "Все", "Позвонить вам может любой, с кем у вас есть чат."},
        {"friends", "Друзья",
         "Звонить вам смогут только друзья. Остальные увидят, что вы не принимаете звонки."},
        {"nobody", "Никто", "Вам никто не сможет позвонить. Видеочаты групп это не затрагивает."}};
    switch (row) {
    case PrivacyRow::Messages:
        return messages;
    case PrivacyRow::Groups:
        return groups;
    case PrivacyRow::Calls:
        break;
    }
    // Calls leaves the switch by break and is returned here, so the function has a result on every
    // path.
    return calls;
}

} // namespace

// Turns a text scale into the whole-number key used by text_options: 1.0 gives 40, 1.125 gives 45,
// 0.875 gives 35. Rounding, not cutting off, keeps a float slightly below its nominal value on the
// right key.
int text_key(float scale) {
    return int(std::lround(double(scale) * 40));
}

// Builds the options for one privacy row and marks the one equal to `current`. When `current` is
// unset or matches no listed value, the options are still filled, while selected and hint keep
// their defaults.
PrivacyChoice privacy_choice(PrivacyRow row, const std::optional<std::string> &current) {
    PrivacyChoice out;
    const auto &choices = choices_of(row);
    for (std::size_t i = 0; i < choices.size(); ++i) {
        out.options.push_back(QVariant::fromValue(
            Option{QString::fromLatin1(choices[i].value), store::text::tr(choices[i].label)}));
        if (current && *current == choices[i].value) {
            out.selected = int(i);
            out.hint = store::text::tr(choices[i].hint);
        }
    }
    return out;
}

QString blocked_text(std::size_t count) {
    return count == 0 ? store::text::tr("Нет") : QString::number(count);
}

// Adds up the cache's entries by kind. The result has one pair for each of cache::all_kinds, zeros
// included, so it is empty only if that list is; storage_plan relies on this to tell a real
// measurement from the empty Sizes set when there is no cache.
Sizes measure(const std::vector<cache::Entry> &entries) {
    Sizes out;
    for (const auto kind : cache::all_kinds)
        out.emplace_back(kind, 0);
    // Entries marked as part are left out of the sums. The kind's number is used as an index, so
    // all_kinds must list the kinds in the order of their enum values, starting at zero.
    for (const auto &entry : entries)
        if (!entry.part)
            out[std::size_t(entry.kind)].second += entry.size;
    return out;
}

// Decides what the storage page shows. Unset sizes mean a measurement is still due; an empty list
// in demo mode gives the Demo state; an empty list otherwise, or one holding only zeros, gives
// Empty; anything else gives rows sorted by size.
StoragePlan storage_plan(const std::optional<Sizes> &sizes, bool light, bool demo) {
    StoragePlan plan;
    if (!sizes) {
        plan.state = StoragePlan::State::Measuring;
        return plan;
    }
    if (sizes->empty() && demo) {
        plan.state = StoragePlan::State::Demo;
        return plan;
    }
    Sizes shown;
    std::uint64_t total = 0;
    // Kinds with nothing stored get no row. After the check on total below, at least one row
    // remains and the division for share has a divisor above zero.
    for (const auto &pair : *sizes)
        if (pair.second > 0) {
            shown.push_back(pair);
            total += pair.second;
        }
    if (total == 0) {
        plan.state = StoragePlan::State::Empty;
        return plan;
    }
    // The stable sort leaves kinds of equal size in their measured order, so rows do not swap
    // places between two redraws.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    plan.state = StoragePlan::State::Sizes;
    plan.bytes = double(total);
    plan.total = fill("{a0} на этом компьютере", {{"a0", wemb::text::bytes(total)}});
    for (const auto &[kind, bytes] : shown) {
        // kKinds is indexed by the kind's number, so its entries must stay in the order of the
        // enum, and a new kind needs an entry here.
        const auto &k = kKinds[std::size_t(kind)];
        StorageRow row;
        row.label = store::text::tr(k.label);
        row.icon = QString::fromLatin1(k.icon);
        row.colour = k.colour ? QString::fromLatin1(k.colour)
                              : (light ? QStringLiteral("#226CF0") : QStringLiteral("#81ACFF"));
        row.size = QString::fromStdString(wemb::text::bytes(bytes));
        // A fraction of the shown total, not a percentage: kinds of 300 and 100 bytes get 0.75 and
        // 0.25.
        row.share = double(bytes) / double(total);
        plan.rows.push_back(QVariant::fromValue(row));
    }
    return plan;
}

// --- The entity ---------------------------------------------------------------------------------------

SettingsView::SettingsView(Shell &shell)
    : ui::Entity(&shell), shell_(shell), general_(new GeneralTab(*this)), privacy_(new PrivacyTab(*this)),
      storage_(new StorageTab(*this)), about_(new AboutTab(*this)), account_(new AccountTab(*this)) {
    setObjectName(QStringLiteral("settings-state"));
    // These connections feed every refresh of the window. Settings, updates and session may be
    // absent, so each of them is connected only if it exists when the view is built.
    connect(&shell_, &ui::Entity::changed, this, [this] { notify(); });
    connect(&shell_.store(), &store::Store::changed, this, [this] { notify(); });
    if (auto *global = shell_.context().settings.data())
        connect(global, &wemb::settings::Global::changed, this, [this] { notify(); });
    if (auto *updates = shell_.context().updates.data())
        connect(updates, &update::Updates::changed, this, [this] { notify(); });
    if (auto *session = shell_.session())
        connect(session, &session::Session::changed, this, [this] { notify(); });
}

SettingsView::~SettingsView() = default;

// Gets the view through entity_of with the shell as the key, so callers such as the delete
// confirmation can find it again from the shell alone.
SettingsView &SettingsView::of(Shell &shell) {
    return entity_of<SettingsView>(shell);
}

SettingsView *SettingsViews::of(QObject *shell) const {
    return entity_for_qml(shell, &SettingsView::of);
}

void SettingsView::close_window() {
    if (auto *root = ui::RootItem::of(shell_.window()))
        root->dialogs()->close(1);
}

// Adds this view to the properties under "view", replacing an entry of that name if the caller
// gave one. The shell:: prefix is needed because this method's own name hides the free function.
QObject *SettingsView::open_dialog(const QString &file, const QVariantMap &properties) {
    QVariantMap with = properties;
    with.insert(QStringLiteral("view"), QVariant::fromValue(this));
    return shell::open_dialog(shell_.window(), components_, QStringLiteral("settings"), file, with);
}

const wemb::settings::Settings &SettingsView::current() const {
    return shell_.settings();
}

// The one way the tabs write a setting. Without a global settings object the edit is dropped, yet
// the view is still notified, so a control that already moved can go back to the stored value.
void SettingsView::change(const std::function<void(wemb::settings::Settings &)> &edit) {
    if (auto *global = shell_.context().settings.data())
        global->change(edit);
    notify();
}

QString SettingsView::title_of(Tab tab) {
    // Indexed by Tab, as are the icons in tiles(). Both arrays must match the order of the enum
    // from General to About; a new tab needs an entry in each.
    static constexpr std::array<const char *, 7> kTitles = {
        "Основные", "Уведомления", "Голос и видео", "Приватность", "Хранилище", "Аккаунт", "О приложении"};
    return store::text::tr(kTitles[std::size_t(tab)]);
}

QString SettingsView::title() const {
    return title_of(selected);
}

bool SettingsView::demo() const {
    return shell_.session() != nullptr && shell_.session()->demo();
}

QVariantList SettingsView::tiles(int) const {
    static constexpr std::array<const char *, 7> kIcons = {"settings",   "bell", "mic", "hand",
                                                           "hard-drive", "user", "info"};
    QVariantList out;
    for (int t = General; t <= About; ++t) {
        // Without people there is no account to show, so the tile is left out. select() refuses
        // the same tab under the same condition, and the two checks must stay in step. The tile
        // carries its own number t, so a gap does not shift the tabs after it.
        if (t == Account && shell_.people() == nullptr)
            continue;
        out.push_back(QVariant::fromValue(
            TabTile{t, title_of(Tab(t)), QString::fromLatin1(kIcons[std::size_t(t)]), t == int(selected)}));
    }
    return out;
}

// Takes a raw number from QML, so the range is checked before the cast to Tab. A refused tab
// leaves the selection as it was and notifies nobody.
void SettingsView::select(int tab) {
    if (tab < General || tab > About || (tab == Account && shell_.people() == nullptr))
        return;
    selected = Tab(tab);
    // The tab draws from the last measurement; without one it measures.
    if (selected == Storage && !storage_->storage)
        storage_->measure_storage();
    notify();
}

// --- General and Notifications ------------------------------------------------------------------------

GeneralTab::GeneralTab(SettingsView &window) : ui::Entity(&window), window_(window) {
    connect(&window_, &ui::Entity::changed, this, [this] { notify(); });
}

bool GeneralTab::demo() const {
    return window_.demo();
}

QVariantList GeneralTab::look_options(int) const {
    return options({{int(wemb::settings::Look::Dark), store::text::tr("Тёмная")},
                    {int(wemb::settings::Look::Light), store::text::tr("Светлая")},
                    {int(wemb::settings::Look::System), store::text::tr("Как в системе")}});
}

// The keys are text_key() values: 35, 40, 45 and 50 stand for the scales 0.875, 1.0, 1.125 and
// 1.25. A scale whose key is not listed matches no option.
QVariantList GeneralTab::text_options(int) const {
    return options({{35, store::text::tr("Мельче")},
                    {40, store::text::tr("Обычный")},
                    {45, store::text::tr("Крупнее")},
                    {50, store::text::tr("Крупный")}});
}

QVariantList GeneralTab::language_options(int) const {
    return options({{QStringLiteral("system"), store::text::tr("Как в системе")},
                    {QStringLiteral("ru"), QStringLiteral("Русский")},
                    {QStringLiteral("en"), QStringLiteral("English")}});
}

int GeneralTab::look(int) const {
    return int(window_.current().look);
}

int GeneralTab::text_size(int) const {
    return text_key(window_.current().text);
}

// An unset language is reported as "system", the same word set_language() accepts to clear the
// choice. The length goes along with the pointer, so the code needs no terminating zero.
QString GeneralTab::language(int) const {
    const auto &chosen = window_.current().language;
    return chosen ? QString::fromLatin1(chosen->code().data(), qsizetype(chosen->code().size()))
                  : QStringLiteral("system");
}

namespace {

// Maps a flag to the bool member of Settings that holds it, so that flag() and set_flag() share
// one table. Both call it only after enum_of has given a Flag, because the null returned at the
// end must not be applied to an object.
bool wemb::settings::Settings::*flag_field(GeneralTab::Flag which) {
    switch (which) {
    case GeneralTab::Flag::Tray:
        return &wemb::settings::Settings::tray;
    case GeneralTab::Flag::Notifications:
        return &wemb::settings::Settings::notifications;
    case GeneralTab::Flag::Previews:
        return &wemb::settings::Settings::previews;
    }
    return nullptr;
}

} // namespace

bool GeneralTab::flag(int which, int) const {
    // An unknown number gives an unset flag, and the && in the return below then yields false
    // before flag_field is reached.
    const auto flag = ui::enum_of<Flag>(which);
    // Without a tray the window cannot stay in one, whatever was chosen.
    if (flag == Flag::Tray && !tray_missing(0).isEmpty())
        return false;
    return flag && window_.current().*flag_field(*flag);
}

// Returns the text that explains a missing tray, or an empty string when there is nothing to
// explain. flag() uses the emptiness as its test for a tray. With no global settings object the
// tray does not count as missing.
QString GeneralTab::tray_missing(int) const {
    const auto *global = window_.shell().context().settings.data();
    if (global == nullptr || global->tray_available())
        return {};
    return store::text::tr("Эта рабочая среда не показывает трей: закрытое окно завершит программу.");
}

// Read from the system each time and not from Settings, so the switch follows the real state even
// if it was changed outside the program.
bool GeneralTab::autostart(int) const {
    return system::starts_with_windows();
}

void GeneralTab::set_look(int look) {
    // Look::System serves as the upper bound, so it has to remain the last value of the enum.
    // Choosing the current look again writes nothing.
    if (look < 0 || look > int(wemb::settings::Look::System) || look == int(window_.current().look))
        return;
    window_.change([look](wemb::settings::Settings &s) { s.look = wemb::settings::Look(look); });
}

void GeneralTab::set_text_size(int key) {
    const auto scale = parts::text_scale(key);
    // The comparison uses the rounded keys and not the float scales, so a stored scale that
    // differs by a tiny fraction still counts as the same choice.
    if (!scale || key == text_key(window_.current().text))
        return;
    window_.change([scale](wemb::settings::Settings &s) { s.text = float(*scale); });
}

void GeneralTab::set_language(const QString &code) {
    // language() gives "system" for an unset choice, so this one test also covers picking the
    // system language twice.
    if (code == language(0))
        return;
    std::optional<i18n::Lang> chosen;
    if (code != u"system") {
        chosen = i18n::Lang::parse(code.toStdString());
        // A code that cannot be parsed is ignored. Without this return it would reach the settings
        // as an unset value and silently switch to the system language.
        if (!chosen)
            return;
    }
    window_.change([chosen](wemb::settings::Settings &s) { s.language = chosen; });
    // change() notifies only this view and its listeners; the language touches text across the
    // shell, so the shell is repainted too.
    window_.shell().repaint();
}

void GeneralTab::set_flag(int which, bool on) {
    const auto flag = ui::enum_of<Flag>(which);
    if (!flag)
        return;
    // The member pointer is looked up before the edit runs and captured by value. For the tray the
    // choice is stored even when no tray is available; flag() merely reports it as off for that
    // time.
    window_.change([field = flag_field(*flag), on](wemb::settings::Settings &s) { s.*field = on; });
}

void GeneralTab::set_autostart(bool on) {
    if (auto done = system::start_with_windows(on); !done)
        window_.shell().on_failure(QString::fromStdString(done.error()));
    // The switch shows what the entry now says, so a failure puts it back.
    window_.redraw();
}

// --- Privacy ------------------------------------------------------------------------------------------

PrivacyTab::PrivacyTab(SettingsView &window) : ui::Entity(&window), window_(window) {
    connect(&window_, &ui::Entity::changed, this, [this] { notify(); });
}

// Has three outcomes: true, false, or an invalid QVariant while the store has no value yet. The
// page can thus tell "off" from "not known"; an unknown row also gives the invalid one.
QVariant PrivacyTab::privacy_switch(int row, int) const {
    const auto &p = window_.shell().store().lists.privacy;
    const auto which = ui::enum_of<PrivacySwitch>(row);
    if (!which)
        return {};
    const std::optional<bool> &value = *which == PrivacySwitch::Presence ? p.presence : p.name_hidden;
    return value ? QVariant(*value) : QVariant();
}

namespace {

const std::optional<std::string> &privacy_value(const store::Privacy &p, PrivacyRow row) {
    switch (row) {
    case PrivacyRow::Messages:
        return p.messages;
    case PrivacyRow::Groups:
        return p.groups;
    case PrivacyRow::Calls:
        break;
    }
    return p.calls;
}

} // namespace

// An unset value gives an invalid QVariant, so options appear only once the current answer is
// known and the row does not show a list with a made-up selection.
QVariant PrivacyTab::privacy_row(int row, int) const {
    const auto which = ui::enum_of<PrivacyRow>(row);
    if (!which)
        return {};
    const auto &value = privacy_value(window_.shell().store().lists.privacy, *which);
    if (!value)
        return {};
    return QVariant::fromValue(privacy_choice(*which, value));
}

QString PrivacyTab::blocked(int) const {
    return blocked_text(std::size_t(sidebar::Sidebar::of(window_.shell()).blocked_people().size()));
}

void PrivacyTab::set_privacy_switch(int row, bool on) {
    const auto which = ui::enum_of<PrivacySwitch>(row);
    if (!which)
        return;
    store::PrivacyChange change;
    if (*which == PrivacySwitch::Presence)
        change.change = store::PrivacyChange::Presence{on};
    else
        change.change = store::PrivacyChange::Name{on};
    change_privacy(std::move(change));
}

void PrivacyTab::set_privacy_choice(int row, const QString &value) {
    const auto which = ui::enum_of<PrivacyRow>(row);
    if (!which)
        return;
    const std::string v = value.toStdString();
    const auto &choices = choices_of(*which);
    // A value outside the row's own list is refused, for example "nobody" for Messages. The second
    // test skips a value already in force; an unset one equals no string, so a first choice goes
    // through.
    if (std::none_of(choices.begin(), choices.end(), [&](const Choice &c) { return v == c.value; }) ||
        privacy_value(window_.shell().store().lists.privacy, *which) == v)
        return;
    store::PrivacyChange change;
    switch (*which) {
    case PrivacyRow::Messages:
        change.change = store::PrivacyChange::Messages{v};
        break;
    case PrivacyRow::Groups:
        change.change = store::PrivacyChange::Groups{v};
        break;
    case PrivacyRow::Calls:
        change.change = store::PrivacyChange::Calls{v};
        break;
    }
    change_privacy(std::move(change));
}

// Sends the change and repaints twice: at once, to draw what the store holds after the call, and
// again when the answer arrives, whether it succeeded or not. The continuation is bound to the
// shell and not to this tab, so a failure can be reported without the settings window.
void PrivacyTab::change_privacy(store::PrivacyChange change) {
    QPointer<Shell> self(&window_.shell());
    window_.shell().store().set_privacy(std::move(change)).then(&window_.shell(), [self](store::Ack ack) {
        if (!self)
            return;
        if (!ack)
            self->on_failure(ack.error());
        self->repaint();
    });
    window_.shell().repaint();
}

void PrivacyTab::show_blocked() {
    // The window is closed first, since the blocked list appears in the sidebar.
    window_.close_window();
    sidebar::Sidebar::of(window_.shell()).show_blocked();
}

// --- Storage ------------------------------------------------------------------------------------------

StorageTab::StorageTab(SettingsView &window) : ui::Entity(&window), window_(window) {
    connect(&window_, &ui::Entity::changed, this, [this] { notify(); });
}

// Returns null when the store has no media or the media has no cache. Callers capture the shared
// pointer in their off-thread work, which keeps the cache alive until that work ends.
std::shared_ptr<cache::MediaCache> StorageTab::media_cache() const {
    const auto &media = window_.shell().store().media;
    return media ? media->cache() : nullptr;
}

QVariant StorageTab::storage_page(bool light, int) const {
    const auto &media = window_.shell().store().media;
    // Demo means that media exists but is not live. With no media at all the flag is false, and an
    // empty measurement is then shown as Empty.
    return QVariant::fromValue(storage_plan(storage, light, media && !media->live()));
}

// Days to keep media; 0 is the value for keeping it without an end date. Given as doubles because
// setters receive QML numbers and offers() compares them as such.
QVariantList StorageTab::keep_options(int) const {
    return options({{3.0, store::text::tr("3 дня")},
                    {7.0, store::text::tr("Неделя")},
                    {30.0, store::text::tr("Месяц")},
                    {0.0, store::text::tr("Всегда")}});
}

// Limits in bytes, with 0 for no limit.
QVariantList StorageTab::limit_options(int) const {
    return options({{double(kGiB), store::text::tr("1 ГБ")},
                    {double(5 * kGiB), store::text::tr("5 ГБ")},
                    {double(10 * kGiB), store::text::tr("10 ГБ")},
                    {double(20 * kGiB), store::text::tr("20 ГБ")},
                    {double(50 * kGiB), store::text::tr("50 ГБ")},
                    {0.0, store::text::tr("Без ограничений")}});
}

double StorageTab::keep_days(int) const {
    return double(window_.current().media_keep_days);
}

double StorageTab::limit(int) const {
    return double(window_.current().media_limit);
}

void StorageTab::set_keep_days(double days) {
    // This check comes before the cast because converting a negative or too large double to an
    // unsigned integer is undefined. Only 3, 7, 30 and 0 get past it.
    if (!offers(keep_options(0), days))
        return;
    const auto d = std::uint32_t(days);
    if (d == window_.current().media_keep_days)
        return;
    window_.change([d](wemb::settings::Settings &s) { s.media_keep_days = d; });
    apply_storage();
}

void StorageTab::set_limit(double bytes) {
    // As with the days, only a listed number reaches the cast to an unsigned integer.
    if (!offers(limit_options(0), bytes))
        return;
    const auto limit = std::uint64_t(bytes);
    if (limit == window_.current().media_limit)
        return;
    window_.change([limit](wemb::settings::Settings &s) { s.media_limit = limit; });
    apply_storage();
}

// Hands the new limits to the media cache and plans a fresh measurement after kRemeasure. Call it
// after window_.change(), since it reads the limits from the current settings.
void StorageTab::apply_storage() {
    const auto &s = window_.current();
    if (const auto &media = window_.shell().store().media; media && media->cache())
        media->keep_within(s.media_limit, s.media_keep_days);
    // The sizes on screen stay until the new ones come.
    auto wait = std::make_unique<store::Task>();
    wait->after(*window_.shell().context().clock, kRemeasure, [this] { measure_storage(); });
    // Putting the new task into wait_ releases the one from an earlier change, so the tab holds a
    // single planned measurement, counted from the latest choice.
    wait_ = std::move(wait);
    window_.redraw();
}

// Reads the cache sizes off the thread and stores them for storage_page(). Without a cache it sets
// an empty list at once, which ends the Measuring state. One measurement runs at a time; a call
// made during a run returns without queuing another.
void StorageTab::measure_storage() {
    const auto cache = media_cache();
    if (!cache) {
        storage = Sizes{};
        window_.redraw();
        return;
    }
    if (storage_measuring)
        return;
    storage_measuring = true;
    // Each run takes its own number, and clear_cache() raises the counter too. If a run holds 1
    // and a clear makes it 2, the result of run 1 describes files from before the clear and is
    // thrown away.
    const std::uint64_t generation = ++storage_generation;
    off_thread(
        life_, [cache] { return measure(cache->entries()); },
        [this, generation](Sizes sizes) {
            // Reset before the generation test, because the repeated measure_storage() below would
            // otherwise return at once and the page would stay on Measuring.
            storage_measuring = false;
            if (storage_generation != generation) {
                // A clear came meanwhile: its own measurement was skipped, so the shown tab asks again.
                if (!storage && window_.selected == SettingsView::Storage)
                    measure_storage();
                return;
            }
            storage = std::move(sizes);
            window_.redraw();
        });
}

// Asks only when there are sizes to clear, and names the total on the button. The light flag
// affects just a row colour, so its value does not matter here. The weak pointer covers the tab
// going away while the question is open.
void StorageTab::ask_clear_cache() {
    const StoragePlan plan = storage_plan(storage, false);
    if (plan.state != StoragePlan::State::Sizes)
        return;
    QPointer<StorageTab> self(this);
    ui::ask(
        window_.shell().window(),
        ui::Ask{store::text::tr("Очистить кэш?"),
                store::text::tr("Сообщения останутся в чатах. Медиа скачаются снова, когда вы их откроете."),
                fill("Очистить {a0}", {{"a0", wemb::text::bytes(std::uint64_t(plan.bytes))}}), true, [self] {
                    if (self)
                        self->clear_cache();
                }});
}

void StorageTab::clear_cache() {
    const auto cache = media_cache();
    if (!cache)
        return;
    // Raising the counter makes a running measurement's result outdated, and resetting storage
    // puts the page into the Measuring state while the files are erased. Both happen before the
    // erase starts.
    ++storage_generation;
    storage.reset();
    window_.redraw();
    off_thread(
        life_,
        [cache] {
            cache->erase();
            // The value carries no news; it gives the follow-up lambda an argument. That follow-up
            // measures again, so the page shows what the cache really holds after the erase.
            return true;
        },
        [this](bool) { measure_storage(); });
}

// --- About and the window's own rows --------------------------------------------------------------------

AboutTab::AboutTab(SettingsView &window)
    : ui::Entity(&window), open_url([](const QUrl &url) { return QDesktopServices::openUrl(url); }),
      window_(window) {
    connect(&window_, &ui::Entity::changed, this, [this] { notify(); });
}

// Collects the version, the update offer and whether there is a log folder. plan.update gets text
// only when an update is ready, under the same condition that install_update() checks.
AboutPlan AboutTab::about(int) const {
    AboutPlan plan;
    plan.version = fill("Версия {version}", {{"version", std::string(wemb_update::build::version)}});
    if (auto *updates = window_.shell().context().updates.data(); updates && updates->ready())
        plan.update = fill("Перезапустить и обновить до {a0}", {{"a0", updates->ready()->version}});
    plan.journal = window_.shell().context().log_folder.has_value();
    return plan;
}

void AboutTab::install_update() {
    auto *updates = window_.shell().context().updates.data();
    if (!updates || !updates->ready())
        return;
    // A copy, so the details used for the start do not depend on the Updates object keeping them.
    const update::Ready ready = *updates->ready();
    // A failure is logged by the installer's start; the program goes on.
    if (update::run_installer(ready, false))
        QCoreApplication::quit();
}

void AboutTab::open_journal() {
    const auto &folder = window_.shell().context().log_folder;
    if (!folder)
        return;
    std::error_code ignored;
    // The folder may not exist yet, so it is made before it is opened. An error is not reported,
    // and opening is tried all the same.
    std::filesystem::create_directories(*folder, ignored);
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder->string())));
}

// Joins site, language code and page path. For English, Terms ends in /en/terms, while Site adds
// no path and ends in /en.
QString site_address(AboutTab::Page page, i18n::Lang language) {
    QString path;
    switch (page) {
    case AboutTab::Page::Terms:
        path = QStringLiteral("/terms");
        break;
    case AboutTab::Page::Privacy:
        path = QStringLiteral("/privacy");
        break;
    case AboutTab::Page::Site:
        break;
    }
    const QString site =
        QString::fromLatin1(wemb_update::build::site.data(), qsizetype(wemb_update::build::site.size()));
    return site + QLatin1Char('/') + QString::fromLatin1(language.code()) + path;
}

void AboutTab::open_site(int page) {
    const auto which = ui::enum_of<Page>(page);
    if (!which)
        return;
    // Uses the language now in effect and not the one from settings, which is unset when the user
    // follows the system.
    const QString address = site_address(*which, i18n::NOW.load());
    // open_url is a member that can be replaced; an empty one ends the call here, with no
    // clipboard copy and no message. Only a call that returns false goes on to the fallback below.
    if (!open_url || open_url(QUrl(address)))
        return;
    // Without a browser the user can still paste the address into one.
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(address);
    window_.shell().on_failure(store::text::fill("Браузер не открылся. Адрес скопирован: {address}",
                                                 {{"address", store::utf8(address)}}));
}

void AboutTab::show_shortcuts() {
    window_.close_window();
    shortcuts::Shortcuts::of(window_.shell()).show();
}

// --- Account ------------------------------------------------------------------------------------------

AccountTab::AccountTab(SettingsView &window) : ui::Entity(&window), window_(window) {
    connect(&window_, &ui::Entity::changed, this, [this] { notify(); });
}

void AccountTab::sign_out() {
    window_.close_window();
    window_.shell().routes().ask_sign_out();
}

account_settings::AccountPlan AccountTab::account(int) const {
    const auto *people = window_.shell().people();
    // Passes a null pointer when there are no people or the account has not been loaded, so
    // account_plan has to cope with null.
    return account_settings::account_plan(people && people->account() ? &*people->account() : nullptr);
}

void AccountTab::change_email() {
    auto *people = window_.shell().people();
    if (!people)
        return;
    // Decides the label of the second field: the current password if the account has one, or a new
    // password if it has none.
    const bool has_password =
        account_settings::account_plan(people->account() ? &*people->account() : nullptr).password;
    auto change = std::make_unique<account_settings::Change>(
        window_.shell(), true, has_password, store::text::tr("Почта"),
        has_password ? store::text::tr("Текущий пароль") : store::text::tr("Пароль"), nullptr);
    // The object goes to QML as a property, so it is marked as owned by C++ to keep the engine
    // from collecting it. Until the dialog exists the unique_ptr owns it, and a failed opening
    // frees it on return.
    QQmlEngine::setObjectOwnership(change.get(), QQmlEngine::CppOwnership);
    QObject *dialog = window_.open_dialog(QStringLiteral("AccountDialog.qml"),
                                          {{QStringLiteral("change"), QVariant::fromValue(change.get())}});
    if (dialog == nullptr)
        return;
    change->dialog = dialog;
    // Ownership moves to the dialog here: release() and setParent() belong together, so the object
    // is deleted once, along with its dialog.
    change.release()->setParent(dialog);
}

// Works like change_email(), but the account is taken to have a password, and `devices` is passed
// along to the Change.
void AccountTab::change_password(account_settings::Devices *devices) {
    if (!window_.shell().people())
        return;
    auto change = std::make_unique<account_settings::Change>(window_.shell(), false, true,
                                                             store::text::tr("Текущий пароль"),
                                                             store::text::tr("Новый пароль"), devices);
    QQmlEngine::setObjectOwnership(change.get(), QQmlEngine::CppOwnership);
    QObject *dialog = window_.open_dialog(QStringLiteral("AccountDialog.qml"),
                                          {{QStringLiteral("change"), QVariant::fromValue(change.get())}});
    if (dialog == nullptr)
        return;
    change->dialog = dialog;
    change.release()->setParent(dialog);
}

QString AccountTab::export_folder(const QString &downloads, const QString &home) {
    return !downloads.isEmpty() ? downloads : home;
}

// Fetches the data first and asks for a file only once it has arrived. Each step runs later than
// the one before, so the shell is checked again in every callback; a failed fetch is reported and
// ends the chain.
void AccountTab::export_data() {
    auto *people = window_.shell().people();
    if (!people)
        return;
    const QString folder = export_folder(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
                                         QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
    QPointer<Shell> self(&window_.shell());
    window_.shell().watch(people->export_data(), [self, folder](people::Pending<QString>::Outcome outcome) {
        if (!self || !self->window())
            return;
        if (!outcome) {
            self->on_failure(outcome.error());
            return;
        }
        const auto &ask_save = self->context().ask_save;
        if (!ask_save)
            return;
        // The data is copied into the callback because `outcome` belongs to the outer one and may
        // be gone by the time a path is chosen.
        ask_save(folder, QStringLiteral("wemb-data.json"),
                 [self, data = outcome->toStdString()](std::optional<QString> path) {
                     // No path means that the user chose none, which ends quietly without a
                     // message.
                     if (!self || !path)
                         return;
                     // Written whole or not at all; the copy is the user's alone.
                     const auto written =
                         wemb_update::files::replace_file(std::filesystem::path(path->toStdString()), data);
                     if (written)
                         self->on_done(store::text::tr("Копия данных сохранена"));
                     else
                         self->on_failure(store::text::tr("Не удалось сохранить файл"));
                 });
    });
}

// Only the shell is captured, not this tab; the tab is looked up again through SettingsView::of
// after the answer.
void AccountTab::ask_delete_account() {
    QPointer<Shell> self(&window_.shell());
    ui::ask(window_.shell().window(),
            ui::Ask{store::text::tr("Удалить аккаунт Wemb?"),
                    store::text::tr("Будут удалены профиль, друзья и вся переписка — у вас и у "
                                    "собеседников. Действие нельзя отменить."),
                    store::text::tr("Удалить навсегда"), true, [self] {
                        if (!self)
                            return;
                        // The confirm has closed; the settings window goes too.
                        if (auto *root = ui::RootItem::of(self->window()))
                            root->dialogs()->close(1);
                        SettingsView::of(*self).account_tab()->delete_account();
                    }});
}

void AccountTab::delete_account() {
    auto *session = window_.shell().session();
    if (!session)
        return;
    // A false result means that nothing was started: the demo message is shown and no watcher is
    // set up.
    if (!session->delete_account()) {
        if (auto *root = ui::RootItem::of(window_.shell().window()))
            root->toasts()->push(store::text::tr("Демонстрация. Данные не изменены."),
                                 ui::Toasts::Kind::Info);
        return;
    }
    // A refusal leaves the session signed in with its error: that text shows as a toast, once.
    QPointer<Shell> self(&window_.shell());
    // The lambda has to cut its own connection, whose handle exists only after connect() returns.
    // The shared holder is captured first and filled by the assignment below.
    auto watching = std::make_shared<QMetaObject::Connection>();
    *watching = connect(session, &session::Session::changed, this, [self, session, watching] {
        // Changes that arrive while the request is running are skipped. The first one after it
        // disconnects the watcher, so later session changes cannot show the same error again.
        if (session->busy())
            return;
        QObject::disconnect(*watching);
        // An error counts as a refusal only if the session is still Ready. After a successful
        // deletion no message comes from here.
        if (self && session->error() && session->phase_kind() == session::Session::PhaseKind::Ready)
            self->on_failure(*session->error());
    });
}

void AccountTab::ask_end(account_settings::Devices *devices, const QString &id, const QString &title) {
    if (!devices || id.isEmpty())
        return;
    QPointer<Shell> self(&window_.shell());
    // The list belongs to one opening of the window and may be destroyed while the question is
    // open, so it is held weakly next to the shell and both are checked on confirmation.
    QPointer<account_settings::Devices> target(devices);
    ui::ask(window_.shell().window(),
            ui::Ask{fill("Завершить сессию на {title}?", {{"title", title.toStdString()}}),
                    store::text::tr("Устройство выйдет из аккаунта. Чаты и данные аккаунта не удалятся."),
                    store::text::tr("Завершить"), true, [self, target, id] {
                        if (self && target)
                            account_settings::end(*self, *target, id);
                    }});
}

// With fewer than one other session there is nothing to end, so no question is asked. On
// confirmation end() gets no id, in contrast to ask_end(), which names a single session.
void AccountTab::ask_end_others(account_settings::Devices *devices, int others) {
    if (!devices || others < 1)
        return;
    QPointer<Shell> self(&window_.shell());
    QPointer<account_settings::Devices> target(devices);
    ui::ask(window_.shell().window(),
            ui::Ask{store::text::tr("Завершить все другие сеансы?"), account_settings::others_text(others),
                    store::text::tr("Завершить"), true, [self, target] {
                        if (self && target)
                            account_settings::end(*self, *target, std::nullopt);
                    }});
}

// --- One opening ----------------------------------------------------------------------------------------

Opening::Opening(Shell &shell) : shell_(&shell) {}

Opening::~Opening() = default;

// Builds the device list on the first call and returns the same one afterwards, so nothing is
// loaded until a page asks. Without a shell or people it returns null and a later call can try
// again.
account_settings::Devices *Opening::devices() {
    if (devices_ || !shell_ || !shell_->people())
        return devices_;
    auto *people = shell_->people();
    // The account is requested here if it is not there yet, as the page that asks for devices also
    // shows the account.
    if (!people->account())
        people->load();
    devices_ = new account_settings::Devices(this);
    // Objects returned from a C++ method to QML can fall under the engine's ownership; this one is
    // a child of the Opening and is deleted with it.
    QQmlEngine::setObjectOwnership(devices_, QQmlEngine::CppOwnership);
    account_settings::load_devices(*shell_, *devices_);
    return devices_;
}

// Starts the voice devices on the first request and hands out the same object after that, so an
// opening in which nobody asks for it does not start them.
voice_settings::Devices *Opening::voice() {
    if (!voice_ && shell_)
        voice_ = voice_settings::Devices::started(*shell_, this);
    return voice_;
}

// Opens the window on the tab that was selected last, since `selected` is not reset.
void SettingsView::open() {
    shell_.store().load_call_privacy();
    // Sizes from an earlier opening may be out of date. With them dropped, the Storage tab
    // measures now if it is selected, or in select() when the user goes there.
    storage_tab()->storage.reset();
    if (selected == SettingsView::Storage)
        storage_tab()->measure_storage();
    auto opening = std::make_unique<Opening>(shell_);
    QQmlEngine::setObjectOwnership(opening.get(), QQmlEngine::CppOwnership);
    QObject *dialog = open_dialog(QStringLiteral("SettingsWindow.qml"),
                                  {{QStringLiteral("view"), QVariant::fromValue(this)},
                                   {QStringLiteral("opening"), QVariant::fromValue(opening.get())}});
    if (dialog != nullptr)
        opening.release()->setParent(dialog);
}

} // namespace wemb::shell::settings_window
