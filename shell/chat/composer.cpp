// What the shell does with the composer's input: each change saves the draft, reports typing, looks for
// a link to preview and for a mention being typed; Enter sends; Tab picks a mention; Up edits the
// user's last message; the formatting keys wrap the selection in marks.
#include "shell/chat/composer.hpp"

#include "model/store_text.hpp"

#include <algorithm>

namespace wemb::shell {

using namespace std::chrono_literals;

namespace composer {

namespace {

// The character that ends at `i` (exclusive) and where it starts.
std::pair<char32_t, int> before(const QString &text, int i) {
    const QChar low = text[i - 1];
    if (low.isLowSurrogate() && i >= 2 && text[i - 2].isHighSurrogate())
        return {QChar::surrogateToUcs4(text[i - 2], low), i - 2};
    return {low.unicode(), i - 1};
}

bool word(char32_t c) {
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

bool splits(const QString &text, int i) {
    return i > 0 && i < text.size() && text[i - 1].isHighSurrogate() && text[i].isLowSurrogate();
}

} // namespace

std::optional<MentionQuery> detect_mention(const QString &text, int cursor) {
    const int c = std::clamp(cursor, 0, int(text.size()));
    if (c == 0 || splits(text, c))
        return std::nullopt;
    int start = c;
    int characters = 0;
    while (start > 0) {
        const auto [ch, at] = before(text, start);
        if (!word(ch))
            break;
        start = at;
        ++characters;
    }
    if (start == 0 || text[start - 1] != u'@')
        return std::nullopt;
    const int at = start - 1;
    if (at > 0) {
        const auto [ch, _] = before(text, at);
        if (!QChar::isSpace(ch))
            return std::nullopt;
    }
    if (characters > kMentionQuery)
        return std::nullopt;
    return MentionQuery{text.mid(start, c - start), at};
}

QString mention_text(const store::Member &member) {
    if (member.id < 0)
        return QStringLiteral("@") + member.name;
    if (member.username && !member.username->isEmpty())
        return QStringLiteral("@") + *member.username;
    return member.name;
}

bool typing_due(const std::optional<live::Mine> &mark, std::int64_t chat, store::Instant now) {
    if (!mark || mark->chat != chat)
        return true;
    return mark->at <= now && now - mark->at >= kTypingPace;
}

bool stop_reported(store::Instant at, store::Instant now) {
    return at > now || now - at < std::chrono::seconds(6);
}

std::optional<QString> wrapped(const QString &text, int start, int end, const QString &marker) {
    if (start < 0 || end > text.size() || start >= end || splits(text, start) || splits(text, end))
        return std::nullopt;
    return text.left(start) + marker + text.mid(start, end - start) + marker + text.mid(end);
}

const store::Message *last_editable(const std::vector<store::Message> &messages, std::int64_t me) {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if (it->sender_id == me && it->id != 0 && !it->service && !it->poll && !it->text.isEmpty())
            return &*it;
    return nullptr;
}

} // namespace composer

void Shell::composer_event(bool enter, bool shift) {
    if (!conversation_)
        return;
    const std::int64_t chat = *conversation_;
    if (enter) {
        if (!shift)
            send_with(chat, false);
        return;
    }
    detect_mention();
    if (std::holds_alternative<Edit>(composing_))
        return;
    const QString text = composer_.text();
    const store::Chat *row = store_->lists.find_chat(chat);
    if (!row || row->draft != text)
        draft_and_typing(chat, text, text.trimmed().isEmpty());
    store_->compose_link(chat, text);
}

void Shell::draft_and_typing(std::int64_t chat, const QString &text, bool blank) {
    store_->save_draft(chat, text);
    const store::Chat *row = store_->lists.find_chat(chat);
    if (!row || row->is_saved)
        return;
    auto &mark = store_->live.mine;
    if (!blank) {
        const auto now = context_.clock->now();
        if (!composer::typing_due(mark, chat, now))
            return;
        mark = live::Mine{chat, now};
        store_->say_typing(chat, true);
    } else if (mark && mark->chat == chat) {
        mark.reset();
        store_->say_typing(chat, false);
    }
}

void Shell::detect_mention() {
    const std::int64_t chat = *conversation_;
    const store::Chat *row = store_->lists.find_chat(chat);
    bool possible = row && row->is_group;
    if (!possible && store_->community)
        if (const store::Section *s = store_->community->section(chat))
            possible = s->kind == store::SectionKind::Text;
    std::optional<MentionQuery> found;
    if (possible && !std::holds_alternative<Edit>(composing_))
        found = composer::detect_mention(composer_.text(), composer_.cursor());
    if (!found) {
        if (mention_query_) {
            end_mention();
            notify();
        }
        return;
    }
    if (mention_query_ == found)
        return;
    mention_query_ = found;
    follow_mention(chat, found->query);
}

void Shell::follow_mention(std::int64_t chat, QString query) {
    after(mention_search_, 150ms, [this, chat, query] {
        auto answer = [&] {
            if (store_->community)
                if (const store::Section *s = store_->community->section(chat))
                    return store_->find_in_community(*store_->community, *s, query);
            return store_->find_mentions(chat, query);
        }();
        answer.then(mention_search_->context(),
                    [this, query](std::optional<std::vector<store::Member>> list) {
                        if (!mention_query_ || mention_query_->query != query)
                            return;
                        mention_matches_ = list.value_or(std::vector<store::Member>{});
                        notify();
                    });
    });
}

void Shell::end_mention() {
    mention_query_.reset();
    mention_matches_.clear();
    mention_search_.reset();
}

void Shell::pick_mention(int index) {
    if (!mention_query_ || index < 0 || std::size_t(index) >= mention_matches_.size())
        return;
    const store::Member member = mention_matches_[std::size_t(index)];
    const int at = mention_query_->at;
    const QString text = composer::mention_text(member);
    end_mention();
    if (member.id != 0)
        picked_mentions_.emplace_back(text, member.id);
    composer_.replace(at, std::max(at, composer_.cursor()), text + QLatin1Char(' '));
    composer_.focus();
    notify();
}

bool Shell::take_mention() {
    if (mention_matches_.empty())
        return false;
    pick_mention(0);
    return true;
}

bool Shell::edit_last() {
    if (!composer_.text().isEmpty() || !tray_.empty() || !std::holds_alternative<std::monostate>(composing_))
        return false;
    const auto me = store_->lists.connection.user_id;
    if (!me || store_->lists.messages.empty())
        return false;
    const store::Message *last = composer::last_editable(store_->lists.messages, *me);
    if (!last)
        return false;
    start_edit(*last);
    return true;
}

bool Shell::wrap_selection(const QString &marker) {
    if (!composer_.focused() || !store_->lists.connection.has("formatting"))
        return false;
    const int start = composer_.selection_start(), end = composer_.selection_end();
    auto text = composer::wrapped(composer_.text(), start, end, marker);
    if (!text)
        return false;
    composer_.set_text(*text);
    composer_.select(start + int(marker.size()), end + int(marker.size()));
    notify();
    return true;
}

} // namespace wemb::shell
