/*
 * Drives a Session against a test service and a keyring: restoring a saved sign-in, making or
 * reusing the database key, letters with codes, and the demo. A test starts a session, calls one
 * of its methods, waits for a phase or for the session to be idle, and then looks at the keyring,
 * the files and the requests the service recorded. An outcome counts only while its request is the
 * newest, and Gate lets a test choose the order in which answers arrive. Switches such as offline
 * stay as set until changed again, so the steps within a test depend on their order.
 */
#include "model/tests/session_fixture.hpp"

#include "runtime/oneshot.hpp"

#include <QSignalSpy>

#include <stdexcept>

namespace wemb::model_testing {
namespace {

using Kind = session::Session::PhaseKind;
using session::LetterKind;

const std::string kNoData = "Не удалось открыть данные на этом компьютере.";

// The form of a key the session makes: 32 bytes as 64 digits, two for each byte. Upper-case digits
// fail here although the session accepts them in a stored key, so this tells a newly made key from
// one that was merely accepted.
bool lower_hex(const std::string &s) {
    return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Three starts share one data folder and one keyring, so each part relies on what the part before
// left there.
TEST_F(SessionTest, RestoringTheSavedSession) {
    // Nothing saved: signed out, and nothing is made on this computer.
    start();
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    EXPECT_FALSE(session->error());
    EXPECT_FALSE(fs::exists(folder()));

    // A sign-in makes a key, and deletes what an older key left behind before the store opens.
    leave_old_files();
    ASSERT_NO_FATAL_FAILURE(sign_in());
    auto key = stored_key();
    // The key is tested before it is dereferenced, and a failure prints the stored text or "none".
    ASSERT_TRUE(key && lower_hex(*key)) << key.value_or("none");
    EXPECT_EQ(opened_key(), *key);
    // The old media must be gone while a database exists: the deletion comes first, and the store
    // then makes its own file under the new key.
    EXPECT_FALSE(fs::exists(media() / "photos" / "old"));
    EXPECT_TRUE(fs::exists(database()));
    EXPECT_EQ(session->account(), std::optional<std::string>("u1"));

    // The next start reuses the key and deletes nothing.
    close_cores();
    // A file planted while the cores are closed. If the next start took the stored key for a
    // missing one, it would wipe this file along with the rest.
    fs::create_directories(media() / "videos");
    std::ofstream(media() / "videos" / "kept") << "x";
    start();
    ASSERT_TRUE(phase_is(Kind::Ready));
    ASSERT_TRUE(core_open());
    EXPECT_EQ(stored_key(), key);
    EXPECT_TRUE(fs::exists(media() / "videos" / "kept"));

    // A refresh the service refuses is a signed-out start, not a failure.
    close_cores();
    service.accounts.refuse_refresh = true;
    start();
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    EXPECT_FALSE(session->error());
}

// No answer and a refusal are different outcomes: without a reply the start ends in Failed and can
// be tried again, whereas a refused refresh ends in SignedOut.
TEST_F(SessionTest, OfflineStartFailsAndTheRetryRestores) {
    start();
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    ASSERT_NO_FATAL_FAILURE(sign_in());
    // The data folder was made with its parents, for this user only.
    EXPECT_EQ(fs::status(folder()).permissions() & fs::perms::all, fs::perms::owner_all);
    close_cores();

    service.offline = true;
    start();
    ASSERT_TRUE(phase_is(Kind::Failed));
    // The reason is held in failure(), which belongs to the phase; error() stays empty.
    EXPECT_EQ(session->failure().toStdString(), kNoReply);
    EXPECT_FALSE(session->error());

    service.offline = false;
    session->restore();
    // The phase goes back to Restoring within the call itself, before any reply can have been
    // handled.
    EXPECT_EQ(session->phase_kind(), Kind::Restoring);
    ASSERT_TRUE(phase_is(Kind::Ready));
    EXPECT_TRUE(core_open());
}

TEST_F(SessionTest, StoredKeysOfTheWrongFormAreReplaced) {
    start();
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    const std::string good(64, 'a');
    // Each entry breaks one rule: one digit short, one too many, a letter past f, a character
    // outside ASCII, a sign. The "é" takes two bytes in UTF-8, so 62 + 2 gives the right length of
    // 64 and only a check of the digits can reject it.
    const std::vector<std::string> wrong = {
        std::string(63, 'a'),       std::string(65, 'a'),       std::string(63, 'a') + "g",
        std::string(62, 'a') + "é", "+" + std::string(63, 'a'), "",
    };
    for (const auto &stored : wrong) {
        SCOPED_TRACE(stored);
        // Written straight into the keyring under the account's name, so enter finds it as if an
        // earlier run had stored it.
        ASSERT_TRUE(server.secret("database-u1").set(stored));
        leave_old_files();
        const auto *before = session->store();
        session->enter(wemb_session::User{"u1", "Анна"});
        // The keyring and the files are touched off the UI thread: nothing is entered yet.
        EXPECT_TRUE(session->busy());
        // The store is compared by address with the one from before the call, as later rounds may
        // start with the store of the round before.
        EXPECT_EQ(session->store(), before);
        ASSERT_TRUE(phase_is(Kind::Ready));
        auto key = stored_key();
        ASSERT_TRUE(key && lower_hex(*key) && *key != stored);
        EXPECT_FALSE(fs::exists(media() / "photos" / "old"));
        EXPECT_TRUE(core_open());
        close_cores();
    }

    // Upper-case digits are the same key: used as stored, not rewritten, nothing deleted.
    std::string upper = "00FFA0B1C2D3E4F5" + std::string(48, 'E');
    ASSERT_TRUE(server.secret("database-u1").set(upper));
    leave_old_files();
    session->enter(wemb_session::User{"u1", "Анна"});
    ASSERT_TRUE(phase_is(Kind::Ready));
    EXPECT_EQ(stored_key(), upper);
    // The 64 digits make 32 bytes, high digit first: "00", "FF" and "A0" are bytes 0 to 2, and the
    // 48 digits "E" fill bytes 8 to 31 with 0xEE. Checking both ends catches swapped digits and a
    // key cut short.
    const auto &bytes = openings.accounts.back().key.bytes();
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 0xA0);
    EXPECT_EQ(bytes[31], 0xEE);
    EXPECT_TRUE(fs::exists(media() / "photos" / "old"));
}

// The variables are removed after the start has succeeded, so it is the entry that has to notice
// the missing folder.
TEST_F(SessionTest, NoDataFolderFailsTheEntry) {
    start();
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    wemb_store::testing::LogCapture log("wemb::session");
    const char *home_dir = std::getenv("HOME");
    // Copied before unsetenv, because the pointer from getenv may no longer be valid after the
    // environment changes.
    std::string kept = home_dir ? home_dir : "";
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    session->enter(wemb_session::User{"u1", "Анна"});
    // An EXPECT and not an ASSERT: an ASSERT would return here and leave the process without HOME
    // for the tests that follow.
    EXPECT_TRUE(phase_is(Kind::Failed));
    if (home_dir)
        ::setenv("HOME", kept.c_str(), 1);
    EXPECT_EQ(session->failure().toStdString(), kNoData);
    EXPECT_EQ(session->account(), std::nullopt);
    // The user sees the general text, while the log names the actual cause.
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Не удалось найти папку данных"});
    EXPECT_TRUE(openings.accounts.empty());
}

// A request whose work waits for the test.
struct Gate {
    // Both ends are shared because std::function needs a callable that can be copied, and the
    // receiver must outlive the Gate if the work is still waiting.
    std::shared_ptr<wemb_runtime::OneshotSender<int>> open;
    std::shared_ptr<wemb_runtime::OneshotReceiver<int>> wait;
    // Set once the work has got its value, whether it then returns or throws. A stale request
    // reports to nobody, so this flag is how a test learns that its work has run.
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);

    Gate() {
        auto [tx, rx] = wemb_runtime::oneshot<int>();
        open = std::make_shared<wemb_runtime::OneshotSender<int>>(std::move(tx));
        wait = std::make_shared<wemb_runtime::OneshotReceiver<int>>(std::move(rx));
    }
    std::function<session::Session::Task<int>(Accounts)> work() const {
        return [wait = wait, finished = finished](Accounts) -> session::Session::Task<int> {
            // The inner lambda captures nothing and takes both pointers as parameters. Parameters
            // are copied into the coroutine's frame, but captures stay in the closure, which may
            // be gone when the coroutine resumes after recv.
            return [](std::shared_ptr<wemb_runtime::OneshotReceiver<int>> wait,
                      std::shared_ptr<std::atomic<bool>> finished) -> session::Session::Task<int> {
                auto value = co_await wait->recv();
                *finished = true;
                // No value or a negative one makes the work fail, so send(-1) stands for a broken
                // task and send(2) for a result of 2.
                if (!value || *value < 0)
                    throw std::runtime_error("the work broke down");
                co_return *value;
            }(wait, finished);
        };
    }
};

TEST_F(SessionTest, OnlyTheNewestRequestIsApplied) {
    start();
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    std::vector<int> applied;
    // The outcome is dereferenced unchecked, which relies on failed tasks not reaching this
    // function; the broken gate below checks that.
    auto done = [&](session::Session &, session::Session::Outcome<int> outcome) {
        applied.push_back(*outcome);
    };
    Gate first, second;
    session->request<int>(first.work(), done);
    session->request<int>(second.work(), done);
    EXPECT_TRUE(session->busy());
    second.open->send(2);
    ASSERT_TRUE(idle());
    EXPECT_EQ(applied, std::vector<int>{2});

    // The older one arrives later: nothing changes and nobody hears of it.
    QSignalSpy spy(session.get(), &session::Session::changed);
    // Taken before the old request is let go, so that any change it caused would show in the
    // comparison.
    const auto revision = session->revision();
    first.open->send(1);
    // The session is already idle, so waiting for idle would prove nothing; the wait has to be for
    // the work's own flag.
    ASSERT_TRUE(settle([f = first.finished] { return f->load(); }));
    EXPECT_EQ(applied, std::vector<int>{2});
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(session->revision(), revision);

    // A failed task: its text, and no completion.
    Gate broken;
    session->request<int>(broken.work(), done);
    broken.open->send(-1);
    ASSERT_TRUE(idle());
    EXPECT_EQ(session->error_text(), "the work broke down");
    EXPECT_EQ(applied, std::vector<int>{2});
    EXPECT_EQ(session->phase_kind(), Kind::SignedOut);

    // cancel makes a running request's outcome stale as well.
    Gate cancelled;
    session->request<int>(cancelled.work(), done);
    session->cancel();
    // Not busy at once, although the work is still waiting at its gate: cancel drops the outcome
    // and doesn't wait for the task.
    EXPECT_FALSE(session->busy());
    EXPECT_FALSE(session->error());
    cancelled.open->send(3);
    ASSERT_TRUE(settle([f = cancelled.finished] { return f->load(); }));
    EXPECT_EQ(applied, std::vector<int>{2});
    EXPECT_FALSE(session->error());
}

// Two cases in which a completion must not run: the session has no client, or it is destroyed
// before the work ends. Both use the flag ran, which has to stay false to the end.
TEST_F(SessionTest, WithoutAClientNothingStartsAndAReleasedSessionDropsItsOutcome) {
    start_with(std::nullopt);
    QSignalSpy spy(session.get(), &session::Session::changed);
    Gate gate;
    bool ran = false;
    session->request<int>(gate.work(), [&](session::Session &, auto) { ran = true; });
    session->sign_in("ann@example.com", "pw");
    EXPECT_FALSE(session->busy());
    // Still zero, so the two calls were turned away before they counted as requests.
    EXPECT_EQ(session->generation(), 0u);
    EXPECT_FALSE(session->error());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(session->phase_kind(), Kind::Restoring);

    start();
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    Gate late;
    session->request<int>(late.work(), [&](session::Session &, auto) { ran = true; });
    // Destroys the session while the work is still waiting. The work runs on to its end, but its
    // completion takes a Session reference and must not be called.
    session.reset();
    late.open->send(1);
    ASSERT_TRUE(settle([f = late.finished] { return f->load(); }));
    EXPECT_FALSE(ran);
}

TEST_F(SessionTest, RegistrationAndResetLetters) {
    start();
    ASSERT_TRUE(phase_is(Kind::SignedOut));

    // No letter: a confirmation does nothing.
    const auto generation = session->generation();
    session->confirm_sign_up("123456");
    session->confirm_reset("123456", "new-password");
    EXPECT_FALSE(session->busy());
    // An unchanged generation shows that no request was begun, which busy() alone could not tell
    // from one that had already ended.
    EXPECT_EQ(session->generation(), generation);

    session->sign_up("Анна", "Ann@Example.com", "secret");
    ASSERT_TRUE(idle());
    ASSERT_TRUE(session->letter());
    EXPECT_EQ(session->letter()->state, "st-1");
    EXPECT_EQ(session->letter()->email, "Ann@Example.com");
    EXPECT_EQ(session->letter()->kind, LetterKind::SignUp);
    auto seen = service_server->seen().back();
    // The whole body is compared, so the order of the keys counts, and the address is sent with
    // its capitals as typed.
    EXPECT_EQ(seen.body, R"({"name":"Анна","email":"Ann@Example.com","password":"secret"})");
    EXPECT_EQ(seen.authorization, "");
    const auto first_sent = session->letter()->sent;

    // A resend replaces the letter; a failed one keeps it and shows why.
    service.state = Json("st-2");
    session->sign_up("Анна", "Ann@Example.com", "secret");
    ASSERT_TRUE(idle());
    EXPECT_EQ(session->letter()->state, "st-2");
    // Not earlier, but possibly equal: two letters may fall on the same reading of the clock.
    EXPECT_GE(session->letter()->sent, first_sent);
    EXPECT_EQ(session->letter()->kind, LetterKind::SignUp);
    service.offline = true;
    session->sign_up("Анна", "Ann@Example.com", "secret");
    ASSERT_TRUE(idle());
    EXPECT_EQ(session->error_text().toStdString(), kNoReply);
    EXPECT_EQ(session->letter()->state, "st-2");

    // A wrong code keeps the letter; the right one signs in and clears it.
    service.offline = false;
    session->confirm_sign_up("000000");
    ASSERT_TRUE(idle());
    EXPECT_EQ(session->error_text().toStdString(), "Неверный код.");
    EXPECT_TRUE(session->letter());
    EXPECT_EQ(session->phase_kind(), Kind::SignedOut);
    session->confirm_sign_up("123456");
    ASSERT_TRUE(phase_is(Kind::Ready));
    EXPECT_FALSE(session->letter());
    // After the code is accepted the session asks for the profile, which makes "/me" the last
    // request.
    EXPECT_EQ(service_server->seen().back().target, "/me");
}

TEST_F(SessionTest, ResetLettersAndTheirState) {
    start();
    ASSERT_TRUE(phase_is(Kind::SignedOut));

    // A reply without a state is a broken reply: an error and no letter, since there would be
    // nothing to send back with the code.
    service.state = std::nullopt;
    session->reset("ann@example.com");
    ASSERT_TRUE(idle());
    EXPECT_EQ(session->error_text(), QString("Некорректный ответ сервера."));
    EXPECT_FALSE(session->letter());

    // An empty state is a state; the confirmation sends it back as it is.
    service.state = Json("");
    session->reset("ann@example.com");
    ASSERT_TRUE(idle());
    ASSERT_TRUE(session->letter());
    EXPECT_EQ(session->letter()->kind, LetterKind::Reset);
    EXPECT_EQ(session->letter()->state, "");
    EXPECT_FALSE(session->error());
    session->confirm_reset("123456", "new-password");
    ASSERT_TRUE(phase_is(Kind::Ready));
    EXPECT_FALSE(session->letter());
    // Without this flag the loop would pass even if no confirmation had been sent.
    bool found = false;
    for (const auto &s : service_server->seen())
        if (s.target == "/auth/reset/confirm") {
            auto body = Json::parse(s.body);
            EXPECT_EQ(body["state"], "");
            EXPECT_EQ(body["code"], "123456");
            EXPECT_EQ(body["password"], "new-password");
            EXPECT_TRUE(body.contains("device"));
            found = true;
        }
    EXPECT_TRUE(found);
}

TEST_F(SessionTest, CancelWhileARegistrationRuns) {
    start();
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    // Long enough for cancel to come while the reply is still on its way.
    service.letter_delay = 200ms;
    session->sign_up("Анна", "ann@example.com", "secret");
    EXPECT_TRUE(session->busy());
    session->cancel();
    EXPECT_FALSE(session->busy());
    // The reply still comes; once its client has finished with it, it has changed nothing.
    ASSERT_TRUE(answered("/auth/register"));
    EXPECT_FALSE(session->letter());
    EXPECT_FALSE(session->error());
    EXPECT_FALSE(session->busy());
}

TEST_F(SessionTest, AFailedSignInStaysSignedOut) {
    start();
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    session->sign_in("ann@example.com", "wrong");
    ASSERT_TRUE(idle());
    EXPECT_EQ(session->phase_kind(), Kind::SignedOut);
    EXPECT_EQ(session->error_text(), QString("Не удалось войти. Проверьте данные."));
    // A refused sign-in never gets as far as making the data folder.
    EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(SessionTest, DemoSessions) {
    // A demo launch: no client, so nothing is restored; the demo store opens from the scratch folder.
    start_with(std::nullopt);
    session->enter_demo();
    // The phase is read straight after the call, without waiting, so the demo has to be entered
    // before enter_demo returns.
    ASSERT_EQ(session->phase_kind(), Kind::Ready);
    EXPECT_TRUE(session->demo());
    EXPECT_FALSE(session->accounts());
    // std::get throws when the store has another kind of source, so this checks the kind as well
    // as the folder.
    EXPECT_EQ(std::get<bridge::DemoSource>(session->store()->source).folder, home.path() / "scratch");
    EXPECT_TRUE(core_open());
    EXPECT_FALSE(session->delete_account());
    session->sign_out();
    EXPECT_EQ(session->phase_kind(), Kind::SignedOut);
    EXPECT_FALSE(session->demo());

    // A demo launch keeps the live client's start-up for when its demo ends, and runs it once.
    int backs = 0;
    start_with(client(), [&backs] { ++backs; });
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    session->enter_demo();
    // The count goes 0 while the demo is open, 1 when it ends, and stays 1 after a second demo.
    EXPECT_EQ(backs, 0);
    session->sign_out();
    EXPECT_EQ(backs, 1);
    session->enter_demo();
    session->sign_out();
    EXPECT_EQ(backs, 1);

    // From the sign-in screen: leaving the demo gives the sign-in its client back.
    start();
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    session->enter_demo();
    ASSERT_EQ(session->phase_kind(), Kind::Ready);
    EXPECT_FALSE(session->accounts());
    // Counted before leaving: a demo has no account at the service, so its sign-out must send
    // nothing.
    const auto requests = service_server->seen().size();
    session->sign_out();
    EXPECT_EQ(service_server->seen().size(), requests);
    EXPECT_FALSE(session->demo());
    ASSERT_TRUE(session->accounts());
    // A full sign-in proves that the returned client works, not just that it is there.
    ASSERT_NO_FATAL_FAILURE(sign_in());
}

} // namespace
} // namespace wemb::model_testing
