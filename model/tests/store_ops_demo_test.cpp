// The store's operations over the real chat core and the demo server: a message sent, edited, reacted
// to, pinned, unpinned and deleted, a thread opened and written in; a group made with
// a member added and removed, an invite link made and joined by, community 402 loaded and changed, a
// folder made and reordered, a story marked viewed.
#include "model/faces.hpp"
#include "model/tests/store_demo_support.hpp"

#include <thread>

namespace wemb::store {
namespace {

using namespace std::chrono_literals;
using testing::DemoStore;
using testing::until;
using testing::wait;
using testing::with_world;

const Message *find_text(const Store &store, const QString &text) {
    for (const auto &m : store.lists.messages)
        if (m.text == text && m.id > 0)
            return &m;
    return nullptr;
}

// Runs a change the views build through act and expects success.
void change(Store &store, v1::ClientFrame op) {
    auto done = wait(store.act(std::move(op), QStringLiteral("Не получилось")));
    ASSERT_TRUE(done);
    ASSERT_TRUE(*done) << done->error().toStdString();
}

struct Ready : DemoStore {
    Store &s;
    Ready() : s(*store) {
        EXPECT_TRUE(until([&] { return s.ready && !s.lists.chats.empty(); }));
        s.media.reset(); // photos are not part of these scenarios
    }
    // Opens the chat and waits for its history.
    bool opened(std::int64_t chat) {
        s.open(chat);
        return until([&] { return s.lists.history_chat == chat && !s.lists.messages.empty(); });
    }
};

TEST(StoreOpsDemo, AMessageItsChangesAndAThread) {
    Ready demo;
    Store &s = demo.s;
    constexpr std::int64_t chat = 205;
    ASSERT_TRUE(demo.opened(chat));

    Words words;
    words.text = "Проверка связи";
    auto sent = wait(s.send(chat, words));
    ASSERT_TRUE(sent && *sent);
    ASSERT_TRUE(until([&] { return find_text(s, "Проверка связи") && s.lists.pending_entries().empty(); }));
    const auto id = find_text(s, "Проверка связи")->id;

    v1::ClientFrame edit;
    edit.mutable_edit()->set_message_id(id);
    edit.mutable_edit()->set_text("Проверка связи, приём");
    change(s, edit);
    ASSERT_TRUE(until([&] { return find_text(s, "Проверка связи, приём"); }));

    v1::ClientFrame react;
    react.mutable_react()->set_message_id(id);
    react.mutable_react()->set_emoji("👍");
    react.mutable_react()->set_active(true);
    change(s, react);
    ASSERT_TRUE(until([&] {
        const auto *m = find_text(s, "Проверка связи, приём");
        return m && std::any_of(m->reactions.begin(), m->reactions.end(),
                                [](const Reaction &r) { return r.emoji == "👍" && r.me; });
    }));

    // Pinned: the bar follows the chat row; unpinned: it goes.
    v1::ClientFrame pin;
    pin.mutable_pin_message()->set_conversation_id(chat);
    pin.mutable_pin_message()->set_message_id(id);
    pin.mutable_pin_message()->set_pinned(true);
    change(s, pin);
    ASSERT_TRUE(until([&] { return s.pins && !s.pins->list.empty() && s.pins->list.front().id == id; }));
    pin.mutable_pin_message()->set_pinned(false);
    change(s, pin);
    ASSERT_TRUE(until([&] { return !s.pins; }));

    v1::ClientFrame remove;
    remove.mutable_delete_()->set_message_id(id);
    remove.mutable_delete_()->set_for_everyone(true);
    change(s, remove);
    ASSERT_TRUE(until([&] { return !find_text(s, "Проверка связи, приём"); }));

    // A thread on the channel's last message of community 402, and a message written in it.
    s.open(421);
    ASSERT_TRUE(until([&] { return s.lists.history_chat == 421 && !s.lists.messages.empty(); }));
    auto made = wait(s.create_thread(421, 961, QStringLiteral("Выбор игры")));
    ASSERT_TRUE(made && *made) << made->error().toStdString();
    ASSERT_TRUE(s.thread);
    ASSERT_TRUE(until([&] { return s.thread->state == threads::Load::Ready; }));
    EXPECT_EQ(s.thread->messages.front().id, 961);
    EXPECT_EQ(s.thread_summaries.at(961).title, "Выбор игры");
    auto written = wait(s.send_in_thread(QStringLiteral("Голосую за «Кодовые имена»")));
    ASSERT_TRUE(written && *written);
    ASSERT_TRUE(until([&] {
        if (s.thread->messages.size() < 2)
            return false;
        const auto &last = s.thread->messages.back();
        return last.text == "Голосую за «Кодовые имена»" && last.thread_id == 961;
    }));
    EXPECT_TRUE(until([&] { return s.lists.pending_entries().empty(); }));
}

// A call started and ended from the store leaves its record in the open chat, as the timeline's call
// rows read it: how it ended and how long it lasted.
TEST(StoreOpsDemo, AnEndedCallLeavesItsRecordInTheChat) {
    Ready demo;
    Store &s = demo.s;
    constexpr std::int64_t chat = 205;
    ASSERT_TRUE(demo.opened(chat));
    auto records = [&] {
        std::vector<service::CallRecord> out;
        for (const auto &m : s.lists.messages)
            if (m.service && m.service->type == "call" && m.service->call)
                out.push_back(*m.service->call);
        return out;
    };
    const auto before = records().size();

    for (const bool decline : {false, true}) {
        auto started = wait(s.call_start(chat, true));
        ASSERT_TRUE(started && *started) << (started ? started->error().toStdString() : "no answer");
        s.call_finish((*started)->first, decline);
        ASSERT_TRUE(until([&] { return records().size() == before + (decline ? 2 : 1); }));
        const auto record = records().back();
        EXPECT_TRUE(record.video);
        EXPECT_EQ(record.reason, decline ? std::optional<std::string>("declined") : "hangup");
        EXPECT_EQ(record.duration.has_value(), !decline);
    }
    const auto &last = s.lists.messages.back();
    EXPECT_EQ(last.sender_id, s.lists.connection.user_id.value_or(-1));
}

// A recorded voice message of 5 s is 5 s long in the chat's row that comes back, with its waveform.
TEST(StoreOpsDemo, AVoiceMessageKeepsItsLengthToTheReceivedRow) {
    Ready demo;
    Store &s = demo.s;
    constexpr std::int64_t chat = 205;
    ASSERT_TRUE(demo.opened(chat));
    const std::vector<std::uint8_t> levels(64, 128);
    auto voice = attach::Prepared::voice(*client_id(), std::string(4096, 'a'), 4.9996, levels);
    EXPECT_EQ(voice.voice_ms, 5000u);
    auto sent = wait(s.send_attachment(chat, Words{}, std::move(voice)));
    ASSERT_TRUE(sent && *sent);
    const Message *row = nullptr;
    ASSERT_TRUE(until([&] {
        for (const auto &m : s.lists.messages)
            if (m.id > 0 && m.file_card && m.file_card->kind == FileKind::Voice)
                row = &m;
        return row != nullptr;
    }));
    ASSERT_TRUE(row->file_card->duration);
    EXPECT_DOUBLE_EQ(*row->file_card->duration, 5.0);
    EXPECT_EQ(row->file_card->waveform, levels);
}

TEST(StoreOpsDemo, GroupsInvitesACommunityFoldersAndStories) {
    Ready demo;
    Store &s = demo.s;

    const auto request = request_hex();
    ASSERT_TRUE(request);
    auto made = wait(s.create_group(QStringLiteral("Курсовая"), {102}, *request));
    ASSERT_TRUE(made && *made) << made->error().toStdString();
    const auto group = (*made)->first;
    ASSERT_TRUE(until([&] { return s.lists.find_chat(group) != nullptr; }));
    auto refused = wait(s.add_to_group(group, {104}));
    ASSERT_TRUE(refused && *refused);
    EXPECT_TRUE((*refused)->empty());
    auto people = wait(s.group_people(group));
    ASSERT_TRUE(people && *people);
    auto has = [&](const std::vector<v1::Member> &list, std::int64_t id) {
        return std::any_of(list.begin(), list.end(), [id](const v1::Member &m) { return m.id() == id; });
    };
    EXPECT_TRUE(has(**people, 104));
    auto removed = wait(s.remove_from_group(group, 104, false));
    ASSERT_TRUE(removed && *removed);
    people = wait(s.group_people(group));
    EXPECT_FALSE(has(**people, 104));

    auto saved = wait(s.save_invite(group, std::nullopt, QStringLiteral("Для своих"), std::nullopt, 0, false,
                                    *request_hex()));
    ASSERT_TRUE(saved && *saved) << saved->error().toStdString();
    auto links = wait(s.invite_links(group, false));
    ASSERT_TRUE(links && *links);
    auto link = std::find_if((*links)->begin(), (*links)->end(),
                             [](const v1::InviteLink &l) { return l.title() == "Для своих"; });
    ASSERT_NE(link, (*links)->end());
    auto joined = wait(s.join_by(InviteCode{link->code()}));
    ASSERT_TRUE(joined && *joined) << joined->error().toStdString();
    EXPECT_EQ((*joined)->conversation_id, group);
    EXPECT_FALSE((*joined)->community);

    // Community 402: loaded, renamed, and loaded again with the new title.
    s.load_community(402);
    ASSERT_TRUE(until([&] { return s.community && s.community->id == 402; }));
    const auto revision = s.community_revision;
    auto edited = wait(s.edit_community(QStringLiteral("Настолки по субботам"), std::nullopt, std::nullopt));
    ASSERT_TRUE(edited && *edited) << edited->error().toStdString();
    ASSERT_TRUE(until([&] { return s.community_revision > revision; }));
    EXPECT_EQ(s.community->title, "Настолки по субботам");
    s.change_hearing({HearingChange::Notify{"mentions"}});
    EXPECT_EQ(s.community->notify, "mentions");

    // A folder made, then put first.
    auto folder_saved = wait(s.save_folder(Folder{0, QStringLiteral("Учёба"), {206, group}, false, false}));
    ASSERT_TRUE(folder_saved && *folder_saved) << folder_saved->error().toStdString();
    ASSERT_TRUE(until([&] {
        return std::any_of(s.lists.folders.begin(), s.lists.folders.end(),
                           [](const Folder &f) { return f.name == "Учёба"; });
    }));
    std::vector<std::int64_t> order;
    for (const auto &f : s.lists.folders)
        order.push_back(f.id);
    std::rotate(order.rbegin(), order.rbegin() + 1, order.rend());
    auto ordered = wait(s.order_folders(order));
    ASSERT_TRUE(ordered && *ordered) << ordered->error().toStdString();
    ASSERT_TRUE(until([&] {
        std::vector<std::int64_t> now;
        for (const auto &f : s.lists.folders)
            now.push_back(f.id);
        return now == order;
    }));

    // A story viewed: the strip and the server both know it.
    ASSERT_TRUE(until([&] { return !s.stories.empty(); }));
    const auto author = s.stories.front();
    auto items = wait(s.author_stories(author.user_id));
    ASSERT_TRUE(items && *items && !(*items)->empty());
    const auto last = (*items)->back().id;
    s.watched(author.user_id, last);
    EXPECT_EQ(s.stories.front().max_read_id, last);
    std::int64_t seen = 0;
    ASSERT_TRUE(until([&] {
        with_world(s, [&](wemb_demo::state::State &w) { seen = w.story_seen[author.user_id]; });
        return seen == last;
    }));
}

// A section read, answered after another community was asked for: the read's reload of its own
// community must not replace the newer one. The server answers in order, so the read's answer comes
// first, while the newer load is still on its way.
TEST(StoreOpsDemo, ALateAnswerLeavesTheCommunityAskedForLast) {
    Ready demo;
    Store &s = demo.s;
    constexpr std::int64_t club = 401;
    constexpr std::int64_t section = 413; // holds messages past its read mark
    s.load_community(club);
    ASSERT_TRUE(until([&] { return s.community && s.community->id == club; }));
    s.scrolled(-1, true); // the store reads nothing while the section opens
    ASSERT_TRUE(demo.opened(section));
    const std::int64_t last = s.lists.messages.back().id;
    // Opened with reading allowed, the section may already be marked read by the sync engine. The store's
    // own read of it, whose answer reloads the community, still goes: its community shows it unread.
    const Section *shown = s.community->section(section);
    ASSERT_TRUE(shown && shown->unread);
    auto read_mark = [&] {
        std::int64_t mark = 0;
        with_world(s, [&](wemb_demo::state::State &w) {
            for (const auto &part : w.spaces.at(club).space.sections())
                if (part.id() == section)
                    mark = part.read_id();
        });
        return mark;
    };

    s.go_to_end();
    // Without the event loop: the read's answer waits, unseen, until the next load is asked for.
    wemb_runtime::testing::wait_until([&] { return read_mark() == last; }, 30s, 5ms);
    ASSERT_EQ(read_mark(), last);
    s.load_community(402);
    EXPECT_TRUE(until([&] { return s.community && s.community->id == 402; }));
}

} // namespace
} // namespace wemb::store

namespace wemb::people {
namespace {

using store::testing::DemoStore;
using store::testing::until;
using store::testing::wait;

// Chat 203 is the personal chat with Basil Whitcombe (104), known as "Бэз" in community 401.
constexpr std::int64_t kBasil = 104;
constexpr std::int64_t kClub = 401;
constexpr std::int64_t kGroup = 206;

TEST(Faces, OneNameAndColourPerPersonAndPlace) {
    DemoStore demo;
    store::Store &s = *demo.store;
    ASSERT_TRUE(until([&] { return s.ready && !s.lists.chats.empty() && s.lists.connection.user_id; }));
    s.media.reset();
    const std::int64_t me = *s.lists.connection.user_id;
    People account{Backend::demo()};
    account.load();
    ASSERT_TRUE(until([&] { return account.account().has_value(); }));

    // A message's sender name, a member row and a stage tile all give way to the chat's name outside the
    // community, and to the member list's (the nickname) inside it.
    const QString sent = QStringLiteral("Basil W.");
    EXPECT_EQ(name(s, &account, kBasil, sent), "Basil Whitcombe");
    EXPECT_EQ(name(s, &account, kBasil, sent, Place{kClub}), sent) << "the member list is not loaded yet";
    s.start_members(kClub, false);
    ASSERT_TRUE(until([&] { return s.members && !s.members->loading && !s.members->list.empty(); }));
    EXPECT_EQ(name(s, &account, kBasil, sent, Place{kClub}), "Бэз");
    EXPECT_EQ(face(s, &account, kBasil, sent, Place{kClub}), (Face{"Бэз", 104 % 7}));
    EXPECT_EQ(name(s, &account, kBasil, sent), "Basil Whitcombe");
    EXPECT_EQ(name(s, &account, 999, "Кто-то"), "Кто-то");
    // A search of the members column that leaves him out, and another place's list, keep his name there.
    s.ask_members(kClub, QStringLiteral("Grims"), false);
    ASSERT_TRUE(until([&] { return !s.members->loading && s.members->query == "Grims"; }));
    ASSERT_TRUE(std::none_of(s.members->list.begin(), s.members->list.end(),
                             [](const store::Member &m) { return m.id == kBasil; }));
    EXPECT_EQ(name(s, &account, kBasil, sent, Place{kClub}), "Бэз");

    // The own name is the account's, also after a rename while a group's member list still has the old.
    s.start_members(kGroup, true);
    ASSERT_TRUE(until([&] { return s.members && s.members->group && !s.members->loading; }));
    EXPECT_EQ(name(s, &account, kBasil, sent, Place{kClub}), "Бэз");
    auto renamed = account.rename(QStringLiteral("Тима"));
    ASSERT_TRUE(until([&] { return renamed.ready(); }));
    for (const Place place : {Place{}, Place{kClub}})
        EXPECT_EQ(name(s, &account, me, QStringLiteral("старое имя"), place), "Тима");
    EXPECT_EQ(name(s, nullptr, me, QStringLiteral("старое имя")), "Тимофей") << "without the account service";

    // Colours: the id's own, and the reader's chosen one once the profile colour is set.
    EXPECT_EQ(colour(kBasil), 104 % 7);
    const std::int32_t chosen = (colour(me) + 3) % 7;
    auto set = wait(s.set_profile_color(std::uint32_t(chosen)));
    ASSERT_TRUE(set && *set);
    EXPECT_EQ(colour(me), chosen);
    auto cleared = wait(s.set_profile_color(std::nullopt));
    ASSERT_TRUE(cleared && *cleared);
    EXPECT_EQ(colour(me), std::int32_t(me % 7));
}

} // namespace
} // namespace wemb::people
