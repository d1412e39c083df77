// The emoji pack and catalogue. The pack is embedded in the program: "WMO1", the unsigned 32-bit entry
// count, the index (per entry a 16-bit key length, the key - the emoji's UTF-8 text without U+FE0F -, a
// 32-bit offset into the data area and a 32-bit length), then the data area of 64 × 64 PNG pictures; all
// little-endian. The index is read once, a picture is decoded the first time it is asked for and kept.
// In text, an emoji with a picture is laid out as a placeholder and the picture painted over it.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QImage>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ui/styled_text.hpp"

namespace wemb::emoji {

// The embedded pack (generated at build time).
std::string_view pack();
// The embedded catalogue text: nine lines "<category>\t<emoji> <emoji> …".
std::string_view catalog_text();

enum class PackError { Short, Magic, Truncated, Key, Range };
// A sentence for the log.
std::string_view describe(PackError error);

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
// Key → the picture's bytes inside the block.
using Index = std::unordered_map<std::string, std::string_view, TextHash, std::equal_to<>>;

// Reads the index of a pack: the magic must match and the count field's entries must lie wholly within
// the block with UTF-8 keys and pictures inside the data area; anything else is an error, never a
// partial index. A key that occurs twice keeps the later picture.
std::expected<Index, PackError> read_index(std::string_view block);

// The pack key of an emoji's text: the text without U+FE0F.
std::string key_of(std::string_view text);

// Pictures of one index, decoded on first use and kept (one cache per thread for the embedded pack).
class Pictures {
public:
    explicit Pictures(const Index &index) : index_(index) {}
    // The picture of an emoji's text, or none: not in the pack, not decodable, or a character that is text
    // unless asked for as emoji (one character below U+1F000 without Emoji_Presentation and no U+FE0F).
    std::optional<QImage> image(std::string_view text);
    // How many decodes ran.
    int decodes() const { return decodes_; }

private:
    const Index &index_;
    std::unordered_map<std::string, std::optional<QImage>, TextHash, std::equal_to<>> cache_;
    int decodes_ = 0;
};

// The embedded pack's index (empty when the pack does not read) and this thread's pictures of it.
const Index &index();
std::optional<QImage> image(std::string_view text);

struct Category {
    QString title;
    std::vector<std::string> emoji; // as written in the catalogue, with their U+FE0F
};
// Parses a catalogue text, keeping the emoji that `has_picture` accepts.
std::vector<Category> parse_catalog(std::string_view text,
                                    const std::function<bool(std::string_view)> &has_picture);
// The embedded catalogue, parsed once: its titles are in the language of that moment.
const std::vector<Category> &catalog();

// The placeholder left in laid-out text for one picture: EM SPACE and THIN SPACE.
inline constexpr std::string_view kPlaceholder = "\u2003\u2009";

struct Swap {
    // For each replaced emoji: where its placeholder starts in `text`, and its picture.
    std::vector<std::pair<std::size_t, QImage>> pictures;
    // For each replaced emoji: where it stood in the source text and how many bytes it took.
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::string text;
};
// Replaces every grapheme cluster with a picture by the placeholder; none when no cluster has one.
std::optional<Swap> swap(std::string_view text, Pictures &pictures);
std::optional<Swap> swap(std::string_view text);
// The pictures of a swap as the styled text item paints them.
std::vector<ui::TextPicture> over(const Swap &swap);

} // namespace wemb::emoji

namespace wemb::ui {

// A plain text whose emoji show as the pack's pictures. With `elide` a line wider than the item ends in
// an ellipsis, and the pictures past the cut are dropped.
class EmojiText : public StyledText {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source READ source WRITE set_source NOTIFY source_changed)
    Q_PROPERTY(bool elide READ elide WRITE set_elide NOTIFY elide_changed)

public:
    explicit EmojiText(QQuickItem *parent = nullptr);
    QString source() const { return source_; }
    void set_source(const QString &source);
    bool elide() const { return elide_; }
    void set_elide(bool elide);

Q_SIGNALS:
    void source_changed();
    void elide_changed();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &new_geometry, const QRectF &old_geometry) override;

private:
    void show();

    QString source_;
    bool elide_ = false;
    // The source with its emoji swapped for placeholders, and their pictures.
    QString swapped_;
    std::vector<TextPicture> pictures_;
};

// Emoji pictures and the catalogue for QML.
class Emoji : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QImage image(const QString &text) const;
    Q_INVOKABLE bool has(const QString &text) const { return !image(text).isNull(); }
    // [{title, emoji: [text…]}…]
    Q_INVOKABLE QVariantList catalog() const;
};

} // namespace wemb::ui
