// The message bubble as a pure plan: the sender's name and face, the bubble's colour and corners, the
// reply and forwarded parts, big emoji, where the time goes, the view count and the delivery mark, and
// what the selection mode and the hover bar may do with the message.
#pragma once

#include "model/rows.hpp"
#include "shell/ids.hpp"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string_view>

namespace wemb::shell::timeline {

// What the row tells the bubble, and the shell's and store's state the bubble reads.
struct BubbleInput {
    bool mine = false;
    bool read = false;
    bool show_sender = false;
    bool joined_previous = false;
    bool joined_next = false;
    std::optional<std::int64_t> highlight;
    const std::optional<std::set<std::int64_t>> *selection = nullptr;
};

struct BubblePlan {
    Q_GADGET
    Q_PROPERTY(QString id READ id_text)
    Q_PROPERTY(bool mine MEMBER mine)
    Q_PROPERTY(int senderFace READ sender_face)
    Q_PROPERTY(bool showName MEMBER show_name)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(bool avatarColumn MEMBER avatar_column)
    Q_PROPERTY(bool face MEMBER face)
    Q_PROPERTY(int topLeft MEMBER top_left)
    Q_PROPERTY(int topRight MEMBER top_right)
    Q_PROPERTY(int bottomLeft MEMBER bottom_left)
    Q_PROPERTY(int bottomRight MEMBER bottom_right)
    Q_PROPERTY(Fill fill MEMBER fill)
    Q_PROPERTY(Bare bare MEMBER bare)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QStringList emoji MEMBER emoji)
    Q_PROPERTY(QString sticker MEMBER sticker)
    Q_PROPERTY(int emojiSize MEMBER emoji_size)
    Q_PROPERTY(bool words MEMBER words)
    Q_PROPERTY(bool timeInline MEMBER time_inline)
    Q_PROPERTY(QString edited MEMBER edited)
    Q_PROPERTY(QString views MEMBER views)
    Q_PROPERTY(QString clock MEMBER clock)
    Q_PROPERTY(QString spoken MEMBER spoken)
    Q_PROPERTY(QString mark MEMBER mark)
    Q_PROPERTY(MarkColor markColor MEMBER mark_color)
    Q_PROPERTY(bool reply MEMBER reply)
    Q_PROPERTY(bool replyQuote MEMBER reply_quote)
    Q_PROPERTY(QString replyTitle MEMBER reply_title)
    Q_PROPERTY(QString replyText MEMBER reply_text)
    Q_PROPERTY(QString replyLabel MEMBER reply_label)
    Q_PROPERTY(bool forward MEMBER forward)
    Q_PROPERTY(QString forwardHeader MEMBER forward_header)
    Q_PROPERTY(bool forwardWords MEMBER forward_words)
    Q_PROPERTY(bool more MEMBER more)
    Q_PROPERTY(bool forwardMore MEMBER forward_more)
    Q_PROPERTY(QString moreText MEMBER more_text)
    Q_PROPERTY(bool selecting MEMBER selecting)
    Q_PROPERTY(bool selected MEMBER selected)
    Q_PROPERTY(QString pickLabel MEMBER pick_label)
    Q_PROPERTY(bool hoverable MEMBER hoverable)

public:
    // The bubble's colour and its bare content.
    enum Fill { Incoming, Outgoing, Highlight };
    Q_ENUM(Fill)
    enum Bare { NotBare, Sticker, VideoNote, BigEmoji };
    Q_ENUM(Bare)
    // The delivery mark's colour.
    enum MarkColor { Faint, Link, Danger };
    Q_ENUM(MarkColor)

    qint64 id = 0;
    bool mine = false;
    qint64 sender_id = 0;
    bool show_name = false;
    QString name;
    // The avatar column is there for a group's incoming messages; its face only on a run's last one.
    bool avatar_column = false;
    bool face = false;
    int top_left = 18, top_right = 18, bottom_left = 18, bottom_right = 18;
    Fill fill = Incoming;
    Bare bare = NotBare;
    // The big emoji's pictures and their accessible label (the message text).
    QString label;
    QStringList emoji;
    // A sticker's emoji, drawn in its box until its picture can be shown.
    QString sticker;
    int emoji_size = 0;
    // The text is drawn, and whether the time line shares its last line.
    bool words = false;
    bool time_inline = false;
    QString edited;
    QString views;
    QString clock;
    // What a screen reader says of the words: the text, the time and, for own messages, the delivery.
    QString spoken;
    // The delivery mark's icon (own messages only) and its colour.
    QString mark;
    MarkColor mark_color = Faint;
    bool reply = false;
    bool reply_quote = false;
    QString reply_title;
    QString reply_text;
    QString reply_label;
    bool forward = false;
    QString forward_header;
    bool forward_words = false;
    // The words or the forwarded words were cut: "show more" opens the whole text in the reader.
    bool more = false;
    bool forward_more = false;
    QString more_text;
    bool selecting = false;
    bool selected = false;
    QString pick_label;
    bool hoverable = false;

    // The sender's person colour by its index.
    QString id_text() const { return view_text(id); }
    int sender_face() const;
    bool operator==(const BubblePlan &) const = default;
};
// The plan's enums for QML, which compares them by name.
namespace bubble_plan_qml {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(wemb::shell::timeline::BubblePlan)
QML_NAMED_ELEMENT(BubblePlan)
} // namespace bubble_plan_qml

// A view count: the number below 1000, else tenths of thousands or millions ("1,2 тыс.", "15 тыс.",
// "1,5 млн"; a point in English).
QString view_count(std::int64_t count);

// The most emoji a text may be to be drawn big.
inline constexpr qsizetype kBigEmoji = 3;
// The emoji of a big-emoji text: one to kBigEmoji grapheme clusters (white space between them skipped)
// that each have a picture; empty otherwise.
QStringList big_emoji(const QString &text, const std::function<bool(std::string_view)> &has_picture);
// The side of each picture for one, two or three big emoji.
int big_emoji_size(qsizetype count);

// The delivery icon of an own message and its colour.
std::pair<QString, BubblePlan::MarkColor> delivery_mark(store::Delivery delivery, bool read);

BubblePlan plan_bubble(const store::Message &message, const BubbleInput &input,
                       const std::function<bool(std::string_view)> &has_picture);

} // namespace wemb::shell::timeline
