#include "shell/chat/composer_view.hpp"

#include "model/store_text.hpp"
#include "shell/chat/recording.hpp"
#include "shell/composer/composer.hpp"
#include "shell/entity.hpp"
#include "shell/ids.hpp"
#include "shell/shell.hpp"
#include "shell/stickers/panel.hpp"
#include "shell/threads/threads.hpp"
#include "ui/motion.hpp"
#include "ui/theme.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>

namespace wemb::shell::chat {

Paste paste_of(const QMimeData &data) {
    Paste out;
    if (data.hasUrls()) {
        for (const QUrl &url : data.urls())
            if (url.isLocalFile())
                out.paths.push_back(url.toLocalFile());
        if (!out.paths.isEmpty())
            return out;
    }
    // The first picture that is not a vector drawing, in the clipboard's own order of formats.
    for (const QString &format : data.formats()) {
        if (!format.startsWith(QLatin1String("image/")) || format.startsWith(QLatin1String("image/svg")))
            continue;
        out.image = data.data(format);
        if (!out.image.isEmpty())
            return out;
    }
    return out;
}

ComposerBarView::ComposerBarView(Shell &shell) : ColumnPart(shell, QStringLiteral("composer-bar-view")) {
    // The send button takes the voice button's place as soon as the composer holds a text, in the frame
    // of its first key: the bar follows the text's emptiness itself, as the rest of the shell waits for
    // the draft to be kept.
    connect(shell.composer(), &TextInput::text_changed, this, [this] {
        const bool blank = shell_->composer()->text().trimmed().isEmpty();
        if (blank != blank_) {
            blank_ = blank;
            notify();
        }
    });
    connect(shell.thread_input(), &TextInput::text_changed, this, [this] {
        const bool blank = shell_->thread_input()->text().trimmed().isEmpty();
        if (blank != thread_blank_) {
            thread_blank_ = blank;
            notify();
        }
    });
}

ComposerBarView &ComposerBarView::of(Shell &shell) {
    return entity_of<ComposerBarView>(shell);
}

ComposerPlan ComposerBarView::composer_plan(std::int64_t chat) const {
    ComposerInput in;
    in.text = shell_->composer()->text();
    in.tray = composer::Composer::of(*shell_).tray().size();
    in.editing = std::holds_alternative<Edit>(composer::Composer::of(*shell_).composing());
    in.row = column().row(chat);
    in.connection = &shell_->store().lists.connection;
    in.recording = recording;
    in.chat = chat;
    in.motion = ui::motion::on() && shell_->animations();
    ComposerPlan plan = chat::composer_plan(in);
    // A button whose view this window lacks is not shown.
    plan.poll = plan.poll && hooks().new_poll;
    plan.stickers = plan.stickers && hooks().stickers;
    plan.record = plan.record && hooks().record;
    return plan;
}

ComposerPlan ComposerBarView::composer(const QString &chat, quint64 revision) const {
    const auto chat_id = view_id(chat);
    return chat_id ? composer(*chat_id, revision) : ComposerPlan();
}

ComposerPlan ComposerBarView::composer(std::int64_t chat, quint64) const {
    return composer_plan(chat);
}

// --- Handlers --------------------------------------------------------------------------------------

void ComposerBarView::attach_clicked(const QString &chat) {
    if (const auto id = view_id(chat))
        attach_clicked(*id);
}

void ComposerBarView::attach_clicked(std::int64_t chat) {
    if (hooks().choose_files)
        hooks().choose_files(chat);
}

void ComposerBarView::poll_clicked(const QString &chat) {
    if (const auto id = view_id(chat))
        poll_clicked(*id);
}

void ComposerBarView::poll_clicked(std::int64_t chat) {
    if (hooks().new_poll)
        hooks().new_poll(chat);
}

void ComposerBarView::scheduled_clicked(const QString &chat) {
    if (const auto id = view_id(chat))
        scheduled_clicked(*id);
}

void ComposerBarView::scheduled_clicked(std::int64_t chat) {
    if (hooks().show_scheduled)
        hooks().show_scheduled(chat);
}

void ComposerBarView::stickers_clicked(const QString &chat) {
    if (const auto id = view_id(chat))
        stickers_clicked(*id);
}

void ComposerBarView::stickers_clicked(std::int64_t chat) {
    if (hooks().stickers)
        hooks().stickers(chat);
}

QObject *ComposerBarView::voice() const {
    auto *flow = &voice_message::VoiceFlow::of(*shell_);
    QQmlEngine::setObjectOwnership(flow, QQmlEngine::CppOwnership);
    return flow;
}

void ComposerBarView::record_clicked(const QString &chat) {
    if (const auto id = view_id(chat))
        record_clicked(*id);
}

void ComposerBarView::record_clicked(std::int64_t chat) {
    // While a recording runs for another chat the click does nothing more.
    if (!recording && hooks().record)
        hooks().record(chat);
}

void ComposerBarView::send_clicked(const QString &chat) {
    if (const auto id = view_id(chat))
        send_clicked(*id);
}

void ComposerBarView::send_clicked(std::int64_t chat) {
    if (composer_plan(chat).has_content)
        composer::Composer::of(*shell_).send_with(chat, false);
}

ComposerPlan ComposerBarView::thread_plan() const {
    ComposerPlan plan;
    const auto &open = shell_->store().thread;
    if (!open)
        return plan;
    const auto &voice = voice_message::VoiceFlow::of(*shell_).recorder();
    plan.recording_here = voice && voice->chat == open->chat && voice->thread == open->root;
    plan.has_content = !shell_->thread_input()->text().trimmed().isEmpty();
    plan.stickers = shell_->store().lists.connection.has("stickers") && hooks().stickers;
    // A voice message carries no text: the button gives way while the input holds some.
    plan.record = !plan.recording_here && !plan.has_content && hooks().record;
    return plan;
}

ComposerPlan ComposerBarView::thread_composer(quint64) const {
    return thread_plan();
}

void ComposerBarView::thread_attach_clicked() {
    threads::Threads::of(*shell_).choose_files();
}

void ComposerBarView::thread_stickers_clicked() {
    if (thread_plan().stickers)
        sticker_panel::Panel::of(*shell_).open_for(true);
}

void ComposerBarView::thread_record_clicked() {
    const auto &open = shell_->store().thread;
    if (open && thread_plan().record)
        voice_message::VoiceFlow::of(*shell_).start_recording(open->chat, open->root);
}

bool ComposerBarView::paste() {
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && paste_from(*data);
}

bool ComposerBarView::paste_from(const QMimeData &data) {
    Paste taken = paste_of(data);
    if (!taken.paths.isEmpty()) {
        composer::Composer::of(*shell_).attach(std::move(taken.paths));
        return true;
    }
    if (!taken.image.isEmpty() && hooks().pasted) {
        hooks().pasted(std::move(taken.image));
        return true;
    }
    return false;
}

StripsView::StripsView(Shell &shell) : ColumnPart(shell, QStringLiteral("composer-strips-view")) {}

StripsView &StripsView::of(Shell &shell) {
    return entity_of<StripsView>(shell);
}

QVariant StripsView::composing(quint64) const {
    return QVariant::fromValue(composer::composing_plan(composer::Composer::of(*shell_).composing()));
}

QVariantList StripsView::mentions(quint64) const {
    const auto &community = shell_->store().community;
    QVariantList out;
    const auto &palette = ui::Theme::instance().colors()->value();
    const auto &composer = composer::Composer::of(*shell_);
    std::size_t i = 0;
    for (auto r : mention_rows(composer.mention_matches(), community ? &*community : nullptr)) {
        r.dot = r.color >= 0 ? palette.people[std::size_t(r.color)] : palette.text_muted;
        r.highlighted = i++ == composer.mention_highlight();
        out.push_back(QVariant::fromValue(r));
    }
    return out;
}

QVariant StripsView::link(const QString &chat, quint64 revision) const {
    const auto chat_id = view_id(chat);
    // A composer of no chat (a column made ahead) shows no card.
    return chat_id ? link(*chat_id, revision) : QVariant::fromValue(LinkPlan{});
}

QVariant StripsView::link(std::int64_t chat, quint64) const {
    return QVariant::fromValue(link_plan(shell_->store().composer_link, chat));
}

QVariantList StripsView::tray(quint64) const {
    QVariantList out;
    for (const auto &item : composer::Composer::of(*shell_).tray()) {
        // The file's own name; an item whose metadata is already written carries it there. The upload id
        // names nothing the user knows.
        QString name = QString::fromStdString(item.name);
        const auto meta =
            item.meta.empty() ? nlohmann::json() : nlohmann::json::parse(item.meta, nullptr, false);
        if (meta.is_object() && meta.contains("name") && meta["name"].is_string())
            name = QString::fromStdString(meta["name"].get<std::string>());
        if (name.isEmpty())
            name = item.photo ? store::text::tr("Изображение") : store::text::tr("Файл");
        out.push_back(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("photo"), item.photo}});
    }
    return out;
}

void StripsView::cancel_composing() {
    composer::Composer::of(*shell_).cancel_composing();
}

void StripsView::link_close() {
    store::Store &s = shell_->store();
    if (s.composer_link)
        s.composer_link->dismissed = true;
    shell_->repaint();
}

void StripsView::remove_tray(int index) {
    composer::Composer::of(*shell_).remove_tray(index);
}

ComposerBarView *ComposerBarDoor::of(QObject *shell) const {
    return entity_for_qml(shell, &ComposerBarView::of);
}

StripsView *StripsDoor::of(QObject *shell) const {
    return entity_for_qml(shell, &StripsView::of);
}

} // namespace wemb::shell::chat
