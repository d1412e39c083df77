// A long text read in pages: the reader's list model splits a whole text into pages of a bounded length
// and number of lines, each with its share of the styled runs, so that a list view lays out and paints
// only the pages in sight. A long text's first page is split at once, so that the reader draws it in its
// first frame; the rest is split on the pool and follows it.
#pragma once

#include "ui/styled_text.hpp"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace wemb::ui {

struct TextPage {
    QString text;
    QList<TextRun> runs;
    // Where the page starts in the whole text's UTF-8 form.
    int start = 0;
    bool operator==(const TextPage &) const = default;
};

// At most this many UTF-16 units and line breaks in one page.
inline constexpr qsizetype kPageUnits = 2048;
inline constexpr int kPageBreaks = 40;
// A text longer than this many UTF-16 units is split on the pool.
inline constexpr qsizetype kPagedAway = 16 * kPageUnits;

// The pages of `text`: each ends after a line break where one falls within its bounds, else after the
// last space within them, else at the bound (never inside a surrogate pair); a line break that ends a
// page is not kept, the next page starting on a new line. The runs (byte ranges of the whole text's
// UTF-8 form) are cut to each page and counted from its start. `most` stops after that many pages.
std::vector<TextPage> paginate(const QString &text, const QList<TextRun> &runs,
                               std::size_t most = std::size_t(-1));

class TextPages : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE set_text NOTIFY changed)
    Q_PROPERTY(QList<wemb::ui::TextRun> runs READ runs WRITE set_runs NOTIFY changed)

public:
    enum Role { TextRole = Qt::UserRole + 1, RunsRole, StartRole };

    explicit TextPages(QObject *parent = nullptr);
    ~TextPages() override;

    QString text() const { return text_; }
    void set_text(const QString &text);
    QList<TextRun> runs() const { return runs_; }
    void set_runs(const QList<TextRun> &runs);
    // Both at once, split once: a text that comes with its runs is not split first with the old runs.
    void set(const QString &text, const QList<TextRun> &runs);
    const std::vector<TextPage> &pages() const { return pages_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void changed();

private:
    // What the pool's splitting shares with the model: it reports only while the model lives.
    struct Work;

    void rebuild();
    void show(std::vector<TextPage> pages);

    QString text_;
    QList<TextRun> runs_;
    std::vector<TextPage> pages_;
    std::shared_ptr<Work> work_;
    // Counts the texts set, so that the pages of a text set before are dropped.
    quint64 generation_ = 0;
};

} // namespace wemb::ui
