#include "shell/newchat/newchat.hpp"

#include "model/store.hpp"
#include "model/store_text.hpp"
#include "shell/shell.hpp"
#include "ui/root.hpp"

#include <QQmlComponent>
#include <QQmlEngine>

#include <algorithm>
#include <unordered_set>

namespace wemb::shell::new_chat {

using namespace std::chrono_literals;

namespace {

constexpr auto kSearchWait = 300ms;

QString without_at(QString text) {
    qsizetype n = 0;
    while (n < text.size() && text[n] == u'@')
        ++n;
    return text.mid(n);
}

void add_known(std::vector<store::Friend> &out, std::unordered_set<std::int64_t> &seen, store::Friend person,
               std::optional<std::int64_t> me, const std::set<std::int64_t> &members) {
    if ((me && person.id == *me) || members.contains(person.id) || !seen.insert(person.id).second)
        return;
    out.push_back(std::move(person));
}

} // namespace

QString term(const QString &text) {
    return text.trimmed().toLower();
}

qsizetype scalars(const QString &text) {
    return text.toUcs4().size();
}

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
            if (chat.is_group || chat.is_saved || !chat.peer)
                continue;
            store::Friend person;
            person.id = *chat.peer;
            person.name = chat.name;
            person.username = chat.username;
            person.mobile_account_id = chat.mobile_account_id;
            add_known(out, seen, std::move(person), me, members);
        }
    std::stable_sort(out.begin(), out.end(), [](const store::Friend &a, const store::Friend &b) {
        return without_at(a.name).toLower().toUtf8() < without_at(b.name).toLower().toUtf8();
    });
    return out;
}

Shown shown(const std::vector<store::Friend> &known, const std::vector<store::Friend> &found,
            const QString &term, std::optional<std::int64_t> me, const std::set<std::int64_t> &members) {
    const QString bare = without_at(term);
    Shown out;
    for (const auto &person : known) {
        const bool match = term.isEmpty() || person.name.toLower().contains(term) ||
                           (person.username && !bare.isEmpty() && person.username->toLower().contains(bare));
        if (match)
            out.people.push_back(person);
    }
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

QString footnote(bool searching, const std::optional<QString> &search_error, bool nothing_shown,
                 bool no_global, const QString &term) {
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

QString subtitle(const store::Friend &person) {
    if (!person.username)
        return {};
    const QString text = QLatin1Char('@') + *person.username;
    return text == person.name ? QString() : text;
}

std::vector<Line> lines(const Shown &shown, const QString &footnote) {
    std::vector<Line> out;
    auto people = [&](const std::vector<store::Friend> &list, const QString &heading, const QString &prefix) {
        if (list.empty())
            return;
        out.push_back({Line::Kind::Heading, QStringLiteral("heading-") + prefix, heading, {}, 0, {}});
        for (const auto &person : list)
            out.push_back({Line::Kind::Person, prefix + QLatin1Char('-') + QString::number(person.id),
                           person.name, subtitle(person), person.id,
                           store::person_key(person.mobile_account_id).value_or(QString())});
    };
    people(shown.people, store::text::tr("Друзья и собеседники"), QStringLiteral("write"));
    people(shown.global, store::text::tr("Глобальный поиск"), QStringLiteral("write-found"));
    if (!footnote.isEmpty())
        out.push_back({Line::Kind::Footnote, QStringLiteral("new-chat-footnote"), footnote, {}, 0, {}});
    return out;
}

// --- The entity ----------------------------------------------------------------------------------

NewChat::NewChat(Shell &shell, QObject *parent)
    : QObject(parent), shell_(&shell), query_(std::make_unique<TextInput>(false)),
      lines_({{"kind", [](const Line &l) { return QVariant(int(l.kind)); }},
              {"key", [](const Line &l) { return QVariant(l.id); }},
              {"label", [](const Line &l) { return QVariant(l.text); }},
              {"subtitle", [](const Line &l) { return QVariant(l.subtitle); }},
              {"person", [](const Line &l) { return QVariant::fromValue<qint64>(l.person); }},
              {"photo", [](const Line &l) { return QVariant(l.photo); }}}) {
    query_->set_placeholder(store::text::tr("Имя или @username"));
    connect(query_.get(), &TextInput::changed_by_user, this, &NewChat::typed);
    connect(&shell.store(), &store::Store::changed, this, &NewChat::refresh);
    refresh();
}

NewChat::~NewChat() = default;

QString NewChat::term() const {
    return new_chat::term(query_->text());
}

Shown NewChat::shown() const {
    if (!shell_)
        return {};
    const store::Store &store = shell_->store();
    const auto me = store.lists.connection.user_id;
    return new_chat::shown(known(store.friends, store.lists.chats, store.lists.archived, me), found, term(),
                           me);
}

void NewChat::refresh() {
    const Shown now = shown();
    const QString note = footnote(searching, search_error, now.people.empty() && now.global.empty(),
                                  now.global.empty(), term());
    if (auto batch =
            wemb_store::diff::changes(lines_.rows(), lines(now, note), [](const Line &l) { return l.id; }))
        lines_.apply(*batch);
    ++revision_;
    Q_EMIT changed();
}

void NewChat::typed() {
    const QString q = term();
    search_error.reset();
    const std::uint64_t generation = ++search_generation_;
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

void NewChat::write(qint64 person) {
    QPointer<Shell> shell = shell_;
    close();
    if (!shell)
        return;
    for (const auto *list : {&shell->store().lists.chats, &shell->store().lists.archived})
        for (const auto &chat : *list)
            if (!chat.is_group && !chat.is_saved && chat.peer == person) {
                shell->open_chat(chat.id);
                return;
            }
    shell->write_to(person);
}

void NewChat::cancel() {
    close();
}

QVariant NewChat::picture(const QString &key) const {
    if (key.isEmpty() || !shell_)
        return {};
    const QImage image = shell_->picture(key);
    return image.isNull() ? QVariant() : QVariant(image);
}

void NewChat::close() {
    if (!dialog || !shell_)
        return;
    if (auto *root = ui::RootItem::of(shell_->window()))
        root->dialogs()->close_top();
}

} // namespace wemb::shell::new_chat

namespace wemb::shell {

void Shell::ask_new_chat() {
    auto *root = ui::RootItem::of(window());
    QQmlEngine *engine = root != nullptr ? qmlEngine(root) : nullptr;
    if (engine == nullptr)
        return;
    // The lists fill in once the friends arrive.
    if (!store_->friends)
        store_->load_friends();
    auto state = std::make_unique<new_chat::NewChat>(*this);
    QQmlEngine::setObjectOwnership(state.get(), QQmlEngine::CppOwnership);
    auto *component = new QQmlComponent(
        engine, QUrl(QStringLiteral("qrc:/qt/qml/Wemb/Shell/newchat/NewChatDialog.qml")), state.get());
    QObject *dialog =
        root->dialogs()->open(component, {{QStringLiteral("newChat"), QVariant::fromValue(state.get())}});
    if (dialog == nullptr)
        return;
    // Closing the dialog drops everything typed or found.
    state->dialog = dialog;
    state->setParent(dialog);
    state.release()->query()->focus();
}

} // namespace wemb::shell
