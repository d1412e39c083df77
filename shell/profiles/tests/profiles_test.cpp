// The profile views: the own profile's plan and colour swatches, the username check with its pause and
// its states against the demo people data, the person page's and shared block's plans, and the whole
// flow over the demo server in a window, with a community's photo changed from its menu and a group's
// shared block following what is sent.
#include "shell/profiles/person.hpp"
#include "shell/profiles/profile.hpp"
#include "shell/profiles/profiles.hpp"
#include "shell/profiles/username.hpp"
#include "shell/tests/support.hpp"
#include "shell/threads/threads.hpp"
#include "ui-tools/colors.hpp"
#include "ui/palette.hpp"
#include "ui/root.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <algorithm>

namespace wemb::shell {
// A namespace of its own: the unity build joins this file with other tests.
namespace profiles_test {

using namespace std::chrono_literals;
using person::PersonPlan;

// Pins the mapping from user id and stored index to the eight swatches, including the two inputs
// that need correcting: a negative id and an index out of range.
TEST(ProfileSwatches, AutoShowsTheIdsOwnColourAndTheChoiceIsMarked) {
    const auto automatic = profile::swatches(-1, std::nullopt);
    ASSERT_EQ(automatic.size(), 8u);
    // Automatic has number -1, which gives the id its double dash: the prefix "my-colour-"
    // followed by "-1".
    EXPECT_EQ(automatic[0].id, "my-colour--1");
    EXPECT_EQ(automatic[0].colour, 6) << "a negative id takes the non-negative remainder";
    EXPECT_TRUE(automatic[0].selected);
    EXPECT_EQ(automatic[0].accessible, "Авто, выбран");
    // A swatch's place in the list is its number plus one, so number 6 is the eighth and last.
    EXPECT_EQ(automatic[7].id, "my-colour-6");
    EXPECT_EQ(automatic[7].label, "Розовый");

    // For id 15 automatic shows 15 % 7 = 1, whatever colour is chosen; the chosen number 3 sits at
    // place 4.
    const auto chosen = profile::swatches(15, 3);
    EXPECT_EQ(chosen[0].colour, 1);
    EXPECT_FALSE(chosen[0].selected);
    EXPECT_TRUE(chosen[4].selected);
    EXPECT_EQ(chosen[4].accessible, "Зелёный, выбран");
    // Exactly one mark in the row, so choosing a colour also has to unmark automatic.
    EXPECT_EQ(std::count_if(chosen.begin(), chosen.end(), [](const auto &s) { return s.selected; }), 1);
    EXPECT_TRUE(profile::swatches(15, 9)[0].selected) << "an index outside the seven counts as automatic";
}

// Runs profile_plan on plain inputs, without a shell or a dialog, through the stages of loading
// and editing.
TEST(ProfilePlan, WhatTheDialogShowsAndWhetherItMaySave) {
    people::AccountInfo account{"demo", "Демьян", QStringLiteral("d@example.org"), true};
    people::Friendship named;
    named.username = QStringLiteral("demyan");
    named.code = QStringLiteral("a1b2");
    people::Friendship unnamed;
    // A username that is set but empty, which must read the same as no username at all.
    unnamed.username = QString();
    struct Case {
        const char *what;
        bool account;
        const people::Friendship *friends;
        std::optional<QString> failure;
        bool filled;
        QString name;
        profile::ProfilePlan::Body body;
        QString shown, username, button, code;
        bool changed, save;
    };
    // The last two rows both have an empty name and show "Демьян". In "cleared" the input was
    // filled, so the empty name is a change that cannot be saved; in "not yet filled" it is no
    // change at all.
    const std::vector<Case> cases = {
        {"loading", false, nullptr, std::nullopt, false, "", profile::ProfilePlan::Body::Loading, "",
         "Не задано", "Задать", "", false, false},
        {"failed", false, nullptr, QStringLiteral("Сеть недоступна"), false, "",
         profile::ProfilePlan::Body::Failed, "", "Не задано", "Задать", "", false, false},
        {"as loaded", true, &named, std::nullopt, true, "Демьян", profile::ProfilePlan::Body::Editing,
         "Демьян", "@demyan", "Изменить", "a1b2", false, false},
        {"renamed", true, &named, std::nullopt, true, "Дёма", profile::ProfilePlan::Body::Editing, "Дёма",
         "@demyan", "Изменить", "a1b2", true, true},
        {"cleared", true, &unnamed, std::nullopt, true, "", profile::ProfilePlan::Body::Editing, "Демьян",
         "Не задано", "Задать", "", true, false},
        {"not yet filled", true, nullptr, std::nullopt, false, "", profile::ProfilePlan::Body::Editing,
         "Демьян", "Не задано", "Задать", "", false, false},
    };
    for (const auto &c : cases) {
        profile::ProfileInput in;
        in.account = c.account ? &account : nullptr;
        in.friends = c.friends;
        in.load_failure = c.failure;
        in.filled = c.filled;
        in.name = c.name;
        // photo_changed and colours keep their defaults, so each change seen here comes from the
        // name alone.
        const auto plan = profile::profile_plan(in);
        EXPECT_EQ(plan.body, c.body) << c.what;
        EXPECT_EQ(plan.shown_name, c.shown) << c.what;
        EXPECT_EQ(plan.username, c.username) << c.what;
        EXPECT_EQ(plan.username_button, c.button) << c.what;
        EXPECT_EQ(plan.code, c.code) << c.what;
        EXPECT_EQ(plan.changed, c.changed) << c.what;
        EXPECT_EQ(plan.save_enabled, c.save) << c.what;
        // The same input with a save under way: even "renamed", which could be saved a moment ago,
        // may not be sent twice.
        in.saving = true;
        EXPECT_FALSE(profile::profile_plan(in).save_enabled) << c.what << ": not while saving";
    }
}

// The username check against the demo people data on the virtual clock.
struct Checking {
    // The order of the members matters: the context built for offline reads data, shell refers
    // into offline, and check is made from shell. Destruction runs the other way, so the check
    // goes before the shell it uses.
    std::shared_ptr<people::DemoData> data = std::make_shared<people::DemoData>();
    testing::Offline offline{[this] {
        ShellContext context;
        context.people = people::Backend::demo(data);
        return context;
    }()};
    Shell &shell = *offline.shell;
    profile::NameCheck check{shell};

    // The friendship record carries the user's current username, which the "own" case depends on.
    bool loaded() {
        return testing::until([&] { return shell.people()->friends().has_value(); });
    }
    void type(const QString &text) { check.input()->edited(text, int(text.size())); }
    // The pause runs out, then the answer comes.
    bool answered() {
        // The virtual clock skips the pause without a real wait; the answer then comes through the
        // event loop, so it is polled for.
        offline.clock->advance(profile::kCheckPause);
        return testing::until([&] { return !check.checking; });
    }
};

// One row for each kind of answer, from typing to the final line, its tone and whether saving is
// allowed.
TEST(UsernameCheck, EachAnswerShowsAsItsStateAndOnlyAFreeNameMaySave) {
    struct Case {
        const char *what;
        QString typed;
        QString status;
        profile::UsernamePlan::Tone tone;
        bool save;
        bool failure = false;
    };
    // The odd spellings are deliberate: "  @@New_Name " has to lose its spaces, both @ signs and
    // its capitals to become new_name, and "Demyan" has to match the stored demyan.
    const std::vector<Case> cases = {
        {"too short", "  @@Ab ", "", profile::UsernamePlan::Tone::Danger, false},
        {"taken", "rowan", "Это имя уже занято.", profile::UsernamePlan::Tone::Danger, false},
        {"free", "  @@New_Name ", "@new_name свободно.", profile::UsernamePlan::Tone::Success, true},
        {"own", "Demyan", "", profile::UsernamePlan::Tone::Muted, false},
        {"failure", "new_name", "", profile::UsernamePlan::Tone::Muted, false, true},
    };
    for (const auto &c : cases) {
        // A fresh shell, data set and check for each case, so that neither a stored answer nor the
        // poisoned flag leaks into the next one.
        Checking t;
        ASSERT_TRUE(t.loaded()) << c.what;
        // Set only after the records have loaded, so the failure hits the username check and not
        // the loading that the test stands on.
        t.data->poisoned = c.failure;
        t.type(c.typed);
        // Read before the pause runs out: the waiting line shows as soon as a name is typed,
        // except for the user's own name, which shows no line.
        EXPECT_EQ(t.check.plan().status, c.typed.trimmed().toLower() == "demyan" ? "" : "Проверяем…")
            << c.what;
        ASSERT_TRUE(t.answered()) << c.what;
        const auto plan = t.check.plan();
        // The wording for a short name comes from the service, so the test asks only that there is
        // some.
        if (c.what == std::string("too short")) {
            EXPECT_FALSE(plan.status.isEmpty()) << "the service's own message";
        } else {
            EXPECT_EQ(plan.status, c.status) << c.what;
        }
        EXPECT_EQ(plan.tone, c.tone) << c.what;
        EXPECT_EQ(plan.save_enabled, c.save) << c.what;
        // A failed request is kept apart from the status line: the status stays empty with a muted
        // tone, and the message lies in failure.
        EXPECT_EQ(t.check.failure.has_value(), c.failure) << c.what;
        if (c.failure) {
            EXPECT_EQ(*t.check.failure, "Не удалось выполнить запрос.");
        }
    }
}

// Covers the timing of the check: how typing restarts the pause, and which answers may still be
// shown when they come late.
TEST(UsernameCheck, TheServiceIsAskedOncePerPauseAndALateAnswerIsDropped) {
    Checking t;
    ASSERT_TRUE(t.loaded());
    // The store's own waits on the clock.
    const std::size_t others = t.offline.clock->waiting();
    // Three letters within the pause: one wait runs, for the three-letter name.
    for (const char *typed : {"n", "ne", "new"}) {
        t.type(typed);
        t.offline.clock->advance(100ms);
    }
    // Objects given up with deleteLater live on until their event is handled; without this flush
    // they could still be counted as waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(t.offline.clock->waiting(), others + 1);
    EXPECT_FALSE(t.check.result) << "nothing asked before the pause ran out";

    // The check of "new_name" is on its way when the user types on: its answer never lands.
    t.type("new_name");
    // The pause ends here, which sends the check for new_name; the next line types on before its
    // answer is handled.
    t.offline.clock->advance(profile::kCheckPause);
    t.type("new_name2");
    // Gives the outdated answer time to arrive, so the test would notice if it were taken.
    testing::settle();
    // Lets the second pause run out as well, this time for new_name2.
    ASSERT_TRUE(t.answered());
    ASSERT_TRUE(t.check.result);
    // The result is stored together with the name it was given for, which is how the plan can tell
    // whether it fits the input.
    EXPECT_EQ(t.check.result->first, "new_name2");
    EXPECT_EQ(t.check.plan().status, "@new_name2 свободно.");

    // With that answer stored, a letter more checks again; taking it back shows the answer at once.
    t.type("new_name23");
    // The stored answer belongs to new_name2 and the input now says new_name23, so it neither
    // shows nor permits a save.
    EXPECT_EQ(t.check.plan().status, "Проверяем…");
    EXPECT_FALSE(t.check.plan().save_enabled);
    t.type("new_name2");
    // The clock has not moved since the letter was taken back, so this line can only come from the
    // stored answer.
    EXPECT_EQ(t.check.plan().status, "@new_name2 свободно.");
    EXPECT_TRUE(t.check.plan().save_enabled);

    // Clearing the field lets go of the pending check and the line.
    t.type("");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Back at the baseline: clearing the field leaves no wait of the check behind.
    EXPECT_EQ(t.offline.clock->waiting(), others);
    EXPECT_TRUE(t.check.plan().status.isEmpty());
    EXPECT_FALSE(t.check.plan().save_enabled);
}

// Runs username_plan on plain inputs for a user without a username and then for one who has it.
TEST(UsernamePlan, TitlesNotesAndTheNextChange) {
    profile::UsernameInput none;
    auto plan = profile::username_plan(none);
    EXPECT_EQ(plan.title, "Придумайте имя");
    EXPECT_TRUE(plan.about_current.startsWith("По нему друзья"));
    EXPECT_FALSE(plan.removable);
    none.change_at = 1'767'225'600;
    EXPECT_TRUE(profile::username_plan(none).next_change.isEmpty()) << "never without a current name";

    profile::UsernameInput named;
    named.current = QStringLiteral("demyan");
    named.name = QStringLiteral("demyan");
    // The answer says the name is available, yet it is the current name: there is nothing to
    // change, so there must be neither a line nor a save.
    named.result = std::pair{QStringLiteral("demyan"), people::Check{people::Check::Kind::Available, "x"}};
    plan = profile::username_plan(named);
    EXPECT_EQ(plan.title, "Изменить имя");
    EXPECT_TRUE(plan.removable);
    EXPECT_TRUE(plan.status.isEmpty()) << "the current name shows no line, whatever the answer";
    EXPECT_FALSE(plan.save_enabled);
    named.change_at = 1'767'225'600;
    EXPECT_TRUE(profile::username_plan(named).next_change.startsWith("Сменить на другое можно с "));
    // A time too far off to be a calendar date must give an empty text, not a wrong date.
    named.change_at = std::numeric_limits<std::int64_t>::max();
    EXPECT_TRUE(profile::username_plan(named).next_change.isEmpty()) << "outside the dates";
}

// Makes the row of a one-to-one chat. The chat id, the peer id and the account id are separate
// values, and the friendship is looked up by the last one.
store::Chat direct(std::int64_t id, std::int64_t peer, const QString &account) {
    store::Chat c;
    c.id = id;
    c.peer = peer;
    c.peer_or_id = peer;
    c.name = QStringLiteral("Rowan Tilbury");
    c.mobile_account_id = account;
    return c;
}

// Follows one friendship record through a friend, a stranger, someone who asks and the user's own
// saved chat, and checks which parts of the page each of them gets.
TEST(PersonPlan, SubtitleChipsAndRowsFollowTheRowAndTheFriendship) {
    people::Friendship f;
    f.friends = {{"102", "Rowan", std::nullopt}};
    // 102 stands in both friends and incoming, to show which list counts when they overlap.
    f.incoming = {{"102", "Rowan", std::nullopt}, {"103", "Grim", std::nullopt}};
    f.outgoing = {{"104", "Basil", std::nullopt}};
    EXPECT_EQ(person::friendship(&f, QStringLiteral("102")), PersonPlan::Friend) << "the first list wins";
    EXPECT_EQ(person::friendship(&f, QStringLiteral("103")), PersonPlan::Incoming);
    EXPECT_EQ(person::friendship(&f, QStringLiteral("104")), PersonPlan::Outgoing);
    // Both a chat without an account id and a missing record mean no friendship, not an error.
    EXPECT_EQ(person::friendship(&f, std::nullopt), PersonPlan::None);
    EXPECT_EQ(person::friendship(nullptr, QStringLiteral("102")), PersonPlan::None);

    person::PersonInput in;
    in.friends = &f;
    in.people = true;
    in.calls_available = true;
    in.reports = true;
    in.now = text::LocalTime::of(1'700'000'000);

    // Account 102 is a friend and online, so the subtitle joins both facts and the add button
    // gives way to the one for unfriending.
    auto online = direct(201, 102, "102");
    online.peer_online = true;
    online.username = QStringLiteral("rowan");
    auto plan = person::person_plan(online, in);
    EXPECT_EQ(plan.subtitle, "в сети · в друзьях");
    EXPECT_EQ(plan.username, "@rowan");
    EXPECT_TRUE(plan.calls);
    EXPECT_FALSE(plan.add);
    EXPECT_EQ(plan.unfriend, "Удалить из друзей");
    EXPECT_EQ(plan.block, "Заблокировать");
    EXPECT_TRUE(plan.settings);
    EXPECT_TRUE(plan.sound);

    // Account 109 is in none of the three lists, which makes it a stranger who can be added as
    // long as the username is known.
    auto stranger = direct(205, 109, "109");
    stranger.username = QStringLiteral("tim_volkov");
    plan = person::person_plan(stranger, in);
    EXPECT_TRUE(plan.subtitle.isEmpty()) << "offline, never seen, no friendship";
    EXPECT_TRUE(plan.add);
    EXPECT_TRUE(plan.unfriend.isEmpty());
    // The request is sent to a username, as in Profiles::add_friend, so without one the button
    // must go.
    stranger.username.reset();
    EXPECT_FALSE(person::person_plan(stranger, in).add) << "no username to send the request to";
    stranger.username = QStringLiteral("tim_volkov");
    in.people = false;
    EXPECT_FALSE(person::person_plan(stranger, in).add) << "no people entity to send it through";
    // Restored because the cases below share this input.
    in.people = true;

    // Account 103 has sent a request. Blocked and muted are set as well, to see the block label,
    // the sound switch and the calls turn round while the request still shows.
    auto asking = direct(202, 103, "103");
    asking.blocked = true;
    asking.is_muted = true;
    plan = person::person_plan(asking, in);
    EXPECT_EQ(plan.request, "Rowan Tilbury хочет добавить вас в друзья");
    EXPECT_EQ(plan.subtitle, "хочет дружить");
    EXPECT_FALSE(plan.calls) << "no calls with a blocked person";
    EXPECT_EQ(plan.block, "Разблокировать");
    EXPECT_FALSE(plan.sound);

    // The saved chat has no peer and no account, so settings, calls and blocking fall away.
    auto notes = direct(7, 0, "");
    notes.peer.reset();
    notes.is_saved = true;
    plan = person::person_plan(notes, in);
    EXPECT_FALSE(plan.settings);
    EXPECT_FALSE(plan.calls);
    EXPECT_TRUE(plan.block.isEmpty());
    EXPECT_TRUE(plan.report);
    EXPECT_EQ(plan.colour_key, 7) << "without a peer the chat's id colours the cover";

    // Without the record even the friend from above cannot be recognised as one, so the page
    // offers to add them.
    in.friends = nullptr;
    EXPECT_TRUE(person::person_plan(online, in).add) << "before the friendship record came";
}

store::Message message(std::int64_t id, const QString &text) {
    store::Message m;
    m.id = id;
    m.text = text;
    return m;
}

// Builds a preview step by step and checks the tiles, the caption and the rows that shared_block
// makes of it.
TEST(SharedBlock, TilesCaptionAndTheLatestOfEachKind) {
    store::Preview p;
    p.chat = 201;
    EXPECT_EQ(person::shared_block(std::nullopt, 201).caption, "Фото и видео");
    EXPECT_EQ(person::shared_block(p, 201).caption, "Фото и видео") << "the media page has not come";
    // With "media" among the finished parts an empty list means there is nothing; before that it
    // only means nothing is known, and the caption must not claim more.
    p.done = {"media"};
    EXPECT_EQ(person::shared_block(p, 201).caption, "Пока нет");

    // Five media entries for a block that shows four tiles, so the cut is tested too. The second
    // entry has no photo and must keep its tile, only an empty one.
    for (std::int64_t i = 1; i <= 5; ++i) {
        auto m = message(i, {});
        if (i != 2)
            m.photo = store::Photo{std::nullopt, std::nullopt, QStringLiteral("p%1").arg(i)};
        p.media.push_back(m);
    }
    auto file = message(10, QStringLiteral("текст"));
    // The message has a text as well, so the row shows that the file's name wins over it.
    file.file_card = store::FileCard{};
    file.file_card->name = QStringLiteral("lab.pdf");
    auto link = message(11, QStringLiteral("смотри"));
    link.link_card = store::LinkCard{QStringLiteral("https://example.org/a"), std::nullopt, {}, {}, {}};
    // Given as files, links, voice, while the rows come out as files, voice, links: their order is
    // the block's own and not that of the data.
    p.others = {{"files", file}, {"links", link}, {"voice", message(12, QStringLiteral("голос 🎤"))}};

    const auto block = person::shared_block(p, 201);
    ASSERT_EQ(block.tiles.size(), 4u);
    EXPECT_EQ(block.tiles[0].photo, "p1");
    EXPECT_TRUE(block.tiles[1].photo.isEmpty()) << "a video without a picture";
    ASSERT_EQ(block.rows.size(), 3u);
    EXPECT_EQ(block.rows[0].kind, threads::SharedKind::Files);
    EXPECT_EQ(block.rows[0].line, "lab.pdf");
    EXPECT_EQ(block.rows[1].kind, threads::SharedKind::Voice);
    EXPECT_EQ(block.rows[1].line, "голос 🎤") << "neither a file nor a link: its text";
    EXPECT_EQ(block.rows[2].line, "https://example.org/a") << "an empty title gives the address";

    const auto other = person::shared_block(p, 202);
    EXPECT_TRUE(other.tiles.empty()) << "a preview of another chat counts as none";
    EXPECT_EQ(other.caption, "Фото и видео");
    // The rows are still there for another chat, only without a line.
    EXPECT_TRUE(other.rows[0].line.isEmpty());
}

// --- Over the demo server ---------------------------------------------------------------------------

QObject *top(ui::testing::Harness &h) {
    // Null both without a root item and without an open dialog, so callers first wait until
    // something of the dialog shows.
    auto *root = ui::RootItem::of(&h.window());
    return root != nullptr ? root->dialogs()->top() : nullptr;
}

// The directory and its files are deleted with this object, so it must live as long as a path from
// it may still be read.
struct Files {
    QTemporaryDir dir;
    QString put(const QString &name, const QByteArray &bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    QString picture() {
        const QString path = dir.filePath("face.png");
        // Wider than high on purpose: a photo has to come out square, which a square source could
        // not show.
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(QColor(200, 120, 40));
        image.save(path);
        return path;
    }
};

// The context keeps the pointer, not the string, so a test can switch the next picked file by
// assigning to pick. The string must therefore outlive the window.
ShellContext demo_context(std::shared_ptr<people::DemoData> data, QString *pick) {
    ShellContext context;
    context.people = people::Backend::demo(std::move(data));
    context.pick_files = [pick](QString, ShellContext::Pick, std::function<void(QStringList)> chosen) {
        // Answers at once, in place of a file chooser that would wait for a user.
        chosen({*pick});
    };
    return context;
}

// One long session in one window, in which each part starts from what the part before it left: the
// new name, the cleared colour, the removed photo and the changed username.
TEST(ProfileScenario, DemoRenamesRecoloursAndChangesThePhotoAndTheUsername) {
    Files files;
    QString pick = files.picture();
    // The colour cache is looked up by user id alone and not through a shell, so what an earlier
    // test left there would show here too.
    colors::forget();
    auto data = std::make_shared<people::DemoData>();
    testing::DemoWindow shown(true, demo_context(data, &pick));
    ASSERT_TRUE(shown.shell);
    Shell &shell = *shown.shell;
    auto &h = shown.h;
    // An own id of 0 means the user is not known yet, and both the colours and the own face depend
    // on it.
    ASSERT_TRUE(testing::until([&] { return h.find("chat-201") != nullptr && shell.own_id() != 0; }));
    ASSERT_TRUE(testing::until([&] { return shell.people()->account().has_value(); }));

    // The account panel opens the profile, filled with the account's name and not changed.
    ASSERT_TRUE(h.click("me"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "profile-name"); }));
    // The dialog holds the form as its property and is its parent, so this pointer is good only
    // until the dialog closes; each later dialog has a form of its own.
    auto *form = top(h)->property("form").value<profile::NameForm *>();
    ASSERT_NE(form, nullptr);
    // The dialog may show before the account record has come, and the name is compared only once
    // the input was filled from it.
    ASSERT_TRUE(testing::until([&] { return form->filled; }));
    EXPECT_EQ(form->input()->text(), shell.people()->account()->full_name);
    EXPECT_FALSE(h.find("profile-save")->isEnabled());
    EXPECT_TRUE(testing::shown(h, "profile-close"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "profile-code-row"); }));
    EXPECT_EQ(h.find("profile-username-row-value")->property("text").toString(), "@demyan");
    EXPECT_TRUE(testing::shown(h, "my-colour--1")) << "the demo offers profile colours";
    h.park_pointer();
    h.screenshot("profile-ru-light");

    // A changed name holds the dialog: no close button, Cancel asks, "Продолжить правку" keeps it.
    form->input()->edited(QStringLiteral("  Дёма "), 7);
    ASSERT_TRUE(testing::until([&] { return h.find("profile-save")->isEnabled(); }));
    EXPECT_FALSE(testing::shown(h, "profile-close"));
    // The typed text has spaces at both ends; the header shows it trimmed, as it will be saved.
    EXPECT_EQ(h.find("profile-shown-name")->property("text").toString(), "Дёма");
    ASSERT_TRUE(h.click("profile-cancel"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "profile-keep-save"); }));
    ASSERT_TRUE(h.click("profile-keep-editing"));
    // One dialog left means that only the prompt went; the save below then sends the name that was
    // kept.
    ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 1; }));
    ASSERT_TRUE(h.click("profile-save"));
    ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));
    ASSERT_TRUE(testing::until([&] { return shell.people()->account()->full_name == "Дёма"; }));
    EXPECT_EQ(h.find("me-name")->property("text").toString(), "Дёма");

    // The colour: the ring moves once the server took it.
    ASSERT_TRUE(h.click("me"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "my-colour-2"); }));
    // Reopening made a new form, so the old pointer must not be used any more.
    form = top(h)->property("form").value<profile::NameForm *>();
    // Clicked without a save after it: a colour is sent at once, unlike the name and the photo.
    ASSERT_TRUE(h.click("my-colour-2"));
    ASSERT_TRUE(testing::until([&] { return colors::lookup(shell.own_id()) == 2; }));
    ASSERT_TRUE(testing::until([&] {
        const auto list = form->swatch_list();
        // Place 3 in the list is number 2, as automatic takes place 0.
        return list.at(3).value<profile::Swatch>().selected;
    }));
    ASSERT_TRUE(h.click("my-colour--1"));
    // Automatic is the absence of a stored colour, not a number of its own.
    ASSERT_TRUE(testing::until([&] { return !colors::lookup(shell.own_id()).has_value(); }));

    // The photo waits for "Сохранить" as the name does: chosen and shown in the dialog, it holds the
    // dialog, and Cancel with "Не сохранять" sends nothing.
    auto own_photo = [&]() -> std::optional<store::PhotoState> {
        // Reads the store's copy of the own photo, which is what the faces are drawn from, rather
        // than anything the form holds.
        const auto it = shown.store().photos.find("person:demo");
        return it == shown.store().photos.end() ? std::nullopt : std::optional(it->second);
    };
    // True only for a decoded picture 256 wide, so a photo that is still loading or has failed
    // does not count as sent.
    auto sent = [&] {
        const auto state = own_photo();
        return state && state->state == store::PhotoState::State::Ready && state->picture &&
               state->picture->width == 256;
    };
    ASSERT_TRUE(h.click("profile-photo"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "profile-photo-remove"); }));
    EXPECT_FALSE(testing::shown(h, "profile-close"));
    EXPECT_TRUE(h.find("profile-save")->isEnabled());
    h.park_pointer();
    h.screenshot("profile-photo-ru-light");
    ASSERT_TRUE(h.click("profile-cancel"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "profile-keep-drop"); }));
    ASSERT_TRUE(h.click("profile-keep-drop"));
    ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));
    // Nothing should happen here, so there is nothing to wait for; settling gives a request sent
    // by mistake the time to show itself.
    testing::settle();
    EXPECT_FALSE(sent()) << "a cancelled photo is not sent";

    // Chosen again and saved: squared, sent, and shown at once from the local bytes.
    ASSERT_TRUE(h.click("me"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "profile-photo"); }));
    ASSERT_TRUE(h.click("profile-photo"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "profile-photo-remove"); }));
    ASSERT_TRUE(h.click("profile-save"));
    ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));
    ASSERT_TRUE(testing::until(sent)) << "the square at the size faces are kept at";

    // Taken away, then saved: the own face has no photo.
    ASSERT_TRUE(h.click("me"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "profile-photo-remove"); }));
    ASSERT_TRUE(h.click("profile-photo-remove"));
    // The remove button goes as soon as the form marks the removal, while the store still holds
    // the photo until the save.
    ASSERT_TRUE(testing::until([&] { return !testing::shown(h, "profile-photo-remove"); }));
    EXPECT_TRUE(sent()) << "nothing sent before the save";
    ASSERT_TRUE(h.click("profile-save"));
    ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));
    // A photo that was taken away stands in the store as Failed, so the faces fall back to having
    // no picture.
    ASSERT_TRUE(testing::until([&] { return own_photo()->state == store::PhotoState::State::Failed; }));
    ASSERT_TRUE(h.click("me"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "profile-photo"); }));

    // A file that is no picture, a picture too large or bytes that do not decode: refused, nothing sent.
    pick = files.put("notes.jpg", "not a picture");
    ASSERT_TRUE(h.click("profile-photo"));
    ASSERT_TRUE(testing::until(
        [&] { return testing::toasts(h).contains("Это не фото или его формат не поддерживается"); }));
    // These bytes are both too many and no picture; the toast about the size shows that this check
    // comes first. It is there without waiting, because the refusal happens within the call.
    profile::Profiles::of(shell).set_my_photo(std::string(300'000, 'x'));
    EXPECT_TRUE(testing::toasts(h).contains("Фото слишком большое"));
    // Short enough to pass the size check, so it is the decoding that refuses it. The length is
    // given so that the string is built from exactly these nine bytes.
    profile::Profiles::of(shell).set_my_photo(std::string("\xFF\xD8 broken", 9));
    testing::settle();
    EXPECT_FALSE(testing::shown(h, "profile-photo-remove")) << "nothing changed";

    // The username: checked while typed, saved, and shown by the profile at once.
    ASSERT_TRUE(h.click("profile-username"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "username-input"); }));
    auto *check = top(h)->property("check").value<profile::NameCheck *>();
    ASSERT_NE(check, nullptr);
    // The input starts with the current name, without the @ that the profile row puts before it.
    EXPECT_EQ(check->input()->text(), "demyan");
    EXPECT_EQ(h.find("username-title")->property("text").toString(), "Изменить имя");
    // The @ and the capital are dropped before the check, so the line speaks of @ivan_23.
    check->input()->edited(QStringLiteral("@Ivan_23"), 8);
    ASSERT_TRUE(testing::until([&] { return h.find("username-save")->isEnabled(); }));
    EXPECT_EQ(h.find("username-status")->property("text").toString(), "@ivan_23 свободно.");
    h.park_pointer();
    h.screenshot("username-ru-light");
    ASSERT_TRUE(h.click("username-save"));
    // Only the username dialog closes; the profile under it stays open and has to pick up the new
    // name by itself.
    ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 1; }));
    ASSERT_TRUE(testing::until(
        [&] { return h.find("profile-username-row-value")->property("text").toString() == "@ivan_23"; }));

    // Removing it asks first. The service allows one change a week: its refusal stays in the dialog;
    // a week later the removal goes through and the profile shows none.
    ASSERT_TRUE(h.click("profile-username"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "username-remove"); }));
    EXPECT_TRUE(testing::shown(h, "username-next"));
    ASSERT_TRUE(h.click("username-remove"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "confirm-action"); }));
    ASSERT_TRUE(h.click("confirm-action"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "username-error"); }));
    EXPECT_EQ(h.find("username-error")->property("text").toString(), "Имя можно менять раз в 7 дней.");
    // Two dialogs are left: the question has closed, and the username dialog with the error still
    // lies over the profile.
    EXPECT_EQ(shown.dialogs(), 2);
    {
        // The demo data is shared with the backend, hence the lock. Clearing the time of the last
        // change stands for the week that has to pass.
        std::lock_guard lock(data->mutex);
        data->demo.username_changed_at.reset();
    }
    ASSERT_TRUE(h.click("username-remove"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "confirm-action"); }));
    ASSERT_TRUE(h.click("confirm-action"));
    ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 1; }));
    ASSERT_TRUE(testing::until(
        [&] { return h.find("profile-username-row-value")->property("text").toString() == "Не задано"; }));
    EXPECT_EQ(h.find("profile-username")->property("text").toString(), "Задать");

    // A cleared name: "Не сохранять" closes both dialogs and keeps the name.
    form = top(h)->property("form").value<profile::NameForm *>();
    // An emptied name is a change but cannot be saved, so the prompt must leave out its save
    // button and say so in its text.
    form->input()->edited(QString(), 0);
    ASSERT_TRUE(h.click("profile-cancel"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "profile-keep-unsaved"); }));
    EXPECT_FALSE(testing::shown(h, "profile-keep-save"));
    ASSERT_TRUE(h.click("profile-keep-drop"));
    ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));
    EXPECT_EQ(shell.people()->account()->full_name, "Дёма");
}

// Opens the same two dialogs with the other language and theme, mainly for their screenshots.
TEST(ProfileScenario, TheDialogInEnglishAndDark) {
    // Made before the window, so the interface is built in English from the start, and destroyed
    // after it.
    testing::English english;
    Files files;
    QString pick = files.picture();
    testing::DemoWindow shown(false, demo_context(std::make_shared<people::DemoData>(), &pick));
    ASSERT_TRUE(shown.shell);
    auto &h = shown.h;
    ASSERT_TRUE(testing::until([&] { return shown.shell->people()->friends().has_value(); }));
    profile::Profiles::of(*shown.shell).ask_profile();
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "profile-code-row"); }));
    EXPECT_EQ(h.find("profile-code-copy")->property("text").toString(), "Copy");
    h.park_pointer();
    h.screenshot("profile-en-dark");
    ASSERT_TRUE(h.click("profile-username"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "username-input"); }));
    auto *check = top(h)->property("check").value<profile::NameCheck *>();
    check->input()->edited(QStringLiteral("rowan"), 5);
    // Two waits, because the line first shows that the check is running and only later its answer;
    // the screenshot needs the second.
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "username-status"); }));
    ASSERT_TRUE(testing::until(
        [&] { return h.find("username-status")->property("text").toString() != "Checking…"; }));
    h.park_pointer();
    h.screenshot("username-taken-en-dark");
}

// The colour of the first face at or under the item `id`; invalid without one.
QColor face_colour(ui::testing::Harness &h, const QString &id) {
    QQuickItem *item = h.find(id);
    if (item == nullptr)
        return {};
    // The item itself comes first, since the id may name the face or something that contains it;
    // findChildren then searches at every depth.
    if (const QVariant own = item->property("personColor"); own.isValid())
        return own.value<QColor>();
    for (auto *child : item->findChildren<QQuickItem *>())
        if (const QVariant colour = child->property("personColor"); colour.isValid())
            return colour.value<QColor>();
    return {};
}

// A swatch chosen in the profile recolours the own faces of the window at once: the account panel's,
// the dialog's and the own row of a group's member list; automatic gives them the id's own colour back.
// In both looks over one demo.
TEST(ProfileScenario, AChosenColourRecoloursEveryOwnFaceAtOnce) {
    Files files;
    QString pick = files.picture();
    colors::forget();
    // One demo server serves both passes, so what the first one changes is still there in the
    // second.
    testing::Demo demo;
    for (const bool light : {true, false}) {
        // Declared before the window, so it takes effect before anything is drawn and is undone
        // only after the window is gone.
        std::optional<testing::English> english;
        if (!light)
            english.emplace();
        testing::DemoWindow shown(demo, light, demo_context(std::make_shared<people::DemoData>(), &pick));
        ASSERT_TRUE(shown.shell);
        Shell &shell = *shown.shell;
        auto &h = shown.h;
        ASSERT_TRUE(
            testing::until([&] { return shell.own_id() != 0 && shell.people()->account().has_value(); }));
        const std::int64_t me = shell.own_id();
        const QString row = QStringLiteral("member-%1").arg(me);
        shell.open_chat(kGroup);
        ASSERT_TRUE(testing::until([&] { return h.find("members-toggle") != nullptr; }));
        // The button toggles, so clicking it while the column is already open would close it.
        if (!shell.members_shown) {
            ASSERT_TRUE(h.click("members-toggle"));
        }
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, row); }));
        ASSERT_TRUE(h.click("me"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "my-colour-0"); }));

        // The expected colours come from the palette of the current look, as each look has its own
        // list.
        const auto &people = light ? theme::Palette::light().people : theme::Palette::dark().people;
        const QStringList faces = {"me", "profile-face", row};
        auto all_are = [&](const QColor &colour) {
            // Compares all three faces in one condition, so the wait below ends only when none of
            // them still has the old colour.
            return std::all_of(faces.begin(), faces.end(),
                               [&](const QString &f) { return face_colour(h, f) == colour; });
        };
        const QColor before = face_colour(h, "me");
        ASSERT_TRUE(before.isValid());
        ASSERT_TRUE(all_are(before)) << "one colour for oneself everywhere";
        // Picks a colour that differs from the present one: 4, or 5 if 4 already shows. Otherwise
        // the test could pass without any recolouring.
        const int chosen = before == people[4] ? 5 : 4;
        ASSERT_TRUE(h.click(QStringLiteral("my-colour-%1").arg(chosen)));
        ASSERT_TRUE(testing::until([&] { return all_are(people[std::size_t(chosen)]); }))
            << "no theme change, no restart";
        h.park_pointer();
        h.screenshot(light ? "profile-colour-chosen-ru-light" : "profile-colour-chosen-en-dark");

        ASSERT_TRUE(h.click("my-colour--1"));
        // The same remainder that swatches uses for automatic: the id's own colour in the range 0
        // to 6, also for a negative id.
        ASSERT_TRUE(testing::until([&] { return all_are(people[std::size_t(((me % 7) + 7) % 7)]); }));
        // The photo part runs in the light pass only.
        if (!light)
            continue;

        // A new photo reaches the own row of the members column too.
        ASSERT_TRUE(h.click("profile-photo"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "profile-photo-remove"); }));
        if (testing::enabled(h, "profile-save")) {
            ASSERT_TRUE(h.click("profile-save"));
        }
        // Looks at every descendant of the member row for a picture that is set, since the face
        // may lie at any depth in it.
        EXPECT_TRUE(testing::until([&] {
            for (auto *part : h.find(row)->findChildren<QQuickItem *>())
                if (const QVariant picture = part->property("picture");
                    picture.isValid() && !picture.isNull())
                    return true;
            return false;
        })) << "the members column shows the new photo";
        h.park_pointer();
        h.screenshot("profile-photo-members-ru-light");
        if (testing::shown(h, "profile-photo-remove")) {
            ASSERT_TRUE(h.click("profile-photo-remove"));
        }
    }
}

// The person page, opened from the timeline's sender and from the member card, in both looks.
std::optional<QString> rail_photo(const store::Store &store, std::int64_t community) {
    // Gives none both for a community without a photo and for one missing from the rail; the tests
    // ask only whether a photo is there.
    for (const auto &row : store.lists.spaces)
        if (row.id == community)
            return row.photo;
    return std::nullopt;
}

// Whether the community's face in the rail draws a picture over its initials.
bool rail_pictured(ui::testing::Harness &h, std::int64_t community) {
    // Finds the tile's face by its personColor property and judges that first one alone: a null
    // picture means the initials show.
    QQuickItem *face = h.find(QStringLiteral("space-%1-tile").arg(community));
    if (face == nullptr)
        return false;
    for (auto *child : face->findChildren<QQuickItem *>())
        if (child->property("personColor").isValid())
            return !child->property("picture").value<QImage>().isNull();
    return false;
}

// The owner changes the open community's photo from its menu: a removal asks nothing, a new photo is
// picked; in both looks over one demo. The rail draws the photo the menu offers to remove.
TEST(ProfileScenario, ACommunityPhotoIsRemovedAndChangedFromItsMenu) {
    Files files;
    const QString pick = files.picture();
    // Shared by both passes, so the second one starts with the photo that the first one picked.
    testing::Demo demo;
    for (const bool light : {true, false}) {
        std::optional<testing::English> english;
        if (!light)
            english.emplace();
        // Only the file chooser is replaced here, since the test needs nothing from the people
        // data.
        ShellContext context;
        context.pick_files = [&pick](QString, ShellContext::Pick, std::function<void(QStringList)> chosen) {
            chosen({pick});
        };
        testing::DemoWindow shown(demo, light, context);
        ASSERT_TRUE(shown.shell);
        auto &h = shown.h;
        store::Store &store = shown.store();
        shown.shell->open_community(402);
        ASSERT_TRUE(testing::until([&] {
            return store.community && store.community->id == 402 && h.find("community-menu") != nullptr;
        }));
        ASSERT_TRUE(store.community->photo) << "the demo's photo, then the one the first look set";
        // Kept to compare with later: the second pass picks the same file again and must still end
        // up with another version.
        const auto before = store.community->photo;
        ASSERT_TRUE(testing::until([&] { return rail_pictured(h, 402); }));

        ASSERT_TRUE(h.click("community-menu"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "community-photo-remove"); }));
        h.screenshot(light ? "community-photo-menu-ru-light" : "community-photo-menu-en-dark");
        ASSERT_TRUE(h.click("community-photo-remove"));
        EXPECT_EQ(shown.dialogs(), 0) << "no question";
        // The open community and its row in the rail each hold the photo, and both have to lose
        // it; the wait after this one covers what is drawn.
        ASSERT_TRUE(testing::until([&] { return !store.community->photo && !rail_photo(store, 402); }));
        ASSERT_TRUE(testing::until([&] { return !rail_pictured(h, 402); }));

        ASSERT_TRUE(h.click("community-menu"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "community-photo"); }));
        EXPECT_FALSE(testing::shown(h, "community-photo-remove")) << "nothing to remove";
        ASSERT_TRUE(h.click("community-photo"));
        // Both places must have the new photo as well, or the menu and the rail would disagree.
        ASSERT_TRUE(testing::until([&] { return store.community->photo && rail_photo(store, 402); }));
        EXPECT_NE(store.community->photo, before) << "a new version";
        EXPECT_TRUE(testing::until([&] { return rail_pictured(h, 402); }));
        EXPECT_TRUE(testing::toasts(h).isEmpty());
    }
}

// Reaches the person page in two ways, then goes through its shared rows and its sound switch,
// once for each look and language.
TEST(PersonScenario, DemoOpensThePageFromTheTimelineAndTheMemberCardWithItsSharedMedia) {
    for (const bool english : {false, true}) {
        std::optional<testing::English> in_english;
        if (english)
            in_english.emplace();
        // Stays empty, as no file is picked in this test.
        QString pick;
        testing::DemoWindow shown(!english, demo_context(std::make_shared<people::DemoData>(), &pick));
        ASSERT_TRUE(shown.shell);
        Shell &shell = *shown.shell;
        auto &h = shown.h;
        const QString look = english ? "-en-dark" : "-ru-light";
        ASSERT_TRUE(testing::until([&] { return h.find("chat-206") != nullptr; }));
        ASSERT_TRUE(testing::until([&] { return shell.people()->friends().has_value(); }));

        // In the study group, a click on a sender's face opens their chat with the page beside it.
        shell.open_chat(kGroup);
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "sender-face-862"); }));
        ASSERT_TRUE(h.click("sender-face-862"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "person-page"); }));
        // The click has left the group: the person's own chat is the open one now, and the page
        // stands beside it.
        EXPECT_EQ(shell.open().id, 203);
        EXPECT_EQ(shell.column(), int(Shell::Person));
        EXPECT_EQ(h.find("person-name")->property("text").toString(), "Basil Whitcombe");
        EXPECT_TRUE(h.find("person-subtitle")
                        ->property("text")
                        .toString()
                        .contains(english ? "friends" : "в друзьях"));
        EXPECT_TRUE(testing::shown(h, "person-unfriend"));
        EXPECT_TRUE(testing::shown(h, "person-block"));
        EXPECT_FALSE(testing::shown(h, "person-add"));

        // From the member card: Grimsworth's page, and the shared block of that chat.
        shell.open_chat(kGroup);
        // The member is 103 while the chat with them is 202: the id of a person and that of a chat
        // are not the same.
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "member-103"); }));
        ASSERT_TRUE(h.click("member-103"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "card-profile"); }));
        ASSERT_TRUE(h.click("card-profile"));
        ASSERT_TRUE(
            testing::until([&] { return testing::shown(h, "person-page") && shell.open().id == 202; }));
        ASSERT_TRUE(testing::until([&] {
            const auto &p = shown.store().preview;
            // Waits until all four parts of the preview have come for this very chat; the chat id
            // rules out a preview left from the one before.
            return p && p->chat == 202 && p->done.size() == 4;
        }));
        EXPECT_TRUE(testing::shown(h, "person-media"));
        h.park_pointer();
        h.screenshot("person-page" + look);

        // A kind row opens the shared column on its kind; closing it brings the page back.
        ASSERT_TRUE(h.click("person-files"));
        ASSERT_TRUE(testing::until([&] { return shell.column() == int(Shell::Shared); }));
        EXPECT_EQ(threads::Threads::of(shell).shared_kind, threads::SharedKind::Files);
        // The page's flag stays set while the shared column is in front, which is why closing that
        // column is enough to bring the page back.
        EXPECT_TRUE(shell.peer_shown);
        threads::Threads::of(shell).close_shared();
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "person-page"); }));

        // The sound switch sends the opposite of what it showed; the row comes back muted.
        const bool muted = shown.store().lists.find_chat(202)->is_muted;
        ASSERT_TRUE(h.click("person-sound-switch"));
        ASSERT_TRUE(testing::until([&] { return shown.store().lists.find_chat(202)->is_muted != muted; }));
        ASSERT_TRUE(testing::until(
            [&] { return h.find("person-sound-switch")->property("checked").toBool() == muted; }));

        // The peer's title closes the page again.
        shell.peer_title();
        ASSERT_TRUE(testing::until([&] { return h.find("person-page") == nullptr; }));
    }
}

// "Shared in Chat" above a group's members follows what is sent while the column is open: a photo joins
// its tiles and a file becomes its files row, and both stay after the column is closed and opened again.
TEST(PersonScenario, TheGroupsSharedBlockFollowsWhatIsSent) {
    // Declared before the window, so the files are still there for as long as the window may read
    // them.
    Files files;
    QString pick = files.picture();
    testing::DemoWindow shown(true, demo_context(std::make_shared<people::DemoData>(), &pick));
    ASSERT_TRUE(shown.shell);
    Shell &shell = *shown.shell;
    auto &h = shown.h;
    store::Store &store = shown.store();
    ASSERT_TRUE(testing::until([&] { return h.find("chat-206") != nullptr; }));
    shell.open_chat(kGroup);
    ASSERT_TRUE(testing::until([&] { return h.find("members-toggle") != nullptr; }));
    // Opens the column only if it is not there yet, because a click on the open one would close
    // it.
    if (shell.column() != int(Shell::Members)) {
        ASSERT_TRUE(h.click("members-toggle"));
    }
    // The first load must be complete before anything is sent; otherwise a tile could come from
    // loading and not from following the send.
    ASSERT_TRUE(testing::until([&] {
        const auto &p = store.preview;
        return p && p->chat == kGroup && p->done.size() == 4 && testing::shown(h, "person-media");
    }));
    testing::settle();
    h.park_pointer();
    h.screenshot("group-shared-before");

    // Each send goes through the attach button, the picker and Enter, like the user's.
    auto send = [&](const QString &path) -> std::int64_t {
        // The file chooser of the context reads pick when it is called, so it has to be set before
        // the attach button is clicked.
        pick = path;
        if (!h.click("attach"))
            return 0;
        if (!h.wait_until([&] { return testing::shown(h, "tray-chip-0"); }))
            return 0;
        // Pressed only after the chip shows, or Enter would come before the file is in the tray. A
        // step that fails gives 0, which the callers check.
        if (!h.press("enter"))
            return 0;
        std::int64_t sent = 0;
        testing::until([&] {
            // Takes the highest id among the own messages that carry a photo or a file. Id 0 is
            // skipped, since it is also the value for nothing found.
            for (const auto &m : store.lists.messages)
                if (m.id != 0 && m.sender_id == shell.own_id() && (m.photo || m.file_card))
                    sent = std::max(sent, m.id);
            // The chip has to be gone too, so that the next send starts with an empty tray.
            return sent != 0 && !testing::shown(h, "tray-chip-0");
        });
        return sent;
    };
    const std::int64_t photo = send(files.picture());
    ASSERT_NE(photo, 0);
    // Tiles are named by message id, so this finds the photo just sent and not one that was there
    // before.
    const QString tile = QStringLiteral("person-tile-%1").arg(photo);
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, tile); })) << "the photo joins the tiles";
    ASSERT_NE(send(files.put(QStringLiteral("конспект-7.txt"), "лекция 7")), 0);
    // Checks the text and not only that the row shows, because the group may have had a file
    // before this one.
    ASSERT_TRUE(testing::until([&] {
        return testing::shown(h, "person-files-line") &&
               h.find("person-files-line")->property("text").toString() == "конспект-7.txt";
    })) << "the file is the latest of its kind";
    testing::settle();
    h.park_pointer();
    h.screenshot("group-shared-after-sends");

    ASSERT_TRUE(h.click("members-toggle"));
    // Waits until the list is really gone, so that the second click opens the column anew.
    ASSERT_TRUE(testing::until([&] { return h.find("members-list") == nullptr; }));
    ASSERT_TRUE(h.click("members-toggle"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, tile); }));
    // Read without another wait: the tile and the file's row must both be back when the column
    // shows again.
    EXPECT_EQ(h.find("person-files-line")->property("text").toString(), "конспект-7.txt");
}

} // namespace profiles_test
} // namespace wemb::shell
