// One line of plain text in the font of its TextRole, painted: a list row's title or preview, where a
// screenful of rows is made at once. The text is shaped once as it is set (its natural size is the item's
// implicit size); an item narrower than the text shows it cut at the end with an ellipsis, the cut made as
// the frame is prepared, once for every width the bindings passed through before it. A line break ends
// the line in the ellipsis. The line starts at its own direction's side (a right-to-left text at the
// right) and draws what the kit's Label draws; with `leftAligned` every text starts at the left, as the
// styled text's lines do. With `emoji` the emoji with a picture in the pack show as that picture and the
// others in the emoji font, as EmojiText in the theme's font shows them; else the font draws them as a
// Label does.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

#include "ui/painted.hpp"

class QTextLayout;

namespace wemb::ui {

class LineText : public Painted {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE set_text NOTIFY text_changed)
    Q_PROPERTY(int role READ role WRITE set_role NOTIFY role_changed)
    Q_PROPERTY(QColor color READ color WRITE set_color NOTIFY color_changed)
    Q_PROPERTY(bool emoji READ emoji WRITE set_emoji NOTIFY emoji_changed)
    Q_PROPERTY(bool leftAligned READ left_aligned WRITE set_left_aligned NOTIFY left_aligned_changed)

public:
    explicit LineText(QQuickItem *parent = nullptr);
    ~LineText() override;

    QString text() const { return text_; }
    void set_text(const QString &text);
    int role() const { return role_; }
    void set_role(int role);
    QFont font() const { return font_; }
    QColor color() const { return color_; }
    void set_color(const QColor &color);
    bool emoji() const { return emoji_; }
    void set_emoji(bool emoji);
    bool left_aligned() const { return left_aligned_; }
    void set_left_aligned(bool left);

    // What the line shows at its width: the text (its pictured emoji as placeholders), cut and ending in
    // an ellipsis when it is wider than the item.
    QString shown() const;
    // How many pictures the shown line paints.
    std::size_t pictures_shown() const;
    // How many times a text was shaped, for the tests that count them.
    mutable std::size_t layouts = 0;

    void paint(QPainter *painter) override;

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &new_geometry, const QRectF &old_geometry) override;
    void updatePolish() override;

Q_SIGNALS:
    void text_changed();
    void role_changed();
    void color_changed();
    void emoji_changed();
    void left_aligned_changed();

private:
    // A picture over the UTF-16 units [from, to) of the laid-out text.
    struct Picture {
        int from = 0;
        int to = 0;
        QImage image;
    };
    struct Line {
        std::unique_ptr<QTextLayout> layout;
        qreal width = 0;
        // The units of the source line it keeps (all of them when it is not cut).
        qsizetype kept = 0;
    };

    // The role's font, as the theme has it now.
    QFont role_font() const;
    void relayout();
    Line lay_out(const QString &text) const;
    // The line for the item's width now: the whole line, or its cut (made once per width).
    const Line &line() const;
    bool cut_needed() const;
    // How many units of the line's text stand before the ellipsis of a cut to `room`.
    qsizetype fitting(qreal room) const;

    QString text_;
    int role_ = 3; // TextRole.Body, as a Label's
    QFont font_;
    QColor color_{Qt::black};
    bool emoji_ = false;
    bool left_aligned_ = false;
    // The text as laid out: its pictured emoji swapped for placeholders.
    QString swapped_;
    std::vector<Picture> pictures_;
    Line whole_;
    mutable Line cut_;
    mutable qreal cut_for_ = -1;
    bool right_to_left_ = false;
    // Whether any character of the line goes right to left.
    bool has_right_to_left_ = false;
};

} // namespace wemb::ui
