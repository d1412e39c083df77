/*
 * Holds the state behind the dialog that shows one sticker set and lets the user add or remove it.
 * The set is filled in at once from the built-in table or later from the store's answer, and both
 * ways end in the same step, which announces the change. Until then the texts fall back to a
 * general heading or to nothing.
 */
#include "shell/stickers/sheet.hpp"

#include "local-media/stickers.hpp"
#include "model/store_text.hpp"
#include "shell/faces.hpp"
#include "shell/shell.hpp"
#include "shell/stickers/panel.hpp"
#include "text/i18n.hpp"
#include "ui/root.hpp"
#include "ui/toasts.hpp"

#include <QQmlComponent>
#include <QQmlEngine>

namespace wemb::shell::sticker_set {

using store::qtext;
using store::utf8;

// Russian picks the form by the last digits: 1 and 21 give "стикер", 3 and 22 "стикера", 5, 11 and
// 20 "стикеров". English needs only two of these keys, which tr then looks up.
QString plural(std::int64_t n) {
    const char *word = "стикеров";
    if (wemb::i18n::NOW.load() == wemb::i18n::Lang::English) {
        word = n == 1 ? "стикер" : "стикеров";
    } else {
        const std::int64_t tens = n % 100, ones = n % 10;
        // The teens go first; otherwise 11 would count as ending in 1 and 12 as ending in 2.
        if (tens >= 11 && tens <= 14)
            word = "стикеров";
        else if (ones == 1)
            word = "стикер";
        else if (ones >= 2 && ones <= 4)
            word = "стикера";
    }
    return store::text::tr(word);
}

QString add_label(std::int64_t count) {
    return store::text::fill("Добавить {count} {a0}", {{"count", count}, {"a0", utf8(plural(count))}});
}

Sheet::Sheet(Shell &shell, QObject *parent) : QObject(parent), shell_(&shell) {
    // Pictures arrive through the store.
    connect(&shell.store(), &store::Store::changed, this, [this] { touch(); });
}

void Sheet::touch() {
    ++revision_;
    Q_EMIT changed();
}

// On failure set_ keeps what it had, so a sheet that never got a set shows the general heading, no
// count and no button label.
void Sheet::take(store::Result<store::v1::StickerSetResult> result) {
    if (result)
        set_ = std::move(*result);
    else
        failed_ = true;
    touch();
}

void Sheet::take_built_in() {
    store::v1::StickerSetResult set;
    set.set_set(std::string(wemb::stickers::kBuiltInSet));
    set.set_title("Wemb");
    set.set_added(true);
    for (const auto &entry : wemb::stickers::set::SET()) {
        auto *item = set.add_stickers();
        item->set_id(entry.name);
        item->add_emoji(entry.emoji);
    }
    // Set before take(), which announces the change: files() and animations() choose by this flag
    // which of them gives the stickers.
    built_in_ = true;
    take(std::move(set));
}

QString Sheet::heading() const {
    return set_ ? qtext(set_->title()) : store::text::tr("Стикеры");
}

QString Sheet::count() const {
    if (!set_)
        return {};
    const int n = set_->stickers_size();
    return QString::number(n) + QLatin1Char(' ') + plural(n);
}

QStringList Sheet::files() const {
    QStringList out;
    if (set_ && !built_in_)
        for (const auto &s : set_->stickers())
            out << qtext(s.file());
    return out;
}

QStringList Sheet::animations() const {
    QStringList out;
    if (set_ && built_in_)
        for (const auto &s : set_->stickers())
            out << qtext(s.id());
    return out;
}

QString Sheet::keep_label() const {
    if (!set_)
        return {};
    return set_->added() ? store::text::tr("Убрать из моих стикеров") : add_label(set_->stickers_size());
}

// Gives a null image unless the picture is ready, so callers ask again after the store's change
// signal.
QImage picture_of(Shell &shell, const QString &file) {
    if (file.isEmpty())
        return {};
    const auto state = shell.store().photo("sticker:" + utf8(file));
    return state.state == store::PhotoState::State::Ready ? faces::image(state.picture) : QImage();
}

QImage Sheet::picture(const QString &file, int) const {
    return shell_ ? picture_of(*shell_, file) : QImage();
}

// busy_ blocks a second request until the answer comes. The wanted state is fixed here and handed
// to kept(), which applies what was asked.
void Sheet::keep() {
    if (!shell_ || !keeps() || busy_)
        return;
    busy_ = true;
    touch();
    const bool on = !set_->added();
    shell_->store().keep_sticker_set(set_->set(), on).then(this, [this, on](store::Ack outcome) {
        kept(on, outcome);
    });
}

// busy_ is cleared on failure too, so the user can try again. The added mark changes only on
// success.
void Sheet::kept(bool on, const store::Ack &outcome) {
    busy_ = false;
    if (outcome && set_)
        set_->set_added(on);
    if (!outcome && shell_)
        if (auto *root = ui::RootItem::of(shell_->window()))
            root->toasts()->push(outcome.error(), ui::Toasts::Kind::Error);
    touch();
}

Sheet *show_sticker_set(Shell &shell, const QString &set) {
    auto *root = ui::RootItem::of(shell.window());
    // The parent deletes the sheet: the window's root item, or the shell when there is none.
    auto *sheet = new Sheet(shell, root != nullptr ? static_cast<QObject *>(root) : &shell);
    if (utf8(set) == wemb::stickers::kBuiltInSet)
        sheet->take_built_in();
    else
        shell.store().sticker_set(utf8(set)).then(
            sheet,
            [sheet](store::Result<store::v1::StickerSetResult> result) { sheet->take(std::move(result)); });
    // The parent owns the sheet, so the QML engine must not collect it. The dialog opens without
    // waiting for the store's answer.
    QQmlEngine::setObjectOwnership(sheet, QQmlEngine::CppOwnership);
    open_dialog(shell.window(), sticker_panel::Panel::of(shell).dialogs, QStringLiteral("stickers"),
                QStringLiteral("StickerSetSheet.qml"),
                {{QStringLiteral("sheet"), QVariant::fromValue(sheet)}});
    return sheet;
}

} // namespace wemb::shell::sticker_set
