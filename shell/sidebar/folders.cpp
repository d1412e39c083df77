#include "shell/sidebar/folders.hpp"

#include "model/store_text.hpp"
#include "shell/ids.hpp"

#include <algorithm>

namespace wemb::shell::folders {

namespace {

qsizetype scalars(const QString &text) {
    return text.toUcs4().size();
}

std::vector<std::int64_t> sorted(std::vector<std::int64_t> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

Draft::Draft(std::optional<Folder> folder, std::optional<std::int64_t> chat, QObject *parent)
    : ui::Entity(parent), opened_for_(std::move(folder)) {
    name_.set_placeholder(store::text::tr("Например, Учёба"));
    if (opened_for_) {
        id_ = opened_for_->id;
        chats_ = opened_for_->conversation_ids;
        name_.set_text(opened_for_->name, int(opened_for_->name.size()));
        initial_name_ = opened_for_->name;
        initial_ids_ = sorted(chats_);
        initial_muted_ = exclude_muted_ = opened_for_->exclude_muted;
        initial_read_ = exclude_read_ = opened_for_->exclude_read;
    } else if (chat) {
        chats_ = {*chat};
    }
    // The dialog follows the typed name at once.
    connect(&name_, &TextInput::text_changed, this, [this] { notify(); });
}

bool Draft::name_too_long() const {
    return scalars(name_.text().trimmed()) > kNameLength;
}

QString Draft::title() const {
    return store::text::tr(is_new() ? "Новая папка" : "Изменить папку");
}

QString Draft::save_label() const {
    return store::text::tr(is_new() ? "Создать" : "Сохранить");
}

QString Draft::chats_heading() const {
    return store::text::fill(wemb::i18n::tr("Чаты · {picked} из {a0}"),
                             {{"picked", chats_.size()}, {"a0", sidebar::kFolderChats}});
}

QString Draft::too_long_note() const {
    return store::text::fill(wemb::i18n::tr("Не длиннее {a0} символов."), {{"a0", kNameLength}});
}

bool Draft::valid() const {
    const qsizetype n = scalars(name_.text().trimmed());
    return n >= 1 && n <= kNameLength && !chats_.empty();
}

bool Draft::changed() const {
    return name_.text().trimmed() != initial_name_ || sorted(chats_) != initial_ids_ ||
           exclude_muted_ != initial_muted_ || exclude_read_ != initial_read_;
}

Folder Draft::folder() const {
    return Folder{id_, name_.text().trimmed(), chats_, exclude_muted_, exclude_read_};
}

bool Draft::is_picked(std::int64_t chat) const {
    return std::find(chats_.begin(), chats_.end(), chat) != chats_.end();
}

void Draft::toggle(const QString &chat) {
    if (const auto id = view_id(chat))
        toggle(*id);
}

void Draft::toggle(std::int64_t chat) {
    if (is_picked(chat))
        std::erase(chats_, chat);
    else
        chats_.push_back(chat);
    notify();
}

void Draft::set_exclude_muted(bool on) {
    exclude_muted_ = on;
    notify();
}

void Draft::set_exclude_read(bool on) {
    exclude_read_ = on;
    notify();
}

void Draft::start_save(bool clear_error) {
    busy_ = true;
    if (clear_error)
        error_.reset();
    notify();
}

void Draft::save_failed(const QString &text) {
    busy_ = false;
    error_ = text;
    notify();
}

} // namespace wemb::shell::folders
