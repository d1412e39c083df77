/*
 * Turns the user's recents, favourites and library into the emoji and stickers tabs, and carries
 * picks to the right chat or thread. The stickers tab is built in steps: sources become sections
 * of light references, sections become lines, and full tiles are made from the references when a
 * line's data is read. Store changes, opening and tab clicks all go through one refresh, which
 * works only while the stickers tab shows. A pick first settles its chat, reply and thread, then
 * sends, and closes the panel last, because closing forgets whether it was opened for a thread.
 */
#include "shell/stickers/panel.hpp"

#include "local-media/stickers.hpp"
#include "model/settings.hpp"
#include "model/store_text.hpp"
#include "shell/entity.hpp"
#include "shell/ids.hpp"
#include "shell/stickers/maker.hpp"
#include "shell/stickers/sheet.hpp"
#include "text/phrases.hpp"
#include "ui/emoji.hpp"
#include "ui/enums.hpp"

namespace wemb::shell::sticker_panel {

using store::qtext;
using store::utf8;
using store::text::fill;

// For 19 emoji this appends one heading line and rows of 8, 8 and 3. Heading lines carry no emoji
// and rows carry an empty heading, which is how a reader tells them apart.
void emoji_lines(const QString &title, const QStringList &emoji, std::vector<EmojiLine> &lines) {
    if (emoji.isEmpty())
        return;
    lines.push_back({title, {}});
    for (qsizetype i = 0; i < emoji.size(); i += qsizetype(kLineEmoji))
        lines.push_back({QString(), emoji.mid(i, qsizetype(kLineEmoji))});
}

namespace {

QString joined(const google::protobuf::RepeatedPtrField<std::string> &emoji) {
    QStringList out;
    for (const auto &e : emoji)
        out << qtext(e);
    return out.join(QLatin1Char(' '));
}

// A name the built-in set does not hold is still given a tile, with the name itself as its title.
// The number ends the element id, so two tiles shown together need different numbers.
Tile built_in(const std::string &name, std::uint64_t number) {
    const auto &entries = wemb::stickers::set::SET();
    const auto it =
        std::find_if(entries.begin(), entries.end(), [&](const auto &e) { return e.name == name; });
    const std::string title = it != entries.end() ? it->title : name;
    Tile t;
    t.name = qtext(name);
    t.number = number;
    t.id = QStringLiteral("sticker-tile-") + QString::number(number);
    t.label = fill("Отправить стикер «{title}»", {{"title", title}});
    return t;
}

// The group keeps element ids apart when one sticker stands in two sections: sticker "b" of set
// "a" becomes made-sticker-favorite-a-b among the favourites and made-sticker-set-a-b in its own
// set.
Tile made(const std::string &set, const std::string &id, const std::string &file, const QString &emoji,
          const char *group, const std::vector<v1::StickerFavorite> &favorites) {
    Tile t;
    t.made = true;
    t.set = qtext(set);
    t.sticker = qtext(id);
    t.file = qtext(file);
    t.id = QStringLiteral("made-sticker-") + QLatin1String(group) + QLatin1Char('-') + t.set +
           QLatin1Char('-') + t.sticker;
    t.label = fill("Отправить стикер {emoji}", {{"emoji", utf8(emoji)}});
    // Set and id must both match, so the same id in another set is not marked.
    t.favorite = std::any_of(favorites.begin(), favorites.end(),
                             [&](const auto &f) { return f.set() == set && f.id() == id; });
    return t;
}

// The number goes to QML as a double, which is exact up to 2^53; tile numbers start at 2^40 and
// stay far below that.
QVariantMap tile_map(const Tile &t) {
    return {{QStringLiteral("made"), t.made},
            {QStringLiteral("id"), t.id},
            {QStringLiteral("label"), t.label},
            {QStringLiteral("name"), t.name},
            {QStringLiteral("number"), double(t.number)},
            {QStringLiteral("set"), t.set},
            {QStringLiteral("sticker"), t.sticker},
            {QStringLiteral("file"), t.file},
            {QStringLiteral("favorite"), t.favorite}};
}

} // namespace

// Favourites and recents are left out when they have no tiles, but the built-in section is always
// there. sticker_lines relies on this order and on that section to place the make button.
std::vector<Section> sticker_sections(const Sources &sources) {
    std::vector<Section> out;
    if (!sources.favorites.empty()) {
        Section s{store::text::tr("Избранное"), {}};
        for (std::size_t i = 0; i < sources.favorites.size(); ++i)
            s.tiles.push_back({TileRef::Favorite, 0, std::uint32_t(i), 0});
        out.push_back(std::move(s));
    }
    Section recents{store::text::tr("Недавние"), {}};
    // A recent name that is not carried is skipped, yet item stays the index in the source list
    // while number counts only the tiles kept. With three recents and the second skipped, the
    // third gets item 2 and number kRecentTiles + 1. Built-in numbers start 100 higher, so up to
    // 100 recent tiles fit without a clash.
    for (std::size_t i = 0; i < sources.recent.size(); ++i)
        if (wemb::stickers::carried("brask", sources.recent[i]))
            recents.tiles.push_back(
                {TileRef::Recent, 0, std::uint32_t(i), kRecentTiles + recents.tiles.size()});
    if (!recents.tiles.empty())
        out.push_back(std::move(recents));
    Section own{QStringLiteral("Wemb"), {}};
    for (std::size_t i = 0; i < wemb::stickers::set::SET().size(); ++i)
        own.tiles.push_back({TileRef::BuiltIn, 0, std::uint32_t(i), kSetTiles + i});
    out.push_back(std::move(own));
    // An empty optional means the library is not loaded or not offered, and adds no section. A
    // loaded set without stickers still gets its section, and so a heading.
    if (sources.library)
        for (std::size_t k = 0; k < sources.library->size(); ++k) {
            const auto &set = (*sources.library)[k];
            Section s{qtext(set.title()), {}};
            for (int i = 0; i < set.stickers_size(); ++i)
                s.tiles.push_back({TileRef::Library, std::uint32_t(k), std::uint32_t(i), 0});
            out.push_back(std::move(s));
        }
    return out;
}

// References are kept between refreshes while the sources are read afresh, so an index may point
// past a list that has shrunk since. Each case checks its bounds and otherwise falls through to an
// empty tile.
Tile tile_of(const Sources &sources, const TileRef &ref) {
    switch (ref.kind) {
    case TileRef::Favorite:
        if (ref.item < sources.favorites.size()) {
            const auto &f = sources.favorites[ref.item];
            return made(f.set(), f.id(), f.file(), joined(f.emoji()), "favorite", sources.favorites);
        }
        break;
    case TileRef::Recent:
        if (ref.item < sources.recent.size())
            return built_in(sources.recent[ref.item], ref.number);
        break;
    case TileRef::BuiltIn:
        if (ref.item < wemb::stickers::set::SET().size())
            return built_in(wemb::stickers::set::SET()[ref.item].name, ref.number);
        break;
    case TileRef::Library:
        if (sources.library && ref.set < sources.library->size() &&
            int(ref.item) < (*sources.library)[ref.set].stickers_size()) {
            const auto &set = (*sources.library)[ref.set];
            const auto &item = set.stickers(int(ref.item));
            return made(set.set(), item.id(), item.file(), joined(item.emoji()), "set", sources.favorites);
        }
        break;
    }
    return {};
}

// A section of 12 tiles gives its heading and three tile lines, with first and count of 0 and 5, 5
// and 5, 10 and 2. Lines hold indexes into the sections, so both must be kept and replaced
// together.
std::vector<Line> sticker_lines(const std::vector<Section> &sections, bool favorites, bool make,
                                std::size_t sets_left) {
    std::vector<Line> out;
    // With favourites the make button comes before section 1, otherwise before section 0. The flag
    // must therefore agree with whether the sections start with favourites.
    for (std::size_t k = 0; k < sections.size(); ++k) {
        // The make button stands after the favourites.
        if (make && k == (favorites ? 1 : 0))
            out.push_back({Line::Make, 0, 0, 0});
        out.push_back({Line::Heading, std::uint32_t(k), 0, 0});
        const auto &tiles = sections[k].tiles;
        for (std::size_t i = 0; i < tiles.size(); i += kLineTiles)
            out.push_back({Line::Tiles, std::uint32_t(k), std::uint32_t(i),
                           std::uint32_t(std::min(kLineTiles, tiles.size() - i))});
    }
    // The count field has 32 bits, so a larger number is capped rather than wrapped.
    if (sets_left > 0)
        out.push_back({Line::More, 0, 0, std::uint32_t(std::min<std::size_t>(sets_left, UINT32_MAX))});
    return out;
}

std::optional<std::int64_t> take_reply(Composing &target) {
    if (const auto *reply = std::get_if<Reply>(&target)) {
        // The id is copied first because assigning monostate destroys the Reply that the pointer
        // refers to.
        const std::int64_t id = reply->message;
        target = std::monostate{};
        return id;
    }
    return std::nullopt;
}

// --- The stickers tab's lines ---------------------------------------------------------------------

Lines::Lines(Panel &panel) : panel_(panel) {}

// The list is flat: a valid parent is one of its rows, and rows have no children.
int Lines::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(lines_.size());
}

// data() answers for this one role number only, so the two must change together.
QHash<int, QByteArray> Lines::roleNames() const {
    return {{Qt::UserRole + 1, "entry"}};
}

// Every entry carries all four keys, with those that do not fit the line's kind left false or
// empty, so a delegate can read any of them.
QVariant Lines::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || role != Qt::UserRole + 1 || index.row() < 0 ||
        std::size_t(index.row()) >= lines_.size())
        return {};
    const Line &line = lines_[std::size_t(index.row())];
    QString heading, more;
    QVariantList tiles;
    if (line.kind == Line::Heading && line.section < sections_.size())
        heading = sections_[line.section].title;
    if (line.kind == Line::More)
        more = fill("Ещё {a0}", {{"a0", wemb::text::sticker_sets(line.count)}});
    if (line.kind == Line::Tiles && line.section < sections_.size()) {
        // Sources are read at this moment rather than stored with the lines, so the favourite
        // marks are current even when the references are older.
        const Sources sources = panel_.sources();
        const auto &refs = sections_[line.section].tiles;
        for (std::size_t i = line.first; i < line.first + line.count && i < refs.size(); ++i)
            tiles << tile_map(tile_of(sources, refs[i]));
    }
    return QVariantMap{{QStringLiteral("make"), line.kind == Line::Make},
                       {QStringLiteral("heading"), heading},
                       {QStringLiteral("more"), more},
                       {QStringLiteral("tiles"), tiles}};
}

void Lines::take(std::vector<Section> sections, std::vector<Line> lines) {
    if (sections == sections_ && lines == lines_) {
        // The same shape: a tile's favourite mark or a set's title may still have changed.
        if (!lines_.empty())
            Q_EMIT dataChanged(index(0), index(int(lines_.size()) - 1));
        return;
    }
    // A reset makes a view drop its delegates, so it is kept for a changed shape. Both vectors are
    // swapped inside it, since a view reading between the two moves would pair new sections with
    // old lines.
    beginResetModel();
    sections_ = std::move(sections);
    lines_ = std::move(lines);
    endResetModel();
}

// --- The panel -----------------------------------------------------------------------------------

Panel::Panel(Shell &shell) : ui::Entity(&shell), shell_(&shell) {
    setObjectName(QStringLiteral("sticker-panel-state"));
    // Library loads, favourite toggles and arriving pictures come through the store.
    connect(&shell.store(), &store::Store::changed, this, [this] {
        refresh_lines();
        notify();
    });
}

// The result holds references, not copies, so the empty lists used as fallbacks are static and
// outlive the call. Use it at once and do not keep it across changes to the settings or the store.
Sources Panel::sources() const {
    static const std::vector<std::string> no_recent;
    static const std::vector<v1::StickerFavorite> no_favorites;
    static const std::optional<std::vector<v1::StickerSetResult>> none;
    if (!shell_)
        return {no_recent, no_favorites, none};
    const auto &store = shell_->store();
    // Without this feature on the connection the library counts as not loaded, whatever the store
    // still holds.
    const bool library = store.lists.connection.has("sticker_sets");
    return {shell_->settings().recent_stickers, store.favorite_stickers, library ? store.panel_sets : none};
}

// Store changes are ignored while the panel is closed or shows emoji. That is why set_open and
// choose_tab call this after changing their flags: it catches up on what was skipped.
void Panel::refresh_lines() {
    if (!shell_ || !open_ || emoji_tab_)
        return;
    const Sources now = sources();
    auto sections = sticker_sections(now);
    auto lines = sticker_lines(sections, !now.favorites.empty(), can_make(),
                               now.library ? shell_->store().panel_sets_left : 0);
    lines_.take(std::move(sections), std::move(lines));
}

Panel &Panel::of(Shell &shell) {
    return entity_of<Panel>(shell);
}

// Asking for the current state does nothing, so an open panel has to be closed before it can be
// opened anew, as open_for does.
void Panel::set_open(bool open) {
    if (open == open_)
        return;
    open_ = open;
    if (!open)
        in_thread_ = false;
    if (open) {
        // The recent emoji are a snapshot taken at opening. Picks made while the panel is open are
        // saved to the settings but do not move the emoji under the pointer.
        recent_emoji_.clear();
        for (const auto &e : shell_->settings().recent_emoji)
            recent_emoji_ << qtext(e);
        // Each opening asks again as long as no library has arrived. The refresh below does not
        // wait for it; the store's change signal brings the sets in later.
        if (!shell_->store().panel_sets)
            shell_->store().load_sticker_library();
    }
    refresh_lines();
    notify();
}

void Panel::open_for(bool thread) {
    if (!shell_ || (thread && !shell_->store().thread))
        return;
    // Closing clears in_thread_, so the new value is set only after it and before the opening that
    // announces it.
    if (open_ && in_thread_ != thread)
        set_open(false);
    in_thread_ = thread;
    set_open(true);
    notify();
}

bool Panel::can_make() const {
    return shell_ && shell_->store().lists.connection.has("sticker_sets") &&
           bool(shell_->context().pick_files);
}

// The condition is checked again at the click, since the connection may have changed after the
// button was drawn.
void Panel::make() {
    if (can_make())
        sticker_maker::pick_sticker_picture(*shell_);
}

void Panel::choose_tab(int tab) {
    const auto which = ui::enum_of<Tab>(tab);
    if (!which)
        return;
    emoji_tab_ = *which == Tab::Emoji;
    refresh_lines();
    notify();
}

// The argument is not read; a QML binding that passes a changing number is evaluated again when
// that number changes.
QVariantList Panel::lines(quint64) const {
    std::vector<EmojiLine> lines;
    QStringList shown;
    // Recent emoji without an image are left out, and if none remain the heading goes too. The
    // catalogue's emoji are taken unfiltered.
    for (const auto &e : recent_emoji_)
        if (wemb::emoji::image(utf8(e)))
            shown << e;
    emoji_lines(store::text::tr("Недавние"), shown, lines);
    for (const auto &category : wemb::emoji::catalog()) {
        QStringList all;
        for (const auto &e : category.emoji)
            all << qtext(e);
        emoji_lines(category.title, all, lines);
    }
    QVariantList out;
    for (const auto &l : lines)
        out << QVariantMap{{QStringLiteral("heading"), l.heading}, {QStringLiteral("emoji"), l.emoji}};
    return out;
}

QImage Panel::picture(const QString &file, quint64) const {
    return shell_ ? sticker_set::picture_of(*shell_, file) : QImage();
}

void Panel::remember(bool emoji, const std::string &item) {
    if (!shell_ || !shell_->context().settings)
        return;
    shell_->context().settings->change([&](settings::Settings &s) {
        if (emoji)
            settings::remember(s.recent_emoji, item, settings::kRecentEmoji);
        else
            settings::remember(s.recent_stickers, item, settings::kRecentStickers);
    });
}

void Panel::insert_emoji(const QString &emoji) {
    auto *input = in_thread_ ? shell_->thread_input() : shell_->composer();
    // A selection is replaced; when start and end are equal nothing is removed and the emoji goes
    // in at the cursor.
    input->replace(input->selection_start(), input->selection_end(), emoji);
}

void Panel::pick_emoji(const QString &emoji) {
    if (!shell_)
        return;
    insert_emoji(emoji);
    remember(true, utf8(emoji));
    notify();
}

// Built-in stickers are sent under the set name that sticker_sections checks recents against. Only
// a sticker for the chat itself moves it to the end; one for a thread leaves the chat where it is.
void Panel::send_sticker(std::int64_t chat, const QString &name, std::optional<std::int64_t> reply_to,
                         std::optional<std::int64_t> thread) {
    shell_->store().send_sticker_of(chat, "brask", utf8(name), reply_to, thread);
    if (!thread)
        shell_->store().go_to_end();
}

void Panel::send_made_sticker(std::int64_t chat, const QString &set, const QString &sticker,
                              std::optional<std::int64_t> reply_to, std::optional<std::int64_t> thread) {
    shell_->store().send_sticker_of(chat, utf8(set), utf8(sticker), reply_to, thread);
    if (!thread)
        shell_->store().go_to_end();
}

// This takes the pending reply out of its composer as a side effect, so call it once for each pick
// and only when the sticker will be sent. In a thread the chat passed in is ignored for the
// thread's own.
std::optional<Panel::Place> Panel::place(std::int64_t chat) {
    if (!in_thread_)
        return Place{chat, reply_to(), std::nullopt};
    const auto &open = shell_->store().thread;
    if (!open)
        return std::nullopt;
    // The window may not have set take_thread_reply, and calling an empty std::function throws,
    // hence the check.
    return Place{open->chat, take_thread_reply ? take_thread_reply() : std::nullopt, open->root};
}

// It works on a copy of the composer's state and writes it back only when a reply was taken, so an
// edit in progress is not disturbed.
std::optional<std::int64_t> Panel::reply_to() {
    ComposerPresence *composer = shell_->composer_state();
    if (!composer)
        return std::nullopt;
    Composing target = composer->composing();
    const auto reply = take_reply(target);
    if (reply)
        composer->set_composing(std::move(target));
    return reply;
}

// Text that gives no id is dropped without sending, and the panel stays open.
void Panel::pick_sticker(const QString &chat, const QString &name) {
    if (const auto id = view_id(chat))
        pick_sticker(*id, name);
}

void Panel::pick_sticker(std::int64_t chat, const QString &name) {
    if (!shell_)
        return;
    // The place must be found before set_open(false) clears in_thread_. If the thread has been
    // closed meanwhile there is no place: nothing is sent or remembered, but the panel still
    // closes.
    if (const auto to = place(chat)) {
        send_sticker(to->chat, name, to->reply, to->thread);
        remember(false, utf8(name));
    }
    set_open(false);
}

void Panel::pick_made(const QString &chat, const QString &set, const QString &sticker) {
    if (const auto id = view_id(chat))
        pick_made(*id, set, sticker);
}

// Unlike a built-in sticker, a made one is not remembered: the recents hold bare names that are
// looked up in the built-in set.
void Panel::pick_made(std::int64_t chat, const QString &set, const QString &sticker) {
    if (!shell_)
        return;
    if (const auto to = place(chat))
        send_made_sticker(to->chat, set, sticker, to->reply, to->thread);
    set_open(false);
}

void Panel::toggle_favorite(const QString &sticker, bool favorite) {
    if (shell_)
        shell_->store().favorite_sticker(utf8(sticker), favorite);
}

Panel *PanelOf::of(QObject *shell) const {
    return entity_for_qml(shell, [](Shell &s) { return &Panel::of(s); });
}

} // namespace wemb::shell::sticker_panel
