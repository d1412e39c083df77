#include "shell/stickers/maker.hpp"

#include "model/store_text.hpp"
#include "shell/off_thread.hpp"
#include "shell/shell.hpp"
#include "shell/stickers/panel.hpp"
#include "ui/dialogs.hpp"
#include "ui/root.hpp"
#include "ui/toasts.hpp"

#include <QQmlEngine>

#include <fstream>

namespace wemb::shell::sticker_maker {

namespace engine = wemb::sticker_maker;
using store::utf8;
using store::text::fill;

StickerEditor::StickerEditor(Shell &shell, engine::Rgba picture)
    : QObject(&shell),
      shell_(&shell), maker_{std::move(picture), engine::Mask::kept(engine::kSide, engine::kSide)} {
    emoji_input_.set_placeholder(store::text::tr("Введите эмодзи"));
    name_input_.set_placeholder(store::text::tr("Название набора"));
    // What is typed decides the save button and the discard question.
    connect(&emoji_input_, &TextInput::changed_by_user, this, [this] { touch(); });
    connect(&name_input_, &TextInput::changed_by_user, this, [this] { touch(); });
    redraw();
}

void StickerEditor::touch() {
    Q_EMIT changed();
}

QStringList StickerEditor::brushes() const {
    QStringList out;
    for (const auto &b : kBrushes)
        out << store::text::tr(b.name);
    return out;
}

QStringList StickerEditor::choices() const {
    QStringList out{store::text::tr("Новый набор")};
    if (sets_)
        for (const auto &[id, title] : *sets_)
            out << title;
    return out;
}

int StickerEditor::chosen() const {
    if (!chosen_set_ || !sets_)
        return 0;
    for (std::size_t i = 0; i < sets_->size(); ++i)
        if ((*sets_)[i].first == *chosen_set_)
            return int(i) + 1;
    return 0;
}

void StickerEditor::set_sets(std::vector<std::pair<std::string, QString>> sets) {
    sets_ = std::move(sets);
    touch();
}

std::pair<std::vector<QString>, QString> StickerEditor::typed() const {
    return {engine::emoji_of(emoji_input_.text()), engine::trimmed(name_input_.text())};
}

bool StickerEditor::nothing_left() const {
    return !engine::anything_left(maker_);
}

bool StickerEditor::save_disabled() const {
    const auto [emoji, title] = typed();
    return nothing_left() || saving_ || emoji.empty() || (!chosen_set_ && title.isEmpty());
}

QString StickerEditor::save_why() const {
    const auto [emoji, title] = typed();
    if (nothing_left() || saving_)
        return {};
    if (emoji.empty())
        return store::text::tr("Укажите эмодзи стикера, чтобы сохранить его");
    if (!chosen_set_ && title.isEmpty())
        return store::text::tr("Назовите новый набор, чтобы сохранить стикер");
    return {};
}

bool StickerEditor::has_changes() const {
    const auto [emoji, title] = typed();
    return changed_ || !emoji.empty() || !title.isEmpty();
}

void StickerEditor::redraw() {
    preview_ = engine::preview(maker_.compose(outline_));
}

void StickerEditor::paint_at(double x, double y) {
    const float scale = float(engine::kSide / kBox);
    const engine::Point p{float(x) * scale, float(y) * scale};
    engine::paint(maker_.mask, last_point_, p, kBrushes[brush_].radius, erasing_ ? 0 : 255);
    last_point_ = p;
    changed_ = true;
    redraw();
    touch();
}

void StickerEditor::press(double x, double y) {
    undo_.keep(maker_.mask);
    drawing_ = true;
    last_point_.reset();
    paint_at(x, y);
}

void StickerEditor::move(double x, double y, bool held) {
    if (drawing_ && held)
        paint_at(x, y);
    else
        drawing_ = false;
}

void StickerEditor::release() {
    drawing_ = false;
}

void StickerEditor::set_erasing(bool erasing) {
    erasing_ = erasing;
    touch();
}

void StickerEditor::set_brush(int brush) {
    if (brush >= 0 && brush < int(std::size(kBrushes)))
        brush_ = brush;
    touch();
}

void StickerEditor::set_outline(bool outline) {
    outline_ = outline;
    redraw();
    touch();
}

void StickerEditor::choose(int choice) {
    if (choice <= 0 || !sets_ || std::size_t(choice) > sets_->size())
        chosen_set_.reset();
    else
        chosen_set_ = (*sets_)[std::size_t(choice) - 1].first;
    touch();
}

void StickerEditor::undo() {
    undo_.back(maker_.mask);
    redraw();
    touch();
}

void StickerEditor::save() {
    if (save_disabled() || !shell_)
        return;
    auto [emoji, title] = typed();
    const store::StickerTarget target =
        chosen_set_ ? store::StickerTarget(store::ExistingSet{*chosen_set_}) : store::NewSet{title};
    const auto bytes = engine::png(maker_.compose(outline_));
    // An oversized sticker is refused here, before anything is sent.
    if (!bytes || bytes->size() > engine::kPngLimit) {
        error_ = store::text::tr("Картинка больше 1 МБ: сотрите лишнее");
        touch();
        return;
    }
    saving_ = true;
    error_.reset();
    touch();
    shell_->store()
        .make_sticker(target, *bytes, std::move(emoji))
        .then(this, [this](store::Result<std::string> r) {
            saving_ = false;
            if (!r) {
                error_ = r.error();
                touch();
                return;
            }
            if (close)
                close();
            if (shell_)
                if (auto *root = ui::RootItem::of(shell_->window()))
                    root->toasts()->push(fill("Стикер добавлен в набор «{set}»", {{"set", *r}}),
                                         ui::Toasts::Kind::Success);
            touch();
        });
}

void StickerEditor::cancel() {
    if (!has_changes() || saving_) {
        if (close)
            close();
        return;
    }
    if (ask_discard)
        ask_discard();
}

void StickerEditor::discard() {
    if (shell_)
        if (auto *root = ui::RootItem::of(shell_->window()))
            root->dialogs()->close(2);
}

std::optional<std::string> read_picture(const std::filesystem::path &path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // Measured before reading: a larger file is never read.
    if (error || size > kFileLimit)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string bytes(size, '\0');
    if (!in || !in.read(bytes.data(), std::streamsize(size)) || in.gcount() != std::streamsize(size))
        return std::nullopt;
    return bytes;
}

void pick_sticker_picture(Shell &shell) {
    if (!shell.context().pick_files)
        return;
    QPointer<Shell> self(&shell);
    const QString prompt = store::text::tr("Выбрать");
    shell.context().pick_files(prompt, ShellContext::Pick::Pictures, [self](QStringList paths) {
        if (!self || paths.isEmpty())
            return;
        const std::filesystem::path path = paths.front().toStdString();
        // Read and decoded on the pool: a picture of many megapixels takes seconds.
        off_thread(
            sticker_panel::Panel::of(*self).reading,
            [path]() -> std::optional<engine::Rgba> {
                const auto bytes = read_picture(path);
                return bytes ? engine::intake(*bytes) : std::nullopt;
            },
            [self](std::optional<engine::Rgba> picture) {
                if (self)
                    make_sticker(*self, std::move(picture));
            });
    });
}

StickerEditor *make_sticker(Shell &shell, std::optional<engine::Rgba> picture) {
    auto *root = ui::RootItem::of(shell.window());
    if (!picture) {
        if (root != nullptr)
            root->toasts()->push(store::text::tr("Не удалось открыть картинку"), ui::Toasts::Kind::Error);
        return nullptr;
    }
    auto *editor = new StickerEditor(shell, std::move(*picture));
    QQmlEngine::setObjectOwnership(editor, QQmlEngine::CppOwnership);
    QPointer<StickerEditor> held(editor);
    shell.store().my_sticker_sets().then(editor, [held](auto sets) {
        if (held)
            held->set_sets(sets ? std::move(*sets) : std::vector<std::pair<std::string, QString>>{});
    });
    auto &dialogs = sticker_panel::Panel::of(shell).dialogs;
    QPointer<QObject> dialog =
        open_dialog(shell.window(), dialogs, QStringLiteral("stickers"), QStringLiteral("StickerMaker.qml"),
                    {{QStringLiteral("editor"), QVariant::fromValue(editor)}});
    if (!dialog) {
        delete editor;
        return nullptr;
    }
    // The editor goes with its dialog.
    editor->setParent(dialog);
    QPointer<Shell> owner(&shell);
    editor->close = [owner, dialog] {
        auto *r = owner ? ui::RootItem::of(owner->window()) : nullptr;
        if (r && dialog && r->dialogs()->top() == dialog)
            r->dialogs()->close_top();
    };
    editor->ask_discard = [owner, held] {
        if (owner && held)
            open_dialog(owner->window(), sticker_panel::Panel::of(*owner).dialogs, QStringLiteral("stickers"),
                        QStringLiteral("DiscardSticker.qml"),
                        {{QStringLiteral("editor"), QVariant::fromValue(held.data())}});
    };
    return editor;
}

} // namespace wemb::shell::sticker_maker
