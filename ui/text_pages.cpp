/*
 * Cuts a text into pages in one walk that counts UTF-16 units and UTF-8 bytes side by side, since
 * the text is sliced by units while the runs are given in bytes. The model's setters meet in set,
 * which leads through rebuild to show, where the rows change. A text over the limit is split
 * twice: its first page on the spot, then the whole on a pool thread, whose result is queued back
 * to the model's thread. There generation_ tells whether it still belongs to the current text.
 */
#include "ui/text_pages.hpp"

#include <QThreadPool>

#include <algorithm>
#include <iterator>
#include <mutex>

namespace wemb::ui {

namespace {

bool is_break(char16_t c) {
    return c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// QChar::isSpace also holds for the line and paragraph separators, so breaks are ruled out first.
// Below 0x80 only the blank and the tab count, not a carriage return.
bool is_space(char16_t c) {
    return c == u' ' || c == u'\t' || (c >= 0x80 && !is_break(c) && QChar::isSpace(c));
}

// The UTF-8 length of the character at `i` and the units it takes.
std::pair<int, int> step(const char16_t *text, qsizetype size, qsizetype i) {
    const char16_t c = text[i];
    if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text[i + 1]))
        return {4, 2};
    // é gives {2, 1} and € gives {3, 1}. A surrogate without its partner counts as one unit of 3
    // bytes.
    return {c < 0x80 ? 1 : c < 0x800 ? 2 : 3, 1};
}

} // namespace

std::vector<TextPage> paginate(const QString &text, const QList<TextRun> &runs, std::size_t most) {
    std::vector<TextPage> pages;
    // Each page's span of units and of bytes.
    struct Span {
        qsizetype from, to;
        int start, end;
    };
    std::vector<Span> spans;
    const auto *units_of = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    qsizetype at = 0;
    int byte = 0;
    // Each round moves `at` forward by at least one unit, even when the page itself comes out
    // empty, so the loop ends.
    while (at < size && spans.size() < most) {
        qsizetype i = at;
        int b = byte, breaks = 0;
        // The last line break and the place after the last space seen, as units and bytes.
        qsizetype last_break = -1, space = -1;
        int break_byte = 0, space_byte = 0;
        Span span{at, -1, byte, 0};
        qsizetype next = -1;
        int next_byte = 0;
        while (i < size) {
            const auto [bytes, units] = step(units_of, size, i);
            // A surrogate pair that begins at offset 2047 of the page would make 2049 units, so it
            // goes whole to the next page.
            if (i + units - at > kPageUnits)
                break;
            if (is_break(units_of[i])) {
                last_break = i, break_byte = b;
                if (++breaks == kPageBreaks)
                    break;
            }
            i += units;
            b += bytes;
            if (is_space(units_of[i - 1]))
                space = i, space_byte = b;
        }
        // The rest of the text fits and becomes the last page, with a line break at its very end
        // kept.
        if (i >= size && breaks < kPageBreaks) {
            span.to = i, span.end = b, next = i, next_byte = b;
        } else if (last_break >= at && (breaks == kPageBreaks || last_break + 1 >= space)) {
            // The break wins when it is the fortieth or no space follows it. With a break at 100
            // and the last space at 2000, `space` is 2001 and 101 is less, so the page runs on to
            // 2001 and keeps that break inside.
            span.to = last_break, span.end = break_byte;
            next = last_break + 1, next_byte = break_byte + step(units_of, size, last_break).first;
        } else if (space > at) {
            span.to = next = space, span.end = next_byte = space_byte;
        } else {
            // One unbroken word fills the whole page and is cut at the bound.
            span.to = next = i, span.end = next_byte = b;
        }
        spans.push_back(span);
        at = next;
        byte = next_byte;
    }
    pages.reserve(spans.size());
    for (const Span &s : spans)
        pages.push_back(TextPage{text.mid(s.from, s.to - s.from), {}, s.start});
    // Each run goes to the pages it meets, found by the pages' starts.
    for (const TextRun &run : runs) {
        if (run.length <= 0)
            continue;
        const int run_end = run.start + run.length;
        // The first page that ends past the run's start. The ends never decrease from page to
        // page, which the binary search needs.
        auto first = std::upper_bound(spans.begin(), spans.end(), run.start,
                                      [](int start, const Span &s) { return start < s.end; });
        for (auto it = first; it != spans.end() && it->start < run_end; ++it) {
            const int from = std::max(run.start, it->start), to = std::min(run_end, it->end);
            // Holds for an empty page, such as one made by a line break before a word too long for
            // a page.
            if (to <= from)
                continue;
            TextRun part = run;
            // With pages over bytes 0 to 10 and 11 to 30, a run at 8 of length 6 becomes start 8,
            // length 2 on the first and start 0, length 3 on the second; the dropped line break
            // takes the missing byte.
            part.start = from - it->start;
            part.length = to - from;
            pages[std::size_t(it - spans.begin())].runs.append(part);
        }
    }
    return pages;
}

// Held by shared pointer, so a worker that outlasts the model still has a mutex to lock and finds
// the owner null.
struct TextPages::Work {
    std::mutex lock;
    TextPages *owner = nullptr;
};

TextPages::TextPages(QObject *parent) : QAbstractListModel(parent), work_(std::make_shared<Work>()) {
    work_->owner = this;
}

TextPages::~TextPages() {
    std::lock_guard hold(work_->lock);
    work_->owner = nullptr;
}

void TextPages::set_text(const QString &text) {
    set(text, runs_);
}

void TextPages::set_runs(const QList<TextRun> &runs) {
    set(text_, runs);
}

void TextPages::set(const QString &text, const QList<TextRun> &runs) {
    if (text == text_ && runs == runs_)
        return;
    text_ = text;
    runs_ = runs;
    rebuild();
}

void TextPages::rebuild() {
    // Raised for short texts too, so that the pages of a long text still being split are dropped
    // when they arrive.
    const quint64 generation = ++generation_;
    Q_EMIT changed();
    if (text_.size() <= kPagedAway) {
        show(paginate(text_, runs_));
        return;
    }
    // A long text's splitting walks all of it: its first page is split now, as cheap as a short
    // text's, and the rest come from the pool.
    show(paginate(text_, runs_, 1));
    // The worker has its own copies, so the model may take a new text meanwhile. It splits before
    // it takes the lock, so the model's destructor waits for the posting at most.
    QThreadPool::globalInstance()->start([work = work_, text = text_, runs = runs_, generation] {
        auto pages = std::make_shared<std::vector<TextPage>>(paginate(text, runs));
        std::lock_guard hold(work->lock);
        if (work->owner == nullptr)
            return;
        // Posted while the model lives; a model gone before the call is made drops it.
        QMetaObject::invokeMethod(
            work->owner,
            [owner = work->owner, pages, generation] {
                // This runs on the model's thread, where generation_ is also changed, so the read
                // needs no lock.
                if (generation == owner->generation_)
                    owner->show(std::move(*pages));
            },
            Qt::QueuedConnection);
    });
}

void TextPages::show(std::vector<TextPage> pages) {
    if (pages_.empty() && pages.empty())
        return;
    // The whole text's pages after its first: they follow it, and the page already shown stays.
    if (!pages_.empty() && pages.size() > pages_.size() &&
        std::equal(pages_.begin(), pages_.end(), pages.begin())) {
        // The first page comes out the same whether or not paginate stops after it, so the
        // comparison holds for the pool's result. With 1 page shown and 9 arriving, rows 1 to 8
        // are inserted.
        beginInsertRows({}, int(pages_.size()), int(pages.size()) - 1);
        pages_.insert(pages_.end(), std::make_move_iterator(pages.begin() + std::ptrdiff_t(pages_.size())),
                      std::make_move_iterator(pages.end()));
        endInsertRows();
        return;
    }
    beginResetModel();
    pages_ = std::move(pages);
    endResetModel();
}

int TextPages::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(pages_.size());
}

QVariant TextPages::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || std::size_t(index.row()) >= pages_.size())
        return {};
    const TextPage &page = pages_[std::size_t(index.row())];
    switch (role) {
    case TextRole:
        return page.text;
    case RunsRole:
        return QVariant::fromValue(page.runs);
    case StartRole:
        return page.start;
    default:
        return {};
    }
}

QHash<int, QByteArray> TextPages::roleNames() const {
    return {{TextRole, "text"}, {RunsRole, "runs"}, {StartRole, "start"}};
}

} // namespace wemb::ui
