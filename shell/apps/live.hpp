// The live apps service behind an app window: the instance record with its cached context token, service
// calls on the background runtime, the preparation of a live app (open, consent and grant, the checked
// download) and the subscription to the context's live stream.
#pragma once

#include "apps-sandbox/live.hpp"
#include "model/session_async.hpp"
#include "model/store.hpp"
#include "shell/apps/plan.hpp"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace wemb::shell::app_window {

namespace live = apps::live;

// One live instance being opened or shown; every opening makes its own.
struct Live {
    struct Input {
        std::string id;
        std::optional<std::string> start;
    };
    struct Token {
        std::string token;
        std::int64_t expires_at = 0;
    };
    std::optional<std::int64_t> message;
    // Present exactly when there is no card message.
    std::optional<Input> input;
    std::shared_ptr<live::LiveApps> apps;
    QPointer<store::Store> store;
    std::optional<Token> context_token;
    // Unix seconds, for the token's expiry.
    std::function<std::int64_t()> wall;
};

Refusal unavailable();

// The instance's context token: the cached one while more than a minute of it is left, else a new one
// from the chat server; empty for an instance without a card.
void chat(const std::shared_ptr<Live> &live, QObject *context,
          std::function<void(std::expected<std::string, Refusal>)> done);

namespace detail {
// The client is held, and `f` with what it captured kept, until the call is over.
template <class F>
auto holding(std::shared_ptr<live::LiveApps> apps, std::string id, std::string token, F f)
    -> decltype(f(*apps, id, token)) {
    co_return co_await f(*apps, std::move(id), std::move(token));
}
} // namespace detail

// Runs one service call, `f(client, context id, token)`, on the background runtime with the instance's
// token; the result comes back on the UI thread while `context` lives. A "forbidden" refusal forgets the
// token so that the next call asks for a new one.
template <class T, class F>
void call(const std::shared_ptr<Live> &live, QObject *context, std::string id, F f,
          std::function<void(std::expected<T, Refusal>)> done) {
    QPointer<QObject> guard(context);
    chat(live, context,
         [live, guard, id = std::move(id), f = std::move(f),
          done = std::move(done)](std::expected<std::string, Refusal> token) mutable {
             if (!token) {
                 done(std::unexpected(token.error()));
                 return;
             }
             auto task = detail::holding(live->apps, std::move(id), std::move(*token), std::move(f));
             session::when_done(wemb_runtime::background(std::move(task)),
                                [live, guard, done = std::move(done)](auto outcome) {
                                    if (!guard)
                                        return;
                                    if (!outcome) {
                                        done(std::unexpected(unavailable()));
                                        return;
                                    }
                                    if (!*outcome && outcome->error().code == "forbidden")
                                        live->context_token.reset();
                                    done(std::move(*outcome));
                                });
         });
}

// What the consent dialog asks: the title, who made the app and one line per permission.
struct ConsentRequest {
    std::string title;
    bool official = false;
    std::vector<std::string> lines;
};
// The lines of the permissions an app still needs consent for, in their order.
std::vector<std::string> consent_lines(const std::vector<std::string> &permissions);
using Ask = std::function<void(ConsentRequest, std::function<void(bool)>)>;

// The prepared app of an open answer with its downloaded files.
Prepared prepared_of(const live::LiveOpened &opened, std::shared_ptr<const Files> files);

struct Declined {};
using Preparation = std::variant<Prepared, Declined, Refusal>;

// Opens the app on the service, asks for consent while the service wants it (granting what the user
// agreed to and opening again), then downloads and checks the files.
void live_prepared(const std::shared_ptr<Live> &live, QObject *context, Ask ask,
                   std::function<void(Preparation)> done);

namespace detail {
struct Heard;
} // namespace detail

// The subscription of one live window: one stream of the context's hints at a time, reconnected after a
// pause that grows while connections bring nothing. What the stream brings while the window is still
// hearing the last hints is merged (the newest presence, the highest numbers), and the stream is read on
// only once the window has taken it, so that a stream of any speed costs a few hints' worth of memory.
class Follow : public QObject {
    Q_OBJECT

public:
    using Event = std::function<void(const char *name, Json data)>;
    // A script for the page, made off the UI thread.
    using Script = std::function<void(std::string script)>;
    Follow(std::shared_ptr<Live> live, apps::bridge::Host &host, Event event, Script script,
           store::Clock &clock, QObject *parent);
    ~Follow() override;

    void start();
    // The pause before the next connection after `attempt` connections in a row that brought nothing.
    static std::chrono::seconds pause(std::uint32_t attempt);
    // After hints are heard, the next are taken no sooner than this: a faster stream is merged.
    static constexpr std::chrono::milliseconds kGap{100};
    // What of the storage's changes is pushed to the page, on average at most: after a push of n bytes,
    // nothing more is heard for the time this rate takes for them.
    static constexpr std::size_t kPushedPerSecond = 2 * 1024 * 1024;
    static std::chrono::milliseconds push_pause(std::size_t bytes);
    void hear(live::Hint hint, std::function<void()> done);
    // Hears that the storage reached `seq`, as a hint of the stream would say.
    void catch_up(std::int64_t seq);

private:
    struct End {
        std::expected<bool, Refusal> result;
    };
    void connect();
    void pump();
    void hear_each(std::vector<live::Hint> hints, std::size_t at);
    void ended(const End &end);
    void seq_pass(std::int64_t n, int pass, std::function<void()> done);
    void stop_reader();

    std::shared_ptr<Live> live_;
    apps::bridge::Host &host_;
    Event event_;
    Script script_;
    store::Clock &clock_;
    std::uint32_t attempts_ = 0;
    bool heard_ = false;
    bool hearing_ = false;
    bool pacing_ = false;
    std::uint64_t generation_ = 0;
    // What the current connection's reader heard and the window has not taken.
    std::shared_ptr<detail::Heard> box_;
    std::optional<End> end_;
    // A number to catch up to that came while there was no box to put it in.
    std::int64_t wanted_ = 0;
    std::shared_ptr<wemb_runtime::JoinHandle<std::expected<bool, Refusal>>> reader_;
};

} // namespace wemb::shell::app_window
