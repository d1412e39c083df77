// The members column's paged and searchable list, and the members a mini-app may see.
#include "model/store_ops_detail.hpp"

namespace wemb::store {

void Store::start_members(std::int64_t chat, bool group) {
    if (members && members->conversation_id == chat && members->group == group) {
        const QString query = members->query;
        ask_members(chat, query, false);
        return;
    }
    members = Members{};
    members->conversation_id = chat;
    members->group = group;
    ask_members(chat, QString(), false);
}

void Store::ask_members(std::int64_t chat, const QString &typed, bool more) {
    if (!members || members->conversation_id != chat) {
        members = Members{};
        members->conversation_id = chat;
    }
    Members &m = *members;
    if ((more && (m.loading || !m.cursor)) || !core)
        return;
    const auto cursor = more ? m.cursor : std::nullopt;
    m.query = typed;
    const auto generation_asked = ++m.generation;
    m.loading = true;
    m.failed = false;
    notify();
    v1::ClientFrame op;
    if (m.group) {
        auto &r = *op.mutable_group_members();
        r.set_conversation_id(chat);
        if (cursor)
            r.set_cursor(*cursor);
        if (!typed.isEmpty())
            r.set_query(utf8(typed));
    } else {
        auto &r = *op.mutable_space_members();
        r.set_space_id(chat);
        if (!typed.isEmpty())
            r.set_query(utf8(typed));
        if (cursor)
            r.set_cursor(*cursor);
    }
    request(std::move(op),
            here<bridge::ChatResult<std::string>>([this, chat, generation_asked, more](auto reply) {
                if (!members || members->conversation_id != chat || members->generation != generation_asked)
                    return;
                Members &m = *members;
                m.loading = false;
                auto result = result_or_none(reply);
                std::vector<Member> page;
                std::optional<std::string> next;
                if (result && result->has_group_members()) {
                    for (const auto &member : result->group_members().members())
                        page.push_back(Member::from(member));
                    if (result->group_members().has_next_cursor())
                        next = result->group_members().next_cursor();
                } else if (result && result->has_space_members()) {
                    for (const auto &member : result->space_members().members())
                        page.push_back(Member::from(member));
                    if (result->space_members().has_next_cursor())
                        next = result->space_members().next_cursor();
                } else {
                    m.failed = true;
                    notify();
                    return;
                }
                if (more) {
                    for (auto &member : page)
                        if (std::none_of(m.list.begin(), m.list.end(),
                                         [&](const Member &held) { return held.id == member.id; }))
                            m.list.push_back(std::move(member));
                } else {
                    m.list = std::move(page);
                }
                m.cursor = next && !next->empty() ? next : std::nullopt;
                notify();
            }));
}

Answer<Result<AppPage>> Store::app_members(std::int64_t chat, std::optional<std::string> cursor,
                                           bool consented) {
    const Chat *row = lists.find_chat(chat);
    if (!row)
        return at_once<Result<AppPage>>(std::unexpected(text::tr("Чат недоступен.")));
    const auto me = lists.connection.user_id;
    // The account ids of the chat's people stay with the store until the user lets the app see them.
    auto account = [consented](std::optional<QString> id) -> std::optional<QString> {
        if (!consented || !id || id->isEmpty())
            return std::nullopt;
        return id;
    };
    if (row->is_group) {
        v1::ClientFrame op;
        op.mutable_group_members()->set_conversation_id(chat);
        if (cursor)
            op.mutable_group_members()->set_cursor(*cursor);
        return act_as<AppPage>(
            std::move(op), text::tr("Не удалось загрузить участников"),
            [me, account](const v1::Response &r) -> Result<AppPage> {
                if (!r.has_group_members())
                    return std::unexpected(text::tr("Не удалось загрузить участников"));
                AppPage page;
                for (const auto &m : r.group_members().members())
                    page.first.push_back(AppMember{qtext(m.name()), account(qtext(m.mobile_account_id())),
                                                   me && m.id() == *me});
                if (r.group_members().has_next_cursor() && !r.group_members().next_cursor().empty())
                    page.second = r.group_members().next_cursor();
                return page;
            });
    }
    AppPage page;
    if (!cursor) {
        page.first.push_back(AppMember{QString(), std::nullopt, true});
        if (row->peer && !row->is_saved && !(me && *row->peer == *me))
            page.first.push_back(AppMember{row->name, account(row->mobile_account_id), false});
    }
    return at_once<Result<AppPage>>(std::move(page));
}

} // namespace wemb::store
