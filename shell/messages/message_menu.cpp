// The message menu's entries and the chat's allowances behind them.
#include "shell/messages/message_menu.hpp"

#include "model/store.hpp"
#include "model/store_text.hpp"
#include "proto/rules/space_rights.hpp"
#include "shell/composer/composer.hpp"
#include "shell/menus.hpp"
#include "shell/messages/selection_text.hpp"

#include <algorithm>

namespace wemb::shell::messages {

namespace {

constexpr std::int64_t kPinRight = 0x08;
constexpr store::SpacePermissions kThreadRights =
    wemb_proto::rules::rights::kStartThreads | wemb_proto::rules::rights::kAdministrator;
constexpr std::int64_t kReadersLimit = 101;

// `name` ends the entry's objectName.
MenuEntry item(const char *name, Action action, const char *label, const char *icon, bool enabled = true) {
    // The label goes through the translation lookup, while name and icon are read as Latin-1, so
    // both must stay plain ASCII; "reply" gives the object name "entry-reply".
    return menus::menu_item(QStringLiteral("entry-") + QString::fromLatin1(name), store::text::tr(label),
                            QString::fromLatin1(icon), action, {}, enabled);
}

} // namespace

std::optional<QString> first_link(const store::Message &message) {
    // The list is not assumed to be sorted: with links starting at 40 and 12, the one at 12 is
    // returned.
    const auto &links = message.formatting.links;
    // The first of equal starts wins: min_element keeps the earliest.
    const auto first = std::min_element(links.begin(), links.end(),
                                        [](const auto &a, const auto &b) { return a.start < b.start; });
    if (first != links.end())
        return QString::fromStdString(first->url);
    // Reached only when the text holds no link; a card with an empty address counts as none, and
    // menu_entries then leaves out the copy-link entry.
    if (message.link_card && !message.link_card->url.isEmpty())
        return message.link_card->url;
    return std::nullopt;
}

// Builds the list from its arguments alone, in the order the entries are shown. An entry that does
// not apply is left out; only the picture and text copies can appear disabled.
std::vector<MenuEntry> menu_entries(const store::Message &m, bool mine, const MenuContext &context,
                                    const store::Connection &connection, bool photo_ready) {
    const bool quotes = connection.has("quotes");
    // A sticker's text is its emoji, not words of its sender's: nothing to quote, change or copy.
    const bool words = !m.sticker && !m.text.isEmpty();
    // Unlike the picture copy, which shows disabled meanwhile, the sticker entry is absent until
    // the photo is ready.
    const bool sticker_source = m.photo && connection.has("sticker_sets") && photo_ready;
    const auto link = first_link(m);

    std::vector<MenuEntry> out;
    out.push_back(item("reply", Action::Reply, "Ответить", "reply"));
    if (quotes)
        out.push_back(item("reply-elsewhere", Action::ReplyElsewhere, "Ответить в другом чате", "reply-all"));
    if (quotes && words)
        out.push_back(item("quote", Action::Quote, "Цитировать", "quote"));
    // A poll's, a sticker's, a forwarded message's and a call record's words are not the sender's to change.
    if (mine && composer::editable(m))
        out.push_back(item("edit", Action::Edit, "Изменить", "pencil"));
    // A photo's picture copies once it is decoded, its caption beside it.
    if (m.photo)
        out.push_back(
            item("copy-picture", Action::CopyPicture, "Копировать изображение", "copy", photo_ready));
    // A sticker or a photo without a caption gets no entry; any other message gets one, disabled
    // when it has no text, as with a bare file.
    if (!m.sticker && (!m.photo || words))
        out.push_back(item("copy-text", Action::CopyText, "Копировать текст", "copy", words));
    if (link)
        out.push_back(item("copy-link", Action::CopyLink, "Копировать ссылку", "link"));
    // A poll that is not anonymous cannot be forwarded, the same rule may_forward applies to a
    // whole selection.
    if (m.id != 0 && (!m.poll || m.poll->anonymous))
        out.push_back(item("forward", Action::Forward, "Переслать", "forward"));
    if (m.poll && m.poll->voted && !m.poll->closed && !m.poll->quiz)
        out.push_back(item("retract-vote", Action::RetractVote, "Отозвать голос", "undo-2"));
    if (m.poll && m.poll->can_close && !m.poll->closed)
        out.push_back(m.poll->quiz
                          ? item("close-poll", Action::ClosePoll, "Завершить викторину", "circle-stop")
                          : item("close-poll", Action::ClosePoll, "Завершить опрос", "circle-stop"));
    if (context.pin_target)
        out.push_back(context.pin_target->second ? item("unpin", Action::Unpin, "Открепить", "pin-off")
                                                 : item("pin", Action::Pin, "Закрепить", "pin"));
    if (sticker_source)
        out.push_back(item("sticker", Action::Sticker, "Сделать стикер", "sticker"));
    if (m.file_card || m.photo)
        out.push_back(item("save", Action::Save, "Сохранить как…", "download"));
    if (context.thread == ThreadState::Existing)
        out.push_back(item("open-thread", Action::OpenThread, "Открыть ветку", "messages-square"));
    else if (context.thread == ThreadState::MayCreate)
        out.push_back(item("new-thread", Action::NewThread, "Создать ветку", "messages-square"));
    if (context.can_report) {
        MenuEntry report = item("report", Action::Report, "Пожаловаться", "flag");
        report.kind = MenuEntry::Kind::Report;
        out.push_back(std::move(report));
    }
    if (context.can_see_readers)
        out.push_back(item("readers", Action::Readers, "Прочитали", "check-check"));
    if (context.can_select)
        out.push_back(item("select", Action::Select, "Выбрать", "circle-check"));
    // Called before Delete is appended, so it works on the other entries alone and Delete stays
    // last.
    menus::separate(out);
    MenuEntry remove = item("delete", Action::Delete, "Удалить", "trash");
    remove.kind = MenuEntry::Kind::Destructive;
    out.push_back(std::move(remove));
    return out;
}

MenuContext menu_context(const store::Store &store, const store::Message &m, bool mine) {
    MenuContext context;
    const store::Lists &lists = store.lists;
    if (!store.open_chat)
        return context;
    context.conversation_id = *store.open_chat;
    const bool stored = m.id != 0;
    context.can_report = !mine && stored && lists.connection.has("reports");
    context.can_select = stored && lists.connection.has("message_selection");

    // A chat missing from the lists loses only pinning, moderation and readers; report, select and
    // threads are decided outside this block.
    if (const store::Chat *chat = lists.find_chat(*store.open_chat); chat != nullptr && stored) {
        // Pinned now, and whether only for the user: the loaded pin list knows both; the chat row the top
        // one.
        bool pinned = false, only_me = false;
        // When the loaded list belongs to this chat it alone decides: the chat row is not asked
        // even if the message is absent from the list. A list loaded for another chat is ignored.
        if (store.pins && store.pins->chat == chat->id) {
            for (const auto &pin : store.pins->list)
                if (pin.id == m.id) {
                    pinned = true;
                    only_me = pin.only_me;
                }
        } else if (chat->pinned && chat->pinned->id == m.id) {
            pinned = true;
            only_me = chat->pinned->only_me;
        }
        const bool may_pin = (chat->rights & kPinRight) != 0;
        // A block weighs differently on the two directions: a blocked one-to-one chat still allows
        // a new pin, but its existing pin can be removed only if it is the user's alone. In a
        // group, pinning needs the right and no block, while a pin that is only the user's can be
        // removed without either.
        const bool allowed = pinned ? (!chat->blocked && (!chat->is_group || may_pin)) || only_me
                                    : !chat->is_group || (!chat->blocked && may_pin);
        // Holds a copy of the chat, so the context stays usable after the store's lists change.
        if (allowed)
            context.pin_target = std::pair{*chat, pinned};
        if (!mine && chat->is_group && (chat->is_owner || (chat->rights & kDeleteRight) != 0))
            context.moderation_chat = *chat;
        // An unknown member count passes the test; a known one must be below the limit, so 100
        // members offer the entry and 101 do not.
        context.can_see_readers =
            mine && chat->is_group && (!chat->member_count || *chat->member_count < kReadersLimit);
    }

    // Threads live in the open community's text and feed channels.
    if (stored && !m.service && !m.thread_id && store.community) {
        const auto &sections = store.community->sections;
        const auto section = std::find_if(sections.begin(), sections.end(),
                                          [&](const store::Section &s) { return s.id == *store.open_chat; });
        if (section != sections.end() &&
            (section->kind == store::SectionKind::Text || section->kind == store::SectionKind::Feed)) {
            // An existing thread can be opened without any right; only starting one checks
            // kThreadRights, where either bit is enough.
            if (m.thread)
                context.thread = ThreadState::Existing;
            else if ((section->rights & kThreadRights) != 0)
                context.thread = ThreadState::MayCreate;
        }
    }
    return context;
}

} // namespace wemb::shell::messages
