/*
 * Turns the server's answer about a followed link into a flat preview and runs the one action that
 * fits it. follow asks for the preview and opens the dialog; took stores the answer, and the
 * getters work out the title, button and note from preview, busy and requested on every read. act
 * takes its branch from the same shown value that labels the button. join and withdraw set busy
 * before their request and clear it when the answer comes, so a second act in between does
 * nothing.
 */
#include "shell/communities/join.hpp"

#include "model/store.hpp"
#include "model/store_text.hpp"
#include "shell/groups/admin/dialogs.hpp"
#include "shell/shell.hpp"
#include "text/phrases.hpp"
#include "ui/palette.hpp"

#include <QQmlEngine>

#include <array>

namespace wemb::shell::join {

namespace {

QString q(const std::string &text) {
    return QString::fromStdString(text);
}

// The online part appears only when at least one but not all members are online: for 10 members, 3
// online gives both numbers, while 0, 10 or no value gives the count alone.
QString members_line(std::int64_t count, std::optional<std::int32_t> online) {
    const std::string members = wemb::text::members(count);
    if (online && *online >= 1 && *online < count)
        return store::text::fill("{online} в сети · {a0}",
                                 {{"online", std::int64_t(*online)}, {"a0", members}});
    return q(members);
}

} // namespace

// Kinds other than "feed" and "voice" are all described as a text chat.
SectionLine section_line(const v1::SpacePreviewSection &section) {
    SectionLine out;
    out.name = q(section.name());
    if (section.kind() == "feed") {
        out.icon = QStringLiteral("megaphone");
        out.line = store::text::tr("Объявления");
    } else if (section.kind() == "voice") {
        out.icon = QStringLiteral("volume-2");
        out.live = section.voice_people() > 0;
        out.line = out.live ? store::text::fill("Сейчас там {a0}",
                                                {{"a0", wemb::text::members(section.voice_people())}})
                            : store::text::tr("Голосовая комната");
    } else {
        out.icon = QStringLiteral("hash");
        // Stock category names add nothing to the line and are dropped. The match is exact, so
        // "Чаты" gives just "Чат", while a category "Музыка" gives "Чат · Музыка".
        static constexpr std::array<std::string_view, 4> kDefault = {"Chats", "Чаты", "Voice rooms",
                                                                     "Голосовые комнаты"};
        const bool plain = !section.has_category() || section.category().empty() ||
                           std::find(kDefault.begin(), kDefault.end(), section.category()) != kDefault.end();
        out.line = plain ? store::text::tr("Чат")
                         : store::text::fill("Чат · {category}", {{"category", section.category()}});
    }
    return out;
}

// requested_here is the request state kept by the dialog itself; the preview may have been fetched
// before the user asked to join.
Shown shown_of(const Preview &preview, bool requested_here) {
    Shown out;
    if (const auto *invite = std::get_if<v1::InvitePreview>(&preview)) {
        out.id = invite->conversation_id();
        out.face = theme::person_index(out.id);
        out.title = q(invite->title());
        out.about = q(invite->about());
        out.members = members_line(invite->member_count(), std::nullopt);
        // An invitation that carries no kind is neither a community nor a channel, and the labels
        // then speak of a group.
        out.community = invite->has_kind() && invite->kind() == "community";
        out.channel = invite->has_kind() && invite->kind() == "channel";
        out.member = invite->member();
        // Either source is enough to count as requested, so withdrawing has to clear both.
        out.requested = invite->requested() || requested_here;
        out.approval = invite->requires_approval();
        return out;
    }
    const auto &space = std::get<v1::SpacePreview>(preview);
    out.id = space.space_id();
    out.face = theme::person_index(out.id);
    out.title = q(space.title());
    out.about = q(space.about());
    if (!space.public_name().empty())
        out.address =
            QString::fromUtf8(links::kShortLinkHost.data(), qsizetype(links::kShortLinkHost.size())) +
            QStringLiteral("/c/") + q(space.public_name());
    const std::optional<std::int32_t> online =
        space.has_online() ? std::optional(space.online()) : std::nullopt;
    out.members = members_line(space.member_count(), online);
    // Same condition as in members_line, so the flag is true exactly when the text holds the
    // online part.
    out.online = online && *online >= 1 && *online < space.member_count();
    for (const auto &s : space.sections())
        out.sections.push_back(QVariant::fromValue(section_line(s)));
    // Here everything but a channel counts as a community, including a space with an empty kind.
    out.community = space.kind() != "channel";
    out.channel = space.kind() == "channel";
    out.member = space.member();
    out.requested = requested_here;
    return out;
}

// Membership is tested before a pending request, so a member is offered to open the target even if
// a request flag is still set. The kind strings are what withdraws compares against, and the order
// of the tests must match the one in act.
Action action_of(const Shown &shown, bool busy) {
    if (shown.member)
        return {QStringLiteral("open"),
                shown.community ? store::text::tr("Открыть сообщество") : store::text::tr("Открыть группу")};
    if (shown.requested)
        return {QStringLiteral("cancel-request"), store::text::tr("Отменить заявку")};
    // The label goes by the first condition that holds: a community that needs approval gets
    // "Подать заявку", not "Вступить в сообщество", and busy overrides both.
    return {QStringLiteral("join"), busy             ? store::text::tr("Вступаем…")
                                    : shown.approval ? store::text::tr("Подать заявку")
                                    : shown.community ? store::text::tr("Вступить в сообщество")
                                                      : store::text::tr("Вступить в группу")};
}

// Tests membership, request and approval in the same order as action_of, so the note fits the
// button above which state it explains.
QString note_of(const Shown &shown) {
    if (shown.member)
        return {};
    if (shown.requested)
        return store::text::tr("Заявка отправлена. Вас добавят, когда администратор её одобрит.");
    if (shown.approval)
        return shown.community ? store::text::tr("Модераторы сообщества рассмотрят заявку.")
                               : store::text::tr("Администраторы группы рассмотрят заявку.");
    return {};
}

Look::Look(Shell &shell, links::Target target) : target(std::move(target)), shell_(&shell) {}

QString Look::title() const {
    return is_community_link() ? store::text::tr("Сообщество") : store::text::tr("Приглашение");
}

// A preview outranks a load failure; the failure counts only while there is nothing to show.
Look::View Look::state() const {
    if (!preview)
        return load_failure ? View::Failed : View::Loading;
    return shown().channel ? View::Channel : View::Shown;
}

// Rebuilt from the preview on each call, so a change to requested or to the stored preview shows
// up without further bookkeeping.
Shown Look::shown() const {
    return preview ? shown_of(*preview, requested) : Shown{};
}

QString Look::action() const {
    return preview ? action_of(shown(), busy).kind : QString();
}

QString Look::action_label() const {
    return preview ? action_of(shown(), busy).label : QString();
}

QString Look::note() const {
    return preview ? note_of(shown()) : QString();
}

void Look::took(std::expected<v1::Response, QString> answer) {
    if (!answer)
        load_failure = answer.error();
    else if (answer->has_invite_resolve())
        preview = answer->invite_resolve();
    else if (answer->has_space_resolve())
        preview = answer->space_resolve();
    redraw();
}

void Look::redraw() {
    if (differ_.differ(*this))
        Q_EMIT changed();
}

void Look::act() {
    if (!preview || busy || !shell_)
        return;
    const Shown s = shown();
    // A channel has no action in this dialog, although action_of would still name one for it.
    if (s.channel)
        return;
    if (s.member) {
        group_admin::close_dialogs(shell_, 1);
        open_target(std::int64_t(s.id), s.community);
    } else if (s.requested) {
        withdraw();
    } else {
        join();
    }
}

void Look::open_target(std::int64_t id, bool community) {
    if (!shell_)
        return;
    if (community)
        shell_->open_community(id);
    else
        shell_->open_chat(id);
}

// Called from act, which has already checked that the shell and the preview exist and that no
// request is running.
void Look::join() {
    busy = true;
    action_failure.reset();
    redraw();
    store::LinkTarget link;
    // A community link joins by its public name, an invitation by its code.
    if (const auto *c = std::get_if<links::Community>(&target))
        link = store::PublicName{c->name};
    else
        link = store::InviteCode{std::get<links::Invite>(target).code};
    // Read now, while the preview is at hand; the callback uses it together with the answer's own
    // flag to choose between opening a community and a chat.
    const bool community = shown().community;
    QPointer<Look> self(this);
    QPointer<Shell> shell = shell_;
    shell_->store()
        .join_by(std::move(link))
        .then(group_admin::home(shell_), [self, shell, community](store::Result<store::Joined> joined) {
            // If the user closed the dialog meanwhile, the answer is dropped and nothing opens.
            if (!self)
                return;
            self->busy = false;
            if (!joined) {
                self->action_failure = joined.error();
            } else if (joined->requested) {
                // The join became a request awaiting approval: the dialog stays and its button
                // turns into the one that withdraws it.
                self->requested = true;
            } else {
                group_admin::close_dialogs(shell, 1);
                if (shell) {
                    if (joined->community || community)
                        shell->open_community(joined->conversation_id);
                    else
                        shell->open_chat(joined->conversation_id);
                }
                // The dialog is closing, so it is left alone from here on, without a redraw.
                return;
            }
            self->redraw();
        });
}

// Like join, relies on act for the checks of shell, preview and busy.
void Look::withdraw() {
    busy = true;
    action_failure.reset();
    redraw();
    QPointer<Look> self(this);
    shell_->store()
        .cancel_join_request(std::int64_t(shown().id))
        .then(group_admin::home(shell_), [self](store::Ack ack) {
            if (!self)
                return;
            self->busy = false;
            if (!ack) {
                self->action_failure = ack.error();
            } else {
                self->requested = false;
                // The invitation carries its own flag, which shown_of combines with requested;
                // left set, it would keep the button on "cancel-request" after the withdrawal.
                if (auto *invite = self->preview ? std::get_if<v1::InvitePreview>(&*self->preview) : nullptr)
                    invite->set_requested(false);
            }
            self->redraw();
        });
}

void Look::close() {
    group_admin::close_dialogs(shell_, 1);
}

// The target must hold a community or an invitation, since std::get throws on anything else.
void follow(Shell &shell, const links::Target &target) {
    auto look = std::make_unique<Look>(shell, target);
    const bool community = std::holds_alternative<links::Community>(target);
    const std::string code =
        community ? std::get<links::Community>(target).name : std::get<links::Invite>(target).code;
    // The look-up starts before the dialog is opened, so loading is already under way when it
    // appears.
    auto task = shell.store().look_up(community, code);
    QPointer<Look> self = group_admin::opened(shell, std::move(look), QStringLiteral("LinkPreview.qml"),
                                              QStringLiteral("look"), QStringLiteral("communities"));
    // Without a dialog there is nowhere to put the answer, so no callback is attached.
    if (!self)
        return;
    task.then(group_admin::home(&shell), [self](std::expected<v1::Response, QString> answer) {
        if (self)
            self->took(std::move(answer));
    });
}

} // namespace wemb::shell::join
