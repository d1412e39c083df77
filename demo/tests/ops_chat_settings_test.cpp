// Reading, chat settings, folders, drafts, typing and account settings, on a world handed to the
// dispatcher directly.
#include "demo/tests/util.hpp"

#include <algorithm>
#include <chrono>

namespace wemb_demo::testing::ops_chat_settings {
namespace {

using operations::Outcome;
using state::Id;

// Returns a reference into the given Outcome, so an Outcome passed as a temporary lives only to
// the end of that expression; callers that keep the reference store the Outcome first. A missing
// response records a failure and yields an empty message, which lets the test run on without
// dereferencing nothing.
const v1::Response &result(const Outcome &outcome) {
    EXPECT_TRUE(outcome.response.has_value());
    static const v1::Response none;
    return outcome.response ? *outcome.response : none;
}

// What these operations may touch, in one comparable text.

// The refusal, and a world left exactly as it was.
void expect_refused(state::State &world, const v1::ClientFrame &frame, std::int32_t code,
                    std::string_view text) {
    // handle changes the world in place, so the state to compare with has to be captured before
    // the call.
    const auto before = fingerprint(world);
    auto outcome = operations::handle(world, frame);
    const auto &r = result(outcome);
    // ASSERT leaves only this helper, not the test that called it; the caller goes on with its
    // next line.
    ASSERT_TRUE(r.has_error()) << wemb_proto::debug_text(r);
    EXPECT_EQ(r.error().code(), code);
    EXPECT_EQ(r.error().message(), text);
    // A refusal must not push anything either, whether as a change or as a typing notice.
    EXPECT_TRUE(outcome.changes.empty() && outcome.typing.empty());
    EXPECT_EQ(fingerprint(world), before);
}

// A message id of 0 is a request in itself: in a chat it means the newest message, in a community
// section it moves nothing forward.
v1::ClientFrame read(Id chat, Id message) {
    v1::ClientFrame f;
    f.mutable_read()->set_conversation_id(chat);
    f.mutable_read()->set_message_id(message);
    return f;
}
v1::ClientFrame read_all(Id chat) {
    v1::ClientFrame f;
    f.mutable_read_all()->set_conversation_id(chat);
    return f;
}
v1::ClientFrame pin(Id chat, bool pinned) {
    v1::ClientFrame f;
    f.mutable_pin()->set_conversation_id(chat);
    f.mutable_pin()->set_pinned(pinned);
    return f;
}
v1::ClientFrame mute(Id chat, bool muted) {
    v1::ClientFrame f;
    f.mutable_mute()->set_conversation_id(chat);
    f.mutable_mute()->set_muted(muted);
    return f;
}
v1::ClientFrame remove(Id chat) {
    v1::ClientFrame f;
    f.mutable_delete_conversation()->set_conversation_id(chat);
    f.mutable_delete_conversation()->set_for_all(true);
    return f;
}
v1::ClientFrame mark_unread(Id chat, bool unread) {
    v1::ClientFrame f;
    f.mutable_mark_unread()->set_conversation_id(chat);
    f.mutable_mark_unread()->set_unread(unread);
    return f;
}
v1::ClientFrame archive(Id chat, bool archived) {
    v1::ClientFrame f;
    f.mutable_archive()->set_conversation_id(chat);
    f.mutable_archive()->set_archived(archived);
    return f;
}
// An absent id asks for a new folder and a present one edits that folder, so the field is left
// unset rather than sent as 0. Names and chat lists go in as given, with blanks and duplicates,
// because the handler is what has to tidy them.
v1::ClientFrame save_folder(std::optional<Id> id, std::string name, std::vector<Id> chats) {
    v1::ClientFrame f;
    auto *r = f.mutable_save_folder();
    if (id)
        r->set_folder_id(*id);
    r->set_name(std::move(name));
    for (auto chat : chats)
        r->add_conversation_ids(chat);
    return f;
}
// The variant is selected by the first add_ids, so an empty list would give a frame with no
// request in it; pass at least one id.
v1::ClientFrame reorder(std::vector<Id> ids) {
    v1::ClientFrame f;
    for (auto id : ids)
        f.mutable_reorder_folders()->add_ids(id);
    return f;
}
v1::ClientFrame draft(Id chat, std::string text) {
    v1::ClientFrame f;
    f.mutable_save_draft()->set_conversation_id(chat);
    f.mutable_save_draft()->set_text(std::move(text));
    return f;
}
v1::ClientFrame profile_color(std::optional<std::int32_t> color) {
    v1::ClientFrame f;
    // Selects the request even when no color follows. Without this line nullopt would send an
    // empty frame instead of the request that clears the color.
    f.mutable_profile_color();
    if (color)
        f.mutable_profile_color()->set_color(*color);
    return f;
}

// The world with the saved chat made (id 1001, no messages).
state::State world_with_saved_chat() {
    // 101 is the account's own user, the same id the read tests expect as reader_id, and a chat
    // created with oneself is the saved chat.
    auto world = make_world(quiet_options());
    v1::ClientFrame f;
    f.mutable_create()->set_user_id(101);
    operations::handle(world, f);
    EXPECT_TRUE(world.find_conversation(1001) && world.find_conversation(1001)->is_saved());
    return world;
}

// The reference points into the world and is good only while that section stays in place. An
// unknown space throws from at(), while an unknown section records a failure and returns an empty
// one.
const v1::SpaceSection &section(const state::State &world, Id space, Id id) {
    for (const auto &s : world.spaces.at(space).space.sections())
        if (s.id() == id)
            return s;
    ADD_FAILURE() << "no section " << id;
    static const v1::SpaceSection none;
    return none;
}

TEST(DemoRead, ChatReadMarkAndItsPush) {
    struct Case {
        const char *name;
        std::vector<v1::ClientFrame> before; // run first
        v1::ClientFrame frame;
        std::optional<Id> read_id;        // the chat's mark afterwards
        std::optional<Id> pushed_read_id; // the push's
    };
    // The third case separates the mark from the push: after reading to 905, a request for 903
    // leaves the mark at 905 while the push still says 903. The last one starts from 741 and must
    // reach 742, the newest message of chat 202.
    const std::vector<Case> cases = {
        {"0 reads to the newest message", {}, read(201, 0), 906, 906},
        {"a given message", {}, read(201, 904), 904, 904},
        {"never lowered, the push keeps the asked id", {read(201, 905)}, read(201, 903), 905, 903},
        {"read_all", {}, read_all(202), 742, 742},
        {"read_all ignores nothing newer", {read(202, 741)}, read_all(202), 742, 742},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own world, since marks and seq left by one case would change what the
        // next one expects.
        auto world = make_world(quiet_options());
        for (const auto &f : c.before)
            operations::handle(world, f);
        // Taken after the preparatory reads, because each of them pushes a change and moves seq
        // on.
        const auto seq = world.seq;
        const auto chat =
            c.frame.has_read() ? c.frame.read().conversation_id() : c.frame.read_all().conversation_id();
        // Set after the preparatory reads too: a read clears this flag, so setting it earlier
        // would leave the tested frame nothing to clear.
        world.find_conversation(chat)->set_marked_unread(true);
        auto outcome = operations::handle(world, c.frame);
        const auto &r = result(outcome);
        EXPECT_TRUE(r.has_read()); // read_all answers with the read variant too
        EXPECT_FALSE(r.has_read_all());

        const auto *conversation = world.find_conversation(chat);
        EXPECT_FALSE(conversation->marked_unread());
        EXPECT_EQ(conversation->read_id(), c.read_id);

        ASSERT_EQ(outcome.changes.size(), 1u);
        const auto &change = outcome.changes[0];
        // The push carries the number after the one the world held before the call, so one read
        // uses up exactly one seq.
        EXPECT_EQ(change.seq(), static_cast<std::int64_t>(seq + 1));
        EXPECT_EQ(change.event(), "read");
        EXPECT_EQ(change.conversation_id(), chat);
        EXPECT_EQ(change.reader_id(), 101);
        // Compared as an optional because an unset read_id also reads as 0, and the two must not
        // be confused.
        EXPECT_EQ(change.has_read_id() ? std::optional<Id>(change.read_id()) : std::nullopt,
                  c.pushed_read_id);
        EXPECT_FALSE(change.has_pts() || change.has_message());
        EXPECT_FALSE(world.events.contains(chat)); // reading is not logged
    }
}

TEST(DemoRead, TheUnreadCountIsRebuilt) {
    auto world = make_world(quiet_options());
    ASSERT_EQ(world.find_conversation(201)->unread(), 4);
    // The newest message of 201 is 906, so a mark at 904 leaves 905 and 906 unread: the count goes
    // from 4 to 2.
    operations::handle(world, read(201, 904));
    EXPECT_EQ(world.find_conversation(201)->unread(), 2);
}

// With no messages, 0 has no newest id to stand for. The chat gets no mark at all, not a mark of
// 0, and the push is still sent, with read_id left out.
TEST(DemoRead, ChatWithoutMessagesOnlyLosesItsUnreadMark) {
    auto world = world_with_saved_chat();
    auto *saved = world.find_conversation(1001);
    saved->set_marked_unread(true);
    auto outcome = operations::handle(world, read(1001, 0));
    EXPECT_TRUE(result(outcome).has_read());
    EXPECT_FALSE(world.find_conversation(1001)->marked_unread());
    EXPECT_FALSE(world.find_conversation(1001)->has_read_id());
    ASSERT_EQ(outcome.changes.size(), 1u);
    EXPECT_FALSE(outcome.changes[0].has_read_id());
    EXPECT_EQ(outcome.changes[0].reader_id(), 101);
}

// Sections follow other rules than chats: 0 does not mean the newest message, and no read is
// pushed.
TEST(DemoRead, CommunitySectionsMoveTheirMarkSilently) {
    struct Case {
        const char *name;
        v1::ClientFrame frame;
        Id space, section;
        std::optional<Id> read_id;
    };
    // A plain read keeps the larger of the old mark and the asked id, an absent mark counting as
    // 0. For 413, marked at 953, asking for 900 gives 953 and asking for 954 gives 954; for 415,
    // which has no mark, asking for 0 stores 0.
    const std::vector<Case> cases = {
        {"0 leaves the mark", read(413, 0), 401, 413, 953},
        {"an older id leaves the mark", read(413, 900), 401, 413, 953},
        {"a newer id moves it", read(413, 954), 401, 413, 954},
        {"an absent mark becomes 0", read(415, 0), 401, 415, 0},
        {"read_all takes the newest, thread replies too", read_all(413), 401, 413, 956},
        {"read_all of an empty section", read_all(422), 402, 422, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto world = make_world(quiet_options());
        const auto seq = world.seq;
        auto outcome = operations::handle(world, c.frame);
        EXPECT_TRUE(result(outcome).has_read());
        EXPECT_TRUE(outcome.changes.empty());
        // No push means no number is taken, so seq has to stand still although the mark may have
        // moved.
        EXPECT_EQ(world.seq, seq);
        const auto &s = section(world, c.space, c.section);
        EXPECT_EQ(s.has_read_id() ? std::optional<Id>(s.read_id()) : std::nullopt, c.read_id);
    }
}

// Reading something out of reach is answered as a success, unlike pin or mute on an unknown chat,
// which are refused with 404. Section 432 belongs to a community that is not joined.
TEST(DemoRead, UnknownChatsAndPublicSectionsChangeNothing) {
    auto world = make_world(quiet_options());
    for (const auto &frame : {read(999, 5), read_all(999), read(432, 7), read_all(432)}) {
        // Taken anew for each frame, so a failure points at the frame that changed the world.
        const auto before = fingerprint(world);
        auto outcome = operations::handle(world, frame);
        EXPECT_TRUE(result(outcome).has_read());
        EXPECT_TRUE(outcome.changes.empty());
        EXPECT_EQ(fingerprint(world), before);
    }
}

// Blocking names a user, not a chat: user 103 is the peer in chat 202, and the flag is kept on
// that conversation.
TEST(DemoChatSettings, BlockByPeerWhetherOrNotThereIsAChat) {
    auto world = make_world(quiet_options());
    v1::ClientFrame f;
    f.mutable_block()->set_user_id(103);
    f.mutable_block()->set_blocked(true);
    auto outcome = operations::handle(world, f);
    EXPECT_TRUE(result(outcome).block().blocked());
    EXPECT_TRUE(world.find_conversation(202)->blocked());
    EXPECT_TRUE(outcome.changes.empty());

    // User 107 has no chat to hold the flag. The answer still repeats the requested state, but
    // nothing is stored.
    f.mutable_block()->set_user_id(107);
    const auto before = fingerprint(world);
    auto none = operations::handle(world, f);
    EXPECT_TRUE(result(none).block().blocked());
    EXPECT_EQ(fingerprint(world), before);

    f.mutable_block()->set_user_id(103);
    f.mutable_block()->set_blocked(false);
    EXPECT_FALSE(result(operations::handle(world, f)).block().blocked());
    EXPECT_FALSE(world.find_conversation(202)->blocked());
}

TEST(DemoChatSettings, PinAndMute) {
    auto world = make_world(quiet_options());
    EXPECT_TRUE(result(operations::handle(world, pin(202, true))).has_pin());
    EXPECT_TRUE(world.find_conversation(202)->is_pinned());
    EXPECT_TRUE(result(operations::handle(world, mute(202, true))).has_mute());
    EXPECT_TRUE(world.find_conversation(202)->is_muted());

    // A section can be muted, not pinned: pinning it answers success and changes nothing.
    const auto before = fingerprint(world);
    EXPECT_TRUE(result(operations::handle(world, pin(413, true))).has_pin());
    EXPECT_EQ(fingerprint(world), before);
    EXPECT_TRUE(result(operations::handle(world, mute(413, true))).has_mute());
    EXPECT_TRUE(section(world, 401, 413).is_muted());
    // A section of a community that is not joined: nothing to change.
    const auto muted = fingerprint(world);
    EXPECT_TRUE(result(operations::handle(world, mute(432, true))).has_mute());
    EXPECT_EQ(fingerprint(world), muted);

    // 401 is a community: it can be muted, as the next test does, but pinning it is refused like
    // an unknown chat, while pinning one of its sections is silently accepted.
    expect_refused(world, pin(401, true), 404, "Диалог недоступен.");
    expect_refused(world, pin(999, true), 404, "Диалог недоступен.");
    expect_refused(world, mute(999, true), 404, "Диалог недоступен.");
}

TEST(DemoChatSettings, MutingACommunityLeavesItsSections) {
    auto world = make_world(quiet_options());
    // The mute flag of a community is kept beside its space message, not inside it. Comparing the
    // encoded message before and after shows that neither the sections nor any other field in it
    // was written.
    const auto sections = wemb_proto::encode(world.spaces.at(401).space);
    auto outcome = operations::handle(world, mute(401, true));
    EXPECT_TRUE(result(outcome).has_mute());
    EXPECT_TRUE(world.spaces.at(401).muted);
    EXPECT_EQ(wemb_proto::encode(world.spaces.at(401).space), sections);

    v1::ClientFrame list;
    list.mutable_list();
    auto listed = operations::handle(world, list);
    const auto &club = result(listed).list().spaces(0);
    // The entry is taken by position, so its id is checked first; otherwise a different order
    // would test the wrong community.
    ASSERT_EQ(club.id(), 401);
    EXPECT_TRUE(club.is_muted());
    // A muted community must not be shown as unread in the list.
    EXPECT_FALSE(club.unread());

    operations::handle(world, mute(401, false));
    EXPECT_FALSE(world.spaces.at(401).muted);
}

// The code tells the two refusals apart: 400 for a saved chat that exists but may not be treated
// this way, 404 for an id that is no chat. One world serves all the frames because expect_refused
// checks that each leaves it unchanged.
TEST(DemoChatSettings, SavedChatAndUnknownChatsAreRefused) {
    auto world = world_with_saved_chat();
    const std::string saved = "Это действие недоступно для Избранного.";
    for (const auto &frame : {remove(1001), mark_unread(1001, true), archive(1001, true)}) {
        SCOPED_TRACE(wemb_proto::debug_text(frame));
        expect_refused(world, frame, 400, saved);
    }
    // Section 413 exists but is not a conversation, so deleting it fails just as it does for the
    // unknown 999.
    for (const auto &frame : {remove(999), mark_unread(999, true), archive(999, true), remove(413)}) {
        SCOPED_TRACE(wemb_proto::debug_text(frame));
        expect_refused(world, frame, 404, "Диалог недоступен.");
    }
}

TEST(DemoChatSettings, DeleteConversationTakesItsMessagesAndFolderEntries) {
    auto world = make_world(quiet_options());
    const auto seq = world.seq;
    auto outcome = operations::handle(world, remove(203));
    EXPECT_TRUE(result(outcome).has_delete_conversation());
    EXPECT_EQ(world.find_conversation(203), nullptr);
    // The remaining chats must keep their order, so the whole list is compared and not only the
    // absence of 203.
    std::vector<Id> order;
    for (const auto &c : world.conversations)
        order.push_back(c.id());
    EXPECT_EQ(order, (std::vector<Id>{201, 202, 204, 205, 206}));
    EXPECT_TRUE(std::none_of(world.messages.begin(), world.messages.end(),
                             [](const v1::Message &m) { return m.conversation_id() == 203; }));
    // Shows that no other message went: the check above would also pass if other chats had lost
    // theirs. The world starts with 87 messages, 5 of them in chat 203, which leaves 82.
    EXPECT_EQ(world.messages.size(), 87u - 5u);
    ASSERT_EQ(world.folders.size(), 1u);
    // The folder held 202 and 203. The deleted id has to leave the list, or the folder would name
    // a chat that no longer exists.
    EXPECT_EQ(std::vector<Id>(world.folders[0].conversation_ids().begin(),
                              world.folders[0].conversation_ids().end()),
              std::vector<Id>{202});

    ASSERT_EQ(outcome.changes.size(), 1u);
    const auto &change = outcome.changes[0];
    EXPECT_FALSE(change.has_event()); // the client fetches the chat list again
    EXPECT_EQ(change.conversation_id(), 203);
    EXPECT_EQ(change.seq(), static_cast<std::int64_t>(seq + 1));

    // The folder's last chat goes: the folder stays, empty.
    operations::handle(world, remove(202));
    ASSERT_EQ(world.folders.size(), 1u);
    EXPECT_EQ(world.folders[0].conversation_ids_size(), 0);
}

TEST(DemoChatSettings, MarkUnreadAndArchive) {
    auto world = make_world(quiet_options());
    auto marked = operations::handle(world, mark_unread(202, true));
    EXPECT_TRUE(result(marked).mark_unread().marked_unread());
    EXPECT_TRUE(world.find_conversation(202)->marked_unread());
    EXPECT_FALSE(result(operations::handle(world, mark_unread(202, false))).mark_unread().marked_unread());
    EXPECT_FALSE(world.find_conversation(202)->marked_unread());

    // The pin must be there beforehand, or the check that archiving removes it would prove
    // nothing.
    ASSERT_TRUE(world.find_conversation(201)->is_pinned());
    auto archived = operations::handle(world, archive(201, true));
    EXPECT_TRUE(result(archived).archive().archived());
    EXPECT_TRUE(world.find_conversation(201)->is_archived());
    EXPECT_FALSE(world.find_conversation(201)->is_pinned()); // archiving unpins

    // Pinned by hand to show that the pin is dropped only on the way into the archive: taking a
    // chat out leaves it alone.
    world.find_conversation(204)->set_is_pinned(true);
    auto restored = operations::handle(world, archive(204, false));
    EXPECT_FALSE(result(restored).archive().archived());
    EXPECT_FALSE(world.find_conversation(204)->is_archived());
    EXPECT_TRUE(world.find_conversation(204)->is_pinned());
    // Neither marking nor archiving in either direction is pushed; the answer alone carries the
    // new state.
    EXPECT_TRUE(archived.changes.empty() && restored.changes.empty() && marked.changes.empty());
}

// Ids in stored order, which is the order the user arranges, so comparisons with this list check
// positions as well as membership.
std::vector<Id> folder_ids(const state::State &world) {
    std::vector<Id> ids;
    for (const auto &f : world.folders)
        ids.push_back(f.id());
    return ids;
}

TEST(DemoFolders, SaveFolderChecks) {
    // Ids 5000 to 5100, all distinct, so that dropping duplicates cannot bring the number down to
    // the permitted 100.
    std::vector<Id> many;
    for (Id i = 0; i < 101; ++i)
        many.push_back(5000 + i);
    const std::string name = "Название папки — от 1 до 12 символов.";
    const std::string size = "В папке должно быть от 1 до 100 чатов.";
    struct Case {
        const char *what;
        v1::ClientFrame frame;
        std::int32_t code;
        std::string text;
    };
    // The order of checks shows in the codes: the 101 chats do not exist either, yet the answer is
    // 400 for the size and not 404. Length is counted in characters: the refused name has 10
    // letters, a space and 2 more letters, 13 in all.
    const std::vector<Case> cases = {
        {"blank name", save_folder(std::nullopt, "   ", {201}), 400, name},
        {"13 characters", save_folder(std::nullopt, "Тринадцать бу", {201}), 400, name},
        {"no chat", save_folder(std::nullopt, "Пусто", {}), 400, size},
        {"101 distinct chats, checked before they are looked up", save_folder(std::nullopt, "Много", many),
         400, size},
        {"a chat that does not exist", save_folder(std::nullopt, "Нет", {201, 999}), 404,
         "Диалог недоступен."},
        {"a section is no chat", save_folder(std::nullopt, "Клуб", {413}), 404, "Диалог недоступен."},
        {"editing a folder that does not exist", save_folder(999, "Нет", {201}), 404, "Папка не найдена."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto world = make_world(quiet_options());
        expect_refused(world, c.frame, c.code, c.text);
    }
}

TEST(DemoFolders, CreateAndEdit) {
    auto world = make_world(quiet_options());
    // The name loses its outer blanks, and repeated chats collapse to their first appearance: 205,
    // 205, 201, 205 becomes 205, 201.
    auto made = operations::handle(world, save_folder(std::nullopt, "  Учёба  ", {205, 205, 201, 205}));
    const auto &folders = result(made).save_folder().folders();
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[0].id(), 301);
    const auto &fresh = folders[1];
    EXPECT_EQ(fresh.id(), 1001);
    // Folder ids come from the counter that last_message_id holds, so creating a folder moves it
    // on.
    EXPECT_EQ(world.last_message_id, 1001);
    EXPECT_EQ(fresh.name(), "Учёба");
    EXPECT_EQ(std::vector<Id>(fresh.conversation_ids().begin(), fresh.conversation_ids().end()),
              (std::vector<Id>{205, 201}));
    EXPECT_TRUE(made.changes.empty());

    // Exactly 12 characters, the longest name allowed, though 23 bytes in UTF-8: a limit counted
    // in bytes would refuse it. The chat list is replaced as a whole, not merged with the old one.
    v1::ClientFrame edit = save_folder(301, "Двенадцать б", {204});
    edit.mutable_save_folder()->set_exclude_muted(true);
    edit.mutable_save_folder()->set_exclude_read(true);
    auto edited = operations::handle(world, edit);
    ASSERT_TRUE(result(edited).has_save_folder());
    EXPECT_EQ(folder_ids(world), (std::vector<Id>{301, 1001})); // id and place kept
    const auto &f = world.folders[0];
    EXPECT_EQ(f.name(), "Двенадцать б");
    EXPECT_EQ(f.conversation_ids_size(), 1);
    EXPECT_EQ(f.conversation_ids(0), 204);
    EXPECT_TRUE(f.exclude_muted() && f.exclude_read());
    // Editing takes no new id, so the counter stays where the creation left it.
    EXPECT_EQ(world.last_message_id, 1001);

    v1::ClientFrame list;
    list.mutable_folders();
    auto listed = operations::handle(world, list);
    EXPECT_EQ(result(listed).folders().folders_size(), 2);
}

// The world starts with one folder, 301, so nine more reach the limit of ten. The limit applies to
// creating only; an edit at the limit must still go through because it adds nothing.
TEST(DemoFolders, TenAtMostButTheTenthCanBeEdited) {
    auto world = make_world(quiet_options());
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(
            result(operations::handle(world, save_folder(std::nullopt, "П" + std::to_string(i), {201})))
                .has_save_folder());
    ASSERT_EQ(world.folders.size(), 10u);
    expect_refused(world, save_folder(std::nullopt, "Ещё", {201}), 400, "Можно создать не больше 10 папок.");
    EXPECT_TRUE(result(operations::handle(world, save_folder(301, "Снова", {202}))).has_save_folder());
    EXPECT_EQ(world.folders[0].name(), "Снова");
}

TEST(DemoFolders, DeleteAndReorder) {
    auto world = make_world(quiet_options());
    operations::handle(world, save_folder(std::nullopt, "Два", {201}));
    operations::handle(world, save_folder(std::nullopt, "Три", {201}));
    ASSERT_EQ(folder_ids(world), (std::vector<Id>{301, 1001, 1002}));

    const std::string changed = "Список папок изменился. Обновите его.";
    // A new order must name each existing folder exactly once. The four lists miss 1001, add an
    // unknown 7, swap 1001 for 7, and repeat 301 in its place. The last has the right length and
    // only known ids, so a check of length and membership alone would let it pass.
    expect_refused(world, reorder({1002, 301}), 409, changed);
    expect_refused(world, reorder({1002, 301, 1001, 7}), 409, changed);
    expect_refused(world, reorder({1002, 301, 7}), 409, changed);
    expect_refused(world, reorder({1002, 301, 301}), 409, changed);

    auto reordered = operations::handle(world, reorder({1002, 301, 1001}));
    ASSERT_TRUE(result(reordered).has_reorder_folders());
    EXPECT_EQ(result(reordered).reorder_folders().folders(0).id(), 1002);
    EXPECT_EQ(folder_ids(world), (std::vector<Id>{1002, 301, 1001}));

    v1::ClientFrame gone;
    gone.mutable_delete_folder()->set_folder_id(301);
    auto deleted = operations::handle(world, gone);
    ASSERT_TRUE(result(deleted).has_delete_folder());
    EXPECT_EQ(result(deleted).delete_folder().folders_size(), 2);
    // Deleting closes the gap and keeps the rearranged order of the others; it does not fall back
    // to order by id.
    EXPECT_EQ(folder_ids(world), (std::vector<Id>{1002, 1001}));
    auto again = operations::handle(world, gone); // no such folder: no error
    EXPECT_EQ(result(again).delete_folder().folders_size(), 2);
}

TEST(DemoDrafts, StampedOnlyWhenTheDraftChanges) {
    auto world = make_world(quiet_options());
    world.seq = 2042; // the fraction follows seq modulo 1000 under a fixed clock
    // 2042 modulo 1000 is 42, which becomes 42 thousandths of a second on top of the fixed clock.
    const double first = kClock + 0.042;

    // The steps share one world and run in order, each starting from the draft the previous one
    // left; stored is nullopt when no draft should remain.
    struct Step {
        const char *what;
        std::string text;
        std::optional<std::string> stored;
        double draft_at;
    };
    // A draft with any visible text keeps its outer blanks, unlike a folder name; one of blanks
    // alone counts as empty. Clearing a real draft answers with a stamp, while clearing nothing
    // answers 0.
    const std::vector<Step> steps = {
        {"blank with no draft: nothing to clear", "  ", std::nullopt, 0},
        {"kept exactly as typed", " Привет ", " Привет ", first},
        {"the same text again", " Привет ", " Привет ", first},
        {"blank clears", " \t", std::nullopt, first},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        auto outcome = operations::handle(world, draft(202, s.text));
        ASSERT_TRUE(result(outcome).has_save_draft());
        EXPECT_DOUBLE_EQ(result(outcome).save_draft().draft_at(), s.draft_at);
        const auto *c = world.find_conversation(202);
        EXPECT_EQ(c->has_draft() ? std::optional<std::string>(c->draft()) : std::nullopt, s.stored);
        EXPECT_TRUE(outcome.changes.empty());
        // Saving a draft takes no seq, which is why the expected fraction is the same through all
        // the steps.
        EXPECT_EQ(world.seq, 2042u);
    }

    // A push in between moves the fraction.
    operations::handle(world, read(202, 0));
    auto later = operations::handle(world, draft(202, "ещё"));
    EXPECT_DOUBLE_EQ(result(later).save_draft().draft_at(), kClock + 0.043);

    expect_refused(world, draft(999, "текст"), 404, "Диалог недоступен.");
    expect_refused(world, draft(413, "текст"), 404, "Диалог недоступен.");
}

TEST(DemoDrafts, SystemTimeWithoutAFixedClock) {
    auto options = quiet_options();
    // Dropping the fixed clock makes the world use system time, so the stamp can only be checked
    // against a range.
    options.clock.reset();
    auto world = make_world(options);
    // The clock the world reads: std::time's coarse clock may still say the last second when it
    // has already begun the next.
    const auto seconds = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    // Read on both sides of the call, so the stamp must fall between the two however long the call
    // takes.
    const double before = seconds();
    auto outcome = operations::handle(world, draft(201, "черновик"));
    const double after = seconds();
    const double at = result(outcome).save_draft().draft_at();
    // A microsecond either way for the rounding of seconds as a double.
    EXPECT_GE(at, before - 1e-6);
    // Seconds since 1970 are now above a billion, where neighbouring doubles lie about a quarter
    // of a microsecond apart; an exact bound could fail on rounding alone.
    EXPECT_LE(at, after + 1e-6);
}

TEST(DemoTyping, OnlyStartingIsPushedAndTheChatIsNotChecked) {
    auto world = make_world(quiet_options());
    v1::ClientFrame f;
    // No chat 999 exists, and the notice goes out all the same. It travels in the typing list,
    // apart from the numbered changes.
    f.mutable_typing()->set_conversation_id(999);
    f.mutable_typing()->set_typing(true);
    auto started = operations::handle(world, f);
    EXPECT_TRUE(result(started).has_typing());
    ASSERT_EQ(started.typing.size(), 1u);
    EXPECT_EQ(started.typing[0].conversation_id(), 999);
    EXPECT_EQ(started.typing[0].user_id(), 101);
    EXPECT_TRUE(started.typing[0].typing());
    EXPECT_TRUE(started.changes.empty());

    // Stopping is answered but not pushed.
    f.mutable_typing()->set_typing(false);
    auto stopped = operations::handle(world, f);
    EXPECT_TRUE(result(stopped).has_typing());
    EXPECT_TRUE(stopped.typing.empty());
}

TEST(DemoAccountSettings, StoredAndReadBack) {
    auto world = make_world(quiet_options());
    // One frame is reused for each request, so every mutable_ call has to replace the variant
    // chosen before it.
    v1::ClientFrame f;

    f.mutable_presence_visibility()->set_visible(false);
    EXPECT_FALSE(result(operations::handle(world, f)).presence_visibility().visible());
    EXPECT_FALSE(world.presence_visible);

    f.mutable_name_visibility()->set_hidden(true);
    EXPECT_TRUE(result(operations::handle(world, f)).name_visibility().name_hidden());
    EXPECT_TRUE(world.name_hidden);

    f.mutable_group_privacy()->set_value("friends");
    EXPECT_EQ(result(operations::handle(world, f)).group_privacy().group_privacy(), "friends");
    EXPECT_EQ(world.group_privacy, "friends");

    f.mutable_message_privacy()->set_value("кто угодно"); // any text is stored
    EXPECT_EQ(result(operations::handle(world, f)).message_privacy().message_privacy(), "кто угодно");
    EXPECT_EQ(world.message_privacy, "кто угодно");

    // Taken after the four settings are stored. The requests below are accepted and answered but
    // must leave no trace in the world.
    const auto before = fingerprint(world);
    f.mutable_register_push();
    EXPECT_TRUE(result(operations::handle(world, f)).has_register_push());
    f.mutable_unregister_push();
    EXPECT_TRUE(result(operations::handle(world, f)).has_unregister_push());
    f.mutable_report()->set_message_id(901);
    EXPECT_TRUE(result(operations::handle(world, f)).report().reported());
    f.mutable_activity_set()->set_app_id("x");
    EXPECT_TRUE(result(operations::handle(world, f)).has_activity_set());
    EXPECT_EQ(fingerprint(world), before);
}

// Colors run from 0 to 6: both ends are stored, and 7 and -1 are refused. 0 is a color like the
// others, so only a request without a color removes the entry.
TEST(DemoAccountSettings, ProfileColors) {
    auto world = make_world(quiet_options());
    auto set = operations::handle(world, profile_color(6));
    EXPECT_EQ(result(set).profile_color().color(), 6);
    EXPECT_EQ(world.profile_colors.at(101), 6);
    expect_refused(world, profile_color(7), 400, "Такого цвета нет.");
    expect_refused(world, profile_color(-1), 400, "Такого цвета нет.");
    auto zero = operations::handle(world, profile_color(0));
    EXPECT_EQ(result(zero).profile_color().color(), 0);
    EXPECT_EQ(world.profile_colors.at(101), 0);
    auto cleared = operations::handle(world, profile_color(std::nullopt));
    ASSERT_TRUE(result(cleared).has_profile_color());
    EXPECT_FALSE(result(cleared).profile_color().has_color());
    EXPECT_FALSE(world.profile_colors.contains(101));

    world.profile_colors = {{102, 3}, {400, 5}, {500, 1}};
    v1::ClientFrame f;
    auto *ids = f.mutable_profile_colors();
    // Fills 250 places, mostly with ids from 10000 up that have no color and so get no entry in
    // the answer. User 102 stands at 10 and 30, 500 at 20 and 400 at 220. Only places 0 to 199 are
    // looked at, so 400 is left out although it has a color.
    for (Id i = 0; i < 250; ++i)
        ids->add_user_ids(i == 10 ? 102 : i == 20 ? 500 : i == 30 ? 102 : i == 220 ? 400 : 10'000 + i);
    auto outcome = operations::handle(world, f);
    const auto &colors = result(outcome).profile_colors().colors();
    ASSERT_EQ(colors.size(), 3); // 400 is asked after the 200th id
    // Answers come in the order the ids were asked, which is why 102 stands on both sides of 500.
    EXPECT_EQ(colors[0].user_id(), 102);
    EXPECT_EQ(colors[0].color(), 3);
    EXPECT_EQ(colors[1].user_id(), 500);
    EXPECT_EQ(colors[2].user_id(), 102); // asked twice, answered twice
}

} // namespace
} // namespace wemb_demo::testing::ops_chat_settings
