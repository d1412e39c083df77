/*
 * Edits the community's automoderation settings and reads what was typed into the two text fields.
 * The form opens with the current settings and remembers them, edited compares against that
 * memory, and action turns the fields into one request. A mention limit of 0 stands for a
 * switched-off limit on the way in and on the way out.
 */
#include "shell/communities/automod.hpp"

#include "model/store_text.hpp"
#include "shell/groups/admin/dialogs.hpp"
#include "ui/enums.hpp"

#include <QStringList>

#include <algorithm>
#include <charconv>

namespace wemb::shell::order {

namespace {

constexpr std::int64_t kMentionsMost = 50;

} // namespace

// GCC 12 warns falsely of std::string's own copies in the concatenation below once it is inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
std::optional<std::int32_t> mention_limit(const QString &typed) {
    const std::string text = store::utf8(typed.trimmed());
    std::string_view digits(text);
    // The sign is taken off so that the rest can be checked as plain digits, and only a minus is
    // put back, since from_chars does not accept a leading plus.
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // A lone sign, an empty field, "5a" and "1 0" all end here, as do digits outside ASCII.
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Read with its sign, so that the lowest 64-bit value is in range and one past the highest is not.
    const std::string signed_text = (negative ? "-" : "") + std::string(digits);
    std::int64_t value = 0;
    const auto [end, error] =
        std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
    if (error != std::errc() || end != signed_text.data() + signed_text.size())
        return std::nullopt;
    // Clamped while still 64 bits wide: 4294967297 becomes 50, where narrowing first would turn it
    // into 1. Likewise "+7" gives 7, "-3" and "0" give 1, and "200" gives 50.
    return std::int32_t(std::clamp<std::int64_t>(value, 1, kMentionsMost));
}
#pragma GCC diagnostic pop

std::vector<std::string> forbidden_words(const QString &typed) {
    std::vector<std::string> out;
    QString text = typed;
    // Line breaks become commas, so one split handles both: "spam,\n ads ,," gives "spam" and
    // "ads". Repeated words are kept.
    text.replace(QLatin1Char('\n'), QLatin1Char(','));
    for (const auto &piece : text.split(QLatin1Char(',')))
        if (const QString word = piece.trimmed(); !word.isEmpty())
            out.push_back(store::utf8(word));
    return out;
}

AutomodForm::AutomodForm(Shell &shell, const store::Automod &current)
    : Form(shell), links(current.links), invites(current.invites),
      limit(current.max_mentions > 0), initial_flags_{links, invites, limit},
      words_(std::make_unique<TextInput>(8)), limit_(std::make_unique<TextInput>()) {
    words_->set_placeholder(store::text::tr("через запятую"));
    QStringList words;
    for (const auto &w : current.words)
        words.push_back(QString::fromStdString(w));
    words_->set_text(words.join(QStringLiteral(", ")));
    // With the limit off the field still holds 5, ready for when the switch is turned on.
    limit_->set_text(current.max_mentions > 0 ? QString::number(current.max_mentions) : QStringLiteral("5"));
    // Read back from the inputs and not from `current`, so edited compares like with like even if
    // an input alters the text it is given.
    initial_words_ = words_->text();
    initial_limit_ = limit_->text();
    for (auto *input : {words_.get(), limit_.get()})
        connect(input, &TextInput::changed_by_user, this, &AutomodForm::redraw);
}

AutomodForm::~AutomodForm() = default;

// Texts are compared as typed, so changing "a, b" to "a,b" counts as an edit though the words are
// the same.
bool AutomodForm::edited() const {
    return initial_flags_ != std::array{links, invites, limit} || words_->text() != initial_words_ ||
           limit_->text() != initial_limit_;
}

void AutomodForm::toggle(int flag, bool on) {
    const auto which = ui::enum_of<Flag>(flag);
    if (!which)
        return;
    switch (*which) {
    case Flag::Links:
        links = on;
        break;
    case Flag::Invites:
        invites = on;
        break;
    case Flag::Limit:
        limit = on;
        break;
    }
    redraw();
}

std::optional<store::Answer<store::Ack>> AutomodForm::action() {
    // Stays 0 when the limit is off. mention_limit never returns less than 1, so a limit that is
    // on cannot be sent as off.
    std::int32_t mentions = 0;
    if (limit) {
        const auto read = mention_limit(limit_->text());
        if (!read) {
            // The limit's note already stands under its field; the field takes the keys to fix it.
            limit_->focus();
            return std::nullopt;
        }
        mentions = *read;
    }
    return shell_->store().set_automod(forbidden_words(words_->text()), links, invites, mentions);
}

void edit_automod(Shell &shell) {
    const auto &c = shell.store().community;
    if (!c)
        return;
    group_admin::opened(shell, std::make_unique<AutomodForm>(shell, c->automod),
                        QStringLiteral("AutomodEditor.qml"), QStringLiteral("form"),
                        QStringLiteral("communities"));
}

} // namespace wemb::shell::order
