// The tables that run every store operation once through the real chat core over the demo server, on a
// real encrypted database: the bench (an opened store with the database file read beside its core),
// what an operation said, and the row that runs one operation, its success and one refusal.
#pragma once

#include "model/tests/store_demo_support.hpp"
#include "store/chats.hpp"
#include "store/drafts.hpp"
#include "store/outbox.hpp"
#include "store/records.hpp"

#include "base/files.hpp"

#include <functional>
#include <ostream>
#include <stdexcept>

namespace wemb::store::table {

using namespace std::chrono_literals;
using testing::until;
using testing::wait;
using World = wemb_demo::state::State;
namespace fs = std::filesystem;
namespace outbox = wemb_store::outbox;

// The demo world's fixed ids.
inline constexpr std::int64_t kMe = 101;
inline constexpr std::int64_t kRowan = 201;    // the dialog with 102
inline constexpr std::int64_t kStudy = 202;    // a long dialog with 103
inline constexpr std::int64_t kArchived = 204; // with 105, archived
inline constexpr std::int64_t kOskar = 205;    // with 106
inline constexpr std::int64_t kGroup = 206;    // the account is an admin with every right, 103 owns it
inline constexpr std::int64_t kClub = 401;     // the community the account is a member of
inline constexpr std::int64_t kCircle = 402;   // the community the account owns
inline constexpr std::int64_t kGeneral = 421;  // the circle's text channel
inline constexpr std::int64_t kLounge = 424;   // and its voice channels
inline constexpr std::int64_t kGame = 425;
inline constexpr std::int64_t kNoChat = 999; // no chat of the world has it
inline constexpr auto kBound = 20s;          // the hang guard of one check

// What an operation said: no answer (within the bound), done, or refused with a text ("" for a
// refusal that shows nothing); `wrong` says what was amiss with what it yielded.
struct Said {
    enum class Kind { None, Done, Refused } kind = Kind::None;
    QString text;
    std::string wrong;

    static Said done() { return {Kind::Done, {}, {}}; }
    static Said refused(QString text) { return {Kind::Refused, std::move(text), {}}; }
    bool operator==(const Said &other) const {
        return kind == other.kind && text == other.text && wrong == other.wrong;
    }
    friend std::ostream &operator<<(std::ostream &out, const Said &s) {
        switch (s.kind) {
        case Kind::None:
            out << "no answer";
            break;
        case Kind::Done:
            out << "done";
            break;
        case Kind::Refused:
            out << "refused \"" << s.text.toStdString() << "\"";
            break;
        }
        if (!s.wrong.empty())
            out << " (" << s.wrong << ")";
        return out;
    }
};

inline Said said(const Answer<Ack> &answer) {
    auto got = wait(answer);
    if (!got)
        return {};
    return *got ? Said::done() : Said::refused(got->error());
}

// The result of an operation that yields one, checked by `fits` when it is done.
template <class T, class F = std::nullptr_t>
Said said(const Answer<Result<T>> &answer, F fits = nullptr, const char *wanted = "") {
    auto got = wait(answer);
    if (!got)
        return {};
    if (!*got)
        return Said::refused(got->error());
    Said s = Said::done();
    if constexpr (!std::is_same_v<F, std::nullptr_t>)
        if (!fits(**got))
            s.wrong = std::string("not ") + wanted;
    return s;
}

inline Words words(std::string text) {
    Words w;
    w.text = std::move(text);
    return w;
}

// The database as the core keeps it, read on a connection of the test's own beside the core's.
class Db {
public:
    Db(fs::path path, wemb_store::Key key) : path_(std::move(path)), key_(std::move(key)) {}

    // A stored chat and message, and a chat's newest message; empty records (id 0) when not stored.
    v1::Conversation chat(std::int64_t id) {
        return take(wemb_store::chats::get(conn(), id)).value_or(std::nullopt).value_or(v1::Conversation{});
    }
    v1::Message message(std::int64_t chat, std::int64_t id) {
        return first("SELECT data FROM messages WHERE conversation_id = ?1 AND id = ?2", chat, id)
            .value_or(v1::Message{});
    }
    v1::Message last(std::int64_t chat) {
        return first("SELECT data FROM messages WHERE conversation_id = ?1 ORDER BY id DESC LIMIT 1", chat)
            .value_or(v1::Message{});
    }
    bool has_chat(std::int64_t id) { return chat(id).id() == id; }
    bool has_message(std::int64_t chat, std::int64_t id) { return message(chat, id).id() == id; }
    std::optional<v1::Message> text_in(std::int64_t chat, const std::string &text) {
        return first("SELECT data FROM messages WHERE conversation_id = ?1 AND text = ?2", chat, text);
    }
    std::vector<outbox::Queued> queue() {
        return take(outbox::list(conn())).value_or(std::vector<outbox::Queued>{});
    }
    std::optional<outbox::Queued> entry(const std::string &key) {
        return take(outbox::get(conn(), key)).value_or(std::nullopt);
    }
    std::optional<std::string> draft(std::int64_t chat) {
        auto d = take(wemb_store::drafts::get(conn(), chat)).value_or(std::nullopt);
        return d ? std::optional(d->text) : std::nullopt;
    }
    // The entry under the key failed with this text.
    bool failed(const std::string &key, const std::string &text) {
        auto e = entry(key);
        return e && e->status == outbox::OutboxStatus::Failed && e->error == text;
    }

private:
    wemb_store::Connection &conn() {
        if (!conn_) {
            auto opened = wemb_store::Connection::open(path_, key_, wemb_store::OpenMode::ReadOnly);
            if (!opened)
                throw std::runtime_error("the database does not open: " + opened.error().message());
            conn_.emplace(std::move(*opened));
        }
        return *conn_;
    }
    template <class T> std::optional<T> take(wemb_store::Result<T> r) {
        if (!r) {
            ADD_FAILURE() << "the database: " << r.error().message();
            return std::nullopt;
        }
        return std::move(*r);
    }
    bool done(wemb_store::Result<void> r) {
        if (!r)
            ADD_FAILURE() << "the database: " << r.error().message();
        return r.has_value();
    }
    template <class... A> std::optional<v1::Message> first(std::string_view sql, const A &...args) {
        auto stmt = take(conn().prepare(sql));
        if (!stmt || !done(stmt->bind(args...)))
            return std::nullopt;
        auto row = take(stmt->step());
        if (!row || !*row)
            return std::nullopt;
        auto data = take(stmt->blob(0));
        return data ? take(wemb_store::decode_record<v1::Message>(*data)) : std::nullopt;
    }

    fs::path path_;
    wemb_store::Key key_;
    std::optional<wemb_store::Connection> conn_;
};

// An opened store over the real core and the demo server, on a database whose key the test knows; it
// keeps what the store said by its signals.
struct Bench {
    QTemporaryDir dir;
    fs::path folder = fs::path(dir.path().toStdString()) / "account";
    wemb_store::Key key = *wemb_store::Key::generate();
    std::unique_ptr<Store> store;
    Store &s;
    Db db{wemb_store::database_path(folder, "demo"), key};
    std::vector<QString> failures, dones;
    std::vector<std::string> queued;

    Bench() : store(open(folder, key)), s(*store) {
        QObject::connect(&s, &Store::failure, [this](const QString &t) { failures.push_back(t); });
        QObject::connect(&s, &Store::done, [this](const QString &t) { dones.push_back(t); });
        QObject::connect(&s, &Store::queued, [this](const std::string &k) { queued.push_back(k); });
        EXPECT_TRUE(until([&] { return s.ready && !s.lists.chats.empty(); }, 60s))
            << "the store never opened";
    }
    // The program's quit: every write is answered and the core lets go of its database before the
    // folder goes.
    ~Bench() {
        EXPECT_TRUE(s.finish(30s)) << "the quit lost a write or kept the database";
        store.reset();
    }

    // Reads the demo world on its own executor.
    template <class T> T world(std::function<T(World &)> read) {
        T out{};
        testing::with_world(s, [&](World &w) { out = read(w); });
        return out;
    }
    void change_world(std::function<void(World &)> change) {
        testing::with_world(s, [&](World &w) { change(w); });
    }
    // The store's row of a chat; an empty row (id 0) while it is in neither list, as between the batches
    // that move it from the chat list to the archive.
    const Chat &row(std::int64_t id) const {
        static const Chat none;
        const Chat *c = s.lists.find_chat(id);
        return c ? *c : none;
    }
    // Opens a chat and waits for its rows.
    void show(std::int64_t chat) {
        s.open(chat);
        EXPECT_TRUE(until([&] { return s.lists.history_chat == chat && !s.lists.messages.empty(); }, kBound));
    }
    const Message *shown(std::function<bool(const Message &)> which) const {
        for (const auto &m : s.lists.messages)
            if (which(m))
                return &m;
        return nullptr;
    }
    const Message *shown_text(const QString &text) const {
        return shown([&](const Message &m) { return m.id > 0 && m.text == text; });
    }

    // A void operation's refusal: the Failure text it raised.
    Said heard(const std::function<void()> &run) {
        const auto before = failures.size();
        run();
        if (!until([&] { return failures.size() > before; }, kBound))
            return {};
        return Said::refused(failures[before]);
    }
    // A void operation that tells its success with a Done text.
    Said told(const std::function<void()> &run) {
        const auto before = dones.size(), failed = failures.size();
        run();
        if (!until([&] { return dones.size() > before || failures.size() > failed; }, kBound))
            return {};
        return failures.size() > failed ? Said::refused(failures[failed]) : Said::done();
    }
    // An operation that yields a value or none: none is a refusal with the Failure it raised, if any.
    template <class T, class F = std::nullptr_t>
    Said none_or(const Answer<std::optional<T>> &answer, F fits = nullptr, const char *wanted = "") {
        const auto before = failures.size();
        auto got = wait(answer);
        if (!got)
            return {};
        if (!*got)
            return Said::refused(failures.size() > before ? failures[before] : QString());
        Said out = Said::done();
        if constexpr (!std::is_same_v<F, std::nullptr_t>)
            if (!fits(**got))
                out.wrong = std::string("not ") + wanted;
        return out;
    }
    // A send that the outbox took and the server then refused: the text its entry failed with, in the
    // store's queue and in the database alike. The entry is taken back afterwards, unless kept for the
    // rows that follow.
    Said outboxed(const Answer<Ack> &answer, bool keep = false) {
        const auto before = queued.size();
        if (Said taken = said(answer); taken.kind != Said::Kind::Done)
            return taken;
        if (!until([&] { return queued.size() > before; }, kBound))
            return {};
        const auto key = queued[before];
        auto failed = [&]() -> const Queued * {
            for (const auto &q : s.lists.queue)
                if (q.key == key && q.failed)
                    return &q;
            return nullptr;
        };
        if (!until([&] { return failed() != nullptr; }, kBound))
            return {};
        Said out = Said::refused(failed()->error.value_or(QString()));
        if (!until([&] { return db.failed(key, out.text.toStdString()); }, kBound))
            out.wrong = "the database does not hold the failed entry";
        if (keep)
            return out;
        s.take_back(key);
        if (!until([&] { return !db.entry(key) && !failed(); }, kBound))
            out.wrong = "the entry stayed";
        return out;
    }
    // The entry under the key failed again, with another text than before, in the store and in the
    // database.
    Said failed_anew(const std::string &key, const QString &before) {
        std::optional<QString> text;
        if (!until(
                [&] {
                    for (const auto &q : s.lists.queue)
                        if (q.key == key && q.failed && q.error && *q.error != before)
                            text = q.error;
                    return text.has_value();
                },
                kBound))
            return {};
        Said out = Said::refused(*text);
        if (!until([&] { return db.failed(key, text->toStdString()); }, kBound))
            out.wrong = "the database does not hold the failed entry";
        return out;
    }
    // The key of the newest entry the store queued.
    std::string last_key() const { return queued.empty() ? std::string() : queued.back(); }

private:
    static std::unique_ptr<Store> open(const fs::path &folder, const wemb_store::Key &key) {
        testing::app();
        EXPECT_TRUE(wemb_base::files::make_private_folder(folder));
        // Quick answers: the rows wait on each other, not on the demo's pauses; no scripted replies.
        wemb_demo::DemoOptions options;
        options.answer_delay = 10ms;
        options.read_delay = 30ms;
        options.reply_delay = 10s;
        StoreContext context;
        context.watch_network = false;
        context.opener = [folder, key, options](const bridge::Source &, bridge::Done<bridge::Opened> done) {
            bridge::open_demo_in(folder, key, std::make_shared<wemb_demo::DemoServer>(options), 1,
                                 std::move(done));
        };
        return std::make_unique<Store>(bridge::DemoSource{folder, 1, options}, QStringLiteral("Тимофей"),
                                       std::move(context));
    }
};

// The call of an operation that answers nothing: it is done once made, and its effect is what the
// row checks.
template <class F> std::function<Said(Bench &)> runs(F f) {
    return [f](Bench &b) {
        f(b.s);
        return Said::done();
    };
}

// A refusal that the user sees as a state only (a failed list, a picture left out): none within the
// bound, else a refusal without words.
inline Said quiet(const std::function<bool()> &shows) {
    return until(shows, kBound) ? Said::refused(QString()) : Said{};
}

// One operation of a table: its set-up, the call and its success as the store's state, the database
// and the demo world show it, then one refusal with the text the user is shown and the database after
// it. An empty check has nothing to see (the operation writes no row of the database, say); an empty
// call marks an operation that has no success over the demo, an empty refusal one that the demo and the
// core never refuse.
struct Row {
    const char *op;
    std::function<void(Bench &)> setup = {};
    std::function<Said(Bench &)> call = {};
    std::function<bool(Bench &)> state = {};
    std::function<bool(Db &)> stored = {};
    std::function<bool(World &)> world = {};
    std::function<Said(Bench &)> refuse = {};
    QString why = {};
    std::function<bool(Db &)> kept = {};
};

// Runs the rows in order on one bench; a later row may lean on what an earlier one left.
inline void run(Bench &b, const std::vector<Row> &rows) {
    auto holds = [](auto check) { return until(check, kBound); };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.op);
        if (row.setup)
            row.setup(b);
        if (row.call) {
            EXPECT_EQ(row.call(b), Said::done()) << row.op;
            if (row.state) {
                EXPECT_TRUE(holds([&] { return row.state(b); })) << row.op << ": the store's state";
            }
            if (row.stored) {
                EXPECT_TRUE(holds([&] { return row.stored(b.db); })) << row.op << ": the database";
            }
            if (row.world) {
                EXPECT_TRUE(holds([&] { return b.world<bool>(row.world); })) << row.op << ": the world";
            }
        }
        if (row.refuse) {
            EXPECT_EQ(row.refuse(b), Said::refused(row.why)) << row.op << ", refused";
            if (row.kept) {
                EXPECT_TRUE(holds([&] { return row.kept(b.db); }))
                    << row.op << ": the database after the refusal";
            }
        }
    }
}

} // namespace wemb::store::table
