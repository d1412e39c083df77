// The shell's message actions: the reply and edit modes of the composer, the reaction toggle, the
// selection, forwarding and replying in another chat through the chat picker.
#include "model/store_text.hpp"
#include "shell/composer/composer.hpp"
#include "shell/messages/compose_text.hpp"
#include "shell/messages/message_actions.hpp"
#include "shell/messages/quote.hpp"
#include "shell/shell.hpp"

#include <algorithm>

namespace wemb::shell {

namespace {

// A message without a sender name takes the open chat's name, and the name stays empty when no
// chat is open or the list does not have it. The two optional fields start empty: take_quote() and
// ask_reply_elsewhere() fill in the quote and the source afterwards.
Reply reply_of(const store::Store &store, const store::Message &message, bool mine) {
    QString name;
    if (mine)
        name = store::text::tr("себе");
    else if (message.sender_name)
        name = *message.sender_name;
    else if (const store::Chat *chat = store.open_chat ? store.lists.find_chat(*store.open_chat) : nullptr)
        name = messages::shown_name(*chat);
    return Reply{message.id, name, message.text, std::nullopt, std::nullopt};
}

} // namespace

// Replaces whatever mode the composer was in. Unlike start_edit(), it does not touch the text
// already typed.
void messages::MessageActions::start_reply(const store::Message &message, bool mine) {
    composer::Composer::of(shell_).composing() = reply_of(shell_.store(), message, mine);
    shell_.composer()->focus();
    shell_.repaint();
}

// A true result means that the thread took the reply, so the main composer must stay as it is;
// otherwise the reply starts there.
void messages::MessageActions::reply_where_shown(const store::Message &message, bool mine) {
    if (elsewhere.reply_in_thread(reply_of(shell_.store(), message, mine)))
        return;
    start_reply(message, mine);
}

void messages::MessageActions::start_edit(const store::Message &message) {
    auto &composer = composer::Composer::of(shell_);
    // The edit takes the composer's place: what was typed before stays the chat's draft.
    composer.keep_draft();
    composer.composing() = Edit{message.id, message.text};
    // The formatting's offsets count UTF-8 bytes, not QString's units, so the text is converted
    // once and both helpers cut from the same bytes.
    const std::string text = store::utf8(message.text);
    for (auto &mention : messages::mention_slices(text, message.formatting))
        composer.picked_mentions().push_back(std::move(mention));
    // The marks are written back only when the connection has "formatting"; without it the field
    // gets the plain text.
    const QString filled = shell_.store().lists.connection.has("formatting")
                               ? QString::fromStdString(messages::with_marks(text, message.formatting))
                               : message.text;
    shell_.composer()->set_text(filled, int(filled.size()));
    shell_.composer()->focus();
    shell_.repaint();
}

void messages::MessageActions::react(const store::Message &message, const QString &emoji) {
    // Only the user's own reaction counts, not the same emoji from others. With the user's 👍
    // already there the call passes false and takes it back; without it, true.
    const bool set = std::any_of(message.reactions.begin(), message.reactions.end(),
                                 [&](const store::Reaction &r) { return r.me && r.emoji == emoji; });
    shell_.store().react(message.id, emoji, !set);
}

std::vector<store::Message> messages::MessageActions::selected() const {
    std::vector<store::Message> out;
    const auto &selection = shell_.selection;
    if (!selection)
        return out;
    // Walks the loaded messages rather than the set of ids, so the result is in the list's order
    // and a selected id that is no longer loaded drops out. Messages with id 0 cannot be told
    // apart by id and are passed over.
    for (const auto &m : shell_.store().lists.messages)
        if (m.id != 0 && selection->contains(m.id))
            out.push_back(m);
    return out;
}

void messages::MessageActions::start_selection(const store::Message &message) {
    // Starting on one picture of an album selects the whole album, as forwarding and deleting from
    // the menu also take it whole.
    const auto ids = store::Lists::together(shell_.store().lists.messages, message);
    shell_.selection = std::set<std::int64_t>(ids.begin(), ids.end());
    elsewhere.selection_started();
    shell_.repaint();
}

void messages::MessageActions::ask_forward(std::vector<std::int64_t> ids) {
    // The picker calls back later, when the shell may be gone, so the callback holds a guarded
    // pointer and its own copy of the ids.
    QPointer<Shell> self(&shell_);
    pick_chat(store::text::tr("Переслать"), store::text::tr("Переслать в чат"),
              [self, ids](std::int64_t chat, const QString &) {
                  if (!self)
                      return;
                  // Without a chat core the forward is dropped; the chat opens all the same.
                  if (self->store().core)
                      self->store().forward(chat, ids);
                  self->open_chat(chat);
              },
              {});
}

void messages::MessageActions::ask_reply_elsewhere(const store::Message &message, bool mine) {
    const store::Store &store = shell_.store();
    if (!store.open_chat)
        return;
    // The source is read now, because by the time a chat is picked the open chat will have
    // changed.
    const std::int64_t source = *store.open_chat;
    QString name;
    if (const store::Chat *chat = store.lists.find_chat(source)) {
        name = messages::shown_name(*chat);
    } else {
        // The open id may belong to a channel of the community rather than to a chat in the list.
        // A channel is named with a leading "#"; an id found in neither place ends the action
        // before a picker opens.
        const auto *sections = store.community ? &store.community->sections : nullptr;
        const auto channel = sections ? std::find_if(sections->begin(), sections->end(),
                                                     [&](const store::Section &s) { return s.id == source; })
                                      : std::vector<store::Section>::const_iterator{};
        if (!sections || channel == sections->end())
            return;
        name = QStringLiteral("#") + channel->name;
    }
    QPointer<Shell> self(&shell_);
    pick_chat(store::text::tr("Ответить в другом чате"), store::text::tr("Ответить в чате"),
              [self, message, mine, source, name](std::int64_t chat, const QString &) {
                  if (!self)
                      return;
                  // The chat is opened before the reply starts, so that the reply mode is set
                  // after the switch.
                  self->open_chat(chat);
                  messages::MessageActions::of(*self).start_reply(message, mine);
                  // start_reply() leaves the source empty, so it is added here, and only if the
                  // composer still holds a reply. Picking the chat the message came from gives an
                  // ordinary reply without a source.
                  if (auto *reply = std::get_if<Reply>(&composer::Composer::of(*self).composing());
                      reply && chat != source)
                      reply->source = std::pair{source, name};
                  self->repaint();
              },
              {});
}

} // namespace wemb::shell
