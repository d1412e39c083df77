// The context menu of a message the server has accepted: which entries it shows, in which order, and
// what the open chat lets the user do with the message (pin, moderate, threads, report, select, readers).
#pragma once

#include "model/lists.hpp"
#include "model/rows.hpp"
#include "ui/entries.hpp"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace wemb::store {
class Store;
}

namespace wemb::shell::messages {

enum class ThreadState { None, Existing, MayCreate };

// What the open chat allows for one message.
struct MenuContext {
    // Present when the message may be pinned or unpinned here; the flag tells whether it is pinned now.
    std::optional<std::pair<store::Chat, bool>> pin_target;
    // Present for another person's message in a group the user moderates.
    std::optional<store::Chat> moderation_chat;
    std::int64_t conversation_id = 0;
    ThreadState thread = ThreadState::None;
    bool can_report = false;
    bool can_select = false;
    bool can_see_readers = false;
};

using MenuEntry = ui::MenuEntry;

// What an entry of the message menu does; QML hands it back to the message actions as the entry carries it.
namespace menu_action {
Q_NAMESPACE
QML_NAMED_ELEMENT(MessageAction)
enum class Action {
    Reply,
    ReplyElsewhere,
    Quote,
    Edit,
    CopyPicture,
    CopyText,
    CopyLink,
    Forward,
    RetractVote,
    ClosePoll,
    Pin,
    Unpin,
    Sticker,
    Save,
    OpenThread,
    NewThread,
    Report,
    Readers,
    Select,
    Delete,
};
Q_ENUM_NS(Action)
} // namespace menu_action
using menu_action::Action;

// The link that "copy link" copies: the text's link that starts first, else the preview card's address.
std::optional<QString> first_link(const store::Message &message);

// The entries for the message; `photo_ready` tells whether its photo is decoded in the picture map.
std::vector<MenuEntry> menu_entries(const store::Message &message, bool mine, const MenuContext &context,
                                    const store::Connection &connection, bool photo_ready);

// The context of the message in the store's open chat.
MenuContext menu_context(const store::Store &store, const store::Message &message, bool mine);

} // namespace wemb::shell::messages
