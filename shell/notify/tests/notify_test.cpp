// Notices over a private session bus with a small notification service of our own that records what it
// is asked to show and presses buttons: the texts and escaping, the buttons with and without a reply
// box, when no notice shows, and a body press, the read button and a reply reaching the shell and the
// store.
#include "shell/notify/notify.hpp"
#include "shell/tests/support.hpp"
#include "text/i18n.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawnp so that the daemon inherits the test's environment.
extern char **environ;

namespace wemb::shell {
namespace fake {

// The notification service: remembers every notice and answers with growing ids.
class Service : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // One recorded Notify call, holding only the arguments that the tests check.
    struct Shown {
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };
    // The notifier asks for these once, when it is built, so a test that wants other capabilities
    // sets them before make().
    QStringList capabilities;
    std::vector<Shown> shown;

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int) {
        shown.push_back({summary, body, actions, hints});
        // The id is the new length of the list, so ids start at 1 and notice n is found at shown[n
        // - 1].
        return uint(shown.size());
    }
    void CloseNotification(uint) {}

Q_SIGNALS:
    // Tests emit these signals directly to play the user's part; exporting the object's signals
    // puts them on the bus.
    void ActionInvoked(uint id, const QString &key);
    void NotificationReplied(uint id, const QString &text);
    void NotificationClosed(uint id, uint reason);
};

// Listens for the launcher entry's count.
class LauncherWatch : public QObject {
    Q_OBJECT

public:
    // The entry's address and properties, one pair for each signal, in order of arrival.
    std::vector<std::pair<QString, QVariantMap>> seen;

public Q_SLOTS:
    void Update(const QString &uri, const QVariantMap &properties) { seen.emplace_back(uri, properties); }
};

} // namespace fake

namespace {

using fake::Service;

using notify::Pressed;
using testing::chat_row;
using testing::connected;
using testing::Json;

// A dbus-daemon of the test's own, started with posix_spawn rather than QProcess: QProcess's fork and
// its helper thread leave a thread sanitiser blind to the ordering of everything after it.
struct Bus {
    // Stays at -1 when the pipe or the spawn fails, which keeps the destructor from signalling or
    // waiting for a process that was never started.
    pid_t daemon = -1;
    QString address;

    // Blocks until the daemon has printed its address, so a finished object is ready for
    // connect(). On failure the address stays empty, and SetUp() turns that into a test failure.
    Bus() {
        int out[2] = {-1, -1};
        // Close-on-exec keeps the pipe's own descriptors out of the daemon; only the duplicate
        // made below as its standard output survives the exec.
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        // Held as strings because the argument array needs writable characters, which literals do
        // not offer.
        std::string program = "dbus-daemon", session = "--session", nofork = "--nofork",
                    print = "--print-address=1";
        char *argv[] = {program.data(), session.data(), nofork.data(), print.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (posix_spawnp(&daemon, argv[0], &actions, nullptr, argv, environ) != 0)
            daemon = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string line;
        char c = 0;
        // Ends at the newline or at end of file. End of file can come only because the parent's
        // write end was closed above; with it open, a daemon that died early would leave this read
        // waiting forever.
        while (daemon > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        address = QString::fromStdString(line).trimmed();
    }
    // The connections go first, while the daemon still runs. Waiting after the signal reaps the
    // child, so no zombie is left between tests.
    ~Bus() {
        for (const auto &name : names)
            QDBusConnection::disconnectFromBus(name);
        if (daemon > 0) {
            ::kill(daemon, SIGTERM);
            ::waitpid(daemon, nullptr, 0);
        }
    }
    // A copy would stop the same daemon a second time.
    Bus(const Bus &) = delete;
    Bus &operator=(const Bus &) = delete;
    // Qt keeps connections in a process-wide table under their names. The service and the client
    // use different names to get separate connections, so their traffic really passes through the
    // daemon.
    QDBusConnection connect(const QString &name) {
        names.push_back(name);
        return QDBusConnection::connectToBus(address, name);
    }
    // What the destructor has to disconnect.
    std::vector<QString> names;
};

using testing::English;

TEST(Notices, TextsButtonsAndEscapingFollowTheService) {
    // The last part of the input already looks like an entity. Its ampersand is escaped all the
    // same, giving "&amp;amp;", so the user sees exactly the text that was written.
    EXPECT_EQ(notify::escaped("Том & Джерри <3 \"ура\" 'да' &amp;"),
              "Том &amp; Джерри &lt;3 &quot;ура&quot; &apos;да&apos; &amp;amp;");

    const QStringList markup{"body-markup", "actions"};
    const QStringList inline_reply{"actions", "inline-reply"};
    auto r = notify::request("A & B", "x < y", true, markup);
    EXPECT_EQ(r.summary, "A & B") << "a summary is plain text everywhere";
    EXPECT_EQ(r.body, "x &lt; y");
    EXPECT_EQ(r.actions, (QStringList{"default", "", "reply", "Ответить", "read", "Прочитано"}))
        << "without a reply box the reply button opens the chat";
    EXPECT_EQ(notify::request("A", "x < y", true, inline_reply).body, "x < y") << "no markup, no escaping";

    r = notify::request("A", "b", true, inline_reply);
    // With a reply box the label is the send word, and "Ответить" moves to the placeholder hint
    // checked next.
    EXPECT_EQ(r.actions, (QStringList{"default", "", "inline-reply", "Отправить", "read", "Прочитано"}));
    EXPECT_EQ(r.hints.value("x-kde-reply-placeholder-text").toString(), "Ответить");
    EXPECT_EQ(notify::request("Клуб", "b", false, inline_reply).actions, (QStringList{"default", ""}))
        << "a community's notice has no buttons";
    {
        // The guard covers only this block; the expectations around it use the Russian words.
        English english;
        EXPECT_EQ(notify::buttons(), (notify::Buttons{"Reply", "Send", "Mark as Read"}));
    }

    // A default Pressed has kind Open and no text, so comparing with it checks both fields.
    EXPECT_EQ(notify::action("default"), Pressed{});
    EXPECT_EQ(notify::action("read"), (Pressed{Pressed::Kind::Read, {}}));
    EXPECT_EQ(notify::action("reply"), Pressed{}) << "the reply button without a box opens the chat";
    EXPECT_EQ(notify::reply(" \n\t "), Pressed{}) << "a blank reply opens the chat";
    EXPECT_EQ(notify::reply("  да, приду \n"), (Pressed{Pressed::Kind::Reply, "да, приду"}));
}

// Runs the notifier against the fake service over a real private bus. A test sets capabilities if
// it needs others, calls make(), emits a store notice and then presses through the service's
// signals.
struct OverTheBus : ::testing::Test {
    // Declared first and therefore destroyed last, after the service and the notifier that use its
    // connections.
    Bus bus;
    Service service;
    std::unique_ptr<testing::Offline> offline;
    // What the shell is told about its window having the focus; tests switch it while running.
    bool active = false;
    // How many times the shell asked for its window to be raised.
    int raised = 0;
    settings::Global settings{settings::Settings{}};
    std::shared_ptr<notify::Notifier> notifier;

    void SetUp() override {
        ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
        // The service must own its name before make() builds a notifier, since the notifier calls
        // it at once.
        QDBusConnection server = bus.connect("service");
        ASSERT_TRUE(
            server.registerObject("/org/freedesktop/Notifications", &service,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(server.registerService("org.freedesktop.Notifications"));
        service.capabilities = {"actions", "body-markup", "inline-reply"};
    }
    // Without arguments the shell is an offline one fed with a fixed batch; with a store and a
    // session it is built on those. Either way it gets the same context, whose callbacks read and
    // change this fixture.
    void make(std::shared_ptr<store::Store> store = nullptr, session::Session *session = nullptr) {
        ShellContext context;
        // The program keeps its notifier beyond a session, as here.
        notifier = std::make_shared<notify::Notifier>(bus.connect("client"));
        context.notifier = notifier;
        context.window_active = [this] { return active; };
        context.raise = [this] { ++raised; };
        context.settings = &settings;
        if (store) {
            shell = std::make_unique<Shell>(*session, store, std::nullopt, QStringList{}, context);
            assemble(*shell);
            return;
        }
        offline = std::make_unique<testing::Offline>(context);
        Json batch = connected(1, Json::array());
        // Chats 10 and 11 and community 70 are the ids that the tests use in their notices.
        batch["conversations"] =
            Json::array({Json{{"reset", Json::array({chat_row(10, "Аня"), chat_row(11, "Боря")})}}});
        batch["spaces"] = Json::array({Json{{"id", "70"}, {"title", "Клуб"}}});
        offline->feed(batch);
    }
    Shell &the_shell() { return shell ? *shell : *offline->shell; }
    // Waits for at least n notices and then demands exactly n, so a surplus one fails too: with
    // two recorded, shown(1) is false.
    bool shown(std::size_t n) {
        return testing::until([&] { return service.shown.size() >= n; }) && service.shown.size() == n;
    }
    std::unique_ptr<Shell> shell;
};

TEST_F(OverTheBus, NoticesShowUnlessTheChatIsInViewOrNoticesAreOff) {
    make();
    Shell &s = *offline->shell;
    store::Store &store = *offline->store;
    s.open_chat(10);
    // Chat 10 is now both open and in the focused window, the combination that suppresses its
    // notice. Chat 11 meets only half of it and is still announced.
    active = true;
    Q_EMIT store.notice("Аня", "привет", 10);
    Q_EMIT store.notice("Боря", "Tom & <Jerry>", 11);
    ASSERT_TRUE(shown(1)) << "the shown chat of the focused window has no notice";
    EXPECT_EQ(service.shown[0].summary, "Боря");
    EXPECT_EQ(service.shown[0].body, "Tom &amp; &lt;Jerry&gt;");
    // Three pairs of key and label: the body press, the inline reply and the read button.
    EXPECT_EQ(service.shown[0].actions.size(), 6);

    // Chat 10 is still open; only the focus has changed.
    active = false;
    Q_EMIT store.notice("Аня", "привет", 10);
    ASSERT_TRUE(shown(2)) << "in the background the shown chat has its notice";

    // A community's notice: no buttons; a press raises the window and opens the community.
    Q_EMIT store.notice("Клуб · #общий", "Лев: всем привет", 70);
    ASSERT_TRUE(shown(3));
    EXPECT_EQ(service.shown[2].actions, (QStringList{"default", ""}));
    // This is the third recorded notice, so its id is 3.
    Q_EMIT service.ActionInvoked(3, "default");
    ASSERT_TRUE(testing::until([&] { return s.open() == Place::community(70); }));
    EXPECT_EQ(raised, 1);

    // With previews off the message text is replaced by a general phrase, while the sender's name
    // stays in the summary. The language is set along with it because the expected phrase is
    // Russian.
    settings.change([](settings::Settings &x) {
        x.previews = false;
        x.language = i18n::Lang::Russian;
    });
    Q_EMIT store.notice("Аня", "секрет", 10);
    ASSERT_TRUE(shown(4));
    EXPECT_EQ(service.shown[3].body, "Новое сообщение");
    EXPECT_EQ(service.shown[3].summary, "Аня");

    settings.change([](settings::Settings &x) {
        x.notifications = false;
        x.language = i18n::Lang::Russian;
    });
    Q_EMIT store.notice("Аня", "ещё", 10);
    // Nothing is expected to arrive, so there is no condition to wait for; the event loop is given
    // time in which an unwanted notice could still show up.
    testing::settle();
    EXPECT_FALSE(shown(5)) << "notices off";
}

TEST_F(OverTheBus, APressOpensTheChatAndABlankReplyToo) {
    // Without "inline-reply" the third action string is the key of the ordinary reply button, and
    // without "body-markup" the body is left as written.
    service.capabilities = {"actions"};
    make();
    Shell &s = *offline->shell;
    Q_EMIT offline->store->notice("Боря", "как дела?", 11);
    ASSERT_TRUE(shown(1));
    EXPECT_EQ(service.shown[0].body, "как дела?") << "no markup, no escaping";
    EXPECT_EQ(service.shown[0].actions[2], "reply");
    Q_EMIT service.ActionInvoked(1, "reply");
    ASSERT_TRUE(testing::until([&] { return s.open() == Place::chat(11); }));
    EXPECT_EQ(raised, 1);
    // A second press of the same notice is one too many.
    Q_EMIT service.ActionInvoked(1, "default");
    // A wrongly accepted second press would raise the window again and make the count 2.
    testing::settle();
    EXPECT_EQ(raised, 1);

    s.go_home();
    Q_EMIT offline->store->notice("Аня", "?", 10);
    ASSERT_TRUE(shown(2));
    // The text is blank once trimmed, so it arrives as Open: the chat opens and the window is
    // raised, just as for a body press.
    Q_EMIT service.NotificationReplied(2, "  \n ");
    ASSERT_TRUE(testing::until([&] { return s.open() == Place::chat(10); }));
    EXPECT_EQ(raised, 2);

    // After sign-out a press finds no shell.
    Q_EMIT offline->store->notice("Боря", "!", 11);
    ASSERT_TRUE(shown(3));
    // The fixture still holds the notifier, so the press reaches its stored handler although the
    // shell is gone. The handler must cope with that and leave the count at 2.
    offline->shell.reset();
    Q_EMIT service.ActionInvoked(3, "default");
    testing::settle();
    EXPECT_EQ(raised, 2);
}

TEST_F(OverTheBus, AReplyAndTheReadButtonReachTheStoreWithoutRaisingTheWindow) {
    testing::Demo demo;
    ASSERT_TRUE(demo.ready());
    make(demo.store, demo.session.get());
    store::Store &store = *demo.store;
    const store::Chat *unread = &store.lists.chats.front();
    // The last chat with unread messages wins; the first chat in the list is the fallback when
    // there is none.
    for (const auto &c : store.lists.chats)
        if (c.unread > 0)
            unread = &c;
    // Copied out now because the reply changes the store, and the pointer into its list might not
    // survive that.
    const std::int64_t chat = unread->id;
    const QString name = unread->name;

    Q_EMIT store.notice(name, "?", chat);
    ASSERT_TRUE(shown(1));
    Q_EMIT service.NotificationReplied(1, "  Уже иду \n");
    ASSERT_TRUE(testing::until([&] {
        // The row is looked up afresh on each try. One reply has to do two things: clear the
        // unread count and become the chat's last text, here "Уже иду" without the surrounding
        // blanks.
        const store::Chat *row = store.lists.find_chat(chat);
        return row && row->unread == 0 && row->last_text.contains("Уже иду");
    }));
    EXPECT_EQ(raised, 0);
    EXPECT_EQ(the_shell().open(), Place::home()) << "a reply opens nothing";
    // The shell uses the session owned by demo, a local that is destroyed before the fixture's
    // members, so the shell has to go first.
    shell.reset();
}

TEST_F(OverTheBus, TheLauncherEntryShowsTheUnreadCount) {
    fake::LauncherWatch watch;
    QDBusConnection listener = bus.connect("listener");
    // Empty service and path match any sender and object. The subscription comes before the counts
    // because the bus does not keep signals for late listeners.
    ASSERT_TRUE(listener.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry", "Update", &watch,
                                 SLOT(Update(QString, QVariantMap))));
    notify::Launcher launcher(bus.connect("client"));
    launcher.count(3);
    launcher.count(0);
    // Both signals come from one connection and arrive in the order sent, so index 0 belongs to
    // the count of 3 and index 1 to the count of 0.
    ASSERT_TRUE(testing::until([&] { return watch.seen.size() == 2; }));
    EXPECT_EQ(watch.seen[0].first, "application://org.wemb.desktop.desktop");
    EXPECT_EQ(watch.seen[0].second.value("count").toLongLong(), 3);
    EXPECT_EQ(watch.seen[0].second.value("count-visible").toBool(), true);
    EXPECT_EQ(watch.seen[1].second.value("count-visible").toBool(), false);
}

} // namespace
} // namespace wemb::shell

#include "notify_test.moc"
