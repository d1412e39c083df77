// The members column's paged and searchable list, and the members a mini-app may see.
#include "model/store_ops_detail.hpp"

#include <unordered_set>

namespace wemb::store {

namespace {
// A members page as it is read on the core's thread.
struct MembersPage {
    std::vector<Member> members;
    std::optional<std::string> next;
};
} // namespace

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
    // A page is decoded on the core's thread up to its bound: the members past it are never decoded.
    auto read = [](bridge::ChatResult<std::string> reply) -> std::optional<MembersPage> {
        static const wemb_proto::Cap caps[] = {
            wemb_proto::cap_of<v1::GroupMembersResult>(v1::GroupMembersResult::kMembersFieldNumber,
                                                       kMembersPage),
            wemb_proto::cap_of<v1::SpaceMembersResult>(v1::SpaceMembersResult::kMembersFieldNumber,
                                                       kMembersPage),
            wemb_proto::cap_of<v1::SpaceMember>(v1::SpaceMember::kRolesFieldNumber, kMemberRoles)};
        auto result = capped_result(reply, caps);
        if (!result)
            return std::nullopt;
        MembersPage page;
        auto take = [&](const auto &list) {
            page.members.reserve(std::size_t(list.members_size()));
            for (const auto &m : list.members())
                page.members.push_back(Member::from(m));
            if (list.has_next_cursor())
                page.next = list.next_cursor();
        };
        if (result->record.has_group_members())
            take(result->record.group_members());
        else if (result->record.has_space_members())
            take(result->record.space_members());
        else
            return std::nullopt;
        return page;
    };
    request(std::move(op),
            read_there(
                std::move(read), here<std::optional<MembersPage>>([this, chat, generation_asked,
                                                                   more](std::optional<MembersPage> page) {
                    if (!members || members->conversation_id != chat ||
                        members->generation != generation_asked)
                        return;
                    Members &m = *members;
                    m.loading = false;
                    if (!page) {
                        m.failed = true;
                        notify();
                        return;
                    }
                    if (!m.group)
                        learn_names(chat, page->members);
                    if (!more)
                        m.list.clear();
                    std::unordered_set<std::int64_t> held;
                    held.reserve(m.list.size() + page->members.size());
                    for (const auto &member : m.list)
                        held.insert(member.id);
                    for (auto &member : page->members)
                        if (m.list.size() < kMembersKept && held.insert(member.id).second)
                            m.list.push_back(std::move(member));
                    const auto &next = page->next;
                    m.cursor = next && !next->empty() && m.list.size() < kMembersKept ? next : std::nullopt;
                    notify();
                })));
}

void Store::learn_names(std::int64_t community, const std::vector<Member> &page) {
    if (member_names.community != community)
        member_names = MemberNames{community, {}};
    for (const auto &m : page) {
        if (m.name.isEmpty())
            continue;
        if (auto it = member_names.names.find(m.id); it != member_names.names.end())
            it->second = m.name;
        else if (member_names.names.size() < kMemberNamesKept)
            member_names.names.emplace(m.id, m.name);
    }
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
        if (!core)
            return at_once<Result<AppPage>>(std::unexpected(text::tr("Нет соединения")));
        v1::ClientFrame op;
        op.mutable_group_members()->set_conversation_id(chat);
        if (cursor)
            op.mutable_group_members()->set_cursor(*cursor);
        // Read on the core's thread, a page cut where it is decoded.
        auto read = [me, account, failure = text::tr("Не удалось загрузить участников")](
                        bridge::ChatResult<std::string> reply) -> Result<AppPage> {
            static const wemb_proto::Cap caps[] = {wemb_proto::cap_of<v1::GroupMembersResult>(
                v1::GroupMembersResult::kMembersFieldNumber, kMembersPage)};
            auto answer = capped_answer(reply, caps, failure);
            if (!answer)
                return std::unexpected(std::move(answer.error()));
            if (!answer->record.has_group_members())
                return std::unexpected(failure);
            const auto &members = answer->record.group_members();
            AppPage page;
            for (const auto &m : members.members())
                page.first.push_back(
                    AppMember{qtext(m.name()), account(qtext(m.mobile_account_id())), me && m.id() == *me});
            if (members.has_next_cursor() && !members.next_cursor().empty())
                page.second = members.next_cursor();
            return page;
        };
        Answer<Result<AppPage>> out;
        request(std::move(op), read_there(std::move(read), here<Result<AppPage>>([out](Result<AppPage> page) {
                                              out.complete(std::move(page));
                                          })));
        return out;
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
