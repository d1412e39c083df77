// Invite links and join requests of a group, joining by a link, and community invitations.
#include "model/store_ops_detail.hpp"

namespace wemb::store {

Answer<Result<std::vector<v1::InviteLink>>> Store::invite_links(std::int64_t chat, bool revoked) {
    using Links = Result<std::vector<v1::InviteLink>>;
    if (!core)
        return at_once<Links>(std::unexpected(text::tr("Нет соединения")));
    v1::ClientFrame op;
    op.mutable_invite_links()->set_conversation_id(chat);
    op.mutable_invite_links()->set_revoked(revoked);
    // Read where the answer arrives: the links a group's editor lists, their strings cut to a line.
    auto read = [](bridge::ChatResult<std::string> reply) -> Links {
        static const wemb_proto::Cap caps[] = {wemb_proto::cap_of<v1::InviteLinksResult>(
            v1::InviteLinksResult::kLinksFieldNumber, kInviteLinks)};
        auto answer = capped_answer(reply, caps, text::tr("Не удалось загрузить ссылки"));
        if (!answer)
            return std::unexpected(std::move(answer.error()));
        if (!answer->record.has_invite_links())
            return std::vector<v1::InviteLink>{};
        cut_lines(*answer->record.mutable_invite_links());
        return all(answer->record.invite_links().links());
    };
    Answer<Links> out;
    request(std::move(op),
            read_there(std::move(read), here<Links>([out](Links links) { out.complete(std::move(links)); })));
    return out;
}

Answer<Result<std::optional<v1::InviteLink>>> Store::primary_invite(std::int64_t chat) {
    v1::ClientFrame op;
    op.mutable_invite_action()->set_conversation_id(chat);
    op.mutable_invite_action()->set_action("primary");
    return act_as<std::optional<v1::InviteLink>>(
        std::move(op), text::tr("Не удалось загрузить ссылки"),
        [](const v1::Response &r) -> Result<std::optional<v1::InviteLink>> {
            if (!r.has_invite_action() || !r.invite_action().has_link())
                return std::nullopt;
            return r.invite_action().link();
        });
}

Answer<Ack> Store::invite_action(std::int64_t chat, std::optional<std::int64_t> invite,
                                 const std::string &action) {
    v1::ClientFrame op;
    auto &r = *op.mutable_invite_action();
    r.set_conversation_id(chat);
    if (invite)
        r.set_invite_id(*invite);
    r.set_action(action);
    return act_done(std::move(op), text::tr("Не получилось. Попробуйте ещё раз."));
}

Answer<Ack> Store::save_invite(std::int64_t chat, std::optional<std::int64_t> invite, const QString &title,
                               std::optional<std::uint32_t> expires_at, std::int32_t usage_limit,
                               bool requires_approval, const std::string &request_id) {
    v1::ClientFrame op;
    auto &r = *op.mutable_invite_save();
    r.set_conversation_id(chat);
    if (invite)
        r.set_invite_id(*invite);
    else
        r.set_client_request_id(request_id);
    r.set_title(utf8(title));
    r.set_expires_at(expires_at.value_or(0));
    r.set_usage_limit(usage_limit);
    r.set_requires_approval(requires_approval);
    return act_done(std::move(op), text::tr("Не удалось сохранить ссылку"));
}

Answer<Result<std::vector<v1::Person>>> Store::invite_joined(std::int64_t invite) {
    v1::ClientFrame op;
    op.mutable_invite_joined()->set_invite_id(invite);
    return capped_as<std::vector<v1::Person>>(
        std::move(op), text::tr("Не удалось загрузить, кто вступил"),
        {wemb_proto::cap_of<v1::UsersResult>(v1::UsersResult::kUsersFieldNumber, kAdminListKept)},
        [](const v1::Response &r) -> Result<std::vector<v1::Person>> {
            if (!r.has_invite_joined())
                return std::vector<v1::Person>{};
            return all(r.invite_joined().users());
        });
}

Answer<Result<std::vector<v1::JoinRequest>>> Store::join_requests(std::int64_t chat) {
    v1::ClientFrame op;
    op.mutable_join_requests()->set_conversation_id(chat);
    return capped_as<std::vector<v1::JoinRequest>>(
        std::move(op), text::tr("Не удалось загрузить заявки"),
        {wemb_proto::cap_of<v1::JoinRequestsResult>(v1::JoinRequestsResult::kRequestsFieldNumber,
                                                    kAdminListKept)},
        [](const v1::Response &r) -> Result<std::vector<v1::JoinRequest>> {
            if (!r.has_join_requests())
                return std::vector<v1::JoinRequest>{};
            return all(r.join_requests().requests());
        });
}

Answer<Result<std::vector<std::int64_t>>>
Store::decide_requests(std::int64_t chat, std::vector<std::int64_t> users, bool every, bool approve) {
    v1::ClientFrame op;
    auto &r = *op.mutable_join_request_decide();
    r.set_conversation_id(chat);
    for (auto u : users)
        r.add_user_ids(u);
    if (every)
        r.set_all(true);
    r.set_approve(approve);
    return act_as<std::vector<std::int64_t>>(std::move(op), text::tr("Не получилось. Попробуйте ещё раз."),
                                             [](const v1::Response &r) -> Result<std::vector<std::int64_t>> {
                                                 if (!r.has_join_request_decide())
                                                     return std::vector<std::int64_t>{};
                                                 const auto &refused = r.join_request_decide().refused();
                                                 return std::vector<std::int64_t>(refused.begin(),
                                                                                  refused.end());
                                             });
}

Answer<Ack> Store::cancel_join_request(std::int64_t chat) {
    if (!core)
        return failed(text::tr("Нет соединения"));
    v1::ClientFrame op;
    op.mutable_join_request_cancel()->set_conversation_id(chat);
    Answer<Ack> out;
    // Any answer but a refusal counts: the request is gone either way. Read where it arrives.
    auto read = [failure = text::tr("Не удалось отменить заявку")](bridge::ChatResult<std::string> reply) {
        return refused_or_done(reply, failure);
    };
    request(std::move(op),
            read_there(std::move(read), here<Ack>([out](Ack ack) { out.complete(std::move(ack)); })));
    return out;
}

Answer<Result<Joined>> Store::join_by(LinkTarget target) {
    if (!core)
        return at_once<Result<Joined>>(std::unexpected(text::tr("Нет соединения")));
    v1::ClientFrame op;
    if (const auto *code = std::get_if<InviteCode>(&target))
        op.mutable_invite_join()->set_code(code->code);
    else
        op.mutable_space_join()->set_public_name(std::get<PublicName>(target).name);
    Answer<Result<Joined>> out;
    auto held = core;
    // Read where the answer arrives: the UI thread gets what was joined or the words to show.
    auto read = [fallback = text::tr("Не получилось вступить")](
                    bridge::ChatResult<std::string> reply) -> Result<Joined> {
        auto answer = read_answer(reply, fallback);
        if (answer && answer->has_space_join())
            return Joined{answer->space_join().id(), true, false};
        if (answer && answer->has_invite_join())
            return Joined{answer->invite_join().conversation_id(), false,
                          answer->invite_join().state() == "requested"};
        return std::unexpected(answer ? fallback : answer.error());
    };
    request(std::move(op),
            read_there(std::move(read), here<Result<Joined>>([this, out, held](Result<Joined> joined) {
                           if (!joined || joined->requested) {
                               out.complete(std::move(joined));
                               return;
                           }
                           held->refresh(here<bridge::ChatResult<void>>(
                               [out, joined = *joined](bridge::ChatResult<void>) { out.complete(joined); }));
                       })));
    return out;
}

Answer<Result<QString>> Store::invite_people(std::vector<std::int64_t> users) {
    if (!core || !community)
        return at_once<Result<QString>>(std::unexpected(text::tr("Нет соединения")));
    v1::ClientFrame op;
    op.mutable_space_invite()->set_space_id(community->id);
    for (auto u : users)
        op.mutable_space_invite()->add_user_ids(u);
    Answer<Result<QString>> out;
    // Read where the answer arrives: only the sentence to show comes over.
    auto read = [fallback = text::tr("Не удалось отправить приглашения")](
                    bridge::ChatResult<std::string> reply) -> Result<QString> {
        auto answer = read_answer(reply, fallback);
        if (!answer || !answer->has_space_invite())
            return std::unexpected(answer ? fallback : answer.error());
        const auto &sent = answer->space_invite();
        if (!sent.refused().empty())
            return text::tr("Не всем: некоторые не принимают сообщения от вас");
        if (sent.sent().empty())
            return text::tr("Они уже в сообществе или уже приглашены");
        return text::tr("Приглашения отправлены");
    };
    request(std::move(op), read_there(std::move(read), here<Result<QString>>([out](Result<QString> said) {
                                          out.complete(std::move(said));
                                      })));
    return out;
}

Answer<std::optional<std::int64_t>> Store::answer_invite(std::int64_t message, bool join) {
    using Outcome = std::optional<std::int64_t>;
    if (!core)
        return at_once<Outcome>(std::nullopt);
    if (auto it = answering_invites.find(message); it != answering_invites.end()) {
        it->second = join;
        return at_once<Outcome>(std::nullopt);
    }
    answering_invites[message] = join;
    notify();
    v1::ClientFrame op;
    op.mutable_space_invite_answer()->set_message_id(message);
    op.mutable_space_invite_answer()->set_join(join);
    Answer<Outcome> out;
    auto held = core;
    // Read where the answer arrives: the UI thread gets the invite's answer, cut to a line, and the
    // conversation joined.
    struct Said {
        std::optional<QString> answer;
        std::optional<std::int64_t> chat;
    };
    auto read = [failure = text::tr("Не удалось ответить на приглашение")](
                    bridge::ChatResult<std::string> reply) -> Result<Said> {
        auto answer = read_answer(reply, failure);
        if (answer && !answer->has_space_invite_answer())
            return std::unexpected(failure);
        if (!answer)
            return std::unexpected(std::move(answer.error()));
        const auto &r = answer->space_invite_answer();
        Said said;
        if (r.has_invite() && r.invite().has_answer())
            said.answer = line_text(r.invite().answer());
        if (r.has_conversation_id())
            said.chat = r.conversation_id();
        return said;
    };
    request(std::move(op),
            read_there(std::move(read), here<Result<Said>>([this, out, held, message](Result<Said> said) {
                           answering_invites.erase(message);
                           notify();
                           if (!said) {
                               Q_EMIT failure(said.error());
                               out.complete(std::nullopt);
                               return;
                           }
                           if (said->answer) {
                               invite_answers[message] = *said->answer;
                               notify();
                           }
                           if (said->answer != QStringLiteral("joined") || !said->chat) {
                               out.complete(std::nullopt);
                               return;
                           }
                           held->refresh(here<bridge::ChatResult<void>>(
                               [out, id = *said->chat](bridge::ChatResult<void>) { out.complete(id); }));
                       })));
    return out;
}

} // namespace wemb::store
