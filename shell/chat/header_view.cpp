#include "shell/chat/header_view.hpp"

#include "model/store_text.hpp"
#include "shell/entity.hpp"
#include "shell/faces.hpp"
#include "shell/ids.hpp"
#include "shell/shell.hpp"
#include "shell/threads/threads.hpp"

namespace wemb::shell::chat {

HeaderView::HeaderView(Shell &shell) : ColumnPart(shell, QStringLiteral("chat-header-view")) {}

HeaderView &HeaderView::of(Shell &shell) {
    return entity_of<HeaderView>(shell);
}

HeaderPlan HeaderView::header_plan(std::int64_t chat) const {
    const store::Chat *r = column().row(chat);
    if (!r)
        return {};
    HeaderInput in;
    in.typing = shell_->store().typing_line(*r);
    in.show_members = r->is_group;
    in.calls_available = hooks().calls_available && hooks().calls_available();
    in.rooms_available = in.calls_available && bool(hooks().enter_room);
    in.shared_open = shell_->shared_shown;
    in.search_open = shell_->search_shown;
    HeaderPlan plan = chat::header_plan(*r, in, text::LocalTime::of(column().now()));
    // Until the group views bring the group's own menu, a group's header opens the chat's menu.
    if (plan.menu == HeaderPlan::GroupMenu && !hooks().group_menu) {
        plan.menu = HeaderPlan::PeerMenu;
        plan.menu_label = store::text::tr("Ещё");
    }
    return plan;
}

HeaderPlan HeaderView::header(const QString &chat, quint64 revision) const {
    const auto chat_id = view_id(chat);
    return chat_id ? header(*chat_id, revision) : HeaderPlan();
}

HeaderPlan HeaderView::header(std::int64_t chat, quint64) const {
    return header_plan(chat);
}

QVariant HeaderView::face(const QString &chat, quint64 revision) const {
    const auto chat_id = view_id(chat);
    return chat_id ? face(*chat_id, revision) : QVariant();
}

QVariant HeaderView::face(std::int64_t chat, quint64) const {
    const store::Chat *r = column().row(chat);
    if (!r)
        return {};
    const QImage image = shell_->chat_face(*r);
    return faces::view_image(image);
}

QString HeaderView::search_label(quint64) const {
    return chat::search_label(shell_->search_shown);
}

bool HeaderView::search_open(quint64) const {
    return shell_->search_shown;
}

QVariantMap HeaderView::threads(const QString &section, quint64 revision) const {
    const auto section_id = view_id(section);
    return section_id ? threads(*section_id, revision) : QVariantMap();
}

QVariantMap HeaderView::threads(std::int64_t section, quint64) const {
    const store::Store &s = shell_->store();
    const store::Section *sec = column().section(section);
    const bool shown = sec && sec->kind == store::SectionKind::Text && s.lists.connection.has("threads");
    const bool open = s.thread_list && s.thread_list->chat == section;
    return {{QStringLiteral("shown"), shown},
            {QStringLiteral("open"), open},
            {QStringLiteral("label"), open ? store::text::tr("Скрыть ветки") : store::text::tr("Ветки")}};
}

// --- Handlers --------------------------------------------------------------------------------------

void HeaderView::search_button(bool open) {
    if (open)
        shell_->close_search();
    else
        shell_->open_search();
}

void HeaderView::threads_toggle(const QString &section) {
    if (const auto id = view_id(section))
        threads_toggle(*id);
}

void HeaderView::threads_toggle(std::int64_t section) {
    const store::Store &s = shell_->store();
    threads::Threads::of(*shell_).threads_button(section, s.thread_list && s.thread_list->chat == section);
}

void HeaderView::shared_button(const QString &chat, bool open) {
    if (const auto id = view_id(chat))
        shared_button(*id, open);
}

void HeaderView::shared_button(std::int64_t chat, bool open) {
    // The members and person columns give way to the shared one.
    if (!open) {
        shell_->members_shown = false;
        shell_->peer_shown = false;
    }
    threads::Threads::of(*shell_).shared_button(chat, open);
}

void HeaderView::members_toggle(const QString &chat) {
    if (const auto id = view_id(chat))
        members_toggle(*id);
}

void HeaderView::members_toggle(std::int64_t chat) {
    if (hooks().members_toggle)
        hooks().members_toggle(chat);
    // A thread or the thread list over the members gives way once they are asked for.
    if (shell_->members_shown && shell_->layout().column != Column::Members) {
        auto &threads = threads::Threads::of(*shell_);
        if (shell_->store().thread && shell_->store().thread->chat == chat)
            threads.close_thread();
        if (shell_->store().thread_list && shell_->store().thread_list->chat == chat)
            threads.close_threads();
    }
}

void HeaderView::call(const QString &chat, bool video) {
    if (const auto id = view_id(chat))
        call(*id, video);
}

void HeaderView::call(std::int64_t chat, bool video) {
    const store::Chat *r = column().row(chat);
    if (!r)
        return;
    if (r->is_group) {
        if (hooks().enter_room)
            hooks().enter_room(chat, r->name);
    } else if (hooks().start_call) {
        hooks().start_call(*r, video);
    }
}

void HeaderView::group_menu(const QString &chat) {
    if (const auto id = view_id(chat))
        group_menu(*id);
}

void HeaderView::group_menu(std::int64_t chat) {
    if (const store::Chat *r = column().row(chat); r && hooks().group_menu)
        hooks().group_menu(*r);
}

HeaderView *ChatHeaderDoor::of(QObject *shell) const {
    return entity_for_qml(shell, &HeaderView::of);
}

} // namespace wemb::shell::chat
