#include "shell/chat/column_view.hpp"

#include "shell/calls/calls.hpp"
#include "shell/calls/rooms.hpp"
#include "shell/chat/recording.hpp"
#include "shell/composer/composer.hpp"
#include "shell/entity.hpp"
#include "shell/faces.hpp"
#include "shell/groups/groups.hpp"
#include "shell/ids.hpp"
#include "shell/polls/poll_form.hpp"
#include "shell/schedule/schedule.hpp"
#include "shell/shell.hpp"
#include "shell/stickers/panel.hpp"

#include <QUrl>

#include <ctime>

namespace wemb::shell::chat {

ColumnPart::ColumnPart(Shell &shell, const QString &name) : ui::Entity(&shell), shell_(&shell) {
    setObjectName(name);
    connect(&shell, &ui::Entity::changed, this, [this] { notify(); });
}

ChatView &ColumnPart::column() const {
    return ChatView::of(*shell_);
}

const Hooks &ColumnPart::hooks() const {
    return column().hooks;
}

ChatView::ChatView(Shell &shell) : ColumnPart(shell, QStringLiteral("chat-view")) {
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
    hooks.show_scheduled = [this](std::int64_t chat) {
        scheduled::Scheduling::of(*shell_).show_scheduled(chat);
    };
    hooks.pasted = [this](QByteArray bytes) { composer::Composer::of(*shell_).pasted(bytes); };
    hooks.new_poll = [this](std::int64_t chat) { polls::ask_new_poll(*shell_, chat); };
    hooks.stickers = [this](std::int64_t) { sticker_panel::Panel::of(*shell_).open_for(false); };
    hooks.record = [this](std::int64_t chat) { voice_message::VoiceFlow::of(*shell_).start_recording(chat); };
    hooks.group_menu = [this](const store::Chat &chat) { group::Groups::of(*shell_).open_menu(chat); };
    hooks.members_toggle = [this](std::int64_t id) { group::Groups::of(*shell_).toggle_members(id); };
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

ColumnPlan ChatView::column_plan(std::int64_t chat) {
    const store::Store &s = shell_->store();
    ColumnInput in;
    in.chat = row(chat);
    in.section = section(chat);
    in.community = s.community ? &*s.community : nullptr;
    in.timeline_empty = timeline_empty(s.lists, chat);
    in.history_coming = s.core && s.lists.history_chat != chat;
    in.busy = busy(chat);
    in.selecting = shell_->selection.has_value();
    ColumnPlan plan = chat::column_plan(in, text::LocalTime::of(now()));
    read_only(plan.restriction);
    return plan;
}

QString ChatView::drawn(const QString &chat, quint64 revision) {
    const auto chat_id = view_id(chat);
    return chat_id ? view_text(drawn(*chat_id, revision)) : QString();
}

std::int64_t ChatView::drawn(std::int64_t chat, quint64) {
    const store::Store &s = shell_->store();
    const bool coming = s.core && s.open_chat == chat && s.lists.history_chat != chat;
    if (!coming) {
        drawn_ = chat;
        holding_.reset();
        hold_.stop();
        return chat;
    }
    // The wait runs from the opening whether or not a chat was drawn before: rows the database holds come
    // well within it, and only a longer wait shows the busy mark.
    if (holding_ != chat) {
        holding_ = chat;
        hold_.start(hold);
    }
    if (hold_.isActive() && drawn_ && *drawn_ != chat)
        return *drawn_;
    drawn_ = chat;
    return chat;
}

bool ChatView::busy(std::int64_t chat) const {
    return !(holding_ == chat && hold_.isActive());
}

void ChatView::forget_drawn() {
    drawn_.reset();
    holding_.reset();
    hold_.stop();
}

ColumnPlan ChatView::column(const QString &chat, quint64 revision) {
    const auto chat_id = view_id(chat);
    return chat_id ? column(*chat_id, revision) : ColumnPlan();
}

ColumnPlan ChatView::column(std::int64_t chat, quint64) {
    return column_plan(chat);
}

EmptyPlan ChatView::empty(const QString &chat, quint64 revision) const {
    const auto chat_id = view_id(chat);
    return chat_id ? empty(*chat_id, revision) : EmptyPlan();
}

EmptyPlan ChatView::empty(std::int64_t chat, quint64) const {
    return empty_plan(row(chat));
}

QVariant ChatView::person(const QString &account, quint64) const {
    if (account.isEmpty())
        return {};
    const QImage image = shell_->person_face(account);
    return faces::view_image(image);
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

void ChatView::dropped(const QString &chat, const QList<QUrl> &urls) {
    if (const auto id = view_id(chat))
        dropped(*id, urls);
}

void ChatView::dropped(std::int64_t chat, const QList<QUrl> &urls) {
    if (!column_plan(chat).may_write)
        return;
    QStringList paths;
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile());
    if (!paths.isEmpty())
        composer::Composer::of(*shell_).attach(std::move(paths));
}

ChatView *ChatViews::of(QObject *shell) const {
    return entity_for_qml(shell, &ChatView::of);
}

} // namespace wemb::shell::chat
