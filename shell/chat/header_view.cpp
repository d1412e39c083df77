#include "shell/chat/header_view.hpp"

#include "model/store_text.hpp"
#include "shell/entity.hpp"
#include "shell/shell.hpp"
#include "shell/threads/threads.hpp"

namespace wemb::shell::chat {

HeaderView::HeaderView(Shell &shell) : ColumnPart(shell, QStringLiteral("chat-header-view")) {}

HeaderView &HeaderView::of(Shell &shell) {
    return entity_of<HeaderView>(shell);
}

HeaderPlan HeaderView::header_plan(std::int64_t chat, double width) const {
    const store::Chat *r = column().row(chat);
    if (!r)
        return {};
    HeaderInput in;
    in.typing = shell_->store().typing_line(*r);
    in.show_members = r->is_group && width >= kWide;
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

HeaderPlan HeaderView::header(qint64 chat, double width, quint64) const {
    return header_plan(chat, width);
}

QVariant HeaderView::face(qint64 chat, quint64) const {
    const store::Chat *r = column().row(chat);
    if (!r)
        return {};
    const QImage image = shell_->chat_face(*r);
    return image.isNull() ? QVariant() : QVariant(image);
}

QString HeaderView::search_label(quint64) const {
    return chat::search_label(shell_->search_shown);
}

bool HeaderView::search_open(quint64) const {
    return shell_->search_shown;
}

QVariantMap HeaderView::threads(qint64 section, quint64) const {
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

void HeaderView::threads_toggle(qint64 section) {
    const store::Store &s = shell_->store();
    threads::Threads::of(*shell_).threads_button(section, s.thread_list && s.thread_list->chat == section);
}

void HeaderView::shared_button(qint64 chat, bool open) {
    // The members and person columns give way to the shared one.
    if (!open) {
        shell_->members_shown = false;
        shell_->peer_shown = false;
    }
    threads::Threads::of(*shell_).shared_button(chat, open);
}

void HeaderView::members_toggle(qint64 chat) {
    if (hooks().members_toggle)
        hooks().members_toggle(chat);
}

void HeaderView::call(qint64 chat, bool video) {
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

void HeaderView::group_menu(qint64 chat) {
    if (const store::Chat *r = column().row(chat); r && hooks().group_menu)
        hooks().group_menu(*r);
}

HeaderView *ChatHeaderDoor::of(QObject *shell) const {
    return entity_for_qml(shell, &HeaderView::of);
}

} // namespace wemb::shell::chat
