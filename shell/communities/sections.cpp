/*
 * Edits, deletes and reorders the sections of the open community. A Draft holds the values being
 * edited and two text inputs; the choose_ methods and typing change them, and each change ends in
 * redraw, which tells the view to read the properties again. Saving turns the values and the
 * trimmed texts into one request, and `saving` blocks a second save or a cancel while it runs.
 * Deleting and ordering have no form to show an error in, so both pass their answer to
 * notice_failure. The shell is held through a QPointer, because answers and dialog buttons can
 * arrive after its window is gone.
 */
#include "shell/communities/sections.hpp"

#include "model/store.hpp"
#include "model/store_text.hpp"
#include "shell/groups/admin/dialogs.hpp"
#include "shell/groups/ask.hpp"
#include "shell/ids.hpp"
#include "shell/shell.hpp"
#include "ui/enums.hpp"

#include <algorithm>

namespace wemb::shell::channels {

namespace {

const QString kFolder = QStringLiteral("communities");

// One row of a choice list. The view hands `value` back to the matching choose_ method, so its
// type has to suit that method's parameter: text for a category, a number for the others.
QVariantMap choice(QString id, QString label, bool selected, QVariant value) {
    return {{QStringLiteral("id"), std::move(id)},
            {QStringLiteral("label"), std::move(label)},
            {QStringLiteral("selected"), selected},
            {QStringLiteral("value"), std::move(value)}};
}

// A failed one-click change says why in a toast of the window; nothing once the window is gone.
void notice_failure(Shell &shell, store::Answer<store::Ack> task) {
    // The answer may come after the window has closed; the QPointer then reads as null and the
    // error is dropped.
    QPointer<Shell> home = &shell;
    task.then(group_admin::home(&shell), [home](store::Ack ack) {
        if (!ack && home)
            group_exceptions::told(home, ack.error());
    });
}

} // namespace

// --- The editor ----------------------------------------------------------------------------------

Draft::Draft(Shell &shell, Values v)
    : values(std::move(v)), shell_(&shell), name_(std::make_unique<TextInput>()),
      topic_(std::make_unique<TextInput>()) {
    name_->set_placeholder(values.is_category ? store::text::tr("Например, «Игры»")
                                              : store::text::tr("Например, «общий»"));
    topic_->set_placeholder(store::text::tr("О чём этот канал"));
    if (values.section) {
        // The second argument is the length of the name, so typing goes on after the saved text
        // instead of before it.
        name_->set_text(values.section->name, int(values.section->name.size()));
        topic_->set_text(values.section->topic.value_or(QString()));
    }
    connect(name_.get(), &TextInput::changed_by_user, this, &Draft::redraw);
    connect(topic_.get(), &TextInput::changed_by_user, this, &Draft::redraw);
    // The category list and the sync note are read from the live community, so a reload of the
    // store can change them while the editor is open.
    connect(&shell.store(), &store::Store::changed, this, &Draft::redraw);
}

Draft::~Draft() = default;

std::pair<QString, QString> Draft::typed() const {
    return {name_->text().trimmed(), topic_->text().trimmed()};
}

// Compares the trimmed texts, so blanks typed around a name do not by themselves make the draft
// changed.
bool Draft::is_changed() const {
    const auto [name, topic] = typed();
    return channels::changed(values, name, topic);
}

QString Draft::title() const {
    if (values.section)
        return values.is_category ? store::text::tr("Категория") : store::text::tr("Канал");
    return values.is_category ? store::text::tr("Новая категория") : store::text::tr("Новый канал");
}

QVariantList Draft::kinds() const {
    QVariantList out;
    // The kind is fixed once a channel exists, and a category has none to choose; choose_kind
    // refuses in the same cases.
    if (values.section || values.is_category)
        return out;
    struct Kind {
        const char *key;
        ChannelKind kind;
        const char *label;
    };
    for (const Kind &k : {Kind{"text", ChannelKind::Text, "Текстовый — пишут все, кому разрешено"},
                          Kind{"feed", ChannelKind::Feed, "Объявления — публикуют избранные"},
                          Kind{"voice", ChannelKind::Voice, "Голосовой — говорят и смотрят вместе"}})
        out.push_back(choice(QStringLiteral("channel-kind-") + QLatin1String(k.key), store::text::tr(k.label),
                             values.kind == k.kind, int(k.kind)));
    return out;
}

QVariantList Draft::categories() const {
    QVariantList out;
    if (values.section || values.is_category || !shell_ || !shell_->store().community)
        return out;
    for (const auto &s : shell_->store().community->sections)
        if (s.kind == store::SectionKind::Category)
            out.push_back(choice(QStringLiteral("channel-category-") + QString::number(s.id), s.name,
                                 values.category == s.id, view_text(s.id)));
    // "No category" is offered only beside at least one real category; otherwise the list stays
    // empty and the field is hidden. Its value "0" is what choose_category turns back into no
    // category.
    if (!out.empty())
        out.push_front(choice(QStringLiteral("channel-category-none"), store::text::tr("Без категории"),
                              !values.category.has_value(), QStringLiteral("0")));
    return out;
}

QVariantList Draft::slow_modes() const {
    QVariantList out;
    if (!topic_shown())
        return out;
    // Matched to kSlowModes by index: the entry at index 2 gets "30 с". A value added there needs
    // its label at the same place here, or the loop reads past the end of this array.
    const char *labels[] = {"Выключен", "10 с", "30 с", "1 мин", "5 мин", "15 мин", "1 ч"};
    for (std::size_t i = 0; i < std::size(kSlowModes); ++i)
        out.push_back(choice(QStringLiteral("channel-slow-") + QString::number(kSlowModes[i]),
                             store::text::tr(labels[i]), values.slow_mode == kSlowModes[i],
                             double(kSlowModes[i])));
    return out;
}

QVariantList Draft::limits() const {
    QVariantList out;
    if (values.is_category || values.kind != ChannelKind::Voice)
        return out;
    // A limit of 0 stands for no limit, so it is labelled with a word instead of the number.
    for (const auto n : kUserLimits)
        out.push_back(choice(QStringLiteral("channel-limit-") + QString::number(n),
                             n == 0 ? store::text::tr("Нет") : QString::number(n), values.user_limit == n,
                             double(n)));
    return out;
}

// Looks at the topic even when the chosen kind hides its field, so a long topic typed before
// switching to voice still counts.
bool Draft::topic_too_long() const {
    return length(typed().second) > kTopicLimit;
}

QString Draft::topic_note() const {
    if (topic_too_long())
        return store::text::fill("Не длиннее {TOPIC} символов.", {{"TOPIC", std::to_string(kTopicLimit)}});
    return store::text::tr("Видна под названием канала на странице сообщества.");
}

QString Draft::sync_note() const {
    if (!values.synced)
        return store::text::tr("У канала свои права. Включите, чтобы они снова стали как у категории.");
    // Stays empty when the category is no longer among the community's sections, for instance
    // after a reload; the note then shows empty quotes.
    QString name;
    if (shell_ && shell_->store().community)
        for (const auto &s : shell_->store().community->sections)
            if (s.kind == store::SectionKind::Category && s.id == values.category)
                name = s.name;
    return store::text::fill("Права канала те же, что у категории «{a0}».", {{"a0", store::utf8(name)}});
}

bool Draft::can_save() const {
    const auto [name, topic] = typed();
    return savable(values, name, topic, saving);
}

QString Draft::save_label() const {
    return values.section ? store::text::tr("Сохранить") : store::text::tr("Создать");
}

// Runs after every edit and every store change, and emits only when shown_ finds a difference.
// Callers can therefore call it freely, even when they changed nothing.
void Draft::redraw() {
    if (shown_.differ(*this))
        Q_EMIT changed();
}

void Draft::choose_kind(int kind) {
    // Empty for a number that names no kind, which leaves the earlier choice in place.
    const auto chosen = ui::enum_of<ChannelKind>(kind);
    if (chosen && !values.section && !values.is_category)
        values.kind = *chosen;
    redraw();
}

void Draft::choose_category(const QString &choice) {
    bool number = false;
    const qint64 id = choice.toLongLong(&number);
    // "420" selects category 420 and "0" clears the category. Text that is not a number leaves the
    // choice alone, because toLongLong also returns 0 for it and would otherwise clear the
    // category.
    if (number && !values.section && !values.is_category)
        values.category = id == 0 ? std::nullopt : std::optional(id);
    redraw();
}

void Draft::choose_slow_mode(double seconds) {
    // Takes only a value from the offered list: 30 is stored, 45 leaves the slow mode as it was.
    if (std::find(std::begin(kSlowModes), std::end(kSlowModes), std::uint32_t(seconds)) !=
        std::end(kSlowModes))
        values.slow_mode = std::uint32_t(seconds);
    redraw();
}

void Draft::choose_limit(double people) {
    if (std::find(std::begin(kUserLimits), std::end(kUserLimits), std::uint32_t(people)) !=
        std::end(kUserLimits))
        values.user_limit = std::uint32_t(people);
    redraw();
}

void Draft::set_synced(bool on) {
    // The flag can be switched only for a saved channel inside a category, the one case where the
    // view shows it.
    if (sync_shown())
        values.synced = on;
    redraw();
}

void Draft::save() {
    if (!shell_ || !can_save())
        return;
    const auto [name, topic] = typed();
    const std::int64_t space = shell_->store().community ? shell_->store().community->id : 0;
    auto request = save_request(space, values, name, topic);
    // Checked before `saving` is set: returning later would leave the draft busy with no answer to
    // come, and cancel would refuse to close it.
    if (!request)
        return;
    // Set before sending, with the previous error cleared, so the form already shows itself busy
    // when the request leaves.
    saving = true;
    failure.reset();
    redraw();
    shell_->store()
        .save_section(std::move(*request))
        .then(group_admin::home(shell_), group_admin::close_when_saved<Draft>(shell_, this, &Draft::failure));
}

void Draft::cancel() {
    // While a save runs the editor stays open, since its answer decides whether the dialog closes
    // or shows an error.
    if (saving)
        return;
    if (!is_changed()) {
        group_admin::close_dialogs(shell_, 1);
        return;
    }
    if (!shell_)
        return;
    const QString title = values.section ? store::text::tr("Не сохранять изменения?")
                          : values.is_category ? store::text::tr("Не создавать категорию?")
                                               : store::text::tr("Не создавать канал?");
    // Opens on top of the editor, which stays underneath with its input. The question's buttons
    // call keep and drop on this draft.
    group::Groups::of(*shell_).open_dialog(QStringLiteral("DraftDiscard.qml"),
                                           {{QStringLiteral("draft"), QVariant::fromValue(this)},
                                            {QStringLiteral("names"), QStringLiteral("channel-")},
                                            {QStringLiteral("title"), title}},
                                           kFolder);
}

void Draft::keep() {
    // Closes one dialog, the question, and so returns to the editor.
    group_admin::close_dialogs(shell_, 1);
}

void Draft::drop() {
    // Closes two dialogs, the question and the editor below it.
    group_admin::close_dialogs(shell_, 2);
}

void edit_section(Shell &shell, bool is_category, std::optional<store::Section> section,
                  std::optional<std::int64_t> category) {
    if (!shell.store().community)
        return;
    auto draft = std::make_unique<Draft>(shell, starting(is_category, std::move(section), category));
    // Fetched while `draft` still owns the object, since the pointer is empty after the move. It
    // is used only if the dialog opened.
    TextInput *name = draft->name_input();
    if (group_admin::opened(shell, std::move(draft), QStringLiteral("ChannelEditor.qml"),
                            QStringLiteral("draft"), kFolder) != nullptr)
        name->focus();
}

void new_channel(Shell &shell) {
    edit_section(shell, false, std::nullopt, std::nullopt);
}

void new_category(Shell &shell) {
    edit_section(shell, true, std::nullopt, std::nullopt);
}

// --- Deleting and ordering -----------------------------------------------------------------------

void ask_delete_section(Shell &shell, const store::Section &section) {
    const bool category = section.kind == store::SectionKind::Category;
    const std::string name = store::utf8(section.name);
    QPointer<Shell> home = &shell;
    // Copied out because the callback runs after this function has returned, when a reload may
    // have replaced the section that the reference names.
    const std::int64_t id = section.id;
    group::ask(shell.window(),
               {category ? store::text::fill("Удалить категорию «{a0}»?", {{"a0", name}})
                         : store::text::fill("Удалить канал «{a0}»?", {{"a0", name}}),
                category
                    ? store::text::tr("Её каналы останутся — без категории.")
                    : store::text::tr("Все сообщения в нём исчезнут у всех участников. Это нельзя отменить."),
                category ? store::text::tr("Удалить категорию") : store::text::tr("Удалить канал"), true,
                [home, id] {
                    if (!home)
                        return;
                    // Closed before the request goes out, without waiting for the answer. If the
                    // deletion is refused, a toast says so and nothing here opens the channel
                    // again.
                    home->close_section(id);
                    notice_failure(*home, home->store().delete_section(id));
                }});
}

// Sends the whole order, not just the moved row: channel 11 in category 10 becomes the pair 11 and
// 10, while a category or a loose channel has no second value. The sections held locally are not
// touched.
void send_order(Shell &shell, const std::vector<Place> &places) {
    std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> order;
    for (const auto &p : places)
        order.emplace_back(p.id, p.category);
    notice_failure(shell, shell.store().order_sections(order));
}

} // namespace wemb::shell::channels
