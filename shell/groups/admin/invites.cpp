/*
 * Runs a group's invite links and join requests through three dialogs: the links, the editor of
 * one link, and the requests. show_links and show_requests open a dialog and start its load; a
 * loader asks the store and puts the value or the error text into the entity, which redraws. A
 * successful change to a link leads to load_links while the links dialog is open, so its lists
 * come from the server. Join requests work the other way round: decided people leave the screen at
 * once and a reload then corrects the list. Callbacks hold the dialogs weakly, since these may
 * close before an answer.
 */
#include "shell/groups/admin/invites.hpp"

#include "model/store.hpp"
#include "model/store_text.hpp"
#include "proto/rules/common.hpp"
#include "shell/groups/admin/dialogs.hpp"
#include "shell/groups/ask.hpp"
#include "shell/ids.hpp"
#include "text/phrases.hpp"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <limits>

namespace wemb::shell::group_invites {

namespace {

using group_admin::close_top;
using group_admin::home;
using group_admin::opened;
using group_admin::toast;
using group_admin::variants;

// The right to add members, which is the right to invite.
constexpr std::int64_t kInvite = 4;
// The longest title that is sent, in Unicode code points; Draft::save cuts what is beyond it.
constexpr qsizetype kTitleLength = 32;

QString q(const std::string &s) {
    return QString::fromStdString(s);
}

// Puts the number before the word form that fits it, such as 1 "заявка", 2 "заявки", 5 "заявок".
QString counted(std::int64_t n, std::string_view one, std::string_view few, std::string_view many) {
    return QString::number(n) + QLatin1Char(' ') + q(std::string(text::plural(n, one, few, many)));
}

// Rows can be built after the shell has gone, so the local clock stands in for it.
std::int64_t now_of(const Shell *shell) {
    return shell != nullptr ? shell->wall_now() : text::LocalTime::now().unix;
}

} // namespace

// For display; copying uses the address as stored. The loop also removes a repeated prefix, and 8
// is the prefix's length.
QString shown_url(const std::string &url) {
    QString out = q(url);
    while (out.startsWith(QStringLiteral("https://")))
        out = out.mid(8);
    return out;
}

// The first ending that applies is the one shown: revoked, then expired, then full. A link that is
// both revoked and expired reads as revoked, and the joined line of parts is for links that are
// still open.
QString status(const v1::InviteLink &link, std::int64_t now) {
    if (link.revoked())
        return store::text::tr("Отозвана");
    // The end itself already counts as expired: with expires_at 1000 the link is open at 999 and
    // expired at 1000.
    if (link.has_expires_at() && now >= std::int64_t(link.expires_at()))
        return store::text::tr("Срок истёк");
    // A limit of zero means the same as no limit.
    const bool limited = link.has_usage_limit() && link.usage_limit() > 0;
    if (limited && link.usage_count() >= link.usage_limit())
        return store::text::tr("Места закончились");
    // A limited link shows its count even when nobody has joined, as 0 of 10. An unlimited one
    // shows a count from 1 upwards and a sentence of its own at 0.
    QStringList parts;
    if (limited)
        parts << store::text::fill("{count} из {limit} вступили",
                                   {{"count", link.usage_count()}, {"limit", link.usage_limit()}});
    else if (link.usage_count() != 0)
        parts << counted(link.usage_count(), "человек вступил", "человека вступили", "человек вступили");
    else
        parts << store::text::tr("Пока никто не вступил");
    if (link.pending() > 0)
        parts << counted(link.pending(), "заявка", "заявки", "заявок");
    if (link.has_expires_at())
        parts << store::text::fill("действует {a0}",
                                   {{"a0", text::until(link.expires_at(), text::LocalTime::of(now))}});
    return parts.join(QStringLiteral(" \u00B7 "));
}

// The owner needs no right bit, an administrator needs the invite bit: rights 6 contain 4 and
// pass, rights 3 do not. Without a chat the answer is no.
bool can_manage(const store::Chat *chat) {
    if (chat == nullptr)
        return false;
    return chat->is_owner || (chat->is_admin && (chat->rights & kInvite) != 0);
}

// An absent title and an empty one are treated alike, and the address then serves as the title.
// The row carries the id twice, as the number that open and ask_delete compare and as the text
// that copy compares.
LinkRow link_row(const v1::InviteLink &link, std::int64_t now) {
    const QString title = link.has_title() ? q(link.title()) : QString();
    return {link.id(), view_text(link.id()), title.isEmpty() ? shown_url(link.url()) : title,
            shown_url(link.url()), status(link, now)};
}

// --- The links dialog --------------------------------------------------------------------------------

Links::Links(Shell &shell, std::int64_t chat, bool can_manage)
    : chat(chat), can_manage(can_manage), shell_(&shell) {}

// `loaded` is tested first, which lets took record an error after a successful load without hiding
// the lists.
Links::State Links::listed() const {
    if (loaded)
        return State::Ready;
    return load_error ? State::Failed : State::Loading;
}

void Links::load() {
    if (shell_)
        load_links(*shell_, *this);
}

// An invalid QVariant stands for a group whose main link is not known.
QVariant Links::main_row() const {
    return main_link ? QVariant::fromValue(link_row(*main_link, now_of(shell_))) : QVariant();
}

QVariantList Links::extra_rows() const {
    std::vector<LinkRow> out;
    for (const auto &l : extra_links)
        out.push_back(link_row(l, now_of(shell_)));
    return variants(out);
}

QVariantList Links::revoked_rows() const {
    std::vector<LinkRow> out;
    for (const auto &l : revoked_links)
        out.push_back(link_row(l, now_of(shell_)));
    return variants(out);
}

// One list for the view in two sections: first the extra links, for those who may manage them,
// then the revoked ones.
QVariantList Links::rows() const {
    std::vector<LinkRow> out;
    const auto add = [&](const std::vector<v1::InviteLink> &links, bool revoked) {
        for (const auto &l : links) {
            LinkRow row = link_row(l, now_of(shell_));
            row.revoked = revoked;
            // Marks the head of a section by comparing addresses. This works because `l` is a
            // reference into the vector; a copy in the loop would never match.
            row.first = &l == &links.front();
            out.push_back(std::move(row));
        }
    };
    if (can_manage)
        add(extra_links, false);
    add(revoked_links, true);
    return variants(out);
}

// Applies one finished load. An absent `revoked` means that the list was not asked for. A failure
// of the revoked list does not fail the load: the active links are still taken, and the text goes
// to `revoked_error`.
void Links::took(store::Result<std::vector<v1::InviteLink>> active,
                 std::optional<store::Result<std::vector<v1::InviteLink>>> revoked) {
    if (!active) {
        // The lists on screen stay; only a first load shows the text.
        load_error = active.error();
        redraw();
        return;
    }
    std::optional<v1::InviteLink> main;
    std::vector<v1::InviteLink> extra;
    // The first primary link that is not revoked becomes the main one. Further primary links are
    // dropped instead of being listed as extra, and revoked ones are skipped, as they have a list
    // of their own.
    for (auto &l : *active) {
        if (l.revoked())
            continue;
        if (l.primary()) {
            if (!main)
                main = std::move(l);
            continue;
        }
        extra.push_back(std::move(l));
    }
    main_link = std::move(main);
    extra_links = std::move(extra);
    // Cleared before the answer is looked at, so that neither old rows nor an old error remain
    // when the revoked list failed or was not asked for.
    revoked_links.clear();
    revoked_error.reset();
    if (revoked) {
        if (*revoked)
            revoked_links = std::move(**revoked);
        else
            revoked_error = revoked->error();
    }
    loaded = true;
    load_error.reset();
    redraw();
}

// Sends up to three requests: the active links, for a manager the revoked ones alongside, and then
// a main link if the active list has none. The paths meet in `finish`, which waits for the revoked
// list where there is one and then calls took once with both, so the dialog does not show half a
// load.
void load_links(Shell &shell, Links &links) {
    using Listed = store::Result<std::vector<v1::InviteLink>>;
    auto active = shell.store().invite_links(links.chat, false);
    std::optional<store::Answer<Listed>> revoked;
    if (links.can_manage)
        revoked = shell.store().invite_links(links.chat, true);
    QPointer<Links> self(&links);
    QPointer<Shell> owner(&shell);
    QObject *context = home(&shell);
    // The revoked list, when asked for, then the outcome.
    auto finish = [self, revoked, context](Listed listed) {
        if (!revoked) {
            if (self)
                self->took(std::move(listed), std::nullopt);
            return;
        }
        // The handler runs after `finish` has returned, so it owns the active list by move.
        revoked->then(context, [self, listed = std::move(listed)](Listed gone) mutable {
            if (self)
                self->took(std::move(listed), std::move(gone));
        });
    };
    active.then(context, [owner, self, finish, context](Listed listed) {
        const bool has_main =
            listed && std::any_of(listed->begin(), listed->end(),
                                  [](const v1::InviteLink &l) { return l.primary() && !l.revoked(); });
        // A failed list has nothing to add a link to, and a list with a main link needs none. If
        // the shell or the dialog has gone, there is nobody left to ask for.
        if (!listed || has_main || !owner || !self) {
            finish(std::move(listed));
            return;
        }
        // A group without a main link is given one; no link or a failure changes nothing.
        owner->store()
            .primary_invite(self->chat)
            .then(context, [finish, listed = std::move(listed)](
                               store::Result<std::optional<v1::InviteLink>> got) mutable {
                // Put at the front, so that took meets it before any other primary link. `listed`
                // holds a value here, as the failed case has left above.
                if (got && *got)
                    listed->insert(listed->begin(), std::move(**got));
                finish(std::move(listed));
            });
    });
}

// The common end of an action on links: a refusal is told and leaves the lists as they are, a
// success reloads them. The refusal needs the shell alone, so it is told even when the dialog has
// closed.
void after(Shell &shell, store::Answer<store::Ack> action, Links &links) {
    QPointer<Shell> owner(&shell);
    QPointer<Links> self(&links);
    action.then(home(&shell), [owner, self](store::Ack ack) {
        if (!owner)
            return;
        if (!ack)
            group_exceptions::told(owner, ack.error());
        else if (self)
            load_links(*owner, *self);
    });
}

void Links::copy_main() {
    copy_link(main_link ? &*main_link : nullptr);
}

// The extra links alone are searched. An unknown id, or that of a revoked link, leaves the pointer
// null, and copy_link then does nothing.
void Links::copy(const QString &id) {
    const v1::InviteLink *link = nullptr;
    for (const auto &l : extra_links)
        if (view_text(l.id()) == id)
            link = &l;
    copy_link(link);
}

// Returns without the notification when there is no address, since nothing would have reached the
// clipboard.
void Links::copy_link(const v1::InviteLink *link) {
    if (link == nullptr || link->url().empty())
        return;
    // The address as the server gave it, never one made here.
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(q(link->url()));
    toast(shell_, store::text::tr("Ссылка скопирована"), ui::Toasts::Kind::Success);
}

// Puts `ask` to the user and sends `action` once it is confirmed; the callers leave the question's
// `run` empty, as it is set here. An absent `invite` means that the action names no single link.
void Links::act(ui::Ask ask, std::optional<std::int64_t> invite, std::string action) {
    if (!shell_)
        return;
    QPointer<Shell> shell = shell_;
    QPointer<Links> self(this);
    const std::int64_t group = chat;
    // Both pointers are tested when the user confirms: if the links dialog has closed by then,
    // nothing is sent.
    ask.run = [shell, self, group, invite, action] {
        if (shell && self)
            after(*shell, shell->store().invite_action(group, invite, action), *self);
    };
    group::ask(shell_->window(), std::move(ask));
}

void Links::ask_reset() {
    if (can_manage && main_link)
        act({store::text::tr("Сбросить ссылку?"),
             store::text::tr("Старая ссылка перестанет работать, вместо неё появится новая."),
             store::text::tr("Сбросить"),
             true,
             {}},
            std::nullopt, "reset");
}

// The row's id must belong to a revoked link, so the row of an active one does nothing here.
void Links::ask_delete(const LinkRow &row) {
    const qint64 id = row.id;
    for (const auto &l : revoked_links)
        if (l.id() == id) {
            act({store::text::tr("Удалить ссылку?"), std::nullopt, store::text::tr("Удалить"), true, {}},
                l.id(), "delete");
            return;
        }
}

// With no revoked links there is nothing to ask about.
void Links::ask_delete_revoked() {
    if (!revoked_links.empty())
        act({store::text::tr("Удалить все отозванные ссылки?"),
             std::nullopt,
             store::text::tr("Удалить"),
             true,
             {}},
            std::nullopt, "delete_revoked");
}

// Without an edited link the draft is a new one; `this` lets it reload the lists after saving.
void Links::create() {
    if (shell_ && can_manage)
        opened(*shell_, std::make_unique<Draft>(*shell_, chat, std::nullopt, this),
               QStringLiteral("LinkEditor.qml"), QStringLiteral("draft"));
}

void Links::open(const LinkRow &row) {
    const qint64 id = row.id;
    if (!shell_ || !can_manage)
        return;
    // The draft gets its own copy of the link, so a reload of the lists while the editor is open
    // does not change what is being edited.
    for (const auto &l : extra_links)
        if (l.id() == id) {
            Draft *made = opened(*shell_, std::make_unique<Draft>(*shell_, chat, l, this),
                                 QStringLiteral("LinkEditor.qml"), QStringLiteral("draft"));
            if (made != nullptr)
                load_joined(*shell_, *made);
            return;
        }
}

// --- The link editor ---------------------------------------------------------------------------------

Draft::Draft(Shell &shell, std::int64_t chat, std::optional<v1::InviteLink> edited, Links *links)
    : chat(chat), link(std::move(edited)), request_id(wemb_proto::rules::new_uuid_v4()), shell_(&shell),
      links_(links), title_(std::make_unique<TextInput>()) {
    title_->set_placeholder(store::text::tr("Название ссылки (необязательно)"));
    if (link && link->has_title())
        title_->set_text(q(link->title()));
    connect(title_.get(), &TextInput::changed_by_user, this, &Draft::redraw);
    // `expiry` is an index into EXPIRY, and a new link or one without an end starts on the last
    // entry. For a link with an end it is not set here, which `end` reads as keeping that end.
    if (!link || !link->has_expires_at())
        expiry = EXPIRY.size() - 1;
    if (link && link->has_usage_limit() && link->usage_limit() > 0)
        limit = link->usage_limit();
    approval = link && link->requires_approval();
    connect(&shell.store(), &store::Store::changed, this, &Draft::redraw);
}

Draft::~Draft() = default;

QString Draft::heading() const {
    return link ? store::text::tr("Изменить ссылку") : store::text::tr("Новая ссылка");
}

// Without a chosen term the link's own end is returned unchanged, so saving a new title does not
// prolong the link. A term without seconds gives no end. Otherwise the term counts from `now`:
// 1000 and a term of 3600 give 4600.
std::optional<std::uint32_t> Draft::end(std::int64_t now) const {
    if (!expiry)
        return link && link->has_expires_at() ? std::optional(link->expires_at()) : std::nullopt;
    const auto seconds = EXPIRY[*expiry].seconds;
    if (!seconds)
        return std::nullopt;
    // A clock outside the unsigned 32-bit range counts as 0, as the cast would wrap it to an
    // unrelated time.
    const std::uint32_t base =
        now < 0 || now > std::int64_t(std::numeric_limits<std::uint32_t>::max()) ? 0 : std::uint32_t(now);
    // Unsigned 32-bit arithmetic, as the wire carries it.
    return std::uint32_t(base + *seconds);
}

// An unset `expiry` equals no index, so no term is shown as chosen while the link keeps its own
// end.
QVariantList Draft::terms() const {
    std::vector<group_admin::Option> out;
    for (std::size_t i = 0; i < EXPIRY.size(); ++i)
        out.push_back({QStringLiteral("link-term-%1").arg(i), store::text::tr(EXPIRY[i].label), expiry == i,
                       double(i)});
    return variants(out);
}

QString Draft::term_note() const {
    const std::int64_t now = now_of(shell_);
    if (const auto e = end(now))
        return store::text::fill("Ссылка работает {a0}.",
                                 {{"a0", text::until(*e, text::LocalTime::of(now))}});
    return store::text::tr("Ссылка работает, пока её не отзовут.");
}

QVariantList Draft::limits() const {
    std::vector<group_admin::Option> out;
    // Turns true when there is no limit or when the limit is met among LIMITS. A link with a limit
    // of 7, if LIMITS has no 7, leaves it false and gets one more option at the end.
    bool preset = !limit;
    for (const auto &n : LIMITS) {
        // The entry without a number is the choice of no limit. Its value 0 is what pick_limit
        // turns back into an unset limit.
        if (!n) {
            out.push_back({QStringLiteral("link-limit-0"), store::text::tr("Без ограничений"), !limit, 0});
            continue;
        }
        preset = preset || limit == n;
        out.push_back({QStringLiteral("link-limit-%1").arg(*n),
                       counted(*n, "вступление", "вступления", "вступлений"), limit == n, double(*n)});
    }
    // A limit of the link's own stays shown and chosen.
    if (!preset)
        out.push_back({QStringLiteral("link-limit-own"), QString::number(*limit), true, double(*limit)});
    return variants(out);
}

QString Draft::save_label() const {
    return link ? store::text::tr("Готово") : store::text::tr("Создать");
}

// An absent answer is Loading, a text is a failure, and otherwise the number of people decides
// between Empty and Ready.
ui::LoadedListBase::State Draft::joined_state() const {
    using State = ui::LoadedListBase::State;
    if (!joined)
        return State::Loading;
    if (std::holds_alternative<QString>(*joined))
        return State::Failed;
    return std::get<0>(*joined).empty() ? State::Empty : State::Ready;
}

QString Draft::joined_failure() const {
    return joined && std::holds_alternative<QString>(*joined) ? std::get<QString>(*joined) : QString();
}

QVariantList Draft::joined_rows() const {
    std::vector<group_admin::Person> out;
    if (!joined || !std::holds_alternative<std::vector<v1::Person>>(*joined))
        return {};
    for (const auto &p : std::get<0>(*joined)) {
        // group_admin::person takes a member, so the person's fields are copied into one. An empty
        // username is treated as none and left unset.
        v1::Member m;
        m.set_id(p.id());
        m.set_name(p.name());
        m.set_mobile_account_id(p.mobile_account_id());
        if (p.has_username() && !p.username().empty())
            m.set_username(p.username());
        out.push_back(group_admin::person(m, q(p.name()), QString(), false));
    }
    return variants(out);
}

// The limit is left alone. save sends 0 in its place while approval is on, so switching approval
// off again brings the limit back.
void Draft::set_approval(bool on) {
    approval = on;
    redraw();
}

// An index outside EXPIRY is ignored, because `end` uses the stored one without a check.
void Draft::pick_term(int index) {
    if (index < 0 || std::size_t(index) >= EXPIRY.size())
        return;
    expiry = std::size_t(index);
    redraw();
}

// 0 is the option of no limit. Another count is taken if it is one of LIMITS; the link's own limit
// may not be, but it is already chosen while it is shown, so ignoring it changes nothing.
void Draft::pick_limit(int count) {
    if (count == 0)
        limit.reset();
    else if (std::find(LIMITS.begin(), LIMITS.end(), std::optional(count)) != LIMITS.end())
        limit = count;
    redraw();
}

void Draft::save() {
    if (!shell_ || busy)
        return;
    const QString trimmed = title_->text().trimmed();
    // Characters, not UTF-16 units.
    auto points = trimmed.toUcs4();
    // Cutting by code points cannot split a surrogate pair, as cutting the QString could. A title
    // of 40 letters keeps its first 32.
    if (points.size() > kTitleLength)
        points.resize(kTitleLength);
    const QString title = QString::fromUcs4(reinterpret_cast<const char32_t *>(points.data()), points.size());
    // 0 stands for no limit in the request. With approval on, a chosen limit of 10 is also sent as
    // 0.
    const std::int32_t sent_limit = approval || !limit ? 0 : *limit;
    // Blocks a second save and a removal while the answer is awaited. A refusal clears it; after a
    // success it stays set, as the editor closes.
    busy = true;
    failure.reset();
    redraw();
    QPointer<Draft> self(this);
    QPointer<Shell> shell = shell_;
    QPointer<Links> links = links_;
    // The end is worked out from the clock at the moment of saving, not from when the term was
    // picked. `request_id` was made together with the draft, so a save repeated after a refusal
    // carries the same one.
    shell_->store()
        .save_invite(chat, link ? std::optional(link->id()) : std::nullopt, title, end(shell_->wall_now()),
                     sent_limit, approval, request_id)
        .then(home(shell_), [self, shell, links](store::Ack ack) {
            // The refusal is shown in the editor itself, which stays open for another try. The
            // lists are not reloaded, as nothing was saved.
            if (!ack) {
                if (self) {
                    self->busy = false;
                    self->failure = ack.error();
                    self->redraw();
                }
                return;
            }
            // If the editor was closed in the meantime, close_top would take another dialog, such
            // as the links beneath it.
            if (self)
                close_top(shell);
            if (shell && links)
                load_links(*shell, *links);
        });
}

void Draft::remove() {
    if (!shell_ || busy || !removable())
        return;
    // The question can outlast the draft, so the closure takes weak pointers and copied ids and
    // does not use `this`.
    QPointer<Shell> shell = shell_;
    QPointer<Links> links = links_;
    QPointer<Draft> self(this);
    const std::int64_t group = chat;
    const std::int64_t id = link->id();
    group::ask(shell_->window(),
               {store::text::tr("Отозвать ссылку?"),
                store::text::tr("По ней больше никто не вступит. Уже вступившие останутся в группе."),
                store::text::tr("Отозвать"), true, [shell, links, self, group, id] {
                    if (!shell)
                        return;
                    // The confirm has closed; the editor beneath goes too.
                    if (self)
                        close_top(shell);
                    // The editor does not wait for this answer: it has closed by now, and after
                    // shows a refusal or reloads the links while their dialog is there.
                    auto action = shell->store().invite_action(group, id, "revoke");
                    if (links)
                        after(*shell, std::move(action), *links);
                }});
}

void Draft::cancel() {
    close_top(shell_);
}

// A new link has no id to ask with, so nothing is requested for it.
void load_joined(Shell &shell, Draft &draft) {
    if (!draft.link)
        return;
    QPointer<Draft> self(&draft);
    QPointer<Shell> owner(&shell);
    shell.store()
        .invite_joined(draft.link->id())
        .then(home(&shell), [self, owner](store::Result<std::vector<v1::Person>> r) {
            // Has to come before the list is moved into the draft, which leaves *r without its
            // people. It needs the shell alone and so also runs when the editor has closed.
            if (r && owner)
                for (const auto &p : *r)
                    if (p.has_mobile_account_id() && !p.mobile_account_id().empty())
                        owner->person_face(q(p.mobile_account_id()));
            if (!self)
                return;
            if (r)
                self->joined = std::move(*r);
            else
                self->joined = r.error();
            self->redraw();
        });
}

// --- The join requests -------------------------------------------------------------------------------

Requests::Requests(Shell &shell, std::int64_t chat) : chat(chat), shell_(&shell) {
    // A store change redraws the rows and does not ask for the requests again.
    connect(&shell.store(), &store::Store::changed, this, &Requests::redraw);
}

Requests::State Requests::listed() const {
    if (!pending)
        return State::Loading;
    if (std::holds_alternative<QString>(*pending))
        return State::Failed;
    return std::get<0>(*pending).empty() ? State::Empty : State::Ready;
}

void Requests::load() {
    if (shell_)
        load_requests(*shell_, *this);
}

QString Requests::failure_text() const {
    return pending && std::holds_alternative<QString>(*pending) ? std::get<QString>(*pending) : QString();
}

// Ready is tested first, as it proves that `pending` holds the requests that std::get<0> reads. A
// single request gives false.
bool Requests::several() const {
    return listed() == State::Ready && std::get<0>(*pending).size() >= 2;
}

QVariantList Requests::rows() const {
    std::vector<group_admin::Person> out;
    if (listed() != State::Ready)
        return {};
    // Read once, so that the rows name their days against the same moment.
    const auto now = text::LocalTime::of(now_of(shell_));
    for (const auto &r : std::get<0>(*pending)) {
        v1::Member m;
        m.set_id(r.id());
        m.set_name(r.name());
        m.set_mobile_account_id(r.mobile_account_id());
        // Without a time the line stays empty. The day's title is put in lower case because it
        // stands inside the phrase.
        const QString when =
            r.has_requested_at()
                ? store::text::fill(
                      "Заявка {a0}",
                      {{"a0", q(text::day_title(r.requested_at(), now)).toLower().toStdString()}})
                : QString();
        out.push_back(group_admin::person(m, q(r.name()), when, false));
    }
    return variants(out);
}

// Takes the requests off the screen before the server has answered. With `all` set the ids do not
// matter, and the callers pass none. While loading or after a failure there is no list to remove
// from.
void Requests::drop_decided(const std::vector<std::int64_t> &users, bool all) {
    if (!pending || !std::holds_alternative<std::vector<v1::JoinRequest>>(*pending))
        return;
    std::erase_if(std::get<0>(*pending), [&](const v1::JoinRequest &r) {
        return all || std::find(users.begin(), users.end(), r.id()) != users.end();
    });
}

void load_requests(Shell &shell, Requests &requests) {
    QPointer<Requests> self(&requests);
    QPointer<Shell> owner(&shell);
    shell.store()
        .join_requests(requests.chat)
        .then(home(&shell), [self, owner](store::Result<std::vector<v1::JoinRequest>> r) {
            // Comes before the move below, which would leave no requests to walk through.
            if (r && owner)
                for (const auto &j : *r)
                    if (!j.mobile_account_id().empty())
                        owner->person_face(q(j.mobile_account_id()));
            if (!self)
                return;
            // A failure replaces the requests shown so far, unlike in the links dialog, whose
            // lists stay after a failed reload.
            if (r)
                self->pending = std::move(*r);
            else
                self->pending = r.error();
            self->redraw();
        });
}

void Requests::decide_ids(std::vector<std::int64_t> users, bool all, bool approve) {
    if (!shell_)
        return;
    // The rows go before the request is sent, so the same person cannot be decided twice from the
    // screen. `users` is still needed here and is moved into the request afterwards.
    drop_decided(users, all);
    redraw();
    QPointer<Requests> self(this);
    QPointer<Shell> shell = shell_;
    const std::int64_t group = chat;
    shell_->store()
        .decide_requests(chat, std::move(users), all, approve)
        .then(home(shell_), [self, shell, group, approve](store::Result<std::vector<std::int64_t>> refused) {
            if (!shell)
                return;
            // A successful answer carries the ids that were not accepted. They are worth a warning
            // when approving; after declining they are passed over.
            if (!refused)
                toast(shell, refused.error(), ui::Toasts::Kind::Warning);
            else if (approve && !refused->empty())
                toast(shell,
                      store::text::tr("Не все приняты: кто-то заблокирован в группе или в ней нет мест."),
                      ui::Toasts::Kind::Warning);
            // Runs after a failure too, and also when the dialog has closed, as the group's
            // members may have changed.
            shell->store().start_members(group, true);
            // Brings back the rows that were dropped in advance if the server did not decide them.
            if (self)
                load_requests(*shell, *self);
        });
}

void Requests::decide(const group_admin::Person &row, bool approve) {
    const qint64 user = row.user;
    // Looking the person up among the pending requests makes a press on a row that has already
    // been dropped do nothing.
    if (listed() != State::Ready)
        return;
    for (const auto &r : std::get<0>(*pending))
        if (r.id() == user) {
            // decide_ids erases from the very vector this loop walks, so `r` is not valid
            // afterwards and the loop must end here. The id is copied into the argument before
            // that.
            decide_ids({r.id()}, false, approve);
            return;
        }
}

// No ids are needed, as `all` covers every request. Accepting goes straight through, while
// declining everybody is confirmed first.
void Requests::accept_all() {
    decide_ids({}, true, true);
}

void Requests::ask_decline_all() {
    if (!shell_)
        return;
    // The closure acts through the dialog's entity, so confirming after the dialog has closed
    // declines nobody.
    QPointer<Requests> self(this);
    group::ask(shell_->window(), {store::text::tr("Отклонить все заявки?"), std::nullopt,
                                  store::text::tr("Отклонить всех"), true, [self] {
                                      if (self)
                                          self->decide_ids({}, true, false);
                                  }});
}

// --- Opening the dialogs -----------------------------------------------------------------------------

void show_links(Shell &shell, std::int64_t chat) {
    // Read once, as the dialog opens. It decides whether load_links asks for the revoked links and
    // whether links can be created, edited or reset.
    const bool manage = can_manage(shell.store().lists.find_chat(chat));
    Links *made = opened(shell, std::make_unique<Links>(shell, chat, manage),
                         QStringLiteral("InviteLinks.qml"), QStringLiteral("links"));
    if (made != nullptr)
        load_links(shell, *made);
}

void show_requests(Shell &shell, std::int64_t chat) {
    Requests *made = opened(shell, std::make_unique<Requests>(shell, chat),
                            QStringLiteral("JoinRequests.qml"), QStringLiteral("requests"));
    // The dialog starts in Loading and this request fills it; without a dialog there is no entity
    // to fill.
    if (made != nullptr)
        load_requests(shell, *made);
}

} // namespace wemb::shell::group_invites
