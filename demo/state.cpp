#include "demo/state.hpp"

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "demo/settings.hpp"
#include "proto/rules/common.hpp"

#include <algorithm>
#include <limits>

namespace wemb_demo::state {

namespace {

constexpr std::int64_t kMaxI32 = std::numeric_limits<std::int32_t>::max();

std::int32_t capped(std::size_t n) {
    return static_cast<std::int32_t>(std::min<std::size_t>(n, static_cast<std::size_t>(kMaxI32)));
}

bool mentions_user(const v1::Message &m, Id user) {
    return std::any_of(m.mentions().begin(), m.mentions().end(),
                       [&](const v1::Mention &x) { return x.user_id() == user; });
}

} // namespace

std::uint32_t before(std::uint32_t now, std::uint32_t span) {
    return now > span ? now - span : 0;
}

std::int32_t utf16_length(std::string_view text) {
    return capped(wemb_base::utf8::utf16_length(text));
}

v1::SpaceAuditEntry SpaceEntry::log(Id actor, std::uint32_t time, std::string action,
                                    std::optional<std::pair<std::string, std::string>> detail,
                                    std::optional<std::pair<Id, std::string>> target) {
    v1::SpaceAuditEntry entry;
    entry.set_id(audit.empty() ? 1 : audit.back().id() + 1);
    entry.set_actor_id(actor);
    // A server names people, never the reader: the client says "you" in the reader's language.
    entry.set_actor_name(std::string(settings::kMyName));
    entry.set_action(std::move(action));
    if (target) {
        entry.set_target_id(target->first);
        entry.set_target_name(std::move(target->second));
    }
    entry.set_created_at(time);
    auto *payload = entry.mutable_payload();
    if (detail)
        (*payload->mutable_fields())[detail->first].set_string_value(detail->second);
    audit.push_back(entry);
    return entry;
}

std::string State::say(std::string_view russian) const {
    return words ? words(russian) : std::string(russian);
}

std::uint32_t State::now() const {
    if (clock)
        return *clock;
    auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    if (seconds < 0)
        return 0;
    return static_cast<std::uint32_t>(
        std::min<std::int64_t>(seconds, std::numeric_limits<std::uint32_t>::max()));
}

std::string State::name_of(Id user) const {
    if (user == me)
        return std::string(settings::kMyName);
    if (auto it = people.find(user); it != people.end())
        return it->second.name();
    return "Пользователь";
}

std::string State::preview_text(const v1::Message &m) const {
    if (m.has_sticker())
        return std::string(wemb_base::trim_ascii(m.sticker().emoji() + " Стикер"));
    if (!m.text().empty())
        return m.text();
    if (m.has_forward_text())
        return m.forward_text();
    if (m.has_photo_id())
        return "Фото";
    if (m.has_media()) {
        const auto &media = m.media();
        if (media.kind() == "voice")
            return "Голосовое сообщение";
        if (media.kind() == "video")
            return media.round() ? "Видеосообщение" : "Видео";
        return "Файл";
    }
    if (m.has_poll())
        return m.poll().question();
    return {};
}

std::optional<Id> State::space_of_section(Id section) const {
    auto has = [&](const SpaceEntry &entry) {
        const auto &sections = entry.space.sections();
        return std::any_of(sections.begin(), sections.end(),
                           [&](const v1::SpaceSection &s) { return s.id() == section; });
    };
    for (const auto &[id, entry] : spaces)
        if (has(entry))
            return id;
    for (const auto &[name, entry] : public_spaces)
        if (has(entry))
            return entry.space.id();
    return std::nullopt;
}

SpaceEntry *State::joined_space_of_section(Id section) {
    const auto space = space_of_section(section);
    if (!space)
        return nullptr;
    auto it = spaces.find(*space);
    return it == spaces.end() ? nullptr : &it->second;
}

v1::Space State::space_view(const SpaceEntry &entry) const {
    v1::Space view = entry.space;
    view.clear_my_roles();
    if (auto it = entry.member_roles.find(me); it != entry.member_roles.end())
        for (auto role : it->second)
            view.add_my_roles(role);
    view.set_is_muted(entry.muted);
    view.set_member_count(std::max(view.member_count(), capped(entry.members.size())));
    for (auto &section : *view.mutable_sections()) {
        if (section.kind() == "category")
            continue;
        std::optional<Id> last;
        std::int32_t mentions = 0;
        const Id read = section.has_read_id() ? section.read_id() : 0;
        for (const auto &m : messages) {
            if (m.conversation_id() != section.id() || m.has_thread_id())
                continue;
            if (!last || m.id() > *last)
                last = m.id();
            if (m.id() > read && mentions_user(m, me) && mentions < kMaxI32)
                ++mentions;
        }
        if (last)
            section.set_last_id(*last);
        else
            section.clear_last_id();
        section.set_unread_mentions(mentions);
    }
    return view;
}

bool State::commented(Id message) const {
    const auto *m = find_message(message);
    if (!m)
        return false;
    for (const auto &[id, entry] : spaces)
        for (const auto &section : entry.space.sections())
            if (section.id() == m->conversation_id())
                return section.kind() == "feed" && section.comments();
    return false;
}

Id State::log(Id chat, std::string kind, const v1::Message *message) {
    auto &list = events[chat];
    const Id pts = list.empty() ? 1 : list.back().pts() + 1;
    v1::DifferenceEvent event;
    event.set_pts(pts);
    event.set_kind(std::move(kind));
    if (message)
        *event.mutable_message() = *message;
    list.push_back(std::move(event));
    if (auto *c = find_conversation(chat))
        c->set_pts(pts);
    return pts;
}

v1::Changed State::changed(std::optional<std::string> kind, std::optional<Id> chat,
                           const v1::Message *message) {
    ++seq;
    v1::Changed change;
    change.set_seq(static_cast<std::int64_t>(seq));
    if (message) {
        change.set_pts(log(message->conversation_id(), kind.value_or("message"), message));
        change.set_message_id(message->id());
        *change.mutable_message() = *message;
        if (kind)
            change.set_kind(*kind);
    }
    if (kind)
        change.set_event(*kind);
    if (chat)
        change.set_conversation_id(*chat);
    return change;
}

const v1::Message &State::append(v1::Message message) {
    if (message.sender_id() == me) {
        const Id chat = message.conversation_id();
        if (auto *c = find_conversation(chat))
            c->set_read_id(std::max<Id>(c->has_read_id() ? c->read_id() : 0, message.id()));
        if (auto space = space_of_section(chat)) {
            if (auto it = spaces.find(*space); it != spaces.end())
                for (auto &section : *it->second.space.mutable_sections())
                    if (section.id() == chat)
                        section.set_read_id(
                            std::max<Id>(section.has_read_id() ? section.read_id() : 0, message.id()));
        }
    }
    if (message.has_client_message_id())
        client_ids[message.client_message_id()] = message.id();
    messages.push_back(std::move(message));
    // The reference stays valid until the next append; refresh does not touch the message list.
    refresh();
    return messages.back();
}

void State::refresh() {
    for (auto &c : conversations) {
        const v1::Message *last = nullptr;
        for (const auto &m : messages)
            if (m.conversation_id() == c.id() && (!last || m.id() > last->id()))
                last = &m;
        c.clear_last_service();
        c.clear_last_sender_name();
        if (last) {
            c.set_last_at(last->created_at());
            c.set_last_id(last->id());
            c.set_last_sender_id(last->sender_id());
            if (last->has_service()) {
                c.set_last_text("");
                *c.mutable_last_service() = last->service();
            } else {
                c.set_last_text(preview_text(*last));
            }
            if (c.kind() == "group" && last->sender_id() != me)
                c.set_last_sender_name(name_of(last->sender_id()));
            c.set_last_read(c.has_peer_read_id() && c.peer_read_id() >= last->id());
        } else {
            c.clear_last_at();
            c.clear_last_id();
            c.clear_last_sender_id();
            c.set_last_text("");
            c.set_last_read(false);
        }

        const Id read = c.has_read_id() ? c.read_id() : 0;
        std::size_t unread = 0, mentioned = 0;
        for (const auto &m : messages) {
            if (m.conversation_id() != c.id() || m.id() <= read)
                continue;
            if (m.sender_id() != me)
                ++unread;
            if (mentions_user(m, me))
                ++mentioned;
        }
        c.set_unread(capped(unread));

        if (auto g = groups.find(c.id()); g != groups.end()) {
            const auto &group = g->second;
            c.set_member_count(capped(group.members.size()));
            const bool owner = group.owner == me;
            const auto admin = group.admins.find(me);
            const bool is_admin = !owner && admin != group.admins.end();
            c.set_role(owner ? "owner" : is_admin ? "admin" : "member");
            c.set_rights(owner ? 255 : is_admin ? admin->second : group.member_rights);
            if (group.photo)
                c.set_photo(*group.photo);
            else
                c.clear_photo();
            if (owner || is_admin)
                c.set_pending_requests(capped(group.join_requests.size()));
            else
                c.clear_pending_requests();
            c.set_unread_mentions(capped(mentioned));
        }

        c.clear_pinned();
        if (auto p = pins.find(c.id()); p != pins.end() && !p->second.empty()) {
            c.set_pinned_count(capped(p->second.size()));
            if (const auto *pinned = find_message(p->second.front().first)) {
                c.mutable_pinned()->set_id(pinned->id());
                c.mutable_pinned()->set_text(preview_text(*pinned));
            }
        } else {
            c.set_pinned_count(0);
        }

        const auto scheduled_here =
            std::count_if(scheduled.begin(), scheduled.end(),
                          [&](const v1::ScheduledMessage &s) { return s.conversation_id() == c.id(); });
        if (scheduled_here > 0)
            c.set_scheduled_count(static_cast<std::uint32_t>(scheduled_here));
        else
            c.clear_scheduled_count();
    }
}

v1::Message State::enriched(const v1::Message &stored) const {
    v1::Message m = stored;
    if (auto thread = operations::threads::info(*this, m.id()))
        *m.mutable_thread() = std::move(*thread);
    else
        m.clear_thread();

    const Id chat = m.conversation_id();
    if ((groups.contains(chat) || space_of_section(chat)) && m.sender_id() != me)
        m.set_sender_name(name_of(m.sender_id()));

    if (m.has_service()) {
        auto *service = m.mutable_service();
        auto &names = *service->mutable_names();
        for (auto user : service->users())
            if (user != me)
                names[user] = name_of(user);
        if (service->has_user() && service->user() != me)
            names[service->user()] = name_of(service->user());
    }

    if (m.has_poll()) {
        if (auto p = polls.find(m.poll().id()); p != polls.end()) {
            const auto &poll = p->second;
            v1::Poll view = poll.poll;
            const auto mine = poll.votes.find(me);
            const bool voted = mine != poll.votes.end() && !mine->second.empty();
            const bool open = voted || view.closed();
            view.set_voted(voted);
            view.set_results_visible(open);
            view.set_total_voters(capped(poll.votes.size()));
            view.set_can_close(!view.closed() && poll.creator == me);
            for (int i = 0; i < view.options_size(); ++i) {
                auto *option = view.mutable_options(i);
                option->set_chosen(voted && mine->second.contains(i));
                if (open) {
                    std::size_t n = 0;
                    for (const auto &[voter, chosen] : poll.votes)
                        n += chosen.contains(i) ? 1 : 0;
                    option->set_voters(capped(n));
                    option->set_correct(poll.correct && *poll.correct == i);
                } else {
                    option->set_voters(0);
                    option->set_correct(false);
                }
            }
            if (!open)
                view.clear_explanation();
            *m.mutable_poll() = std::move(view);
        }
    }

    const bool plain_preview = m.has_reply_preview() && !m.reply_preview().has_conversation_id() &&
                               !(m.reply_preview().has_quote() && m.reply_preview().quote());
    if (m.has_reply_to_id()) {
        if (!m.has_reply_preview() || plain_preview) {
            if (const auto *answered = find_message(m.reply_to_id())) {
                v1::ReplyPreview preview;
                preview.set_id(m.reply_to_id());
                preview.set_sender_name(name_of(answered->sender_id()));
                preview.set_text(preview_text(*answered));
                *m.mutable_reply_preview() = std::move(preview);
            } else {
                m.clear_reply_preview();
            }
        }
    } else if (plain_preview) {
        m.clear_reply_preview();
    }
    return m;
}

const MediaObject *State::media(std::string_view id) const {
    auto it = uploads.find(wemb_proto::rules::unicode_lower(id));
    return it == uploads.end() ? nullptr : &it->second;
}

void State::store_media(std::string_view id, MediaObject upload) {
    uploads[wemb_proto::rules::unicode_lower(id)] = std::move(upload);
}

v1::Message *State::find_message(Id id) {
    for (auto &m : messages)
        if (m.id() == id)
            return &m;
    return nullptr;
}
const v1::Message *State::find_message(Id id) const {
    return const_cast<State *>(this)->find_message(id);
}

v1::Conversation *State::find_conversation(Id id) {
    for (auto &c : conversations)
        if (c.id() == id)
            return &c;
    return nullptr;
}
const v1::Conversation *State::find_conversation(Id id) const {
    return const_cast<State *>(this)->find_conversation(id);
}

} // namespace wemb_demo::state
