// The open community: loading it, changing it (with the reload after each change), its administration,
// member and mention search, and the photos of groups and communities.
#include "model/store_ops_detail.hpp"

#include "base/logged.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "proto/capped.hpp"
#include "proto/rules/audit_log.hpp"
#include "proto/rules/common.hpp"
#include "proto/rules/space_rights.hpp"

#include <spdlog/spdlog.h>

namespace wemb::store {

namespace {

constexpr SpacePermissions kMentionEveryone = wemb_proto::rules::rights::kMentionEveryone;
constexpr SpacePermissions kAdministrator = wemb_proto::rules::rights::kAdministrator;
constexpr std::size_t kMentionRoles = 3;
constexpr std::size_t kMentionMembers = 5;
constexpr std::size_t kMemberQuery = 64;

// The low 32 bits of a permission mask, as the protocol carries it.
std::int32_t low_bits(SpacePermissions mask) {
    // Going through the unsigned type keeps the bit pattern: 0x80000000 comes out as -2147483648,
    // and 0x100000001 as 1, its higher bit dropped.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(mask & 0xffffffffu));
}

} // namespace

// --- Loading -------------------------------------------------------------------------------------

namespace {

// A community's lists as far as its rows keep them: the rest of a server's answer is never decoded.
std::span<const wemb_proto::Cap> space_caps() {
    // Static, since the returned span only points at the array and is used after this function
    // returns.
    static const wemb_proto::Cap caps[] = {
        wemb_proto::cap_of<v1::Space>(v1::Space::kSectionsFieldNumber, kSections),
        wemb_proto::cap_of<v1::Space>(v1::Space::kRolesFieldNumber, kRoles),
        wemb_proto::cap_of<v1::Space>(v1::Space::kMyRolesFieldNumber, kRoles),
        wemb_proto::cap_of<v1::SpaceSection>(v1::SpaceSection::kOverridesFieldNumber, kOverrides),
        wemb_proto::cap_of<v1::SpaceAutomod>(v1::SpaceAutomod::kWordsFieldNumber, kAutomodWords),
        wemb_proto::cap_of<v1::CallInfo>(v1::CallInfo::kPeopleFieldNumber, kCallPeople)};
    return caps;
}

// The community of a space_get answer, decoded and made into rows where the answer arrives.
std::optional<Community> community_of(const bridge::ChatResult<std::string> &reply) {
    // Each way an answer can fail ends in none after a line in the log; load_community turns none
    // into community_failed. Nothing of the store is touched, as this runs where the answer
    // arrives.
    if (!reply) {
        spdlog::warn("space_get: no answer: {}", wemb_base::logged(reply.error().text()));
        return std::nullopt;
    }
    auto frame = wemb_proto::decode_capped<v1::ServerFrame>(*reply, space_caps());
    if (!frame || !frame->record.has_response()) {
        spdlog::warn("space_get: an answer that does not read");
        return std::nullopt;
    }
    auto &response = *frame->record.mutable_response();
    if (response.has_error()) {
        spdlog::warn("space_get refused: {}", wemb_base::logged(response.error().message()));
        return std::nullopt;
    }
    if (!response.has_space_get()) {
        spdlog::warn("space_get: another answer: {}",
                     response.result_case() != v1::Response::RESULT_NOT_SET ? "true" : "false");
        return std::nullopt;
    }
    return Community::from(std::move(*response.mutable_space_get()));
}

} // namespace

// Clears the failure mark and notifies before asking, so a view drops an earlier failure while the
// load runs. The community loaded before stays in place until the answer comes. Without a core no
// request goes out and the wanted id stays as it was.
void Store::load_community(std::int64_t id) {
    community_failed = false;
    notify();
    if (!core)
        return;
    // Overlapping loads are tagged: only the answer to the newest one is applied.
    const auto tag = ++community_load_;
    // Set at the request, not at the answer: from here on reload_community turns down reloads of
    // another community, even while this one is still loading.
    community_wanted_ = id;
    v1::ClientFrame op;
    op.mutable_space_get()->set_space_id(id);
    request(std::move(op), read_there(&community_of, here<std::optional<Community>>(
                                                         [this, tag](std::optional<Community> loaded) {
                                                             // If community 3 is loaded with tag 4 and then 8
                                                             // with tag 5, the late answer for 3 finds 4 against
                                                             // 5 and is dropped, so it cannot replace 8.
                                                             if (tag != community_load_)
                                                                 return;
                                                             community_failed = !loaded;
                                                             // A failed load leaves no community open, also when
                                                             // it was a reload of the one that was. The revision
                                                             // grows in both cases.
                                                             community = std::move(loaded);
                                                             ++community_revision;
                                                             notify();
                                                         })));
}

// A change can be answered after the user has opened another community. With 8 wanted,
// reload_community(3) does nothing, since loading 3 would put it in place of 8. When nothing has
// been asked for yet, the load goes ahead.
void Store::reload_community(std::int64_t id) {
    if (!community_wanted_ || *community_wanted_ == id)
        load_community(id);
}

// Marks a section read up to a message. It needs a known section that has something unread, and a
// positive message id.
void Store::read_section(std::int64_t section, std::int64_t message) {
    if (!core || !community || message <= 0)
        return;
    const Section *s = community->section(section);
    // The section stays unread here until the reload arrives, so a view may call again with the
    // same message; the remembered pair stops a second request for it.
    if (s == nullptr || (!s->unread && s->unread_mentions == 0) ||
        section_read_ == std::pair(section, message))
        return;
    section_read_ = std::pair(section, message);
    // Once the server keeps the mark, the rail's rows and the section list are read again, so that the
    // unread mark and the mention count follow it.
    v1::ClientFrame op;
    op.mutable_read()->set_conversation_id(section);
    op.mutable_read()->set_message_id(message);
    // Kept by id, as the open community may be another one by the time the answer comes; then it
    // is not reloaded.
    const auto space = community->id;
    request(std::move(op),
            here<bridge::ChatResult<std::string>>([this, space](bridge::ChatResult<std::string> reply) {
                if (!reply || !core)
                    return;
                v1::ClientFrame list;
                list.mutable_list();
                request(std::move(list), [](bridge::ChatResult<std::string>) {});
                if (community && community->id == space)
                    reload_community(space);
            }));
}

// --- Administration ------------------------------------------------------------------------------

Answer<Ack> Store::change_community(v1::ClientFrame op, QString failure_text) {
    // Refuses without an open community, which is why callers can write space id 0 in that case:
    // such a frame is dropped here and not sent.
    if (!core || !community)
        return failed(text::tr("Нет соединения"));
    // Taken before the request, so the reload concerns the community that was changed, whatever is
    // open when the answer comes.
    const auto id = community->id;
    Answer<Ack> out;
    // Read where the answer arrives: the UI thread learns only whether the change was made. An answer
    // that does not read is no proof that it was.
    auto read = [failure_text](bridge::ChatResult<std::string> reply) -> Ack {
        auto answer = read_answer(reply, failure_text);
        if (!answer)
            return std::unexpected(std::move(answer.error()));
        return {};
    };
    // On success the reload is started, then the result is handed on without waiting for it:
    // whoever awaits the Ack may still see the old rows for a while.
    request(std::move(op), read_there(std::move(read), here<Ack>([this, out, id](Ack ack) {
                                          if (ack)
                                              reload_community(id);
                                          out.complete(std::move(ack));
                                      })));
    return out;
}

// The request id comes from the caller, unlike in call_start, which makes its own. An empty
// description is left out, while a public name that is given is sent even when empty. Success
// yields the new community's id; opening it is left to the caller.
Answer<Result<std::int64_t>> Store::create_space(const QString &title, const QString &about,
                                                 const std::string &request_id,
                                                 std::optional<QString> public_name) {
    v1::ClientFrame op;
    auto &r = *op.mutable_space_create();
    r.set_kind("community");
    r.set_template_("empty");
    r.set_title(utf8(title));
    if (!about.isEmpty())
        r.set_about(utf8(about));
    if (public_name)
        r.set_public_name(utf8(*public_name));
    r.set_client_request_id(request_id);
    return act_as<std::int64_t>(
        std::move(op), text::tr("Не удалось создать сообщество. Проверьте соединение."),
        [](const v1::Response &r) -> Result<std::int64_t> {
            if (!r.has_space_create())
                return std::unexpected(text::tr("Не удалось создать сообщество. Проверьте соединение."));
            return r.space_create().id();
        });
}

// Texts passed as none are left out of the request; an empty text is sent as a value. After
// success it reloads through reload_community, like change_community.
Answer<Ack> Store::edit_community(std::optional<QString> title, std::optional<QString> about,
                                  std::optional<QString> public_name) {
    // Without an open community there is nothing to name: the edit is refused, never sent for id 0.
    if (!core || !community)
        return failed(text::tr("Нет соединения"));
    const auto id = community->id;
    v1::ClientFrame op;
    auto &r = *op.mutable_space_edit();
    r.set_space_id(id);
    if (title)
        r.set_title(utf8(*title));
    if (about)
        r.set_about(utf8(*about));
    if (public_name)
        r.set_public_name(utf8(*public_name));
    Answer<Ack> out;
    act(std::move(op), text::tr("Не удалось сохранить")).then(this, [this, out, id](ActResult result) {
        if (!result) {
            out.complete(std::unexpected(std::move(result.error())));
            return;
        }
        reload_community(id);
        out.complete({});
    });
    return out;
}

namespace {

// Leaving or deleting takes the community off the rail as soon as the server agrees: the communities are
// listed again before the answer is handed on.
Answer<Ack> relisted(Store &store, Answer<ActResult> parted) {
    // The result completes after the list's answer, whatever that is: the community has already
    // been left or deleted, so a failed listing is not reported as a failure. If the parting
    // itself is refused, nothing is listed.
    Answer<Ack> out;
    parted.then(&store, [&store, out](ActResult result) {
        if (!result) {
            out.complete(std::unexpected(std::move(result.error())));
            return;
        }
        v1::ClientFrame list;
        list.mutable_list();
        store.act(std::move(list), QString()).then(&store, [out](ActResult) { out.complete({}); });
    });
    return out;
}

} // namespace

Answer<Ack> Store::delete_community(std::int64_t id) {
    v1::ClientFrame op;
    op.mutable_space_delete()->set_space_id(id);
    return relisted(*this, act(std::move(op), text::tr("Не удалось удалить сообщество")));
}

Answer<Ack> Store::leave_community(std::int64_t id) {
    v1::ClientFrame op;
    op.mutable_space_leave()->set_space_id(id);
    return relisted(*this, act(std::move(op), text::tr("Не удалось покинуть сообщество")));
}

Answer<Ack> Store::set_rules(const std::string &rules) {
    v1::ClientFrame op;
    auto &r = *op.mutable_space_edit();
    r.set_space_id(community ? community->id : 0);
    r.set_rules(rules);
    return change_community(std::move(op), text::tr("Не удалось сохранить правила"));
}

// The word list, both switches and the mention limit go out together, so a caller has to pass the
// values it does not mean to change as well.
Answer<Ack> Store::set_automod(std::vector<std::string> words, bool links, bool invites,
                               std::int32_t max_mentions) {
    v1::ClientFrame op;
    auto &r = *op.mutable_space_automod();
    r.set_space_id(community ? community->id : 0);
    for (auto &word : words)
        r.add_words(std::move(word));
    r.set_links(links);
    r.set_invites(invites);
    r.set_max_mentions(max_mentions);
    return change_community(std::move(op), text::tr("Не удалось сохранить автомодерацию"));
}

// Sends the given roles for the user's own id, with set_roles on even when the list is empty. It
// checks for a community itself because it dereferences it before change_community could refuse.
Answer<Ack> Store::set_own_roles(const std::vector<std::int64_t> &roles) {
    const auto me = lists.connection.user_id;
    if (!community || !me)
        return failed(text::tr("Нет соединения"));
    v1::ClientFrame op;
    auto &r = *op.mutable_space_member();
    r.set_space_id(community->id);
    r.set_user_id(*me);
    r.set_set_roles(true);
    for (const auto id : roles)
        r.add_roles(id);
    return change_community(std::move(op), text::tr("Не удалось сохранить роли"));
}

// The places go out in the order given. For {{5, none}, {6, 5}} the request lists 5 without a
// category and 6 in category 5; a missing category leaves the field unset and is not sent as an
// id.
Answer<Ack>
Store::order_sections(const std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> &places) {
    v1::ClientFrame op;
    auto *r = op.mutable_sections_order();
    r->set_space_id(community ? community->id : 0);
    for (const auto &[id, category] : places) {
        auto *place = r->add_places();
        place->set_id(id);
        if (category)
            place->set_category_id(*category);
    }
    return change_community(std::move(op), text::tr("Не удалось изменить порядок"));
}

Answer<Ack> Store::save_section(v1::SectionSaveRequest request) {
    // Read before the request is moved from, as the failure text below depends on it. A request
    // with a section id changes that section, one without creates it. No space id is set here, so
    // the request has to come complete.
    const bool change = request.has_section_id();
    v1::ClientFrame op;
    *op.mutable_section_save() = std::move(request);
    return change_community(std::move(op),
                            change ? text::tr("Не удалось сохранить") : text::tr("Не удалось создать"));
}

Answer<Ack> Store::delete_section(std::int64_t section) {
    v1::ClientFrame op;
    auto *r = op.mutable_section_delete();
    r->set_space_id(community ? community->id : 0);
    r->set_section_id(section);
    return change_community(std::move(op), text::tr("Не удалось удалить"));
}

Answer<Ack> Store::order_roles(const std::vector<std::int64_t> &roles) {
    v1::ClientFrame op;
    auto *r = op.mutable_roles_order();
    r->set_space_id(community ? community->id : 0);
    for (const auto role : roles)
        r->add_role_ids(role);
    return change_community(std::move(op), text::tr("Не удалось изменить порядок"));
}

Answer<Ack> Store::save_role(v1::RoleSaveRequest request) {
    const bool change = request.has_role_id();
    v1::ClientFrame op;
    *op.mutable_role_save() = std::move(request);
    return change_community(std::move(op), change ? text::tr("Не удалось сохранить роль")
                                                  : text::tr("Не удалось создать роль"));
}

Answer<Ack> Store::delete_role(std::int64_t role) {
    v1::ClientFrame op;
    auto *r = op.mutable_role_delete();
    r->set_space_id(community ? community->id : 0);
    r->set_role_id(role);
    return change_community(std::move(op), text::tr("Не удалось удалить роль"));
}

// Does not go through change_community: on success the accepted mark is set on the loaded
// community directly, with no reload.
Answer<Ack> Store::accept_rules() {
    if (!core || !community)
        return failed(text::tr("Нет соединения"));
    const auto id = community->id;
    v1::ClientFrame op;
    op.mutable_space_accept_rules()->set_space_id(id);
    Answer<Ack> out;
    // Read where the answer arrives: any answer but a refusal counts.
    auto read = [failure = text::tr("Не удалось принять правила")](bridge::ChatResult<std::string> reply) {
        return refused_or_done(reply, failure);
    };
    request(std::move(op), read_there(std::move(read), here<Ack>([this, out, id](Ack ack) {
                                          // The community may have been closed or replaced during
                                          // the wait, so the mark is set only if the same one is
                                          // open.
                                          if (ack && community && community->id == id)
                                              community->rules_accepted = true;
                                          if (ack)
                                              notify();
                                          out.complete(std::move(ack));
                                      })));
    return out;
}

// Sends the given overrides as one list, in their order. The masks go through low_bits because the
// request takes them as signed 32-bit numbers.
Answer<Ack> Store::set_permissions(std::int64_t section, const std::vector<Override> &overrides) {
    v1::ClientFrame op;
    auto &r = *op.mutable_section_permissions();
    r.set_space_id(community ? community->id : 0);
    r.set_section_id(section);
    for (const auto &o : overrides) {
        auto &out = *r.add_overrides();
        out.set_target_kind(utf8(o.target_kind));
        out.set_target_id(o.target_id);
        out.set_allow(low_bits(o.allow));
        out.set_deny(low_bits(o.deny));
    }
    return change_community(std::move(op), text::tr("Не удалось сохранить права"));
}

namespace {
// After a change of a member, the community's member list is read again.
Answer<Ack> then_members(Store &store, Answer<Ack> change, std::int64_t id) {
    Answer<Ack> out;
    change.then(&store, [&store, out, id](Ack done) {
        if (done)
            store.start_members(id, false);
        out.complete(std::move(done));
    });
    return out;
}
} // namespace

// `until` counts only with a ban: with ban false and until 100 a plain removal is sent. A ban
// without it goes out with no end set. The id is kept from the start, so the member list read
// afterwards is that of the community changed.
Answer<Ack> Store::remove_from_community(std::int64_t user, bool ban, std::optional<std::uint32_t> until) {
    const auto id = community ? community->id : 0;
    v1::ClientFrame op;
    auto &r = *op.mutable_space_remove();
    r.set_space_id(id);
    r.set_user_id(user);
    if (ban) {
        r.set_ban(true);
        if (until)
            r.set_until(*until);
    }
    return then_members(*this,
                        change_community(std::move(op), ban ? text::tr("Не удалось заблокировать")
                                                            : text::tr("Не удалось исключить")),
                        id);
}

// Uses the same member request as set_own_roles, with a time instead of roles. Zero lifts the
// time-out, which the failure text follows.
Answer<Ack> Store::time_out(std::int64_t user, std::uint32_t until) {
    const auto id = community ? community->id : 0;
    v1::ClientFrame op;
    auto &r = *op.mutable_space_member();
    r.set_space_id(id);
    r.set_user_id(user);
    r.set_timeout_until(until);
    return then_members(*this,
                        change_community(std::move(op), until != 0 ? text::tr("Не удалось запретить писать")
                                                                   : text::tr("Не удалось снять тайм-аут")),
                        id);
}

Answer<Result<std::vector<v1::Person>>> Store::space_banned(std::int64_t id) {
    v1::ClientFrame op;
    op.mutable_space_banned()->set_space_id(id);
    return capped_as<std::vector<v1::Person>>(
        std::move(op), text::tr("Не удалось загрузить список."),
        {wemb_proto::cap_of<v1::SpaceBannedResult>(v1::SpaceBannedResult::kUsersFieldNumber, kAdminListKept)},
        [](v1::Response &r) -> Result<std::vector<v1::Person>> {
            // An answer of another kind is taken as an empty list, not as an error.
            if (!r.has_space_banned())
                return std::vector<v1::Person>{};
            // A peer's names become rows: cut to a line here, where the answer is decoded.
            cut_lines(*r.mutable_space_banned());
            return all(r.space_banned().users());
        });
}

Answer<Ack> Store::space_unban(std::int64_t id, std::int64_t user) {
    v1::ClientFrame op;
    op.mutable_space_unban()->set_space_id(id);
    op.mutable_space_unban()->set_user_id(user);
    return act_done(std::move(op), text::tr("Не удалось разблокировать"));
}

namespace {

// What the log's lines read of a payload is the value of a few named keys, and of a nested value only
// that it is there: a server's payload of thousands of keys, or of deep values, keeps that much.
constexpr std::size_t kPayloadKeys = 64;
// A longer key is dropped whole, not cut, since a cut key could be taken for another one.
constexpr std::size_t kPayloadKeyBytes = 64;

// Rebuilds a payload within its limits: {"a": {"x": 1}, "b": [1, 2], "c": "text", "d": 5} keeps a
// as an empty object, b as an empty list, c cut to a line and d unchanged.
void cut_payload(google::protobuf::Struct &payload) {
    // Made afresh rather than erased down: a map and a list keep the room of what they once held.
    google::protobuf::Struct kept;
    auto &fields = *kept.mutable_fields();
    for (auto &[key, value] : *payload.mutable_fields()) {
        // Which keys are left out of a larger payload is not fixed, as a protobuf map has no
        // defined order. Keys skipped for their length do not count towards the limit.
        if (fields.size() == kPayloadKeys)
            break;
        if (key.size() > kPayloadKeyBytes)
            continue;
        auto &into = fields[key];
        if (value.has_struct_value())
            into.mutable_struct_value();
        else if (value.has_list_value())
            into.mutable_list_value();
        else if (value.has_string_value()) {
            std::string text = std::move(*value.mutable_string_value());
            cut_line(text);
            into.set_string_value(std::move(text));
        } else {
            into = std::move(value);
        }
    }
    payload.Swap(&kept);
}

} // namespace

// Reads one page of the log: `before` asks for the entries before that id, and without it no
// starting point is sent. None as the result means no page could be read, while an empty list is a
// page without entries.
Answer<std::optional<std::vector<v1::SpaceAuditEntry>>> Store::audit(std::optional<std::int64_t> before) {
    using Page = std::optional<std::vector<v1::SpaceAuditEntry>>;
    if (!core || !community)
        return at_once<Page>(std::nullopt);
    v1::ClientFrame op;
    op.mutable_space_audit()->set_space_id(community->id);
    if (before)
        op.mutable_space_audit()->set_before_id(*before);
    Answer<Page> out;
    // A page holds what the protocol lets it, its names cut to their line; the entries beyond it are
    // never decoded: a server's page of ten thousand entries costs its bytes and what fifty take.
    auto read = [](bridge::ChatResult<std::string> reply) -> Page {
        if (!reply)
            return std::nullopt;
        auto page = wemb_proto::rules::audit::page_entries(*reply);
        if (!page)
            return std::nullopt;
        for (auto &e : *page) {
            // The presence checks matter: mutable_ creates a missing field, so an entry without an
            // actor name would afterwards claim to have an empty one.
            if (e.has_actor_name())
                cut_line(*e.mutable_actor_name());
            if (e.has_target_name())
                cut_line(*e.mutable_target_name());
            cut_line(*e.mutable_action());
            if (e.has_payload())
                cut_payload(*e.mutable_payload());
        }
        return page;
    };
    request(std::move(op),
            read_there(std::move(read), here<Page>([out](Page page) { out.complete(std::move(page)); })));
    return out;
}

// --- Member search -------------------------------------------------------------------------------

Answer<std::optional<std::vector<Member>>>
Store::find_in_community(const Community &open, const Section &channel, const QString &typed) {
    using Found = std::optional<std::vector<Member>>;
    // Gathers mention candidates from three sources: the everyone entry and the matching roles
    // come from what is already loaded, people from the server. If the server's part fails, the
    // result is none and the local matches are not given either.
    if (!core)
        return at_once<Found>(std::nullopt);
    // Either right lets the user mention everyone, and also roles that are not marked mentionable.
    const bool may = (channel.rights & kMentionEveryone) != 0 || (channel.rights & kAdministrator) != 0;
    std::optional<Member> everyone;
    if (may && everyone_offered(typed))
        everyone = Member::everyone();
    const QString lower = typed.toLower();
    std::vector<Member> roles;
    // Takes the first matches in the community's order and stops at kMentionRoles. Case is
    // ignored, and an empty text matches each name, so typing nothing offers the first three roles
    // that may be mentioned.
    for (const auto &role : open.roles) {
        if (roles.size() == kMentionRoles)
            break;
        if (!role.name.toLower().contains(lower) || !(role.mentionable || may))
            continue;
        Member m;
        // The negated id marks the entry as a role: role 12 becomes member -12, while the real id
        // stays in `roles`.
        m.id = -role.id;
        m.name = role.name;
        m.roles = {role.id};
        roles.push_back(std::move(m));
    }
    v1::ClientFrame op;
    op.mutable_space_members()->set_space_id(open.id);
    if (!typed.isEmpty())
        op.mutable_space_members()->set_query(utf8(typed));
    Answer<Found> out;
    const auto me = lists.connection.user_id;
    // Read on the core's thread, the list cut where it is decoded: one more than shown, as the user may be
    // among them.
    auto read = [everyone, roles, me](bridge::ChatResult<std::string> reply) -> Found {
        static const wemb_proto::Cap caps[] = {
            wemb_proto::cap_of<v1::SpaceMembersResult>(v1::SpaceMembersResult::kMembersFieldNumber,
                                                       kMentionMembers + 1),
            wemb_proto::cap_of<v1::SpaceMember>(v1::SpaceMember::kRolesFieldNumber, kMemberRoles)};
        auto result = capped_result(reply, caps);
        if (!result || !result->record.has_space_members())
            return std::nullopt;
        return community_candidates(everyone, roles, result->record.space_members().members(), me,
                                    kMentionMembers);
    };
    request(std::move(op),
            read_there(std::move(read), here<Found>([out](Found found) { out.complete(std::move(found)); })));
    return out;
}

// A plain people search in a community given by id: unlike find_in_community it adds no roles and
// no everyone entry, does not look for the user among the results, and reports a failure as text.
Answer<Result<std::vector<Member>>> Store::find_space_members(std::int64_t id, const QString &typed) {
    using Found = Result<std::vector<Member>>;
    if (!core)
        return at_once<Found>(std::unexpected(text::tr("Нет соединения")));
    // Trimmed before it is cut, so spaces at the front do not use up the limit. A text of spaces
    // becomes empty, and then no query is set.
    const auto query = std::string(wemb_base::utf8::first(wemb_base::trim(utf8(typed)), kMemberQuery));
    v1::ClientFrame op;
    op.mutable_space_members()->set_space_id(id);
    if (!query.empty())
        op.mutable_space_members()->set_query(query);
    Answer<Found> out;
    // Read on the core's thread, a page of the most a picker shows.
    auto read =
        [failure = text::tr("Не удалось найти участников")](bridge::ChatResult<std::string> reply) -> Found {
        static const wemb_proto::Cap caps[] = {
            wemb_proto::cap_of<v1::SpaceMembersResult>(v1::SpaceMembersResult::kMembersFieldNumber,
                                                       kMembersPage),
            wemb_proto::cap_of<v1::SpaceMember>(v1::SpaceMember::kRolesFieldNumber, kMemberRoles)};
        auto answer = capped_answer(reply, caps, failure);
        if (!answer)
            return std::unexpected(std::move(answer.error()));
        if (!answer->record.has_space_members())
            return std::unexpected(failure);
        std::vector<Member> found;
        for (const auto &m : answer->record.space_members().members())
            found.push_back(Member::from(m));
        return found;
    };
    request(std::move(op),
            read_there(std::move(read), here<Found>([out](Found found) { out.complete(std::move(found)); })));
    return out;
}

// --- Photos of groups and communities ------------------------------------------------------------

Answer<Ack> Store::set_photo_of(std::int64_t chat, std::optional<std::string> jpeg, bool is_community) {
    // Both uses need the media layer to be there, the removal of a photo as well, though it
    // uploads nothing.
    if (!media)
        return failed(text::tr("Нет соединения"));
    Answer<Ack> out;
    // The last step of both paths: none as the upload id asks for the photo's removal, an id sets
    // the uploaded one. The `chat` id is taken as a community's or a group's, depending on
    // is_community.
    auto edit = [this, out, chat, is_community](std::optional<std::string> upload_id) {
        v1::ClientFrame op;
        if (is_community) {
            auto &r = *op.mutable_space_edit();
            r.set_space_id(chat);
            if (upload_id)
                r.set_photo_upload_id(*upload_id);
            else
                r.set_remove_photo(true);
        } else {
            auto &r = *op.mutable_group_edit();
            r.set_conversation_id(chat);
            if (upload_id)
                r.set_photo_upload_id(*upload_id);
            else
                r.set_remove_photo(true);
        }
        act(std::move(op), text::tr("Не удалось сменить фото"))
            .then(this, [this, out, chat, is_community](ActResult r) {
                if (!r) {
                    out.complete(std::unexpected(std::move(r.error())));
                    return;
                }
                if (is_community)
                    reload_community(chat);
                out.complete({});
            });
    };
    if (!jpeg) {
        edit(std::nullopt);
        return out;
    }
    auto upload_id = client_id();
    if (!upload_id)
        return failed(text::tr("Не удалось загрузить фото"));
    // The upload comes first because the edit refers to it by id. If it fails, its error is passed
    // on and the edit is not sent, so the current photo stays.
    media->put_photo(*upload_id, chat, std::move(*jpeg),
                     here<Ack>([out, edit, id = *upload_id](Ack uploaded) {
                         if (!uploaded) {
                             out.complete(std::move(uploaded));
                             return;
                         }
                         edit(id);
                     }));
    return out;
}

} // namespace wemb::store
