// The emoji and sticker panel of the composer: recent emoji and the emoji catalogue on one tab; the
// favourite stickers, the recent and all built-in stickers and the sets of the user's library on the
// other. An emoji goes into the composer and the panel stays; a sticker is sent at once and it closes.
// Opened from the thread column's composer, both go there and into the open thread.
#pragma once

#include "shell/dialog_files.hpp"
#include "shell/shell.hpp"
#include "ui/entity.hpp"

#include <QAbstractListModel>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <vector>

namespace wemb::shell::sticker_panel {

// One line of the emoji list: a heading (a category's title) or a row of up to 8 emoji.
struct EmojiLine {
    QString heading;
    QStringList emoji;
    bool operator==(const EmojiLine &) const = default;
};
// The emoji a line of the emoji list holds.
inline constexpr std::size_t kLineEmoji = 8;
// Appends nothing for no emoji, else the heading and the emoji in rows of kLineEmoji.
void emoji_lines(const QString &title, const QStringList &emoji, std::vector<EmojiLine> &lines);

// The first tile numbers of the recent and the built-in sections: each tile's number is its element
// id's end and the key of its animation.
inline constexpr std::uint64_t kRecentTiles = 1ull << 40;
inline constexpr std::uint64_t kSetTiles = kRecentTiles + 100;

struct Tile {
    bool made = false;
    QString id;
    QString label;
    // A built-in tile: its sticker's name and number; a made one: its set, id and file.
    QString name;
    quint64 number = 0;
    QString set;
    QString sticker;
    QString file;
    bool favorite = false;
    bool operator==(const Tile &) const = default;
};

// What the stickers tab is made of, as the panel reads it.
struct Sources {
    const std::vector<std::string> &recent;
    const std::vector<v1::StickerFavorite> &favorites;
    const std::optional<std::vector<v1::StickerSetResult>> &library;
};

// Where a tile's sticker is: a favourite, a recent or built-in sticker (their names' index), or a sticker
// of a library set. Tiles are made of these only when drawn: a library of a hundred full sets is twelve
// thousand stickers.
struct TileRef {
    enum Kind : std::uint8_t { Favorite, Recent, BuiltIn, Library } kind = BuiltIn;
    std::uint32_t set = 0;
    std::uint32_t item = 0;
    std::uint64_t number = 0;
    bool operator==(const TileRef &) const = default;
};
struct Section {
    QString title;
    std::vector<TileRef> tiles;
    bool operator==(const Section &) const = default;
};

// The sections of the stickers tab in order: favourites, recent built-in stickers, the built-in set,
// then the library's sets once loaded.
std::vector<Section> sticker_sections(const Sources &sources);
// The tile a reference names; an empty one for a reference past the sources.
Tile tile_of(const Sources &sources, const TileRef &ref);

// The tiles a line of the stickers tab holds.
inline constexpr std::size_t kLineTiles = 5;

// One line of the stickers tab: the make button, a section's heading, a row of its tiles, or the count
// of the library's sets the panel does not keep.
struct Line {
    enum Kind : std::uint8_t { Make, Heading, Tiles, More } kind = Heading;
    std::uint32_t section = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    bool operator==(const Line &) const = default;
};
// The lines of the sections: the make button after the favourites when it is offered, then each
// section's heading and its tiles kLineTiles a line, then the sets left out when there are some.
std::vector<Line> sticker_lines(const std::vector<Section> &sections, bool favorites, bool make,
                                std::size_t sets_left);

// The reply that a sticker answers: a reply target is taken out of the composer, an edit stays.
std::optional<std::int64_t> take_reply(Composing &target);

class Panel;

// The stickers tab's lines for its list (role "entry": {make, heading, more, tiles}), each line's tiles
// made as it is drawn. A change of the lines' shape makes them anew; any other change tells the lines
// drawn that their tiles may differ.
class Lines : public QAbstractListModel {
public:
    explicit Lines(Panel &panel);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void take(std::vector<Section> sections, std::vector<Line> lines);
    const std::vector<Line> &lines() const { return lines_; }

private:
    Panel &panel_;
    std::vector<Section> sections_;
    std::vector<Line> lines_;
};

class Panel : public ui::Entity {
    Q_OBJECT
    QML_NAMED_ELEMENT(StickerPanelState)
    QML_UNCREATABLE("each shell has one: StickerPanel.of(shell)")
    Q_PROPERTY(bool open READ open NOTIFY changed)
    Q_PROPERTY(bool emojiTab READ emoji_tab NOTIFY changed)
    // Opened for the thread column's composer rather than the chat's.
    Q_PROPERTY(bool inThread READ in_thread NOTIFY changed)
    Q_PROPERTY(QAbstractListModel *stickerLines READ sticker_list CONSTANT)
    // The make button: the server keeps sets and the window can ask for a file.

public:
    explicit Panel(Shell &shell);
    static Panel &of(Shell &shell);

    bool open() const { return open_; }
    bool emoji_tab() const { return emoji_tab_; }
    bool in_thread() const { return in_thread_; }
    bool can_make() const;
    const QStringList &recent_emoji() const { return recent_emoji_; }

    // The popover opened or closed: an opening takes the recent emoji and loads the library once.
    // A closing takes the panel back to the chat's composer.
    Q_INVOKABLE void set_open(bool open);
    // Opens it for the chat's composer, or for the thread column's: there picks go into the open thread
    // and emoji into the thread's input. An open panel moves from one to the other.
    void open_for(bool thread);
    // The thread's reply target, taken out of its strip for the sticker that answers it (set by the
    // window, whose thread column holds it).
    std::function<std::optional<std::int64_t>()> take_thread_reply;
    // The panel's two tabs (QML names them StickerPanelState.Emoji and StickerPanelState.Stickers).
    enum class Tab { Emoji, Stickers };
    Q_ENUM(Tab)
    // A click on a tab: a Tab; a number that names none changes nothing.
    Q_INVOKABLE void choose_tab(int tab);

    // The emoji list's lines as {heading, emoji}.
    Q_INVOKABLE QVariantList lines(quint64 revision) const;
    QAbstractListModel *sticker_list() { return &lines_; }
    // What the stickers tab is made of now.
    Sources sources() const;
    // A made sticker's picture, asked of the store; null while it loads.
    Q_INVOKABLE QImage picture(const QString &file, quint64 revision) const;

    Q_INVOKABLE void pick_emoji(const QString &emoji);
    void pick_sticker(std::int64_t chat, const QString &name);
    Q_INVOKABLE void pick_sticker(const QString &chat, const QString &name);
    void pick_made(std::int64_t chat, const QString &set, const QString &sticker);
    Q_INVOKABLE void pick_made(const QString &chat, const QString &set, const QString &sticker);
    // The right-click menu's item: adds the sticker to the favourites or takes it out.
    Q_INVOKABLE void toggle_favorite(const QString &sticker, bool favorite);
    // "Сделать стикер": the picture prompt of the maker; the panel stays open.
    Q_INVOKABLE void make();

    // The components of the stickers' dialogs (the set's sheet, the maker), made once for the shell.
    Components dialogs;
    // The picture file being read for the maker.
    store::Task reading;

    void insert_emoji(const QString &emoji);
    void send_sticker(std::int64_t chat, const QString &name, std::optional<std::int64_t> reply_to,
                      std::optional<std::int64_t> thread = std::nullopt);
    void send_made_sticker(std::int64_t chat, const QString &set, const QString &sticker,
                           std::optional<std::int64_t> reply_to,
                           std::optional<std::int64_t> thread = std::nullopt);

private:
    // Where a picked sticker goes: the chat, the reply it answers and the thread.
    struct Place {
        std::int64_t chat = 0;
        std::optional<std::int64_t> reply;
        std::optional<std::int64_t> thread;
    };
    // The popover's chat, or the open thread's; none when the panel's thread is no longer open.
    std::optional<Place> place(std::int64_t chat);
    // The stickers tab's lines made again from the store while the tab shows.
    void refresh_lines();
    void remember(bool emoji, const std::string &item);
    // The composer's reply, taken out for the sticker that answers it.
    std::optional<std::int64_t> reply_to();

    QPointer<Shell> shell_;
    bool open_ = false;
    bool emoji_tab_ = true;
    bool in_thread_ = false;
    QStringList recent_emoji_;
    Lines lines_{*this};
};

// The QML door to the shells' panels.
class PanelOf : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StickerPanel)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::sticker_panel::Panel *of(QObject *shell) const;
};

} // namespace wemb::shell::sticker_panel
