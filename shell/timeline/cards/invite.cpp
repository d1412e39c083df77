/*
 * Picks between answer buttons and a status line; an answer other than the two compared values
 * counts as declined.
 */
#include "shell/timeline/cards/invite.hpp"

#include "model/store_text.hpp"

namespace wemb::shell::timeline {

InviteStatus invite_status(const std::optional<QString> &answer, bool mine) {
    using store::text::tr;
    const QString clock = QStringLiteral("clock");
    if (!answer) {
        // Only the invited side, before answering, gets buttons; the sender sees a waiting line
        // instead.
        if (!mine)
            return {true, {}, {}, false};
        return {false, tr("Ждёт ответа"), clock, false};
    }
    if (*answer == QStringLiteral("joined"))
        return {false, tr(mine ? "Принято" : "Вы вступили"), QStringLiteral("circle-check"), true};
    if (*answer == QStringLiteral("requested"))
        return {false, tr(mine ? "Подана заявка" : "Заявка отправлена"), clock, false};
    return {false, tr(mine ? "Отклонено" : "Приглашение отклонено"), QStringLiteral("circle-x"), false};
}

} // namespace wemb::shell::timeline
