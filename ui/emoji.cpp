#include "ui/emoji.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include <QFile>
#include <QFontMetricsF>
#include <QVariantMap>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include "base/utf8.hpp"
#include "ui/pictures.hpp"
#include "ui/translation.hpp"

namespace wemb::emoji {

namespace {

std::uint32_t u32_at(std::string_view block, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(block[at + std::size_t(i)]);
    return v;
}

std::uint16_t u16_at(std::string_view block, std::size_t at) {
    return std::uint16_t(static_cast<unsigned char>(block[at]) |
                         (static_cast<unsigned char>(block[at + 1]) << 8));
}

struct CategoryName {
    std::string_view name;
    const char *title;
};

constexpr std::array kCategories{
    CategoryName{"Smileys & Emotion", "Смайлы и эмоции"},
    CategoryName{"People & Body", "Люди"},
    CategoryName{"Animals & Nature", "Животные и природа"},
    CategoryName{"Food & Drink", "Еда и напитки"},
    CategoryName{"Travel & Places", "Путешествия и места"},
    CategoryName{"Activities", "Занятия"},
    CategoryName{"Objects", "Предметы"},
    CategoryName{"Symbols", "Символы"},
    CategoryName{"Flags", "Флаги"},
};

} // namespace

std::string_view describe(PackError error) {
    switch (error) {
    case PackError::Short:
        return "the emoji pack is shorter than its header";
    case PackError::Magic:
        return "the emoji pack does not start with WMO1";
    case PackError::Truncated:
        return "the emoji pack's index is cut short";
    case PackError::Key:
        return "the emoji pack holds a key that is not UTF-8";
    case PackError::Range:
        return "the emoji pack points past its end";
    }
    return "the emoji pack does not read";
}

std::expected<Index, PackError> read_index(std::string_view block) {
    if (block.size() < 8)
        return std::unexpected(PackError::Short);
    if (block.substr(0, 4) != "WMO1")
        return std::unexpected(PackError::Magic);
    const std::uint32_t count = u32_at(block, 4);
    // Each entry takes at least 10 bytes: a count the block cannot hold is cut short, whatever it says.
    if (count > (block.size() - 8) / 10)
        return std::unexpected(PackError::Truncated);
    struct Entry {
        std::string_view key;
        std::uint32_t offset;
        std::uint32_t length;
    };
    std::vector<Entry> entries;
    entries.reserve(count);
    std::size_t at = 8;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (block.size() - at < 2)
            return std::unexpected(PackError::Truncated);
        const std::size_t key_length = u16_at(block, at);
        at += 2;
        if (block.size() - at < key_length + 8)
            return std::unexpected(PackError::Truncated);
        const std::string_view key = block.substr(at, key_length);
        if (!wemb_base::utf8::valid(key))
            return std::unexpected(PackError::Key);
        at += key_length;
        entries.push_back(Entry{key, u32_at(block, at), u32_at(block, at + 4)});
        at += 8;
    }
    const std::size_t data = at;
    Index index;
    index.reserve(entries.size());
    for (const Entry &e : entries) {
        // In 64 bits: offset + length cannot wrap.
        const std::uint64_t end = std::uint64_t(data) + e.offset + e.length;
        if (end > block.size())
            return std::unexpected(PackError::Range);
        index.insert_or_assign(std::string(e.key), block.substr(data + e.offset, e.length));
    }
    return index;
}

std::string key_of(std::string_view text) {
    std::string key;
    key.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, 3) == "\xEF\xB8\x8F") {
            i += 3;
            continue;
        }
        key += text[i++];
    }
    return key;
}

std::optional<QImage> Pictures::image(std::string_view text) {
    // Swapping asks once per character of a message: a lone ASCII character is text, and the key is
    // the text itself unless it holds U+FE0F, so most questions are answered without allocating.
    if (text.empty() || (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80))
        return std::nullopt;
    std::string dropped;
    std::string_view key = text;
    if (text.find("\xEF\xB8\x8F") != std::string_view::npos) {
        dropped = key_of(text);
        key = dropped;
    }
    if (key.empty())
        return std::nullopt;
    // Characters such as ©, ™, digits and arrows stay text unless asked for as emoji with U+FE0F.
    const auto first = wemb_base::utf8::next(key);
    if (first.size == key.size() && first.value < 0x1F000 && key.size() == text.size() &&
        !u_hasBinaryProperty(UChar32(first.value), UCHAR_EMOJI_PRESENTATION))
        return std::nullopt;
    if (auto cached = cache_.find(key); cached != cache_.end())
        return cached->second;
    const auto found = index_.find(key);
    if (found == index_.end())
        return std::nullopt;
    ++decodes_;
    std::optional<QImage> picture = pictures::decode(found->second, 64);
    cache_.emplace(std::string(key), picture);
    return picture;
}

const Index &index() {
    static const Index embedded = [] {
        auto read = read_index(pack());
        return read ? std::move(*read) : Index{};
    }();
    return embedded;
}

std::optional<QImage> image(std::string_view text) {
    thread_local Pictures pictures(index());
    return pictures.image(text);
}

std::string_view catalog_text() {
    static const QByteArray text = [] {
        QFile file(QStringLiteral(":/wemb/emoji/catalog.txt"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return {text.constData(), std::size_t(text.size())};
}

std::vector<Category> parse_catalog(std::string_view text,
                                    const std::function<bool(std::string_view)> &has_picture) {
    std::vector<Category> out;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos)
            continue;
        const auto name = line.substr(0, tab);
        const auto known = std::find_if(kCategories.begin(), kCategories.end(),
                                        [&](const CategoryName &c) { return c.name == name; });
        if (known == kCategories.end())
            continue;
        Category category{ui::tr(known->title), {}};
        std::string_view rest = line.substr(tab + 1);
        while (true) {
            const auto space = rest.find(' ');
            const auto piece = rest.substr(0, space);
            if (!piece.empty() && has_picture(piece))
                category.emoji.emplace_back(piece);
            if (space == std::string_view::npos)
                break;
            rest.remove_prefix(space + 1);
        }
        if (!category.emoji.empty())
            out.push_back(std::move(category));
    }
    return out;
}

const std::vector<Category> &catalog() {
    static const std::vector<Category> parsed =
        parse_catalog(catalog_text(), [](std::string_view e) { return image(e).has_value(); });
    return parsed;
}

namespace {

// Whether a byte starts a character that an emoji's text can hold: © and ® (C2) and everything from
// U+0800 on. ASCII and the letters of two bytes (Latin, Greek, Cyrillic, combining marks…) never make
// a picture on their own, so runs of them are copied without asking the cluster iterator.
bool may_hold_emoji(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == 0xC2 || b >= 0xE0;
}

std::size_t next_candidate(std::string_view text, std::size_t from) {
    return std::size_t(std::find_if(text.begin() + std::ptrdiff_t(from), text.end(), may_hold_emoji) -
                       text.begin());
}

int cluster_break(char32_t c) {
    return u_getIntPropertyValue(UChar32(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
}

std::size_t step(std::string_view text, std::size_t at) {
    return std::max<std::size_t>(wemb_base::utf8::next(text, at).size, 1);
}

// What the two characters around a place say about a cluster edge there, by the rules that need no
// more context: a control ends a cluster, and after a plain character only an extending mark, a
// joiner or a spacing mark continues one; an extending mark, a joiner or a spacing mark never starts
// one. The rest (joined pictures, flags, Hangul, prepended marks) is the iterator's to say.
enum class Edge { Yes, No, Unknown };
Edge edge_at(std::string_view text, std::size_t at) {
    if (at == 0 || at >= text.size())
        return Edge::Yes;
    const int x = cluster_break(wemb_base::utf8::previous(text, at).value);
    const int y = cluster_break(wemb_base::utf8::next(text, at).value);
    if (x == U_GCB_CONTROL || x == U_GCB_LF)
        return Edge::Yes;
    if (x == U_GCB_CR)
        return y == U_GCB_LF ? Edge::No : Edge::Yes;
    const bool continues = y == U_GCB_EXTEND || y == U_GCB_ZWJ || y == U_GCB_SPACING_MARK;
    if (continues)
        return Edge::No;
    return x == U_GCB_OTHER ? Edge::Yes : Edge::Unknown;
}

} // namespace

std::optional<Swap> swap(std::string_view text, Pictures &pictures) {
    std::size_t candidate = next_candidate(text, 0);
    if (candidate == text.size())
        return std::nullopt;
    Swap out;
    out.text.reserve(text.size());
    auto take = [&](std::size_t start, std::size_t end) {
        const auto cluster = text.substr(start, end - start);
        if (auto picture = pictures.image(cluster)) {
            out.pictures.emplace_back(out.text.size(), std::move(*picture));
            out.ranges.emplace_back(start, cluster.size());
            out.text += kPlaceholder;
        } else {
            out.text += cluster;
        }
    };
    // Clusters the neighbouring characters cannot tell apart are read by the iterator, over the text
    // between two edges that are sure (what follows an edge does not depend on what precedes it).
    thread_local std::unique_ptr<icu::BreakIterator> clusters = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    UText window = UTEXT_INITIALIZER;
    auto iterate = [&](std::size_t start, std::size_t end) {
        UErrorCode status = U_ZERO_ERROR;
        utext_openUTF8(&window, text.data() + start, std::int64_t(end - start), &status);
        if (clusters)
            clusters->setText(&window, status);
        if (!clusters || U_FAILURE(status)) {
            take(start, end);
            return;
        }
        std::int32_t from = 0;
        for (std::int32_t to = clusters->next(); to != icu::BreakIterator::DONE;
             from = to, to = clusters->next())
            take(start + std::size_t(from), start + std::size_t(to));
    };

    // Everything before `copied` is in the output, and a cluster begins there.
    std::size_t copied = 0;
    while (candidate < text.size()) {
        // The cluster that holds the candidate may begin before it (a keycap's digit).
        std::size_t at = candidate;
        while (at > copied && edge_at(text, at) != Edge::Yes)
            at -= std::max<std::size_t>(wemb_base::utf8::previous(text, at).size, 1);
        out.text.append(text.substr(copied, at - copied));
        // Clusters from there on while they hold a candidate byte.
        while (at < text.size()) {
            std::size_t end = at + step(text, at);
            bool sure = true;
            for (Edge e; end < text.size() && (e = edge_at(text, end)) != Edge::Yes; end += step(text, end))
                sure = sure && e == Edge::No;
            if (!sure) {
                iterate(at, end);
            } else if (std::none_of(text.begin() + std::ptrdiff_t(at), text.begin() + std::ptrdiff_t(end),
                                    may_hold_emoji)) {
                break;
            } else {
                take(at, end);
            }
            at = end;
        }
        copied = at;
        candidate = next_candidate(text, copied);
    }
    out.text.append(text.substr(copied));
    utext_close(&window);
    if (out.pictures.empty())
        return std::nullopt;
    return out;
}

std::optional<Swap> swap(std::string_view text) {
    thread_local Pictures pictures(index());
    return swap(text, pictures);
}

std::vector<ui::TextPicture> over(const Swap &swap) {
    std::vector<ui::TextPicture> out;
    out.reserve(swap.pictures.size());
    for (const auto &[offset, picture] : swap.pictures)
        out.push_back(
            ui::TextPicture{int(offset), int(kPlaceholder.size()), picture, std::string(kPlaceholder)});
    return out;
}

} // namespace wemb::emoji

namespace wemb::ui {

EmojiText::EmojiText(QQuickItem *parent) : StyledText(parent) {
    connect(this, &StyledText::font_changed, this, [this] {
        if (elide_)
            show();
    });
}

void EmojiText::set_source(const QString &source) {
    if (source == source_)
        return;
    source_ = source;
    const std::string utf8 = source.toStdString();
    if (auto swapped = emoji::swap(utf8)) {
        swapped_ = QString::fromStdString(swapped->text);
        pictures_ = emoji::over(*swapped);
    } else {
        swapped_ = source;
        pictures_.clear();
    }
    show();
    Q_EMIT source_changed();
}

void EmojiText::set_elide(bool elide) {
    if (elide == elide_)
        return;
    elide_ = elide;
    show();
    Q_EMIT elide_changed();
}

void EmojiText::geometryChange(const QRectF &new_geometry, const QRectF &old_geometry) {
    StyledText::geometryChange(new_geometry, old_geometry);
    if (elide_ && new_geometry.width() != old_geometry.width())
        show();
}

void EmojiText::componentComplete() {
    // One measure and one layout once QML has set every first property, not one per property set.
    const Hold hold(*this);
    StyledText::componentComplete();
    show();
}

void EmojiText::show() {
    if (!isComponentComplete())
        return;
    const QFontMetricsF metrics(font());
    if (!elide_ || width() <= 0 || metrics.horizontalAdvance(swapped_) <= width()) {
        set_text(swapped_);
        set_pictures(pictures_);
        return;
    }
    const QString cut = metrics.elidedText(swapped_, Qt::ElideRight, width());
    const qsizetype kept = cut.endsWith(QChar(0x2026)) ? cut.size() - 1 : cut.size();
    // Only the pictures whose whole placeholder survived the cut are painted.
    const int bytes = int(swapped_.left(kept).toUtf8().size());
    std::vector<TextPicture> shown;
    for (const auto &picture : pictures_)
        if (picture.offset + picture.length <= bytes)
            shown.push_back(picture);
    set_text(cut);
    set_pictures(std::move(shown));
}

QImage Emoji::image(const QString &text) const {
    auto picture = emoji::image(text.toStdString());
    return picture ? *picture : QImage();
}

QVariantList Emoji::catalog() const {
    QVariantList out;
    for (const auto &category : emoji::catalog()) {
        QStringList list;
        for (const auto &e : category.emoji)
            list << QString::fromStdString(e);
        out << QVariantMap{{QStringLiteral("title"), category.title}, {QStringLiteral("emoji"), list}};
    }
    return out;
}

} // namespace wemb::ui
