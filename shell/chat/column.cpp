#include "shell/chat/column.hpp"

#include "model/store_text.hpp"
#include "text/shown.hpp"
#include "ui/palette.hpp"

#include <QRegularExpression>

namespace wemb::shell::chat {

namespace tr = store::text;

namespace {

QString q(const std::string &s) {
    return QString::fromStdString(s);
}

} // namespace

std::optional<Restriction> restriction(const store::Chat *row, const text::LocalTime &now) {
    if (!row || !row->is_group || (row->rights & 1) != 0)
        return std::nullopt;
    if (!row->restricted)
        return Restriction{tr::tr("Писать могут только администраторы"), std::nullopt};
    if (!row->restricted_until)
        return Restriction{tr::tr("Администраторы запретили вам писать в этой группе"), std::nullopt};
    const std::uint32_t t = *row->restricted_until;
    if (now.unix >= std::int64_t(t))
        return std::nullopt;
    return Restriction{tr::fill("Администраторы запретили вам писать {a0}", {{"a0", text::until(t, now)}}),
                       t};
}

bool timeline_empty(const store::Lists &lists, std::int64_t chat) {
    if (lists.history_chat != chat || !lists.messages.empty())
        return false;
    for (const auto &q : lists.queue)
        if (q.conversation_id == chat && !q.thread_id)
            return false;
    return true;
}

ColumnPlan column_plan(const ColumnInput &in, const text::LocalTime &now) {
    ColumnPlan p;
    p.has_chat = in.chat != nullptr;
    p.has_section = in.section != nullptr;
    if (in.section) {
        p.feed = in.section->kind == store::SectionKind::Feed;
        p.section_name = in.section->name;
        p.topic = in.section->topic.value_or(QString());
    }
    p.empty = in.timeline_empty;
    p.coming = in.history_coming && (p.has_chat || p.has_section);
    p.busy = p.coming && in.busy;
    p.restriction = restriction(in.chat, now);
    p.may_write = !p.restriction && (!in.section || in.section->can_send);
    const bool rules = in.community && in.section && in.community->rules && !in.community->rules_accepted;
    if (rules)
        p.rules = *in.community->rules;
    if (!p.may_write)
        p.read_only = p.restriction ? p.restriction->text : tr::tr("Здесь пишут только администраторы");

    if (in.selecting)
        p.strip = int(Strip::Selection);
    else if (in.chat && in.chat->blocked && !in.chat->is_group)
        p.strip = int(Strip::Blocked);
    else if (rules)
        p.strip = int(p.may_write ? Strip::Rules : Strip::ReadOnly);
    else
        p.strip = int(p.may_write ? Strip::Composer : Strip::ReadOnly);
    return p;
}

QString pin_preview(const QString &text) {
    static const QRegularExpression breaks(QStringLiteral("[\r\n]"));
    const QStringList pieces = text.split(breaks, Qt::SkipEmptyParts);
    const QString joined = pieces.join(QLatin1Char(' '));
    return joined.isEmpty() ? tr::tr("Сообщение") : joined;
}

PinPlan pin_plan(const store::Chat &row, const std::optional<store::Pins> &pins) {
    PinPlan p;
    if (row.pinned_count <= 0)
        return p;
    const store::Pin *pin = nullptr;
    std::int64_t total = 0, index = 0;
    if (pins && pins->chat == row.id && pins->shown < pins->list.size()) {
        pin = &pins->list[pins->shown];
        // The list keeps the newest pins, as many as its cap: they count from the chat's number of pins.
        total = std::max(std::int64_t(pins->list.size()), row.pinned_count);
        index = std::int64_t(pins->shown);
    } else if (row.pinned) {
        pin = &*row.pinned;
        total = row.pinned_count;
    }
    if (!pin)
        return p;
    p.shown = true;
    p.message = pin->id;
    p.title = total < 2 ? tr::tr("Закреплённое сообщение")
                        : tr::fill("Закреплённое сообщение #{a0}", {{"a0", total - index}});
    p.preview = pin_preview(pin->text);
    p.label = p.title + QStringLiteral(": ") + p.preview;
    const bool allowed = !row.blocked && (!row.is_group || (row.rights & 8) != 0);
    p.unpin = allowed || pin->only_me;
    return p;
}

std::int64_t mentions_left(const store::Chat &row, const std::optional<store::Store::MentionCache> &cursor) {
    if (cursor && cursor->chat == row.id && cursor->count == row.unread_mentions)
        return std::int64_t(cursor->ids.size());
    return row.unread_mentions;
}

JumpPlan jump_plan(const store::Chat *row, bool away,
                   const std::optional<store::Store::MentionCache> &cursor) {
    JumpPlan p;
    p.down = away;
    p.unread = row ? std::max<std::int64_t>(row->unread, 0) : 0;
    p.down_label = p.unread < 1
                       ? tr::tr("К последним сообщениям")
                       : tr::fill("К последним сообщениям, непрочитанных: {unread}", {{"unread", p.unread}});
    if (row && row->is_group) {
        p.mentions = mentions_left(*row, cursor);
        p.mention = p.mentions >= 1;
        p.mention_label = tr::fill("К упоминаниям, непрочитанных: {left}", {{"left", p.mentions}});
    }
    return p;
}

QString search_label(bool open) {
    return open ? tr::tr("Закрыть поиск") : tr::tr("Найти в чате");
}

int HeaderPlan::color_face() const {
    return theme::person_index(color_key);
}

int MentionRow::face() const {
    return theme::person_index(id);
}

HeaderPlan header_plan(const store::Chat &row, const HeaderInput &in, const text::LocalTime &now) {
    HeaderPlan p;
    p.typing = in.typing.has_value();
    if (in.typing)
        p.subtitle = *in.typing;
    else if (row.is_group)
        p.subtitle = row.member_count ? q(text::members(*row.member_count)) : QString();
    else if (row.is_saved)
        p.subtitle = tr::tr("заметки для себя");
    else if (row.peer_online)
        p.subtitle = tr::tr("в сети");
    else if (row.peer_seen_at)
        p.subtitle = q(text::last_seen(*row.peer_seen_at, now));
    p.accent = p.typing || row.peer_online;
    p.saved = row.is_saved;
    // A peer's name may hold line breaks: the title is one line, elided.
    p.title = row.is_saved ? tr::tr("Заметки") : q(text::one_line(store::utf8(row.name)));
    p.clickable = row.peer.has_value() && !row.is_group && !row.is_saved;
    p.color_key = row.peer_or_id;
    if (row.is_group)
        p.calls = !row.blocked && in.rooms_available ? HeaderPlan::GroupVideo : HeaderPlan::NoCalls;
    else if (!row.is_saved && row.peer && !row.blocked && in.calls_available)
        p.calls = HeaderPlan::PeerCalls;
    p.shared = !row.is_saved;
    p.shared_open = in.shared_open;
    p.shared_label = in.shared_open ? tr::tr("Закрыть медиа и файлы") : tr::tr("Медиа и файлы");
    p.members = in.show_members;
    if (row.is_group) {
        p.menu = HeaderPlan::GroupMenu;
        p.menu_label = tr::tr("Группа");
    } else if (row.peer && !row.is_saved) {
        p.menu = HeaderPlan::PeerMenu;
        p.menu_label = tr::tr("Ещё");
    }
    p.search_open = in.search_open;
    p.search_label = search_label(in.search_open);
    return p;
}

ComposerPlan composer_plan(const ComposerInput &in) {
    ComposerPlan p;
    p.has_content = !in.text.trimmed().isEmpty() || in.tray > 0;
    p.editing = in.editing;
    const auto has = [&](std::string_view f) { return in.connection && in.connection->has(f); };
    if (!p.editing && p.has_content) {
        p.silent_allowed = has("silent_messages");
        p.schedule_allowed = has("scheduled_messages") && in.tray == 0;
    }
    if (in.row) {
        p.waiting = in.row->scheduled_count;
        p.saved = in.row->is_saved;
    }
    p.recording_here = in.recording && *in.recording == in.chat;
    p.poll = in.row && in.row->is_group && has("polls");
    p.stickers = has("stickers");
    p.counter = !p.editing && p.waiting > 0;
    if (p.counter)
        p.counter_text = p.saved ? tr::fill("Напоминания: {waiting}", {{"waiting", p.waiting}})
                                 : tr::fill("Отложенные сообщения: {waiting}", {{"waiting", p.waiting}});
    p.send = !p.recording_here && (p.editing || p.has_content);
    p.record = !p.recording_here && !p.editing && !p.has_content;
    p.menu = p.silent_allowed || p.schedule_allowed;
    if (!in.motion) {
        p.fill_stiffness = 100000;
        p.fill_damping = 640;
    }
    return p;
}

double fill_side(double p) {
    return 26 + 6 * std::min(std::max(p, 0.0), 1.2);
}

double fill_alpha(double p) {
    return std::min(std::max(p, 0.0), 1.0);
}

std::vector<MentionRow> mention_rows(const std::vector<store::Member> &matches,
                                     const store::Community *community) {
    std::vector<MentionRow> out;
    out.reserve(matches.size());
    for (const auto &m : matches) {
        MentionRow r;
        r.id = m.id;
        r.key = QStringLiteral("mention-") + QString::number(m.id);
        r.role = m.id < 0;
        r.label = tr::fill("Упомянуть: {a0}", {{"a0", store::utf8(m.name)}});
        if (r.role) {
            r.name = QStringLiteral("@") + m.name;
            r.second = tr::tr("Роль");
            if (community)
                for (const auto &role : community->roles)
                    if (role.id == -m.id && role.color && *role.color >= 0 && *role.color <= 6)
                        r.color = int(*role.color);
        } else {
            r.name = m.name;
            if (m.username && !m.username->isEmpty())
                r.second = QStringLiteral("@") + *m.username;
            r.account = m.mobile_account_id.value_or(QString());
        }
        out.push_back(std::move(r));
    }
    return out;
}

LinkPlan link_plan(const std::optional<store::ComposerLink> &link, std::int64_t chat) {
    LinkPlan p;
    if (!link || link->chat != chat || link->dismissed || !link->card)
        return p;
    p.shown = true;
    p.first = link->card->site && !link->card->site->isEmpty() ? *link->card->site : link->card->url;
    p.title = link->card->title;
    return p;
}

QStringList rules_lines(const QString &rules) {
    QStringList lines;
    for (qsizetype at = 0; at <= rules.size();) {
        if (lines.size() == kRulesLines) {
            lines.push_back(QString(QChar(store::kCutMark)));
            break;
        }
        qsizetype end = rules.indexOf(QLatin1Char('\n'), at);
        if (end < 0)
            end = rules.size();
        QString line = rules.mid(at, std::min(end - at, qsizetype(2 * store::kShownCharacters + 2)));
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        lines.push_back(store::cut(line, store::kShownCharacters));
        at = end + 1;
    }
    return lines;
}

EmptyPlan empty_plan(const store::Chat *row) {
    if (!row)
        return {QString(), tr::tr("Сообщений пока нет"),
                tr::tr("Это начало канала: здесь появится всё, что в нём напишут.")};
    if (row->is_saved)
        return {QStringLiteral("saved"), tr::tr("Заметки"),
                tr::tr("Пересылайте сюда сообщения, сохраняйте заметки, фото и файлы. Их видите только вы.")};
    if (!row->is_group)
        return {QStringLiteral("hello"), tr::tr("Сообщений пока нет"),
                tr::tr("Напишите первым — начните переписку.")};
    return {QStringLiteral("hello"), tr::tr("Сообщений пока нет"),
            tr::tr("Начните беседу: сообщение увидят все участники.")};
}

} // namespace wemb::shell::chat
