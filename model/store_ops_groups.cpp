// Group operations: reading a group and its members, creating, editing, leaving and moderating it.
#include "model/store_ops_detail.hpp"

#include <set>

namespace wemb::store {

namespace {
// Builds a client frame for each group operation and returns an Answer that completes later. Plain
// changes go through `act_done`, reads of a small result through `act_as`, and the banned and
// restricted lists through `capped_as`, which cuts them while decoding. Two operations send their
// requests themselves: the member list, which chains one page request after another, and group
// creation, which filters the refused ids and then refreshes the core before it completes. Both of
// these need a core at the start and answer with a failure at once when there is none.
constexpr int kMemberPasses = 20;
} // namespace

Answer<Result<v1::GroupInfo>> Store::group_info(std::int64_t chat) {
    v1::ClientFrame op;
    op.mutable_group_info()->set_conversation_id(chat);
    return act_as<v1::GroupInfo>(std::move(op), text::tr("Не удалось открыть группу"),
                                 [](const v1::Response &r) -> Result<v1::GroupInfo> {
                                     // An answer of another kind counts as a failure, so the
                                     // caller never takes an empty GroupInfo for a real group.
                                     if (!r.has_group_info())
                                         return std::unexpected(text::tr("Не удалось открыть группу"));
                                     return r.group_info();
                                 });
}

// Gathers the pages into one list and completes once, after the last page. With a query only the
// first page is read. A failure on any page fails the whole call, and the pages gathered before it
// are dropped.
Answer<Result<std::vector<v1::Member>>> Store::group_people(std::int64_t chat, std::optional<QString> query) {
    using People = Result<std::vector<v1::Member>>;
    if (!core)
        return at_once<People>(std::unexpected(text::tr("Нет соединения")));
    Answer<People> out;
    // One pass per page, at most twenty; each pass holds the core it was given.
    struct Pass {
        bridge::CoreHandle core;
        std::shared_ptr<Guard> guard;
        std::int64_t chat = 0;
        std::optional<std::string> query;
        std::vector<v1::Member> list;
        int passes = 0;
        Answer<People> out;
        // `self` is what keeps the Pass alive: the request's callback holds it until the reply is
        // read, while group_people's own pointer is gone as soon as that returns.
        void next(std::shared_ptr<Pass> self, std::optional<std::string> cursor) {
            v1::ClientFrame op;
            op.mutable_group_members()->set_conversation_id(chat);
            // The first request carries no cursor and so starts at the first page.
            if (cursor)
                op.mutable_group_members()->set_cursor(*cursor);
            if (query)
                op.mutable_group_members()->set_query(*query);
            ++passes;
            core->request(wemb_proto::encode(op), [self](bridge::ChatResult<std::string> reply) {
                // The reply is posted through the guard before `list` and `passes` are touched, so
                // the callback itself changes no state.
                self->guard->post([self, reply = std::move(reply)] { self->read(self, reply); });
            });
        }
        void read(std::shared_ptr<Pass> self, const bridge::ChatResult<std::string> &reply) {
            auto answer = read_answer(reply, text::tr("Не удалось загрузить участников"));
            // A reply with some other result would otherwise read as an empty page and pass for
            // the end of the list.
            if (answer && !answer->has_group_members())
                answer = std::unexpected(text::tr("Не удалось загрузить участников"));
            if (!answer) {
                out.complete(std::unexpected(std::move(answer.error())));
                return;
            }
            const auto &page = answer->group_members();
            list.insert(list.end(), page.members().begin(), page.members().end());
            // Another page is asked for only with a cursor that is not empty. Three pages with
            // cursors "a", "b" and none make three passes. After the twentieth pass the test 20 <
            // 20 fails, and the list gathered so far is handed on as a success even if a cursor
            // remains.
            if (!query && page.has_next_cursor() && !page.next_cursor().empty() && passes < kMemberPasses)
                next(self, page.next_cursor());
            else
                out.complete(std::move(list));
        }
    };
    std::optional<std::string> asked;
    // An empty query counts as none; passed on as a query, it would stop the paging after the
    // first page.
    if (query && !query->isEmpty())
        asked = query->toStdString();
    // The values follow the order of the fields in Pass. The copy of `out` shares its state with
    // the one returned below, so completing it inside the Pass reaches the caller.
    auto pass = std::make_shared<Pass>(Pass{core, guard_, chat, std::move(asked), {}, 0, out});
    pass->next(pass, std::nullopt);
    return out;
}

// Looks up one member. A user who is not found is a success holding nullopt, while a failed
// request is an error, so callers must tell the two apart.
Answer<Result<std::optional<v1::Member>>> Store::group_member(std::int64_t chat, std::int64_t user) {
    v1::ClientFrame op;
    op.mutable_group_members()->set_conversation_id(chat);
    op.mutable_group_members()->set_user_id(user);
    return act_as<std::optional<v1::Member>>(
        std::move(op), text::tr("Не удалось загрузить участника"),
        [user](const v1::Response &r) -> Result<std::optional<v1::Member>> {
            // The answer is searched by id instead of taking its first entry, so a page that holds
            // other members cannot give the wrong one.
            if (r.has_group_members())
                for (const auto &m : r.group_members().members())
                    if (m.id() == user)
                        return m;
            return std::nullopt;
        });
}

// The list holds at most `kAdminListKept` users, and nothing in the result says whether it was
// cut.
Answer<Result<std::vector<v1::BannedUser>>> Store::group_banned(std::int64_t chat) {
    v1::ClientFrame op;
    op.mutable_group_banned()->set_conversation_id(chat);
    return capped_as<std::vector<v1::BannedUser>>(
        std::move(op), text::tr("Не удалось загрузить список"),
        {wemb_proto::cap_of<v1::GroupBannedResult>(v1::GroupBannedResult::kUsersFieldNumber, kAdminListKept)},
        [](v1::Response &r) -> Result<std::vector<v1::BannedUser>> {
            // Unlike in group_info, an answer of another kind reads as an empty list, not as a
            // failure.
            if (!r.has_group_banned())
                return std::vector<v1::BannedUser>{};
            // A peer's names become rows: cut to a line here, where the answer is decoded.
            cut_lines(*r.mutable_group_banned());
            return all(r.group_banned().users());
        });
}

// Works as group_banned does, with the same cap and the same empty list for an answer of another
// kind.
Answer<Result<std::vector<v1::RestrictedUser>>> Store::group_restricted(std::int64_t chat) {
    v1::ClientFrame op;
    op.mutable_group_restricted()->set_conversation_id(chat);
    return capped_as<std::vector<v1::RestrictedUser>>(
        std::move(op), text::tr("Не удалось загрузить список"),
        {wemb_proto::cap_of<v1::GroupRestrictedResult>(v1::GroupRestrictedResult::kUsersFieldNumber,
                                                       kAdminListKept)},
        [](v1::Response &r) -> Result<std::vector<v1::RestrictedUser>> {
            if (!r.has_group_restricted())
                return std::vector<v1::RestrictedUser>{};
            // Must come before `all`, which copies the records: names cut afterwards would stay
            // long in the copy.
            cut_lines(*r.mutable_group_restricted());
            return all(r.group_restricted().users());
        });
}

// Gives the new group's id and the asked users who were refused; a group made with some users
// refused is still a success. `request_id` goes out as the caller gave it.
Answer<Result<std::pair<std::int64_t, std::vector<std::int64_t>>>>
Store::create_group(const QString &title, std::vector<std::int64_t> users, const std::string &request_id) {
    using Made = Result<std::pair<std::int64_t, std::vector<std::int64_t>>>;
    if (!core)
        return at_once<Made>(std::unexpected(text::tr("Нет соединения")));
    v1::ClientFrame op;
    auto &r = *op.mutable_group_create();
    r.set_title(utf8(title));
    for (auto u : users)
        r.add_user_ids(u);
    r.set_client_request_id(request_id);
    Answer<Made> out;
    // Keeps the core that was there at the start, so the refresh after the answer does not depend
    // on what the store's own handle holds by then.
    auto held = core;
    // Read where the answer arrives: the UI thread gets the new group's id and who was refused. Only
    // those asked for can be refused, so the list is cut where it is decoded to as many as were asked,
    // and what names no one asked for is dropped.
    auto read = [fallback = text::tr("Не удалось создать группу"),
                 asked = std::set<std::int64_t>(users.begin(), users.end())](
                    bridge::ChatResult<std::string> reply) -> Made {
        // The cap is the size of the set, which counts a repeated user once: for users 5, 5 and 7
        // it is 2.
        const wemb_proto::Cap caps[] = {wemb_proto::cap_of<v1::GroupCreateResult>(
            v1::GroupCreateResult::kRefusedFieldNumber, asked.size())};
        auto answer = capped_answer(reply, caps, fallback);
        // Without a conversation there is no id to return, so such an answer fails too. The
        // fallback text serves an answer that was read but lacks the group; otherwise the error's
        // own text is kept.
        if (!answer || !answer->record.has_group_create() ||
            !answer->record.group_create().has_conversation())
            return std::unexpected(answer ? fallback : answer.error());
        const auto &made = answer->record.group_create();
        std::vector<std::int64_t> refused;
        std::set<std::int64_t> seen;
        // Keeps the server's order and lets each id through once. With 5 and 7 asked, a refused
        // list of 7 and 9 gives just 7, and one of 7 and 7 gives a single 7.
        for (const auto id : made.refused())
            if (asked.contains(id) && seen.insert(id).second)
                refused.push_back(id);
        return std::pair{made.conversation().id(), std::move(refused)};
    };
    request(std::move(op),
            read_there(std::move(read), here<Made>([this, out, held](Made made) {
                           // A failed creation is handed on at once, with no refresh.
                           if (!made) {
                               out.complete(std::move(made));
                               return;
                           }
                           // Held by pointer so that the callback, whose captures are const, can
                           // still move the result out. The result of the refresh is ignored: the
                           // group exists by then, whether or not the refresh worked.
                           auto kept = std::make_shared<Made>(std::move(made));
                           held->refresh(here<bridge::ChatResult<void>>(
                               [out, kept](bridge::ChatResult<void>) { out.complete(std::move(*kept)); }));
                       })));
    return out;
}

// Returns the refused ids just as the server sent them, without create_group's filter for repeated
// or unasked ids.
Answer<Result<std::vector<std::int64_t>>> Store::add_to_group(std::int64_t chat,
                                                              std::vector<std::int64_t> users) {
    v1::ClientFrame op;
    op.mutable_group_add()->set_conversation_id(chat);
    for (auto u : users)
        op.mutable_group_add()->add_user_ids(u);
    return act_as<std::vector<std::int64_t>>(std::move(op), text::tr("Не удалось добавить участников"),
                                             [](const v1::Response &r) -> Result<std::vector<std::int64_t>> {
                                                 // An answer without this result reads as nobody
                                                 // refused.
                                                 if (!r.has_group_add())
                                                     return std::vector<std::int64_t>{};
                                                 return all(r.group_add().refused());
                                             });
}

// Sends only what differs from the current texts. Clearing a description counts as a change: from
// "abc" to an empty text, `about` is set to empty. With both unchanged the edit still goes out,
// carrying just the chat id.
Answer<Ack> Store::edit_group(std::int64_t chat, const QString &title, const QString &current_title,
                              const QString &about, const QString &current_about) {
    v1::ClientFrame op;
    auto &r = *op.mutable_group_edit();
    r.set_conversation_id(chat);
    if (utf8(title) != utf8(current_title))
        r.set_title(utf8(title));
    if (utf8(about) != utf8(current_about))
        r.set_about(utf8(about));
    return act_done(std::move(op), text::tr("Не удалось сохранить группу"));
}

// Uses the same edit operation as edit_group but leaves title and description unset, so the two
// can be saved apart.
Answer<Ack> Store::set_group_rules(std::int64_t chat, std::optional<std::int32_t> member_rights,
                                   std::optional<bool> history_visible) {
    v1::ClientFrame op;
    auto &r = *op.mutable_group_edit();
    r.set_conversation_id(chat);
    if (member_rights)
        r.set_member_rights(*member_rights);
    // Tests whether a value was given, not what it is: a given false is sent, and only a missing
    // one leaves the field unset.
    if (history_visible)
        r.set_history_visible(*history_visible);
    return act_done(std::move(op), text::tr("Не удалось сохранить разрешения"));
}

// Also a group edit, with only the slow mode set beside the chat id; the number of seconds goes
// out as given.
Answer<Ack> Store::set_slow_mode(std::int64_t chat, std::int32_t seconds) {
    v1::ClientFrame op;
    op.mutable_group_edit()->set_conversation_id(chat);
    op.mutable_group_edit()->set_slow_mode(seconds);
    return act_done(std::move(op), text::tr("Не удалось изменить медленный режим"));
}

// Has an operation of its own, so it must not be folded into the group edit.
Answer<Ack> Store::set_auto_delete(std::int64_t chat, std::uint32_t seconds) {
    v1::ClientFrame op;
    op.mutable_auto_delete()->set_conversation_id(chat);
    op.mutable_auto_delete()->set_seconds(seconds);
    return act_done(std::move(op), text::tr("Не удалось изменить автоудаление."));
}

// `remove` chooses between deleting the group and merely leaving it, and the failure text follows
// the same choice.
Answer<Ack> Store::leave_group(std::int64_t chat, bool remove) {
    v1::ClientFrame op;
    if (remove)
        op.mutable_group_delete()->set_conversation_id(chat);
    else
        op.mutable_group_leave()->set_conversation_id(chat);
    return act_done(std::move(op),
                    remove ? text::tr("Не удалось удалить группу") : text::tr("Не удалось покинуть группу"));
}

// The ban field is set only for a ban; a plain removal leaves it unset.
Answer<Ack> Store::remove_from_group(std::int64_t chat, std::int64_t user, bool ban) {
    v1::ClientFrame op;
    auto &r = *op.mutable_group_remove();
    r.set_conversation_id(chat);
    r.set_user_id(user);
    if (ban)
        r.set_ban(true);
    return act_done(std::move(op), text::tr("Не удалось исключить участника"));
}

Answer<Ack> Store::set_group_role(std::int64_t chat, std::int64_t user, const std::string &role,
                                  std::optional<std::int32_t> admin_rights) {
    v1::ClientFrame op;
    auto &r = *op.mutable_group_role();
    r.set_conversation_id(chat);
    r.set_user_id(user);
    r.set_role(role);
    // Rights of 0 are still sent when given; only missing rights leave the field unset.
    if (admin_rights)
        r.set_admin_rights(*admin_rights);
    return act_done(std::move(op), text::tr("Не удалось изменить права"));
}

Answer<Ack> Store::restrict(std::int64_t chat, std::int64_t user, std::int32_t rights,
                            std::optional<std::uint32_t> until) {
    v1::ClientFrame op;
    auto &r = *op.mutable_restrict_member();
    r.set_conversation_id(chat);
    r.set_user_id(user);
    r.set_rights(rights);
    // No end time is sent as 0, the same value as an `until` of 0 given by the caller.
    r.set_until(until.value_or(0));
    return act_done(std::move(op), text::tr("Не получилось. Попробуйте ещё раз."));
}

Answer<Ack> Store::unban(std::int64_t chat, std::int64_t user) {
    v1::ClientFrame op;
    op.mutable_group_unban()->set_conversation_id(chat);
    op.mutable_group_unban()->set_user_id(user);
    return act_done(std::move(op), text::tr("Не получилось. Попробуйте ещё раз."));
}

// One request can delete messages, report and punish together. Completes with the number of
// deleted messages the server reports.
Answer<Result<std::int32_t>> Store::moderate(std::int64_t chat, std::int64_t user, std::int64_t message,
                                             bool delete_all, Sanction sanction,
                                             std::optional<std::uint32_t> until, bool report) {
    v1::ClientFrame op;
    auto &r = *op.mutable_moderate_member();
    r.set_conversation_id(chat);
    r.set_user_id(user);
    r.set_message_id(message);
    r.set_delete_all(delete_all);
    r.set_report(report);
    // A sanction that is neither a ban nor a restriction sets no action, and `until` is then
    // ignored. Rights go along only with a restriction.
    if (std::holds_alternative<Ban>(sanction)) {
        r.set_action("ban");
        r.set_until(until.value_or(0));
    } else if (const auto *kept = std::get_if<Restriction>(&sanction)) {
        r.set_action("restrict");
        r.set_rights(kept->rights);
        r.set_until(until.value_or(0));
    }
    return act_as<std::int32_t>(std::move(op), text::tr("Не удалось выполнить действие."),
                                [](const v1::Response &r) -> Result<std::int32_t> {
                                    // An answer of another kind counts as 0 deleted, not as a
                                    // failure.
                                    return r.has_moderate_member() ? r.moderate_member().deleted() : 0;
                                });
}

} // namespace wemb::store
