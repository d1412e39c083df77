// Applying change batches to the lists, and the list models' row operations that follow them.
#include "model/lists.hpp"
#include "model/lists_model.hpp"
#include "model/tests/store_support.hpp"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <unordered_map>

namespace wemb::store {
namespace {

using testing::chat_row;
using testing::message_row;

Json ops(std::initializer_list<Json> records) {
    return Json(records);
}
Json insert(std::uint64_t index, Json row) {
    return Json{{"insert", {{"index", index}, {"row", std::move(row)}}}};
}

TEST(ApplySection, OpRecords) {
    std::vector<Chat> list;
    auto changes =
        apply(list, ops({Json{{"reset", {chat_row(1, "a"), chat_row(2, "b"), Json{{"bad", 1}}}}}}), chat);
    EXPECT_EQ(changes, (std::vector<ListChange>{Reset{2}}));
    changes =
        apply(list, ops({Json{{"reset", {chat_row(1, "a"), chat_row(2, "b"), chat_row(3, "c")}}}}), chat);
    ASSERT_EQ(list.size(), 3u);

    struct Case {
        const char *what;
        Json section;
        std::vector<ListChange> changes;
        std::size_t size;
    };
    const Case cases[] = {
        {"insert beyond the end appends", ops({insert(99, chat_row(9, "z"))}), {Splice{3, 3, 1}}, 4},
        {"update beyond the end", ops({Json{{"update", {{"index", 3}, {"row", chat_row(9, "z")}}}}}), {}, 3},
        {"remove beyond the end", ops({Json{{"remove", {{"index", 3}}}}}), {}, 3},
        {"insert and remove is an insert",
         ops({Json{{"insert", {{"index", 0}, {"row", chat_row(9, "z")}}}, {"remove", {{"index", 0}}}}}),
         {Splice{0, 0, 1}},
         4},
        {"a reset that is not an array", ops({Json{{"reset", 5}}}), {}, 3},
        {"a row that does not convert", ops({insert(0, Json{{"conversation", {{"name", "x"}}}})}), {}, 3},
        {"update and remove",
         ops({Json{{"update", {{"index", 1}, {"row", chat_row(8, "y")}}}},
              Json{{"remove", {{"index", "x"}}}}}),
         {Splice{1, 2, 1}, Splice{0, 1, 0}},
         2},
        {"not an array", Json::object(), {}, 3},
    };
    for (const auto &c : cases) {
        auto copy = list;
        EXPECT_EQ(apply(copy, c.section, chat), c.changes) << c.what;
        EXPECT_EQ(copy.size(), c.size) << c.what;
    }
}

TEST(ListsApply, NoticesRailFoldersHistoryAndSession) {
    Lists lists;
    const Json first = {{"conversations", {Json{{"reset", {chat_row(1, "a"), chat_row(2, "b", 1)}}}}}};
    lists.apply(first);
    EXPECT_EQ(lists.chats.size(), 2u);
    EXPECT_TRUE(lists.notices.empty()) << "the first filling raises no notice";
    lists.apply({{"conversations", {Json{{"reset", {chat_row(1, "a", 2), chat_row(2, "b", 1)}}}}}});
    ASSERT_EQ(lists.notices.size(), 1u);
    EXPECT_EQ(lists.notices[0].chat, 1);
    lists.notices.clear();
    lists.connection.user_id = 9;
    lists.apply(
        {{"conversations",
          {Json{{"reset",
                 {chat_row(1, "a", 3, {{"last_sender_id", "9"}}), chat_row(2, "b", 2, {{"is_muted", true}}),
                  chat_row(3, "g", 1,
                           {{"kind", "group"}, {"last_sender_name", "Ann"}, {"last_text", "hi"}})}}}}}});
    ASSERT_EQ(lists.notices.size(), 1u) << "mine and muted chats are quiet";
    EXPECT_EQ(lists.notices[0], (Notice{"g", "Ann: hi", 3}));

    lists.apply({{"spaces", {{{"id", 1}}}}});
    EXPECT_EQ(lists.spaces.size(), 1u);
    lists.apply(Json::object());
    EXPECT_EQ(lists.spaces.size(), 1u) << "a batch without spaces keeps the rail";
    lists.apply(
        {{"spaces", Json::array()}, {"folders", {{{"id", 4}, {"title", "F"}}, {{"title", "no id"}}}}});
    EXPECT_TRUE(lists.spaces.empty());
    EXPECT_EQ(lists.folders.size(), 1u);
    // A server's thousand folders of a thousand chats each: as many as a reader may make.
    Json many = Json::array();
    for (int i = 1; i <= 1000; ++i) {
        Json chats = Json::array();
        for (int c = 1; c <= 1000; ++c)
            chats.push_back(std::to_string(c));
        many.push_back({{"id", std::to_string(i)}, {"name", "F"}, {"conversation_ids", chats}});
    }
    lists.apply({{"folders", many}});
    ASSERT_EQ(lists.folders.size(), 10u);
    EXPECT_EQ(lists.folders.back().id, 10);
    EXPECT_EQ(lists.folders.front().conversation_ids.size(), 100u);

    lists.apply({{"cursor", "kept"}});
    EXPECT_TRUE(lists.has_older);
    lists.apply(Json::array());
    EXPECT_FALSE(lists.has_older) << "a batch that is not an object ends paging";

    auto timeline = lists.apply(
        {{"history", {{"conversation_id", "5"}, {"messages", {Json{{"reset", {message_row(1, 2)}}}}}}}});
    EXPECT_EQ(timeline, (std::vector<ListChange>{Reset{0}, Reset{1}}));
    timeline =
        lists.apply({{"history",
                      {{"conversation_id", "5"},
                       {"messages", {insert(1, message_row(2, 2)), insert(0, Json{{"text", "x"}})}}}}});
    EXPECT_EQ(timeline, (std::vector<ListChange>{Splice{1, 1, 1}}));
    timeline = lists.apply({{"history", {{"conversation_id", "6"}, {"messages", Json::array()}}}});
    EXPECT_EQ(timeline, (std::vector<ListChange>{Reset{0}}));
    EXPECT_TRUE(lists.messages.empty());

    Json session_values = {{"user_id", "9"},
                           {"features", {"x", 5}},
                           {"presence_visible", true},
                           {"message_privacy", "friends"},
                           {"group_privacy", ""}};
    const Json session = {{"connection", {{"state", "connected"}, {"session", session_values}}}};
    lists.apply(session);
    EXPECT_EQ(lists.connection.features, std::vector<std::string>{"x"});
    EXPECT_EQ(lists.privacy.presence, true);
    EXPECT_FALSE(lists.privacy.messages) << "without the feature the messages value stays absent";
    EXPECT_FALSE(lists.privacy.groups);
    lists.privacy.presence = false; // changed here, not yet by the session
    lists.apply(session);
    EXPECT_EQ(lists.privacy.presence, false) << "the same values from the session keep a local change";
    EXPECT_EQ(lists.connection.state, "connected");
}

// A history that names another chat before the core read its rows keeps the rows shown while that chat
// has a last message to bring; a chat without one, or the rows themselves, switch at once.
TEST(ListsApply, AHistoryNamedBeforeItsRowsKeepsTheRowsShown) {
    const Json with_last = chat_row(2, "b", 0, {{"last_id", "9"}});
    struct Case {
        const char *name;
        Json chat;
        Json messages;
        std::optional<std::int64_t> shown; // the history's chat after it
        std::vector<std::int64_t> ids;
    };
    for (const Case &c :
         std::vector<Case>{{"no records", with_last, Json::array(), 1, {1}},
                           {"a reset to nothing", with_last, ops({Json{{"reset", Json::array()}}}), 1, {1}},
                           {"no last message", chat_row(2, "b"), Json::array(), 2, {}},
                           {"its rows", with_last, ops({Json{{"reset", {message_row(9, 3)}}}}), 2, {9}}}) {
        SCOPED_TRACE(c.name);
        Lists lists;
        lists.apply({{"conversations", {Json{{"reset", {chat_row(1, "a"), c.chat}}}}}});
        lists.apply(
            {{"history", {{"conversation_id", "1"}, {"messages", {Json{{"reset", {message_row(1, 3)}}}}}}}});
        const auto timeline =
            lists.apply({{"history", {{"conversation_id", "2"}, {"messages", c.messages}}}});
        EXPECT_EQ(lists.history_chat, c.shown);
        EXPECT_EQ(lists.early_history, c.shown == 1 ? std::optional<std::int64_t>(2) : std::nullopt);
        EXPECT_EQ(timeline.empty(), c.shown == 1);
        std::vector<std::int64_t> ids;
        for (const auto &m : lists.messages)
            ids.push_back(m.id);
        EXPECT_EQ(ids, c.ids);
    }
}

// Rows converted where a batch is read are the rows its records give; they serve only that batch.
TEST(ListsApply, ReadyHistoryRowsServeTheirOwnBatchOnly) {
    auto history = [](std::initializer_list<Json> rows, Json more = Json::array()) {
        Json messages = ops({Json{{"reset", rows}}});
        for (auto &op : more)
            messages.push_back(op);
        return Json{{"history", {{"conversation_id", "5"}, {"messages", messages}}}};
    };
    Json reply = message_row(3, 2);
    reply["text"] = "**жирный** ответ";
    reply["reply_preview"] = {{"id", "1"}, {"sender_name", "Аня"}, {"text", "вопрос"}};
    // A long run after the last reset, applied in one go: rows that convert, a record that gives none,
    // an update past the end and one in place, and a removal between them.
    Json more = Json::array({Json{{"reset", {message_row(4, 2)}}}, insert(0, message_row(5, 2))});
    for (int i = 0; i < int(kSplicedOps); ++i)
        more.push_back(insert(std::uint64_t(i), message_row(10 + i, 2)));
    more.push_back(insert(0, Json{{"no", "id"}}));
    more.push_back(Json{{"update", {{"index", 999}, {"row", message_row(40, 2)}}}});
    more.push_back(Json{{"remove", {{"index", 1}}}});
    more.push_back(Json{{"update", {{"index", 2}, {"row", message_row(41, 2)}}}});
    const Json batch = history({message_row(1, 2), Json{{"no", "id"}}, reply}, more);

    EXPECT_TRUE(Batch::prepared(batch).history.empty()) << "short histories are converted where shown";
    Lists converted;
    const auto expected = converted.apply(batch);
    Batch ready = Batch::prepared(batch, 1);
    ASSERT_EQ(ready.history.size(), 3u) << "two resets and the long run";
    EXPECT_EQ(ready.history[0].rows.size(), 2u) << "a record without an id gives no row";
    EXPECT_EQ(ready.history[2].rows.size(), kSplicedOps + 3) << "one per record that gives a row";
    Lists taken;
    EXPECT_EQ(taken.apply(ready.json, &ready.history), expected);
    EXPECT_EQ(taken.messages, converted.messages);
    EXPECT_EQ(ready.history[0].from, nullptr) << "each ready reset is taken once";

    // Another batch's ready rows do not stand in for this one's records, even when they match.
    Batch other = Batch::prepared(history({message_row(9, 2)}), 1);
    Lists stranger;
    stranger.apply(batch, &other.history);
    EXPECT_EQ(stranger.messages, converted.messages);
    EXPECT_EQ(other.history[0].rows.size(), 1u);

    // A long reset is read in stretches side by side: the rows come in order, records that give none
    // (here at a stretch's first and last place) dropped wherever they fall.
    Json rows = Json::array();
    for (int i = 0; i < 9001; ++i)
        rows.push_back(i == 0 || i == 2249 || i == 4500 || i == 9000 ? Json{{"no", "id"}}
                                                                     : message_row(i, 2));
    const Json long_batch =
        Json{{"history", {{"conversation_id", "5"}, {"messages", ops({Json{{"reset", rows}}})}}}};
    Lists one_by_one;
    one_by_one.apply(long_batch);
    Batch long_ready = Batch::prepared(long_batch);
    ASSERT_EQ(long_ready.history.size(), 1u);
    EXPECT_EQ(long_ready.history[0].rows.size(), 8997u);
    Lists read;
    read.apply(long_ready.json, &long_ready.history);
    EXPECT_EQ(read.messages, one_by_one.messages);
}

// The chat list's and the archive's rows converted where the batch is read: the same lists and the same
// news as rows converted on the UI thread, the reset's rows taken once.
TEST(ListsApply, ReadyChatRowsServeTheListAndTheArchive) {
    Json run = Json::array();
    for (int i = 0; i < int(kSplicedOps) + 2; ++i)
        run.push_back(insert(0, chat_row(100 + i, "новый", i % 3)));
    run.push_back(Json{{"update", {{"index", 0}, {"row", chat_row(1, "a", 5)}}}});
    // Records the run reads ahead without a row, or past the end, keep the rest in step.
    run.push_back(Json{{"remove", {{"index", 2}}}});
    run.push_back(Json{{"update", {{"index", 9999}, {"row", chat_row(7, "x", 1)}}}});
    run.push_back(Json(5));
    run.push_back(insert(1, chat_row(8, "после", 2)));
    const Json first{{"conversations", ops({Json{{"reset", {chat_row(1, "a"), chat_row(2, "b")}}}})},
                     {"archived", ops({Json{{"reset", {chat_row(3, "c", 1)}}}})}};
    const Json later{{"conversations", run}};

    Lists converted;
    converted.apply(first);
    converted.apply(later);
    Batch ready_first = Batch::prepared(first, 1), ready_later = Batch::prepared(later, 1);
    ASSERT_EQ(ready_first.chats.size(), 2u) << "the list's reset and the archive's";
    ASSERT_EQ(ready_later.chats.size(), 1u);
    EXPECT_EQ(ready_later.chats[0].ops.size(), run.size());
    Lists taken;
    taken.apply(ready_first.json, nullptr, &ready_first.chats);
    EXPECT_EQ(ready_first.chats[0].from, nullptr) << "each ready reset is taken once";
    taken.apply(ready_later.json, nullptr, &ready_later.chats);
    EXPECT_EQ(taken.chats, converted.chats);
    EXPECT_EQ(taken.archived, converted.archived);
    ASSERT_EQ(taken.notices.size(), converted.notices.size());
    EXPECT_FALSE(taken.notices.empty()) << "the new chats with unread messages and the one updated";
    for (std::size_t i = 0; i < taken.notices.size(); ++i)
        EXPECT_EQ(taken.notices[i].chat, converted.notices[i].chat);
}

// The unread total and the news a batch raises are kept from what it changed: after every kind of batch,
// short or long, converted where applied or ahead, they are what a count over the list and a comparison
// of each chat's unread count with the one it had before give.
TEST(ListsApply, TheUnreadTotalAndNewsAreWhatAFreshCountGives) {
    const auto row = [](std::int64_t id, std::int64_t unread, Json extra = Json::object()) {
        return chat_row(id, "c" + std::to_string(id), unread, std::move(extra));
    };
    const auto update = [](std::size_t index, Json r) {
        return Json{{"update", {{"index", index}, {"row", std::move(r)}}}};
    };
    const auto remove = [](std::size_t index) { return Json{{"remove", {{"index", index}}}}; };
    // Read chats added at the end, enough to make the records a long run when `pad` asks for it.
    const auto padded = [&](std::vector<Json> records, bool pad) {
        Json out(std::move(records));
        if (pad)
            for (std::size_t i = 0; i <= kSplicedOps; ++i)
                out.push_back(insert(1000, row(std::int64_t(800 + i), 0)));
        return out;
    };
    struct Case {
        const char *what;
        std::function<Json(bool)> batch;
    };
    const Case cases[] = {
        {"unread chats removed",
         [&](bool pad) {
             return Json{{"conversations", padded({remove(1), remove(1)}, pad)}};
         }},
        {"unread chats moved to the archive",
         [&](bool pad) {
             return Json{{"conversations", padded({remove(0), remove(2)}, pad)},
                         {"archived", Json::array({insert(0, row(1, 2)), insert(0, row(4, 1))})}};
         }},
        {"unread counts raised, lowered and muted",
         [&](bool pad) {
             return Json{{"conversations",
                          padded({update(0, row(1, 7)), update(1, row(2, 0)),
                                  update(2, row(3, 9, {{"is_muted", true}})),
                                  update(3, row(4, 4, {{"last_sender_id", "9"}})), update(5, row(6, -1))},
                                 pad)}};
         }},
        {"a chat inserted and removed again",
         [&](bool pad) {
             return Json{
                 {"conversations", padded({insert(1, row(50, 3)), remove(1), insert(0, row(51, 2))}, pad)}};
         }},
        {"a chat updated twice and another inserted and updated",
         [&](bool pad) {
             return Json{
                 {"conversations", padded({update(0, row(1, 1)), update(0, row(1, 6)), insert(2, row(52, 1)),
                                           update(2, row(52, 4)), update(2, row(52, 0))},
                                          pad)}};
         }},
        {"an unread chat removed and inserted again with more",
         [&](bool pad) {
             return Json{{"conversations", padded({remove(0), insert(3, row(1, 5))}, pad)}};
         }},
        {"a reset and changes after it",
         [&](bool pad) {
             Json section =
                 Json::array({Json{{"reset", Json::array({row(1, 2), row(2, 1), row(60, 3), row(61, 0)})}}});
             for (auto &r : padded({update(0, row(1, 4)), remove(1), insert(0, row(62, 1))}, pad))
                 section.push_back(std::move(r));
             return Json{{"conversations", section}};
         }},
        {"a reset over counts below one, the same count and a muted count",
         [&](bool pad) {
             Json section = Json::array(
                 {Json{{"reset", Json::array({row(6, 1), row(4, 2), row(3, 1), row(5, 5), row(2, 4)})}}});
             for (auto &r : padded({}, pad))
                 section.push_back(std::move(r));
             return Json{{"conversations", section}};
         }},
    };
    const std::vector<Json> start{row(1, 2), row(2, 3), row(3, 1), row(4, 0), row(5, 5, {{"is_muted", true}}),
                                  row(6, -3)};
    for (const Case &c : cases)
        for (const bool pad : {false, true})
            for (const bool ahead : {false, true}) {
                Lists lists;
                lists.connection.user_id = 9;
                lists.apply({{"conversations", ops({Json{{"reset", Json(start)}}})}});
                std::unordered_map<std::int64_t, std::int64_t> before;
                for (const Chat &chat : lists.chats)
                    before.emplace(chat.id, chat.unread);
                const Json batch = c.batch(pad);
                if (ahead) {
                    Batch ready = Batch::prepared(batch, 1);
                    lists.apply(ready.json, nullptr, &ready.chats);
                } else {
                    lists.apply(batch);
                }
                const std::string where =
                    std::string(c.what) + (pad ? ", long" : "") + (ahead ? ", ahead" : "");
                std::int64_t total = 0;
                std::vector<std::int64_t> news;
                for (const Chat &chat : lists.chats) {
                    if (chat.is_muted || chat.unread < 1)
                        continue;
                    total += chat.unread;
                    const auto old = before.find(chat.id);
                    if ((old == before.end() || chat.unread > old->second) && chat.last_sender_id != 9)
                        news.push_back(chat.id);
                }
                EXPECT_EQ(lists.unread_total(), total) << where;
                std::vector<std::int64_t> told;
                for (const Notice &n : lists.notices)
                    told.push_back(n.chat);
                EXPECT_EQ(told, news) << where;
            }
}

TEST(ListsRows, TimelineRowsPendingPreviewAlbumsAndCopies) {
    Lists lists;
    lists.connection.user_id = 3;
    lists.history_chat = 5;
    for (int i = 0; i < 5; ++i)
        lists.messages.push_back(*message(message_row(i + 1, 2)));
    lists.queue.push_back(*queued(Json{{"key", "a"}, {"conversation_id", 5}, {"status", "failed"}}));
    lists.queue.push_back(
        *queued(Json{{"key", "b"}, {"conversation_id", 5}, {"request", {{"send", {{"thread_id", 7}}}}}}));
    lists.queue.push_back(*queued(Json{{"key", "c"}, {"conversation_id", 6}}));
    EXPECT_EQ(lists.row(4)->id, 5);
    auto pending = lists.row(5);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->key, "a");
    EXPECT_EQ(pending->sender_id, 3);
    EXPECT_EQ(pending->delivery, Delivery::Failed);
    EXPECT_FALSE(lists.row(6));

    Message album = lists.messages[0];
    album.album_id = 9;
    lists.messages[2].album_id = 9;
    EXPECT_EQ(Lists::together(lists.messages, album), (std::vector<std::int64_t>{3}));
    EXPECT_EQ(Lists::together(lists.messages, lists.messages[1]), std::vector<std::int64_t>{2});

    Message m;
    EXPECT_EQ(Lists::copied(m), "");
    m.photo = Photo{};
    EXPECT_EQ(Lists::copied(m), "Фото");
    m.photo.reset();
    m.file_card = FileCard{};
    m.file_card->kind = FileKind::VideoMessage;
    EXPECT_EQ(Lists::copied(m), "Видеосообщение");
    m.text = "t";
    EXPECT_EQ(Lists::copied(m), "t");
}

// Records the row operations a model reports.
struct Operations : QObject {
    std::vector<std::string> seen;
    explicit Operations(QAbstractItemModel &model) {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, this,
                         [this](const QModelIndex &, int a, int b) {
                             seen.push_back("insert " + std::to_string(a) + "-" + std::to_string(b));
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, this,
                         [this](const QModelIndex &, int a, int b) {
                             seen.push_back("remove " + std::to_string(a) + "-" + std::to_string(b));
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, this,
                         [this](const QModelIndex &a, const QModelIndex &b) {
                             seen.push_back("change " + std::to_string(a.row()) + "-" +
                                            std::to_string(b.row()));
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, this, [this] { seen.push_back("reset"); });
    }
};

// The chat list and a history watched as the store watches them, each model checked by Qt's tester and
// its row operations recorded.
struct Watched {
    Lists lists;
    RowsModel chats{{{Qt::UserRole, "id"}},
                    [this] { return lists.chats.size(); },
                    [this](std::size_t row, int role) {
                        return role == Qt::UserRole ? QVariant::fromValue<qint64>(lists.chats[row].id)
                                                    : QVariant();
                    }};
    TimelineModel timeline{{{Qt::UserRole, "id"}}, [this](std::size_t row, int role) {
                               auto m = lists.row(row);
                               return m && role == Qt::UserRole ? QVariant::fromValue<qint64>(m->id)
                                                                : QVariant();
                           }};
    Operations chat_ops{chats}, timeline_ops{timeline};
    QAbstractItemModelTester check_chats{&chats, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QAbstractItemModelTester check_timeline{&timeline, QAbstractItemModelTester::FailureReportingMode::Fatal};
    Watched() {
        lists.watchers.chats = &chats;
        lists.watchers.messages = &timeline;
    }
};

TEST(ListModels, RowOperationsFollowTheChanges) {
    testing::app();
    Watched watched;
    auto &lists = watched.lists;
    auto &chats = watched.chats;
    auto &timeline = watched.timeline;
    auto &chat_ops = watched.chat_ops;
    auto &timeline_ops = watched.timeline_ops;

    lists.apply({{"conversations", {Json{{"reset", {chat_row(1, "a"), chat_row(2, "b")}}}}}});
    lists.apply({{"conversations",
                  {insert(1, chat_row(3, "c")), Json{{"update", {{"index", 0}, {"row", chat_row(1, "A")}}}},
                   Json{{"remove", {{"index", 2}}}}}}});
    EXPECT_EQ(chat_ops.seen, (std::vector<std::string>{"reset", "insert 1-1", "change 0-0", "remove 2-2"}));
    EXPECT_EQ(chats.rowCount(), 2);

    lists.apply(
        {{"history", {{"conversation_id", 5}, {"messages", {Json{{"reset", {message_row(1, 2)}}}}}}}});
    timeline_ops.seen.clear();
    lists.apply({{"history", {{"conversation_id", 5}, {"messages", {insert(1, message_row(2, 2))}}}}});
    EXPECT_EQ(timeline_ops.seen, std::vector<std::string>{"insert 1-1"}) << "one spliced row is one insert";
    EXPECT_EQ(timeline.rows(), 2u);

    lists.queue.push_back(*queued(Json{{"key", "q"}, {"conversation_id", 5}}));
    timeline.show_tail(lists.messages.size(), lists.pending_entries().size());
    EXPECT_EQ(timeline.rows(), 3u);
    lists.queue.clear();
    timeline.show_tail(lists.messages.size(), 0);
    EXPECT_EQ(timeline.rows(), 2u);
    EXPECT_EQ(timeline_ops.seen, (std::vector<std::string>{"insert 1-1", "insert 2-2", "remove 2-2"}));
}

// A long run that slides the history's window (its oldest row goes as each new one comes) is told as the
// rows gone from the top and those come at the end: the rows that stay are not told as changed. Rows that
// move up past one that stays are a change of the stretch as before.
TEST(ListModels, ASlidingWindowIsToldAsTheRowsGoneAndCome) {
    testing::app();
    Lists lists;
    TimelineModel timeline({{Qt::UserRole, "id"}}, [&](std::size_t row, int role) {
        auto m = lists.row(row);
        return m && role == Qt::UserRole ? QVariant::fromValue<qint64>(m->id) : QVariant();
    });
    QAbstractItemModelTester check(&timeline, QAbstractItemModelTester::FailureReportingMode::Fatal);
    lists.watchers.messages = &timeline;
    Operations seen(timeline);
    auto history = [](Json ops) { return Json{{"history", {{"conversation_id", 5}, {"messages", ops}}}}; };
    Json rows = Json::array();
    for (int id = 1; id <= 40; ++id)
        rows.push_back(message_row(id, 2));
    lists.apply(history({Json{{"reset", rows}}}));
    auto ids = [&] {
        std::vector<std::int64_t> out;
        for (const auto &m : lists.messages)
            out.push_back(m.id);
        return out;
    };

    Json slide = Json::array();
    for (int id = 41; id <= 60; ++id) {
        slide.push_back(Json{{"remove", {{"index", 0}}}});
        slide.push_back(insert(39, message_row(id, 2)));
    }
    seen.seen.clear();
    lists.apply(history(slide));
    EXPECT_EQ(seen.seen, (std::vector<std::string>{"remove 0-19", "insert 20-39"}));
    std::vector<std::int64_t> want;
    for (int id = 21; id <= 60; ++id)
        want.push_back(id);
    EXPECT_EQ(ids(), want);

    // The oldest row stays while the ten after it go: no row went from the top.
    Json middle = Json::array();
    for (int i = 0; i < 20; ++i)
        middle.push_back(i < 10 ? Json{{"remove", {{"index", 1}}}}
                                : insert(30 + i - 10, message_row(100 + i, 2)));
    seen.seen.clear();
    lists.apply(history(middle));
    EXPECT_EQ(seen.seen, (std::vector<std::string>{"change 1-39"}));
    EXPECT_EQ(lists.messages.size(), 40u);
    EXPECT_EQ(lists.messages.front().id, 21);
    EXPECT_EQ(lists.messages[1].id, 32);
    EXPECT_EQ(lists.messages.back().id, 119);
}

// A reset that keeps most rows (the core starting over after a flood) is told as the rows it removed,
// inserted and changed: the rows that stay keep their model rows, the unread total and the news are
// those of the rows that changed, and a presence laid over a row since is no change. A reset that keeps
// few rows is told as every row gone and every row come, which lets a view reuse its delegates.
TEST(ListModels, AResetThatKeepsMostRowsIsToldAsTheRowsThatChanged) {
    testing::app();
    Watched watched;
    auto &lists = watched.lists;
    auto &chats = watched.chats;
    auto &timeline = watched.timeline;
    auto &chat_ops = watched.chat_ops;
    auto &timeline_ops = watched.timeline_ops;
    const auto reset = [](std::vector<std::pair<std::int64_t, std::int64_t>> rows, const char *renamed = "") {
        Json out = Json::array();
        for (const auto &[id, unread] : rows)
            out.push_back(chat_row(id, id == 4 ? renamed : "c" + std::to_string(id), unread));
        return Json{{"conversations", {Json{{"reset", out}}}}};
    };
    lists.apply(
        reset({{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 1}, {10, 0}}, "c4"));
    lists.chats[5].peer_online = !lists.chats[5].peer_online;
    std::vector<QPersistentModelIndex> held;
    for (int i = 0; i < chats.rowCount(); ++i)
        held.emplace_back(chats.index(i));
    chat_ops.seen.clear();

    // 9 moves to the top, 4 is renamed with news, 7 goes, 11 comes at the end.
    const Json next =
        reset({{9, 1}, {1, 0}, {2, 0}, {3, 0}, {4, 2}, {5, 0}, {6, 0}, {8, 0}, {10, 0}, {11, 0}}, "d");
    lists.apply(next);
    EXPECT_EQ(chat_ops.seen, (std::vector<std::string>{"insert 0-0", "change 4-4", "remove 7-7", "remove 8-8",
                                                       "insert 9-9"}));
    for (const std::int64_t id : {1, 2, 3, 4, 5, 6, 8, 10}) {
        ASSERT_TRUE(held[std::size_t(id - 1)].isValid()) << id;
        EXPECT_EQ(held[std::size_t(id - 1)].data(Qt::UserRole).toLongLong(), id) << "a row that stayed moved";
    }
    std::vector<Chat> fresh;
    apply(fresh, at(next, "conversations"), chat);
    fresh[6].peer_online = lists.chats[6].peer_online;
    EXPECT_EQ(lists.chats, fresh);
    EXPECT_EQ(lists.unread_total(), 3);
    ASSERT_EQ(lists.notices.size(), 1u) << "a chat that only moved brings no news";
    EXPECT_EQ(lists.notices[0].chat, 4);

    chat_ops.seen.clear();
    lists.apply(reset({{20, 0}, {21, 0}, {22, 0}, {1, 0}}));
    EXPECT_EQ(chat_ops.seen, (std::vector<std::string>{"remove 0-9", "insert 0-3"})) << "most rows differ";
    EXPECT_EQ(lists.unread_total(), 0);

    // A window the core reads again after it slid: the rows gone from the top, those come at the end.
    auto window = [](int first, int last) {
        Json rows = Json::array();
        for (int id = first; id <= last; ++id)
            rows.push_back(message_row(id, 2));
        return Json{{"history", {{"conversation_id", 5}, {"messages", {Json{{"reset", rows}}}}}}};
    };
    lists.apply(window(1, 40));
    timeline_ops.seen.clear();
    lists.apply(window(11, 50));
    EXPECT_EQ(timeline_ops.seen, (std::vector<std::string>{"remove 0-9", "insert 30-39"}));
    EXPECT_TRUE(lists.history_replaced);
    EXPECT_EQ(timeline.rows(), 40u);
    EXPECT_EQ(lists.messages.front().id, 11);
    EXPECT_EQ(lists.messages.back().id, 50);
}

// The places of a long run's rows against a plain vector: blocks split as they grow and go when emptied.
TEST(ApplySection, SlotsKeepTheListsOrder) {
    Slots places(2000);
    std::vector<std::uint32_t> want(2000);
    for (std::uint32_t i = 0; i < 2000; ++i)
        want[i] = i;
    std::uint32_t next = 2000;
    for (int i = 0; i < 700; ++i) {
        places.erase(0);
        want.erase(want.begin());
    }
    for (std::size_t i = 0; i < 3000; ++i) {
        const std::size_t at = (i * 7919) % (want.size() + 1);
        places.insert(at, next);
        want.insert(want.begin() + std::ptrdiff_t(at), next++);
        if (i % 3 == 0) {
            const std::size_t gone = (i * 104729) % want.size();
            places.erase(gone);
            want.erase(want.begin() + std::ptrdiff_t(gone));
        }
    }
    places.set(want.size() - 1, 99);
    want.back() = 99;
    // Appended one after another, as a run of inserts at the end comes.
    for (std::size_t i = 0, n = want.size(); i < n; ++i) {
        places.insert(want.size(), next);
        want.push_back(next++);
    }
    EXPECT_EQ(places.at(want.size() / 2 - 1), 99u);
    EXPECT_EQ(places.size(), want.size());
    EXPECT_EQ(places.all(), want);
}

// A batch of many records in one section: the list ends as the records one by one would leave it, and
// the model hears of the one stretch that changed, the rows it keeps in place untouched.
TEST(ListModels, ALongRunIsAppliedInOneGoAndToldOnce) {
    testing::app();
    Lists lists;
    RowsModel chats(
        {{Qt::UserRole, "id"}}, [&] { return lists.chats.size(); },
        [&](std::size_t row, int role) {
            return role == Qt::UserRole ? QVariant::fromValue<qint64>(lists.chats[row].id) : QVariant();
        });
    QAbstractItemModelTester check(&chats, QAbstractItemModelTester::FailureReportingMode::Fatal);
    lists.watchers.chats = &chats;
    Operations seen(chats);
    Json rows = Json::array();
    std::vector<std::int64_t> want;
    for (std::int64_t id = 1; id <= 300; ++id) {
        rows.push_back(chat_row(id, "c"));
        want.push_back(id);
    }
    lists.apply({{"conversations", {Json{{"reset", rows}}}}});

    // Records spread over the middle of the list, as the rows one by one would take them; the first and
    // the last fifty rows are not touched. A few records are of no use and change nothing.
    Json section = Json::array();
    std::uint64_t next = 1000, seed = 7;
    for (int i = 0; i < 5000; ++i) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        const std::size_t middle = want.size() - 100;
        const std::size_t at = 50 + std::size_t(seed >> 33) % middle;
        switch (seed >> 62) {
        case 0:
        case 1:
            section.push_back(insert(at, chat_row(std::int64_t(next), "n")));
            want.insert(want.begin() + std::ptrdiff_t(at), std::int64_t(next++));
            break;
        case 2:
            section.push_back(Json{{"update", {{"index", at}, {"row", chat_row(std::int64_t(next), "u")}}}});
            want[at] = std::int64_t(next++);
            break;
        default:
            section.push_back(Json{{"remove", {{"index", at}}}});
            want.erase(want.begin() + std::ptrdiff_t(at));
        }
    }
    section.push_back(Json{{"remove", {{"index", 1'000'000}}}});
    section.push_back(insert(60, Json{{"conversation", {{"name", "no id"}}}}));
    seen.seen.clear();
    lists.apply({{"conversations", section}});
    std::vector<std::int64_t> got;
    for (const auto &c : lists.chats)
        got.push_back(c.id);
    EXPECT_EQ(got, want);
    ASSERT_EQ(seen.seen.size(), 2u) << "one stretch: its changed rows and its added ones";
    EXPECT_EQ(seen.seen[0].rfind("insert ", 0), 0u);
    EXPECT_EQ(seen.seen[1].rfind("change ", 0), 0u);
    EXPECT_EQ(chats.rowCount(), int(want.size()));

    // A run that removes more than it adds tells the rest as removed; one that changes nothing, nothing.
    Json shrink = Json::array();
    for (int i = 0; i < 40; ++i)
        shrink.push_back(Json{{"remove", {{"index", 10}}}});
    shrink.push_back(Json{{"update", {{"index", 10}, {"row", chat_row(99'999, "u")}}}});
    seen.seen.clear();
    lists.apply({{"conversations", shrink}});
    EXPECT_EQ(seen.seen, (std::vector<std::string>{"remove 11-50", "change 10-10"}));
    EXPECT_EQ(lists.chats[10].id, 99'999);
    Json none = Json::array();
    for (int i = 0; i < 40; ++i)
        none.push_back(Json{{"update", {{"index", 1'000'000}, {"row", chat_row(1, "u")}}}});
    seen.seen.clear();
    EXPECT_TRUE(apply(lists.chats, none, chat, &chats).empty());
    EXPECT_TRUE(seen.seen.empty());
}

// Batches of the kinds the core sends, each long enough to be applied in one go, into a short list and a
// long one, with rows converted where applied and ahead: the list ends as a fresh listing of the state the
// records one by one leave, and the changes told, replayed on the old rows, give the new ones.
TEST(ApplySection, LongRunsEndAsAFreshListingOfTheirState) {
    // The rows as the records one by one leave them, beside the records.
    struct Run {
        std::vector<Json> rows;
        Json section = Json::array();
        void add(std::size_t at, Json row) {
            section.push_back(insert(at, row));
            rows.insert(rows.begin() + std::ptrdiff_t(std::min(at, rows.size())), std::move(row));
        }
        void remove(std::size_t at) {
            section.push_back(Json{{"remove", {{"index", at}}}});
            rows.erase(rows.begin() + std::ptrdiff_t(at));
        }
        void update(std::size_t at, Json row) {
            section.push_back(Json{{"update", {{"index", at}, {"row", row}}}});
            rows[at] = std::move(row);
        }
        // A chat whose new message brings it to the front or sends it to the back.
        void move(std::size_t from, std::size_t to, const std::string &text) {
            Json row = rows[from];
            row["conversation"]["last_text"] = text;
            remove(from);
            add(to, std::move(row));
        }
    };
    const std::size_t runs = kSplicedOps + 1;
    const std::pair<const char *, std::function<void(Run &)>> cases[] = {
        {"inserts at the front",
         [&](Run &r) {
             for (std::size_t i = 0; i < runs; ++i)
                 r.add(0, chat_row(std::int64_t(900 + i), "n"));
         }},
        {"inserts in order at the end",
         [&](Run &r) {
             for (std::size_t i = 0; i < runs; ++i)
                 r.add(r.rows.size(), chat_row(std::int64_t(900 + i), "n"));
         }},
        {"inserts in order before the old rows",
         [&](Run &r) {
             for (std::size_t i = 0; i < runs; ++i)
                 r.add(i, chat_row(std::int64_t(900 + i), "n", 1));
         }},
        {"removals",
         [&](Run &r) {
             for (std::size_t i = 0; i < 2 && !r.rows.empty(); ++i)
                 r.remove(r.rows.size() / 2);
             for (std::size_t i = 0; i < runs; ++i)
                 r.add(i % 2 ? 0 : r.rows.size(), chat_row(std::int64_t(900 + i), "n"));
             while (r.rows.size() > 2)
                 r.remove(1);
         }},
        {"moves to the front",
         [&](Run &r) {
             for (std::size_t i = 0; i < runs; ++i)
                 r.move(r.rows.size() - 1, 0, "к началу " + std::to_string(i));
         }},
        {"moves to the back",
         [&](Run &r) {
             for (std::size_t i = 0; i < runs; ++i)
                 r.move(0, r.rows.size() - 1, "в конец " + std::to_string(i));
         }},
        {"the same chat again and again",
         [&](Run &r) {
             for (std::size_t i = 0; i < runs; ++i) {
                 r.add(0, chat_row(500, "дважды", std::int64_t(i)));
                 r.update(0, chat_row(500, "и снова", std::int64_t(i) + 1));
             }
         }},
        {"a chat removed and added again",
         [&](Run &r) {
             for (std::size_t i = 0; i < runs; ++i) {
                 const Json row = r.rows[i % r.rows.size()];
                 r.remove(i % r.rows.size());
                 r.add(i % 3, row);
             }
         }},
    };
    for (const std::size_t size : {3, 60})
        for (const auto &[what, make] : cases) {
            Run run;
            for (std::size_t i = 0; i < size; ++i)
                run.rows.push_back(chat_row(std::int64_t(i + 1), "старый " + std::to_string(i)));
            Lists fresh;
            fresh.apply({{"conversations", ops({Json{{"reset", Json(run.rows)}}})}});
            const std::vector<Chat> before = fresh.chats;
            make(run);
            ASSERT_GT(run.section.size(), kSplicedOps) << what;
            fresh.apply({{"conversations", ops({Json{{"reset", Json(run.rows)}}})}});
            for (const bool ahead : {false, true}) {
                std::vector<Chat> list = before;
                Batch batch = Batch::prepared({{"conversations", run.section}}, 1);
                const auto changes = apply(list, at(batch.json, "conversations"), chat, nullptr,
                                           ahead ? &batch.chats : nullptr);
                EXPECT_EQ(list, fresh.chats) << what << ", " << size << " rows, ahead " << ahead;
                std::vector<Chat> replayed = before;
                for (const auto &c : changes) {
                    const Splice s = std::get<Splice>(c);
                    replayed.erase(replayed.begin() + std::ptrdiff_t(s.start),
                                   replayed.begin() + std::ptrdiff_t(s.end));
                    replayed.insert(replayed.begin() + std::ptrdiff_t(s.start),
                                    list.begin() + std::ptrdiff_t(s.start),
                                    list.begin() + std::ptrdiff_t(s.start + s.count));
                }
                EXPECT_EQ(replayed, list) << what << ", " << size << " rows, ahead " << ahead;
            }
        }
}

} // namespace
} // namespace wemb::store
