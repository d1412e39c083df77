#include "shell/stickers/panel.hpp"

#include "local-media/stickers.hpp"
#include "model/settings.hpp"
#include "model/store_text.hpp"
#include "shell/entity.hpp"
#include "shell/ids.hpp"
#include "shell/stickers/maker.hpp"
#include "shell/stickers/sheet.hpp"
#include "ui/emoji.hpp"

namespace wemb::shell::sticker_panel {

using store::qtext;
using store::utf8;
using store::text::fill;

void emoji_lines(const QString &title, const QStringList &emoji, std::vector<EmojiLine> &lines) {
    if (emoji.isEmpty())
        return;
    lines.push_back({title, {}});
    for (qsizetype i = 0; i < emoji.size(); i += 8)
        lines.push_back({QString(), emoji.mid(i, 8)});
}

namespace {

QString joined(const google::protobuf::RepeatedPtrField<std::string> &emoji) {
    QStringList out;
    for (const auto &e : emoji)
        out << qtext(e);
    return out.join(QLatin1Char(' '));
}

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
    t.favorite = std::any_of(favorites.begin(), favorites.end(),
                             [&](const auto &f) { return f.set() == set && f.id() == id; });
    return t;
}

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

std::vector<Section> sticker_sections(const std::vector<std::string> &recent,
                                      const std::vector<v1::StickerFavorite> &favorites,
                                      const std::optional<std::vector<v1::StickerSetResult>> &library) {
    std::vector<Section> out;
    if (!favorites.empty()) {
        Section s{store::text::tr("Избранное"), {}};
        for (const auto &f : favorites)
            s.tiles.push_back(made(f.set(), f.id(), f.file(), joined(f.emoji()), "favorite", favorites));
        out.push_back(std::move(s));
    }
    Section recents{store::text::tr("Недавние"), {}};
    for (const auto &name : recent)
        if (wemb::stickers::carried("brask", name))
            recents.tiles.push_back(built_in(name, kRecentTiles + recents.tiles.size()));
    if (!recents.tiles.empty())
        out.push_back(std::move(recents));
    Section own{QStringLiteral("Wemb"), {}};
    for (const auto &e : wemb::stickers::set::SET())
        own.tiles.push_back(built_in(e.name, kSetTiles + own.tiles.size()));
    out.push_back(std::move(own));
    if (library)
        for (const auto &set : *library) {
            Section s{qtext(set.title()), {}};
            for (const auto &item : set.stickers())
                s.tiles.push_back(
                    made(set.set(), item.id(), item.file(), joined(item.emoji()), "set", favorites));
            out.push_back(std::move(s));
        }
    return out;
}

std::optional<std::int64_t> take_reply(Composing &target) {
    if (const auto *reply = std::get_if<Reply>(&target)) {
        const std::int64_t id = reply->message;
        target = std::monostate{};
        return id;
    }
    return std::nullopt;
}

Panel::Panel(Shell &shell) : ui::Entity(&shell), shell_(&shell) {
    setObjectName(QStringLiteral("sticker-panel-state"));
    // Library loads, favourite toggles and arriving pictures come through the store.
    connect(&shell.store(), &store::Store::changed, this, [this] { notify(); });
}

Panel &Panel::of(Shell &shell) {
    return entity_of<Panel>(shell);
}

void Panel::set_open(bool open) {
    if (open == open_)
        return;
    open_ = open;
    if (open) {
        recent_emoji_.clear();
        for (const auto &e : shell_->settings().recent_emoji)
            recent_emoji_ << qtext(e);
        if (!shell_->store().panel_sets)
            shell_->store().load_sticker_library();
    }
    notify();
}

bool Panel::can_make() const {
    return shell_ && shell_->store().lists.connection.has("sticker_sets") &&
           bool(shell_->context().pick_files);
}

void Panel::make() {
    if (can_make())
        sticker_maker::pick_sticker_picture(*shell_);
}

void Panel::choose_tab(const QString &id) {
    emoji_tab_ = id == QStringLiteral("panel-emoji");
    notify();
}

QVariantList Panel::lines(quint64) const {
    std::vector<EmojiLine> lines;
    QStringList shown;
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

QVariantList Panel::sections(quint64) const {
    QVariantList out;
    if (!shell_)
        return out;
    const auto &store = shell_->store();
    static const std::optional<std::vector<v1::StickerSetResult>> none;
    const bool library = store.lists.connection.has("sticker_sets");
    for (const auto &s : sticker_sections(shell_->settings().recent_stickers, store.favorite_stickers,
                                          library ? store.panel_sets : none)) {
        QVariantList tiles;
        for (const auto &t : s.tiles)
            tiles << tile_map(t);
        out << QVariantMap{{QStringLiteral("title"), s.title}, {QStringLiteral("tiles"), tiles}};
    }
    // The make button stands after the favourites.
    if (can_make())
        out.insert(store.favorite_stickers.empty() ? 0 : 1,
                   QVariantMap{{QStringLiteral("make"), true},
                               {QStringLiteral("title"), QString()},
                               {QStringLiteral("tiles"), QVariantList()}});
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
    auto *input = shell_->composer();
    input->replace(input->selection_start(), input->selection_end(), emoji);
}

void Panel::pick_emoji(const QString &emoji) {
    if (!shell_)
        return;
    insert_emoji(emoji);
    remember(true, utf8(emoji));
    notify();
}

void Panel::send_sticker(std::int64_t chat, const QString &name, std::optional<std::int64_t> reply_to) {
    shell_->store().send_sticker_of(chat, "brask", utf8(name), reply_to);
    shell_->store().go_to_end();
}

void Panel::send_made_sticker(std::int64_t chat, const QString &set, const QString &sticker,
                              std::optional<std::int64_t> reply_to) {
    shell_->store().send_sticker_of(chat, utf8(set), utf8(sticker), reply_to);
    shell_->store().go_to_end();
}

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

void Panel::pick_sticker(const QString &chat, const QString &name) {
    if (const auto id = view_id(chat))
        pick_sticker(*id, name);
}

void Panel::pick_sticker(std::int64_t chat, const QString &name) {
    if (!shell_)
        return;
    send_sticker(chat, name, reply_to());
    remember(false, utf8(name));
    open_ = false;
    notify();
}

void Panel::pick_made(const QString &chat, const QString &set, const QString &sticker) {
    if (const auto id = view_id(chat))
        pick_made(*id, set, sticker);
}

void Panel::pick_made(std::int64_t chat, const QString &set, const QString &sticker) {
    if (!shell_)
        return;
    send_made_sticker(chat, set, sticker, reply_to());
    open_ = false;
    notify();
}

void Panel::toggle_favorite(const QString &sticker, bool favorite) {
    if (shell_)
        shell_->store().favorite_sticker(utf8(sticker), favorite);
}

Panel *PanelOf::of(QObject *shell) const {
    return entity_for_qml(shell, [](Shell &s) { return &Panel::of(s); });
}

} // namespace wemb::shell::sticker_panel
