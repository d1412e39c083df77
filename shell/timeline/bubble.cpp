#include "shell/timeline/bubble.hpp"

#include "model/store_text.hpp"
#include "text/phrases.hpp"
#include "ui/palette.hpp"

#include <QTextBoundaryFinder>

namespace wemb::shell::timeline {

namespace {
constexpr int kRound = 18;
constexpr int kTight = 6;
} // namespace

QString view_count(std::int64_t count) {
    if (count < 1000)
        return QString::number(count);
    const std::int64_t divisor = count < 1'000'000 ? 1000 : 1'000'000;
    const QString suffix = store::text::tr(divisor == 1000 ? "тыс." : "млн");
    const std::int64_t tenths = count / (divisor / 10);
    const std::int64_t whole = tenths / 10;
    QString value = QString::number(whole);
    if (tenths < 100 && tenths % 10 != 0)
        value += (store::text::english() ? QStringLiteral(".") : QStringLiteral(",")) +
                 QString::number(tenths % 10);
    return value + QLatin1Char(' ') + suffix;
}

QStringList big_emoji(const QString &text, const std::function<bool(std::string_view)> &has_picture) {
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        const QString cluster = text.mid(start, end - start);
        start = end;
        if (cluster.trimmed().isEmpty())
            continue;
        if (out.size() == kBigEmoji || !has_picture(cluster.toStdString()))
            return {};
        out.push_back(cluster);
    }
    return out;
}

int big_emoji_size(qsizetype count) {
    return count <= 1 ? 72 : count == 2 ? 60 : 52;
}

std::pair<QString, BubblePlan::MarkColor> delivery_mark(store::Delivery delivery, bool read) {
    switch (delivery) {
    case store::Delivery::Sending:
        return {QStringLiteral("clock"), BubblePlan::Faint};
    case store::Delivery::Failed:
        return {QStringLiteral("circle-alert"), BubblePlan::Danger};
    case store::Delivery::Sent:
        break;
    }
    return read ? std::pair{QStringLiteral("check-check"), BubblePlan::Link}
                : std::pair{QStringLiteral("check"), BubblePlan::Faint};
}

namespace {

QString delivery_word(store::Delivery delivery, bool read) {
    switch (delivery) {
    case store::Delivery::Sending:
        return store::text::tr("Отправляется");
    case store::Delivery::Failed:
        return store::text::tr("Не отправлено");
    case store::Delivery::Sent:
        break;
    }
    return read ? store::text::tr("Прочитано") : store::text::tr("Отправлено");
}

} // namespace

int BubblePlan::sender_face() const {
    return theme::person_index(sender_id);
}

BubblePlan plan_bubble(const store::Message &m, const BubbleInput &in,
                       const std::function<bool(std::string_view)> &has_picture) {
    using store::text::fill;
    using store::text::tr;
    BubblePlan plan;
    plan.id = m.id;
    plan.mine = in.mine;
    plan.sender_id = m.sender_id;
    plan.name = m.sender_name.value_or(QString());
    plan.show_name = in.show_sender && !in.joined_previous;
    plan.avatar_column = in.show_sender;
    plan.face = in.show_sender && !in.joined_next;

    // The sender's side of a run gets tighter corners.
    if (in.mine) {
        plan.bottom_right = in.joined_next ? kTight : kRound;
        plan.top_right = in.joined_previous ? kTight : kRound;
    } else {
        plan.bottom_left = in.joined_next ? kTight : kRound;
        plan.top_left = in.joined_previous ? kTight : kRound;
    }
    plan.fill = in.highlight && *in.highlight == m.id ? BubblePlan::Highlight
                : in.mine                             ? BubblePlan::Outgoing
                                                      : BubblePlan::Incoming;

    const bool video_note = m.file_card && m.file_card->kind == store::FileKind::VideoMessage;
    const auto &f = m.formatting;
    const bool plain = f.runs.empty() && f.links.empty() && f.mentions.empty();
    if (m.sticker) {
        plan.bare = BubblePlan::Sticker;
        plan.sticker = m.sticker->emoji;
        plan.label = fill("Стикер {a0}", {{"a0", store::utf8(m.sticker->emoji)}});
    } else if (video_note)
        plan.bare = BubblePlan::VideoNote;
    else if (!m.poll && !m.album_id && !m.photo && !m.file_card && !m.invite && !m.app && !m.forward &&
             plain) {
        plan.emoji = big_emoji(m.text, has_picture);
        if (!plan.emoji.isEmpty()) {
            plan.bare = BubblePlan::BigEmoji;
            plan.label = m.text;
            plan.emoji_size = big_emoji_size(plan.emoji.size());
        }
    }

    plan.words = !m.text.isEmpty() && !m.poll && plan.bare == BubblePlan::NotBare && !m.invite && !m.app;
    plan.more = plan.words && bool(m.whole);
    plan.time_inline = plan.words && !plan.more && !m.link_card && !m.thread && m.reactions.empty();

    if (m.edited)
        plan.edited = tr("изм.");
    if (m.views)
        plan.views = view_count(*m.views);
    plan.clock = QString::fromStdString(text::clock(m.created_at));
    if (in.mine)
        std::tie(plan.mark, plan.mark_color) = delivery_mark(m.delivery, in.read);
    if (plan.words) {
        plan.spoken = m.text + QStringLiteral(", ") + plan.clock;
        if (in.mine)
            plan.spoken += QStringLiteral(", ") + delivery_word(m.delivery, in.read);
    }

    if (m.reply) {
        plan.reply = true;
        plan.reply_quote = m.reply->quote;
        plan.reply_title = m.reply->conversation_name
                               ? m.reply->sender_name + QStringLiteral(" · ") + *m.reply->conversation_name
                               : m.reply->sender_name;
        plan.reply_text = m.reply->text;
        plan.reply_label = fill("К сообщению {a0}: {a1}", {{"a0", store::utf8(m.reply->sender_name)},
                                                           {"a1", store::utf8(m.reply->text)}});
    }
    if (m.forward) {
        plan.forward = true;
        plan.forward_header = fill("Переслано от {a0}", {{"a0", store::utf8(m.forward->sender_name)}});
        plan.forward_words = !m.forward->text.isEmpty();
        plan.forward_more = plan.forward_words && bool(m.forward->whole);
    }
    if (plan.more || plan.forward_more)
        plan.more_text = tr("Показать ещё");

    const bool stored = m.id != 0;
    plan.selecting = in.selection && *in.selection && stored;
    if (plan.selecting) {
        plan.selected = (*in.selection)->contains(m.id);
        plan.pick_label = tr(plan.selected ? "Снять выбор" : "Выбрать сообщение");
    }
    plan.hoverable = stored;
    return plan;
}

} // namespace wemb::shell::timeline
