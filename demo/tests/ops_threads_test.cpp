// Comment threads of community sections: creating, editing and listing them in the demo world.
#include "demo/operations/outcome.hpp"
#include "demo/tests/util.hpp"

#include <functional>

namespace wemb_demo::testing::ops_threads {
namespace {

using state::Id;

// In the demo world section 413 holds 951 to 956; 951 is already a thread root (955, 956 are in it).
constexpr Id kSection = 413;
constexpr Id kFree = 952;   // by 104, four hours old, no thread
constexpr Id kLatest = 954; // by 105, 40 minutes old, no thread

v1::ClientFrame create(Id chat, Id message, std::string title, std::optional<std::int32_t> archive = {}) {
    v1::ClientFrame f;
    auto *r = f.mutable_thread_create();
    r->set_conversation_id(chat);
    r->set_message_id(message);
    r->set_title(std::move(title));
    if (archive)
        r->set_archive_after(*archive);
    return f;
}

v1::ClientFrame list(Id chat, std::optional<bool> archived = {}) {
    v1::ClientFrame f;
    f.mutable_threads()->set_conversation_id(chat);
    if (archived)
        f.mutable_threads()->set_archived(*archived);
    return f;
}

v1::ClientFrame edit(Id chat, Id root, const std::function<void(v1::ThreadEditRequest &)> &fill) {
    v1::ClientFrame f;
    f.mutable_thread_edit()->set_conversation_id(chat);
    f.mutable_thread_edit()->set_root_id(root);
    fill(*f.mutable_thread_edit());
    return f;
}

void expect_error(const operations::Outcome &o, std::int32_t code, std::string_view text) {
    ASSERT_TRUE(o.response && o.response->has_error());
    EXPECT_EQ(o.response->error().code(), code);
    EXPECT_EQ(o.response->error().message(), text);
    EXPECT_TRUE(o.changes.empty());
}

std::string repeat(std::string_view unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

TEST(DemoThreads, CreateStoresATrimmedThreadFollowedByTheAccountAndTheAuthor) {
    auto s = make_world(quiet_options());
    const auto seq = s.seq;
    auto o = operations::handle(s, create(kSection, kFree, "  \u00a0Вечерний сбор\u3000 ", 7200));
    ASSERT_TRUE(o.response && o.response->has_thread_create()) << o.response->DebugString();
    const auto &info = o.response->thread_create();
    EXPECT_EQ(info.root_id(), kFree);
    EXPECT_EQ(info.conversation_id(), kSection);
    EXPECT_EQ(info.title(), "Вечерний сбор");
    EXPECT_EQ(info.created_by(), 101);
    EXPECT_EQ(info.archive_after(), 86400); // 7200 is not one of the three allowed times
    EXPECT_TRUE(info.following());
    EXPECT_EQ(info.message_count(), 0);
    EXPECT_EQ(info.last_at(), kClock - 14400); // no messages yet: the root's time
    EXPECT_TRUE(o.changes.empty());
    EXPECT_EQ(s.seq, seq);

    const auto &stored = s.threads.at(kFree);
    EXPECT_EQ(stored.followers, (std::set<Id>{101, 104}));
    EXPECT_FALSE(stored.archived || stored.locked || stored.read_id);

    // An allowed time is kept; a title of exactly 100 letters (200 bytes) is fine.
    auto kept = operations::handle(s, create(kSection, kLatest, repeat("я", 100), 259200));
    ASSERT_TRUE(kept.response && kept.response->has_thread_create());
    EXPECT_EQ(kept.response->thread_create().archive_after(), 259200);
}

TEST(DemoThreads, CreateRefusals) {
    struct Case {
        const char *name;
        Id chat;
        Id message;
        std::string title;
        std::int32_t code;
        std::string_view text;
    };
    const std::string_view not_here = "Ветку можно начать только с сообщения текстового канала.";
    const std::vector<Case> cases = {
        {"101 letters", kSection, kFree, repeat("я", 101), 400, "Название ветки — от 1 до 100 символов."},
        {"spaces only", kSection, kFree, " \t\u2003 ", 400, "Название ветки — от 1 до 100 символов."},
        {"unknown message", kSection, 77777, "Ветка", 404, "Сообщение не найдено."},
        {"a one-to-one chat", 201, 901, "Ветка", 400, not_here},
        {"another chat than the message's", 414, kFree, "Ветка", 400, not_here},
        {"a message inside a thread", kSection, 955, "Ветка", 400, not_here},
        {"a root that has a thread", kSection, 951, "Ветка", 409, "У этого сообщения уже есть ветка."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto s = make_world(quiet_options());
        const auto threads = s.threads.size();
        expect_error(operations::handle(s, create(c.chat, c.message, c.title)), c.code, c.text);
        EXPECT_EQ(s.threads.size(), threads);
    }
}

TEST(DemoThreads, EditAppliesTheGivenFieldsOnlyAfterTheTitleIsChecked) {
    auto s = make_world(quiet_options());
    // Another chat's id does not find the thread.
    expect_error(operations::handle(s, edit(414, 951, [](auto &r) { r.set_archived(true); })), 404,
                 "Ветка не найдена.");
    expect_error(operations::handle(s, edit(kSection, kFree, [](auto &) {})), 404, "Ветка не найдена.");

    // A bad title refuses the whole request.
    expect_error(operations::handle(s, edit(kSection, 951,
                                            [](auto &r) {
                                                r.set_title("   ");
                                                r.set_archived(true);
                                                r.set_read_message_id(956);
                                            })),
                 400, "Название ветки — от 1 до 100 символов.");
    EXPECT_FALSE(s.threads.at(951).archived);
    EXPECT_FALSE(s.threads.at(951).read_id);

    auto o = operations::handle(s, edit(kSection, 951, [](auto &r) {
                                    r.set_title(" Лобби ночью ");
                                    r.set_archive_after(604800);
                                    r.set_locked(true);
                                    r.set_following(true);
                                    r.set_read_message_id(956);
                                }));
    ASSERT_TRUE(o.response && o.response->has_thread_edit());
    const auto &info = o.response->thread_edit();
    EXPECT_EQ(info.title(), "Лобби ночью");
    EXPECT_EQ(info.archive_after(), 604800);
    EXPECT_TRUE(info.locked());
    EXPECT_FALSE(info.archived());
    EXPECT_TRUE(info.following());
    EXPECT_EQ(info.read_message_id(), 956);
    EXPECT_EQ(info.unread_count(), 0);
    EXPECT_TRUE(o.changes.empty());
    // Closing the thread of a community's channel goes into the community's log.
    const auto &audit = s.spaces.at(401).audit;
    ASSERT_FALSE(audit.empty());
    EXPECT_EQ(audit.back().action(), "thread_locked");
    const auto logged = audit.size();

    // A lower cursor, a time that is not allowed and unfollowing.
    auto later = operations::handle(s, edit(kSection, 951, [](auto &r) {
                                        r.set_read_message_id(955);
                                        r.set_archive_after(1000);
                                        r.set_following(false);
                                        r.set_locked(false);
                                    }));
    const auto &after = later.response->thread_edit();
    EXPECT_EQ(after.read_message_id(), 956);
    EXPECT_EQ(after.archive_after(), 604800);
    EXPECT_FALSE(after.following());
    EXPECT_FALSE(after.locked());
    EXPECT_EQ(s.threads.at(951).followers, (std::set<Id>{102, 104}));
    ASSERT_EQ(audit.size(), logged + 1);
    EXPECT_EQ(audit.back().action(), "thread_unlocked");
    // Only a change of the lock is logged.
    operations::handle(s, edit(kSection, 951, [](auto &r) { r.set_locked(false); }));
    EXPECT_EQ(audit.size(), logged + 1);
}

TEST(DemoThreads, ListIsLiveliestFirstWithTheRootsAndSeparatesTheArchive) {
    auto s = make_world(quiet_options());
    ASSERT_TRUE(operations::handle(s, create(kSection, kFree, "Старая")).response->has_thread_create());
    ASSERT_TRUE(operations::handle(s, create(kSection, kLatest, "Свежая")).response->has_thread_create());

    // 954 (its root 40 minutes old), 951 (its newest message 956), 952 (its root four hours old).
    auto o = operations::handle(s, list(kSection));
    ASSERT_TRUE(o.response && o.response->has_threads());
    const auto &r = o.response->threads();
    ASSERT_EQ(r.threads_size(), 3);
    EXPECT_EQ(r.threads(0).root_id(), kLatest);
    EXPECT_EQ(r.threads(1).root_id(), 951);
    EXPECT_EQ(r.threads(1).last_message_id(), 956);
    EXPECT_EQ(r.threads(2).root_id(), kFree);
    ASSERT_EQ(r.messages_size(), 3);
    EXPECT_EQ(r.messages(0).id(), kLatest);
    EXPECT_EQ(r.messages(1).id(), 951);
    EXPECT_EQ(r.messages(1).thread().title(), "Лобби вечером"); // enriched roots carry their thread
    EXPECT_EQ(r.messages(2).id(), kFree);

    operations::handle(s, edit(kSection, 951, [](auto &q) { q.set_archived(true); }));
    auto going = operations::handle(s, list(kSection, false)).response->threads();
    ASSERT_EQ(going.threads_size(), 2);
    EXPECT_EQ(going.threads(0).root_id(), kLatest);
    auto archived = operations::handle(s, list(kSection, true)).response->threads();
    ASSERT_EQ(archived.threads_size(), 1);
    EXPECT_EQ(archived.threads(0).root_id(), 951);

    // A thread whose root is gone is still listed, without a root message.
    std::erase_if(s.messages, [](const v1::Message &m) { return m.id() == kFree; });
    auto rootless = operations::handle(s, list(kSection)).response->threads();
    EXPECT_EQ(rootless.threads_size(), 2);
    EXPECT_EQ(rootless.messages_size(), 1);
    EXPECT_EQ(operations::handle(s, list(999)).response->threads().threads_size(), 0);
}

TEST(DemoThreads, CreateOverTheLinkIsAnsweredWithoutPushes) {
    wemb_runtime::Runtime rt("demo-test", 2);
    DemoServer server(quiet_options());
    auto link = run(rt, server.connect(boost::urls::url("wss://ignored.invalid/")));
    ASSERT_TRUE(link.has_value());
    auto request = create(kSection, kFree, "Ветка");
    request.set_id(5);
    link->sender.send(frame_bytes(request));
    link->sender.send(frame_bytes(ping(6)));

    auto answer = run(rt, next_frame(*link));
    ASSERT_TRUE(answer && answer->has_response());
    EXPECT_EQ(answer->response().id(), 5u);
    ASSERT_TRUE(answer->response().has_thread_create());
    EXPECT_EQ(answer->response().thread_create().root_id(), kFree);
    // The next frame is the ping's answer: the thread was not pushed.
    auto next = run(rt, next_frame(*link));
    ASSERT_TRUE(next && next->has_response());
    EXPECT_EQ(next->response().id(), 6u);
    EXPECT_TRUE(run(rt, server.with_state([](state::State &s) { return s.threads.contains(kFree); })));
}

} // namespace
} // namespace wemb_demo::testing::ops_threads
