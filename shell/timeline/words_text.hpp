// The styled text item of a message's words in the timeline: it draws the plan of its row's text and
// hands a click on a range to the timeline's entity.
#pragma once

#include "shell/timeline/view.hpp"
#include "shell/timeline/words.hpp"
#include "ui/styled_text.hpp"

#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wemb::shell::timeline {

// The text of one message part drawn from the timeline: `part` (the message's words or its forwarded
// text) of timeline row `row`.
class WordsText : public ui::StyledText {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(wemb::shell::timeline::TimelineView *view READ view WRITE set_view NOTIFY source_changed)
    Q_PROPERTY(int row READ row WRITE set_row NOTIFY source_changed)
    Q_PROPERTY(wemb::shell::timeline::TimelineView::Part part READ part WRITE set_part NOTIFY source_changed)
    Q_PROPERTY(quint64 revision READ revision WRITE set_revision NOTIFY source_changed)
    Q_PROPERTY(bool own READ own WRITE set_own NOTIFY source_changed)

public:
    explicit WordsText(QQuickItem *parent = nullptr);

    TimelineView *view() const { return view_; }
    void set_view(TimelineView *view);
    int row() const { return row_; }
    void set_row(int row);
    TimelineView::Part part() const { return part_; }
    void set_part(TimelineView::Part part);
    // Any change (the store's, the view's, the theme's) draws the plan again.
    quint64 revision() const { return revision_; }
    void set_revision(quint64 revision);

    // On the user's own bubble, whose accent fill needs links of more contrast than the page's.
    bool own() const { return own_; }
    void set_own(bool own);

    const WordsPlan &plan() const { return plan_; }

Q_SIGNALS:
    void source_changed();

protected:
    void componentComplete() override;

private:
    void rebuild();
    void clicked(int start);

    QPointer<TimelineView> view_;
    int row_ = -1;
    TimelineView::Part part_ = TimelineView::Part::Words;
    quint64 revision_ = 0;
    bool own_ = false;
    bool ready_ = false;
    std::int64_t id_ = 0;
    WordsPlan plan_;
};

} // namespace wemb::shell::timeline
