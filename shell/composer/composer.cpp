// What the shell does with the composer's input: each change reports typing, keeps the draft once typing
// pauses, looks for a link to preview and for a mention being typed; Enter sends; the arrow keys, Enter and
// Tab work the open mention list; Up edits the user's last message; the formatting keys wrap the selection
// in marks.
#include "shell/composer/composer.hpp"

#include "model/store_text.hpp"
#include "shell/entity.hpp"

#include <QCoreApplication>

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

std::optional<QString> wrapped(const QString &text, int start, int end, const QString &marker) {
    if (start < 0 || end > text.size() || start >= end || splits(text, start) || splits(text, end))
        return std::nullopt;
    return text.left(start) + marker + text.mid(start, end - start) + marker + text.mid(end);
}

bool editable(const store::Message &m) {
    return !m.service && !m.poll && !m.sticker && !m.forward;
}

const store::Message *last_editable(const std::vector<store::Message> &messages, std::int64_t me) {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if (it->sender_id == me && it->id != 0 && editable(*it) && !it->text.isEmpty())
            return &*it;
    return nullptr;
}

ComposingPlan composing_plan(const Composing &target) {
    ComposingPlan p;
    if (const auto *reply = std::get_if<Reply>(&target)) {
        p.shown = true;
        if (reply->quote) {
            p.title = store::text::tr("Цитата");
            p.preview = reply->quote->text;
        } else {
            p.title = reply->source
                          ? store::text::fill("В ответ {who} · {chat}",
                                              {{"who", store::utf8(reply->sender)},
                                               {"chat", store::utf8(reply->source->second)}})
                          : store::text::fill("В ответ {who}", {{"who", store::utf8(reply->sender)}});
            p.preview = reply->text;
        }
    } else if (const auto *edit = std::get_if<Edit>(&target)) {
        p.shown = true;
        p.title = store::text::tr("Редактирование");
        p.preview = edit->text;
    }
    return p;
}

} // namespace composer

namespace composer {

Composer::Composer(Shell &shell) : QObject(&shell), shell_(shell), input_(*shell.composer()) {
    connect(&input_, &TextInput::changed_by_user, this, [this] { composer_event(false, false); });
    connect(&input_, &TextInput::entered, this, [this](bool shift, bool) { composer_event(true, shift); });
    draft_pause_.setSingleShot(true);
    draft_pause_.setInterval(kDraftPause);
    connect(&draft_pause_, &QTimer::timeout, this, &Composer::keep_draft);
    // The quit's own way out comes after the event loop, where no timer runs any more.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &Composer::keep_draft);
    shell.set_composer_presence(this, this);
}

Composer &Composer::of(Shell &shell) {
    return entity_of<Composer>(shell);
}

Composer *ComposerDoor::of(QObject *shell) const {
    return entity_for_qml(shell, &Composer::of);
}

void Composer::composer_event(bool enter, bool shift) {
    if (!shell_.conversation())
        return;
    const std::int64_t chat = *shell_.conversation();
    if (enter) {
        if (!shift)
            send_with(chat, false);
        return;
    }
    detect_mention();
    if (std::holds_alternative<Edit>(composing_))
        return;
    const QString text = input_.text();
    const store::Chat *row = shell_.store().lists.find_chat(chat);
    if (!row || row->draft != text)
        draft_and_typing(chat, text.trimmed().isEmpty());
    shell_.store().compose_link(chat, text);
}

void Composer::draft_and_typing(std::int64_t chat, bool blank) {
    // Each kept draft comes back as a change of the whole store, which every view follows: it is kept
    // once the typing pauses (the chat list shows the typed text at once), or as the chat is left.
    draft_pause_.start();
    const store::Chat *row = shell_.store().lists.find_chat(chat);
    if (!row || row->is_saved)
        return;
    auto &mark = shell_.store().live.mine;
    if (!blank) {
        const auto now = shell_.context().clock->now();
        if (!composer::typing_due(mark, chat, now))
            return;
        mark = live::Mine{chat, now};
        shell_.store().say_typing(chat, true);
    } else if (mark && mark->chat == chat) {
        mark.reset();
        shell_.store().say_typing(chat, false);
    }
}

void Composer::detect_mention() {
    const std::int64_t chat = *shell_.conversation();
    const store::Chat *row = shell_.store().lists.find_chat(chat);
    bool possible = row && row->is_group;
    if (!possible && shell_.store().community)
        if (const store::Section *s = shell_.store().community->section(chat))
            possible = s->kind == store::SectionKind::Text;
    std::optional<MentionQuery> found;
    if (possible && !std::holds_alternative<Edit>(composing_))
        found = composer::detect_mention(input_.text(), input_.cursor());
    if (!found) {
        if (mention_query_) {
            end_mention();
            shell_.repaint();
        }
        return;
    }
    if (mention_query_ == found)
        return;
    mention_query_ = found;
    follow_mention(chat, found->query);
}

void Composer::follow_mention(std::int64_t chat, QString query) {
    mention_search_ = std::make_unique<store::Task>();
    mention_search_->after(*shell_.context().clock, 150ms, [this, chat, query] {
        auto answer = [&] {
            if (shell_.store().community)
                if (const store::Section *s = shell_.store().community->section(chat))
                    return shell_.store().find_in_community(*shell_.store().community, *s, query);
            return shell_.store().find_mentions(chat, query);
        }();
        answer.then(mention_search_->context(),
                    [this, query](std::optional<std::vector<store::Member>> list) {
                        if (!mention_query_ || mention_query_->query != query)
                            return;
                        mention_matches_ = list.value_or(std::vector<store::Member>{});
                        mention_highlight_ = 0;
                        shell_.repaint();
                    });
    });
}

void Composer::end_mention() {
    mention_query_.reset();
    mention_matches_.clear();
    mention_highlight_ = 0;
    mention_search_.reset();
}

void Composer::pick_mention(int index) {
    if (!mention_query_ || index < 0 || std::size_t(index) >= mention_matches_.size())
        return;
    const store::Member member = mention_matches_[std::size_t(index)];
    const int at = mention_query_->at;
    const QString text = composer::mention_text(member);
    end_mention();
    if (member.id != 0)
        picked_mentions_.emplace_back(text, member.id);
    input_.replace(at, std::max(at, input_.cursor()), text + QLatin1Char(' '));
    input_.focus();
    shell_.repaint();
}

void Composer::highlight_mention(int index) {
    if (index < 0 || std::size_t(index) >= mention_matches_.size() ||
        std::size_t(index) == mention_highlight_)
        return;
    mention_highlight_ = std::size_t(index);
    shell_.repaint();
}

bool Composer::step_mention(int step) {
    const auto n = std::ptrdiff_t(mention_matches_.size());
    if (n == 0)
        return false;
    mention_highlight_ = std::size_t(((std::ptrdiff_t(mention_highlight_) + step) % n + n) % n);
    shell_.repaint();
    return true;
}

bool Composer::take_mention() {
    if (mention_matches_.empty())
        return false;
    pick_mention(int(std::min(mention_highlight_, mention_matches_.size() - 1)));
    return true;
}

bool Composer::close_mention() {
    if (mention_matches_.empty())
        return false;
    end_mention();
    shell_.repaint();
    return true;
}

bool Composer::edit_last() {
    if (!input_.text().isEmpty() || !tray_.empty() || !std::holds_alternative<std::monostate>(composing_))
        return false;
    const auto me = shell_.store().lists.connection.user_id;
    if (!me || shell_.store().lists.messages.empty())
        return false;
    const store::Message *last = composer::last_editable(shell_.store().lists.messages, *me);
    if (!last)
        return false;
    shell_.routes().start_edit(*last);
    return true;
}

bool Composer::wrap_selection(const QString &marker) {
    if (!input_.focused() || !shell_.store().lists.connection.has("formatting"))
        return false;
    const int start = input_.selection_start(), end = input_.selection_end();
    auto text = composer::wrapped(input_.text(), start, end, marker);
    if (!text)
        return false;
    input_.set_text(*text);
    input_.select(start + int(marker.size()), end + int(marker.size()));
    shell_.repaint();
    return true;
}

void Composer::keep_draft() {
    draft_pause_.stop();
    if (const auto chat = shell_.conversation(); chat && !std::holds_alternative<Edit>(composing_)) {
        const store::Chat *row = shell_.store().lists.find_chat(*chat);
        if (row && row->draft != input_.text())
            shell_.store().save_draft(*chat, input_.text());
    }
}

void Composer::leave_chat() {
    // What was typed since the last pause, and a text the shell put in itself (a picked mention, a
    // formatting wrap, which raised no change event), are kept before the composer empties, so that no
    // part of the draft is lost.
    keep_draft();
    composing_ = std::monostate{};
    tray_.clear();
    end_mention();
    picked_mentions_.clear();
}

} // namespace composer

} // namespace wemb::shell
