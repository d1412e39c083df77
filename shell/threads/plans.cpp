/*
 * Turns the store's state into plain values that the side columns draw: labels, status lines,
 * counts, and flags for what may be pressed. Each plan function reads its arguments and returns a
 * fresh value; nothing is kept between calls but the constant table of media kinds. State kept for
 * another chat or another kind is treated as absent, so a column does not show leftovers of the
 * one before. Where several states could apply, the order of the checks decides which one is seen.
 * The present time is passed in by the caller. Text is walked by whole code points, while search
 * marks are given in UTF-8 bytes.
 */
#include "shell/threads/plans.hpp"

#include "model/store_text.hpp"

#include <algorithm>
#include <cmath>

namespace wemb::shell::threads {

using store::text::fill;
using store::text::tr;

namespace {

// Counted in code points, not UTF-16 units, so an emoji counts as one and is never cut in half.
// The ellipsis comes on top: a shortened title has at most 41.
constexpr qsizetype kTitleLength = 40;

bool blank(char32_t c) {
    return QChar::isSpace(c);
}

// A text of nothing but blanks gives an empty string, since `from` runs up to `to` and the second
// loop never starts. default_title relies on that to skip blank lines.
std::u32string trimmed(std::u32string_view s) {
    std::size_t from = 0, to = s.size();
    while (from < to && blank(s[from]))
        ++from;
    while (to > from && blank(s[to - 1]))
        --to;
    return std::u32string(s.substr(from, to - from));
}

QString of32(const std::u32string &s) {
    return QString::fromUcs4(s.data(), qsizetype(s.size()));
}

// The full lower-case form of one character (a few characters grow into several).
std::u32string lower(char32_t c) {
    // Plain ASCII is answered without building a QString, as matches calls this for character
    // after character. 'A' (65) becomes 'a' (97).
    if (c < 0x80)
        return std::u32string(1, (c >= 'A' && c <= 'Z') ? char32_t(c + 32) : c);
    const QList<uint> out = QString::fromUcs4(&c, 1).toLower().toUcs4();
    return std::u32string(out.begin(), out.end());
}

// The bytes one code point takes in UTF-8: 'a' 1, 'я' 2, '€' 3, an emoji 4.
int utf8_length(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

QString qs(const char *text) {
    return tr(text);
}

} // namespace

// --- Threads ---------------------------------------------------------------------------------------

QString default_title(const QString &text) {
    const QList<uint> codes = text.toUcs4();
    const std::u32string all(codes.begin(), codes.end());
    std::u32string candidate;
    std::size_t start = 0;
    // Finds the first line that is not blank. For "\n Hi" the first line is empty and `start`
    // becomes 1; the second is trimmed to "Hi" and ends the search. At the end of the text `end`
    // is its size, so `start` moves past it and the loop stops.
    while (start <= all.size()) {
        std::size_t end = all.find(U'\n', start);
        if (end == std::u32string::npos)
            end = all.size();
        auto line = trimmed(std::u32string_view(all).substr(start, end - start));
        if (!line.empty()) {
            candidate = std::move(line);
            break;
        }
        start = end + 1;
    }
    if (candidate.size() > std::size_t(kTitleLength)) {
        auto kept = candidate.substr(0, std::size_t(kTitleLength));
        // A cut that falls just after a word would leave a blank before the ellipsis. The result
        // cannot become empty, because the trimmed candidate starts with a visible character.
        while (!kept.empty() && blank(kept.back()))
            kept.pop_back();
        return of32(kept) + QStringLiteral("…");
    }
    if (candidate.empty())
        return tr("Ветка");
    return of32(candidate);
}

bool may_write(std::int64_t rights, bool locked) {
    // An administrator may always write. Others need the right to send in threads and, in a locked
    // thread, the right to manage threads as well; managing alone is not enough.
    const bool admin = (rights & kAdministrator) != 0;
    if (!admin && (rights & kSendInThreads) == 0)
        return false;
    return !locked || admin || (rights & kManageThreads) != 0;
}

bool comments_in(const std::optional<store::Community> &community, std::int64_t chat) {
    if (!community)
        return false;
    // A chat outside the community has no section and so counts as an ordinary thread, not as
    // comments.
    const store::Section *s = community->section(chat);
    return s && s->kind == store::SectionKind::Feed;
}

std::optional<QString> rules_to_accept(const std::optional<store::Community> &community, std::int64_t chat) {
    // Gives a text only when the chat is a section of this community, the community has rules, and
    // they are not accepted yet.
    if (!community || !community->section(chat) || !community->rules || community->rules_accepted)
        return std::nullopt;
    return community->rules;
}

ThreadPlan plan_thread(const ThreadSources &in) {
    ThreadPlan out;
    if (!in.open)
        return out;
    const auto &open = *in.open;
    out.present = true;
    const bool comments = in.section && in.section->kind == store::SectionKind::Feed;
    // Without a section the rights are 0, so neither the composer nor the rules bar appears.
    const std::int64_t rights = in.section ? in.section->rights : 0;
    const auto &summary = open.summary;
    const bool locked = summary && summary->locked;
    const bool writes = may_write(rights, locked);
    // At most one of the three is set: a writer gets the composer or, with rules still to accept,
    // the rules bar; a reader gets the note, and only when the thread is locked. A reader without
    // the right in an unlocked thread gets none of them.
    out.composer = writes && !in.rules;
    out.rules_bar = writes && in.rules;
    out.note = !writes && locked;

    out.title = comments ? tr("Комментарии") : summary ? summary->title : tr("Ветка");
    if (summary) {
        // The count is unsigned. Without the cap, a value above the signed maximum would turn
        // negative in the cast.
        const auto n = static_cast<std::int64_t>(std::min<std::uint64_t>(summary->message_count, INT64_MAX));
        out.subtitle = QString::fromStdString(comments ? text::comments(n) : text::messages(n));
        // Locked is told before archived, so a thread that is both reads as locked.
        if (summary->locked)
            out.subtitle += tr(" · закрыта");
        else if (summary->archived)
            out.subtitle += tr(" · в архиве");
        out.follow = true;
        out.following = summary->following;
        out.follow_label = summary->following ? tr("Не следить") : tr("Следить");
    }

    // The title and the summary line are filled in by now, so the failed and loading states keep
    // their header. A failure hides messages that were already loaded.
    if (open.state == wemb::threads::Load::Failed) {
        out.state = ThreadPlan::Failed;
        out.status = tr("Не удалось открыть ветку");
        return out;
    }
    // Loading takes the place of the messages only while there are none; a reload leaves the old
    // ones in view.
    if (open.state == wemb::threads::Load::Loading && open.messages.empty()) {
        out.state = ThreadPlan::Loading;
        out.status = tr("Загрузка…");
        return out;
    }
    out.state = ThreadPlan::Messages;
    const std::size_t total = open.messages.size() + in.pending;
    out.count = int(total);
    // The divider follows the root message, so it exists only when the loaded part begins with the
    // root.
    out.divider = !open.messages.empty() && open.messages.front().id == open.root;
    // The root itself is no reply. With the root alone the total is 1 and the thread counts as
    // empty; one pending message makes it 2 and the text goes away.
    if (total == (out.divider ? 1u : 0u))
        out.empty = comments ? tr("Комментариев пока нет") : tr("В ветке пока нет сообщений");
    return out;
}

ThreadsPlan plan_threads(const std::optional<wemb::threads::List> &list) {
    ThreadsPlan out;
    if (!list)
        return out;
    out.present = true;
    out.archived = list->archived;
    switch (list->state) {
    case wemb::threads::Load::Loading:
        out.status = tr("Загрузка…");
        break;
    case wemb::threads::Load::Ready:
        if (list->items.empty())
            out.status = list->archived
                             ? tr("В архиве веток нет")
                             : tr("Веток пока нет. Начните её из сообщения: правая кнопка → «Создать ветку»");
        else
            out.count = int(list->items.size());
        // Filled only in the ready state, and empty when every held thread is listed.
        out.footer = shown_of(list->items.size(), list->held);
        break;
    case wemb::threads::Load::Failed:
        out.status = tr("Не удалось загрузить ветки");
        break;
    }
    return out;
}

ThreadEntry plan_entry(const wemb::threads::Summary &summary, const std::optional<store::Message> &last,
                       std::optional<std::int64_t> me, const text::LocalTime &now) {
    ThreadEntry out;
    out.root = summary.root;
    out.title = summary.title;
    out.label = fill("Открыть ветку «{a0}»", {{"a0", store::utf8(summary.title)}});
    out.locked = summary.locked;
    if (summary.unread > 0)
        out.unread = QString::number(summary.unread);
    if (last) {
        // A message without a sender's name counts as one's own, which also makes reading the name
        // below valid. With `me` unknown, the missing name is the only sign.
        const bool own = !last->sender_name || (me && *me == last->sender_id);
        out.last = (own ? tr("Вы") : *last->sender_name) + QStringLiteral(": ") + last->text;
    }
    const auto n = static_cast<std::int64_t>(std::min<std::uint64_t>(summary.message_count, INT64_MAX));
    out.counts = QString::fromStdString(text::messages(n));
    if (summary.last_at)
        out.counts += QStringLiteral(" · ") + QString::fromStdString(text::row_time(*summary.last_at, now));
    return out;
}

// --- Search in a chat ------------------------------------------------------------------------------

std::vector<std::pair<int, int>> matches(const QString &text, const QString &needle_text) {
    // Finds the needle without regard to case and gives ranges of UTF-8 bytes in the original
    // text, the end not included. They come from left to right and never overlap: "аа" in "ааа"
    // gives only (0, 4).
    std::vector<std::pair<int, int>> out;
    std::u32string needle;
    for (const uint c : needle_text.trimmed().toUcs4())
        needle += lower(char32_t(c));
    if (needle.empty())
        return out;
    const QList<uint> codes = text.toUcs4();
    // bytes[i] is where code point i starts. The extra last entry is the end of the text, needed
    // for a match that reaches it: "Да" gives 0, 2, 4.
    std::vector<int> bytes(std::size_t(codes.size()) + 1, 0);
    for (qsizetype i = 0; i < codes.size(); ++i)
        bytes[std::size_t(i) + 1] = bytes[std::size_t(i)] + utf8_length(char32_t(codes[i]));
    std::size_t i = 0;
    while (i < std::size_t(codes.size())) {
        std::size_t k = 0, j = i;
        bool ok = true;
        while (k < needle.size() && j < std::size_t(codes.size())) {
            // One character of the text may lower into several, and each is compared with the next
            // place of the needle. `j` counts characters of the text and `k` those of the lowered
            // needle, so the two can drift apart.
            const auto low = lower(char32_t(codes[qsizetype(j)]));
            for (const char32_t c : low) {
                // The needle may end in the middle of such a group. That is still a match, and the
                // whole character is marked.
                if (k == needle.size())
                    break;
                if (c != needle[k]) {
                    ok = false;
                    break;
                }
                ++k;
            }
            if (!ok)
                break;
            ++j;
        }
        // `ok` alone is not enough, as the text may have run out before the needle did. In "Ура
        // ура" the needle "ура" gives (0, 6) and (7, 13); going on from `j` keeps the matches
        // apart.
        if (ok && k == needle.size()) {
            out.emplace_back(bytes[i], bytes[j]);
            i = j;
        } else {
            ++i;
        }
    }
    return out;
}

SearchPlan plan_search(const std::optional<store::Found> &found, std::int64_t chat) {
    SearchPlan out;
    const store::Found *f = found && found->chat == chat ? &*found : nullptr;
    // Hits already found stay in view while the next page loads or after it failed; loading only
    // changes the button's label and disables it.
    if (f && !f->hits.empty()) {
        out.state = SearchPlan::Hits;
        out.count = int(f->hits.size());
        const std::string n = std::to_string(f->hits.size());
        // "More than" is said when there is a next page or the result is marked full. A full
        // result without a cursor gets that line but no button.
        out.count_line = f->cursor || f->full ? fill("Найдено больше {a0}", {{"a0", n}})
                                              : fill("Найдено: {a0}", {{"a0", n}});
        out.more = f->cursor.has_value();
        out.more_enabled = out.more && !f->loading;
        out.more_label = f->loading ? tr("Ищем…") : tr("Показать ещё");
        return out;
    }
    // Loading is asked before failure, so a repeated search shows progress even if the failure
    // mark is still set. An empty query falls through to the hint, as does no search at all.
    if (f && f->loading) {
        out.state = SearchPlan::Loading;
        out.status = tr("Ищем…");
    } else if (f && f->failed) {
        out.state = SearchPlan::Failed;
        out.status = tr("Не удалось найти");
    } else if (f && !f->query.isEmpty()) {
        out.state = SearchPlan::Nothing;
        out.status = tr("Ничего не нашли");
    } else {
        out.state = SearchPlan::Hint;
        out.status = tr("Слова из сообщения: сервер ищет во всём чате");
    }
    return out;
}

HitPlan plan_hit(const store::Hit &hit, const QString &query, const text::LocalTime &now) {
    HitPlan out;
    out.id = hit.message;
    out.name = hit.name;
    // A negative time would become a huge one when made unsigned, so it is raised to 0 first.
    out.time = QString::fromStdString(text::row_time(std::uint32_t(std::max(hit.time, 0)), now));
    out.text = hit.text.isEmpty() ? tr("Вложение") : hit.text;
    out.label = out.name + QStringLiteral(", ") + out.time + QStringLiteral(": ") + out.text;
    // Marks are looked for in the message's own text only, never in the word that stands for an
    // attachment. They hold a start and a length: the range (7, 13) becomes {7, 6}.
    if (!hit.text.isEmpty())
        for (const auto &[from, to] : matches(hit.text, query))
            out.marks.push_back({from, to - from});
    return out;
}

// --- Shared media ------------------------------------------------------------------------------------

const std::vector<Kind> &kinds() {
    // The table is built once, so its empty texts stay untranslated here. plan_shared translates
    // them at each call and thus follows a change of language.
    static const std::vector<Kind> all = {
        {SharedKind::Media, "media", "Медиа", "image", "Здесь появятся фото и видео из чата"},
        {SharedKind::Files, "files", "Файлы", "file", "Здесь появятся файлы из чата"},
        {SharedKind::Voice, "voice", "Голосовые", "mic", "Здесь появятся голосовые сообщения"},
        {SharedKind::Links, "links", "Ссылки", "link", "Здесь появятся ссылки из чата"},
    };
    return all;
}

const Kind &kind_of(SharedKind kind) {
    // The table lists the kinds in the enum's order.
    return kinds()[std::size_t(kind)];
}

bool shared_of(const std::optional<store::Shared> &shared, std::int64_t chat, SharedKind kind) {
    // All three must agree: after a switch of chat or tab, the store may still hold the items of
    // the one before.
    return shared && shared->chat == chat && shared->category == kind_of(kind).key;
}

const store::Message *shown_item(const std::optional<store::Shared> &shared, std::int64_t chat,
                                 SharedKind kind, std::size_t index) {
    // An index past the end gives null, so a view may ask with one from a longer, older list. The
    // pointer holds until the items change.
    if (!shared_of(shared, chat, kind) || index >= shared->items.size())
        return nullptr;
    return &shared->items[index];
}

SharedPlan plan_shared(const std::optional<store::Shared> &shared, std::int64_t chat, SharedKind kind,
                       bool profile_open) {
    SharedPlan out;
    out.close_label = profile_open ? tr("Назад к профилю") : tr("Закрыть медиа и файлы");
    out.close_icon = profile_open ? QStringLiteral("chevron-left") : QStringLiteral("x");
    out.grid = kind == SharedKind::Media;
    const bool ours = shared_of(shared, chat, kind);
    // Items of another chat or kind count as still loading, so the column waits instead of showing
    // them or calling itself empty.
    if (!ours || (shared->items.empty() && shared->loading)) {
        out.state = SharedPlan::Loading;
        out.status = tr("Загрузка…");
        return out;
    }
    // A failure takes the column only when nothing is loaded. When a further page fails, the items
    // stay.
    if (shared->items.empty() && shared->failed) {
        out.state = SharedPlan::Failed;
        out.status = tr("Не удалось загрузить");
        return out;
    }
    if (shared->items.empty()) {
        out.state = SharedPlan::Empty;
        out.status = qs(kind_of(kind).empty);
        return out;
    }
    out.state = SharedPlan::Items;
    out.count = int(shared->items.size());
    out.more = shared->cursor.has_value();
    out.more_label = shared->loading ? tr("Загрузка…") : tr("Показать ещё");
    return out;
}

QString duration(double seconds) {
    // NaN, infinity and negative lengths become 0. The cap in the next line keeps the rounded
    // value within 64 bits.
    const double clean = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    const auto whole = static_cast<std::int64_t>(std::llround(std::min(clean, 1e15)));
    // There are no hours: 3725 seconds read 62:05. Rounding comes before the split, so 59.6 gives
    // 1:00 and not 0:60.
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString first_link(const store::Message &message) {
    const auto &links = message.formatting.links;
    // The earliest link is sought by its start, so the order of the list does not matter. No links
    // give an empty string.
    const auto first = std::min_element(links.begin(), links.end(),
                                        [](const auto &a, const auto &b) { return a.start < b.start; });
    return first == links.end() ? QString() : QString::fromStdString(first->url);
}

SharedItem plan_item(const store::Message &m, const text::LocalTime &now) {
    SharedItem out;
    out.id = m.id;
    out.day = QString::fromStdString(text::day_title(m.created_at, now));
    if (m.photo)
        out.photo = m.photo->id;
    const auto &file = m.file_card;
    if (file && (file->kind == store::FileKind::Video || file->kind == store::FileKind::VideoMessage)) {
        out.video = true;
        if (file->duration)
            out.duration = duration(*file->duration);
    }
    // Without a file card the item is described by its link: the preview card if there is one,
    // else the first link in the text. A photo passes here too and keeps the id set above.
    if (!file) {
        if (m.link_card) {
            out.card = SharedItem::LinkCard;
            out.title = m.link_card->title.isEmpty() ? m.link_card->url : m.link_card->title;
            out.detail = m.link_card->site.value_or(m.link_card->url);
            out.url = m.link_card->url;
        } else {
            out.card = SharedItem::LinkLine;
            out.url = first_link(m);
            out.title = out.url;
        }
        out.label = fill("Открыть ссылку: {shown}", {{"shown", store::utf8(out.url)}});
        return out;
    }
    out.card = file->kind == store::FileKind::Voice ? SharedItem::Voice : SharedItem::File;
    // Everything that is not a voice message, video included, is shown as a file with its size. A
    // voice message shows its length instead, or nothing when that is unknown.
    out.title = out.card == SharedItem::Voice ? tr("Голосовое сообщение") : file->title();
    if (out.card == SharedItem::Voice)
        out.detail = file->duration ? duration(*file->duration) : QString();
    else if (file->size)
        out.detail = QString::fromStdString(text::bytes(*file->size));
    return out;
}

// --- Pins and readers --------------------------------------------------------------------------------

std::vector<PinChoice> pin_choices(const store::Chat &chat) {
    using store::PinHow;
    if (chat.is_group)
        return {{tr("Закрепить без уведомления"), PinHow::Silent, false},
                {tr("Закрепить и уведомить всех"), PinHow::Everyone, true}};
    // Pinning for oneself is always offered in a direct chat; pinning for both is left out when
    // the chat is blocked. The first choice then stands alone and none is the main one.
    std::vector<PinChoice> out = {{tr("Закрепить только у меня"), PinHow::OnlyMe, false}};
    if (!chat.blocked)
        out.push_back(
            {fill("Закрепить у меня и у {a0}", {{"a0", store::utf8(chat.name)}}), PinHow::Everyone, true});
    return out;
}

QString unpin_text(bool group, bool saved) {
    // Group is checked first and wins over saved. Saved messages get no text, as nobody else is
    // affected.
    if (group)
        return tr("Оно открепится у всех участников.");
    if (saved)
        return {};
    return tr("Оно открепится у вас обоих.");
}

QString shown_of(std::size_t shown, std::size_t listed) {
    // Nothing is said when the list is complete. With 50 shown of 120 both numbers are given.
    if (shown >= listed)
        return {};
    return fill("Показаны {a0} из {a1}", {{"a0", std::to_string(shown)}, {"a1", std::to_string(listed)}});
}

QString readers_title(std::optional<std::size_t> count) {
    // An unknown count and a count of zero both give the bare title, so no "0" is shown while the
    // answer is awaited.
    if (count && *count > 0)
        return fill("Прочитали · {a0}", {{"a0", std::to_string(*count)}});
    return tr("Прочитали");
}

} // namespace wemb::shell::threads
