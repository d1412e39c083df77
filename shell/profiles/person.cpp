#include "shell/profiles/person.hpp"

#include "model/store_text.hpp"
#include "ui/palette.hpp"

#include <array>

namespace wemb::shell::person {

using store::text::fill;
using store::text::tr;

PersonPlan::Friendship friendship(const people::Friendship *friends, const std::optional<QString> &account) {
    if (friends == nullptr || !account)
        return PersonPlan::None;
    auto in = [&](const QList<people::Someone> &list) {
        return std::any_of(list.begin(), list.end(),
                           [&](const people::Someone &s) { return s.id == *account; });
    };
    if (in(friends->friends))
        return PersonPlan::Friend;
    if (in(friends->incoming))
        return PersonPlan::Incoming;
    if (in(friends->outgoing))
        return PersonPlan::Outgoing;
    return PersonPlan::None;
}

int PersonPlan::colour_face() const {
    return theme::person_index(colour_key);
}

PersonPlan person_plan(const store::Chat &chat, const PersonInput &in) {
    PersonPlan plan;
    plan.chat = chat.id;
    const std::optional<std::int64_t> peer =
        !chat.is_group && chat.peer && *chat.peer != 0 ? chat.peer : std::nullopt;
    plan.colour_key = peer.value_or(chat.id);
    plan.name = chat.name;
    plan.friendship = friendship(in.friends, chat.mobile_account_id);

    QString presence;
    if (chat.peer_online)
        presence = tr("в сети");
    else if (chat.peer_seen_at)
        presence = QString::fromStdString(text::last_seen(*chat.peer_seen_at, in.now));
    static constexpr std::array<const char *, 4> kWords = {"", "в друзьях", "хочет дружить",
                                                           "заявка отправлена"};
    QStringList parts;
    if (!presence.isEmpty())
        parts << presence;
    if (plan.friendship != PersonPlan::None)
        parts << tr(kWords[std::size_t(plan.friendship)]);
    plan.subtitle = parts.join(QStringLiteral(" · "));
    plan.online = chat.peer_online;
    if (chat.username && !chat.username->isEmpty())
        plan.username = QStringLiteral("@") + *chat.username;

    plan.calls = peer && !chat.blocked && in.calls_available;
    // A request needs the person's username and the people entity; without them the chip would do nothing.
    plan.add = plan.friendship == PersonPlan::None && in.people && !plan.username.isEmpty();
    if (plan.friendship == PersonPlan::Incoming)
        plan.request = fill("{a0} хочет добавить вас в друзья", {{"a0", store::utf8(chat.name)}});
    plan.settings = !chat.is_saved;
    plan.sound = !chat.is_muted;
    plan.pinned = chat.is_pinned;
    if (plan.friendship == PersonPlan::Friend)
        plan.unfriend = tr("Удалить из друзей");
    else if (plan.friendship == PersonPlan::Outgoing)
        plan.unfriend = tr("Отменить заявку");
    plan.report = in.reports;
    if (peer)
        plan.block = chat.blocked ? tr("Разблокировать") : tr("Заблокировать");
    return plan;
}

QVariantList SharedBlock::tile_list() const {
    QVariantList out;
    for (const auto &t : tiles)
        out.push_back(QVariant::fromValue(t));
    return out;
}

QVariantList SharedBlock::row_list() const {
    QVariantList out;
    for (const auto &r : rows)
        out.push_back(QVariant::fromValue(r));
    return out;
}

SharedBlock shared_block(const std::optional<store::Preview> &preview, std::int64_t chat) {
    const store::Preview *p = preview && preview->chat == chat ? &*preview : nullptr;
    SharedBlock block;
    if (p)
        for (std::size_t i = 0; i < p->media.size() && i < 4; ++i) {
            const auto &m = p->media[i];
            block.tiles.push_back({m.photo ? m.photo->id : QString(), m.id});
        }
    const bool media_came = p && std::find(p->done.begin(), p->done.end(), "media") != p->done.end();
    block.caption = media_came ? tr("Пока нет") : tr("Фото и видео");
    for (const auto kind :
         {threads::SharedKind::Files, threads::SharedKind::Voice, threads::SharedKind::Links}) {
        const threads::Kind &k = threads::kind_of(kind);
        SharedRow row{kind, QString::fromLatin1(k.key), tr(k.label), QString::fromLatin1(k.icon), {}};
        if (p)
            for (const auto &[key, m] : p->others)
                if (key == k.key) {
                    if (m.file_card)
                        row.line = m.file_card->title();
                    else if (m.link_card)
                        row.line = m.link_card->title.isEmpty() ? m.link_card->url : m.link_card->title;
                    else
                        row.line = m.text;
                    break;
                }
        block.rows.push_back(std::move(row));
    }
    return block;
}

} // namespace wemb::shell::person
