/*
 * Runs the story viewer as a small state machine over one optional state, which is empty while the
 * viewer is closed. Opening copies the feed's authors; loading an author shows the feed's stories
 * at once and swaps in the fetched list when it arrives. Showing a story restarts its time and a
 * chain of short ticks, which steps on when the time is up. Stepping past the last author closes
 * the viewer, and the view reads everything through a plan computed on demand.
 */
#include "shell/stories/stories.hpp"

#include "model/store.hpp"
#include "model/store_text.hpp"
#include "shell/entity.hpp"
#include "shell/faces.hpp"
#include "shell/shell.hpp"

#include <QPointer>

#include <algorithm>

namespace wemb::shell::stories {

namespace {

using store::text::fill;
using store::text::tr;

constexpr double kMarginHeight = 48;
constexpr double kMarginWidth = 120;
constexpr double kSmallestHeight = 200;
constexpr double kWidthPerHeight = 0.5625;

} // namespace

QSizeF card_size(double width, double height) {
    // For 1280 × 700 the height is 652 and the width min(1160, 366.75) = 366.75. In a narrow
    // window the width limit wins and the card is no longer 9:16.
    double h = height - kMarginHeight;
    // Written as a negated comparison so that a NaN height also ends up as the minimum.
    if (!(h > kSmallestHeight))
        h = kSmallestHeight;
    return {std::min(width - kMarginWidth, h * kWidthPerHeight), h};
}

QString age_text(std::int64_t now, std::uint32_t date) {
    // Signed 64-bit arithmetic: a date slightly in the future gives a negative age and reads as
    // just now instead of wrapping to a huge number.
    const std::int64_t d = now - std::int64_t(date);
    if (d < 60)
        return tr("только что");
    if (d < 3600)
        return fill("{a0} мин назад", {{"a0", d / 60}});
    return fill("{a0} ч назад", {{"a0", d / 3600}});
}

// An empty list also gives 0, so callers must still check the position against the size.
std::size_t first_unread(const std::vector<Item> &items, std::int64_t max_read_id) {
    const auto found =
        std::find_if(items.begin(), items.end(), [&](const Item &item) { return item.id > max_read_id; });
    return found == items.end() ? 0 : std::size_t(found - items.begin());
}

std::size_t relocated(const std::vector<Item> &before, std::size_t story, const std::vector<Item> &after) {
    if (story >= before.size())
        return 0;
    // Matched by id because the fetched list may have shifted positions.
    const std::int64_t id = before[story].id;
    const auto found =
        std::find_if(after.begin(), after.end(), [&](const Item &item) { return item.id == id; });
    return found == after.end() ? 0 : std::size_t(found - after.begin());
}

bool due(std::chrono::steady_clock::duration elapsed) {
    // The cast drops fractions: 5.9 s counts as 5 and is not due, 6.0 s is.
    return std::chrono::duration_cast<std::chrono::seconds>(elapsed) >= kStoryPeriod;
}

Stories::Stories(Shell &shell) : ui::Entity(&shell), shell_(&shell) {
    setObjectName(QStringLiteral("stories"));
}

// Defined here because the header only forward-declares Task, and destroying the unique_ptr
// members needs the full type.
Stories::~Stories() = default;

Stories &Stories::of(Shell &shell) {
    return entity_of<Stories>(shell);
}

} // namespace wemb::shell::stories

namespace wemb::shell::stories {

void Stories::open_at(int index) {
    const auto &authors = shell_->store().stories;
    if (index < 0 || std::size_t(index) >= authors.size())
        return;
    Watching w;
    // A copy, so a feed reloaded while the viewer is open cannot shift the author index.
    w.authors = authors;
    w.author = std::size_t(index);
    w.started = shell_->store().clock().now();
    watching_ = std::move(w);
    load_author();
}

void Stories::load_author() {
    if (!watching_)
        return;
    Watching &w = *watching_;
    const Author &author = w.authors[w.author];
    w.items = author.items;
    w.story = first_unread(w.items, author.max_read_id);
    // Set before show_story() below, which therefore does not report the feed's copy as watched;
    // that waits for the fetch to end.
    w.loading = true;
    const std::int64_t user = author.user_id;
    fetch_ = std::make_unique<store::Task>();
    QPointer<Stories> self(this);
    shell_->store().author_stories(user).then(fetch_->context(), [self, user](
                                                                     std::optional<std::vector<Item>> items) {
        // The viewer may have closed or moved to another author since the request, so a late reply
        // must not overwrite the current stories.
        if (!self || !self->watching_ || self->watching_->authors[self->watching_->author].user_id != user)
            return;
        Watching &now = *self->watching_;
        now.loading = false;
        if (items && !items->empty()) {
            // The new position needs the old list, so it is computed before the list is replaced.
            // A failed or empty fetch keeps the feed's stories.
            now.story = relocated(now.items, now.story, *items);
            now.items = std::move(*items);
        }
        // Showing again with loading off reports the story and gives it its full time from now.
        self->show_story();
    });
    show_story();
}

void Stories::show_story() {
    if (!watching_)
        return;
    Watching &w = *watching_;
    // An author without stories gets no timer, so the viewer stays there until the user steps or
    // closes.
    if (w.story >= w.items.size()) {
        tick_.reset();
        notify();
        return;
    }
    w.started = shell_->store().clock().now();
    // A new generation makes ticks scheduled for the earlier showing end without effect.
    ++w.generation;
    const Item &item = w.items[w.story];
    if (!item.gone && !w.loading)
        shell_->store().watched(w.authors[w.author].user_id, item.id);
    tick(w.generation);
    notify();
}

// Schedules one tick that re-arms itself, notifying each time so the progress moves.
void Stories::tick(std::uint64_t generation) {
    tick_ = std::make_unique<store::Task>();
    QPointer<Stories> self(this);
    tick_->after(shell_->store().clock(), kStoryTick, [self, generation] {
        if (!self || !self->watching_ || self->watching_->generation != generation)
            return;
        if (due(self->shell_->store().clock().now() - self->watching_->started)) {
            // Must return here: step() has already started a new tick or closed the viewer.
            self->step(1);
            return;
        }
        self->notify();
        self->tick(generation);
    });
}

void Stories::step(int direction) {
    if (!watching_)
        return;
    Watching &w = *watching_;
    // Signed, so stepping back from 0 gives -1 rather than wrapping.
    const auto s = std::int64_t(w.story) + direction;
    if (s >= 0 && s < std::int64_t(w.items.size())) {
        w.story = std::size_t(s);
        show_story();
        return;
    }
    const auto a = std::int64_t(w.author) + direction;
    // Before the first author there is nothing, so the current story starts over.
    if (a < 0) {
        show_story();
        return;
    }
    if (a < std::int64_t(w.authors.size())) {
        w.author = std::size_t(a);
        // Going back also enters the author at the first unread story, not the last one.
        load_author();
        return;
    }
    close();
}

void Stories::close() {
    if (!watching_)
        return;
    watching_.reset();
    fetch_.reset();
    tick_.reset();
    shell_->store().load_stories();
    notify();
}

double Stories::fill(int index, quint64) const {
    if (!watching_ || index < 0)
        return 0;
    const Watching &w = *watching_;
    const auto i = std::size_t(index);
    if (i != w.story)
        return i < w.story ? 1.0 : 0.0;
    const auto elapsed = shell_->store().clock().now() - w.started;
    // Halfway, 3 s of 6, gives 0.5. The clamp covers a tick that arrives after the time is up.
    return std::clamp(std::chrono::duration<double>(elapsed).count() / double(kStoryPeriod.count()), 0.0,
                      1.0);
}

QVariant Stories::plan(double width, double height, quint64) const {
    StoryPlan p;
    if (!watching_)
        return QVariant::fromValue(p);
    const Watching &w = *watching_;
    p.shown = true;
    const QSizeF card = card_size(width, height);
    p.width = card.width();
    p.height = card.height();
    const Author &author = w.authors[w.author];
    p.name = author.name;
    p.user_id = author.user_id;
    if (const QImage face = shell_->person_face(author.mobile_account_id); !face.isNull())
        p.face = face;
    for (std::size_t i = 0; i < w.items.size(); ++i)
        p.segments.push_back(fill(int(i), 0));
    p.count = int(p.segments.size());
    if (w.story >= w.items.size()) {
        // While the fetch is still running the card stays blank, since stories may yet arrive.
        if (!w.loading) {
            p.body = Stories::Note;
            p.note = store::text::tr("Историй нет");
        }
        return QVariant::fromValue(p);
    }
    const Item &item = w.items[w.story];
    p.age = age_text(shell_->wall_now(), item.date);
    p.video = item.video;
    p.caption = item.caption.value_or(QString());
    p.bar = item.caption.has_value() || item.video;
    // Checked before the picture, so an unavailable story shows the note even if it has one. A
    // picture neither ready nor failed leaves the body blank.
    if (item.gone) {
        p.body = Stories::Note;
        p.note = store::text::tr("История недоступна");
    } else if (item.picture) {
        const auto photo = shell_->store().photo(item.picture->toStdString());
        if (photo.state == store::PhotoState::State::Ready) {
            p.body = Stories::Picture;
            p.picture = faces::image(photo.picture);
        } else if (photo.state == store::PhotoState::State::Failed) {
            p.body = Stories::Note;
            p.note = store::text::tr("Не удалось открыть историю");
        }
    }
    return QVariant::fromValue(p);
}

Stories *StoryViews::of(QObject *shell) const {
    return entity_for_qml(shell, [](Shell &s) { return &Stories::of(s); });
}

} // namespace wemb::shell::stories
