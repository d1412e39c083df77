#include "shell/chat/column_view.hpp"
#include "shell/chat/recording.hpp"
#include "shell/threads/threads.hpp"

#include "model/store_text.hpp"
#include "shell/calls/calls.hpp"
#include "shell/calls/rooms.hpp"
#include "shell/chat/composer.hpp"
#include "shell/entity.hpp"
#include "shell/groups/groups.hpp"
#include "shell/polls/poll_form.hpp"
#include "shell/shell.hpp"
#include "shell/sidebar/sidebar.hpp"
#include "shell/stickers/panel.hpp"
#include "ui/motion.hpp"
#include "ui/root.hpp"
#include "ui/theme.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QUrl>

#include <ctime>

namespace wemb::shell::chat {

using namespace std::chrono_literals;

Paste paste_of(const QMimeData &data) {
    Paste out;
    if (data.hasUrls()) {
        for (const QUrl &url : data.urls())
            if (url.isLocalFile())
                out.paths.push_back(url.toLocalFile());
        if (!out.paths.isEmpty())
            return out;
    }
    // The first picture that is not a vector drawing, in the clipboard's own order of formats.
    for (const QString &format : data.formats()) {
        if (!format.startsWith(QLatin1String("image/")) || format.startsWith(QLatin1String("image/svg")))
            continue;
        out.image = data.data(format);
        if (!out.image.isEmpty())
            return out;
    }
    return out;
}

ChatView::ChatView(Shell &shell) : ui::Entity(&shell), shell_(&shell) {
    setObjectName(QStringLiteral("chat-view"));
    hooks.now = [] { return static_cast<std::uint32_t>(std::time(nullptr)); };
    hooks.calls_available = [this] { return call::Calls::of(*shell_).hooks.available(); };
    hooks.start_call = [this](const store::Chat &chat, bool video) {
        call::Calls::of(*shell_).start_call(chat, video);
    };
    // A group's video chat is a voice room of the group, open to speaking and video.
    hooks.enter_room = [this](std::int64_t chat, const QString &title) {
        voice::Rooms::of(*shell_).enter(chat, title, true, true);
    };
    // The attachment and scheduling views are the shell's own.
    hooks.choose_files = [this](std::int64_t) { composer::Composer::of(*shell_).choose_files(); };
    hooks.show_scheduled = [this](std::int64_t chat) { shell_->show_scheduled(chat); };
    hooks.pasted = [this](QByteArray bytes) { composer::Composer::of(*shell_).pasted(bytes); };
    hooks.new_poll = [this](std::int64_t chat) { polls::ask_new_poll(*shell_, chat); };
    hooks.stickers = [this](std::int64_t) { sticker_panel::Panel::of(*shell_).set_open(true); };
    hooks.record = [this](std::int64_t chat) { voice_message::VoiceFlow::of(*shell_).start_recording(chat); };
    hooks.group_menu = [this](const store::Chat &chat) { shell_->group_menu(chat); };
    hooks.members_toggle = [this](std::int64_t id) { group::Groups::of(*shell_).toggle_members(id); };
    connect(&shell, &ui::Entity::changed, this, [this] { notify(); });
    hold_.setSingleShot(true);
    connect(&hold_, &QTimer::timeout, this, [this] { notify(); });
}

ChatView::~ChatView() = default;

ChatView &ChatView::of(Shell &shell) {
    return entity_of<ChatView>(shell);
}

std::uint32_t ChatView::now() const {
    return hooks.now ? hooks.now() : static_cast<std::uint32_t>(std::time(nullptr));
}

const store::Chat *ChatView::row(std::int64_t chat) const {
    return shell_->store().lists.find_chat(chat);
}

const store::Section *ChatView::section(std::int64_t chat) const {
    const auto &community = shell_->store().community;
    return community ? community->section(chat) : nullptr;
}

// --- Plans -----------------------------------------------------------------------------------------

ColumnPlan ChatView::column_plan(std::int64_t chat, double width) {
    const store::Store &s = shell_->store();
    ColumnInput in;
    in.chat = row(chat);
    in.section = section(chat);
    in.community = s.community ? &*s.community : nullptr;
    in.timeline_empty = timeline_empty(s.lists, chat);
    in.selecting = shell_->selection.has_value();
    in.width = width;
    ColumnPlan plan = chat::column_plan(in, text::LocalTime::of(now()));
    read_only(plan.restriction);
    return plan;
}

qint64 ChatView::drawn(qint64 chat, quint64) {
    const store::Store &s = shell_->store();
    const bool coming = s.core && s.open_chat == chat && s.lists.history_chat != chat;
    if (drawn_ && *drawn_ != chat && coming) {
        if (holding_ != chat) {
            holding_ = chat;
            hold_.start(hold);
        }
        if (hold_.isActive())
            return *drawn_;
    }
    drawn_ = chat;
    holding_.reset();
    hold_.stop();
    return chat;
}

void ChatView::forget_drawn() {
    drawn_.reset();
    holding_.reset();
    hold_.stop();
}

HeaderPlan ChatView::header_plan(std::int64_t chat, double width) const {
    const store::Chat *r = row(chat);
    if (!r)
        return {};
    HeaderInput in;
    in.typing = shell_->store().typing_line(*r);
    in.show_members = r->is_group && width >= kWide;
    in.calls_available = hooks.calls_available && hooks.calls_available();
    in.rooms_available = in.calls_available && bool(hooks.enter_room);
    in.shared_open = shell_->shared_shown;
    in.search_open = shell_->search_shown;
    HeaderPlan plan = chat::header_plan(*r, in, text::LocalTime::of(now()));
    // Until the group views bring the group's own menu, a group's header opens the chat's menu.
    if (plan.menu == u"group" && !hooks.group_menu) {
        plan.menu = QStringLiteral("peer");
        plan.menu_label = store::text::tr("Ещё");
    }
    return plan;
}

ComposerPlan ChatView::composer_plan(std::int64_t chat) const {
    ComposerInput in;
    in.text = shell_->composer()->text();
    in.tray = composer::Composer::of(*shell_).tray().size();
    in.editing = std::holds_alternative<Edit>(composer::Composer::of(*shell_).composing());
    in.row = row(chat);
    in.connection = &shell_->store().lists.connection;
    in.recording = recording;
    in.chat = chat;
    in.motion = ui::motion::on() && shell_->animations();
    ComposerPlan plan = chat::composer_plan(in);
    // A button whose view this window lacks is not shown.
    plan.poll = plan.poll && hooks.new_poll;
    plan.stickers = plan.stickers && hooks.stickers;
    plan.record = plan.record && hooks.record;
    return plan;
}

QVariant ChatView::column(qint64 chat, double width, quint64) {
    return QVariant::fromValue(column_plan(chat, width));
}

QVariant ChatView::header(qint64 chat, double width, quint64) const {
    return QVariant::fromValue(header_plan(chat, width));
}

QVariant ChatView::pin(qint64 chat, quint64) const {
    const store::Chat *r = row(chat);
    return QVariant::fromValue(r ? pin_plan(*r, shell_->store().pins) : PinPlan{});
}

QVariant ChatView::jump(qint64 chat, quint64) const {
    const store::Store &s = shell_->store();
    return QVariant::fromValue(jump_plan(row(chat), s.scrolled_away, s.mention_cache));
}

QVariant ChatView::composer(qint64 chat, quint64) const {
    return QVariant::fromValue(composer_plan(chat));
}

QVariant ChatView::composing(quint64) const {
    return QVariant::fromValue(composing_plan(composer::Composer::of(*shell_).composing()));
}

QVariantList ChatView::mentions(quint64) const {
    const auto &community = shell_->store().community;
    QVariantList out;
    const auto &palette = ui::Theme::instance().colors()->value();
    for (auto r :
         mention_rows(composer::Composer::of(*shell_).mention_matches(), community ? &*community : nullptr)) {
        r.dot = r.color >= 0 ? palette.people[std::size_t(r.color)] : palette.text_muted;
        out.push_back(QVariant::fromValue(r));
    }
    return out;
}

QVariant ChatView::link(qint64 chat, quint64) const {
    return QVariant::fromValue(link_plan(shell_->store().composer_link, chat));
}

QVariant ChatView::empty(qint64 chat, quint64) const {
    return QVariant::fromValue(empty_plan(row(chat)));
}

QString ChatView::search_label(quint64) const {
    return chat::search_label(shell_->search_shown);
}

bool ChatView::search_open(quint64) const {
    return shell_->search_shown;
}

QVariantMap ChatView::threads(qint64 section, quint64) const {
    const store::Store &s = shell_->store();
    const store::Section *sec = this->section(section);
    const bool shown = sec && sec->kind == store::SectionKind::Text && s.lists.connection.has("threads");
    const bool open = s.thread_list && s.thread_list->chat == section;
    return {{QStringLiteral("shown"), shown},
            {QStringLiteral("open"), open},
            {QStringLiteral("label"), open ? store::text::tr("Скрыть ветки") : store::text::tr("Ветки")}};
}

QVariantList ChatView::tray(quint64) const {
    QVariantList out;
    for (const auto &item : composer::Composer::of(*shell_).tray()) {
        QString name = QString::fromStdString(item.upload_id);
        const auto meta = nlohmann::json::parse(item.meta, nullptr, false);
        if (meta.is_object() && meta.contains("name") && meta["name"].is_string())
            name = QString::fromStdString(meta["name"].get<std::string>());
        out.push_back(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("photo"), item.photo}});
    }
    return out;
}

QVariant ChatView::face(qint64 chat, quint64) const {
    const store::Chat *r = row(chat);
    if (!r)
        return {};
    const QImage image = shell_->chat_face(*r);
    return image.isNull() ? QVariant() : QVariant(image);
}

QVariant ChatView::person(const QString &account, quint64) const {
    if (account.isEmpty())
        return {};
    const QImage image = shell_->person_face(account);
    return image.isNull() ? QVariant() : QVariant(image);
}

void ChatView::read_only(const std::optional<Restriction> &restriction) {
    if (!restriction || !restriction->until || read_only_until == restriction->until)
        return;
    const std::uint32_t t = *restriction->until;
    read_only_until = t;
    const std::int64_t left = std::max<std::int64_t>(0, std::int64_t(t) - std::int64_t(now()));
    QPointer<Shell> shell(shell_);
    shell_->context().clock->after(std::chrono::seconds(left + 1), this, [shell] {
        if (shell)
            shell->repaint();
    });
}

// --- Handlers --------------------------------------------------------------------------------------

void ChatView::down_button() {
    shell_->store().go_to_end();
}

void ChatView::mention_button(qint64 chat) {
    shell_->store().next_mention(chat);
}

void ChatView::search_button(bool open) {
    if (open)
        shell_->close_search();
    else
        shell_->open_search();
}

void ChatView::pin_clicked(qint64 chat) {
    threads::Threads::of(*shell_).pin_bar_clicked(chat);
}

void ChatView::unpin(qint64 chat) {
    threads::Threads::of(*shell_).pin_bar_unpin(chat);
}

void ChatView::threads_toggle(qint64 section) {
    const store::Store &s = shell_->store();
    threads::Threads::of(*shell_).threads_button(section, s.thread_list && s.thread_list->chat == section);
}

void ChatView::shared_button(qint64 chat, bool open) {
    // The members and person columns give way to the shared one.
    if (!open) {
        shell_->members_shown = false;
        shell_->peer_shown = false;
    }
    threads::Threads::of(*shell_).shared_button(chat, open);
}

void ChatView::members_toggle(qint64 chat) {
    if (hooks.members_toggle)
        hooks.members_toggle(chat);
}

void ChatView::call(qint64 chat, bool video) {
    const store::Chat *r = row(chat);
    if (!r)
        return;
    if (r->is_group) {
        if (hooks.enter_room)
            hooks.enter_room(chat, r->name);
    } else if (hooks.start_call) {
        hooks.start_call(*r, video);
    }
}

void ChatView::group_menu(qint64 chat) {
    if (const store::Chat *r = row(chat); r && hooks.group_menu)
        hooks.group_menu(*r);
}

void ChatView::unblock(qint64 chat) {
    const store::Chat *r = row(chat);
    if (!r)
        return;
    sidebar::Sidebar::of(*shell_).ask_block(r->peer.value_or(r->peer_or_id), r->name, false);
}

void ChatView::cancel_composing() {
    composer::Composer::of(*shell_).cancel_composing();
}

void ChatView::link_close() {
    store::Store &s = shell_->store();
    if (s.composer_link)
        s.composer_link->dismissed = true;
    shell_->repaint();
}

void ChatView::remove_tray(int index) {
    auto &tray = composer::Composer::of(*shell_).tray();
    if (index < 0 || std::size_t(index) >= tray.size())
        return;
    tray.erase(tray.begin() + index);
    shell_->repaint();
}

void ChatView::attach_clicked(qint64 chat) {
    if (hooks.choose_files)
        hooks.choose_files(chat);
}

void ChatView::poll_clicked(qint64 chat) {
    if (hooks.new_poll)
        hooks.new_poll(chat);
}

void ChatView::scheduled_clicked(qint64 chat) {
    if (hooks.show_scheduled)
        hooks.show_scheduled(chat);
}

void ChatView::stickers_clicked(qint64 chat) {
    if (hooks.stickers)
        hooks.stickers(chat);
}

QObject *ChatView::voice() const {
    auto *flow = &voice_message::VoiceFlow::of(*shell_);
    QQmlEngine::setObjectOwnership(flow, QQmlEngine::CppOwnership);
    return flow;
}

void ChatView::record_clicked(qint64 chat) {
    // While a recording runs for another chat the click does nothing more.
    if (!recording && hooks.record)
        hooks.record(chat);
}

void ChatView::send_clicked(qint64 chat) {
    if (composer_plan(chat).has_content)
        composer::Composer::of(*shell_).send_with(chat, false);
}

void ChatView::dropped(qint64 chat, const QList<QUrl> &urls) {
    if (!column_plan(chat, 0).may_write)
        return;
    QStringList paths;
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile());
    if (!paths.isEmpty())
        composer::Composer::of(*shell_).attach(std::move(paths));
}

bool ChatView::paste() {
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && paste_from(*data);
}

bool ChatView::paste_from(const QMimeData &data) {
    Paste taken = paste_of(data);
    if (!taken.paths.isEmpty()) {
        composer::Composer::of(*shell_).attach(std::move(taken.paths));
        return true;
    }
    if (!taken.image.isEmpty() && hooks.pasted) {
        hooks.pasted(std::move(taken.image));
        return true;
    }
    return false;
}

// --- Rules -----------------------------------------------------------------------------------------

void ChatView::show_rules(const QString &rules) {
    auto *root = ui::RootItem::of(shell_->window());
    QQmlEngine *engine = root != nullptr ? qmlEngine(root) : nullptr;
    if (engine == nullptr)
        return;
    if (!rules_dialog_)
        rules_dialog_ = std::make_unique<QQmlComponent>(
            engine, QUrl(QStringLiteral("qrc:/qt/qml/Wemb/Shell/chat/RulesDialog.qml")));
    root->dialogs()->open(rules_dialog_.get(), {{QStringLiteral("view"), QVariant::fromValue(this)},
                                                {QStringLiteral("lines"), chat::rules_lines(rules)}});
}

void ChatView::accept_rules(QObject *dialog) {
    QPointer<QObject> target(dialog);
    QPointer<Shell> shell(shell_);
    shell_->store().accept_rules().then(this, [target, shell](store::Ack ack) {
        if (!target || !shell)
            return;
        if (!ack) {
            target->setProperty("failure", ack.error());
            return;
        }
        auto *root = ui::RootItem::of(shell->window());
        if (root && root->dialogs()->top() == target)
            root->dialogs()->close_top();
    });
}

void ChatView::rules_cancel() {
    if (auto *root = ui::RootItem::of(shell_->window()))
        root->dialogs()->close_top();
}

ChatView *ChatViews::of(QObject *shell) const {
    return entity_for_qml(shell, &ChatView::of);
}

} // namespace wemb::shell::chat
