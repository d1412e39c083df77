#include "shell/timeline/cards/cards_view.hpp"

#include "shell/apps/apps.hpp"

#include "shell/entity.hpp"
#include "shell/faces.hpp"
#include "shell/polls/poll_card.hpp"
#include "shell/shell.hpp"
#include "shell/stickers/sheet.hpp"
#include "shell/timeline/cards/files.hpp"
#include "shell/timeline/view.hpp"
#include "ui/confirm.hpp"
#include "ui/root.hpp"

#include <QDir>
#include <QQmlEngine>
#include <QStandardPaths>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <ctime>

namespace wemb::shell::timeline {

using store::utf8;

CardSlots card_slots(const store::Message &m) {
    CardSlots s;
    const auto kind = m.file_card ? std::optional(m.file_card->kind) : std::nullopt;
    if (!m.sticker) {
        s.album = m.album_id && m.photo;
        s.photo = !m.album_id && m.photo;
        s.voice = kind == store::FileKind::Voice;
        s.file = kind == store::FileKind::File;
        s.video = kind == store::FileKind::Video;
    }
    s.invite = m.invite.has_value();
    s.app = m.app.has_value();
    s.poll = m.poll.has_value();
    s.link = m.link_card && !m.photo && !m.file_card && !m.invite;
    s.reactions = !m.reactions.empty();
    return s;
}

CardsView::CardsView(Shell &shell, bool thread) : QObject(&shell), shell_(&shell), thread_(thread) {
    setObjectName(thread ? QStringLiteral("thread-cards-view") : QStringLiteral("cards-view"));
    hooks.ask_path = [this](QString folder, QString name, std::function<void(std::optional<QString>)> done) {
        if (!shell_ || !shell_->context().ask_save) {
            spdlog::info("no save prompt in this window; the file was not saved");
            done(std::nullopt);
            return;
        }
        shell_->context().ask_save(std::move(folder), std::move(name), std::move(done));
    };
    hooks.downloads = [] {
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        if (folder.isEmpty())
            folder = QDir::homePath();
        return folder;
    };
    hooks.react = [this](const store::Message &m, const QString &emoji) {
        if (shell_)
            shell_->routes().react(m, emoji);
    };
    hooks.start_reply = [this](const store::Message &m, bool mine) {
        if (shell_)
            shell_->routes().start_reply(m, mine);
    };
    hooks.open_thread = [this](std::int64_t chat, std::int64_t key) {
        if (shell_)
            shell_->store().open_thread(chat, key);
    };
    hooks.open_instance = [this](std::int64_t message, const QString &app) {
        if (shell_)
            Apps::of(*shell_).open_instance(message, app.toStdString(), std::nullopt,
                                            shell_->store().open_chat);
    };
    hooks.now = [] { return static_cast<std::uint32_t>(std::time(nullptr)); };
    // The timeline follows the shell, which follows the store, and holds the hovered message: one change
    // of the store is one of the cards.
    connect(timeline(), &TimelineView::changed, this, &CardsView::notify);
}

CardsView::~CardsView() = default;

CardsView *CardsView::of(Shell &shell) {
    return &entity_of<CardsView>(shell, QStringLiteral("cards-view"));
}

CardsView *CardsView::of_thread(Shell &shell) {
    return &entity_of<CardsView>(shell, QStringLiteral("thread-cards-view"), true);
}

TimelineView *CardsView::timeline() const {
    return thread_ ? TimelineView::of_thread(*shell_) : TimelineView::of(*shell_);
}

void CardsView::notify() {
    ++revision_;
    Q_EMIT changed();
}

std::optional<store::Message> CardsView::message(int index) const {
    if (!shell_ || index < 0)
        return std::nullopt;
    return timeline()->message(std::size_t(index));
}

bool CardsView::mine(const store::Message &m) const {
    return shell_ && shell_->store().lists.connection.user_id == m.sender_id;
}

PictureOf CardsView::pictures() const {
    return [store = shell_ ? &shell_->store() : nullptr](const QString &key) {
        if (!store)
            return Shown{};
        const auto state = store->photo(utf8(key));
        switch (state.state) {
        case store::PhotoState::State::Ready:
            return Shown{PhotoPlan::Ready, faces::image(state.picture)};
        case store::PhotoState::State::Failed:
            return Shown{PhotoPlan::Failed, {}};
        case store::PhotoState::State::Loading:
            break;
        }
        return Shown{};
    };
}

QVariant CardsView::slots_of(int index, quint64) const {
    const auto m = message(index);
    return QVariant::fromValue(m ? card_slots(*m) : CardSlots{});
}

QVariant CardsView::photo(int index, quint64) const {
    const auto m = message(index);
    return QVariant::fromValue(m && m->photo ? photo_plan(*m->photo, pictures()) : PhotoPlan{});
}

QVariant CardsView::album(int index, quint64) const {
    if (!shell_ || index < 0)
        return QVariant::fromValue(AlbumPlan{});
    const store::Store &store = shell_->store();
    const auto &list = thread_ && store.thread ? store.thread->messages : store.lists.messages;
    return QVariant::fromValue(album_plan(list, std::size_t(index), pictures()));
}

QVariant CardsView::link(int index, quint64) const {
    const auto m = message(index);
    return QVariant::fromValue(m ? link_plan(*m, pictures()) : LinkPlan{});
}

QVariant CardsView::voice(int index, quint64) const {
    const auto m = message(index);
    if (!m || !m->file_card)
        return QVariant::fromValue(VoicePlan{});
    const store::Store &store = shell_->store();
    return QVariant::fromValue(
        voice_plan(*m->file_card, store.playing, store.voice_loading, store.voice_broken));
}

QVariant CardsView::file(int index, quint64) const {
    const auto m = message(index);
    if (!m || !m->file_card)
        return QVariant::fromValue(FilePlan{});
    return QVariant::fromValue(file_plan(*m->file_card, shell_->store().saving));
}

QVariant CardsView::video(int index, quint64) const {
    const auto m = message(index);
    return QVariant::fromValue(
        m ? video_plan(*m, shell_->store().clips.fetching, pictures(), shell_->store().clips.broken)
          : VideoPlan{});
}

QVariant CardsView::circle(int index, quint64) const {
    const auto m = message(index);
    if (!m || !m->file_card)
        return QVariant::fromValue(CirclePlan{});
    const auto &clips = shell_->store().clips;
    const bool watched = clips.watched && clips.watched->key == utf8(m->file_card->id);
    return QVariant::fromValue(circle_plan(*m, mine(*m), clips.fetching, watched));
}

QVariant CardsView::sticker(int index, quint64) const {
    const auto m = message(index);
    return QVariant::fromValue(m ? sticker_plan(*m, pictures()) : StickerPlan{});
}

QVariant CardsView::invite(int index, quint64) const {
    const auto m = message(index);
    if (!m)
        return QVariant::fromValue(InvitePlan{});
    const store::Store &store = shell_->store();
    return QVariant::fromValue(invite_plan(*m, mine(*m), store.invite_answers, store.answering_invites));
}

QVariant CardsView::app(int index, quint64) const {
    const auto m = message(index);
    if (!m)
        return QVariant::fromValue(AppPlan{});
    const session::Session *session = shell_->session();
    // The offline back-end serves a demo session and one without an apps-service client, the live
    // service every other one.
    const bool can_open = session != nullptr;
    return QVariant::fromValue(app_plan(*m, can_open));
}

QVariantList CardsView::reactions(int index, quint64) const {
    QVariantList out;
    if (const auto m = message(index))
        for (const auto &chip : reaction_chips(*m))
            out.push_back(QVariant::fromValue(chip));
    return out;
}

QVariant CardsView::footer(int index, quint64) const {
    const auto m = message(index);
    if (!m)
        return QVariant::fromValue(FooterPlan{});
    const store::Store &store = shell_->store();
    // Only a community's chat has footers: every bubble asks at every change, and the thread's lookup
    // and the local time are not free.
    if (!store.open_chat || !store.community)
        return QVariant::fromValue(FooterPlan{});
    FooterInput in;
    in.open_chat = store.open_chat;
    in.community = store.community ? &*store.community : nullptr;
    in.summary = store.thread_of(*m);
    in.now = text::LocalTime::of(hooks.now());
    return QVariant::fromValue(footer_plan(*m, in));
}

void CardsView::open_photo(const QString &key) {
    if (!shell_)
        return;
    // The viewer shows the photo's sender and caption and acts on its message.
    const store::Store &store = shell_->store();
    const std::vector<store::Message> *list = &store.lists.messages;
    if (thread_)
        list = store.thread ? &store.thread->messages : nullptr;
    std::optional<store::Message> shown;
    if (list != nullptr)
        if (const auto it =
                std::find_if(list->begin(), list->end(),
                             [&](const store::Message &m) { return m.photo && m.photo->id == key; });
            it != list->end())
            shown = *it;
    shell_->open_viewer(key, std::move(shown));
}

void CardsView::retry_photo(const QString &key) {
    if (!shell_)
        return;
    shell_->store().forget_photo(utf8(key));
    shell_->store().notify();
}

void CardsView::left_photo(const QString &key) {
    if (shell_ && !key.isEmpty())
        shell_->store().photo_left(utf8(key));
}

void CardsView::open_link(int index) {
    const auto m = message(index);
    if (m && m->link_card)
        timeline()->follow(utf8(m->link_card->url));
}

void CardsView::play_voice(int index) {
    if (const auto m = message(index))
        shell_->store().play_voice(*m);
}

void CardsView::save_file(int index) {
    const auto m = message(index);
    if (m && m->file_card)
        save_file(*m->file_card);
}

void CardsView::save_file(const store::FileCard &card) {
    const QString name = card.name.isEmpty() ? default_name(card.kind) : safe_name(card.name, card.kind);
    QPointer<CardsView> self(this);
    hooks.ask_path(
        hooks.downloads(), name,
        [self, key = utf8(card.id), kind = store::media_kind(card.kind)](std::optional<QString> path) {
            if (!self || !self->shell_ || !path || path->isEmpty())
                return;
            self->shell_->store().save_file(std::filesystem::path(path->toStdString()), key, kind);
        });
}

void CardsView::save_photo(const store::Message &message) {
    if (!message.photo)
        return;
    QPointer<CardsView> self(this);
    hooks.ask_path(hooks.downloads(), photo_name(*message.photo),
                   [self, key = utf8(message.photo->id)](std::optional<QString> path) {
                       if (!self || !self->shell_ || !path || path->isEmpty())
                           return;
                       self->shell_->store().save_file(std::filesystem::path(path->toStdString()), key,
                                                       store::MediaKind::Photo);
                   });
}

void CardsView::play_clip(int index) {
    if (const auto m = message(index))
        shell_->store().play_clip(*m);
}

void CardsView::open_sticker_set(int index) {
    const auto m = message(index);
    if (m && m->sticker)
        sticker_set::show_sticker_set(*shell_, m->sticker->set);
}

void CardsView::answer_invite(int index, bool join) {
    const auto m = message(index);
    if (!m || !m->invite || m->id == 0)
        return;
    if (join) {
        shell_->store().answer_invite(m->id, true);
        return;
    }
    QPointer<Shell> shell = shell_;
    ui::ask(shell_->window(),
            {store::text::fill("Отклонить приглашение в «{a0}»?", {{"a0", utf8(m->invite->title)}}),
             store::text::tr("Вступить по этому приглашению потом не получится."),
             store::text::tr("Отклонить"), true, [shell, id = m->id] {
                 if (shell)
                     shell->store().answer_invite(id, false);
             }});
}

void CardsView::open_invited(int index) {
    const auto m = message(index);
    if (m && m->invite)
        shell_->open_community(m->invite->space_id);
}

void CardsView::open_app(int index) {
    const auto m = message(index);
    if (m && m->app)
        hooks.open_instance(m->id, m->app->id);
}

void CardsView::react(int index, const QString &emoji) {
    if (const auto m = message(index))
        hooks.react(*m, emoji);
}

void CardsView::reply(int index) {
    if (const auto m = message(index))
        hooks.start_reply(*m, mine(*m));
}

void CardsView::open_footer(int index) {
    const auto m = message(index);
    if (!m || !shell_->store().open_chat)
        return;
    const auto plan = footer(index, revision_).value<FooterPlan>();
    if (plan.kind != FooterPlan::None)
        hooks.open_thread(*shell_->store().open_chat, plan.key);
}

QVariant CardsView::poll(int index, quint64, quint64) const {
    const auto m = message(index);
    return m ? polls::Polls::of(*shell_).card(*m) : QVariant::fromValue(polls::CardPlan{});
}

void CardsView::pick_poll(int index, int option) {
    if (const auto m = message(index))
        polls::Polls::of(*shell_).pick(*m, option);
}

void CardsView::vote_poll(int index) {
    if (const auto m = message(index))
        polls::Polls::of(*shell_).vote_choice(m->id);
}

void CardsView::show_poll_results(int index) {
    if (const auto m = message(index))
        polls::Polls::of(*shell_).show_results(*m);
}

CardsView *Cards::of(QObject *shell) const {
    if (auto *view = qobject_cast<TimelineView *>(shell); view && view->in_thread())
        return entity_for_qml(shell, &CardsView::of_thread);
    return entity_for_qml(shell, &CardsView::of);
}

} // namespace wemb::shell::timeline
