/*
 * Draws one part of a timeline row's message as styled text and hands clicks on it back to the
 * timeline. A setter that gets a new value stores it, rebuilds and then signals. A rebuild needs a
 * completed item, a view with a shell and a row from 0 up; it takes the message from the view,
 * keeps the plan made for it and feeds that plan to the base item. Clicks are looked up in the
 * kept plan.
 */
#include "shell/timeline/words_text.hpp"

#include "shell/shell.hpp"
#include "ui/palette.hpp"

namespace wemb::shell::timeline {

WordsText::WordsText(QQuickItem *parent) : ui::StyledText(parent) {
    connect(this, &ui::StyledText::activated, this, [this](int start, int) { clicked(start); });
}

void WordsText::set_view(TimelineView *view) {
    if (view == view_)
        return;
    view_ = view;
    rebuild();
    Q_EMIT source_changed();
}

void WordsText::set_row(int row) {
    if (row == row_)
        return;
    row_ = row;
    rebuild();
    Q_EMIT source_changed();
}

void WordsText::set_part(TimelineView::Part part) {
    if (part == part_)
        return;
    part_ = part;
    rebuild();
    Q_EMIT source_changed();
}

void WordsText::set_revision(quint64 revision) {
    if (revision == revision_)
        return;
    // The number is not used in building; a new value only forces the rebuild.
    revision_ = revision;
    rebuild();
    Q_EMIT source_changed();
}

void WordsText::set_own(bool own) {
    if (own == own_)
        return;
    own_ = own;
    rebuild();
    Q_EMIT source_changed();
}

// QML sets the source's four properties one by one: one plan once they all are there, and one layout
// of it when the item completes.
void WordsText::componentComplete() {
    // Set first, because rebuild returns while it is false.
    ready_ = true;
    rebuild();
    ui::StyledText::componentComplete();
}

void WordsText::rebuild() {
    if (!ready_ || !view_ || !view_->shell() || row_ < 0)
        return;
    const auto message = view_->message(std::size_t(row_));
    // A row without a message keeps the plan, id and text it had.
    if (!message)
        return;
    const bool forward = part_ == TimelineView::Part::Forward;
    if (forward && !message->forward)
        return;
    const QString &source = forward ? message->forward->text : message->text;
    const format::Formatting &formatting = forward ? message->forward->formatting : message->formatting;

    const Hold hold(*this);
    // The fallback palette is made only without a current one: a reused row rebuilds its words often.
    const auto current = theme::current();
    const theme::Palette palette = current ? *current : theme::Palette::dark();
    const QColor link = words_link(palette, own_);
    // Stored with the plan, so a click acts on the message that was drawn even if the row number
    // has since come to mean another.
    id_ = message->id;
    plan_ = view_->words_plan(message->id, source, formatting, words_style(palette, own_));
    const QString name = forward ? QStringLiteral("forward-%1") : QStringLiteral("words-%1");
    setObjectName(plan_.plain ? QString() : name.arg(message->id));
    set_color(palette.text);
    set_link_color(link);
    set_spoiler_color(palette.text_muted);
    QColor code = palette.text;
    code.setAlphaF(code.alphaF() * 0.08f);
    set_code_background(code);
    set_text(plan_.text);
    set_runs(plan_.runs);
    set_pictures(plan_.pictures);
}

void WordsText::clicked(int start) {
    if (!view_)
        return;
    if (auto target = target_at(plan_, start))
        view_->act_on(*target, id_);
}

} // namespace wemb::shell::timeline
