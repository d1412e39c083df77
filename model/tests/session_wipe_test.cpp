#include "model/tests/session_fixture.hpp"

#include "chat-core/runtime.hpp"

#include <boost/asio/post.hpp>

#include <future>

namespace wemb::model_testing {
namespace {

using Kind = session::Session::PhaseKind;

const std::string kStayed = "the account's data stayed on this computer";

class WipeTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        start();
        ASSERT_TRUE(phase_is(Kind::SignedOut));
        ASSERT_NO_FATAL_FAILURE(sign_in());
        key = stored_key();
        ASSERT_TRUE(key);
        fs::create_directories(outbox() / "entry-1");
        std::ofstream(outbox() / "entry-1" / "photo") << "bytes";
        fs::create_directories(media() / "photos");
        std::ofstream(media() / "photos" / "p1") << "x";
    }

    fs::path outbox() const { return database().parent_path() / "outbox"; }
    bool key_gone() {
        return spin_until([this] {
            auto got = server.secret("database-u1").get();
            return got && !*got;
        });
    }
    // Everything of the account on this computer, as a list of what is still there.
    std::vector<std::string> left() const {
        std::vector<std::string> out;
        for (const auto &p :
             {database(), fs::path(database()).concat("-wal"), fs::path(database()).concat("-shm"), outbox(),
              media(), database().parent_path()})
            if (fs::exists(p))
                out.push_back(p.filename().string());
        return out;
    }
    std::size_t count(const std::string &target) const { return service_server->count(target); }

    std::optional<std::string> key;
};

TEST_F(WipeTest, SignOutRemovesTheAccountFromThisComputer) {
    wemb_store::testing::LogCapture log("wemb::session");
    auto store = held_store();
    session->sign_out();
    EXPECT_TRUE(session->busy());
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    EXPECT_FALSE(session->store());
    EXPECT_EQ(session->account(), std::nullopt);
    // The store the app root still holds has let go of the account.
    EXPECT_FALSE(store->core);
    EXPECT_FALSE(store->closing);
    EXPECT_FALSE(store->wake);
    store.reset();
    ASSERT_TRUE(key_gone());
    ASSERT_TRUE(settle());
    EXPECT_EQ(left(), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(folder()));
    EXPECT_EQ(log.count(kStayed), 0u);
    EXPECT_EQ(server.secret("refresh").get(), (std::expected<std::optional<std::string>, std::string>()));
    auto logout = service_server->seen();
    ASSERT_EQ(count("/auth/logout"), 1u);

    // The next sign-in of the same account starts over with a new key.
    ASSERT_NO_FATAL_FAILURE(sign_in());
    auto fresh = stored_key();
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, key);
}

TEST_F(WipeTest, AFailedSignOutChangesNothingHere) {
    service.offline = true;
    session->sign_out();
    ASSERT_TRUE(idle());
    EXPECT_EQ(session->error_text().toStdString(), kNoReply);
    EXPECT_EQ(session->phase_kind(), Kind::Ready);
    EXPECT_TRUE(session->store()->core);
    EXPECT_TRUE(session->store()->closing);
    ASSERT_TRUE(settle());
    EXPECT_EQ(stored_key(), key);
    EXPECT_TRUE(fs::exists(outbox() / "entry-1" / "photo"));
    EXPECT_TRUE(fs::exists(media() / "photos" / "p1"));
    auto refresh = server.secret("refresh").get();
    ASSERT_TRUE(refresh && *refresh);
}

TEST_F(WipeTest, AccountDeletion) {
    // Refused: the service's own words, and the account stays.
    service.deletion = Reply{403, R"({"message":"Сначала выйдите из сообществ."})"};
    EXPECT_TRUE(session->delete_account());
    ASSERT_TRUE(idle());
    EXPECT_EQ(session->error_text(), QString("Сначала выйдите из сообществ."));
    EXPECT_EQ(session->phase_kind(), Kind::Ready);
    EXPECT_EQ(stored_key(), key);

    service.deletion.reset();
    EXPECT_TRUE(session->delete_account());
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    ASSERT_TRUE(key_gone());
    ASSERT_TRUE(settle());
    EXPECT_EQ(left(), std::vector<std::string>{});
    std::vector<std::string> bodies;
    for (const auto &s : service_server->seen())
        if (s.target == "/profile/delete")
            bodies.push_back(s.body);
    EXPECT_EQ(bodies, (std::vector<std::string>{R"({"confirm":"DELETE_MOBILE_ACCOUNT"})",
                                                R"({"confirm":"DELETE_MOBILE_ACCOUNT"})"}));
    auto refresh = server.secret("refresh").get();
    ASSERT_TRUE(refresh);
    EXPECT_FALSE(*refresh);

    // Signed out: nothing to delete, and nothing is sent.
    EXPECT_FALSE(session->delete_account());
    EXPECT_FALSE(session->busy());
    EXPECT_EQ(count("/profile/delete"), 2u);
}

TEST_F(WipeTest, FilesThatStayAreLoggedAndTheKeyGoesAnyway) {
    // The store hands back a folder whose database cannot be deleted: its "-wal" is a folder with a file.
    const fs::path elsewhere = home.path() / "elsewhere";
    const fs::path stuck = wemb_store::database_path(elsewhere, "u1");
    fs::create_directories(fs::path(stuck).concat("-wal"));
    std::ofstream(fs::path(stuck).concat("-wal") / "inside") << "x";
    session->store()->closing->data_folder = elsewhere;

    wemb_store::testing::LogCapture session_log("wemb::session");
    wemb_store::testing::LogCapture bridge_log("wemb::bridge");
    session->sign_out();
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    ASSERT_TRUE(key_gone());
    ASSERT_TRUE(settle());
    EXPECT_EQ(session_log.count(kStayed), 1u);
    ASSERT_EQ(bridge_log.messages().size(), 1u);
    EXPECT_NE(bridge_log.messages()[0].find("-wal"), std::string::npos) << bridge_log.messages()[0];
    // The account folder still holds files, so it stays.
    EXPECT_TRUE(fs::exists(stuck.parent_path()));
}

TEST_F(WipeTest, AnAccountFolderWithOtherFilesStays) {
    std::ofstream(database().parent_path() / "notes.txt") << "mine";
    wemb_store::testing::LogCapture log("wemb::session");
    session->sign_out();
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    ASSERT_TRUE(key_gone());
    ASSERT_TRUE(settle());
    EXPECT_EQ(left(), std::vector<std::string>{database().parent_path().filename().string()});
    EXPECT_TRUE(fs::exists(database().parent_path() / "notes.txt"));
    EXPECT_EQ(log.count(kStayed), 0u);
}

// Takes every thread of the chat core's blocking pool until released, so that a wipe waits at its
// database work without any clock.
class PoolGate {
public:
    PoolGate() {
        auto opened = released_.get_future().share();
        for (int i = 0; i < 4; ++i)
            boost::asio::post(wemb_core::runtime::pool()->executor(), [this, opened] {
                ++taken_;
                opened.wait();
            });
        EXPECT_TRUE(wemb_runtime::testing::wait_until([this] { return taken_.load() == 4; }));
    }
    ~PoolGate() { release(); }
    void release() {
        if (!done_) {
            done_ = true;
            released_.set_value();
        }
    }

private:
    std::promise<void> released_;
    std::atomic<int> taken_{0};
    bool done_ = false;
};

TEST_F(WipeTest, ASignInAgainWaitsForTheWipeOfItsAccount) {
    auto store = held_store();
    auto gate = std::make_unique<PoolGate>();
    session->sign_out();
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    EXPECT_FALSE(store->closing);
    store.reset();

    // The same account signs in again while its files are still being wiped: the session waits.
    const auto made = openings.accounts.size();
    session->sign_in("ann@example.com", "pw");
    ASSERT_TRUE(answered("/me", 2));
    EXPECT_TRUE(session->busy());
    EXPECT_EQ(session->phase_kind(), Kind::SignedOut);
    EXPECT_EQ(openings.accounts.size(), made);
    // The core is being shut down; the files and the key are still there.
    EXPECT_TRUE(fs::exists(database()));
    EXPECT_TRUE(fs::exists(outbox() / "entry-1" / "photo"));
    EXPECT_EQ(stored_key(), key);

    gate->release();
    ASSERT_TRUE(phase_is(Kind::Ready));
    ASSERT_TRUE(core_open());
    EXPECT_EQ(openings.accounts.size(), made + 1);
    auto fresh = stored_key();
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, key);
    EXPECT_EQ(opened_key(), *fresh);
    EXPECT_FALSE(fs::exists(outbox()));
    EXPECT_FALSE(fs::exists(media() / "photos" / "p1"));
    EXPECT_TRUE(fs::exists(database()));
}

TEST_F(WipeTest, ACancelledSignInDoesNotOpenAfterTheWipe) {
    auto gate = std::make_unique<PoolGate>();
    session->sign_out();
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    session->sign_in("ann@example.com", "pw");
    ASSERT_TRUE(answered("/me", 2));
    ASSERT_TRUE(session->busy());
    session->cancel();
    EXPECT_FALSE(session->busy());
    const auto made = openings.accounts.size();
    gate->release();
    ASSERT_TRUE(key_gone());
    ASSERT_TRUE(settle());
    EXPECT_EQ(session->phase_kind(), Kind::SignedOut);
    EXPECT_EQ(openings.accounts.size(), made);
    EXPECT_FALSE(fs::exists(database()));
}

// The last suite of the program: the keyring stays locked (under ctest each test has a process).
class LockedKeyringTest : public SessionTest {};

TEST_F(LockedKeyringTest, FailsTheEntryAndDeletesNothing) {
    start();
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    ASSERT_TRUE(server.secret("database-u1").set(std::string(64, 'b')));
    leave_old_files();
    const fs::path other_media = wemb::cache::folder(folder(), "u2");
    fs::create_directories(other_media);
    std::ofstream(other_media / "kept") << "x";
    const fs::path other_database = wemb_store::database_path(folder(), "u2");
    fs::create_directories(other_database.parent_path());
    std::ofstream(other_database) << "old";
    ASSERT_TRUE(keyring()->lock());
    wemb_store::testing::LogCapture log("wemb::session");

    // A stored key that cannot be read is no missing key: nothing is replaced.
    session->enter(wemb_session::User{"u1", "Анна"});
    EXPECT_TRUE(phase_is(Kind::Failed));
    EXPECT_EQ(session->failure(), QString("Не удалось открыть данные на этом компьютере."));
    EXPECT_EQ(session->account(), std::nullopt);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"Couldn't access platform secure storage: the keyring is locked"});
    EXPECT_TRUE(fs::exists(media() / "photos" / "old"));
    EXPECT_TRUE(fs::exists(database()));

    // No key yet, and a new one cannot be stored: the old files stay.
    session->enter(wemb_session::User{"u2", "Борис"});
    EXPECT_TRUE(phase_is(Kind::Failed));
    EXPECT_EQ(log.messages().size(), 2u);
    EXPECT_TRUE(fs::exists(other_media / "kept"));
    EXPECT_TRUE(fs::exists(other_database));
    EXPECT_TRUE(openings.accounts.empty());
}

} // namespace
} // namespace wemb::model_testing
