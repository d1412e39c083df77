// Threads (the open thread, the list, creating and editing), the pinned bar's follower and a chat's
// shared items page by page with the preview: frames, the state after answers and stale answers.
#include "model/tests/store_ops_support.hpp"

#include <QSignalSpy>

namespace wemb::store {
namespace {

using namespace testing;

// A page of messages in text form: ids with their thread (0 for none).
std::string page_of(const std::vector<std::pair<int, int>> &messages, const std::string &extra = "") {
    std::string out = "messages { ";
    for (auto [id, thread] : messages) {
        out += "messages { id: " + std::to_string(id) + " conversation_id: 70 sender_id: 2 text: \"m" +
               std::to_string(id) + "\"";
        if (thread)
            out += " thread_id: " + std::to_string(thread);
        out += " } ";
    }
    return out + extra + "}";
}

std::vector<std::int64_t> ids(const std::vector<Message> &messages) {
    std::vector<std::int64_t> out;
    for (const auto &m : messages)
        out.push_back(m.id);
    return out;
}

TEST(StoreThreads, TheOpenThreadItsPageAndTheReadCursor) {
    Ops f;
    threads::Summary known;
    known.root = 12;
    known.unread = 2;
    f.store->thread_summaries[12] = known;
    f.store->open_thread(70, 12);
    ASSERT_TRUE(f.store->thread);
    EXPECT_EQ(f.store->thread->state, threads::Load::Loading);
    EXPECT_TRUE(f.store->thread->summary) << "the known summary is shown at once";
    expect_frame(f.sent(), "messages { conversation_id: 70 thread_id: 12 }");
    // Other messages are left out, repeats go, the page is sorted; an unread thread moves its cursor.
    f.answer(page_of({{15, 12}, {12, 0}, {13, 12}, {15, 12}, {14, 99}}));
    EXPECT_EQ(ids(f.store->thread->messages), (std::vector<std::int64_t>{12, 13, 15}));
    EXPECT_EQ(f.store->thread->state, threads::Load::Ready);
    expect_frame(f.sent(), "thread_edit { conversation_id: 70 root_id: 12 read_message_id: 15 }");
    QSignalSpy failures(f.store.get(), &Store::failure);
    f.fail("timeout");
    EXPECT_EQ(failures.count(), 0) << "moving the read cursor fails silently";

    // A failed reload keeps what is shown; a failed first load shows the failure.
    f.store->load_thread();
    f.fail("timeout");
    EXPECT_EQ(f.store->thread->state, threads::Load::Ready);
    EXPECT_EQ(f.store->thread->messages.size(), 3u);
    f.store->open_thread(70, 20);
    f.answer("typing { }");
    EXPECT_EQ(f.store->thread->state, threads::Load::Failed);

    // An answer for a thread no longer open is dropped.
    f.store->open_thread(70, 21);
    auto late = std::move(f.core().requests.back());
    f.core().requests.pop_back();
    f.store->open_thread(70, 22);
    v1::ServerFrame frame;
    *frame.mutable_response() = response(page_of({{21, 0}}));
    late.done(wemb_proto::encode(frame));
    settle();
    EXPECT_TRUE(f.store->thread->messages.empty());
    EXPECT_EQ(f.store->thread->root, 22);
}

TEST(StoreThreads, ListsCreatingAndEditing) {
    Ops f;
    f.store->open_thread(70, 12);
    f.core().requests.clear();
    f.store->load_threads(70, false);
    EXPECT_FALSE(f.store->thread) << "listing closes the open thread";
    expect_frame(f.sent(), "threads { conversation_id: 70 }");
    f.answer(R"(threads { threads { conversation_id: 70 root_id: 12 title: "План" following: true }
                          threads { conversation_id: 70 root_id: 30 title: "Без корня" }
                messages { id: 12 conversation_id: 70 sender_id: 2 text: "корень" } })");
    ASSERT_EQ(f.store->thread_list->items.size(), 2u);
    EXPECT_EQ(f.store->thread_list->state, threads::Load::Ready);
    EXPECT_TRUE(f.store->thread_list->items[0].second);
    EXPECT_FALSE(f.store->thread_list->items[1].second);
    EXPECT_TRUE(f.store->thread_summaries.contains(30));

    // The same list again keeps its items while it loads; its failure keeps them too.
    f.store->load_threads(70, false);
    EXPECT_EQ(f.store->thread_list->state, threads::Load::Ready);
    f.fail("timeout");
    EXPECT_EQ(f.store->thread_list->items.size(), 2u);
    // The archived list is another list: its first failure shows.
    f.store->load_threads(70, true);
    expect_frame(f.sent(), "threads { conversation_id: 70 archived: true }");
    EXPECT_TRUE(f.store->thread_list->items.empty());
    f.fail("timeout");
    EXPECT_EQ(f.store->thread_list->state, threads::Load::Failed);
    // An answer after the list moved on records its summaries only.
    f.store->load_threads(70, false);
    auto late = std::move(f.core().requests.back());
    f.core().requests.pop_back();
    f.store->load_threads(71, false);
    v1::ServerFrame frame;
    *frame.mutable_response() = response("threads { threads { conversation_id: 70 root_id: 40 } }");
    late.done(wemb_proto::encode(frame));
    settle();
    EXPECT_TRUE(f.store->thread_summaries.contains(40));
    EXPECT_TRUE(f.store->thread_list->items.empty());

    // Creating opens the new thread; a refusal carries the server's words.
    auto made = hold(f.store->create_thread(70, 50, QStringLiteral("Обсуждение")));
    expect_frame(f.sent(), R"(thread_create { conversation_id: 70 message_id: 50 title: "Обсуждение" })");
    f.answer(R"(thread_create { conversation_id: 70 root_id: 50 title: "Обсуждение" })");
    EXPECT_TRUE(**made);
    ASSERT_TRUE(f.store->thread);
    EXPECT_EQ(f.store->thread->root, 50);
    EXPECT_TRUE(f.store->thread->summary);
    expect_frame(f.sent(), "messages { conversation_id: 70 thread_id: 50 }");
    f.core().requests.clear();
    for (auto [answer, text] : std::vector<std::pair<std::function<void()>, QString>>{
             {[&] { f.refuse("Ветка уже есть"); }, "Ветка уже есть"},
             {[&] { f.answer("typing { }"); }, "Не удалось создать ветку"},
             {[&] { f.fail("timeout"); }, "Не удалось создать ветку"}}) {
        made = hold(f.store->create_thread(70, 51, QStringLiteral("x")));
        answer();
        EXPECT_EQ((**made).error(), text);
    }

    // An edit changes nothing until the server's summary arrives; its failure is told.
    QSignalSpy failures(f.store.get(), &Store::failure);
    v1::ThreadEditRequest change;
    change.set_following(false);
    f.store->edit_thread(70, 50, change);
    expect_frame(f.sent(), "thread_edit { conversation_id: 70 root_id: 50 following: false }");
    f.answer(
        R"(thread_edit { conversation_id: 70 root_id: 50 title: "Обсуждение" following: false unread_count: 3 })");
    EXPECT_EQ(f.store->thread->summary->unread, 3u);
    EXPECT_EQ(f.store->thread_summaries.at(50).unread, 3u);
    f.store->edit_thread(70, 50, change);
    f.answer("typing { }");
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures[0][0].toString(), "Не удалось изменить ветку");

    // The summary under a root: the store's map wins; a message inside a thread has none.
    Message root;
    root.id = 50;
    EXPECT_EQ(f.store->thread_of(root)->unread, 3u);
    root.thread_id = 12;
    EXPECT_FALSE(f.store->thread_of(root));
}

TEST(StorePins, TheBarFollowsTheOpenChatsRow) {
    Ops f;
    auto row = [](int count, int top) {
        return chat_row(
            70, "Клуб", 0,
            {{"pinned_count", count}, {"pinned", {{"id", std::to_string(top)}, {"text", "первое"}}}});
    };
    f.batch({{"connection", connected(1)}, {"conversations", {Json{{"reset", {row(3, 42)}}}}}});
    f.core().requests.clear();
    f.store->open(70);
    ASSERT_TRUE(f.store->pins);
    ASSERT_EQ(f.store->pins->list.size(), 1u) << "the row's pin is shown at once";
    EXPECT_EQ(f.store->pins->list[0].id, 42);
    auto pinned = std::find_if(f.core().requests.begin(), f.core().requests.end(),
                               [](const auto &r) { return r.frame.has_pinned_messages(); });
    ASSERT_NE(pinned, f.core().requests.end());
    expect_frame(pinned->frame, "pinned_messages { conversation_id: 70 }");
    f.core().requests.clear();
    f.store->follow_pins();
    EXPECT_TRUE(f.core().requests.empty()) << "an unchanged row asks nothing";

    // A new pin asks again; the labels of the answer.
    f.store->pins->shown = 1;
    f.batch({{"conversations", {Json{{"update", {{"index", 0}, {"row", row(4, 43)}}}}}}});
    std::erase_if(f.core().requests, [](const auto &r) { return !r.frame.has_pinned_messages(); });
    ASSERT_EQ(f.core().requests.size(), 1u);
    EXPECT_EQ(f.store->pins->list.size(), 1u) << "the old list stays until the answer";
    f.answer(R"(pinned_messages {
        messages { id: 43 text: "Очень длинный текст закреплённого сообщения остаётся целым" }
        messages { id: 44 media { kind: "voice" } }
        messages { id: 45 media { kind: "video" round: true } }
        messages { id: 46 poll { } }
        messages { id: 47 }
        messages { id: 48 media { kind: "photo" } }
        messages { id: 49 media { kind: "document" } }
        only_me: 44 })");
    std::vector<std::pair<QString, bool>> labels;
    for (const auto &p : f.store->pins->list)
        labels.emplace_back(p.text, p.only_me);
    EXPECT_EQ(labels, (std::vector<std::pair<QString, bool>>{
                          {"Очень длинный текст закреплённого сообщения остаётся целым", false},
                          {"Голосовое сообщение", true},
                          {"Видеосообщение", false},
                          {"Опрос", false},
                          {"Сообщение", false},
                          {"Фото", false},
                          {"Файл", false}}));
    EXPECT_EQ(f.store->pins->shown, 1u);
    f.store->pins->shown = 4;
    f.batch({{"conversations", {Json{{"update", {{"index", 0}, {"row", row(2, 43)}}}}}}});
    std::erase_if(f.core().requests, [](const auto &r) { return !r.frame.has_pinned_messages(); });
    f.answer("pinned_messages { messages { id: 43 } messages { id: 50 } }");
    EXPECT_EQ(f.store->pins->shown, 0u) << "past the end of a shorter list";

    f.batch({{"conversations", {Json{{"update", {{"index", 0}, {"row", row(0, 0)}}}}}}});
    EXPECT_FALSE(f.store->pins) << "the last pin gone";
}

TEST(StoreShared, PagesOfOneCategory) {
    Ops f;
    f.store->load_shared(70, "files", true);
    ASSERT_TRUE(f.store->shared);
    EXPECT_TRUE(f.core().requests.empty()) << "more without a state only installs it";
    f.store->load_shared(70, "files", false);
    expect_frame(f.sent(), R"(media { conversation_id: 70 category: "files" })");
    EXPECT_TRUE(f.store->shared->loading);
    f.store->load_shared(70, "files", true);
    EXPECT_EQ(f.core().requests.size(), 1u) << "no more while a page loads";
    f.answer(
        R"(media { messages { id: 1 conversation_id: 70 } messages { id: 2 conversation_id: 70 } next_cursor: "c1" })");
    EXPECT_EQ(ids(f.store->shared->items), (std::vector<std::int64_t>{1, 2}));
    EXPECT_FALSE(f.store->shared->loading);

    f.store->load_shared(70, "files", true);
    expect_frame(f.sent(), R"(media { conversation_id: 70 category: "files" cursor: "c1" })");
    f.fail("timeout");
    EXPECT_TRUE(f.store->shared->failed);
    EXPECT_EQ(f.store->shared->cursor, "c1");
    f.store->load_shared(70, "files", true);
    expect_frame(f.sent(), R"(media { conversation_id: 70 category: "files" cursor: "c1" })");
    EXPECT_FALSE(f.store->shared->failed);
    f.answer(R"(media { messages { id: 3 conversation_id: 70 } })");
    EXPECT_EQ(ids(f.store->shared->items), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_FALSE(f.store->shared->cursor);
    f.store->load_shared(70, "files", true);
    EXPECT_TRUE(f.core().requests.empty()) << "after the last page";

    // The first page again keeps the items until the answer; an older page's late answer is dropped.
    f.store->load_shared(70, "files", false);
    auto late = std::move(f.core().requests.back());
    f.core().requests.pop_back();
    f.store->load_shared(70, "files", false);
    EXPECT_EQ(f.store->shared->items.size(), 3u);
    f.answer(R"(media { messages { id: 9 conversation_id: 70 } })");
    v1::ServerFrame frame;
    *frame.mutable_response() = response(R"(media { messages { id: 8 conversation_id: 70 } })");
    late.done(wemb_proto::encode(frame));
    settle();
    EXPECT_EQ(ids(f.store->shared->items), (std::vector<std::int64_t>{9}));

    f.store->load_shared(70, "voice", false);
    EXPECT_TRUE(f.store->shared->items.empty()) << "another category starts empty";
    expect_frame(f.sent(), R"(media { conversation_id: 70 category: "voice" })");
}

TEST(StoreShared, ThePreviewOfFourCategories) {
    Ops f;
    f.store->load_preview(70);
    ASSERT_EQ(f.core().requests.size(), 4u);
    const std::vector<std::string> categories = {"media", "files", "voice", "links"};
    for (std::size_t i = 0; i < 4; ++i)
        expect_frame(f.core().requests[i].frame,
                     "media { conversation_id: 70 category: \"" + categories[i] + "\" }");
    f.answer("media { }"); // links: nothing
    f.fail("timeout");     // voice
    f.answer(R"(media { messages { id: 20 conversation_id: 70 } messages { id: 21 conversation_id: 70 } })");
    std::string media = "media { ";
    for (int id = 1; id <= 10; ++id)
        media += "messages { id: " + std::to_string(id) + " conversation_id: 70 } ";
    f.answer(media + "}");
    EXPECT_EQ(ids(f.store->preview->media), (std::vector<std::int64_t>{1, 2, 3, 4}));
    ASSERT_EQ(f.store->preview->others.size(), 1u);
    EXPECT_EQ(f.store->preview->others[0].first, "files");
    EXPECT_EQ(f.store->preview->others[0].second.id, 20);
    EXPECT_EQ(f.store->preview->done, (std::vector<std::string>{"links", "voice", "files", "media"}));

    f.store->load_preview(70);
    auto late = std::move(f.core().requests.front());
    f.core().requests.pop_front();
    f.store->load_preview(71);
    v1::ServerFrame frame;
    *frame.mutable_response() = response(R"(media { messages { id: 1 conversation_id: 70 } })");
    late.done(wemb_proto::encode(frame));
    settle();
    EXPECT_TRUE(f.store->preview->media.empty()) << "another chat's answer is dropped";
    EXPECT_TRUE(f.store->preview->done.empty());
}

// A new or changed message of the chat asks for the preview again once the changes settle, the preview
// shown staying until each answer replaces its part (a failed one keeps it); reads and reactions and
// another chat's changes ask nothing.
TEST(StoreShared, ThePreviewFollowsTheChatsNewMessages) {
    using namespace std::chrono_literals;
    Ops f;
    f.store->load_preview(70);
    f.answer("media { }");                                            // links
    f.answer("media { }");                                            // voice
    f.answer(R"(media { messages { id: 20 conversation_id: 70 } })"); // files
    f.answer(R"(media { messages { id: 1 conversation_id: 70 } })");  // media
    ASSERT_TRUE(f.core().requests.empty());

    auto change = [&](std::int64_t chat, const char *event) {
        v1::ServerFrame frame;
        frame.mutable_changed()->set_conversation_id(chat);
        frame.mutable_changed()->set_event(event);
        ASSERT_TRUE(f.store->apply_frame(frame, f.store->generation));
        settle();
    };
    change(70, "read");
    change(70, "reaction");
    change(71, "message");
    f.clock->advance(1s);
    EXPECT_TRUE(f.core().requests.empty());

    change(70, "message");
    f.clock->advance(200ms);
    change(70, "edited");
    EXPECT_TRUE(f.core().requests.empty()) << "the changes are still coming";
    f.clock->advance(200ms);
    ASSERT_EQ(f.core().requests.size(), 4u) << "one preview for both changes";
    EXPECT_EQ(ids(f.store->preview->media), (std::vector<std::int64_t>{1})) << "shown until answered";
    f.fail("timeout");                                                // links
    f.answer(R"(media { messages { id: 30 conversation_id: 70 } })"); // voice
    f.answer("media { }");                                            // files
    f.answer(R"(media { messages { id: 2 conversation_id: 70 } messages { id: 1 conversation_id: 70 } })");
    EXPECT_EQ(ids(f.store->preview->media), (std::vector<std::int64_t>{2, 1}));
    ASSERT_EQ(f.store->preview->others.size(), 1u) << "the file went, the voice message came";
    EXPECT_EQ(f.store->preview->others[0].first, "voice");
    EXPECT_EQ(f.store->preview->done.size(), 4u);
}

} // namespace
} // namespace wemb::store
