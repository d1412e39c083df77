/*
 * Runs the dialog that starts a direct chat, makes a group or adds people to an existing one. Free
 * functions work out what to show from plain values: who is known, who matches the term, the rows,
 * the note under them and each step's titles and buttons. NewChat holds the dialog's state and,
 * after a change, calls refresh(), which rebuilds the rows and applies the difference to the list
 * model. Typing filters known people at once and searches on the server after a pause. Answers to
 * creating and adding are handled by the shell, since the dialog may be gone by then. Photos picks
 * and uploads group pictures and also outlives the dialog.
 */
#include "shell/newchat/newchat.hpp"
#include "shell/faces.hpp"
#include "ui-tools/picture_decode.hpp"

#include "model/store.hpp"
#include "model/store_text.hpp"
#include "proto/rules/common.hpp"
#include "shell/attach/photo.hpp"
#include "shell/entity.hpp"
#include "shell/ids.hpp"
#include "shell/shell.hpp"
#include "text/phrases.hpp"
#include "ui/palette.hpp"
#include "ui/root.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QThreadPool>

#include <algorithm>
#include <unordered_set>

namespace wemb::shell::new_chat {

using namespace std::chrono_literals;

namespace {

// The pause in typing before a search is sent, so that a quickly typed word costs one request
// rather than one per letter.
constexpr auto kSearchWait = 300ms;

// Strips every leading @ and leaves later ones: "@@ann" becomes "ann", "a@b" stays, and "@"
// becomes empty.
QString without_at(QString text) {
    qsizetype n = 0;
    while (n < text.size() && text[n] == u'@')
        ++n;
    return text.mid(n);
}

void add_known(std::vector<store::Friend> &out, std::unordered_set<std::int64_t> &seen, store::Friend person,
               std::optional<std::int64_t> me, const std::set<std::int64_t> &members) {
    // The insert comes last because it also records the id: the first entry with an id is kept and
    // later ones are dropped. The user and people already in the group are turned away before
    // that.
    if ((me && person.id == *me) || members.contains(person.id) || !seen.insert(person.id).second)
        return;
    out.push_back(std::move(person));
}

// The names of the picks the server refused, in pick order.
QString refused_names(const std::vector<store::Friend> &picked, const std::vector<std::int64_t> &refused) {
    QStringList names;
    for (const auto &person : picked)
        if (std::find(refused.begin(), refused.end(), person.id) != refused.end())
            names.push_back(person.name);
    return names.join(QStringLiteral(", "));
}

// A partial success: a warning toast, its title on the first line.
void warn(Shell &shell, const QString &title, const QString &text) {
    // Without a window root the warning is dropped.
    if (auto *root = ui::RootItem::of(shell.window()))
        root->toasts()->push(title.isEmpty() ? text : title + QLatin1Char('\n') + text,
                             ui::Toasts::Kind::Warning);
}

} // namespace

// The term is lowercased here once; shown() lowercases names and usernames to match. A leading @
// is kept.
QString term(const QString &text) {
    return text.trimmed().toLower();
}

// Counts code points, not UTF-16 units: an emoji outside the basic plane counts as 1, where size()
// would give 2. The minimum search length is measured this way.
qsizetype scalars(const QString &text) {
    return text.toUcs4().size();
}

// Friends go in before chats, so for someone who is both, the friend's record is kept and the one
// built from the chat is dropped. While `friends` is not loaded, the chats alone fill the list.
std::vector<store::Friend> known(const std::optional<std::vector<store::Friend>> &friends,
                                 const std::vector<store::Chat> &chats,
                                 const std::vector<store::Chat> &archived, std::optional<std::int64_t> me,
                                 const std::set<std::int64_t> &members) {
    std::vector<store::Friend> out;
    std::unordered_set<std::int64_t> seen;
    if (friends)
        for (const auto &person : *friends)
            add_known(out, seen, person, me, members);
    for (const auto *list : {&chats, &archived})
        for (const auto &chat : *list) {
            // Only direct chats stand for a person: groups, the saved chat and chats without a
            // peer are passed over.
            if (chat.is_group || chat.is_saved || !chat.peer)
                continue;
            store::Friend person;
            person.id = *chat.peer;
            person.name = chat.name;
            person.username = chat.username;
            person.mobile_account_id = chat.mobile_account_id;
            add_known(out, seen, std::move(person), me, members);
        }
    // Names compare in lower case without their leading @, so "@Ann" sorts among the names in "a".
    // Comparing UTF-8 bytes gives code point order, whatever the locale. Equal names keep the
    // order they were added in.
    std::stable_sort(out.begin(), out.end(), [](const store::Friend &a, const store::Friend &b) {
        return without_at(a.name).toLower().toUtf8() < without_at(b.name).toLower().toUtf8();
    });
    return out;
}

Shown shown(const std::vector<store::Friend> &known, const std::vector<store::Friend> &found,
            const QString &term, std::optional<std::int64_t> me, const std::set<std::int64_t> &members) {
    // Usernames are matched without the @, names with the term as typed: "@an" finds the username
    // "anna", but a name only if it contains "@an". For a lone "@" this is empty and the username
    // test is skipped, as an empty string would match every username.
    const QString bare = without_at(term);
    Shown out;
    for (const auto &person : known) {
        const bool match = term.isEmpty() || person.name.toLower().contains(term) ||
                           (person.username && !bare.isEmpty() && person.username->toLower().contains(bare));
        if (match)
            out.people.push_back(person);
    }
    // Server results are not checked against the term again. Only the user, the group's members
    // and people already listed are left out.
    for (const auto &person : found) {
        if ((me && person.id == *me) || members.contains(person.id))
            continue;
        if (std::any_of(out.people.begin(), out.people.end(),
                        [&](const store::Friend &p) { return p.id == person.id; }))
            continue;
        (person.global ? out.global : out.people).push_back(person);
    }
    return out;
}

// The order of the checks sets what wins: a running search, then its error, then silence if there
// are rows, then the hint for a term too short to search, then the message that nobody was found.
QString footnote(bool searching, const std::optional<QString> &search_error, bool nothing_shown,
                 bool no_global, const QString &term) {
    // This depends on the global results alone, so the searching note also shows beneath local
    // matches.
    if (no_global && searching)
        return store::text::tr("Поиск…");
    if (search_error)
        return *search_error;
    if (!nothing_shown)
        return {};
    if (scalars(term) < kSearchFrom)
        return store::text::tr("Найдите человека по имени или по началу имени пользователя.");
    return store::text::tr("Никого не нашлось.");
}

// Empty without a username, and also when the name already is the @username, so the row does not
// show the same text twice.
QString subtitle(const store::Friend &person) {
    if (!person.username)
        return {};
    const QString text = QLatin1Char('@') + *person.username;
    return text == person.name ? QString() : text;
}

// Each row's id is its identity when refresh() compares old rows with new. The prefix differs by
// step and by section, so one person's row in two steps counts as two different rows.
std::vector<Line> lines(Step step, const Shown &shown, const QString &footnote, bool new_group,
                        const std::vector<store::Friend> &picked) {
    std::vector<Line> out;
    auto row = [](const QString &prefix, const store::Friend &person) {
        return Line{Line::Kind::Person,
                    prefix + QLatin1Char('-') + QString::number(person.id),
                    person.name,
                    subtitle(person),
                    person.id,
                    store::person_key(person.mobile_account_id).value_or(QString()),
                    false};
    };
    // The name step lists just the picks, in pick order, with no heading, tick or footnote.
    if (step == Step::Name) {
        for (const auto &person : picked)
            out.push_back(row(QStringLiteral("starts"), person));
        return out;
    }
    std::set<std::int64_t> ticked;
    for (const auto &person : picked)
        ticked.insert(person.id);
    const bool person_step = step == Step::Person;
    if (person_step && new_group)
        out.push_back({Line::Kind::NewGroup,
                       QStringLiteral("new-group"),
                       store::text::tr("Создать группу"),
                       {},
                       0,
                       {},
                       false});
    // An empty section adds nothing, not even its heading.
    auto people = [&](const std::vector<store::Friend> &list, const QString &heading, const QString &prefix) {
        if (list.empty())
            return;
        out.push_back({Line::Kind::Heading, QStringLiteral("heading-") + prefix, heading, {}, 0, {}, false});
        for (const auto &person : list) {
            Line line = row(prefix, person);
            // Ticks belong to choosing several people; in the first step a click on a person opens
            // a chat instead.
            line.ticked = !person_step && ticked.contains(person.id);
            out.push_back(std::move(line));
        }
    };
    people(shown.people, store::text::tr("Друзья и собеседники"),
           person_step ? QStringLiteral("write") : QStringLiteral("member"));
    people(shown.global, store::text::tr("Глобальный поиск"),
           person_step ? QStringLiteral("write-found") : QStringLiteral("member-found"));
    if (!footnote.isEmpty())
        out.push_back(
            {Line::Kind::Footnote, QStringLiteral("new-chat-footnote"), footnote, {}, 0, {}, false});
    return out;
}

// Works out the whole look of a step from plain values. The enabled flags follow the same
// conditions that next(), back() and create() check again, because Enter can reach create()
// without the button.
StepPlan step_plan(const PlanInput &in) {
    using store::text::tr;
    StepPlan plan;
    const bool picked = in.picked > 0;
    if (picked)
        plan.count = store::text::fill("Выбрано: {count}", {{"count", std::int64_t(in.picked)}});
    switch (in.step) {
    case Step::Person:
        plan.title = tr("Новый чат");
        plan.list = QStringLiteral("new-chat-people");
        plan.back = tr("Отмена");
        break;
    case Step::People:
        // When adding to an existing group this is the first and only step, so the back button
        // cancels and the next button sends.
        plan.title = in.adding ? tr("Добавить участников") : tr("Новая группа");
        plan.list = QStringLiteral("new-group-people");
        plan.back = in.adding ? tr("Отмена") : tr("Назад");
        plan.next = in.adding ? tr("Добавить") : tr("Далее");
        plan.next_enabled = picked && !in.busy;
        break;
    case Step::Name: {
        plan.title = tr("Новая группа");
        plan.list = QStringLiteral("new-group-members");
        plan.back = tr("Назад");
        plan.back_enabled = !in.busy;
        const QString title = in.title.trimmed();
        // Lettered from the word in the window's language until a title is typed.
        plan.tile = title.isEmpty() ? tr("Группа") : title;
        // The user is not among the picks but will be in the group, hence the 1: two people picked
        // gives three members.
        plan.members = QString::fromStdString(text::members(std::int64_t(in.picked) + 1));
        plan.photo_label = in.photo ? tr("Другое фото") : tr("Выбрать фото");
        // A title of spaces alone counts as empty, here and in create().
        plan.create_enabled = !title.isEmpty() && !in.busy;
        break;
    }
    }
    return plan;
}

// --- The entity ----------------------------------------------------------------------------------

NewChat::NewChat(Shell &shell, QObject *parent)
    : QObject(parent), request_id(wemb_proto::rules::new_uuid_v4()), shell_(&shell),
      query_(std::make_unique<TextInput>()), title_(std::make_unique<TextInput>()),
      lines_({{"kind", [](const Line &l) { return QVariant(int(l.kind)); }},
              {"key", [](const Line &l) { return QVariant(l.id); }},
              {"label", [](const Line &l) { return QVariant(l.text); }},
              {"subtitle", [](const Line &l) { return QVariant(l.subtitle); }},
              {"person", [](const Line &l) { return QVariant(view_text(l.person)); }},
              {"face", [](const Line &l) { return QVariant(theme::person_index(l.person)); }},
              {"photo", [](const Line &l) { return QVariant(l.photo); }},
              {"ticked", [](const Line &l) { return QVariant(l.ticked); }}}) {
    // `request_id` is made once for each dialog, so every attempt to create the group sends the
    // same one.
    query_->set_placeholder(store::text::tr("Имя или @username"));
    title_->set_placeholder(store::text::tr("Название группы"));
    connect(query_.get(), &TextInput::changed_by_user, this, &NewChat::typed);
    connect(query_.get(), &TextInput::entered, this, [this](bool, bool) { take_only(); });
    // The name step follows the title while it is typed; Enter makes the group.
    connect(title_.get(), &TextInput::changed_by_user, this, &NewChat::refresh);
    connect(title_.get(), &TextInput::entered, this, [this](bool, bool) { create(); });
    // Any change in the store rebuilds the rows; friends that arrive after the dialog opened show
    // up this way.
    connect(&shell.store(), &store::Store::changed, this, &NewChat::refresh);
    refresh();
}

NewChat::~NewChat() = default;

QString NewChat::term() const {
    return new_chat::term(query_->text());
}

// Computed afresh on each call from the store, the found people and the typed term, so there is no
// stored copy to keep in step.
Shown NewChat::shown() const {
    if (!shell_)
        return {};
    const store::Store &store = shell_->store();
    const auto me = store.lists.connection.user_id;
    return new_chat::shown(known(store.friends, store.lists.chats, store.lists.archived, me, members), found,
                           term(), me, members);
}

StepPlan NewChat::plan() const {
    return step_plan({step, group.has_value(), picked.size(), busy, photo.has_value(), title_->text()});
}

QVariantList NewChat::chips() const {
    QVariantList out;
    for (const auto &person : picked)
        out.push_back(QVariantMap{
            {QStringLiteral("id"), view_text(person.id)},
            {QStringLiteral("name"), person.name},
            {QStringLiteral("tip"), store::text::fill("Убрать: {a0}", {{"a0", person.name.toStdString()}})}});
    return out;
}

// Has to follow every change of state that shows in the dialog; the setters in this class do not
// redraw by themselves.
void NewChat::refresh() {
    const Shown now = shown();
    const QString note = footnote(searching, search_error, now.people.empty() && now.global.empty(),
                                  now.global.empty(), term());
    // Creating a group is offered only where the server has the "groups" ability, with nothing
    // typed and no group being added to.
    const bool offer_group =
        !group && term().isEmpty() && shell_ && shell_->store().lists.connection.has("groups");
    // Only the differences reach the model, matched by row id, so rows that stay are not rebuilt
    // at every keystroke.
    if (auto batch = wemb_store::diff::changes(lines_.rows(), lines(step, now, note, offer_group, picked),
                                               [](const Line &l) { return l.id; }))
        lines_.apply(*batch);
    // Raised even when the rows are the same, because the plan, the chips or the error may have
    // changed without them.
    ++revision_;
    Q_EMIT changed();
}

// The term filters known people at once through refresh(), while the server search waits for a
// pause. Until its answer comes, the people found by the last search stay listed.
void NewChat::typed() {
    const QString q = term();
    search_error.reset();
    const std::uint64_t generation = ++search_generation_;
    // Too short to search: dropping the task cancels a waiting search, and the results of the
    // longer term go with it.
    if (scalars(q) < kSearchFrom || !shell_) {
        search_task_.reset();
        found.clear();
        searching = false;
        refresh();
        return;
    }
    // A newer keystroke replaces the task, and with it this search's wait and its answer.
    search_task_ = std::make_unique<store::Task>();
    search_task_->after(*shell_->context().clock, kSearchWait, [this, q, generation] {
        if (!shell_)
            return;
        searching = true;
        refresh();
        // The answer is tied to the task's context, so it is dropped once a newer keystroke has
        // replaced the task. The generation is compared as well before anything is stored.
        shell_->store().find_people(q).then(
            search_task_->context(), [this, generation](store::Result<std::vector<store::Friend>> result) {
                if (generation != search_generation_)
                    return;
                searching = false;
                if (result)
                    found = std::move(*result);
                else
                    search_error = result.error();
                refresh();
            });
    });
    refresh();
}

// Opens the existing direct chat with this person, archived ones included, or hands over to the
// routes when there is none.
void NewChat::write(const QString &text) {
    const auto person = view_id(text);
    if (!person)
        return;
    // Once open, this entity is a child of the dialog, so close() may end its life. The shell is
    // copied first, and nothing after close() touches a member.
    QPointer<Shell> shell = shell_;
    close();
    if (!shell)
        return;
    for (const auto *list : {&shell->store().lists.chats, &shell->store().lists.archived})
        for (const auto &chat : *list)
            if (!chat.is_group && !chat.is_saved && chat.peer == *person) {
                shell->open_chat(chat.id);
                return;
            }
    shell->routes().write_to(*person);
}

// Enter acts only when exactly one person is listed; with none or several it does nothing, so it
// cannot pick someone by chance. Headings, the group row and the footnote do not count.
void NewChat::take_only() {
    const Line *only = nullptr;
    for (const auto &line : lines_.rows()) {
        if (line.kind != Line::Kind::Person)
            continue;
        if (only != nullptr)
            return;
        only = &line;
    }
    if (only == nullptr || step == Step::Name)
        return;
    // `only` points into the model's rows, which a refresh can change, so the id is taken out
    // before acting on it.
    const QString person = view_text(only->person);
    if (step == Step::Person)
        write(person);
    else
        toggle_id(person);
}

void NewChat::cancel() {
    close();
}

void NewChat::toggle(const store::Friend &person) {
    // The id is read first: `person` may be one of the picks themselves.
    const std::int64_t id = person.id;
    // The whole person is copied too, since the erase below may move or destroy the element
    // `person` refers to.
    store::Friend copy = person;
    // Nothing erased means the person was not picked, so they are added at the end. Removing
    // someone leaves the others in pick order.
    if (std::erase_if(picked, [id](const store::Friend &p) { return p.id == id; }) == 0)
        picked.push_back(std::move(copy));
}

void NewChat::toggle_id(const QString &text) {
    const auto id = view_id(text);
    if (!id)
        return;
    const std::int64_t person = *id;
    auto same = [person](const store::Friend &p) { return p.id == person; };
    // The picks are searched first, so a chip can be removed even when the current term hides that
    // person from the list.
    if (auto it = std::find_if(picked.begin(), picked.end(), same); it != picked.end()) {
        toggle(*it);
    } else {
        // This local copy keeps the found person alive during the toggle. An id found in neither
        // list changes nothing.
        const Shown now = shown();
        for (const auto *list : {&now.people, &now.global})
            if (auto at = std::find_if(list->begin(), list->end(), same); at != list->end()) {
                toggle(*at);
                break;
            }
    }
    refresh();
}

// The picks, the title and the photo are kept, so going back and forth loses only the search text
// and the last error.
void NewChat::go(Step to) {
    step = to;
    error.reset();
    if (to != Step::Name)
        query_->set_text(QString());
    // The step's field shows first, then takes the focus.
    refresh();
    (to == Step::Name ? title_ : query_)->focus();
}

// Adding to a group has a single step, so back closes the dialog. Leaving the name step is refused
// while a request is running, since its answer refers to what is shown there.
void NewChat::back() {
    if (group) {
        close();
    } else if (step == Step::Name) {
        if (!busy)
            go(Step::People);
    } else {
        go(Step::Person);
    }
}

// Adding to a group sends at once; a new group goes on to its name, and needs at least one person
// picked.
void NewChat::next() {
    if (group)
        add();
    else if (!picked.empty() && !busy)
        go(Step::Name);
}

void NewChat::create() {
    const QString title = title_->text().trimmed();
    if (title.isEmpty() || busy || !shell_)
        return;
    // This also sets `busy`, so a second Enter returns at the check above rather than sending
    // again.
    std::vector<std::int64_t> ids = sending();
    auto task = shell_->store().create_group(title, std::move(ids), request_id);
    // The answer is followed up by the shell, which outlives the dialog: the new group opens and its
    // photo goes up even when the dialog was closed meanwhile.
    QPointer<NewChat> self(this);
    QPointer<Shell> shell = shell_;
    std::optional<std::string> jpeg = photo ? std::optional(photo->jpeg) : std::nullopt;
    // The picks and the photo are captured by value because the dialog that holds them may be
    // closed when the answer comes.
    task.then(shell.data(), [self, shell, people = picked, jpeg](auto made) {
        // On success this closes the dialog, so everything below uses only the captured values.
        if (self)
            self->answered(made ? std::nullopt : std::optional(made.error()));
        if (!made)
            return;
        // The group can exist although some people were refused: it opens either way, and the
        // refused are named in a warning.
        const auto &[chat, refused] = *made;
        shell->open_chat(chat);
        if (jpeg)
            Photos::of(*shell).set_group_photo(chat, *jpeg);
        if (const QString names = refused_names(people, refused); !names.isEmpty())
            warn(*shell, store::text::tr("Группа создана"),
                 store::text::fill("Не удалось добавить: {a0}. Их настройки или блокировка не позволяют.",
                                   {{"a0", names.toStdString()}}));
    });
    refresh();
}

// Shared start of create() and add(): locks the dialog, clears the last error and returns the
// picked ids in pick order.
std::vector<std::int64_t> NewChat::sending() {
    busy = true;
    error.reset();
    std::vector<std::int64_t> ids;
    for (const auto &person : picked)
        ids.push_back(person.id);
    return ids;
}

// After success `busy` stays set while the dialog closes, so nothing more can be sent from it.
void NewChat::answered(const std::optional<QString> &failure) {
    if (!failure) {
        close();
        return;
    }
    // The dialog stays with everything picked and typed, for another try with the same request id.
    busy = false;
    error = failure;
    refresh();
}

void NewChat::add() {
    if (!group || picked.empty() || busy || !shell_)
        return;
    std::vector<std::int64_t> ids = sending();
    const std::int64_t chat = *group;
    QPointer<NewChat> self(this);
    QPointer<Shell> shell = shell_;
    // The callback belongs to the shell, not the dialog, so the member list is reloaded and
    // refusals are reported even if the dialog was closed meanwhile.
    shell_->store()
        .add_to_group(chat, std::move(ids))
        .then(shell.data(), [self, shell, chat, people = picked](auto refused) {
            if (self)
                self->answered(refused ? std::nullopt : std::optional(refused.error()));
            if (!refused)
                return;
            shell->store().start_members(chat, true);
            if (const QString names = refused_names(people, *refused); !names.isEmpty())
                warn(*shell, QString(),
                     store::text::fill("Не удалось добавить: {a0}. Их настройки, блокировка или "
                                       "удаление из группы не позволяют.",
                                       {{"a0", names.toStdString()}}));
        });
    refresh();
}

void NewChat::choose_photo() {
    // While a request runs the photo is fixed: create() has already taken its copy.
    if (busy || !shell_)
        return;
    // The file picker may outlast the dialog; a photo chosen after that is dropped.
    QPointer<NewChat> self(this);
    Photos::of(*shell_).pick(store::text::tr("Выбрать"), [self](Photo chosen) {
        if (!self)
            return;
        self->photo = std::move(chosen);
        self->refresh();
    });
}

QVariant NewChat::picture(const QString &key) const {
    if (key.isEmpty() || !shell_)
        return {};
    const QImage image = shell_->picture(key);
    return faces::view_image(image);
}

// Does nothing until open() has set `dialog`. Otherwise it closes the top dialog of the window,
// which also deletes this entity as the dialog's child.
void NewChat::close() {
    if (!dialog || !shell_)
        return;
    if (auto *root = ui::RootItem::of(shell_->window()))
        root->dialogs()->close_top();
}

Photos::Photos(Shell &shell) : QObject(&shell), shell_(shell) {}

Photos &Photos::of(Shell &shell) {
    return entity_of<Photos>(shell);
}

// The picking runs in three parts: the file dialog, decoding on a pool thread, and the result back
// on the UI thread. `chosen` is called only on success; without a file picker or a chosen file
// nothing happens.
void Photos::pick(const QString &prompt, std::function<void(Photo)> chosen) {
    const auto &pick_files = shell_.context().pick_files;
    if (!pick_files)
        return;
    QPointer<Photos> self(this);
    pick_files(prompt, ShellContext::Pick::Pictures, [self, chosen = std::move(chosen)](QStringList paths) {
        if (!self || paths.isEmpty())
            return;
        // Only the first path is used, whatever the number returned.
        const std::filesystem::path path = paths.front().toStdString();
        // Decoding and recompressing blocks: off the UI thread, back through this entity's guard.
        QThreadPool::globalInstance()->start([guard = self->life_.guard(), self, path, chosen] {
            // On this thread `self` is only carried along, not used; it is checked again once the
            // work is posted back.
            auto square = portrait::square(path);
            // The preview comes from the program's one picture decoder, like every picture it shows.
            QImage preview;
            // A preview that cannot be decoded becomes an empty image and does not fail the pick,
            // as the square picture is what gets uploaded.
            if (square)
                preview = pictures::decode(*square, 256).value_or(QImage());
            guard->post([self, chosen, square = std::move(square), preview = std::move(preview)]() mutable {
                if (!self)
                    return;
                if (!square)
                    self->shell_.on_failure(square.error());
                else
                    chosen(Photo{std::move(*square), std::move(preview)});
            });
        });
    });
}

void Photos::set_group_photo(std::int64_t chat, std::optional<std::string> jpeg) {
    done(shell_.store().set_photo_of(chat, std::move(jpeg), false));
}

// Success needs no message here, so only a failure is passed on. The callback is tied to this
// entity, a child of the shell, and so outlives the dialog that asked.
void Photos::done(store::Answer<store::Ack> task) {
    task.then(this, [this](store::Ack ack) {
        if (!ack)
            shell_.on_failure(ack.error());
    });
}

void open(Shell &shell, std::optional<std::int64_t> group, std::set<std::int64_t> members) {
    auto *root = ui::RootItem::of(shell.window());
    QQmlEngine *engine = root != nullptr ? qmlEngine(root) : nullptr;
    if (engine == nullptr)
        return;
    // The lists fill in once the friends arrive.
    if (!shell.store().friends)
        shell.store().load_friends();
    // Until the dialog exists this pointer is the sole owner, so the early return below frees the
    // entity along with the component it is parent to.
    auto state = std::make_unique<NewChat>(shell);
    // The constructor has already filled the rows for the first step, so they are rebuilt once the
    // group, its members and the step are set.
    if (group) {
        state->group = group;
        state->members = std::move(members);
        state->step = new_chat::Step::People;
        state->refresh();
    }
    // The object is handed to QML without a parent; without this the QML engine could take
    // ownership and collect it while C++ still uses it.
    QQmlEngine::setObjectOwnership(state.get(), QQmlEngine::CppOwnership);
    auto *component = new QQmlComponent(
        engine, QUrl(QStringLiteral("qrc:/qt/qml/Wemb/Shell/Newchat/NewChatDialog.qml")), state.get());
    QObject *dialog =
        root->dialogs()->open(component, {{QStringLiteral("newChat"), QVariant::fromValue(state.get())}});
    if (dialog == nullptr)
        return;
    // Closing the dialog drops everything typed, picked or found.
    state->dialog = dialog;
    // Ownership passes to the dialog before the unique pointer lets go, so there is always one
    // owner.
    state->setParent(dialog);
    state.release()->query()->focus();
}

} // namespace wemb::shell::new_chat
