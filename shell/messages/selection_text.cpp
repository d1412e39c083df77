/*
 * Works out what a set of selected messages allows: the text to copy, whether it may be forwarded
 * and how its deletion is offered. The functions read only their arguments, and one unsuitable
 * message can decide for the whole selection.
 */
#include "shell/messages/selection_text.hpp"

#include "model/store_text.hpp"

#include <QDateTime>

#include <algorithm>

namespace wemb::shell::messages {

namespace {

QString sender(const store::Message &m, const store::Chat *chat, std::optional<std::int64_t> me) {
    if (me && m.sender_id == *me)
        return store::text::tr("Вы");
    if (chat == nullptr)
        return {};
    if (chat->is_group)
        return m.sender_name && !m.sender_name->isEmpty() ? *m.sender_name : store::text::tr("Участник");
    return chat->name;
}

} // namespace

QString copied_text(const std::vector<store::Message> &selected, const store::Chat *chat,
                    std::optional<std::int64_t> me) {
    // A single message is copied bare; the header with sender and time appears from two messages
    // on.
    if (selected.size() == 1)
        return store::Lists::copied(selected.front());
    QStringList blocks;
    for (const auto &m : selected) {
        const QString time = QDateTime::fromSecsSinceEpoch(m.created_at)
                                 .toLocalTime()
                                 .toString(QStringLiteral("dd.MM.yyyy HH:mm"));
        blocks.push_back(sender(m, chat, me) + QStringLiteral(", [") + time + QStringLiteral("]\n") +
                         store::Lists::copied(m));
    }
    return blocks.join(QStringLiteral("\n\n"));
}

bool may_forward(const std::vector<store::Message> &selected) {
    // The emptiness test is needed because none_of is true for an empty range.
    return !selected.empty() && std::none_of(selected.begin(), selected.end(), [](const store::Message &m) {
        return m.poll && !m.poll->anonymous;
    });
}

DeleteChoice delete_choice(const store::Chat &chat, const std::vector<store::Message> &selected,
                           std::optional<std::int64_t> me) {
    if (chat.is_saved)
        return {store::text::tr("Удалить"), false};
    const QString here = store::text::tr("Удалить у меня");
    // The right to delete covers other people's messages too, so authorship is not examined.
    if (chat.is_group && (chat.rights & kDeleteRight) != 0)
        return {here, true};
    // One message from someone else, or an unknown user id, turns the flag off.
    const bool all_mine = me && std::all_of(selected.begin(), selected.end(),
                                            [&](const store::Message &m) { return m.sender_id == *me; });
    return {here, all_mine};
}

} // namespace wemb::shell::messages
