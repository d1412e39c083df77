// The shell's doors that the sidebar and the timeline use before the group views have their own:
// the chat menu of a chat.
#include "shell/shell.hpp"
#include "shell/sidebar/sidebar.hpp"

namespace wemb::shell {

QVariantList Shell::peer_menu(const store::Chat &chat, bool reports) {
    return sidebar::Sidebar::of(*this).chat_menu_of(chat, reports);
}

QVariantList Shell::peer_menu(qint64 chat) {
    const store::Lists &lists = store_->lists;
    const store::Chat *row = lists.find_chat(chat);
    if (row == nullptr)
        return {};
    return peer_menu(store::Chat(*row), lists.connection.has("reports"));
}

} // namespace wemb::shell
