// The styled text item: a text laid out once with runs of weight, slant, code, strike, underline, link,
// spoiler and colour, painted in C++. It lays out a bounded start of its text (the first 8,192 UTF-16
// units, then the cut mark; the first 300 lines): a longer text is read in pages (ui/text_pages.hpp). A click
// on a link, mention or hidden spoiler reports its byte range; the item tells where a byte offset lies after
// layout, and paints pictures (inline emoji) over ranges. Offsets and lengths count bytes of the text's UTF-8
// form, as the client's formatting ranges do.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include "ui/painted.hpp"

class QTextLayout;

namespace wemb::ui {

struct TextRun {
    Q_GADGET
    Q_PROPERTY(int start MEMBER start)
    Q_PROPERTY(int length MEMBER length)
    Q_PROPERTY(int weight MEMBER weight)
    Q_PROPERTY(bool italic MEMBER italic)
    Q_PROPERTY(bool code MEMBER code)
    Q_PROPERTY(bool strike MEMBER strike)
    Q_PROPERTY(bool underline MEMBER underline)
    Q_PROPERTY(bool spoiler MEMBER spoiler)
    Q_PROPERTY(bool mention MEMBER mention)
    Q_PROPERTY(QString link MEMBER link)
    Q_PROPERTY(QColor color MEMBER color)

public:
    int start = 0;
    int length = 0;
    int weight = 0; // 0 keeps the item's weight; else 100 to 900
    bool italic = false;
    bool code = false;
    bool strike = false;
    bool underline = false;
    bool spoiler = false; // hidden until the owner drops the flag
    bool mention = false;
    QString link;
    QColor color; // a colour of its own (a mention's), else the item's or the link colour

    bool clickable() const { return !link.isEmpty() || mention || spoiler; }
    bool operator==(const TextRun &) const = default;
};

// A picture painted over the bytes [offset, offset + length) of the text (a placeholder left for it).
struct TextPicture {
    int offset = 0;
    int length = 0;
    QImage image;
    // When set, the bytes the picture covers must be exactly these (a placeholder the layout kept), or
    // the picture is not painted.
    std::string expect;
};

class StyledText : public Painted {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE set_text NOTIFY text_changed)
    Q_PROPERTY(QList<wemb::ui::TextRun> runs READ runs WRITE set_runs NOTIFY runs_changed)
    // Found words to highlight, as (start, length) byte ranges, drawn in `markColor` at weight 500 over the
    // runs.
    Q_PROPERTY(QList<QPair<int, int>> marks READ marks WRITE set_marks NOTIFY runs_changed)
    Q_PROPERTY(QColor markColor READ mark_color WRITE set_mark_color NOTIFY runs_changed)
    Q_PROPERTY(QFont font READ font WRITE set_font NOTIFY font_changed)
    Q_PROPERTY(QColor color READ color WRITE set_color NOTIFY style_changed)
    Q_PROPERTY(QColor linkColor READ link_color WRITE set_link_color NOTIFY style_changed)
    Q_PROPERTY(QColor codeBackground READ code_background WRITE set_code_background NOTIFY style_changed)
    Q_PROPERTY(QColor spoilerColor READ spoiler_color WRITE set_spoiler_color NOTIFY style_changed)
    Q_PROPERTY(bool wrap READ wrap WRITE set_wrap NOTIFY style_changed)
    // Each line's height as a multiple of the font's pixel size, the glyphs centred in it; 0 keeps the
    // font's own line height.
    Q_PROPERTY(qreal lineSpacing READ line_spacing WRITE set_line_spacing NOTIFY style_changed)
    Q_PROPERTY(qreal lineHeight READ line_height NOTIFY laid_out)

public:
    explicit StyledText(QQuickItem *parent = nullptr);
    ~StyledText() override;

    QString text() const { return text_; }
    void set_text(const QString &text);
    QList<TextRun> runs() const { return runs_; }
    void set_runs(const QList<TextRun> &runs);
    QList<QPair<int, int>> marks() const { return marks_; }
    void set_marks(const QList<QPair<int, int>> &marks);
    QColor mark_color() const { return mark_color_; }
    void set_mark_color(const QColor &c);
    QFont font() const { return font_; }
    void set_font(const QFont &font);
    QColor color() const { return color_; }
    void set_color(const QColor &c);
    QColor link_color() const { return link_color_; }
    void set_link_color(const QColor &c);
    QColor code_background() const { return code_background_; }
    void set_code_background(const QColor &c);
    QColor spoiler_color() const { return spoiler_color_; }
    void set_spoiler_color(const QColor &c);
    bool wrap() const { return wrap_; }
    void set_wrap(bool wrap);
    qreal line_spacing() const { return line_spacing_; }
    void set_line_spacing(qreal spacing);
    void set_pictures(std::vector<TextPicture> pictures);
    const std::vector<TextPicture> &pictures() const { return pictures_; }

    // The height of the first laid-out line, its spacing included.
    qreal line_height() const;
    // The font's size in pixels.
    qreal font_pixels() const;
    // The top-left point of the character that starts at byte `offset` (the text's end included), the top
    // being its line's, spacing included; none when the offset is not on a character boundary or has no
    // place in the layout.
    std::optional<QPointF> position(int offset) const;
    // The clickable run under a point of the item, as (start, length).
    std::optional<std::pair<int, int>> range_at(QPointF point) const;

    void paint(QPainter *painter) override;

    // How many times the text was laid out, and its pictures placed, for the tests that count them.
    std::size_t layouts = 0;
    std::size_t placements = 0;

Q_SIGNALS:
    void text_changed();
    void runs_changed();
    void font_changed();
    void style_changed();
    void laid_out();
    // A click on a clickable run: its byte range.
    void activated(int start, int length);

protected:
    // Source changes made while a hold lasts lay the text out once, as the last hold ends: a plan made
    // anew sets the text, its runs and colours one by one.
    class Hold {
    public:
        explicit Hold(StyledText &text) : text_(text) { ++text_.held_; }
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        StyledText &text_;
    };

    void componentComplete() override;
    void geometryChange(const QRectF &new_geometry, const QRectF &old_geometry) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;

private:
    void relayout();
    void index_offsets();
    std::optional<int> utf16_at(int byte) const;
    int byte_at(int utf16) const;
    // The UTF-16 index of the last character boundary at or before `byte`.
    int floor_utf16(int byte) const;
    QRectF picture_rect(const TextPicture &picture, qreal font_size, qreal line) const;
    // The places of the pictures over the layout, found once for each layout and set of pictures.
    const std::vector<QRectF> &picture_rects();
    // A laid-out line's band: its top and height with the spacing.
    qreal band_height(qreal natural) const;
    std::pair<qreal, qreal> band(int line) const;

    QString text_;
    QList<TextRun> runs_;
    QList<QPair<int, int>> marks_;
    QColor mark_color_;
    QFont font_;
    QColor color_{Qt::black};
    QColor link_color_{0x22, 0x6c, 0xf0};
    QColor code_background_{0, 0, 0, 20};
    QColor spoiler_color_{0x80, 0x80, 0x80};
    bool wrap_ = true;
    qreal line_spacing_ = 0;
    std::vector<TextPicture> pictures_;
    std::vector<QRectF> picture_rects_;
    bool placed_ = false;
    std::string utf8_;
    // The offset table of the laid-out text, made with each layout: the UTF-16 units before each byte
    // (-1 inside a character) and the byte at which each unit's character ends or starts.
    std::vector<int> units_before_;
    std::vector<int> byte_of_unit_;
    std::unique_ptr<QTextLayout> layout_;
    std::optional<std::pair<int, int>> pressed_;
    int held_ = 0;
    bool stale_ = false;
};

} // namespace wemb::ui

Q_DECLARE_METATYPE(wemb::ui::TextRun)
