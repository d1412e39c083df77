#include "ui/emoji.hpp"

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
    const std::string key = key_of(text);
    if (key.empty())
        return std::nullopt;
    // Characters such as ©, ™, digits and arrows stay text unless asked for as emoji with U+FE0F.
    const auto first = wemb_base::utf8::next(key);
    if (first.size == key.size() && first.value < 0x1F000 && key.size() == text.size() &&
        !u_hasBinaryProperty(UChar32(first.value), UCHAR_EMOJI_PRESENTATION))
        return std::nullopt;
    const auto found = index_.find(key);
    if (found == index_.end())
        return std::nullopt;
    if (auto cached = cache_.find(key); cached != cache_.end())
        return cached->second;
    ++decodes_;
    std::optional<QImage> picture = pictures::decode(found->second, 64);
    cache_.emplace(key, picture);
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

std::optional<Swap> swap(std::string_view text, Pictures &pictures) {
    UErrorCode status = U_ZERO_ERROR;
    UText *utext = utext_openUTF8(nullptr, text.data(), std::int64_t(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !clusters) {
        utext_close(utext);
        return std::nullopt;
    }
    clusters->setText(utext, status);
    Swap out;
    out.text.reserve(text.size());
    std::int32_t start = clusters->first();
    for (std::int32_t end = clusters->next(); end != icu::BreakIterator::DONE;
         start = end, end = clusters->next()) {
        const auto cluster = text.substr(std::size_t(start), std::size_t(end - start));
        if (auto picture = pictures.image(cluster)) {
            out.pictures.emplace_back(out.text.size(), std::move(*picture));
            out.ranges.emplace_back(std::size_t(start), cluster.size());
            out.text += kPlaceholder;
        } else {
            out.text += cluster;
        }
    }
    utext_close(utext);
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

void EmojiText::show() {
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
