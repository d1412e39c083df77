#include "shell/apps/live.hpp"

#include "apps-sandbox/apart.hpp"
#include "apps-sandbox/json.hpp"
#include "model/rows.hpp"
#include "runtime/channel.hpp"
#include "text/i18n.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace wemb::shell::app_window {

namespace {

using apps::member;
using apps::signed_integer;

constexpr std::int64_t kTokenMargin = 60;
constexpr int kMostPasses = 20;

Refusal internal(std::string_view text) {
    return Refusal{std::string(text), "internal"};
}

std::int64_t system_seconds() {
    const auto s =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return std::max<std::int64_t>(s, 0);
}

std::optional<std::string> id_of(const Json &state) {
    const auto &id = member(state, "id");
    return id.is_string() ? std::optional<std::string>(id.get<std::string>()) : std::nullopt;
}

// One preparation, alive until its outcome is handed on.
struct Preparing : std::enable_shared_from_this<Preparing> {
    std::shared_ptr<Live> live;
    QPointer<QObject> context;
    Ask ask;
    std::function<void(Preparation)> done;

    void open();
    // The outcome goes only to a caller that is still there.
    void finish(Preparation outcome) {
        if (context)
            done(std::move(outcome));
    }
    void opened(live::LiveOpened answer);
    void download(live::LiveOpened answer);
};

void Preparing::open() {
    auto self = shared_from_this();
    auto input = live->input;
    call<live::LiveOpened>(
        live, context, std::string(),
        [input](live::LiveApps &apps, std::string, std::string token) -> live::Task<live::LiveOpened> {
            // A coroutine of its own: the captured input is copied into its frame.
            return [](live::LiveApps &apps, std::optional<Live::Input> input,
                      std::string token) -> live::Task<live::LiveOpened> {
                std::expected<Json, Refusal> answer;
                if (input)
                    answer = co_await apps.open_personal(input->id, input->start);
                else
                    answer = co_await apps.open(std::move(token));
                if (!answer)
                    co_return std::unexpected(answer.error());
                auto opened = live::parse_opened(*answer);
                if (!opened)
                    co_return std::unexpected(internal(i18n::tr("Служба приложений ответила непонятно.")));
                // The name titles the window, the consent and notices: one line's worth of it.
                store::cut_line(opened->name);
                co_return std::move(*opened);
            }(apps, input, std::move(token));
        },
        [self](std::expected<live::LiveOpened, Refusal> r) {
            if (!r) {
                self->finish(r.error());
                return;
            }
            self->opened(std::move(*r));
        });
}

void Preparing::opened(live::LiveOpened answer) {
    if (answer.needs_consent.empty()) {
        download(std::move(answer));
        return;
    }
    auto self = shared_from_this();
    ConsentRequest request;
    request.title = "\u00AB" + answer.name + "\u00BB";
    request.official = answer.official;
    request.lines = consent_lines(answer.needs_consent);
    ask(std::move(request), [self, app = answer.app, needs = answer.needs_consent](bool yes) {
        if (!yes || !self->context) {
            self->finish(Declined{});
            return;
        }
        call<void>(
            self->live, self->context, std::string(),
            [app, needs](live::LiveApps &apps, std::string, std::string) { return apps.grant(app, needs); },
            [self](std::expected<void, Refusal> r) {
                if (!r) {
                    self->finish(r.error());
                    return;
                }
                // The service is asked again: what it still wants is asked for again.
                self->open();
            });
    });
}

void Preparing::download(live::LiveOpened answer) {
    auto self = shared_from_this();
    auto task = detail::holding(live->apps, std::string(), std::string(),
                                [files = answer.files](live::LiveApps &apps, std::string, std::string) {
                                    return apps.download(files);
                                });
    session::when_done(wemb_runtime::background(std::move(task)),
                       [self, answer = std::move(answer)](auto outcome) {
                           if (!self->context)
                               return;
                           if (!outcome) {
                               self->finish(unavailable());
                               return;
                           }
                           if (!*outcome) {
                               self->finish(outcome->error());
                               return;
                           }
                           auto files = std::make_shared<Files>();
                           for (auto &[path, bytes] : **outcome)
                               files->files.insert_or_assign(path, std::move(bytes));
                           self->finish(prepared_of(answer, std::move(files)));
                       });
}

} // namespace

Refusal unavailable() {
    return internal(i18n::tr("Служба приложений недоступна."));
}

void chat(const std::shared_ptr<Live> &live, QObject *context,
          std::function<void(std::expected<std::string, Refusal>)> done) {
    if (!live->message) {
        done(std::string());
        return;
    }
    const std::int64_t now = live->wall ? live->wall() : system_seconds();
    if (live->context_token && now < live->context_token->expires_at - kTokenMargin) {
        done(live->context_token->token);
        return;
    }
    if (!live->store) {
        done(std::unexpected(internal(i18n::tr("Чат закрыт."))));
        return;
    }
    live->store->app_context(*live->message)
        .then(context, [live, done = std::move(done)](store::Result<v1::AppContextResult> r) {
            if (!r) {
                done(std::unexpected(internal(r.error().toStdString())));
                return;
            }
            live->context_token = Live::Token{r->token(), static_cast<std::int64_t>(r->expires_at())};
            done(r->token());
        });
}

std::vector<std::string> consent_lines(const std::vector<std::string> &permissions) {
    std::vector<std::string> out;
    for (const auto &p : permissions) {
        if (p == "storage")
            out.emplace_back(i18n::tr(
                "Сохранять данные в Wemb: ваши ответы и записи. В чате их видят участники этого чата."));
        else if (p == "chat.members")
            out.emplace_back(i18n::tr("Видеть имена участников этого чата."));
        else if (p == "profile.basic")
            out.emplace_back(i18n::tr("Видеть ваше имя и фото в Wemb."));
        else
            out.push_back("\u00AB" + p + "\u00BB");
    }
    return out;
}

Prepared prepared_of(const live::LiveOpened &opened, std::shared_ptr<const Files> files) {
    Prepared p;
    p.name = opened.name;
    p.app = opened.app;
    p.context = opened.context;
    p.kind = opened.kind;
    p.user = opened.app_user.value_or(std::string());
    p.token = opened.launch_token;
    p.link = opened.link;
    p.version = opened.number;
    p.files = std::move(files);
    const Json snapshot = opened.snapshot && opened.snapshot->is_object() ? *opened.snapshot : Json::object();
    const auto found = snapshot.find("private");
    p.private_items = found != snapshot.end() ? *found : Json::object();
    p.seq = signed_integer(member(snapshot, "seq")).value_or(0);
    const auto &permissions = member(opened.manifest, "permissions");
    p.members = permissions.is_array() &&
                std::find(permissions.begin(), permissions.end(), Json("chat.members")) != permissions.end();
    const auto &colours = member(opened.manifest, "background_color");
    const auto &light = member(colours, "light");
    const auto &dark = member(colours, "dark");
    p.background.light = light.is_string() ? light.get<std::string>() : "#FFFFFF";
    p.background.dark = dark.is_string() ? dark.get<std::string>() : "#000000";
    return p;
}

void live_prepared(const std::shared_ptr<Live> &live, QObject *context, Ask ask,
                   std::function<void(Preparation)> done) {
    auto preparing = std::make_shared<Preparing>();
    preparing->live = live;
    preparing->context = context;
    preparing->ask = std::move(ask);
    preparing->done = std::move(done);
    preparing->open();
}

namespace detail {

// What a reader has heard and its window not yet taken, merged; shared by the reader's thread and the UI
// thread. The reader is told to stop once the window no longer takes it.
struct Heard {
    std::mutex mutex;
    std::optional<live::Present> present;
    std::optional<std::int64_t> seq, match;
    bool told = false; // the window has been told of what waits, and not taken it since
    bool closed = false;
    wemb_runtime::WakeUp taken;

    bool holds() const { return present || seq || match; }
    bool empty() {
        std::lock_guard lock(mutex);
        return !holds();
    }
    // Merges `hint`; false once no one takes it. `tell`: the window is to be told.
    bool put(live::Hint hint, bool &tell) {
        std::lock_guard lock(mutex);
        if (closed)
            return false;
        if (auto *p = std::get_if<live::Present>(&hint))
            present = std::move(*p);
        else if (auto *s = std::get_if<live::Seq>(&hint))
            seq = std::max(seq.value_or(s->seq), s->seq);
        else
            match =
                std::max(match.value_or(std::get<live::Match>(hint).seq), std::get<live::Match>(hint).seq);
        tell = !std::exchange(told, true);
        return true;
    }
    // What waits, in the order the window hears it: who is present, the storage, the match.
    std::vector<live::Hint> take() {
        std::vector<live::Hint> out;
        {
            std::lock_guard lock(mutex);
            if (present)
                out.emplace_back(std::move(*present));
            if (seq)
                out.emplace_back(live::Seq{*seq});
            if (match)
                out.emplace_back(live::Match{*match});
            present.reset();
            seq.reset();
            match.reset();
            told = false;
        }
        taken.notify();
        return out;
    }
    void close() {
        {
            std::lock_guard lock(mutex);
            closed = true;
        }
        taken.notify();
    }
};

// The reader waits here before it reads on: until the window has taken what it heard.
boost::asio::awaitable<void> until_taken(std::shared_ptr<Heard> box) {
    for (;;) {
        {
            std::lock_guard lock(box->mutex);
            if (box->closed || !box->holds())
                co_return;
        }
        co_await box->taken.wait();
    }
}

} // namespace detail

Follow::Follow(std::shared_ptr<Live> live, apps::bridge::Host &host, Event event, Script script,
               store::Clock &clock, QObject *parent)
    : QObject(parent), live_(std::move(live)), host_(host), event_(std::move(event)),
      script_(std::move(script)), clock_(clock) {}

std::chrono::milliseconds Follow::push_pause(std::size_t bytes) {
    return std::chrono::milliseconds(static_cast<std::int64_t>(bytes / (kPushedPerSecond / 1000)));
}

void Follow::catch_up(std::int64_t seq) {
    if (seq <= host_.seq)
        return;
    bool tell = false;
    if (box_ && box_->put(live::Seq{seq}, tell))
        pump();
    else
        wanted_ = std::max(wanted_, seq); // for the next connection's box
}

Follow::~Follow() {
    stop_reader();
}

void Follow::stop_reader() {
    if (box_)
        box_->close();
    if (reader_)
        reader_->abort();
    reader_.reset();
}

std::chrono::seconds Follow::pause(std::uint32_t attempt) {
    return std::chrono::seconds(attempt >= 5 ? 30 : 1 << attempt);
}

void Follow::start() {
    connect();
}

void Follow::connect() {
    const std::uint64_t generation = ++generation_;
    heard_ = false;
    end_.reset();
    if (box_)
        box_->close();
    auto box = box_ = std::make_shared<detail::Heard>();
    if (const auto wanted = std::exchange(wanted_, 0); wanted > host_.seq) {
        bool tell = false;
        box->put(live::Seq{wanted}, tell);
        pump();
    }
    QPointer<Follow> alive(this);
    chat(live_, this, [alive, generation, box](std::expected<std::string, Refusal> token) {
        if (!alive || alive->generation_ != generation)
            return;
        if (!token) {
            alive->ended(End{std::unexpected(token.error())});
            return;
        }
        auto heard = [alive, generation, box](live::Hint hint) {
            bool tell = false;
            if (!box->put(std::move(hint), tell))
                return false;
            if (tell)
                session::post_to_ui([alive, generation] {
                    if (alive && alive->generation_ == generation)
                        alive->pump();
                });
            return true;
        };
        auto reader = detail::holding(
            alive->live_->apps, alive->host_.context, std::move(*token),
            [heard = std::move(heard), box](live::LiveApps &apps, std::string id, std::string token) {
                return apps.live(std::move(id), std::move(token), heard,
                                 [box] { return detail::until_taken(box); });
            });
        auto handle = std::make_shared<wemb_runtime::JoinHandle<std::expected<bool, Refusal>>>(
            wemb_runtime::background(std::move(reader)));
        alive->reader_ = handle;
        // The end comes after the hints the reader heard before it.
        auto watch = [](std::shared_ptr<wemb_runtime::JoinHandle<std::expected<bool, Refusal>>> handle,
                        QPointer<Follow> alive, std::uint64_t generation) -> boost::asio::awaitable<void> {
            auto outcome = co_await handle->join();
            End end{std::unexpected(unavailable())};
            if (outcome)
                end.result = std::move(*outcome);
            session::post_to_ui([alive, generation, end = std::move(end)]() mutable {
                if (!alive || alive->generation_ != generation)
                    return;
                alive->end_ = std::move(end);
                alive->pump();
            });
        };
        (void)wemb_runtime::background(watch(handle, alive, generation));
    });
}

void Follow::pump() {
    if (hearing_ || !box_)
        return;
    if (!pacing_) {
        auto hints = box_->take();
        if (!hints.empty()) {
            heard_ = true;
            hearing_ = true;
            hear_each(std::move(hints), 0);
            return;
        }
    } else if (!box_->empty()) {
        return; // taken once the gap is over
    }
    if (auto end = std::exchange(end_, std::nullopt))
        ended(*end);
}

void Follow::hear_each(std::vector<live::Hint> hints, std::size_t at) {
    if (at == hints.size()) {
        hearing_ = false;
        pacing_ = true;
        clock_.after(kGap, this, [this] {
            pacing_ = false;
            pump();
        });
        pump();
        return;
    }
    auto hint = hints[at];
    QPointer<Follow> alive(this);
    hear(std::move(hint), [alive, hints = std::move(hints), at]() mutable {
        if (alive)
            alive->hear_each(std::move(hints), at + 1);
    });
}

void Follow::ended(const End &end) {
    if (!end.result && end.result.error().code == "forbidden")
        live_->context_token.reset();
    if (box_)
        box_->close();
    reader_.reset();
    if (heard_)
        attempts_ = 0;
    const auto delay = pause(attempts_);
    ++attempts_;
    const std::uint64_t generation = ++generation_;
    clock_.after(delay, this, [this, generation] {
        if (generation == generation_)
            connect();
    });
}

void Follow::hear(live::Hint hint, std::function<void()> done) {
    if (auto *present = std::get_if<live::Present>(&hint)) {
        if (present->ids != host_.present) {
            host_.present = present->ids;
            event_("context.presence", Json{{"ids", present->ids}});
        }
        done();
        return;
    }
    if (auto *match = std::get_if<live::Match>(&hint)) {
        const std::int64_t n = match->seq;
        call<Json>(
            live_, this, host_.context,
            [](live::LiveApps &apps, std::string id, std::string token) {
                return apps.match_get(std::move(id), std::move(token));
            },
            [this, n, done = std::move(done)](std::expected<Json, Refusal> state) {
                if (state) {
                    const auto seq = signed_integer(member(*state, "seq"));
                    const bool same =
                        id_of(*state) == host_.match_id && seq && *seq == host_.match_seq && n <= *seq;
                    if (!same && host_.match_newer(*state))
                        event_("match.changed", Json{{"match", *state}});
                }
                done();
            });
        return;
    }
    seq_pass(std::get<live::Seq>(hint).seq, 1, std::move(done));
}

void Follow::seq_pass(std::int64_t n, int pass, std::function<void()> done) {
    const std::int64_t s = host_.seq;
    if (n <= s) {
        done();
        return;
    }
    // The changes become the page's script apart from the UI thread, which never holds them.
    struct Pass {
        bool too_long = false;
        bool more = false;
        std::optional<apps::bridge::ChangesScript> delivery;
    };
    call<Pass>(
        live_, this, host_.context,
        [s](live::LiveApps &apps, std::string id, std::string token) -> live::Task<Pass> {
            return [](live::LiveApps &apps, std::string id, std::string token,
                      std::int64_t s) -> live::Task<Pass> {
                auto page = co_await apps.changes(std::move(id), std::move(token), s);
                if (!page)
                    co_return std::unexpected(page.error());
                Pass out{page->too_long, page->more, std::nullopt};
                if (!out.too_long) {
                    auto making = [changes = std::move(page->changes), s]() mutable {
                        return wemb::apps::bridge::changes_script(std::move(changes), s);
                    };
                    auto built = co_await wemb::apps::apart(std::move(making));
                    if (built)
                        out.delivery = std::move(*built);
                }
                co_return out;
            }(apps, std::move(id), std::move(token), s);
        },
        [this, n, pass, s, done = std::move(done)](std::expected<Pass, Refusal> r) mutable {
            if (!r) {
                done();
                return;
            }
            if (r->too_long) {
                host_.seq = n;
                event_("storage.reset", Json::object());
                done();
                return;
            }
            // The page heard other changes meanwhile: read again from where it is now.
            if (host_.seq != s) {
                if (pass < kMostPasses)
                    seq_pass(n, pass + 1, std::move(done));
                else
                    done();
                return;
            }
            if (!r->delivery) {
                done();
                return;
            }
            host_.seq = r->delivery->top;
            const std::size_t bytes = r->delivery->script.size();
            script_(std::move(r->delivery->script));
            auto next = [this, n, pass, more = r->more, done = std::move(done)]() mutable {
                if (more && pass < kMostPasses)
                    seq_pass(n, pass + 1, std::move(done));
                else
                    done();
            };
            const auto pause = push_pause(bytes);
            if (pause.count() == 0)
                next();
            else
                clock_.after(pause, this, std::move(next));
        });
}

} // namespace wemb::shell::app_window
